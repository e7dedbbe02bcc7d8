// The fields of a CSV row as every table writes them, in either dialect,
// and the metadata columns that end each row.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "report/report.h"

namespace kolv::report {

inline constexpr std::string_view row_end = "\r\n";

// How one dialect writes a row.
struct Dialect {
    char separator;
    char decimal;
    const char* quoted_when;  // the characters that make a field quoted
};

Dialect dialect_of(const Options& options);

// Quoted when it holds a separator, a quote or a line end; quotes doubled.
void append_text(std::string_view text, const Dialect& dialect, std::string& out);
// A number's text with the dialect's decimal mark.
void append_numeral(std::string_view text, const Dialect& dialect, std::string& out);
void separate(const Dialect& dialect, std::string& out);
// A separator, then the field.
void append_decimal(double value, const Dialect& dialect, std::string& out);
void append_whole(std::int32_t value, const Dialect& dialect, std::string& out);
void append_total_field(const char (&field)[total_field_width], const Dialect& dialect, std::string& out);
void append_total_value(double total, const Dialect& dialect, std::string& out);
void append_empty(std::int32_t count, const Dialect& dialect, std::string& out);

// The header row: `names` (comma-separated), then the metadata columns.
void append_header(std::string_view names, const Dialect& dialect, std::string& out);
// The metadata columns that end every row, and the row's end.
std::string row_ending(const Options& options, const Dialect& dialect);
void end_row(const Options& options, const Dialect& dialect, std::string& out);

// "1976 (--exclude) 1989 (sentinel-months)": the years the study leaves out.
std::string left_out_text(const FileReport& report);

}  // namespace kolv::report
