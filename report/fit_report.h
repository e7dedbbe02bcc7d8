// kolv-report --fit: the frequency analysis of each flow file's annual
// series, and its text section, CSV rows and JSON member. The statistics are
// the frequency library's; this picks the series, asks for the quantiles and
// intervals the options name, and writes what comes back.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "frequency/frequency.h"

namespace kolv::report {

struct FileReport;
struct Options;

enum class Series : std::uint8_t { total, min_month, max_month };

// What --fit and the options beside it ask for.
struct FitRequest {
    std::vector<frequency::Distribution> distributions;  // in the order given
    frequency::Method method = frequency::Method::lmom;
    Series series = Series::total;
    std::vector<double> return_periods = {2, 5, 10, 20, 50, 100};
    double ci = 90.0;
    int bootstrap = 1000;
    std::uint64_t seed = 1;
    frequency::FitOptions fit;
    bool skew_given = false;      // --skew
    bool regional_given = false;  // --regional-skew
    bool other_given = false;     // an option of the fit other than --fit
};

// The getopt codes of the fit's options, in the order of fit_option_names.
enum FitOptionCode : int {
    fit_option_first = 300,
    fit_option_fit = fit_option_first,
    fit_option_method,
    fit_option_series,
    fit_option_return_periods,
    fit_option_ci,
    fit_option_bootstrap,
    fit_option_seed,
    fit_option_skew,
    fit_option_regional_skew,
    fit_option_regional_skew_mse,
    fit_option_low_outliers,
    fit_option_end,
};

inline constexpr const char* fit_option_names[] = {"fit",
                                                   "method",
                                                   "series",
                                                   "return-periods",
                                                   "ci",
                                                   "bootstrap",
                                                   "seed",
                                                   "skew",
                                                   "regional-skew",
                                                   "regional-skew-mse",
                                                   "low-outliers"};

inline bool is_fit_option(int code) noexcept { return code >= fit_option_first && code < fit_option_end; }

// One option's value; false with `problem` when it is not one.
bool parse_fit_option(int code, const char* text, FitRequest& request, std::string& problem);

// After every option: false with `problem` when they do not go together.
bool check_fit_options(const FitRequest& request, bool csv_fit, std::string& problem);

// One quantile of a fit and its interval.
struct FittedQuantile {
    enum class Side : std::uint8_t { wet, dry, level } side;
    double period_or_level;  // T years for wet and dry, q percent for level
    double non_exceedance;
    double value;
    double lower;  // NaN without an interval
    double upper;
    bool beyond_record;
};

struct FitOutcome {
    frequency::Fit fit;
    frequency::Judgement judgement;
    std::string_view interval;  // "bootstrap", "b17b" or "none"
    int bootstrap_failed = 0;
    std::vector<FittedQuantile> quantiles;
};

// The analysis of one file's series: the values and their years as plain
// arrays (any order), the plotting position's a and the report's levels.
struct FrequencyAnalysis {
    Series series = Series::total;
    frequency::Method method = frequency::Method::lmom;
    int n = 0;
    frequency::Lmoments lmoments;
    std::vector<std::int16_t> years;  // of the values, in the order given
    std::vector<FitOutcome> fits;
    int recommended = -1;
    double ci = 90.0;
    int bootstrap = 0;
    std::uint64_t seed = 1;
    // The recommended fit's curve and band, for a chart; empty when none is drawn.
    std::vector<frequency::CurvePoint> curve;
    std::string curve_legend;
};

FrequencyAnalysis analyse_series(const double* values,
                                 const std::int16_t* years,
                                 int n,
                                 double a,
                                 const double* levels,
                                 int level_count,
                                 const FitRequest& request);

// The series the request names, from the report's years (wettest first).
void annual_series(const FileReport& report,
                   const Options& options,
                   Series series,
                   std::vector<double>& values,
                   std::vector<std::int16_t>& years);

FrequencyAnalysis analyse_report(const FileReport& report, const Options& options, const FitRequest& request);

void write_fit_text(const FrequencyAnalysis& analysis, const Options& options, std::string& out);
void write_fit_csv_header(const Options& options, std::string& out);
void write_fit_csv(const FileReport& report,
                   const FrequencyAnalysis& analysis,
                   const Options& options,
                   std::string& out);
void add_fit_json(const FrequencyAnalysis& analysis, const Options& options, nlohmann::ordered_json& file);

// The recommended fit's curve and band (without a recommendation, the first
// fit made's), with its legend: drawn on the annual
// chart only when the fitted series is the annual value the chart shows.
void add_recommended_curve(FrequencyAnalysis& analysis, const FitRequest& request);

}  // namespace kolv::report
