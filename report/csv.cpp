// The report as CSV (RFC 4180): one header row, then one row per year per
// file, the wettest first and the years whose total is not a number last.
#include <cstdio>

#include "report/report.h"
#include "report/writing.h"

namespace kolv::report {
namespace {

constexpr std::string_view row_end = "\r\n";

// Quoted when it holds a comma, a quote or a line end; quotes doubled.
void append_field(std::string_view text, std::string& out) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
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

void append_number(double value, std::string& out) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    out.append(",").append(text);
}

}  // namespace

void write_csv_header(std::string& out) {
    out.append("file,m,year,total,exceedance_percent,return_period_years,ranked_line").append(row_end);
}

void write_csv(const FileReport& report, std::string& out) {
    for (std::int32_t k = 0; k < report.n; ++k) {
        const RankedYear& year = report.years[k];
        append_field(report.name, out);
        char integers[48];
        std::snprintf(integers, sizeof integers, ",%d,%d,", static_cast<int>(year.m), static_cast<int>(year.year));
        out.append(integers);
        out.append(trimmed_field(year.total_text));
        append_number(year.exceedance, out);
        append_number(return_period_years(year.exceedance), out);
        std::snprintf(integers, sizeof integers, ",%d", static_cast<int>(year.line));
        out.append(integers).append(row_end);
    }
    // No rank and no probability; their lines follow all others.
    for (std::int32_t k = 0; k < report.nan_count; ++k) {
        append_field(report.name, out);
        char total[total_field_width];
        edit_ranked_total(report.nan_totals[k], total);  // NaN or -NaN, as the ranked line
        char rest[48];
        std::snprintf(rest, sizeof rest, ",,%d,", static_cast<int>(report.nan_years[k]));
        out.append(rest).append(trimmed_field(total));
        std::snprintf(rest, sizeof rest, ",,,%d", static_cast<int>(report.n + k + 1));
        out.append(rest).append(row_end);
    }
}

}  // namespace kolv::report
