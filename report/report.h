// kolv-report: how dependable each ranked year of a flow file is.
//
// Each flow file is read and ranked by kolv's own code (recordio and
// ranking), so that its years, their order and the digits of their totals
// are those of the ranked file; its records are screened as they are read.
// The steps, each a plain function over plain data: read and screen
// (report_file), form the water years, choose the years the study uses
// (select_study), rank them (rank_report); from the rank of each year the
// report computes its exceedance probability with a plotting-position
// formula and both return periods, the dependable years and totals at the
// levels asked for, and a summary with its statistics; then writes them as
// text, CSV, JSON or a chart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "ranking/ranking.h"
#include "report/screened_record.h"
#include "report/screening.h"

namespace kolv::report {

inline constexpr std::int32_t max_levels = 64;

enum class Format : std::uint8_t { text, csv, json };

// The chart's exceedance axis.
enum class ChartScale : std::uint8_t { normal, gumbel, linear };

// The annual value ranked: kolv's total of the twelve months, or their
// day-weighted mean for records of mean monthly rates.
enum class Annual : std::uint8_t { sum, mean };

enum class CsvTable : std::uint8_t { years, dependable, summary, monthly, duration, fit };

// semicolon: ";" between fields and a decimal comma, as spreadsheets on a
// decimal-comma locale read numbers.
enum class CsvDialect : std::uint8_t { comma, semicolon };

// first..last, inclusive.
struct YearSpan {
    std::int16_t first = 0;
    std::int16_t last = 0;
};

inline constexpr std::int32_t max_exclusions = 64;

// The kinds whose finding makes a year's value wrong: --exclude-flagged
// leaves out their years.
inline constexpr KindSet value_wrong_kinds =
    kind_bit(FindingKind::blank_months) | kind_bit(FindingKind::short_records) |
    kind_bit(FindingKind::negative_months) | kind_bit(FindingKind::sentinel_months) |
    kind_bit(FindingKind::repeated_years) | kind_bit(FindingKind::copied_years) |
    kind_bit(FindingKind::total_column_mismatches);

struct MonthlyReport;
struct FrequencyAnalysis;

// A plotting position P(m) = (m - a) / (N + 1 - 2a).
struct PlottingPosition {
    std::string_view name = "weibull";  // a named formula, or "custom"
    double a = 0.0;
};

// The named formulas and their a; false for a name that is none of them.
bool named_plotting_position(std::string_view name, PlottingPosition& position) noexcept;

struct FitRequest;

struct Options {
    PlottingPosition position;
    double levels[max_levels] = {50.0, 75.0, 90.0};
    std::int32_t level_count = 3;
    std::int32_t year_start = 1;  // 1: calendar years; M > 1: water years from month M
    Format format = Format::text;
    const char* svg_folder = nullptr;  // --svg
    const char* html = nullptr;        // --html: one page for the run
    ChartScale chart_scale = ChartScale::normal;
    bool log_axis = false;         // --log: the chart's values on a logarithmic axis
    bool ranked = false;           // --ranked
    const char* output = nullptr;  // --output; standard output when null
    bool strict = false;           // --strict: a finding fails the run
    KindSet allowed = 0;           // --allow: kinds that do not fail it
    const char* unit = nullptr;    // --unit, free text; none when null
    Annual annual = Annual::sum;
    bool has_from = false;  // --from: the first year used
    std::int16_t from = 0;
    bool has_to = false;  // --to: the last year used
    std::int16_t to = 0;
    YearSpan excluded[max_exclusions];  // --exclude
    std::int32_t excluded_count = 0;
    bool exclude_flagged = false;  // --exclude-flagged
    CsvTable csv_table = CsvTable::years;
    CsvDialect csv_dialect = CsvDialect::comma;
    bool monthly = false;             // --monthly
    bool duration = false;            // --duration
    bool duration_by_month = false;   // --duration-by-month
    bool keep_flagged = false;        // --monthly-keep-flagged
    const FitRequest* fit = nullptr;  // --fit and its options; null without --fit
};

// One year of the report, from the wettest down.
struct RankedYear {
    std::int16_t year = 0;
    float total = 0.0F;
    char total_text[total_field_width] = {};  // as the ranked file writes it
    std::int32_t m = 0;                       // rank from the highest, 1 to N
    std::int32_t line = 0;                    // i: line in the ranked order, 1 = lowest
    double exceedance = 0.0;                  // P(m) as a percentage
};

// A dependability level and what it gives.
struct Dependable {
    double level = 0.0;     // q, percent
    bool has_year = false;  // false when q is beyond P(N)
    std::int32_t m = 0;     // the smallest m with P(m) >= q
    std::int16_t year = 0;  // the year of rank m
    float year_total = 0;   // its own total
    double exceedance = 0;  // its P(m)
    bool inside = false;    // q within P(1)..P(N): the total is interpolated
    double total = 0.0;     // the total at exactly q, interpolated in P
};

// NaN stands for a statistic the years do not define (an sd of one year).
struct Summary {
    double mean = 0.0;
    double median = 0.0;
    std::int32_t driest = -1;   // index into years (the last one), -1 when N = 0
    std::int32_t wettest = -1;  // index into years (the first one)
    double sd = 0.0;            // with N - 1
    double cv = 0.0;            // sd / mean
    double skew = 0.0;          // the bias-adjusted sample skew
    double lag1 = 0.0;          // over the pairs of years one apart, in year order
    std::int16_t first_year = 0;
    std::int16_t last_year = 0;
};

// Why a year of the flow file is not in the study.
enum class LeftOutReason : std::uint8_t { before_from, after_to, excluded, flagged };

struct LeftOut {
    std::int16_t year = 0;
    LeftOutReason reason = LeftOutReason::excluded;
    FindingKind kind = FindingKind::blank_months;  // for flagged: the first kind of its record
    std::int32_t record = 0;                       // for flagged: that record
    float total = 0.0F;                            // its annual value, as --annual forms it
};

// "before --from", "sentinel-months", ...: the reason as the outputs name it.
std::string_view left_out_reason_name(const LeftOut& left) noexcept;

// The annual value's name in headings and in CSV and JSON: "sum" or "mean".
std::string_view annual_name(Annual annual) noexcept;

inline constexpr std::int32_t max_incomplete = 2 * max_years;

// Everything the report says about one flow file. Large and fixed: one
// instance serves every file of a run.
struct FileReport {
    std::string_view name;     // as given on the command line
    std::string_view station;  // --station; empty: the file's stem
    year_table table;          // the flow file's records, kolv's calendar years
    year_table water;          // the water years, when year_start > 1
    std::int32_t order[max_years];
    RankedYear years[max_years];  // N of them, m = 1 first
    std::int32_t n = 0;           // years of the study with a total that is a number
    std::int16_t nan_years[max_years];
    float nan_totals[max_years];  // their totals, for the sign the ranked file shows
    std::int32_t nan_count = 0;
    std::int16_t incomplete[max_incomplete];  // water years left out, ascending
    std::int32_t incomplete_count = 0;
    Screening screening;                   // of the flow file's records, as read
    year_table study;                      // the years the study uses, with their annual values
    std::int32_t study_source[max_years];  // the entry of table (or water) each study entry is
    LeftOut left_out[max_years];           // the flow file's (water) years it does not use
    std::int32_t left_out_count = 0;
    Dependable dependable[max_levels];
    std::int32_t dependable_count = 0;
    Summary summary;
    char message[1200] = {};                  // why the file could not be reported
    const MonthlyReport* monthly = nullptr;   // the monthly sections, when asked for
    const FrequencyAnalysis* fits = nullptr;  // --fit: the frequency analysis
};

// --- the arithmetic

// P(m) as a percentage; m from 1 to n.
double exceedance_percent(std::int32_t m, std::int32_t n, double a) noexcept;
double non_exceedance_percent(double exceedance) noexcept;
// 100 / P: how many years between years at least this wet.
double return_period_years(double exceedance) noexcept;
// 100 / (100 - P): how many years between years at least this dry.
double dry_return_period_years(double exceedance) noexcept;

// The dependable year and total at level q over years[0..n).
Dependable dependable_at(const RankedYear* years, std::int32_t n, double level) noexcept;

Summary summarise(const RankedYear* years, std::int32_t n) noexcept;

// The water years of the calendar table: year Y is months M..12 of record
// Y - 1 then months 1..M-1 of record Y, its total formed as kolv forms one.
// Fills `water` in the order of the records that end them, and the years
// left out because one of their two records is missing.
void form_water_years(const year_table& calendar,
                      std::int32_t year_start,
                      year_table& water,
                      std::int16_t (&incomplete)[max_incomplete],
                      std::int32_t& incomplete_count) noexcept;

// The day-weighted mean of twelve monthly mean rates: each month weighs its
// days, February 29 in a leap year. `year` names the (water) year, the
// months run from `year_start`, those before January in the year before.
float annual_mean(const float (&flows)[months], std::int32_t year, std::int32_t year_start) noexcept;

// The entries of `table` the study uses, in their order, into `study`, with
// the annual value --annual asks for; the others into the report's
// left-out list with their reason.
void select_study(const year_table& table, const Options& options, FileReport& report) noexcept;

// Ranks `table` (kolv's order) and fills the report's years, N, the NaN
// years, the dependable levels and the summary.
void rank_report(year_table& table, const Options& options, FileReport& report) noexcept;

// Whether --strict fails the run for this report: a finding of a kind not
// allowed, or a study left without years that the file had.
bool fails_strict(const FileReport& report, const Options& options) noexcept;

// --- one flow file

// Reads the flow file at `path` ("-": standard input), screens its records
// as they are read, and computes its report. False when it could not be
// read; `report.message` then says why.
bool report_file(const char* path, const Options& options, FileReport& report);

// Writes the file's ranked file, DIR/STEM.KLV beside it, through a temporary
// name. False with `message` when it could not.
bool write_ranked_file(const char* path, FileReport& report, std::string& message);

// --- writing

void write_text(const FileReport& report, const Options& options, std::string& out);
void write_csv_header(const Options& options, std::string& out);
void write_csv(const FileReport& report, const Options& options, std::string& out);
void add_json(const FileReport& report, const Options& options, nlohmann::ordered_json& files);
// The same object's text, as the library dumps it with an indent of 2.
void append_json_fast_path(const FileReport& report, const Options& options, std::string& out);
void write_svg(const FileReport& report, const Options& options, std::string& out);

// The name up to its first ".", of the last component of `path`.
std::string_view stem_of(std::string_view path) noexcept;

}  // namespace kolv::report
