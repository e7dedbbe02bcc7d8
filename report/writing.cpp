/*
 * Turns numbers, fixed-width total fields and names into report text. Most functions append to a
 * string the caller owns; the rest fill a caller's buffer or return a value. Where a quick route
 * exists beside a plain one, recordio::fast_paths_enabled picks between them, and both must give
 * the same result, so a change to one needs the same change in the other. Names pass through
 * append_shown one UTF-8 sequence at a time, and XML escaping then works on that already readable
 * text.
 */
#include "report/writing.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "recordio/recordio.h"

namespace kolv::report {
namespace {

// The fewest decimals that read back as the same double.
void shortest(double value, char (&text)[32]) noexcept {
    // For 0.375 the tries are "0", "0.4", "0.38" and "0.375", and the last reads back equal.
    for (int decimals = 0; decimals <= 17; ++decimals) {
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
        if (std::strtod(text, nullptr) == value) return;
    }
    // Reached by values that 17 decimals cannot hold, such as 1e-20, by numbers too long for 31
    // characters, and by NaN, which equals nothing. At most 24 characters come out, so the buffer
    // is wide enough.
    std::snprintf(text, sizeof text, "%.17g", value);
}

}  // namespace

void append_format(std::string& out, const char* format, ...) {
    char piece[512];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(piece, sizeof piece, format, arguments);
    va_end(arguments);
    // vsnprintf returns the length the whole text would have had, not what it stored, so the count
    // is capped at the 511 characters in the buffer. A negative result means an error and appends
    // nothing.
    if (length > 0) out.append(piece, std::min(static_cast<std::size_t>(length), sizeof piece - 1));
}

void append_hundredths_printf(double value, int width, std::string& out) {
    char text[400];  // the widest double with two decimals, 309 digits and more
    const int length = std::snprintf(text, sizeof text, "%*.2f", width, value);
    // The length is used without a cap, so width must stay below 400.
    if (length > 0) out.append(text, static_cast<std::size_t>(length));
}

void append_millionths_printf(double value, std::string& out) {
    char text[400];
    const int length = std::snprintf(text, sizeof text, "%.6f", value);
    if (length > 0) out.append(text, static_cast<std::size_t>(length));
}

void append_millionths(double value, std::string& out) {
    char text[400];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    if (written.ec == std::errc()) out.append(text, static_cast<std::size_t>(written.ptr - text));
}

// Works on the magnitude alone, as the masks drop the sign bit; the caller writes the sign. For
// 0.125, m is 2^52 and k is 55, so the quotient is 12 with a rest of exactly half; 12 is even and
// stays. For 0.375 the quotient is 37 with a rest of half; 37 is odd and becomes 38.
bool hundredths_of(double value, std::uint64_t& hundredths) noexcept {
    // |value| is m * 2^-k exactly; m * 100 < 2^60, so that the quotient by
    // 2^k and its remainder, against the half, are exact in 64 bits.
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto biased = static_cast<int>((bits >> 52U) & 0x7FFU);
    // This exit also bounds k: a smaller exponent would lead to shifts of 64 bits or more, which
    // are undefined.
    if (biased < 1023 - 10) {  // below 2^-10: no hundredth
        hundredths = 0;
        return true;
    }
    if (biased >= 1075) return false;  // 2^52 and beyond, Inf and NaN
    // The implicit leading one is put back. That is right only for normal numbers, and zero and
    // subnormals have already left above.
    const std::uint64_t m = (bits & ((std::uint64_t{1} << 52U) - 1U)) | (std::uint64_t{1} << 52U);
    const auto k = static_cast<unsigned>(1075 - biased);  // 1 to 62
    const std::uint64_t scaled = m * 100U;
    hundredths = scaled >> k;
    const std::uint64_t rest = scaled & ((std::uint64_t{1} << k) - 1U);
    const std::uint64_t half = std::uint64_t{1} << (k - 1U);
    if (rest > half || (rest == half && (hundredths & 1U) != 0)) ++hundredths;
    return true;
}

void append_hundredths(double value, int width, std::string& out) {
    char text[400];
    std::size_t length = 0;
    std::uint64_t hundredths = 0;
    if (recordio::fast_paths_enabled && hundredths_of(value, hundredths)) {
        char* end = text;
        // Taken from the sign bit, not from a comparison with zero, so that -0.0 and -0.001 both
        // give "-0.00" as printf does.
        if (std::signbit(value)) *end++ = '-';
        end = std::to_chars(end, text + sizeof text, hundredths / 100U).ptr;
        const auto cents = static_cast<unsigned>(hundredths % 100U);
        *end++ = '.';
        *end++ = static_cast<char>('0' + cents / 10U);
        *end++ = static_cast<char>('0' + cents % 10U);
        length = static_cast<std::size_t>(end - text);
    } else {
        const std::to_chars_result written =
            std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
        length = written.ec == std::errc() ? static_cast<std::size_t>(written.ptr - text) : 0;
    }
    // Padding is counted after the text is complete, so a sign takes up a column too. The width
    // must not be negative, since the cast would make it huge.
    if (static_cast<std::size_t>(width) > length) out.append(static_cast<std::size_t>(width) - length, ' ');
    out.append(text, length);
}

void format_a(double a, char (&text)[32]) noexcept { shortest(a, text); }
void format_level(double level, char (&text)[32]) noexcept { shortest(level, text); }

// The array need not end in a null character, so its length comes from the type. The result points
// into the caller's field and is valid only as long as that is; a blank field gives an empty view.
std::string_view trimmed_field(const char (&field)[total_field_width]) noexcept {
    // Numbers stand right-justified, Inf and NaN left-justified.
    std::string_view text(field, total_field_width);
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last + 1 - first);
}

