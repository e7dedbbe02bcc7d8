// The report as text: a heading that says what the numbers are, one row per
// year from the wettest down, the dependable years and totals, the summary
// with the years left out, and the screening. Fits 80 columns.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "report/fit_report.h"
#include "report/monthly.h"
#include "report/report.h"
#include "report/writing.h"

namespace kolv::report {
namespace {

constexpr std::size_t text_width = 80;

// As printf's "%*d": right-justified in `width` columns.
void append_integer(std::int32_t value, std::size_t width, std::string& out) {
    // The longest value, -2147483648, takes 11 characters, so the conversion cannot run out of
    // room and its error code need not be read. No null is written; the length comes from the end
    // pointer.
    char digits[16];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
    const std::size_t length = static_cast<std::size_t>(written.ptr - digits);
    // The sizes are unsigned, so the test keeps the subtraction from wrapping. A number wider than
    // its column is written whole and pushes the rest of the row to the right; 1987 in 6 columns
    // gets two blanks.
    if (width > length) out.append(width - length, ' ');
    out.append(digits, length);
}

// The buffer is exactly one field wide, with no room for a closing null, so the length must be
// given to append.
void append_total(float total, std::string& out) {
    char text[total_field_width];
    edit_ranked_total(total, text);
    out.append(text, total_field_width);
}

// Words after `lead`, as many to a line as fit, later lines indented.
void append_wrapped(std::string_view lead, const std::vector<std::string>& words, std::string& out) {
    std::string line(lead);
    for (const std::string& word : words) {
        // The 1 is the blank before the word: a line of 75 columns still takes "1990" and ends at
        // 80, one of 76 does not. The second test keeps the first word beside the lead, however
        // long it is, so that the lead does not stand alone.
        if (line.size() + 1 + word.size() > text_width && line.size() > lead.size()) {
            out.append(line).append("\n");
            line.assign(6, ' ');
            line.append(word);
            continue;
        }
        line.append(" ").append(word);
    }
    // Writes the last line, which the loop leaves pending; with no words that is the lead alone.
    out.append(line).append("\n");
}

// What the annual value is, in two lines.
constexpr std::string_view sum_lines = "annual value: total, the sum of the twelve monthly values as kolv ranks them\n";
constexpr std::string_view mean_lines =
    "annual value: mean, the day-weighted mean of the monthly mean rates (February\n"
    "  29 days in a leap year); not kolv's ranking: the ranked file's order may differ\n";

void write_heading(const FileReport& report, const Options& options, std::string& out) {
    char a[32];
    format_a(options.position.a, a);
    append_shown(report.name, out);
    // The position's name is passed with its length because a string view need not end in a null.
    append_format(out,
                  ": N = %d\nplotting position %.*s (a = %s): P = (m - a) / (N + 1 - 2a)\n",
                  static_cast<int>(report.n),
                  static_cast<int>(options.position.name.size()),
                  options.position.name.data(),
                  a);
    // Start month 1 is the calendar year and needs no line. Months count from 1 and the names from
    // 0, so a start of 10 reads month_names[9].
    if (options.year_start > 1) {
        append_format(
            out, "water years from %s: each named by the year it ends in\n", month_names[options.year_start - 1]);
    }
    out.append(options.annual == Annual::mean ? mean_lines : sum_lines);
    append_unit_line(options.unit, "", out);
    // The file's number of years is put together from those studied and those left out: 57 used
    // and 3 left out read as 57 of 60.
    if (report.left_out_count > 0) {
        append_format(out,
                      "years used: %d of the file's %d; those left out follow the summary\n",
                      static_cast<int>(report.study.record_count),
                      static_cast<int>(report.study.record_count + report.left_out_count));
    }
}

// The widths below, 5, 6, two blanks and the total, 10, 14, 12, 12 and 8, repeat those of the
// column heads, so a change to either needs the same change in the other.
void write_rows(const FileReport& report, const Options& options, std::string& out) {
    out.append(
        "\nwet return period: 100 / P years, between years at least this wet;\n"
        "dry return period: 100 / (100 - P) years, between years at least this dry\n");
    out.append(options.annual == Annual::mean ? "\n    m  year       mean" : "\n    m  year      total");
    out.append("  exceed %  non-exceed %  wet return  dry return  line i\n");
    for (std::int32_t k = 0; k < report.n; ++k) {
        const RankedYear& year = report.years[k];
        append_integer(year.m, 5, out);
        append_integer(year.year, 6, out);
        // The total's text is copied with its length, not formatted again from the number.
        out.append("  ").append(year.total_text, total_field_width);
        append_hundredths(year.exceedance, 10, out);
        append_hundredths(non_exceedance_percent(year.exceedance), 14, out);
        // An exceedance of 20 % gives a wet return period of 100 / 20 = 5 years and a dry one of
        // 100 / 80 = 1.25 years.
        append_hundredths(return_period_years(year.exceedance), 12, out);
        append_hundredths(dry_return_period_years(year.exceedance), 12, out);
        append_integer(year.line, 8, out);
        out.push_back('\n');
    }
}

// Whether a level has a year and whether it lies inside the record are separate questions. With
// nine years and a = 0 the positions run from 10 % to 90 %: at q = 5 the year of rank 1 qualifies,
// yet no two positions enclose 5, so there is a year but no interpolated total; at q = 95 there is
// neither.
void write_dependable(const FileReport& report, std::string& out) {
    out.append(
        "\nDependable years: the year of rank m, the smallest m with P(m) >= q; its own\n"
        "total is reached or exceeded in at least q % of years. The total at q is\n"
        "interpolated in P between the years whose positions enclose q.\n");
    out.append("      q  year    m  exceed %  year total  total at q\n");
    for (std::int32_t q = 0; q < report.dependable_count; ++q) {
        const Dependable& level = report.dependable[q];
        char percent[32];
        format_level(level.level, percent);
        append_format(out, "%5s %%  ", percent);
        if (level.has_year) {
            append_integer(level.year, 4, out);
            append_integer(level.m, 5, out);
            append_hundredths(level.exceedance, 10, out);
            out.append("   ");
            append_total(level.year_total, out);
        } else {
            out.append("   -").append(31, ' ');
        }
        if (level.inside) {
            out.append("   ");
            append_total(static_cast<float>(level.total), out);
            out.append("\n");
        } else {
            out.append("  outside the record\n");
        }
    }
}

void append_years(const std::int16_t* years, std::int32_t count, std::string& out) {
    // An empty list says so in words, so that its label does not end in nothing; the loop then
    // writes nothing and the line still ends.
    if (count == 0) out.append(" none");
    for (std::int32_t k = 0; k < count; ++k) append_format(out, " %d", static_cast<int>(years[k]));
    out.append("\n");
}

// A statistic with three decimals, or "-" where the years do not define it.
void append_statistic(std::string_view label, double value, std::string& out) {
    out.append(label);
    // Catches infinities as well as NaN. Both branches fill nine columns, so the dash stands under
    // the last digit of the numbers above it.
    if (std::isfinite(value)) {
        append_format(out, "%9.3f\n", value);
    } else {
        out.append("        -\n");
    }
}

// Needs at least one ranked year, because the driest and wettest are looked up in report.years;
// write_summary checks this before the call.
void write_statistics(const FileReport& report, const Options& options, std::string& out) {
    const Summary& summary = report.summary;
    const bool mean = options.annual == Annual::mean;
    append_format(out, "  first year          %9d\n", static_cast<int>(summary.first_year));
    append_format(out, "  last year           %9d\n", static_cast<int>(summary.last_year));
    // Counts both ends, so 1921 to 1980 is 60 years. Gaps are counted too, so it can exceed the
    // number of years ranked.
    append_format(out,
                  "  span, years         %9d\n",
                  static_cast<int>(summary.last_year) - static_cast<int>(summary.first_year) + 1);
    out.append(mean ? "  mean of the means   " : "  mean total          ");
    append_total(static_cast<float>(summary.mean), out);
    out.append(mean ? "\n  median mean         " : "\n  median total        ");
    append_total(static_cast<float>(summary.median), out);
    out.append("\n  standard deviation  ");
    // The standard deviation has the unit of the annual values and is written in their format,
    // unlike the three ratios below it, which take three decimals.
    if (std::isfinite(summary.sd)) {
        append_total(static_cast<float>(summary.sd), out);
        out.append("\n");
    } else {
        out.append("        -\n");
    }
    append_statistic("  coeff. of variation ", summary.cv, out);
    append_statistic("  skew coefficient    ", summary.skew, out);
    append_statistic("  lag-1 correlation   ", summary.lag1, out);
    // driest and wettest are positions in report.years, not years or ranks.
    const RankedYear& driest = report.years[summary.driest];
    const RankedYear& wettest = report.years[summary.wettest];
    append_format(out, "  driest year    %4d  ", static_cast<int>(driest.year));
    out.append(driest.total_text, total_field_width);
    append_format(out, "\n  wettest year   %4d  ", static_cast<int>(wettest.year));
    out.append(wettest.total_text, total_field_width).append("\n");
}

// The years of one reason: runs of years one apart as "1879-1973", a
// flagged year with its record.
std::vector<std::string> reason_words(const FileReport& report, std::string_view reason, bool (&written)[max_years]) {
    std::vector<std::string> words;
    std::int32_t run_first = 0;
    std::int32_t run_last = 0;
    bool in_run = false;
    // Writes a run of one year as "1985" and a longer one as "1879-1973". Clearing in_run makes a
    // second call harmless, so callers need not know whether a run is open.
    const auto close_run = [&] {
        if (!in_run) return;
        std::string word = std::to_string(run_first);
        if (run_last > run_first) word.append("-").append(std::to_string(run_last));
        words.push_back(word);
        in_run = false;
    };
    for (std::int32_t j = 0; j < report.left_out_count; ++j) {
        const LeftOut& left = report.left_out[j];
        // Skips years already written and those of other reasons. A skipped entry does not close
        // the run, which depends only on the years of this reason.
        if (written[j] || left_out_reason_name(left) != reason) continue;
        written[j] = true;
        // The open run is closed first, to keep the words in list order. A flagged year joins no
        // run, since its record number belongs to it alone.
        if (left.reason == LeftOutReason::flagged) {
            close_run();
            words.push_back(std::to_string(left.year) + " (record " + std::to_string(left.record) + ")");
            continue;
        }
        // Relies on the list being in rising order of years: 1879, 1880, 1881, 1990 become
        // "1879-1881" and "1990". A repeated or lower year does not extend the run and starts a
        // new one.
        if (in_run && left.year == run_last + 1) {
            run_last = left.year;
            continue;
        }
        close_run();
        run_first = left.year;
        run_last = left.year;
        in_run = true;
    }
    // The last run is still open when the list ends; without this its years would be lost.
    close_run();
    return words;
}

// One line (or more) per reason, in the order of the reasons' first years.
void write_left_out(const FileReport& report, std::string& out) {
    // One flag per entry of left_out, so its count must not exceed max_years. reason_words sets
    // the flags for each entry it writes, the one at k among them, which is why the loop meets a
    // reason once.
    bool written[max_years] = {};
    for (std::int32_t k = 0; k < report.left_out_count; ++k) {
        if (written[k]) continue;
        const std::string_view reason = left_out_reason_name(report.left_out[k]);
        const std::vector<std::string> words = reason_words(report, reason, written);
        append_wrapped(std::string("  years left out, ").append(reason).append(":"), words, out);
    }
}

void write_summary(const FileReport& report, const Options& options, std::string& out) {
    out.append("\nSummary\n");
    append_format(out, "  years ranked        %9d\n", static_cast<int>(report.n));
    // With no ranked years there is nothing to take statistics from, but the lists of years left
    // out still follow and explain why.
    if (report.n > 0) write_statistics(report, options, out);
    out.append(options.annual == Annual::mean ? "  years whose mean is not a number, left out:"
                                              : "  years whose total is not a number, left out:");
    append_years(report.nan_years, report.nan_count, out);
    // Shown for water years even when none is incomplete, and then reads "none".
    if (options.year_start > 1) {
        out.append("  water years left out, a record missing:");
        append_years(report.incomplete, report.incomplete_count, out);
    }
    write_left_out(report, out);
}

}  // namespace

void write_text(const FileReport& report, const Options& options, std::string& out) {
    write_heading(report, options, out);
    if (report.n > 0) {
        write_rows(report, options, out);
    } else {
        out.append("no years\n");
    }
    write_dependable(report, out);
    write_summary(report, options, out);
    // The monthly tables and the fits are optional, and a null pointer means the section is
    // absent. The screening is written regardless, as the last section, after a blank line.
    if (report.monthly != nullptr) write_monthly_text(report, *report.monthly, options, out);
    if (report.fits != nullptr) write_fit_text(*report.fits, options, out);
    out.push_back('\n');
    write_screening_text(report.screening, out);
}

}  // namespace kolv::report
