// Lines, fields and values as the readers of every format need them.
#include <algorithm>

#include "import/daily.h"

namespace kolv_import {

// Turns the raw bytes of an import into lines, lines into fields, and a field into a day's value
// or a unit. split_lines and trim return views into the caller's bytes, which must outlive them,
// while split_fields, unquote and latin1_to_utf8 return copies. value_day sorts a field into
// empty, missing code or number, and throws an InputError for anything else, its message built
// from location, append_listed and quoted.
std::vector<std::string_view> split_lines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        // At the last line without a line feed, end is the size, so start passes it and the loop
        // ends. A closing line feed adds no empty line, but a blank line inside counts: "a\n\nb\n"
        // gives "a", "" and "b".
        start = end + 1;
    }
    return lines;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

namespace {

std::vector<std::string> split_whitespace(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        const std::size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
        // A run of blanks counts as one separator. Trailing blanks leave at equal to start, and
        // this test keeps them from adding an empty field.
        if (at > start) fields.emplace_back(line.substr(start, at - start));
    }
    return fields;
}

}  // namespace

// Fields as RFC 4180 quotes them: a separator inside double quotes is text.
std::vector<std::string> split_fields(std::string_view line, std::string_view separator) {
    if (separator == "whitespace") return split_whitespace(line);
    // Just the first character of any other separator counts, and the separator must not be empty,
    // since front() needs one.
    const char mark = separator == "tab" ? '\t' : separator.front();
    // Starting with one field makes n separators outside quotes give n + 1 fields, so an empty
    // line still yields one empty field.
    std::vector<std::string> fields(1);
    bool in_quotes = false;
    for (std::size_t at = 0; at < line.size(); ++at) {
        const char c = line[at];
        if (in_quotes) {
            if (c != '"') {
                fields.back() += c;
            } else if (at + 1 < line.size() && line[at + 1] == '"') {
                // A doubled quote inside quotes stands for one quote character; the extra step of
                // at skips its second half.
                fields.back() += '"';
                ++at;
            } else {
                in_quotes = false;
            }
        } else if (c == '"' && trim(fields.back()).empty()) {
            // Blanks before an opening quote are dropped, so with a comma the line a, "b,c" gives
            // "a" and "b,c". A quote after other text does not open quoting and is kept as text.
            fields.back().clear();
            in_quotes = true;
        } else if (c == mark) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

std::string unquote(std::string_view field) {
    field = trim(field);
    // The size test keeps a lone quote from serving as both opening and closing one.
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"') field = field.substr(1, field.size() - 2);
    return std::string(field);
}

std::string latin1_to_utf8(std::string_view text) {
    std::string result;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            result += c;
        } else {
            // Latin-1 codes equal the Unicode code points, so two UTF-8 bytes suffice: 0xB3
            // becomes 0xC2 0xB3.
            result += static_cast<char>(0xC0 | (byte >> 6));
            result += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return result;
}

// A field as a message shows it: in quotes, bytes outside printable ASCII as \xNN.
void append_listed(std::string& list, std::string_view separator, std::string_view item) {
    if (!list.empty()) list.append(separator);
    list.append(item);
}

std::string quoted(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string result = "\"";
    // The limit counts input bytes, not the longer escaped output, and substr accepts a shorter
    // text.
    for (const char c : text.substr(0, 60)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            result += c;
        } else {
            result += "\\x";
            result += hex[byte >> 4];
            result += hex[byte & 0xF];
        }
    }
    if (text.size() > 60) result += "...";
    return result + "\"";
}

std::string location(const Source& source, long line) {
    // A database has rows where a text has lines.
    const std::string_view position = looks_like_sqlite(source) ? ": DLY_FLOWS row " : ": line ";
    return "kolv-import: " + source.path.string() + std::string(position) + std::to_string(line) + ": ";
}

namespace {

bool is_declared_missing(std::string_view text, const std::vector<std::string>& missing, char point) {
    const std::optional<Decimal> number = parse_decimal(text, point);
    return std::any_of(missing.begin(), missing.end(), [&](const std::string& code) {
        if (code == text) return true;
        // The declared code is parsed without the file's decimal point, which applies to the field
        // alone. The text comparison before it lets a code that is no number match too.
        const std::optional<Decimal> declared = parse_decimal(code);
        return number && declared && decimal_equal(*number, *declared);
    });
}

}  // namespace

Day value_day(const Source& source,
              long line,
              std::string_view text,
              const std::vector<std::string_view>& format_codes,
              const Options& options,
              char point) {
    Day day;
    day.line = line;
    text = trim(text);
    if (text.empty()) return day;
    const bool format_code = std::any_of(format_codes.begin(), format_codes.end(), [&](std::string_view code) {
        const std::optional<Decimal> number = parse_decimal(text, point);
        const std::optional<Decimal> declared = parse_decimal(code);
        return code == text || (number && declared && decimal_equal(*number, *declared));
    });
    // Codes are tested before the number is taken, because a numeric code such as -999 would
    // otherwise pass as a measured value.
    if (format_code || is_declared_missing(text, options.missing, point)) {
        day.no_value = std::string(text);
        return day;
    }
    day.value = parse_decimal(text, point);
    if (!day.value) {
        std::string codes;
        for (std::string_view code : format_codes) append_listed(codes, ", ", code);
        for (const std::string& code : options.missing) append_listed(codes, ", ", code);
        throw InputError(location(source, line) + "expected a number" +
                         (codes.empty() ? std::string(" or an empty field") : ", an empty field or one of " + codes) +
                         ", found " + quoted(text));
    }
    return day;
}

// The unit as a file's header states it, in any of the spellings agencies use.
std::string unit_from_text(std::string_view text) {
    std::string lower;
    // Lowering ASCII letters alone leaves the bytes of a superscript three intact for the table
    // below.
    for (const char c : text) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    struct Spelling {
        std::string_view text;
        std::string_view unit;
    };
    // The first entry found anywhere in the text wins, so order matters: "CFS (m3/s)" gives "cfs".
    static constexpr Spelling spellings[] = {
        {"cubic feet per second", "cfs"},
        {"cubic-feet per-second", "cfs"},
        {"ft3/s", "cfs"},
        {"cfs", "cfs"},
        {"m\xc2\xb3/s", "m3/s"},  // UTF-8
        {"m\xb3/s", "m3/s"},      // Latin-1
        {"m3/s", "m3/s"},
        {"m^3/s", "m3/s"},
        {"cubic meters per second", "m3/s"},
        {"l/s", "l/s"},
        {"mm", "mm"},
    };
    for (const Spelling& spelling : spellings)
        if (lower.find(spelling.text) != std::string::npos) return std::string(spelling.unit);
    // An empty result tells the caller that no spelling was recognised.
    return "";
}

}  // namespace kolv_import
