// File names as typed: 25 columns, blank padded.
#include <algorithm>

#include "recordio/units.h"

namespace recordio {
namespace {

bool is_slash(char c) { return c == '/' || c == '\\'; }

// A slash is invalid in the last column, before another "/", or after a
// blank. Two backslashes in a row (a network name) are fine.
bool has_invalid_slash(std::string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (!is_slash(name[i])) continue;
        const bool last_column = i + 1 == file_name_length;
        const bool before_slash = i + 1 < name.size() && name[i + 1] == '/';
        const bool after_blank = i > 0 && name[i - 1] == ' ';
        if (last_column || before_slash || after_blank) return true;
    }
    return false;
}

}  // namespace

NameKind normalise_name(std::string_view typed, char (&out)[file_name_length + 1]) noexcept {
    const std::string_view name(typed.data(), std::min(typed.size(), file_name_length));
    const std::size_t last = name.find_last_not_of(' ');
    out[0] = '\0';
    if (last == std::string_view::npos) return NameKind::none;
    // A NUL cannot stand in a platform name: it would silently cut it short.
    if (has_invalid_slash(name) || name.find('\0') != std::string_view::npos) return NameKind::invalid;
    const std::size_t length = last + 1;
    std::copy_n(name.data(), length, out);
    out[length] = '\0';
    return NameKind::valid;
}

}  // namespace recordio
