// The fit's options, the analysis of a file's annual series, and its text,
// CSV and JSON.
#include "report/fit_report.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>

#include "report/csv_fields.h"
#include "report/report.h"
#include "report/writing.h"

namespace kolv::report {
namespace {

using frequency::Distribution;
using frequency::Method;
using json = nlohmann::ordered_json;
// Reads the options of a frequency fit, runs the fits on one annual series and writes the outcome.
// parse_fit_option fills a FitRequest one option at a time, and check_fit_options tests what
// depends on several of them once all are read. analyse_report takes the series from an already
// ranked report and analyse_series fits each distribution asked for, leaving everything in a
// FrequencyAnalysis. The text, CSV and JSON writers only read that result; add_recommended_curve
// adds a curve to it. The statistics themselves come from the frequency namespace.
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
constexpr double nan = not_a_number;

// Accepts a finite number that takes up the whole text. value may be overwritten even when the
// result is false.
bool parse_number(std::string_view text, double& value) {
    // strtod needs a terminated string, and a piece cut from a list ends at a comma.
    const std::string copy(text);
    if (copy.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(copy.c_str(), &end);
    // Refuses trailing characters as in 10x, numbers out of range, and the words inf and nan,
    // which strtod would accept.
    return *end == '\0' && errno == 0 && std::isfinite(value);
}

bool parse_count(const char* text, unsigned long long limit, unsigned long long& value) {
    // strtoull skips blanks and takes a sign, turning -1 into a huge count, so the first character
    // has to be a digit.
    if (*text < '0' || *text > '9') return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 10);
    return *end == '\0' && errno == 0 && value <= limit;
}

// "a,b,c": each piece to `take`, false at the first it refuses.
template <typename Take>
bool each_piece(std::string_view list, Take take) {
    // Runs at least once: an empty list, or two commas in a row, hands an empty piece to take,
    // which can refuse it. Pieces taken before a refusal have already had their effect.
    for (;;) {
        const std::size_t comma = list.find(',');
        if (!take(list.substr(0, comma))) return false;
        if (comma == std::string_view::npos) return true;
        list.remove_prefix(comma + 1);
    }
}

bool parse_distributions(const char* text, FitRequest& request, std::string& problem) {
    // A repeated option replaces the earlier list and does not add to it.
    request.distributions.clear();
    return each_piece(text, [&](std::string_view name) {
        if (name == "all") {
            // Relies on the distributions being numbered from 0 without gaps. Pieces add up in the
            // order given, so a name listed beside all is fitted twice.
            for (int d = 0; d < frequency::distribution_count; ++d) {
                request.distributions.push_back(static_cast<Distribution>(d));
            }
            return true;
        }
        const frequency::DistributionRow* row = frequency::row_named(name);
        if (row == nullptr) {
            problem = "--fit takes nor ln2 ln3 gam pe3 lp3 gum gev glo gpa wei exp kap wak or all: ";
            problem.append(name);
            return false;
        }
        request.distributions.push_back(row->id);
        return true;
    });
}

bool parse_return_periods(const char* text, FitRequest& request, std::string& problem) {
    request.return_periods.clear();
    return each_piece(text, [&](std::string_view piece) {
        double t = 0.0;
        // At T = 1 the wet quantile would have F = 0 and the dry one F = 1, the ends of the
        // distribution. The first test has to come first, as t is only meaningful after it.
        if (!parse_number(piece, t) || !(t > 1.0)) {
            problem = std::string("a return period must be a number of years above 1: ").append(piece);
            return false;
        }
        request.return_periods.push_back(t);
        return true;
    });
}

// Returns false in every case, so a parser can set the problem and fail in one statement.
bool refuse(std::string& problem, const char* what, const char* text) {
    problem = std::string(what).append(": ").append(text);
    return false;
}

// The spellings are those the series option accepts, so an output names the series as it was asked
// for.
std::string_view series_name(Series series) {
    switch (series) {
    case Series::total: return "total";
    case Series::min_month: return "min-month";
    case Series::max_month: return "max-month";
    }
    return "";
}

std::string_view method_title(Method method) {
    switch (method) {
    case Method::lmom: return "L-moments";
    case Method::mom: return "moments";
    case Method::mle: return "maximum likelihood";
    }
    return "";
}

std::string_view side_name(FittedQuantile::Side side) {
    switch (side) {
    case FittedQuantile::Side::wet: return "wet";
    case FittedQuantile::Side::dry: return "dry";
    case FittedQuantile::Side::level: return "level";
    }
    return "";
}

// True for the fits whose limits come from a formula. fit_one, the text and the JSON all ask here,
// so that limits and the details shown with them stay in step.
bool analytic_limits(const frequency::Fit& fit) {
    return fit.method == Method::mom &&
           (fit.distribution == Distribution::pe3 || fit.distribution == Distribution::lp3);
}

// The quantiles asked for, without values: the levels, then each return
// period wet and dry.
std::vector<FittedQuantile> quantiles_asked(const double* levels, int level_count, const FitRequest& request) {
    std::vector<FittedQuantile> asked;
    for (int q = 0; q < level_count; ++q) {
        // A level is a percentage of exceedance, so F is its complement: 75 % gives F = 0.25.
        // Value and limits are filled in later by fit_one.
        asked.push_back(
            {FittedQuantile::Side::level, levels[q], 1.0 - levels[q] / 100.0, 0.0, not_a_number, not_a_number, false});
    }
    for (const double t : request.return_periods) {
        // For T = 100 the wet quantile lies at F = 0.99 and the dry one at F = 0.01.
        asked.push_back({FittedQuantile::Side::wet, t, 1.0 - 1.0 / t, 0.0, not_a_number, not_a_number, false});
        asked.push_back({FittedQuantile::Side::dry, t, 1.0 / t, 0.0, not_a_number, not_a_number, false});
    }
    return asked;
}

// Fits one distribution and, if that works, judges it and fills in a copy of the quantiles asked
// for. A failed fit comes back without quantiles, and its message tells why.
FitOutcome fit_one(Distribution distribution,
                   const std::vector<double>& values,
                   double a,
                   const std::vector<FittedQuantile>& asked,
                   const FitRequest& request) {
    FitOutcome outcome;
    outcome.fit = frequency::fit(distribution, request.method, values, request.fit);
    // Stays so when neither kind of limits below applies.
    outcome.interval = "none";
    if (!outcome.fit.ok) return outcome;
    outcome.judgement = frequency::judge(outcome.fit, values, a);
    const auto n = static_cast<double>(values.size());
    // The non-exceedance probabilities of the driest and the wettest year, by the same plotting
    // position as the ranked table. For n = 9 and a = 0 they are 0.1 and 0.9, so a 20-year wet
    // quantile at F = 0.95 lies beyond the record.
    const double lowest = (1.0 - a) / (n + 1.0 - 2.0 * a);
    const double highest = (n - a) / (n + 1.0 - 2.0 * a);
    outcome.quantiles = asked;
    std::vector<double> probabilities;
    for (FittedQuantile& q : outcome.quantiles) {
        q.value = frequency::fitted_quantile(outcome.fit, q.non_exceedance);
        q.beyond_record = q.non_exceedance < lowest || q.non_exceedance > highest;
        // Kept in the order of the quantiles, because the bootstrap's intervals are matched to
        // them by index.
        probabilities.push_back(q.non_exceedance);
    }
    // The request holds a percentage, while the interval functions take a fraction: 90 becomes
    // 0.9.
    const double confidence = request.ci / 100.0;
    const int count = static_cast<int>(values.size());
    // The formula wins over the bootstrap, so these fits get analytic limits even when replicates
    // were asked for.
    if (analytic_limits(outcome.fit)) {
        outcome.interval = "b17b";
        for (FittedQuantile& q : outcome.quantiles) {
            const frequency::Interval limits = frequency::b17b_limits(outcome.fit, q.non_exceedance, confidence, count);
            q.lower = limits.lower;
            q.upper = limits.upper;
        }
    } else if (request.bootstrap > 0) {
        outcome.interval = "bootstrap";
        const frequency::BootstrapResult band = frequency::bootstrap(
            outcome.fit, count, probabilities, confidence, request.bootstrap, request.seed, request.fit);
        // Replicates that gave no fit; the text reports their number.
        outcome.bootstrap_failed = band.failed;
        for (std::size_t k = 0; k < outcome.quantiles.size(); ++k) {
            outcome.quantiles[k].lower = band.intervals[k].lower;
            outcome.quantiles[k].upper = band.intervals[k].upper;
        }
    }
    return outcome;
}

// --- text

void append_number(double value, int width, std::string& out) {
    // Six significant digits, right-aligned. Values that are not finite are padded to the same
    // width, so the columns of a table hold.
    if (std::isfinite(value)) {
        append_format(out, "%*.6g", width, value);
    } else {
        append_format(out, "%*s", width, std::isnan(value) ? "-" : value > 0 ? "inf" : "-inf");
    }
}

// Words indented by two, in lines of at most 80 columns.
void append_wrapped(std::string_view text, std::string& out) {
    // The width of the line so far; 0 means that nothing is written on it yet.
    std::size_t column = 0;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        // The 1 is the space before the word. The test for column > 0 lets a word longer than a
        // line stand on a line of its own, where it would otherwise only add an empty one.
        if (column > 0 && column + 1 + word.size() > 80) {
            out.push_back('\n');
            column = 0;
        }
        out.append(column == 0 ? "  " : " ").append(word);
        column += (column == 0 ? 2 : 1) + word.size();
        // Without another space the rest is dropped, which ends the loop.
        text.remove_prefix(space == std::string_view::npos ? text.size() : space + 1);
    }
    out.push_back('\n');
}

void append_parameters(const frequency::Fit& fit, std::string& out) {
    const frequency::DistributionRow& row = frequency::row_of(fit.distribution);
    for (int k = 0; k < row.parameter_count; ++k) {
        const auto i = static_cast<std::size_t>(k);
        // The names are string views without a terminating zero, so each is printed with its
        // length.
        append_format(out,
                      "%s%.*s = ",
                      k == 0 ? "" : ", ",
                      static_cast<int>(row.parameter_names[i].size()),
                      row.parameter_names[i].data());
        append_format(out, "%.6g", fit.parameters.value[i]);
        // Standard errors are shown for maximum likelihood alone, and only where one could be
        // computed.
        if (fit.method == Method::mle && std::isfinite(fit.standard_errors[i])) {
            append_format(out, " (se %.3g)", fit.standard_errors[i]);
        }
    }
}

// The years of the values at `indices`, ascending.
std::vector<int> years_of(const std::vector<int>& indices, const FrequencyAnalysis& analysis) {
    // The indices refer to the series, which runs by rank; sorting turns the years back into
    // calendar order.
    std::vector<int> years;
    for (const int k : indices) years.push_back(analysis.years[static_cast<std::size_t>(k)]);
    std::sort(years.begin(), years.end());
    return years;
}

void append_years(const std::vector<int>& indices, const FrequencyAnalysis& analysis, std::string& out) {
    // Each year brings its own leading space, and so does the word none, so the caller's label
    // ends at the colon.
    if (indices.empty()) out.append(" none");
    for (const int year : years_of(indices, analysis)) append_format(out, " %d", year);
}

// Adds the skew figures for both analytic fits, and the outliers, zero years and fraction kept for
// lp3 only.
void write_b17b(const FitOutcome& outcome, const FrequencyAnalysis& analysis, std::string& out) {
    const frequency::Bulletin17b& b = outcome.fit.b17b;
    append_format(out, "  station skew %.4f (mean-square error %.4f)", b.station_skew, b.station_skew_mse);
    // Left out when it is not finite.
    if (std::isfinite(b.weighted_skew)) append_format(out, ", weighted skew %.4f", b.weighted_skew);
    append_format(out, "\n  skew used %.4f\n", b.skew_used);
    if (outcome.fit.distribution != Distribution::lp3) return;
    append_format(out,
                  "  Grubbs-Beck thresholds (10 %%): low %.6g, high %.6g\n  low outliers left out:",
                  b.low_threshold,
                  b.high_threshold);
    append_years(b.low_outliers, analysis, out);
    out.append("\n  zero years left out:");
    append_years(b.zero_years, analysis, out);
    append_format(out, "\n  fraction of years kept %.4f", b.kept_fraction);
    out.append(b.synthetic ? ", synthetic statistics from the adjusted curve\n" : "\n");
}

void write_quantiles(const FitOutcome& outcome, std::string& out) {
    out.append("   side        T or q       F        value        lower        upper\n");
    for (const FittedQuantile& q : outcome.quantiles) {
        const std::string_view side = side_name(q.side);
        append_format(out, "  %-5.*s", static_cast<int>(side.size()), side.data());
        // A level is printed as a percentage of exceedance and the other two sides as a period in
        // years. Both take the same width, so that the F column stays aligned.
        if (q.side == FittedQuantile::Side::level) {
            char level[32];
            format_level(q.period_or_level, level);
            append_format(out, "  %9s %%", level);
        } else {
            append_format(out, "  %8g yr", q.period_or_level);
        }
        append_format(out, "  %.4f", q.non_exceedance);
        append_number(q.value, 13, out);
        append_number(q.lower, 13, out);
        append_number(q.upper, 13, out);
        // The star is explained in the heading write_fit_text prints.
        out.append(q.beyond_record ? " *\n" : "\n");
    }
}

void write_fit(const FitOutcome& outcome, const FrequencyAnalysis& analysis, std::string& out) {
    const frequency::Fit& fit = outcome.fit;
    const frequency::DistributionRow& row = frequency::row_of(fit.distribution);
    const std::string_view method = method_title(fit.method);
    append_format(out,
                  "\n%.*s (%.*s) by %.*s",
                  static_cast<int>(row.name.size()),
                  row.name.data(),
                  static_cast<int>(row.title.size()),
                  row.title.data(),
                  static_cast<int>(method.size()),
                  method.data());
    // A failed fit has no parameters or quantiles to show, so its message ends the section.
    if (!fit.ok) {
        out.append(": not fitted\n");
        append_wrapped(fit.message, out);
        return;
    }
    out.append(row.log_space ? ", parameters in log10 units\n" : "\n");
    // Built apart first, because the line can only be wrapped once its whole text is known.
    std::string parameters;
    append_parameters(fit, parameters);
    append_wrapped(parameters, out);
    if (!fit.note.empty()) append_wrapped(fit.note, out);
    // Below 1 some years were zero and the curve describes the others. The list of those years is
    // kept in the b17b part of the fit, whatever the distribution.
    if (fit.kept_fraction < 1.0) {
        append_format(out, "  zero years, fitted conditionally (fraction kept %.4f):", fit.kept_fraction);
        append_years(fit.b17b.zero_years, analysis, out);
        out.push_back('\n');
    }
    if (fit.method == Method::mle) {
        append_format(out, "  log-likelihood %.6g, AIC %.6g, BIC %.6g\n", fit.log_likelihood, fit.aic, fit.bic);
    }
    if (analytic_limits(fit)) write_b17b(outcome, analysis, out);
    if (outcome.bootstrap_failed > 0) {
        append_format(out, "  bootstrap: %d replicates gave no fit and were left out\n", outcome.bootstrap_failed);
    }
    write_quantiles(outcome, out);
}

void write_judging(const FrequencyAnalysis& analysis, std::string& out) {
    const bool likelihood = analysis.method == Method::mle;
    // The widths 11, 12, 9 and 11, and 11 twice more for the likelihood columns, have to match
    // those of the rows below. The names of the fits are as long as the word fit, which keeps the
    // first column aligned.
    append_format(out, "\nJudging the fits\n  fit%11s%12s%9s%11s", "L-distance", "|t4 - tau4|", "PPCC", "A^2");
    if (likelihood) append_format(out, "%11s%11s", "AIC", "BIC");
    out.push_back('\n');
    for (const FitOutcome& outcome : analysis.fits) {
        const std::string_view name = frequency::row_of(outcome.fit.distribution).name;
        append_format(out, "  %.*s", static_cast<int>(name.size()), name.data());
        // A failed fit keeps its line in the table but has no measures.
        if (!outcome.fit.ok) {
            out.append("  not fitted\n");
            continue;
        }
        const frequency::Judgement& j = outcome.judgement;
        append_format(out, "%11.4f%12.4f%9.4f", j.lmoment_distance, j.t4_difference, j.ppcc);
        append_number(j.anderson_darling, 11, out);
        if (likelihood) {
            append_number(outcome.fit.aic, 11, out);
            append_number(outcome.fit.bic, 11, out);
        }
        out.push_back('\n');
    }
    // A negative index stands for no recommendation and must not reach the lookup below.
    if (analysis.recommended < 0) {
        out.append("recommended: none of the fits\n");
        return;
    }
    const std::string_view name =
        frequency::row_of(analysis.fits[static_cast<std::size_t>(analysis.recommended)].fit.distribution).name;
    append_format(out, "recommended: %.*s, by\n", static_cast<int>(name.size()), name.data());
    append_wrapped(frequency::recommendation_rule, out);
}

// --- JSON

json number_or_null(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

json years_json(const std::vector<int>& indices, const FrequencyAnalysis& analysis) {
    json years = json::array();
    for (const int year : years_of(indices, analysis)) years.push_back(year);
    return years;
}

json quantile_json(const FittedQuantile& q) {
    json object = {{"side", side_name(q.side)}};
    // The key tells what the number means: a percentage for a level, years for the wet and dry
    // sides.
    object[q.side == FittedQuantile::Side::level ? "level_percent" : "return_period_years"] = q.period_or_level;
    object["non_exceedance"] = q.non_exceedance;
    object["value"] = number_or_null(q.value);
    object["lower"] = number_or_null(q.lower);
    object["upper"] = number_or_null(q.upper);
    object["beyond_record"] = q.beyond_record;
    return object;
}

json fit_json(const FitOutcome& outcome, const FrequencyAnalysis& analysis, bool recommended) {
    const frequency::Fit& fit = outcome.fit;
    const frequency::DistributionRow& row = frequency::row_of(fit.distribution);
    json object = {{"distribution", row.name},
                   {"method", frequency::method_name(fit.method)},
                   {"series", series_name(analysis.series)}};
    // A failed fit is still listed, with its error in place of parameters, measures and quantiles,
    // so a reader has to look for error first.
    if (!fit.ok) {
        object["error"] = fit.message;
        return object;
    }
    json parameters = json::object();
    // Collected for every method but added to the object only for maximum likelihood.
    json errors = json::object();
    for (int k = 0; k < row.parameter_count; ++k) {
        const auto i = static_cast<std::size_t>(k);
        parameters[std::string(row.parameter_names[i])] = fit.parameters.value[i];
        errors[std::string(row.parameter_names[i])] = number_or_null(fit.standard_errors[i]);
    }
    object["parameters"] = std::move(parameters);
    const frequency::Lmoments& l = analysis.lmoments;
    // These describe the sample and not the fit, so each fit of one analysis carries the same
    // five.
    object["sample_lmoments"] = {{"l1", number_or_null(l.l1)},
                                 {"l2", number_or_null(l.l2)},
                                 {"t3", number_or_null(l.t3)},
                                 {"t4", number_or_null(l.t4)},
                                 {"t5", number_or_null(l.t5)}};
    const frequency::Judgement& j = outcome.judgement;
    object["lmoment_distance"] = number_or_null(j.lmoment_distance);
    object["t4_difference"] = number_or_null(j.t4_difference);
    object["ppcc"] = number_or_null(j.ppcc);
    object["anderson_darling"] = number_or_null(j.anderson_darling);
    if (fit.method == Method::mle) {
        object["log_likelihood"] = fit.log_likelihood;
        object["aic"] = fit.aic;
        object["bic"] = fit.bic;
        object["standard_errors"] = std::move(errors);
    }
    const frequency::Bulletin17b& b = fit.b17b;
    // The analytic fits give the full account of skew, outliers and zero years. Others that need
    // positive values give only the zero years and the fraction kept, and the rest give neither.
    if (analytic_limits(fit)) {
        object["station_skew"] = b.station_skew;
        object["weighted_skew"] = number_or_null(b.weighted_skew);
        object["skew_used"] = b.skew_used;
        object["low_outlier_threshold"] = number_or_null(b.low_threshold);
        object["high_outlier_threshold"] = number_or_null(b.high_threshold);
        object["low_outliers"] = years_json(b.low_outliers, analysis);
        object["zero_years"] = years_json(b.zero_years, analysis);
        object["kept_fraction"] = b.kept_fraction;
    } else if (row.positive) {
        object["zero_years"] = years_json(b.zero_years, analysis);
        object["kept_fraction"] = fit.kept_fraction;
    }
    if (!fit.note.empty()) object["note"] = fit.note;
    // Says where lower and upper come from: none, b17b or bootstrap.
    object["interval"] = outcome.interval;
    object["recommended"] = recommended;
    json quantiles = json::array();
    for (const FittedQuantile& q : outcome.quantiles) quantiles.push_back(quantile_json(q));
    object["quantiles"] = std::move(quantiles);
    return object;
}

// --- CSV

void append_csv_number(double value, const Dialect& dialect, std::string& out) {
    separate(dialect, out);
    // The separator is already written, so the empty field keeps its column.
    if (!std::isfinite(value)) return;  // empty: no number
    char text[48];
    std::snprintf(text, sizeof text, "%.9g", value);
    append_numeral(text, dialect, out);
}

// What stays the same for all fit rows of one file. report and options are references, so the
// object must not outlive them.
struct CsvRow {
    const FileReport& report;
    const Options& options;
    Dialect dialect;
};

// Every row of the fit table passes through here, so this order of fields has to match
// write_fit_csv_header. Parameters, measures and quantiles share the same columns and are told
// apart by side.
void append_csv_row(const CsvRow& row,
                    const frequency::Fit& fit,
                    std::string_view quantity,
                    std::string_view side,
                    double value,
                    double lower,
                    double upper,
                    std::string& out) {
    append_text(row.report.name, row.dialect, out);
    separate(row.dialect, out);
    out.append(frequency::row_of(fit.distribution).name);
    separate(row.dialect, out);
    out.append(frequency::method_name(fit.method));
    separate(row.dialect, out);
    // Quoted if needed: the quantity may be a numeral, and its decimal mark depends on the
    // dialect.
    append_text(quantity, row.dialect, out);
    separate(row.dialect, out);
    out.append(side);
    append_csv_number(value, row.dialect, out);
    append_csv_number(lower, row.dialect, out);
    append_csv_number(upper, row.dialect, out);
    end_row(row.options, row.dialect, out);
}

}  // namespace

// Handles one option and returns false with a problem text if its value is refused. Conditions
// that span several options are left to check_fit_options, since the options may come in any
// order.
bool parse_fit_option(int code, const char* text, FitRequest& request, std::string& problem) {
    const std::string_view value(text);
    double number = 0.0;
    unsigned long long count = 0;
    frequency::SkewOptions& skew = request.fit.skew;
    // Remembers that something other than the list of distributions was set, which makes no sense
    // without that list.
    if (code != fit_option_fit) request.other_given = true;
    switch (code) {
    case fit_option_fit: return parse_distributions(text, request, problem);
    case fit_option_method:
        if (value == "lmom")
            request.method = Method::lmom;
        else if (value == "mom")
            request.method = Method::mom;
        else if (value == "mle")
            request.method = Method::mle;
        else
            return refuse(problem, "the method must be lmom, mom or mle", text);
        return true;
    case fit_option_series:
        if (value == "total")
            request.series = Series::total;
        else if (value == "min-month")
            request.series = Series::min_month;
        else if (value == "max-month")
            request.series = Series::max_month;
        else
            return refuse(problem, "the series must be total, min-month or max-month", text);
        return true;
    case fit_option_return_periods: return parse_return_periods(text, request, problem);
    case fit_option_ci:
        // Both ends are excluded: at 0 % the interval would have no width, and at 100 % it would
        // need the extreme ends of the distribution.
        if (!parse_number(value, number) || !(number > 0.0 && number < 100.0)) {
            return refuse(problem, "the confidence must be a percentage between 0 and 100", text);
        }
        request.ci = number;
        return true;
    case fit_option_bootstrap:
        if (!parse_count(text, 1000000, count))
            return refuse(problem, "the replicates must be a count up to 1000000", text);
        // The limit of 1000000 keeps the count well within an int.
        request.bootstrap = static_cast<int>(count);
        return true;
    case fit_option_seed:
        if (!parse_count(text, UINT64_MAX, count))
            return refuse(problem, "the seed must be a whole number from 0", text);
        request.seed = count;
        return true;
    case fit_option_skew:
        // Noted so that a later regional skew does not change the choice made here.
        request.skew_given = true;
        if (value == "station")
            skew.choice = frequency::SkewChoice::station;
        else if (value == "weighted")
            skew.choice = frequency::SkewChoice::weighted;
        else if (parse_number(value, number) && std::fabs(number) <= 9.0) {
            // Any number in range is used as the skew itself, in place of one computed or
            // weighted.
            skew.choice = frequency::SkewChoice::given;
            skew.value = number;
        } else {
            return refuse(problem, "the skew must be station, weighted or a number from -9 to 9", text);
        }
        return true;
    case fit_option_regional_skew:
        if (!parse_number(value, number) || std::fabs(number) > 9.0) {
            return refuse(problem, "the regional skew must be a number from -9 to 9", text);
        }
        skew.regional = number;
        // A regional skew alone implies weighting, but an explicit skew option wins whichever
        // comes first: given earlier, it is noted in skew_given; given later, it overwrites this
        // choice.
        if (!request.skew_given) skew.choice = frequency::SkewChoice::weighted;
        request.regional_given = true;
        return true;
    case fit_option_regional_skew_mse:
        if (!parse_number(value, number) || !(number > 0.0)) {
            return refuse(problem, "the regional skew's mean-square error must be a number above 0", text);
        }
        // Sets the error only and does not choose weighting by itself.
        skew.regional_mse = number;
        return true;
    case fit_option_low_outliers:
        if (value == "grubbs-beck")
            skew.low_outliers = true;
        else if (value == "none")
            skew.low_outliers = false;
        else
            return refuse(problem, "the low outliers are grubbs-beck or none", text);
        return true;
    default: return refuse(problem, "not an option of the fit", text);
    }
}

// To be called after the last option is read, as each test compares what several options have set.
bool check_fit_options(const FitRequest& request, bool csv_fit, std::string& problem) {
    // Asking for the fit table in CSV counts as an option of the fit, because it would have
    // nothing to show.
    if (request.distributions.empty() && (request.other_given || csv_fit)) {
        problem = "the options of a fit need --fit";
        return false;
    }
    // Weighting needs a second skew to weigh the station's against, and no default stands in for
    // it.
    if (request.fit.skew.choice == frequency::SkewChoice::weighted && !request.regional_given) {
        problem = "--skew weighted needs --regional-skew";
        return false;
    }
    return true;
}

// Fills values and years in parallel, from the highest annual total to the lowest. Needs a report
// that rank_report has filled. For the monthly series this order is still that of the totals, so
// the values themselves are not sorted. NaN years have no rank and do not appear.
void annual_series(const FileReport& report,
                   const Options& options,
                   Series series,
                   std::vector<double>& values,
                   std::vector<std::int16_t>& years) {
    static_cast<void>(options);
    // The study's years, with the annual value --annual forms; order indexes them.
    const year_table& table = report.study;
    values.clear();
    years.clear();
    for (std::int32_t k = 0; k < report.n; ++k) {
        const RankedYear& year = report.years[k];
        years.push_back(year.year);
        if (series == Series::total) {
            values.push_back(static_cast<double>(year.total));
            continue;
        }
        // The entry ranked k-th from the highest: order runs from the lowest.
        const std::int32_t entry = report.order[report.n - 1 - k];
        float pick = table.flows[entry][0];
        for (const float month : table.flows[entry]) {
            // fmin and fmax pass over a NaN if the other value is a number, so a single missing
            // month does not spoil the pick.
            pick = series == Series::min_month ? std::fmin(pick, month) : std::fmax(pick, month);
        }
        values.push_back(static_cast<double>(pick));
    }
}

// Works on plain arrays, so a series that does not come from a report can be analysed too. values
// and years must both hold n elements, and levels level_count.
FrequencyAnalysis analyse_series(const double* values,
                                 const std::int16_t* years,
                                 int n,
                                 double a,
                                 const double* levels,
                                 int level_count,
                                 const FitRequest& request) {
    FrequencyAnalysis analysis;
    analysis.series = request.series;
    analysis.method = request.method;
    analysis.n = n;
    analysis.ci = request.ci;
    analysis.bootstrap = request.bootstrap;
    analysis.seed = request.seed;
    const std::vector<double> series(values, values + n);
    analysis.years.assign(years, years + n);
    // Taken from the whole series, before any fit sets zero years or outliers aside.
    analysis.lmoments = frequency::make_sample(series).lmom;
    // Formed once, so all fits answer the same quantiles in the same order.
    const std::vector<FittedQuantile> asked = quantiles_asked(levels, level_count, request);
    std::vector<frequency::Fit> fits;
    std::vector<frequency::Judgement> judgements;
    for (const Distribution d : request.distributions) {
        analysis.fits.push_back(fit_one(d, series, a, asked, request));
        // The copies keep the order of analysis.fits, failed fits included, so the index recommend
        // returns is valid there as well.
        fits.push_back(analysis.fits.back().fit);
        judgements.push_back(analysis.fits.back().judgement);
    }
    analysis.recommended = frequency::recommend(fits, judgements);
    return analysis;
}

FrequencyAnalysis analyse_report(const FileReport& report, const Options& options, const FitRequest& request) {
    std::vector<double> values;
    std::vector<std::int16_t> years;
    annual_series(report, options, request.series, values, years);
    return analyse_series(values.data(),
                          years.data(),
                          static_cast<int>(values.size()),
                          options.position.a,
                          options.levels,
                          options.level_count,
                          request);
}

// Writes the heading with the sample and the kind of intervals, then the comparison of the fits,
// then one section for each fit in the order asked for.
void write_fit_text(const FrequencyAnalysis& analysis, const Options& options, std::string& out) {
    const std::string_view series = series_name(analysis.series);
    const std::string_view method = method_title(analysis.method);
    append_format(out,
                  "\nFrequency analysis of the annual series %.*s (N = %d) by %.*s\n",
                  static_cast<int>(series.size()),
                  series.data(),
                  analysis.n,
                  static_cast<int>(method.size()),
                  method.data());
    // The unit and the years, as the other sections say them.
    append_unit_line(options.unit, "  ", out);
    // On an empty list minmax_element returns the end, which must not be read. The years run by
    // rank, so the first and last have to be searched for.
    if (!analysis.years.empty()) {
        const auto [first, last] = std::minmax_element(analysis.years.begin(), analysis.years.end());
        append_format(out, "  years fitted: the study's %d, %d to %d\n", analysis.n, *first, *last);
    }
    const frequency::Lmoments& l = analysis.lmoments;
    const std::pair<const char*, double> moments[] = {
        {"l1", l.l1}, {"l2", l.l2}, {"t3", l.t3}, {"t4", l.t4}, {"t5", l.t5}};
    out.append("  sample L-moments:");
    for (const auto& [name, value] : moments) {
        // t3 begins a second line, under l1.
        append_format(out,
                      "%s %s = ",
                      name[0] == 'l' && name[1] == '1' ? ""
                      : name[1] == '3'                 ? "\n                   "
                                                       : ",",
                      name);
        // A width of 1 means no padding, since these stand in running text.
        append_number(value, 1, out);
    }
    append_format(out, "\n  intervals: %g %% two-sided; ", analysis.ci);
    if (analysis.bootstrap > 0) {
        append_format(out,
                      "parametric bootstrap of %d replicates, seed %llu",
                      analysis.bootstrap,
                      static_cast<unsigned long long>(analysis.seed));
    } else {
        out.append("no bootstrap");
    }
    // With this method the two fits named have analytic limits whatever the line above says about
    // the bootstrap.
    if (analysis.method == Method::mom) out.append(";\n  pe3 and lp3 by Bulletin 17B's analytic limits");
    out.append("\n  F is the non-exceedance probability; * marks a quantile beyond the record\n");
    write_judging(analysis, out);
    for (const FitOutcome& outcome : analysis.fits) write_fit(outcome, analysis, out);
}

void write_fit_csv_header(const Options& options, std::string& out) {
    append_header("file,distribution,method,quantity,side,value,lower,upper", dialect_of(options), out);
}

void write_fit_csv(const FileReport& report,
                   const FrequencyAnalysis& analysis,
                   const Options& options,
                   std::string& out) {
    // Formed once and shared by all rows below.
    const CsvRow file{report, options, dialect_of(options)};
    for (const FitOutcome& outcome : analysis.fits) {
        const frequency::Fit& fit = outcome.fit;
        // A failed fit has no rows in the CSV; the text and the JSON do mention it.
        if (!fit.ok) continue;
        const frequency::DistributionRow& row = frequency::row_of(fit.distribution);
        for (int k = 0; k < row.parameter_count; ++k) {
            const auto i = static_cast<std::size_t>(k);
            append_csv_row(file, fit, row.parameter_names[i], "parameter", fit.parameters.value[i], nan, nan, out);
            // Each parameter is followed by a row with its standard error, under the same quantity
            // and told apart by side. An error that is not finite leaves the value empty.
            if (fit.method == Method::mle) {
                append_csv_row(
                    file, fit, row.parameter_names[i], "standard_error", fit.standard_errors[i], nan, nan, out);
            }
        }
        const frequency::Judgement& j = outcome.judgement;
        const std::pair<std::string_view, double> measures[] = {{"lmoment_distance", j.lmoment_distance},
                                                                {"t4_difference", j.t4_difference},
                                                                {"ppcc", j.ppcc},
                                                                {"anderson_darling", j.anderson_darling}};
        for (const auto& [name, value] : measures)
            append_csv_row(file, fit, name, "measure", value, not_a_number, not_a_number, out);
        if (fit.method == Method::mle) {
            append_csv_row(file, fit, "log_likelihood", "measure", fit.log_likelihood, not_a_number, not_a_number, out);
            append_csv_row(file, fit, "aic", "measure", fit.aic, not_a_number, not_a_number, out);
            append_csv_row(file, fit, "bic", "measure", fit.bic, not_a_number, not_a_number, out);
        }
        for (const FittedQuantile& q : outcome.quantiles) {
            char quantity[48];
            std::snprintf(quantity, sizeof quantity, "%g", q.period_or_level);
            std::string numeral;
            // Changed to the dialect's decimal mark before the row is formed, because
            // append_csv_row treats the quantity as text: 99.5 becomes 99,5 with semicolons.
            append_numeral(quantity, file.dialect, numeral);
            append_csv_row(file, fit, numeral, side_name(q.side), q.value, q.lower, q.upper, out);
        }
    }
}

void add_fit_json(const FrequencyAnalysis& analysis, const Options& options, nlohmann::ordered_json& file) {
    json fits = json::array();
    const json unit = options.unit != nullptr ? json(shown(options.unit)) : json(nullptr);
    for (std::size_t k = 0; k < analysis.fits.size(); ++k) {
        // A recommended index of -1 equals no k, so then no fit is marked.
        fits.push_back(fit_json(analysis.fits[k], analysis, static_cast<int>(k) == analysis.recommended));
        fits.back()["unit"] = unit;
    }
    file["fits"] = std::move(fits);
}

// Call it after analyse_series, with the same request: the interval settings come from the
// analysis, but the fitting options are read from the request again.
void add_recommended_curve(FrequencyAnalysis& analysis, const FitRequest& request) {
    analysis.curve.clear();
    // The curve belongs to the annual values the report ranks, so the monthly series leave it
    // empty.
    if (analysis.series != Series::total) return;
    // Without a recommendation, the first fit that could be made.
    int drawn = analysis.recommended;
    // The loop does not run when a recommendation exists, and otherwise stops at the first usable
    // fit.
    for (std::size_t k = 0; drawn < 0 && k < analysis.fits.size(); ++k) {
        if (analysis.fits[k].fit.ok) drawn = static_cast<int>(k);
    }
    // No fit succeeded, so the curve stays empty.
    if (drawn < 0) return;
    const FitOutcome& outcome = analysis.fits[static_cast<std::size_t>(drawn)];
    constexpr int curve_points = 61;
    analysis.curve = frequency::fitted_curve(
        outcome.fit, analysis.n, curve_points, analysis.ci / 100.0, analysis.bootstrap, analysis.seed, request.fit);
    const frequency::DistributionRow& row = frequency::row_of(outcome.fit.distribution);
    std::string legend =
        std::string("fitted ").append(row.title).append(" by ").append(method_title(outcome.fit.method));
    // The band is named after the interval of the fit drawn, so these words must stay those that
    // fit_one sets.
    if (outcome.interval == "none") {
        legend.append(", no band");
    } else {
        append_format(legend, ", %g %% ", analysis.ci);
        legend.append(outcome.interval == "b17b" ? "Bulletin 17B" : "bootstrap").append(" band");
    }
    analysis.curve_legend = std::move(legend);
}

}  // namespace kolv::report
