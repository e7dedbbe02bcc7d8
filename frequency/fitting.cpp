// One entry for every fit: the checks every method needs, zero years set
// aside for the fits of positive values, then the method's own step.
#include <nlopt.h>

#include <algorithm>
#include <cmath>

#include "frequency/frequency.h"
#include "frequency/special.h"

namespace kolv::frequency {
namespace {

// Six significant digits are enough to identify the value in a message: 1234.5678 becomes
// "1234.57". The longest such text is far shorter than the 32-character buffer.
std::string number_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// Returns false whatever the message, so that a bool step can write "return fail(...)" and refuse
// the fit in one statement. Setting ok again matters where it was already true, as after fit_b17b.
bool fail(Fit& result, std::string message) {
    result.ok = false;
    result.message = std::move(message);
    return false;
}

// The years a fit of positive values keeps; zeros are set aside (their
// indices noted), a negative value refuses the fit.
bool positive_values(const std::vector<double>& values, std::vector<double>& kept, Fit& result) {
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (values[k] < 0.0) {
            return fail(result, "a negative value (" + number_text(values[k]) + ") has no logarithm");
        }
        if (values[k] == 0.0) {
            // The index is the position in the values as given, so this must run before
            // make_sample sorts what is kept. Minus zero compares equal to 0.0 and lands here too.
            result.b17b.zero_years.push_back(static_cast<int>(k));
        } else {
            kept.push_back(values[k]);
        }
    }
    return true;
}

// The count n is of the years left to fit, not of the record. It is therefore checked again after
// each step that sets years aside; `zeros` only changes the wording of the message.
bool enough_years(Distribution distribution, std::size_t n, std::size_t zeros, Fit& result) {
    const int needed = minimum_years(distribution);
    if (static_cast<int>(n) >= needed) return true;
    std::string message = "needs at least " + std::to_string(needed) + " years";
    if (zeros > 0) message += " that are not zero";
    return fail(result, message + ", has " + std::to_string(n));
}

// Looks only at the first `count` entries, since a distribution with fewer than max_parameters
// leaves the rest of the array unused.
bool finite_parameters(const Parameters& p, int count) {
    for (int k = 0; k < count; ++k) {
        if (!std::isfinite(p.value[static_cast<std::size_t>(k)])) return false;
    }
    return true;
}

// --- Bulletin 17B by moments

// The Grubbs-Beck screen of the logs: the thresholds, and the low outliers
// left out (their indices into `positive_index`).
void screen_outliers(const std::vector<double>& logs,
                     const std::vector<int>& positive_index,
                     const SkewOptions& options,
                     Bulletin17b& b,
                     std::vector<double>& kept) {
    // The screen is a single pass: mean, sd and K_N come from all the positive years, suspected
    // outliers included, and are not worked out again once a year is dropped.
    const Moments m = sample_moments(logs);
    const double k = grubbs_beck_k(static_cast<int>(logs.size()));
    // The thresholds are turned back from log10 into the units of X for reporting, and are filled
    // even when screening is switched off. The high one is reported only: no year is dropped for
    // lying above it.
    b.high_threshold = std::pow(10.0, m.mean + k * m.sd);
    b.low_threshold = std::pow(10.0, m.mean - k * m.sd);
    const double low = m.mean - k * m.sd;
    for (std::size_t j = 0; j < logs.size(); ++j) {
        // The cut is made in log10 units, and a year exactly on the threshold stays. `logs` and
        // `positive_index` run in parallel, which is how a dropped log finds its year in the
        // original series.
        if (options.low_outliers && logs[j] < low) {
            b.low_outliers.push_back(positive_index[j]);
        } else {
            kept.push_back(logs[j]);
        }
    }
}

// 17B's synthetic statistics from the conditional curve's Q.01, Q.10 and
// Q.50 (annual exceedance probabilities), all in log10 units.
bool synthetic_statistics(Moments& m, double kept, Fit& result) {
    // The median is needed below at exceedance 0.50 / kept, which would pass 1 with fewer than
    // half of the years kept and so have no quantile.
    if (kept < 0.5) return fail(result, "more than half of the years are zero or low outliers");
    Parameters p;
    p.value = {m.mean, m.sd, m.skew};
    const DistributionRow& pe3 = row_of(Distribution::pe3);
    // The curve describes only the years kept, so an exceedance among all years is divided by the
    // kept fraction. With 36 of 40 years kept, 0.10 becomes 0.10 / 0.9 = 0.111, read at F = 0.889.
    const auto log_q = [&](double exceedance) { return pe3.quantile(p, 1.0 - exceedance / kept); };
    const double q01 = log_q(0.01);
    const double q10 = log_q(0.10);
    const double q50 = log_q(0.50);
    const double gs = -2.50 + 3.12 * (q01 - q10) / (q10 - q50);
    // The sd is the one that makes a Pearson III of skew gs span the distance from Q.50 to Q.01;
    // the next line then sets the mean so that its median falls on q50. Skew, sd and mean must be
    // found in that order.
    const double ss = (q01 - q50) / (frequency_factor(gs, 0.01) - frequency_factor(gs, 0.50));
    m = {q50 - frequency_factor(gs, 0.50) * ss, ss, gs};
    return std::isfinite(gs) && ss > 0.0 ? true : fail(result, "the conditional curve gives no synthetic statistics");
}

// Records the station skew and its error for every choice, then returns the skew the fit will use.
// `station` and `n` describe the years kept, and after an adjustment `station` is the synthetic
// skew.
double skew_to_use(const SkewOptions& options, double station, int n, Bulletin17b& b) {
    b.station_skew = station;
    b.station_skew_mse = station_skew_mse(station, n);
    b.weighted_skew = not_a_number;
    switch (options.choice) {
    case SkewChoice::station: return station;
    case SkewChoice::weighted:
        // Each skew is weighted by the other's mean-square error, so the less certain one counts
        // less. Station 0.6 with error 0.151 and regional 0 with error 0.302 give 0.302 * 0.6 /
        // 0.453 = 0.4.
        b.weighted_skew = (options.regional_mse * station + b.station_skew_mse * options.regional) /
                          (options.regional_mse + b.station_skew_mse);
        return b.weighted_skew;
    case SkewChoice::given: return options.value;
    }
    return station;
}

// Pearson III takes the values as they are, zeros and negatives included, with no screening.
// Log-Pearson III works on log10 of the positive years, screened for low outliers. From there both
// share the same moments, with `kept` holding values or logs.
bool fit_b17b(Distribution distribution, const std::vector<double>& values, const SkewOptions& options, Fit& result) {
    Bulletin17b& b = result.b17b;
    const int n = static_cast<int>(values.size());
    std::vector<double> kept;
    if (distribution == Distribution::pe3) {
        kept = values;
        b.low_threshold = not_a_number;
        b.high_threshold = not_a_number;
    } else {
        std::vector<double> logs;
        std::vector<int> positive_index;
        for (int k = 0; k < n; ++k) {
            const double x = values[static_cast<std::size_t>(k)];
            if (x < 0.0) return fail(result, "a negative value (" + number_text(x) + ") has no logarithm");
            if (x == 0.0) {
                b.zero_years.push_back(k);
            } else {
                logs.push_back(std::log10(x));
                positive_index.push_back(k);
            }
        }
        // Checked before the screen, which needs enough logs for a mean, an sd and K_N, and once
        // more after it, because the screen may take years away.
        if (!enough_years(distribution, logs.size(), b.zero_years.size(), result)) return false;
        screen_outliers(logs, positive_index, options, b, kept);
    }
    if (!enough_years(distribution, kept.size(), b.zero_years.size() + b.low_outliers.size(), result)) return false;
    Moments m = sample_moments(kept);
    // Written as a negation so that a NaN sd is refused along with zero.
    if (!(m.sd > 0.0)) return fail(result, "all the years kept have the same value");
    // Goes into the 17B record only. The fit's own kept_fraction stays at 1, because the synthetic
    // statistics already describe all years; setting it too would make fitted_cdf and
    // fitted_quantile apply the adjustment twice.
    b.kept_fraction = static_cast<double>(kept.size()) / static_cast<double>(n);
    if (kept.size() < values.size()) {
        if (!synthetic_statistics(m, b.kept_fraction, result)) return false;
        b.synthetic = true;
    }
    b.skew_used = skew_to_use(options, m.skew, static_cast<int>(kept.size()), b);
    // Only the skew is replaced by the chosen one; mean and sd stay those of the sample or of the
    // synthetic curve, for lp3 in log10 units.
    result.parameters.value = {m.mean, m.sd, b.skew_used};
    return true;
}

// --- maximum likelihood

struct Likelihood {
    // Both pointers are borrowed: the row and the sample must outlive this struct, which fit_mle
    // hands to NLopt by address.
    const DistributionRow* row;
    const Sample* sample;
    Parameters base;
    int evaluations = 0;
};

// The optimiser sees only the free parameters, packed from index 0; the fixed ones in front come
// from `base`. With first_free = 1, free[0] goes to value[1].
Parameters with_free(const Likelihood& l, const double* free) {
    Parameters p = l.base;
    for (int k = l.row->first_free; k < l.row->parameter_count; ++k) {
        p.value[static_cast<std::size_t>(k)] = free[k - l.row->first_free];
    }
    return p;
}

double negative_log_likelihood(const Likelihood& l, const Parameters& p) {
    double sum = 0.0;
    for (const double x : l.sample->x) sum += l.row->log_pdf(p, x);
    // A year outside the support makes the sum infinite or NaN. HUGE_VAL turns that into the worst
    // possible value, so the search backs away from it, and feasible_start and fit_mle can test
    // for it.
    return std::isfinite(sum) ? -sum : HUGE_VAL;
}

// Called by NLopt, with `data` the Likelihood given to nlopt_set_min_objective. The gradient can
// be ignored because Nelder-Mead uses no derivatives.
double objective(unsigned /*n*/, const double* free, double* /*gradient*/, void* data) {
    auto& l = *static_cast<Likelihood*>(data);
    ++l.evaluations;
    return negative_log_likelihood(l, with_free(l, free));
}

// A start inside the support: a bounded fit whose bound cuts off a year is
// moved towards the unbounded shape (the Weibull's bound below the least).
bool feasible_start(const Likelihood& l, Parameters& start) {
    for (int attempt = 0; attempt < 60; ++attempt) {
        if (negative_log_likelihood(l, start) < HUGE_VAL) return true;
        if (l.row->id == Distribution::wei) {
            const double least = l.sample->x.front();
            // The bound is set below the least year by a distance that doubles each time: 0.01,
            // 0.02, 0.04 and so on times the second parameter. The sample is sorted, so front() is
            // the least year.
            start.value[0] = least - std::ldexp(0.01, attempt) * start.value[1];
        } else if (l.row->shape >= 0) {
            start.value[static_cast<std::size_t>(l.row->shape)] *= 0.5;
        } else {
            return false;
        }
    }
    return false;
}

// Standard errors from the inverse of the observed information, the
// Hessian of -log L by central differences.
void standard_errors(Likelihood& l, const std::vector<double>& at, Fit& result) {
    const auto count = at.size();
    std::vector<double> h(count);
    // Steps are relative to each parameter with a floor for those near zero: 250 gets 0.025, and 0
    // gets 1e-6.
    for (std::size_t i = 0; i < count; ++i) h[i] = 1e-4 * std::max(std::fabs(at[i]), 1e-2);
    // Both shifts are added, so with i equal to j they make 2h or cancel, and the same four-point
    // formula gives the ordinary second difference on the diagonal.
    const auto f = [&](std::size_t i, double di, std::size_t j, double dj) {
        std::vector<double> x = at;
        x[i] += di;
        x[j] += dj;
        return negative_log_likelihood(l, with_free(l, x.data()));
    };
    std::vector<double> a(count * count);
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = 0; j < count; ++j) {
            a[i * count + j] =
                (f(i, h[i], j, h[j]) - f(i, h[i], j, -h[j]) - f(i, -h[i], j, h[j]) + f(i, -h[i], j, -h[j])) /
                (4.0 * h[i] * h[j]);
        }
    }
    // Gauss-Jordan on [A | I].
    std::vector<double> inverse(count * count, 0.0);
    for (std::size_t i = 0; i < count; ++i) inverse[i * count + i] = 1.0;
    bool singular = false;
    for (std::size_t c = 0; c < count && !singular; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < count; ++r) {
            if (std::fabs(a[r * count + c]) > std::fabs(a[pivot * count + c])) pivot = r;
        }
        // The negated test also catches a NaN pivot, which arises when a difference step leaves
        // the support and the likelihood there is HUGE_VAL.
        if (!(std::fabs(a[pivot * count + c]) > 0.0)) {
            singular = true;
            break;
        }
        for (std::size_t k = 0; k < count; ++k) {
            std::swap(a[c * count + k], a[pivot * count + k]);
            std::swap(inverse[c * count + k], inverse[pivot * count + k]);
        }
        const double d = a[c * count + c];
        for (std::size_t k = 0; k < count; ++k) {
            a[c * count + k] /= d;
            inverse[c * count + k] /= d;
        }
        for (std::size_t r = 0; r < count; ++r) {
            if (r == c) continue;
            const double factor = a[r * count + c];
            for (std::size_t k = 0; k < count; ++k) {
                a[r * count + k] -= factor * a[c * count + k];
                inverse[r * count + k] -= factor * inverse[c * count + k];
            }
        }
    }
    // NaN is the mark for "no standard error". It stays for fixed and unused parameters, for a
    // singular matrix and for a variance that is not positive; fit_mle reads it as the sign of no
    // maximum.
    result.standard_errors.fill(not_a_number);
    for (std::size_t i = 0; i < count && !singular; ++i) {
        const double variance = inverse[i * count + i];
        if (variance > 0.0) {
            result.standard_errors[i + static_cast<std::size_t>(l.row->first_free)] = std::sqrt(variance);
        }
    }
}

}  // namespace

