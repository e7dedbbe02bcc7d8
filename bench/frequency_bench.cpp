// The frequency library's costs on 100-year series: L-moment fits of every
// distribution with their quantiles, the parametric bootstrap, and GEV by
// maximum likelihood.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "frequency/frequency.h"
#include "frequency/special.h"

namespace {

using kolv::frequency::Distribution;
using kolv::frequency::Method;

constexpr int years = 100;

// Series drawn from a GEV (xi 1000, alpha 300, k -0.1) by the library's own
// uniforms, the same on every run.
std::vector<std::vector<double>> gev_series(int count) {
    kolv::frequency::Parameters p;
    p.value = {1000.0, 300.0, -0.1};
    const kolv::frequency::DistributionRow& gev = kolv::frequency::row_of(Distribution::gev);
    kolv::frequency::Uniforms u = kolv::frequency::seeded_uniforms(2027);
    std::vector<std::vector<double>> all(static_cast<std::size_t>(count));
    for (std::vector<double>& series : all) {
        for (int k = 0; k < years; ++k) series.push_back(gev.quantile(p, kolv::frequency::next_uniform(u)));
    }
    return all;
}

const std::vector<double> probabilities = {0.01, 0.02, 0.05, 0.1, 0.2, 0.25, 0.5, 0.8, 0.9, 0.95, 0.98, 0.99};

// Every distribution by L-moments and its quantiles, one series at a time,
// over 10,000 series per iteration.
void LmomentFitsOfEveryDistribution(benchmark::State& state) {
    const auto all = gev_series(10000);
    double sum = 0.0;
    for (auto _ : state) {
        for (const std::vector<double>& series : all) {
            for (int d = 0; d < kolv::frequency::distribution_count; ++d) {
                const kolv::frequency::Fit fit =
                    kolv::frequency::fit(static_cast<Distribution>(d), Method::lmom, series, {});
                if (!fit.ok) continue;
                for (const double f : probabilities) sum += kolv::frequency::fitted_quantile(fit, f);
            }
        }
    }
    benchmark::DoNotOptimize(sum);
    state.counters["per_series"] = benchmark::Counter(
        static_cast<double>(all.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(LmomentFitsOfEveryDistribution)->Unit(benchmark::kMillisecond)->Iterations(1);

// 1,000 replicates of the L-moment fits of all fourteen distributions for
// one series (target: at most 100 ms).
void BootstrapOfEveryDistribution(benchmark::State& state) {
    const std::vector<double> series = gev_series(1).front();
    std::vector<kolv::frequency::Fit> fits;
    for (int d = 0; d < kolv::frequency::distribution_count; ++d) {
        fits.push_back(kolv::frequency::fit(static_cast<Distribution>(d), Method::lmom, series, {}));
    }
    for (auto _ : state) {
        for (const kolv::frequency::Fit& fit : fits) {
            if (!fit.ok) continue;
            benchmark::DoNotOptimize(kolv::frequency::bootstrap(fit, years, probabilities, 0.9, 1000, 1, {}));
        }
    }
}
BENCHMARK(BootstrapOfEveryDistribution)->Unit(benchmark::kMillisecond);

// The same, one distribution at a time (the argument is its row).
void BootstrapOfOneDistribution(benchmark::State& state) {
    const std::vector<double> series = gev_series(1).front();
    const auto d = static_cast<Distribution>(state.range(0));
    const kolv::frequency::Fit fit = kolv::frequency::fit(d, Method::lmom, series, {});
    state.SetLabel(std::string(kolv::frequency::row_of(d).name));
    for (auto _ : state) {
        if (fit.ok) benchmark::DoNotOptimize(kolv::frequency::bootstrap(fit, years, probabilities, 0.9, 1000, 1, {}));
    }
}
BENCHMARK(BootstrapOfOneDistribution)
    ->DenseRange(0, kolv::frequency::distribution_count - 1)
    ->Unit(benchmark::kMillisecond);

// What the gamma, Pearson III and log-Pearson III draws would cost without
// their table: Boost's incomplete-gamma inverse against one evaluation of
// P(a, x) at its root, at the shapes of the three fits of the bootstrap above
// (the argument: 100 a). The inverse costs 2.5 to 2.7 evaluations, so no
// start refined by Halley steps can come near the table.
void GammaInverseAgainstOneEvaluation(benchmark::State& state) {
    const double a = static_cast<double>(state.range(0)) / 100.0;
    const bool inverse = state.range(1) != 0;
    std::vector<double> uniforms;
    std::vector<double> roots;
    kolv::frequency::Uniforms u = kolv::frequency::seeded_uniforms(1);
    for (int k = 0; k < 1000; ++k) {
        uniforms.push_back(kolv::frequency::next_uniform(u));
        roots.push_back(kolv::frequency::special::gamma_p_inv(a, uniforms.back()));
    }
    state.SetLabel(inverse ? "gamma_p_inv" : "gamma_p");
    for (auto _ : state) {
        double sum = 0.0;
        for (std::size_t k = 0; k < uniforms.size(); ++k) {
            sum += inverse ? kolv::frequency::special::gamma_p_inv(a, uniforms[k])
                           : kolv::frequency::special::gamma_p(a, roots[k]);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["per_call"] =
        benchmark::Counter(static_cast<double>(uniforms.size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(GammaInverseAgainstOneEvaluation)->ArgsProduct({{118, 443, 774}, {1, 0}})->Unit(benchmark::kMicrosecond);

// GEV by maximum likelihood from its L-moment start, 1,000 series per
// iteration: the library's share of the comparison with scipy.
void GevByMaximumLikelihood(benchmark::State& state) {
    const auto all = gev_series(1000);
    for (auto _ : state) {
        for (const std::vector<double>& series : all) {
            benchmark::DoNotOptimize(kolv::frequency::fit(Distribution::gev, Method::mle, series, {}));
        }
    }
    state.counters["per_series"] = benchmark::Counter(
        static_cast<double>(all.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(GevByMaximumLikelihood)->Unit(benchmark::kMillisecond);

// The measures of fit of one GEV fit: the L-moment diagram's distance is
// found along the family's curve by quadrature.
void JudgingOneFit(benchmark::State& state) {
    const std::vector<double> series = gev_series(1).front();
    const kolv::frequency::Fit fit = kolv::frequency::fit(Distribution::gev, Method::lmom, series, {});
    for (auto _ : state) benchmark::DoNotOptimize(kolv::frequency::judge(fit, series, 0.0));
}
BENCHMARK(JudgingOneFit)->Unit(benchmark::kMicrosecond);

}  // namespace
