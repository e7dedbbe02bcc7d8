// Confidence intervals of fitted quantiles: Bulletin 17B's analytic limits
// for Pearson III by moments, and the parametric bootstrap for every fit.
#include <algorithm>
#include <cmath>

#include "frequency/frequency.h"
#include "frequency/special.h"

namespace kolv::frequency {
namespace {

// The value at fraction p of the sorted replicates, by linear interpolation
// between order statistics at position p (R - 1).
double percentile(const std::vector<double>& sorted, double p) {
    const double position = p * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(position));
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    const double fraction = position - static_cast<double>(below);
    return sorted[below] + fraction * (sorted[above] - sorted[below]);
}

// Sorts uniforms in (0, 1) in expected linear time: a counting sort by
// their bucket of width 1/n, then insertion within the buckets. Values drawn
// in this order by a quantile function come out ascending, and the fit's own
// sort then finds nothing to do; the sample is the same either way.
void sort_uniforms(std::vector<double>& u, std::vector<double>& scratch, std::vector<int>& counts) {
    const std::size_t n = u.size();
    counts.assign(n + 1, 0);
    const auto bucket = [n](double x) { return std::min(static_cast<std::size_t>(x * static_cast<double>(n)), n - 1); };
    for (const double x : u) ++counts[bucket(x) + 1];
    for (std::size_t b = 1; b <= n; ++b) counts[b] += counts[b - 1];
    scratch.resize(n);
    for (const double x : u) scratch[static_cast<std::size_t>(counts[bucket(x)]++)] = x;
    for (std::size_t k = 1; k < n; ++k) {
        const double x = scratch[k];
        std::size_t j = k;
        for (; j > 0 && scratch[j - 1] > x; --j) scratch[j] = scratch[j - 1];
        scratch[j] = x;
    }
    u.swap(scratch);
}

}  // namespace

// K_U,L = (K +- sqrt(K^2 - a b)) / a, a = 1 - z^2 / (2 (N - 1)),
// b = K^2 - z^2 / N, z the normal quantile of (1 + c) / 2.
Interval b17b_limits(const Fit& fit, double f, double confidence, int n) noexcept {
    const double z = special::normal_quantile(0.5 * (1.0 + confidence));
    const double nn = static_cast<double>(n);
    const Parameters& p = fit.parameters;
    const double k = frequency_factor(p.value[2], 1.0 - f);
    const double a = 1.0 - z * z / (2.0 * (nn - 1.0));
    const double b = k * k - z * z / nn;
    const double root = std::sqrt(k * k - a * b);
    if (!(a > 0.0) || !std::isfinite(root)) return {not_a_number, not_a_number};
    Interval limits{p.value[0] + (k - root) / a * p.value[1], p.value[0] + (k + root) / a * p.value[1]};
    if (fit.distribution == Distribution::lp3) limits = {std::pow(10.0, limits.lower), std::pow(10.0, limits.upper)};
    return limits;
}

Uniforms seeded_uniforms(std::uint64_t seed) noexcept { return {std::mt19937_64(seed)}; }

// The top 53 bits, centred in their interval: never 0, never 1.
double next_uniform(Uniforms& generator) noexcept {
    const std::uint64_t bits = generator.engine() >> 11U;
    return (static_cast<double>(bits) + 0.5) * 0x1p-53;
}

BootstrapResult bootstrap(const Fit& fit,
                          int n,
                          const std::vector<double>& probabilities,
                          double confidence,
                          int replicates,
                          std::uint64_t seed,
                          const FitOptions& options) {
    BootstrapResult result;
    std::vector<std::vector<double>> quantiles(probabilities.size());
    Uniforms uniforms = seeded_uniforms(seed);
    std::vector<double> values(static_cast<std::size_t>(n));
    std::vector<double> u(values.size());
    std::vector<double> scratch;
    std::vector<int> counts;
    const DrawingTable drawing = drawing_table(fit);
    // 17B's procedure sums the years in the order given.
    const bool takes_order =
        fit.method == Method::mom && (fit.distribution == Distribution::pe3 || fit.distribution == Distribution::lp3);
    for (int r = 0; r < replicates; ++r) {
        for (double& x : u) x = next_uniform(uniforms);
        if (!takes_order) sort_uniforms(u, scratch, counts);
        for (std::size_t k = 0; k < values.size(); ++k) values[k] = drawn_quantile(fit, drawing, u[k]);
        const Fit again = frequency::fit(fit.distribution, fit.method, values, options);
        if (!again.ok) {
            ++result.failed;
            continue;
        }
        ++result.replicates;
        for (std::size_t j = 0; j < probabilities.size(); ++j) {
            quantiles[j].push_back(fitted_quantile(again, probabilities[j]));
        }
    }
    result.intervals.assign(probabilities.size(), {not_a_number, not_a_number});
    if (result.replicates < 2) return result;
    for (std::size_t j = 0; j < probabilities.size(); ++j) {
        std::vector<double>& q = quantiles[j];
        std::sort(q.begin(), q.end());
        result.intervals[j] = {percentile(q, 0.5 * (1.0 - confidence)), percentile(q, 0.5 * (1.0 + confidence))};
    }
    return result;
}

std::vector<CurvePoint> fitted_curve(const Fit& fit,
                                     int n,
                                     int count,
                                     double confidence,
                                     int replicates,
                                     std::uint64_t seed,
                                     const FitOptions& options) {
    std::vector<double> probabilities;
    const double low = special::normal_quantile(0.005);
    const double high = special::normal_quantile(0.995);
    for (int k = 0; k < count; ++k) {
        const double z = low + (high - low) * static_cast<double>(k) / static_cast<double>(std::max(count - 1, 1));
        probabilities.push_back(special::normal_cdf(z));
    }
    const bool analytic =
        fit.method == Method::mom && (fit.distribution == Distribution::pe3 || fit.distribution == Distribution::lp3);
    BootstrapResult band;
    if (replicates > 0 && !analytic) band = bootstrap(fit, n, probabilities, confidence, replicates, seed, options);
    std::vector<CurvePoint> curve;
    for (std::size_t k = 0; k < probabilities.size(); ++k) {
        CurvePoint point{probabilities[k], fitted_quantile(fit, probabilities[k]), not_a_number, not_a_number};
        if (analytic) {
            const Interval limits = b17b_limits(fit, probabilities[k], confidence, n);
            point.lower = limits.lower;
            point.upper = limits.upper;
        } else if (!band.intervals.empty()) {
            point.lower = band.intervals[k].lower;
            point.upper = band.intervals[k].upper;
        }
        curve.push_back(point);
    }
    return curve;
}

}  // namespace kolv::frequency