bool fit_mle(
    Distribution distribution, const Sample& sample, const Parameters& start, int max_evaluations, Fit& result) {
    const DistributionRow& row = row_of(distribution);
    Likelihood l{&row, &sample, start};
    Parameters first = start;
    if (!feasible_start(l, first)) return fail(result, "no start inside the support for the likelihood");
    // The fixed parameters must come from the start that was found feasible, since with_free reads
    // them from `base` at every evaluation.
    l.base = first;
    const auto count = static_cast<unsigned>(row.parameter_count - row.first_free);
    std::vector<double> x(count);
    std::vector<double> step(count);
    for (unsigned k = 0; k < count; ++k) {
        x[k] = first.value[k + static_cast<unsigned>(row.first_free)];
        // A tenth of the parameter, or a hundredth of the second parameter if that is larger, so
        // that a parameter starting at 0 still moves: with 20 as the second, its step is 0.2.
        step[k] = 0.1 * std::max(std::fabs(x[k]), 0.1 * std::fabs(first.value[1]));
        if (!(step[k] > 0.0)) step[k] = 0.1;
    }
    // Nelder-Mead: on 100-year series it ends at a higher likelihood than
    // Subplex in most series, in a quarter of the evaluations.
    nlopt_opt optimiser = nlopt_create(NLOPT_LN_NELDERMEAD, count);
    nlopt_set_min_objective(optimiser, objective, &l);
    nlopt_set_xtol_rel(optimiser, 1e-10);
    nlopt_set_ftol_abs(optimiser, 1e-12);
    nlopt_set_maxeval(optimiser, max_evaluations);
    nlopt_set_initial_step(optimiser, step.data());
    double minimum = 0.0;
    const nlopt_result outcome = nlopt_optimize(optimiser, x.data(), &minimum);
    nlopt_destroy(optimiser);
    // Running out of evaluations is a positive result code in NLopt, yet it is no convergence, so
    // it is refused along with the negative error codes.
    if (outcome <= 0 || outcome == NLOPT_MAXEVAL_REACHED || outcome == NLOPT_MAXTIME_REACHED || !(minimum < HUGE_VAL)) {
        return fail(result, "the likelihood did not converge (" + std::to_string(l.evaluations) + " evaluations)");
    }
    // These are written before the check of the standard errors below, so a refused fit can still
    // carry parameters and a log-likelihood; callers must look at the return value first.
    result.parameters = with_free(l, x.data());
    result.log_likelihood = -minimum;
    standard_errors(l, x, result);
    // A likelihood that grows without bound (a bound of the support run into
    // the least year) stops somewhere, but at no maximum.
    for (unsigned k = 0; k < count; ++k) {
        if (!std::isfinite(result.standard_errors[k + static_cast<unsigned>(row.first_free)])) {
            return fail(result,
                        "the likelihood did not converge to a maximum (its information matrix is not positive "
                        "definite)");
        }
    }
    return true;
}