namespace {

// The field's number, or nothing for Inf, NaN and asterisks.
std::optional<std::string_view> number_text(const char (&field)[total_field_width]) noexcept {
    const std::string_view text = trimmed_field(field);
    // Only the characters are checked, not their order, so a lone "-" passes and is left to the
    // readers below.
    if (text.empty() || text.find_first_not_of("-0123456789.") != std::string_view::npos) return std::nullopt;
    return text;
}

}  // namespace

std::optional<double> value_of_field_reference(const char (&field)[total_field_width]) noexcept {
    const std::optional<std::string_view> text = number_text(field);
    if (!text) return std::nullopt;
    // strtod needs a terminated string; the extra zeroed element ends the copy even when the
    // number fills the whole field.
    char copy[total_field_width + 1] = {};
    text->copy(copy, text->size());
    return std::strtod(copy, nullptr);
}

std::optional<double> value_of_field_fast_path(const char (&field)[total_field_width]) noexcept {
    const std::optional<std::string_view> text = number_text(field);
    if (!text) return std::nullopt;
    double value = 0.0;
    // strtod reads the longest number at the start, and 0 where there is none.
    const std::from_chars_result read = std::from_chars(text->data(), text->data() + text->size(), value);
    // Text without a number, such as "-", makes from_chars fail where strtod returns 0, so failure
    // becomes 0.0 to keep the two routes equal.
    return read.ec == std::errc() ? value : 0.0;
}

std::optional<double> value_of_field(const char (&field)[total_field_width]) noexcept {
    return recordio::fast_paths_enabled ? value_of_field_fast_path(field) : value_of_field_reference(field);
}

