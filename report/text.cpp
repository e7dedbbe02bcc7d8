// The report as text: a heading, one row per year from the wettest down,
// the dependable years and totals, the summary. Fits 80 columns.
#include <charconv>
#include <cmath>
#include <cstdio>

#include "report/report.h"
#include "report/writing.h"

namespace kolv::report {
namespace {

// As printf's "%*d": right-justified in `width` columns.
void append_integer(std::int32_t value, std::size_t width, std::string& out) {
    char digits[16];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
    const std::size_t length = static_cast<std::size_t>(written.ptr - digits);
    if (width > length) out.append(width - length, ' ');
    out.append(digits, length);
}

void write_heading(const FileReport& report, const Options& options, std::string& out) {
    char a[32];
    format_a(options.position.a, a);
    append_shown(report.name, out);
    append_format(out,
                  ": N = %d\nplotting position %.*s (a = %s): P = (m - a) / (N + 1 - 2a)\n",
                  static_cast<int>(report.n),
                  static_cast<int>(options.position.name.size()),
                  options.position.name.data(),
                  a);
    if (options.year_start > 1) {
        append_format(
            out, "water years from %s: each named by the year it ends in\n", month_names[options.year_start - 1]);
    }
}

void write_rows(const FileReport& report, std::string& out) {
    out.append("\n    m  year      total  exceedance %  non-exceedance %  return period  line i\n");
    for (std::int32_t k = 0; k < report.n; ++k) {
        const RankedYear& year = report.years[k];
        append_integer(year.m, 5, out);
        append_integer(year.year, 6, out);
        out.append("  ").append(year.total_text, total_field_width);
        append_hundredths(year.exceedance, 14, out);
        append_hundredths(non_exceedance_percent(year.exceedance), 18, out);
        append_hundredths(return_period_years(year.exceedance), 15, out);
        append_integer(year.line, 8, out);
        out.push_back('\n');
    }
}

void write_dependable(const FileReport& report, std::string& out) {
    out.append("\nDependable years (the driest year reached or exceeded in at least q % of years)\n");
    out.append("      q  year      total\n");
    for (std::int32_t q = 0; q < report.dependable_count; ++q) {
        const Dependable& level = report.dependable[q];
        char percent[32];
        format_level(level.level, percent);
        append_format(out, "%5s %%  ", percent);
        if (level.has_year) {
            append_format(out, "%4d", static_cast<int>(report.years[level.m - 1].year));
        } else {
            out.append("   -");
        }
        if (level.inside) {
            char total[total_field_width];
            edit_ranked_total(static_cast<float>(level.total), total);
            out.append("  ").append(total, total_field_width).append("\n");
        } else {
            out.append("  outside the record\n");
        }
    }
}

void append_total(float total, std::string& out) {
    char text[total_field_width];
    edit_ranked_total(total, text);
    out.append(text, total_field_width);
}

void append_years(const std::int16_t* years, std::int32_t count, std::string& out) {
    if (count == 0) out.append(" none");
    for (std::int32_t k = 0; k < count; ++k) append_format(out, " %d", static_cast<int>(years[k]));
    out.append("\n");
}

void write_summary(const FileReport& report, const Options& options, std::string& out) {
    out.append("\nSummary\n");
    append_format(out, "  years ranked        %9d\n", static_cast<int>(report.n));
    const Summary& summary = report.summary;
    if (report.n > 0) {
        out.append("  mean total          ");
        append_total(static_cast<float>(summary.mean), out);
        out.append("\n  median total        ");
        append_total(static_cast<float>(summary.median), out);
        const RankedYear& driest = report.years[summary.driest];
        const RankedYear& wettest = report.years[summary.wettest];
        append_format(out, "\n  driest year    %4d  ", static_cast<int>(driest.year));
        out.append(driest.total_text, total_field_width);
        append_format(out, "\n  wettest year   %4d  ", static_cast<int>(wettest.year));
        out.append(wettest.total_text, total_field_width).append("\n");
    }
    out.append("  years whose total is not a number, left out:");
    append_years(report.nan_years, report.nan_count, out);
    if (options.year_start > 1) {
        out.append("  water years left out, a record missing:");
        append_years(report.incomplete, report.incomplete_count, out);
    }
}

}  // namespace

void write_text(const FileReport& report, const Options& options, const RecordHook& hook, std::string& out) {
    write_heading(report, options, out);
    if (report.n > 0) {
        write_rows(report, out);
    } else {
        out.append("no years\n");
    }
    write_dependable(report, out);
    write_summary(report, options, out);
    if (hook.write_text != nullptr) {
        out.push_back('\n');
        hook.write_text(hook.context, out);
    }
}

}  // namespace kolv::report