// A new result starts with ok false, so each early return is a refusal carrying its message. The
// order matters: finite values first, then the count of years, then the setting aside of zeros,
// and only then the method's step.
Fit fit(Distribution distribution, Method method, const std::vector<double>& values, const FitOptions& options) {
    Fit result;
    result.distribution = distribution;
    result.method = method;
    const DistributionRow& row = row_of(distribution);
    for (const double x : values) {
        if (!std::isfinite(x)) {
            fail(result, "a value that is not a finite number");
            return result;
        }
    }
    if (!enough_years(distribution, values.size(), 0, result)) return result;
    // Leaves before make_sample, so 17B's procedure gets the years in the order given and its
    // recorded indices refer to that order.
    if (method == Method::mom && (distribution == Distribution::pe3 || distribution == Distribution::lp3)) {
        result.ok = fit_b17b(distribution, values, options.skew, result);
        if (result.ok && !finite_parameters(result.parameters, row.parameter_count)) {
            fail(result, "the moments give no finite parameters");
        }
        return result;
    }
    std::vector<double> kept;
    if (row.positive) {
        if (!positive_values(values, kept, result)) return result;
        if (!enough_years(distribution, kept.size(), result.b17b.zero_years.size(), result)) return result;
        // From here the fit is of the positive years alone; this fraction is what later lets
        // fitted_cdf and fitted_quantile put the zero years back.
        result.kept_fraction = static_cast<double>(kept.size()) / static_cast<double>(values.size());
        result.b17b.kept_fraction = result.kept_fraction;
    } else {
        kept = values;
    }
    const Sample sample = make_sample(std::move(kept));
    if (!(sample.x.back() > sample.x.front())) {
        fail(result, "all the years have the same value");
        return result;
    }
    std::string message;
    bool ok = false;
    switch (method) {
    case Method::lmom: ok = row.fit_lmom(sample, result.parameters, message); break;
    case Method::mom:
        if (row.fit_mom == nullptr) {
            message = "this distribution is fitted by L-moments only";
        } else {
            ok = row.fit_mom(sample, result.parameters, message);
        }
        break;
    case Method::mle:
        if (!row.mle) {
            message = "this distribution is not fitted by maximum likelihood here";
        } else {
            Parameters start;
            // The L-moment fit supplies the start. If it fails, fit_mle is not run and its message
            // stands; if fit_mle fails without one, the reason is taken from the result.
            ok = row.fit_lmom(sample, start, message) &&
                 fit_mle(distribution, sample, start, options.max_evaluations, result);
            if (!ok && message.empty()) message = result.message;
        }
        break;
    }
    if (!ok) {
        fail(result, message);
        return result;
    }
    if (!finite_parameters(result.parameters, row.parameter_count)) {
        fail(result, "the fit gives no finite parameters");
        return result;
    }
    result.ok = true;
    // On success the text a fitting function left in `message` is a remark rather than a reason
    // for refusal.
    result.note = message;
    if (method == Method::mle) {
        // The likelihood of X: the zero years by their binomial part.
        const auto n = static_cast<double>(values.size());
        const double k = result.kept_fraction;
        const double zeros = n * (1.0 - k);
        // With 5 zeros in 50 years k is 0.9, and 45 ln 0.9 + 5 ln 0.1 = -16.25 is added. Guarded
        // because log1p(-1) is minus infinity when no year is zero.
        if (k < 1.0) result.log_likelihood += (n - zeros) * std::log(k) + zeros * std::log1p(-k);
        // The share of zero years is itself estimated from the data, so it counts as one more
        // parameter in AIC and BIC.
        const double free = row.parameter_count - row.first_free + (k < 1.0 ? 1 : 0);
        result.aic = 2.0 * free - 2.0 * result.log_likelihood;
        result.bic = free * std::log(n) - 2.0 * result.log_likelihood;
    }
    return result;
}

