// Frequency analysis of an annual series: sample L-moments, fitted
// distributions by L-moments, moments and maximum likelihood, Bulletin 17B's
// log-Pearson III procedure, confidence intervals and measures of fit.
//
// Plain functions on plain data: values in, numbers and messages out. The
// parameters are Hosking's, in the order of each distribution's row of the
// table. Probabilities are non-exceedance F unless a name says otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#ifndef KOLV_FAST_PATHS
#define KOLV_FAST_PATHS 1
#endif

namespace kolv::frequency {

// False in a build with KOLV_FAST_PATHS=OFF: every fast path gives way to its
// reference.
inline constexpr bool fast_paths_enabled = KOLV_FAST_PATHS != 0;

inline constexpr int max_parameters = 5;

enum class Distribution : std::uint8_t { nor, ln2, ln3, gam, pe3, lp3, gum, gev, glo, gpa, wei, exp, kap, wak };
inline constexpr int distribution_count = 14;

enum class Method : std::uint8_t { lmom, mom, mle };

struct Parameters {
    std::array<double, max_parameters> value{};
};

// l1, l2 and the ratios t3 = l3/l2, t4, t5, from the unbiased
// probability-weighted moments.
struct Lmoments {
    double l1 = 0.0;
    double l2 = 0.0;
    double t3 = 0.0;
    double t4 = 0.0;
    double t5 = 0.0;
};

// Mean, standard deviation with n - 1 and the bias-adjusted skew.
struct Moments {
    double mean = 0.0;
    double sd = 0.0;
    double skew = 0.0;
};

// Values sorted ascending with their L-moments and moments.
struct Sample {
    std::vector<double> x;
    Lmoments lmom;
    Moments mom;
};

Lmoments sample_lmoments(const std::vector<double>& ascending) noexcept;
Moments sample_moments(const std::vector<double>& values) noexcept;
Sample make_sample(std::vector<double> values);

// --- Bulletin 17B's choices for lp3 and pe3 by moments

enum class SkewChoice : std::uint8_t { station, weighted, given };

struct SkewOptions {
    SkewChoice choice = SkewChoice::station;
    double value = 0.0;           // the skew, for SkewChoice::given
    double regional = 0.0;        // for SkewChoice::weighted
    double regional_mse = 0.302;  // the generalized skew map's mean-square error
    bool low_outliers = true;     // Grubbs-Beck screening (lp3)
};

// What 17B's procedure found; filled for lp3 and pe3 by moments.
struct Bulletin17b {
    double station_skew = 0.0;
    double weighted_skew = 0.0;  // NaN unless weighted
    double skew_used = 0.0;
    double station_skew_mse = 0.0;
    double low_threshold = 0.0;     // in the units of X; NaN when not screened
    double high_threshold = 0.0;    // in the units of X
    std::vector<int> low_outliers;  // indices into the values as given
    std::vector<int> zero_years;    // indices into the values as given
    double kept_fraction = 1.0;     // of the years, after zeros and low outliers
    bool synthetic = false;         // the statistics came from the adjusted curve
};

struct FitOptions {
    SkewOptions skew;
    int max_evaluations = 20000;  // of the likelihood
};

// A fitted distribution. With `kept_fraction` below 1 the fit is of the
// positive values only, and the distribution of X is conditional:
// F(x) = (1 - kept) + kept * G(x) with G the fitted one.
struct Fit {
    bool ok = false;
    std::string message;  // why not, when not ok
    std::string note;     // a remark on a fit that is ok
    Distribution distribution = Distribution::nor;
    Method method = Method::lmom;
    Parameters parameters;
    double kept_fraction = 1.0;
    // Maximum likelihood.
    double log_likelihood = 0.0;
    double aic = 0.0;
    double bic = 0.0;
    std::array<double, max_parameters> standard_errors{};
    Bulletin17b b17b;
};

// --- the table of distributions

using CdfFunction = double (*)(const Parameters&, double x);
using QuantileFunction = double (*)(const Parameters&, double f);
using LogPdfFunction = double (*)(const Parameters&, double x);
using FitFunction = bool (*)(const Sample&, Parameters&, std::string& message);

struct DistributionRow {
    Distribution id;
    std::string_view name;  // as --fit takes it
    std::string_view title;
    int parameter_count;  // named; the first `first_free` of them are fixed
    int first_free;
    std::array<std::string_view, max_parameters> parameter_names;
    bool positive;   // fitted to positive values; zeros conditional, negatives refused
    bool log_space;  // judged on the L-moments of log10 X (lp3)
    int shape;       // index of the shape parameter, -1 when none
    CdfFunction cdf;
    QuantileFunction quantile;
    LogPdfFunction log_pdf;
    FitFunction fit_lmom;
    FitFunction fit_mom;  // null: not offered
    bool mle;             // offered by maximum likelihood
};

const DistributionRow& row_of(Distribution distribution) noexcept;
const DistributionRow* row_named(std::string_view name) noexcept;
std::string_view method_name(Method method) noexcept;
int minimum_years(Distribution distribution) noexcept;

// --- fitting

// Fits `values` (any order) by `method`; never throws, says why not.
Fit fit(Distribution distribution, Method method, const std::vector<double>& values, const FitOptions& options);

// The fitted distribution of X, with its conditional part.
double fitted_cdf(const Fit& fit, double x) noexcept;
double fitted_quantile(const Fit& fit, double f) noexcept;

// A fast path of fitted_quantile for drawing many values from one gamma,
// Pearson III or log-Pearson III fit: log(P^-1(a, Phi(z)) / a) by Chebyshev
// pieces in z, made once per fit from the reference; within 5e-12 of
// fitted_quantile, relative to the value (or to sigma where it nears 0). Every other fit, and a build with
// KOLV_FAST_PATHS=OFF, gets fitted_quantile itself.
struct DrawingTable {
    bool used = false;
    double shape = 0.0;
    std::vector<double> coefficients;  // of each piece in turn
};
DrawingTable drawing_table(const Fit& fit);
double drawn_quantile(const Fit& fit, const DrawingTable& table, double f) noexcept;

// Maximum likelihood from the start given (normally the L-moment fit).
bool fit_mle(
    Distribution distribution, const Sample& sample, const Parameters& start, int max_evaluations, Fit& result);

// Pearson III frequency factor: the standardised quantile at skew g and
// annual exceedance probability p.
double frequency_factor(double g, double exceedance) noexcept;

// Bulletin 17B's mean-square error of a station skew g from n years.
double station_skew_mse(double g, int n) noexcept;

// Grubbs-Beck one-sided 10 % critical value K_N.
double grubbs_beck_k(int n) noexcept;

// --- intervals

struct Interval {
    double lower = 0.0;
    double upper = 0.0;
};

// Bulletin 17B's limits of the quantile at non-exceedance f, confidence c
// (0.9 for 90 %), for pe3 or lp3 by moments, n years.
Interval b17b_limits(const Fit& fit, double f, double confidence, int n) noexcept;

// Uniforms in (0, 1) from a 64-bit engine whose output the standard fixes
// (the standard's distributions differ between libraries; this does not).
struct Uniforms {
    std::mt19937_64 engine;
};
Uniforms seeded_uniforms(std::uint64_t seed) noexcept;
double next_uniform(Uniforms& generator) noexcept;

struct BootstrapResult {
    std::vector<Interval> intervals;  // one per probability asked
    int replicates = 0;               // that gave a fit
    int failed = 0;                   // that did not
};

// Parametric bootstrap: `replicates` samples of n values drawn from `fit`,
// each refitted by the same method; percentile intervals of the quantiles at
// `probabilities` (non-exceedance).
BootstrapResult bootstrap(const Fit& fit,
                          int n,
                          const std::vector<double>& probabilities,
                          double confidence,
                          int replicates,
                          std::uint64_t seed,
                          const FitOptions& options);

// --- measures of fit

struct Judgement {
    double lmoment_distance = 0.0;  // sample (t3, t4) to the family's curve
    double t4_difference = 0.0;     // |t4 - tau4(t3)|
    double ppcc = 0.0;              // probability-plot correlation coefficient
    double anderson_darling = 0.0;  // A^2; +inf when a value lies outside the support
};

// `a` is the plotting position's constant: F_i = (i - a) / (n + 1 - 2a).
Judgement judge(const Fit& fit, const std::vector<double>& values, double a);

// The L-moment ratios (tau3, tau4) of a distribution, by quadrature of its
// quantile function.
std::array<double, 2> lmoment_ratios(Distribution distribution, const Parameters& parameters);

// The index into `fits` recommended by the stated rule, -1 when none is ok.
inline constexpr std::string_view recommendation_rule =
    "the smallest Anderson-Darling statistic among the fits of at most three parameters; a tie goes to the "
    "larger PPCC";
int recommend(const std::vector<Fit>& fits, const std::vector<Judgement>& judgements) noexcept;

// --- the fitted curve and its band, for a chart

struct CurvePoint {
    double non_exceedance = 0.0;
    double value = 0.0;
    double lower = 0.0;  // NaN without an interval
    double upper = 0.0;
};

// `count` points evenly spaced in the normal-probability scale between
// F = 0.005 and 0.995, with the band of a bootstrap (or 17B's limits for
// pe3/lp3 by moments when replicates is 0).
std::vector<CurvePoint> fitted_curve(
    const Fit& fit, int n, int count, double confidence, int replicates, std::uint64_t seed, const FitOptions& options);

}  // namespace kolv::frequency
