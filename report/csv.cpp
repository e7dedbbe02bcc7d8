// The report as CSV (RFC 4180): one header row, then the rows of the table
// --csv-table chooses, for each file in turn. Every row carries what its
// numbers mean: the formula, a, the year start, the unit and the annual
// value. The semicolon dialect writes ";" between fields and decimal commas.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>

#include "report/csv_fields.h"
#include "report/fit_report.h"
#include "report/monthly.h"
#include "report/report.h"
#include "report/writing.h"

namespace kolv::report {

// Writes a report as rows of text in the dialect the options choose. write_csv_header and
// write_csv switch on the same table option, so a header and its rows must list the same columns
// in the same order. The append functions for decimals, whole numbers and totals put the separator
// before their field, while append_text and append_numeral write bare text and need separate
// first, except at the start of a row. A value that does not exist still gets its separator, which
// keeps the columns in place.
Dialect dialect_of(const Options& options) {
    if (options.csv_dialect == CsvDialect::semicolon) return {';', ',', ";\"\r\n"};
    return {',', '.', ",\"\r\n"};
}

// Quoted when it holds a separator, a quote or a line end; quotes doubled.
void append_text(std::string_view text, const Dialect& dialect, std::string& out) {
    // Text such as a "b" becomes "a ""b""" with its outer quotes, while plain text goes out as it
    // is.
    if (text.find_first_of(dialect.quoted_when) == std::string_view::npos) {
        out.append(text);
        return;
    }
    out.push_back('"');
    for (const char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

// A number's text with the dialect's decimal mark.
void append_numeral(std::string_view text, const Dialect& dialect, std::string& out) {
    // The digits and sign pass unchanged: 12.5 becomes 12,5 in the semicolon dialect.
    for (const char c : text) out.push_back(c == '.' ? dialect.decimal : c);
}

void separate(const Dialect& dialect, std::string& out) { out.push_back(dialect.separator); }

void append_decimal(double value, const Dialect& dialect, std::string& out) {
    separate(dialect, out);
    if (!std::isfinite(value)) return;  // empty: no number
    // Only the text added from here on is changed. The row already holds the file name, whose dots
    // must stay.
    const std::size_t start = out.size();
    append_millionths(value, out);
    if (dialect.decimal != '.')
        std::replace(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(), '.', dialect.decimal);
}

void append_whole(std::int32_t value, const Dialect& dialect, std::string& out) {
    separate(dialect, out);
    out.append(std::to_string(value));
}

void append_total_field(const char (&field)[total_field_width], const Dialect& dialect, std::string& out) {
    separate(dialect, out);
    append_numeral(trimmed_field(field), dialect, out);
}

// Goes through the same editing as the ranked totals, so a mean or an interpolated total looks
// like the totals beside it. That editing takes a float, hence the narrowing.
void append_total_value(double total, const Dialect& dialect, std::string& out) {
    char field[total_field_width];
    edit_ranked_total(static_cast<float>(total), field);
    append_total_field(field, dialect, out);
}

// Each empty field is just its separator, so count is the number of columns skipped.
void append_empty(std::int32_t count, const Dialect& dialect, std::string& out) {
    for (std::int32_t k = 0; k < count; ++k) separate(dialect, out);
}

// The order has to match the fields row_ending appends.
constexpr std::string_view meta_header = "formula,a,year_start,unit,annual";

void append_header(std::string_view names, const Dialect& dialect, std::string& out) {
    // Every comma in the list separates two names and is swapped for the dialect's separator, so a
    // column name cannot contain one.
    for (const char c : names) out.push_back(c == ',' ? dialect.separator : c);
    separate(dialect, out);
    for (const char c : meta_header) out.push_back(c == ',' ? dialect.separator : c);
    out.append(row_end);
}

// The metadata columns that end every row, and the row's end: the same
// for every row of a run, so formed once per file.
std::string row_ending(const Options& options, const Dialect& dialect) {
    std::string out;
    // Starts with a separator, so it can be appended straight after the last field of any table.
    separate(dialect, out);
    append_text(options.position.name, dialect, out);
    separate(dialect, out);
    char a[32];
    format_a(options.position.a, a);
    append_numeral(a, dialect, out);
    append_whole(options.year_start, dialect, out);
    separate(dialect, out);
    // Without a unit the column stays empty but is still there. A given unit is free text and may
    // need quoting.
    if (options.unit != nullptr) append_text(options.unit, dialect, out);
    separate(dialect, out);
    out.append(annual_name(options.annual));
    out.append(row_end);
    return out;
}

// Forms the ending anew for each row; the tables in this file receive one ready-made ending
// instead.
void end_row(const Options& options, const Dialect& dialect, std::string& out) {
    out.append(row_ending(options, dialect));
}

namespace {

// Writes three groups of rows with the same ten columns: the ranked years, the NaN years and the
// years left out. Whatever a group cannot fill must be made up with empty fields, so a new column
// has to be added in all three.
void write_years(const FileReport& report, std::string_view ending, const Dialect& dialect, std::string& out) {
    for (std::int32_t k = 0; k < report.n; ++k) {
        const RankedYear& year = report.years[k];
        append_text(report.name, dialect, out);
        append_whole(year.m, dialect, out);
        append_whole(year.year, dialect, out);
        append_total_field(year.total_text, dialect, out);
        append_decimal(year.exceedance, dialect, out);
        append_decimal(return_period_years(year.exceedance), dialect, out);
        append_whole(year.line, dialect, out);
        append_decimal(non_exceedance_percent(year.exceedance), dialect, out);
        append_decimal(dry_return_period_years(year.exceedance), dialect, out);
        separate(dialect, out);  // not left out
        out.append(ending);
    }
    // No rank and no probability; their lines follow all others.
    for (std::int32_t k = 0; k < report.nan_count; ++k) {
        append_text(report.name, dialect, out);
        // Leaves the rank column empty.
        separate(dialect, out);
        append_whole(report.nan_years[k], dialect, out);
        char total[total_field_width];
        edit_ranked_total(report.nan_totals[k], total);  // NaN or -NaN, as the ranked line
        append_total_field(total, dialect, out);
        // Exceedance and return period.
        append_empty(2, dialect, out);
        append_whole(report.n + k + 1, dialect, out);
        // The two dry-side columns and left_out.
        append_empty(3, dialect, out);
        out.append(ending);
    }
    // The years the study does not use, with their value and why.
    for (std::int32_t k = 0; k < report.left_out_count; ++k) {
        const LeftOut& left = report.left_out[k];
        append_text(report.name, dialect, out);
        separate(dialect, out);
        append_whole(left.year, dialect, out);
        append_total_value(static_cast<double>(left.total), dialect, out);
        // The five columns between the total and the reason: both probabilities, both return
        // periods and the ranked line.
        append_empty(5, dialect, out);
        separate(dialect, out);
        append_text(left_out_reason_name(left), dialect, out);
        out.append(ending);
    }
}

}  // namespace

// Entries are joined by single spaces with none at the end; with no year left out the text is
// empty.
std::string left_out_text(const FileReport& report) {
    std::string text;
    for (std::int32_t k = 0; k < report.left_out_count; ++k) {
        if (k > 0) text.append(" ");
        text.append(std::to_string(report.left_out[k].year))
            .append(" (")
            .append(left_out_reason_name(report.left_out[k]))
            .append(")");
    }
    return text;
}

namespace {

void write_dependable(const FileReport& report, std::string_view ending, const Dialect& dialect, std::string& out) {
    for (std::int32_t q = 0; q < report.dependable_count; ++q) {
        const Dependable& level = report.dependable[q];
        append_text(report.name, dialect, out);
        char percent[32];
        format_level(level.level, percent);
        separate(dialect, out);
        append_numeral(percent, dialect, out);
        // A level above the last plotting position has no year, so its four columns stay empty. A
        // level below the first has a year but no total, which is why inside is tested on its own
        // further down.
        if (level.has_year) {
            append_whole(level.year, dialect, out);
            append_whole(level.m, dialect, out);
            append_decimal(level.exceedance, dialect, out);
            append_total_value(static_cast<double>(level.year_total), dialect, out);
        } else {
            append_empty(4, dialect, out);
        }
        if (level.inside) {
            append_total_value(level.total, dialect, out);
        } else {
            separate(dialect, out);
        }
        separate(dialect, out);
        out.append(level.inside ? "true" : "false");
        separate(dialect, out);
        append_text(left_out_text(report), dialect, out);
        out.append(ending);
    }
}

void write_summary(const FileReport& report, std::string_view ending, const Dialect& dialect, std::string& out) {
    const Summary& summary = report.summary;
    append_text(report.name, dialect, out);
    append_whole(report.n, dialect, out);
    // The ranked array is empty when n is 0, so the driest and wettest year could not be looked
    // up.
    if (report.n > 0) {
        append_whole(summary.first_year, dialect, out);
        append_whole(summary.last_year, dialect, out);
        // Counts calendar years with both ends included, gaps too: 1990 to 1999 is 10 even if only
        // 7 of them have data.
        append_whole(summary.last_year - summary.first_year + 1, dialect, out);
        append_total_value(summary.mean, dialect, out);
        append_total_value(summary.median, dialect, out);
        // Undefined statistics are NaN and come out as empty fields.
        append_decimal(summary.sd, dialect, out);
        append_decimal(summary.cv, dialect, out);
        append_decimal(summary.skew, dialect, out);
        append_decimal(summary.lag1, dialect, out);
        // The summary holds positions in report.years, which lead to both the year and its edited
        // total.
        const RankedYear& driest = report.years[summary.driest];
        const RankedYear& wettest = report.years[summary.wettest];
        append_whole(driest.year, dialect, out);
        append_total_field(driest.total_text, dialect, out);
        append_whole(wettest.year, dialect, out);
        append_total_field(wettest.total_text, dialect, out);
    } else {
        // Covers the columns from first_year to wettest_total, so left_out keeps its place.
        append_empty(13, dialect, out);
    }
    separate(dialect, out);
    append_text(left_out_text(report), dialect, out);
    out.append(ending);
}

}  // namespace

// Written apart from the rows, so that one header can serve several files.
void write_csv_header(const Options& options, std::string& out) {
    const Dialect dialect = dialect_of(options);
    switch (options.csv_table) {
    case CsvTable::years:
        append_header(
            "file,m,year,total,exceedance_percent,return_period_years,ranked_line,"
            "non_exceedance_percent,dry_return_period_years,left_out",
            dialect,
            out);
        break;
    case CsvTable::dependable:
        append_header(
            "file,level_percent,year,m,exceedance_percent,year_total,total,inside_record,left_out", dialect, out);
        break;
    case CsvTable::summary:
        append_header(
            "file,n,first_year,last_year,span_years,mean,median,sd,cv,skew,lag1,"
            "driest_year,driest_total,wettest_year,wettest_total,left_out",
            dialect,
            out);
        break;
    case CsvTable::monthly:
    case CsvTable::duration: write_monthly_csv_header(options, out); break;
    case CsvTable::fit: write_fit_csv_header(options, out); break;
    }
}

void write_csv(const FileReport& report, const Options& options, std::string& out) {
    const Dialect dialect = dialect_of(options);
    // The ending depends only on the options, so one text serves all rows of the file.
    const std::string ending = row_ending(options, dialect);
    switch (options.csv_table) {
    case CsvTable::years: write_years(report, ending, dialect, out); break;
    case CsvTable::dependable: write_dependable(report, ending, dialect, out); break;
    case CsvTable::summary: write_summary(report, ending, dialect, out); break;
    case CsvTable::monthly:
    case CsvTable::duration: write_monthly_csv(report, options, out); break;
    case CsvTable::fit:
        // Without an analysis the fit table gets no rows for this file.
        if (report.fits != nullptr) write_fit_csv(report, *report.fits, options, out);
        break;
    }
}

}  // namespace kolv::report