namespace {

// The length of the valid UTF-8 sequence at the start of `text`, or 0.
std::size_t sequence_length(std::string_view text) noexcept {
    // Reads bytes as unsigned, since a plain char may be negative from 0x80 on. The text must not
    // be empty, because byte 0 is read at once.
    const auto byte = [&text](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    // The second byte's range for each lead, the others 80-BF.
    struct Lead {
        unsigned char first, last, low, high;
        std::size_t length;
    };
    constexpr Lead leads[] = {
        {0xC2, 0xDF, 0x80, 0xBF, 2},
        {0xE0, 0xE0, 0xA0, 0xBF, 3},
        {0xE1, 0xEC, 0x80, 0xBF, 3},
        {0xED, 0xED, 0x80, 0x9F, 3},  // no surrogates
        {0xEE, 0xEF, 0x80, 0xBF, 3},
        {0xF0, 0xF0, 0x90, 0xBF, 4},
        {0xF1, 0xF3, 0x80, 0xBF, 4},
        {0xF4, 0xF4, 0x80, 0x8F, 4},  // nothing beyond U+10FFFF
    };
    for (const Lead& l : leads) {
        if (lead < l.first || lead > l.last) continue;
        // The size is tested first, so a sequence cut off by the end of the text is rejected
        // before its missing bytes are read.
        if (text.size() < l.length || byte(1) < l.low || byte(1) > l.high) return 0;
        for (std::size_t k = 2; k < l.length; ++k) {
            if (byte(k) < 0x80 || byte(k) > 0xBF) return 0;
        }
        return l.length;
    }
    // No row matches the leads 80-C1 and F5-FF: stray continuation bytes, overlong forms and
    // values past the Unicode range.
    return 0;
}

// The characters a format cannot hold or a reader would not see.
bool shown_as_bytes(std::string_view character) noexcept {
    const auto lead = static_cast<unsigned char>(character[0]);
    if (character.size() == 1) return lead < 0x20 || lead == 0x7F;
    // C2 80 to C2 9F encode U+0080 to U+009F; from C2 A0 on the character is shown.
    if (character.size() == 2) return lead == 0xC2 && static_cast<unsigned char>(character[1]) < 0xA0;
    return character == "\xEF\xBF\xBE" || character == "\xEF\xBF\xBF";
}

void append_byte_escape(unsigned char byte, std::string& out) {
    constexpr char digits[] = "0123456789ABCDEF";
    out.append("\\x").push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0xF]);
}

}  // namespace

void append_unit_line(const char* unit, std::string_view indent, std::string& out) {
    out.append(indent).append("unit: ");
    // Tested before append_shown, whose string_view parameter cannot be built from a null pointer.
    if (unit == nullptr) {
        out.append("not given (--unit)\n");
        return;
    }
    append_shown(unit, out);
    out.push_back('\n');
}

void append_shown(std::string_view text, std::string& out) {
    while (!text.empty()) {
        const std::size_t length = sequence_length(text);
        if (length == 0) {
            append_byte_escape(static_cast<unsigned char>(text[0]), out);
            // Only the bad byte is skipped, so what follows gets its own chance: E2 28 41 becomes
            // \xE2(A.
            text.remove_prefix(1);
            continue;
        }
        const std::string_view character = text.substr(0, length);
        // Doubling the backslash keeps a name that literally contains \x41 apart from an escaped
        // byte.
        if (character == "\\") {
            out.append("\\\\");
        } else if (shown_as_bytes(character)) {
            for (const char c : character) append_byte_escape(static_cast<unsigned char>(c), out);
        } else {
            out.append(character);
        }
        text.remove_prefix(length);
    }
}

std::string shown(std::string_view text) {
    std::string out;
    append_shown(text, out);
    return out;
}

void append_xml_escaped_reference(std::string_view text, std::string& out) {
    const std::string safe = shown(text);
    // One pass over the shown text, so the & of an entity just written is not escaped again. Bytes
    // of longer UTF-8 sequences match no case and are copied unchanged.
    for (const char c : safe) {
        switch (c) {
        case '&': out.append("&amp;"); break;
        case '<': out.append("&lt;"); break;
        case '>': out.append("&gt;"); break;
        case '"': out.append("&quot;"); break;
        case '\'': out.append("&apos;"); break;
        default: out.push_back(c);
        }
    }
}

namespace {

// A byte that shown() and the entities both leave as it is.
bool plain_byte(char c) noexcept {
    // Bytes from 0x80 on fail whether char is signed or not: they are either negative or not below
    // 0x7F.
    return c >= 0x20 && c < 0x7F && c != '\\' && c != '&' && c != '<' && c != '>' && c != '"' && c != '\'';
}

}  // namespace

bool append_xml_escaped_fast_path(std::string_view text, std::string& out) {
    // The whole text is scanned before anything is appended, so after false the reference can
    // start on an untouched string. Empty text counts as plain and appends nothing.
    if (!std::all_of(text.begin(), text.end(), plain_byte)) return false;
    out.append(text);
    return true;
}

void append_xml_escaped(std::string_view text, std::string& out) {
    if (recordio::fast_paths_enabled && append_xml_escaped_fast_path(text, out)) return;
    append_xml_escaped_reference(text, out);
}

}  // namespace kolv::report
