#include "report/writing.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace kolv::report {
namespace {

// The fewest decimals that read back as the same double.
void shortest(double value, char (&text)[32]) noexcept {
    for (int decimals = 0; decimals <= 17; ++decimals) {
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
        if (std::strtod(text, nullptr) == value) return;
    }
    std::snprintf(text, sizeof text, "%.17g", value);
}

}  // namespace

void append_format(std::string& out, const char* format, ...) {
    char piece[512];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(piece, sizeof piece, format, arguments);
    va_end(arguments);
    if (length > 0) out.append(piece, std::min(static_cast<std::size_t>(length), sizeof piece - 1));
}

void append_hundredths_printf(double value, int width, std::string& out) {
    char text[400];  // the widest double with two decimals, 309 digits and more
    const int length = std::snprintf(text, sizeof text, "%*.2f", width, value);
    if (length > 0) out.append(text, static_cast<std::size_t>(length));
}

void append_hundredths(double value, int width, std::string& out) {
    char text[400];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    const std::size_t length = written.ec == std::errc() ? static_cast<std::size_t>(written.ptr - text) : 0;
    if (static_cast<std::size_t>(width) > length) out.append(static_cast<std::size_t>(width) - length, ' ');
    out.append(text, length);
}

void format_a(double a, char (&text)[32]) noexcept { shortest(a, text); }
void format_level(double level, char (&text)[32]) noexcept { shortest(level, text); }

std::string_view trimmed_field(const char (&field)[total_field_width]) noexcept {
    // Numbers stand right-justified, Inf and NaN left-justified.
    std::string_view text(field, total_field_width);
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last + 1 - first);
}

std::optional<double> value_of_field(const char (&field)[total_field_width]) noexcept {
    const std::string_view text = trimmed_field(field);
    if (text.empty() || text.find_first_not_of("-0123456789.") != std::string_view::npos) return std::nullopt;
    char copy[total_field_width + 1] = {};
    text.copy(copy, text.size());
    return std::strtod(copy, nullptr);
}

namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0:
// no overlong form, no surrogate, nothing past U+10FFFF, and neither U+FFFE
// nor U+FFFF, which XML has no place for.
std::size_t utf8_sequence_length(std::string_view text) noexcept {
    const auto lead = static_cast<unsigned char>(text[0]);
    struct Form {
        unsigned char lead_mask;
        unsigned char lead_bits;
        std::size_t length;
        char32_t least;
    };
    constexpr Form forms[] = {{0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}};
    for (const Form& form : forms) {
        if ((lead & form.lead_mask) != form.lead_bits) continue;
        if (text.size() < form.length) return 0;
        char32_t code = lead & static_cast<unsigned char>(~form.lead_mask & 0x7F);
        for (std::size_t k = 1; k < form.length; ++k) {
            const auto next = static_cast<unsigned char>(text[k]);
            if ((next & 0xC0) != 0x80) return 0;
            code = (code << 6) | (next & 0x3F);
        }
        const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
        if (code < form.least || code > 0x10FFFF || surrogate || code == 0xFFFE || code == 0xFFFF) return 0;
        return form.length;
    }
    return 0;
}

}  // namespace

void append_xml_escaped(std::string_view text, std::string& out) {
    while (!text.empty()) {
        const char c = text[0];
        if (static_cast<unsigned char>(c) >= 0x80) {
            // Bytes that are not UTF-8 (a name in Latin-1, a cut sequence) become U+FFFD, one each.
            const std::size_t length = utf8_sequence_length(text);
            out.append(length == 0 ? replacement_character : text.substr(0, length));
            text.remove_prefix(length == 0 ? 1 : length);
            continue;
        }
        switch (c) {
        case '&': out.append("&amp;"); break;
        case '<': out.append("&lt;"); break;
        case '>': out.append("&gt;"); break;
        case '"': out.append("&quot;"); break;
        case '\'': out.append("&apos;"); break;
        default:
            // XML has no place for the other control characters.
            out.push_back(static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r' ? '?' : c);
        }
        text.remove_prefix(1);
    }
}

}  // namespace kolv::report
