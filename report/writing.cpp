/*
 * Turns numbers, fixed-width total fields and free text into the characters of the reports. The
 * functions that take `out` add to its end and leave what is there; the others fill a caller's
 * array or return a view into the caller's field. Nothing is kept between calls, so they can be
 * called in any order.
 */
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
    // Tries one decimal more each time until the text reads back equal: 0.375 stops at three. A
    // value too long for the array or too small for 17 decimals never matches and falls through to
    // the exponent form, which fits.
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
    // vsnprintf returns the length the whole text would have had, which can exceed the array, so
    // it is limited to what was stored.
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
    // The width must not be negative: the cast would make it a huge count of blanks.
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
    // Checked before strtod, which would otherwise accept "Inf" and "NaN" as numbers.
    if (text.empty() || text.find_first_not_of("-0123456789.") != std::string_view::npos) return std::nullopt;
    // One character longer than the field and filled with zeros, so even a full field ends in a
    // null for strtod.
    char copy[total_field_width + 1] = {};
    text.copy(copy, text.size());
    return std::strtod(copy, nullptr);
}

void append_xml_escaped(std::string_view text, std::string& out) {
    for (const char c : text) {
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
    }
}

}  // namespace kolv::report
