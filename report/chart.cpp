// The chart's model from a file's report, the probability scales, and the
// layer a fitted curve adds.
#include "report/chart.h"
#include "report/fit_report.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "report/writing.h"

namespace kolv::report {
namespace {

// Acklam's rational approximation of the normal quantile, then one step of
// Halley's method on the complementary error function: close to a unit in
// the last place over (0, 1).
constexpr double quantile_a[] = {-3.969683028665376e+01,
                                 2.209460984245205e+02,
                                 -2.759285104469687e+02,
                                 1.383577518672690e+02,
                                 -3.066479806614716e+01,
                                 2.506628277459239e+00};
// The denominators leave out their constant term, which is 1: rough_quantile multiplies this
// polynomial once more by r and adds 1.0. The five entries are thus the coefficients of r^5 down
// to r, and one more entry would shift every power.
constexpr double quantile_b[] = {-5.447609879822406e+01,
                                 1.615858368580409e+02,
                                 -1.556989798598866e+02,
                                 6.680131188771972e+01,
                                 -1.328068155288572e+01};
constexpr double quantile_c[] = {-7.784894002430293e-03,
                                 -3.223964580411365e-01,
                                 -2.400758277161838e+00,
                                 -2.549732539343734e+00,
                                 4.374664141464968e+00,
                                 2.938163982698783e+00};
constexpr double quantile_d[] = {
    7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00, 3.754408661907416e+00};
// The central formula serves from 0.02425 to 0.97575 and the tail formula beyond either end. The
// coefficients were fitted to these ranges, so the bound cannot be moved on its own.
constexpr double quantile_tail = 0.02425;

// c0 x^5 + ... + c5, by Horner's rule.
template <std::size_t count>
double polynomial(const double (&c)[count], double x) noexcept {
    double sum = c[0];
    for (std::size_t k = 1; k < count; ++k) {
        const double product = sum * x;
        sum = product + c[k];
    }
    return sum;
}

// Takes a p above 0 in the lower tail and gives a negative quantile. For p = 0.01, -2 ln p is
// 9.21, q is 3.035 and the result is about -2.326. The upper tail is had from it by mirroring p
// and the sign.
double tail_quantile(double p) noexcept {
    const double q = std::sqrt(-2.0 * std::log(p));
    const double numerator = polynomial(quantile_c, q);
    const double denominator = polynomial(quantile_d, q) * q + 1.0;
    return numerator / denominator;
}

double rough_quantile(double p) noexcept {
    if (p < quantile_tail) return tail_quantile(p);
    if (p > 1.0 - quantile_tail) return -tail_quantile(1.0 - p);
    // The centre is an odd function of q: both polynomials take only its square, and the numerator
    // is multiplied by q once. At p = 0.5 the result is therefore exactly 0.
    const double q = p - 0.5;
    const double r = q * q;
    const double numerator = polynomial(quantile_a, r) * q;
    const double denominator = polynomial(quantile_b, r) * r + 1.0;
    return numerator / denominator;
}

// "1902, 1905–1907": the years of `years` (ascending, distinct) in ranges.
std::string year_ranges(const std::vector<std::int32_t>& years) {
    std::string ranges;
    for (std::size_t k = 0; k < years.size(); ++k) {
        // `end` runs to the last year of an unbroken run, and k then jumps to it, so that the loop
        // resumes after the run. For 1902, 1905, 1906, 1907, k = 1 moves `end` to 3 and one range
        // is written; two neighbouring years already make a range.
        std::size_t end = k;
        while (end + 1 < years.size() && years[end + 1] == years[end] + 1) ++end;
        if (!ranges.empty()) ranges.append(", ");
        append_format(
            ranges, end > k ? "%d\xE2\x80\x93%d" : "%d", static_cast<int>(years[k]), static_cast<int>(years[end]));
        k = end;
    }
    return ranges;
}

// Only the first `listed` entries are read, and both ends of a range belong to it.
bool screened_missing(const Screening& screening, std::int32_t year) {
    for (std::int32_t k = 0; k < screening.missing_years.listed; ++k) {
        const YearRange& range = screening.missing_years.items[k];
        if (year >= range.first && year <= range.last) return true;
    }
    return false;
}

// The years of the period that the file lacks, as the screening found
// them: a water year lacks the calendar year it ends in or the one before.
std::string gaps_of(const FileReport& report, const Options& options, const ChartModel& model) {
    // With a year start of 10 and calendar year 1950 missing, the water years 1950 and 1951 are
    // both gaps; with a start of 1 only 1950 is. The loop meets each year once and in order, as
    // year_ranges needs.
    std::vector<std::int32_t> gaps;
    for (std::int32_t year = model.first_year; year <= model.last_year; ++year) {
        if (screened_missing(report.screening, year) ||
            (options.year_start > 1 && screened_missing(report.screening, year - 1)))
            gaps.push_back(year);
    }
    return year_ranges(gaps);
}

// The first and the last year the study uses, a total that is not a number
// included.
void period_of(const FileReport& report, const Options& options, ChartModel& model) {
    // An empty study leaves both years at 0, which subtitle_of reads as no period. The years are
    // not taken to be in order, hence the search for both ends; gaps_of reads them from the model
    // and so must come last.
    const year_table& study = report.study;
    if (study.record_count == 0) return;
    model.first_year = study.years[0];
    model.last_year = study.years[0];
    for (std::int32_t k = 1; k < study.record_count; ++k) {
        model.first_year = std::min<std::int32_t>(model.first_year, study.years[k]);
        model.last_year = std::max<std::int32_t>(model.last_year, study.years[k]);
    }
    model.gaps = gaps_of(report, options, model);
}

struct ReasonGroup {
    LeftOutGroup group;
    std::int32_t first = 0;  // its earliest year
};

// The years left out for the reason of entry k, from k on: a period's or an
// exclusion's as ranges, a flagged year with its record.
ReasonGroup group_from(const FileReport& report, std::int32_t k, std::vector<bool>& written) {
    // Entries are grouped by the name of their reason, and each one taken is marked in `written`,
    // so that left_out_groups does not start a second group from it. `first` becomes the group's
    // earliest year, whatever the order of the entries.
    const std::string_view reason = left_out_reason_name(report.left_out[k]);
    std::vector<std::int32_t> years;
    std::string flagged;
    std::int32_t first = report.left_out[k].year;
    for (std::int32_t j = k; j < report.left_out_count; ++j) {
        const LeftOut& left = report.left_out[j];
        if (written[static_cast<std::size_t>(j)] || left_out_reason_name(left) != reason) continue;
        written[static_cast<std::size_t>(j)] = true;
        first = std::min<std::int32_t>(first, left.year);
        if (left.reason != LeftOutReason::flagged) {
            years.push_back(left.year);
            continue;
        }
        if (!flagged.empty()) flagged.append(", ");
        append_format(flagged, "%d (record %d)", static_cast<int>(left.year), static_cast<int>(left.record));
    }
    // year_ranges needs ascending, distinct years, while the entries may come in another order or
    // name a year twice. Flagged years skip this step: their text keeps the order of the entries,
    // since each carries its record number.
    std::sort(years.begin(), years.end());
    years.erase(std::unique(years.begin(), years.end()), years.end());
    return {{std::string(reason), flagged.empty() ? year_ranges(years) : flagged}, first};
}

std::string joined(const std::vector<LeftOutGroup>& groups) {
    std::string text;
    for (const LeftOutGroup& group : groups) {
        if (!text.empty()) text.append("; ");
        text.append(group.reason).append(": ").append(group.years);
    }
    return text;
}

// The edited field is padded to a fixed width, so it is trimmed; the string is made while the
// local buffer still exists.
std::string total_text(float total) {
    char field[total_field_width];
    edit_ranked_total(total, field);
    return std::string(trimmed_field(field));
}

// The points keep the order of the report's ranked years. label_driest counts back from the end of
// this layer, so the driest year has to stay last.
ChartLayer record_layer(const FileReport& report) {
    ChartLayer layer;
    layer.kind = LayerKind::record;
    layer.legend = "annual values (one per year)";
    for (std::int32_t k = 0; k < report.n; ++k) {
        const RankedYear& year = report.years[k];
        layer.points.push_back(
            {year.exceedance, static_cast<double>(year.total), year.year, std::string(trimmed_field(year.total_text))});
    }
    return layer;
}

// A level may have a dependable year and still lie outside the record, or the reverse, so the two
// flags are carried separately. Texts and year fields without a value keep their defaults, and
// readers must test the flags first.
ChartLevel level_of(const Dependable& dependable) {
    ChartLevel level;
    level.level = dependable.level;
    level.has_year = dependable.has_year;
    level.inside = dependable.inside;
    level.total = dependable.total;
    if (dependable.has_year) {
        level.year = dependable.year;
        level.m = dependable.m;
        level.exceedance = dependable.exceedance;
        level.year_total = total_text(dependable.year_total);
    }
    if (dependable.inside) level.total_text = total_text(static_cast<float>(dependable.total));
    return level;
}

// The fit's points run up in F; the chart's in exceedance, 100 (1 - F).
void add_fit_layer(const FrequencyAnalysis& analysis, ChartModel& model) {
    // Reading the curve backwards turns F = 0.1, 0.5, 0.9 into exceedances 10, 50, 90, so x runs
    // upwards. Lower and upper bound the value, not the probability, and are not exchanged.
    std::vector<CurvePoint> points;
    for (auto point = analysis.curve.rbegin(); point != analysis.curve.rend(); ++point) {
        const double exceedance = 100.0 * (1.0 - point->non_exceedance);
        points.push_back({exceedance, point->value, point->lower, point->upper});
    }
    add_fitted_curve(model, analysis.curve_legend, points.data(), points.size());
}

}  // namespace

std::vector<LeftOutGroup> left_out_groups(const FileReport& report, const Options& options) {
    std::vector<bool> written(static_cast<std::size_t>(report.left_out_count), false);
    std::vector<ReasonGroup> found;
    for (std::int32_t k = 0; k < report.left_out_count; ++k) {
        if (!written[static_cast<std::size_t>(k)]) found.push_back(group_from(report, k, written));
    }
    // Groups are ordered by their earliest year; the sort is stable, so groups that begin in the
    // same year stay in the order their first entries were met.
    std::stable_sort(
        found.begin(), found.end(), [](const ReasonGroup& x, const ReasonGroup& y) { return x.first < y.first; });
    std::vector<LeftOutGroup> groups;
    for (ReasonGroup& group : found) groups.push_back(std::move(group.group));
    // This group is added after the sort and so comes last, even when its years are earlier than
    // the others.
    if (report.nan_count > 0) {
        std::vector<std::int32_t> years(report.nan_years, report.nan_years + report.nan_count);
        std::sort(years.begin(), years.end());
        groups.push_back(
            {options.annual == Annual::mean ? "mean not a number" : "total not a number", year_ranges(years)});
    }
    return groups;
}

double standard_normal_quantile(double p) noexcept {
    // Both tests are written as negations so that the ends of the range are caught before a
    // logarithm is taken. A NaN fails the first one too and gives minus infinity.
    if (!(p > 0.0)) return -std::numeric_limits<double>::infinity();
    if (!(p < 1.0)) return std::numeric_limits<double>::infinity();
    // The upper half by symmetry: 1 - p is exact there, and the error
    // function's complement keeps its digits only in the lower tail.
    if (p > 0.5) return -standard_normal_quantile(1.0 - p);
    // Here p is at most 0.5, so x is not positive and erfc gets an argument of 0 or more.
    // `half_tail` is the normal distribution function at x, and `error` is how far it misses p.
    const double x = rough_quantile(p);
    const double half_tail = 0.5 * std::erfc(-x / std::sqrt(2.0));
    const double error = half_tail - p;
    const double density_inverse = std::sqrt(2.0 * std::numbers::pi) * std::exp(x * x / 2.0);
    // The miss divided by the density is Newton's step. The density's slope is -x times the
    // density, which gives Halley's divisor 1 + x u / 2.
    const double u = error * density_inverse;
    const double halley = 1.0 + x * u / 2.0;
    return x - u / halley;
}

// Normal and Gumbel give infinities at 0 and 100 percent, so on_axis tests for a finite result. At
// 50 percent normal gives 0, Gumbel about 0.367 and linear 50: the linear scale stays in percent.
double scale_coordinate(ChartScale scale, double exceedance) noexcept {
    const double p = exceedance / 100.0;
    switch (scale) {
    case ChartScale::normal: return standard_normal_quantile(p);
    case ChartScale::gumbel: return -std::log(-std::log(p));
    case ChartScale::linear: return exceedance;
    }
    return exceedance;
}

ChartModel chart_from_report(const FileReport& report, const Options& options) {
    ChartModel model;
    model.file = report.name;
    model.station = report.station.empty()
                        ? std::string(report.name == "-" ? std::string_view("standard input") : stem_of(report.name))
                        : std::string(report.station);
    if (options.unit != nullptr) model.unit = options.unit;
    model.annual_rule = options.annual == Annual::mean ? "mean" : "total";
    model.kolv_order = options.annual == Annual::sum;
    model.n = report.n;
    period_of(report, options, model);
    model.left_out = joined(left_out_groups(report, options));
    model.formula = options.position.name;
    model.a = options.position.a;
    model.year_start = options.year_start;
    model.scale = options.chart_scale;
    model.log = options.log_axis;
    // The record must be the first layer, because lay_out looks at the front layer to label the
    // driest years. A fitted curve is added behind it, and only when the report has one with
    // points.
    model.layers.push_back(record_layer(report));
    for (std::int32_t q = 0; q < report.dependable_count; ++q) model.levels.push_back(level_of(report.dependable[q]));
    if (report.fits != nullptr && !report.fits->curve.empty()) add_fit_layer(*report.fits, model);
    return model;
}

// The points are copied, so the caller's array may go once this returns. The layer keeps series
// -1, the style of its role.
void add_fitted_curve(ChartModel& model, std::string_view legend, const CurvePoint* points, std::size_t count) {
    ChartLayer layer;
    layer.kind = LayerKind::curve;
    layer.legend = legend;
    layer.curve.assign(points, points + count);
    model.layers.push_back(std::move(layer));
}

}  // namespace kolv::report
