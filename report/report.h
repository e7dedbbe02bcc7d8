// kolv-report: how dependable each ranked year of a flow file is.
//
// Each flow file is read and ranked by kolv's own code (recordio and
// ranking), so that its years, their order and the digits of their totals
// are those of the ranked file. From the rank of each year the report
// computes its exceedance probability with a plotting-position formula, the
// dependable years and totals at the levels asked for, and a summary; then
// writes them as text, CSV, JSON or a chart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "ranking/ranking.h"
#include "report/screened_record.h"

namespace kolv::report {

inline constexpr std::int32_t max_levels = 64;

enum class Format : std::uint8_t { text, csv, json };

// A plotting position P(m) = (m - a) / (N + 1 - 2a).
struct PlottingPosition {
    std::string_view name = "weibull";  // a named formula, or "custom"
    double a = 0.0;
};

// The named formulas and their a; false for a name that is none of them.
bool named_plotting_position(std::string_view name, PlottingPosition& position) noexcept;

struct Options {
    PlottingPosition position;
    double levels[max_levels] = {50.0, 75.0, 90.0};
    std::int32_t level_count = 3;
    std::int32_t year_start = 1;  // 1: calendar years; M > 1: water years from month M
    Format format = Format::text;
    const char* svg_folder = nullptr;  // --svg
    bool ranked = false;               // --ranked
    const char* output = nullptr;      // --output; standard output when null
    bool strict = false;               // --strict: a finding fails the run
};

// Callbacks around the reading of each flow file, for checks that look at
// every record as read. Any of them may be null. `begin` comes before the
// file is opened, `record` after each record is read (its text only while
// the call lasts), `finish` once the file has been read and ranked; a file
// that cannot be read gets no `finish` and no sections.
struct RecordHook {
    void* context = nullptr;
    void (*begin)(void* context) = nullptr;
    void (*record)(void* context, const ScreenedRecord& record) = nullptr;
    void (*finish)(void* context, std::int32_t incomplete_water_years) = nullptr;
    // Whether the file just finished had a finding, for --strict.
    bool (*found)(const void* context) = nullptr;
    // The text section after the summary, and the "screening" member of the
    // file's JSON object.
    void (*write_text)(const void* context, std::string& out) = nullptr;
    void (*write_json)(const void* context, nlohmann::json& section) = nullptr;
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
    bool inside = false;    // q within P(1)..P(N): the total is interpolated
    double total = 0.0;     // the interpolated total
};

struct Summary {
    double mean = 0.0;
    double median = 0.0;
    std::int32_t driest = -1;   // index into years (the last one), -1 when N = 0
    std::int32_t wettest = -1;  // index into years (the first one)
};

inline constexpr std::int32_t max_incomplete = 2 * max_years;

// Everything the report says about one flow file. Large and fixed: one
// instance serves every file of a run.
struct FileReport {
    std::string_view name;  // as given on the command line
    year_table table;       // the flow file's records, kolv's calendar years
    year_table water;       // the water years, when year_start > 1
    std::int32_t order[max_years];
    RankedYear years[max_years];  // N of them, m = 1 first
    std::int32_t n = 0;           // years with a total that is a number
    std::int16_t nan_years[max_years];
    float nan_totals[max_years];  // their totals, for the sign the ranked file shows
    std::int32_t nan_count = 0;
    std::int16_t incomplete[max_incomplete];  // water years left out, ascending
    std::int32_t incomplete_count = 0;
    Dependable dependable[max_levels];
    std::int32_t dependable_count = 0;
    Summary summary;
    char message[1200] = {};  // why the file could not be reported
};

// --- the arithmetic

// P(m) as a percentage; m from 1 to n.
double exceedance_percent(std::int32_t m, std::int32_t n, double a) noexcept;
double non_exceedance_percent(double exceedance) noexcept;
double return_period_years(double exceedance) noexcept;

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

// Ranks `table` (kolv's order) and fills the report's years, N, the NaN
// years, the dependable levels and the summary.
void rank_report(year_table& table, const Options& options, FileReport& report) noexcept;

// --- one flow file

// Reads the flow file at `path` ("-": standard input) and computes its
// report. False when it could not be read; `report.message` then says why.
bool report_file(const char* path, const Options& options, const RecordHook& hook, FileReport& report);

// Writes the file's ranked file, DIR/STEM.KLV beside it, through a temporary
// name. False with `message` when it could not.
bool write_ranked_file(const char* path, FileReport& report, std::string& message);

// --- writing

void write_text(const FileReport& report, const Options& options, const RecordHook& hook, std::string& out);
void write_csv_header(std::string& out);
void write_csv(const FileReport& report, std::string& out);
void add_json(const FileReport& report, const Options& options, const RecordHook& hook, nlohmann::ordered_json& files);
// The same object's text, as the library dumps it with an indent of 2.
void append_json_fast_path(const FileReport& report, const Options& options, const RecordHook& hook, std::string& out);
void write_svg(const FileReport& report, const Options& options, std::string& out);

// The name up to its first ".", of the last component of `path`.
std::string_view stem_of(std::string_view path) noexcept;

}  // namespace kolv::report
