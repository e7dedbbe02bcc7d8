// Small pieces shared by the writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "report/report.h"

namespace kolv::report {

inline constexpr const char* month_names[12] = {"January",
                                                "February",
                                                "March",
                                                "April",
                                                "May",
                                                "June",
                                                "July",
                                                "August",
                                                "September",
                                                "October",
                                                "November",
                                                "December"};

// printf's text appended to `out`. A piece is cut at 511 characters: the
// writers format numbers and fixed words, far shorter than that.
void append_format(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// a and a level in their shortest form: "0", "0.375", "62.5".
void format_a(double a, char (&text)[32]) noexcept;
void format_level(double level, char (&text)[32]) noexcept;

// A value with two decimals, right-justified in `width` columns (wider when
// it needs more), as printf's "%*.2f" writes it: the reference.
void append_hundredths_printf(double value, int width, std::string& out);
// The same text from the double's bits (std::to_chars from 2^52 on),
// without printf's parsing and big-number arithmetic: a year's row of the
// text report has three of them.
void append_hundredths(double value, int width, std::string& out);
// |value| in hundredths, rounded half to even as printf rounds its exact
// value; false from 2^52 on and for Inf and NaN.
bool hundredths_of(double value, std::uint64_t& hundredths) noexcept;

// Six decimals, as CSV writes its probabilities and statistics: printf's
// "%.6f" is the reference, std::to_chars the one used.
void append_millionths_printf(double value, std::string& out);
void append_millionths(double value, std::string& out);

// The number a total's field shows, or none for Inf, NaN and asterisks.
std::optional<double> value_of_field(const char (&field)[total_field_width]) noexcept;
// The reference reads the number by strtod.
std::optional<double> value_of_field_reference(const char (&field)[total_field_width]) noexcept;
// Fast path: the same double by std::from_chars; JSON reads two a year.
std::optional<double> value_of_field_fast_path(const char (&field)[total_field_width]) noexcept;

// The field without the blanks around it.
std::string_view trimmed_field(const char (&field)[total_field_width]) noexcept;

// A name as every output but CSV, and every message, shows it: valid UTF-8
// as it is, except that each byte of a control character (U+0000-U+001F,
// U+007F-U+009F), of U+FFFE and U+FFFF, and each byte that is not part of
// valid UTF-8 is written \xHH (two upper-case hex digits), and a backslash
// is written \\. The shown text is valid UTF-8 that XML and JSON can hold,
// and reads back to the bytes it shows: two different names never look alike.
void append_shown(std::string_view text, std::string& out);
std::string shown(std::string_view text);

// The line that names the unit of a text section, after `indent`:
//   "  unit: m3/s\n", or "  unit: not given (--unit)\n" without --unit.
void append_unit_line(const char* unit, std::string_view indent, std::string& out);

// A text inside XML: shown, then &, <, >, " and ' as entities.
void append_xml_escaped(std::string_view text, std::string& out);
void append_xml_escaped_reference(std::string_view text, std::string& out);
// Fast path: the same text in one scan when every byte is printable ASCII
// that needs no escape (a chart's tooltips and labels); false, writing
// nothing, otherwise.
bool append_xml_escaped_fast_path(std::string_view text, std::string& out);

}  // namespace kolv::report