double fitted_cdf(const Fit& fit, double x) noexcept {
    const DistributionRow& row = row_of(fit.distribution);
    const double k = fit.kept_fraction;
    if (k >= 1.0) return row.cdf(fit.parameters, x);
    if (x < 0.0) return 0.0;
    // The distribution jumps at zero by the share of zero years, so F(0) is already 1 - k.
    if (x == 0.0) return 1.0 - k;
    return (1.0 - k) + k * row.cdf(fit.parameters, x);
}

double fitted_quantile(const Fit& fit, double f) noexcept {
    const DistributionRow& row = row_of(fit.distribution);
    const double k = fit.kept_fraction;
    if (k >= 1.0) return row.quantile(fit.parameters, f);
    if (f <= 1.0 - k) return 0.0;
    // Undoes the mixture in fitted_cdf: with k = 0.8, f = 0.6 is read from the fitted curve at
    // (0.6 - 0.2) / 0.8 = 0.5, while any f up to 0.2 is a zero year.
    return row.quantile(fit.parameters, (f - (1.0 - k)) / k);
}

double frequency_factor(double g, double exceedance) noexcept {
    Parameters p;
    // Mean 0 and sd 1 make the Pearson III quantile the factor K itself, so a quantile at any mean
    // and sd is mean + K * sd.
    p.value = {0.0, 1.0, g};
    return row_of(Distribution::pe3).quantile(p, 1.0 - exceedance);
}

// MSE = 10^(A - B log10(N / 10)).
double station_skew_mse(double g, int n) noexcept {
    // Skew 0.5 from 40 years gives a = -0.29 and b = 0.81, hence 10^(-0.29 - 0.81 * 0.602) =
    // 0.167. The sign of the skew plays no part.
    const double a = std::fabs(g) <= 0.90 ? -0.33 + 0.08 * std::fabs(g) : -0.52 + 0.30 * std::fabs(g);
    const double b = std::fabs(g) <= 1.50 ? 0.94 - 0.26 * std::fabs(g) : 0.55;
    return std::pow(10.0, a - b * std::log10(static_cast<double>(n) / 10.0));
}

// The approximation of 17B's table of K_N at the 10 % level.
double grubbs_beck_k(int n) noexcept {
    // For 10 years l is 1 and K is -0.9043 + 3.345 - 0.4046 = 2.036; for 100 years it is about
    // 3.02, so a longer record has wider thresholds.
    const double l = std::log10(static_cast<double>(n));
    return -0.9043 + 3.345 * std::sqrt(l) - 0.4046 * l;
}

}  // namespace kolv::frequency
