// The chart's model from a file's report, the probability scales, and the
// layer a fitted curve adds.
#include "report/chart.h"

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

double tail_quantile(double p) noexcept {
    const double q = std::sqrt(-2.0 * std::log(p));
    const double numerator = polynomial(quantile_c, q);
    const double denominator = polynomial(quantile_d, q) * q + 1.0;
    return numerator / denominator;
}

double rough_quantile(double p) noexcept {
    if (p < quantile_tail) return tail_quantile(p);
    if (p > 1.0 - quantile_tail) return -tail_quantile(1.0 - p);
    const double q = p - 0.5;
    const double r = q * q;
    const double numerator = polynomial(quantile_a, r) * q;
    const double denominator = polynomial(quantile_b, r) * r + 1.0;
    return numerator / denominator;
}

std::string gap_ranges(const FileReport& report, std::int32_t first, std::int32_t last) {
    std::vector<bool> has(static_cast<std::size_t>(last - first + 1), false);
    for (std::int32_t k = 0; k < report.n; ++k) has[static_cast<std::size_t>(report.years[k].year - first)] = true;
    std::string ranges;
    for (std::int32_t year = first; year <= last; ++year) {
        if (has[static_cast<std::size_t>(year - first)]) continue;
        std::int32_t end = year;
        while (end < last && !has[static_cast<std::size_t>(end + 1 - first)]) ++end;
        if (!ranges.empty()) ranges.append(", ");
        append_format(ranges, end > year ? "%d\xE2\x80\x93%d" : "%d", static_cast<int>(year), static_cast<int>(end));
        year = end;
    }
    return ranges;
}

// The first and the last year with a value or a total that is not a number.
void period_of(const FileReport& report, ChartModel& model) {
    bool any = false;
    auto take = [&](std::int32_t year) {
        model.first_year = any ? std::min(model.first_year, year) : year;
        model.last_year = any ? std::max(model.last_year, year) : year;
        any = true;
    };
    for (std::int32_t k = 0; k < report.n; ++k) take(report.years[k].year);
    for (std::int32_t k = 0; k < report.nan_count; ++k) take(report.nan_years[k]);
    if (any) model.gaps = gap_ranges(report, model.first_year, model.last_year);
}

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

ChartLevel level_of(const FileReport& report, const Dependable& dependable) {
    ChartLevel level;
    level.level = dependable.level;
    level.has_year = dependable.has_year;
    level.inside = dependable.inside;
    level.total = dependable.total;
    if (dependable.has_year) {
        const RankedYear& year = report.years[dependable.m - 1];
        level.year = year.year;
        level.year_total = trimmed_field(year.total_text);
    }
    if (dependable.inside) {
        char field[total_field_width];
        edit_ranked_total(static_cast<float>(dependable.total), field);
        level.total_text = trimmed_field(field);
    }
    return level;
}

}  // namespace

double standard_normal_quantile(double p) noexcept {
    if (!(p > 0.0)) return -std::numeric_limits<double>::infinity();
    if (!(p < 1.0)) return std::numeric_limits<double>::infinity();
    // The upper half by symmetry: 1 - p is exact there, and the error
    // function's complement keeps its digits only in the lower tail.
    if (p > 0.5) return -standard_normal_quantile(1.0 - p);
    const double x = rough_quantile(p);
    const double half_tail = 0.5 * std::erfc(-x / std::sqrt(2.0));
    const double error = half_tail - p;
    const double density_inverse = std::sqrt(2.0 * std::numbers::pi) * std::exp(x * x / 2.0);
    const double u = error * density_inverse;
    const double halley = 1.0 + x * u / 2.0;
    return x - u / halley;
}

double scale_coordinate(ChartScale scale, double exceedance) noexcept {
    const double p = exceedance / 100.0;
    switch (scale) {
    case ChartScale::normal: return standard_normal_quantile(p);
    case ChartScale::gumbel: return -std::log(-std::log(p));
    case ChartScale::linear: return exceedance;
    }
    return exceedance;
}

double dry_return_period(double exceedance) noexcept { return 100.0 / (100.0 - exceedance); }

ChartModel chart_from_report(const FileReport& report, const Options& options) {
    ChartModel model;
    model.file = report.name;
    model.station = report.station.empty()
                        ? std::string(report.name == "-" ? std::string_view("standard input") : stem_of(report.name))
                        : std::string(report.station);
    model.annual_rule = "total";
    model.n = report.n;
    period_of(report, model);
    model.formula = options.position.name;
    model.a = options.position.a;
    model.year_start = options.year_start;
    model.scale = options.chart_scale;
    model.log = options.log_axis;
    model.layers.push_back(record_layer(report));
    for (std::int32_t q = 0; q < report.dependable_count; ++q)
        model.levels.push_back(level_of(report, report.dependable[q]));
    return model;
}

void add_fitted_curve(ChartModel& model, std::string_view legend, const CurvePoint* points, std::size_t count) {
    ChartLayer layer;
    layer.kind = LayerKind::curve;
    layer.legend = legend;
    layer.curve.assign(points, points + count);
    model.layers.push_back(std::move(layer));
}

}  // namespace kolv::report
