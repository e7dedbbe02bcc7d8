// Month by month: the dependable flow of each month of the year, and the
// flow-duration curve of all the monthly values. Both follow the annual
// table's one rule: values ranked from the highest, P(m) by the plotting
// position, the value at a level found and interpolated in P by
// dependable_at.
//
// The computation takes plain arrays (the years the study uses, their
// twelve flows, a flagged-month mask per year) and fills fixed storage; the
// writers take that storage.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "report/chart.h"
#include "report/report.h"

namespace kolv::report {

struct Markup;

inline constexpr std::int32_t max_monthly_values = max_years * static_cast<std::int32_t>(months);

// The exceedance percentages every flow-duration table shows.
inline constexpr double duration_percents[] = {
    1.0, 5.0, 10.0, 20.0, 30.0, 40.0, 50.0, 60.0, 70.0, 80.0, 90.0, 95.0, 99.0};
inline constexpr std::int32_t duration_percent_count = static_cast<std::int32_t>(std::size(duration_percents));
inline constexpr std::int32_t max_duration_points = duration_percent_count + max_levels;

// Month k of a year (0-based) is bit k: set when screening flagged it (a
// blank or cut-off field, a missing-value sentinel, a negative value).
using MonthMask = std::uint16_t;

// The years the study uses, in table order. Column k of `flows` is month
// k of the year as the report counts it (from the water year's first
// month when year_start > 1); `years` names the year as the report does.
struct MonthlyInput {
    const std::int16_t* years = nullptr;
    const float (*flows)[months] = nullptr;
    const MonthMask* flagged = nullptr;  // null: none flagged
    std::int32_t count = 0;
    std::int32_t year_start = 1;
    bool keep_flagged = false;
};

// The values of one month (or of all months), ranked from the highest.
// RankedYear::year is the calendar year the month fell in.
struct RankedValues {
    RankedYear values[max_monthly_values];
    std::int32_t n = 0;
    std::int32_t flagged_left_out = 0;  // flagged months left out
    std::int32_t not_numbers = 0;       // NaN or infinite months, always left out
};

struct MonthStatistics {
    std::int32_t calendar_month = 1;  // 1-12
    std::int32_t n = 0;
    std::int32_t flagged_left_out = 0;
    std::int32_t not_numbers = 0;
    double mean = 0.0;
    bool has_sd = false;  // N >= 2
    double sd = 0.0;      // with N - 1
    bool has_cv = false;  // sd and a mean other than 0
    double cv = 0.0;
    double minimum = 0.0;
    std::int16_t minimum_year = 0;  // the first such year in table order
    double maximum = 0.0;
    std::int16_t maximum_year = 0;
    Dependable dependable[max_levels];
    std::int32_t level_count = 0;
};

struct MonthlyTable {
    MonthStatistics each[months];  // in the order of the year
    std::int32_t flagged_left_out = 0;
    std::int32_t flagged_kept = 0;  // with keep_flagged
};

struct DurationCurve {
    std::int32_t calendar_month = 0;  // 0: all months
    std::int32_t n = 0;
    std::int32_t flagged_left_out = 0;
    std::int32_t not_numbers = 0;
    // The fixed percentages and the levels, ascending, each once; `m` and
    // `has_year` of each are the value's rank, the rest as dependable_at.
    Dependable points[max_duration_points];
    std::int32_t point_count = 0;
};

// Everything the monthly sections say about one flow file.
struct MonthlyReport {
    bool monthly = false;            // --monthly
    bool duration = false;           // --duration
    bool duration_by_month = false;  // --duration-by-month
    MonthlyTable table;
    RankedValues all;  // every month's value, for the curve and its chart
    DurationCurve curve;
    DurationCurve month_curves[months];
};

// --- the computation

// The calendar month of column `column` (0-based) of a year from year_start.
std::int32_t calendar_month_of(std::int32_t column, std::int32_t year_start) noexcept;

// The calendar year in which column `column` of the report's year `year` fell.
std::int16_t calendar_year_of(std::int16_t year, std::int32_t column, std::int32_t year_start) noexcept;

// The values of column `column` (0..11), or of every column when column is
// -1, ranked from the highest (ties in table order) with P(m) as the annual
// table's.
void rank_values(const MonthlyInput& input, std::int32_t column, double a, RankedValues& ranked) noexcept;

// N, mean, sd, CV, the extremes and the dependable flows of ranked values.
MonthStatistics month_statistics(const RankedValues& ranked, const double* levels, std::int32_t level_count) noexcept;

// The curve's values at the fixed percentages and at the levels.
DurationCurve duration_curve(const RankedValues& ranked, const double* levels, std::int32_t level_count) noexcept;

// The monthly table and the curves the options ask for. `scratch` holds one
// month's values while its statistics are computed.
void compute_monthly(const MonthlyInput& input,
                     const Options& options,
                     MonthlyReport& report,
                     RankedValues& scratch) noexcept;

// --- screening's flags, by the years the study uses

// The flags of each record of `calendar` to the years of `used`: the same
// table, or the water years formed from it (months M..12 of the year before
// and 1..M-1 of the year).
void flags_of_used_years(const year_table& calendar,
                         const MonthMask* calendar_flags,
                         const year_table& used,
                         std::int32_t year_start,
                         MonthMask (&used_flags)[max_years]) noexcept;

// Computes the file's monthly report over the years its study uses, with
// the months its screening flagged, and points the file's report at it.
void report_monthly(FileReport& report, const Options& options);

// --- writing

void write_monthly_text(const FileReport& report,
                        const MonthlyReport& monthly,
                        const Options& options,
                        std::string& out);
void write_monthly_csv_header(const Options& options, std::string& out);
void write_monthly_csv(const FileReport& report, const Options& options, std::string& out);
void add_monthly_json(const FileReport& report,
                      const MonthlyReport& monthly,
                      const Options& options,
                      nlohmann::ordered_json& file);
// The month-by-month dependable flows, and the flow-duration curve: their
// models for the chart's layout, and the charts as SVG.
ChartModel monthly_chart(const FileReport& report, const Options& options);
ChartModel duration_chart(const FileReport& report, const Options& options);
void write_monthly_svg(const FileReport& report, const Options& options, std::string& out);
void write_duration_svg(const FileReport& report, const Options& options, std::string& out);
// The monthly and duration sections of the file's part of the HTML page,
// each table with its chart.
void write_monthly_html(const FileReport& report, const Options& options, Markup& html);

}  // namespace kolv::report
