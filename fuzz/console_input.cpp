// Arbitrary bytes as redirected standard input, read line by line as the
// console read does, each line then taken as a typed file name.
//
// Checked: the records are the input's lines (a line feed ends a line, a
// carriage return just before it is dropped, a Ctrl-Z ends the input), cut
// to 8192 characters and never holding a line feed; the A25 transfer gives
// the first 25 characters blank padded; the name's normalisation and the
// ranked file's name follow their rules.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "ranking/ranking.h"
#include "recordio/console.h"
#include "recordio/input_edit.h"
#include "recordio/statement.h"
#include "recordio/units.h"

namespace {

constexpr std::size_t console_capacity = 8192;
constexpr std::size_t name_length = kolv::name_length;

// The console's lines, as a reference.
class ReferenceLines {
public:
    explicit ReferenceLines(std::string_view bytes) : bytes_(bytes) {}
    bool next(std::string& line) {
        if (ended_) return false;
        line.clear();
        bool ended_by_line_feed = false;
        while (position_ < bytes_.size()) {
            const char c = bytes_[position_++];
            if (c == '\n') {
                ended_by_line_feed = true;
                break;
            }
            if (c == '\x1A') {
                ended_ = true;
                break;
            }
            line += c;
        }
        if (position_ >= bytes_.size() && !ended_by_line_feed) ended_ = true;
        if (line.empty() && !ended_by_line_feed) return false;
        if (ended_by_line_feed && !line.empty() && line.back() == '\r') line.pop_back();
        return true;
    }

private:
    std::string_view bytes_;
    std::size_t position_ = 0;
    bool ended_ = false;
};

void redirect_standard_input(std::string_view bytes) {
    const std::string& path = fuzz_support::scratch_path("in");
    fuzz_support::write_whole_file(path, bytes);
    const int fd = open(path.c_str(), O_RDONLY);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(dup2(fd, 0) == 0);
    FUZZ_CHECK(close(fd) == 0);
}

std::string first_columns(std::string_view line) {
    std::string value(line.substr(0, std::min(line.size(), name_length)));
    value.resize(name_length, ' ');
    return value;
}

// A slash is invalid in column 25, before a "/" or after a blank.
bool has_invalid_slash(std::string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '/' && name[i] != '\\') continue;
        if (i + 1 == name.size() || name[i + 1] == '/' || (i > 0 && name[i - 1] == ' ')) return true;
    }
    return false;
}

void check_name(const std::string& typed) {
    char normalised[recordio::file_name_length + 1];
    std::memset(normalised, '#', sizeof normalised);
    const recordio::NameKind kind = recordio::normalise_name(typed, normalised);
    const std::size_t last = typed.find_last_not_of(' ');
    if (last == std::string::npos) {
        FUZZ_CHECK(kind == recordio::NameKind::none);
    } else if (has_invalid_slash(typed) || typed.find('\0') != std::string::npos) {
        FUZZ_CHECK(kind == recordio::NameKind::invalid);
    } else {
        FUZZ_CHECK(kind == recordio::NameKind::valid);
        FUZZ_CHECK(std::string_view(normalised) == std::string_view(typed).substr(0, last + 1));
    }

    // The ranked file's name: the stem before the first ".", then ".KLV",
    // cut or padded to 25 columns.
    char input[name_length];
    char output[name_length];
    std::memcpy(input, typed.data(), name_length);
    std::memset(output, '#', name_length);
    kolv::derive_output_name(input, output);
    const std::size_t point = typed.find('.');
    std::string expected = point == std::string::npos ? std::string() : typed.substr(0, point);
    expected += ".KLV";
    expected.resize(name_length, ' ');
    FUZZ_CHECK(std::string_view(output, name_length) == expected);
    if (point != std::string::npos) FUZZ_CHECK(std::memcmp(output, input, point) == 0);
}

void check_transfer(std::string_view record) {
    const std::string expected = first_columns(record);

    // Each target alone in the heap, 25 characters long.
    const std::unique_ptr<char[]> edited = std::make_unique<char[]>(name_length);
    recordio::read_character_field(record.substr(0, std::min(record.size(), name_length)),
                                   name_length,
                                   std::span<char>(edited.get(), name_length));
    FUZZ_CHECK(std::string_view(edited.get(), name_length) == expected);

    const std::unique_ptr<char[]> decoded = std::make_unique<char[]>(name_length);
    const recordio::InputItem item = recordio::input_item(std::span<char>(decoded.get(), name_length));
    static recordio::DecodeResult result;
    recordio::decode_record(record, "(A25)", std::span<const recordio::InputItem>(&item, 1), result);
    FUZZ_CHECK(result.code == 0 && result.items_edited == 1);
    FUZZ_CHECK(std::string_view(decoded.get(), name_length) == expected);

    check_name(expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz_support::bytes_of(data, size);
    redirect_standard_input(bytes);
    recordio::reset_console_for_tests();

    ReferenceLines reference(bytes);
    std::string expected;
    recordio::RecordView record;
    for (std::size_t n = 0;; ++n) {
        FUZZ_CHECK(n <= size + 1);
        const recordio::UnitCondition got = recordio::next_console_record(record);
        const bool has_line = reference.next(expected);
        if (got.code == recordio::condition::end_of_file) {
            FUZZ_CHECK(!has_line);
            break;
        }
        FUZZ_CHECK(got.ok());
        FUZZ_CHECK(has_line);
        FUZZ_CHECK(record.characters.size() <= console_capacity);
        FUZZ_CHECK(record.characters.find('\n') == std::string_view::npos);
        FUZZ_CHECK(record.characters == std::string_view(expected).substr(0, console_capacity));
        FUZZ_CHECK(record.goes_on == (expected.size() > console_capacity));
        check_transfer(record.characters);
    }
    // Once at its end, the console stays there.
    FUZZ_CHECK(recordio::next_console_record(record).code == recordio::condition::end_of_file);
    return 0;
}
