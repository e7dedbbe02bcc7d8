// Measures of how well a fit follows the sample: its place on the L-moment
// ratio diagram, the probability-plot correlation and Anderson-Darling.
#include <algorithm>
#include <boost/math/quadrature/tanh_sinh.hpp>
#include <cmath>

#include "frequency/frequency.h"
#include "frequency/special.h"

namespace kolv::frequency {
namespace {

// The family whose (tau3, tau4) curve a distribution lies on, and the range
// of tau3 the curve is followed over.
struct Curve {
    Distribution family;
    double low, high;
};

Curve curve_of(Distribution distribution) {
    switch (distribution) {
    case Distribution::gam: return {Distribution::pe3, 0.0, 0.95};
    case Distribution::ln2: return {Distribution::ln3, 0.0, 0.94};
    case Distribution::lp3: return {Distribution::pe3, -0.95, 0.95};
    case Distribution::ln3: return {Distribution::ln3, -0.94, 0.94};
    case Distribution::wei: return {Distribution::wei, -0.95, 0.1699};
    default: return {distribution, -0.95, 0.95};
    }
}

// Distributions with no shape: one point on the diagram.
bool is_point(Distribution d) { return d == Distribution::nor || d == Distribution::gum || d == Distribution::exp; }

double tau4_on_curve(Distribution family, double t3) {
    Sample standard;
    standard.lmom = {0.0, 1.0, t3, 0.0, 0.0};
    Parameters p;
    std::string message;
    if (!row_of(family).fit_lmom(standard, p, message)) return not_a_number;
    return lmoment_ratios(family, p)[1];
}

double squared_distance(Distribution family, double t, double t3, double t4) {
    const double tau4 = tau4_on_curve(family, t);
    if (!std::isfinite(tau4)) return HUGE_VAL;
    return (t - t3) * (t - t3) + (t4 - tau4) * (t4 - tau4);
}

// Golden-section search for the nearest point of the curve, within the
// vertical distance of the sample's t3 (no nearer point can lie farther).
double distance_to_curve(const Curve& curve, double t3, double t4, double vertical) {
    double a = std::max(curve.low, t3 - vertical);
    double b = std::min(curve.high, t3 + vertical);
    if (!(a < b)) return std::sqrt(squared_distance(curve.family, std::clamp(t3, curve.low, curve.high), t3, t4));
    const double ratio = 0.5 * (std::sqrt(5.0) - 1.0);
    double c = b - ratio * (b - a);
    double d = a + ratio * (b - a);
    double fc = squared_distance(curve.family, c, t3, t4);
    double fd = squared_distance(curve.family, d, t3, t4);
    // 24 steps narrow t to 1e-5 of the window; the distance is stationary
    // there, so its error is of the order of the square of that.
    for (int step = 0; step < 24; ++step) {
        if (fc < fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - ratio * (b - a);
            fc = squared_distance(curve.family, c, t3, t4);
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + ratio * (b - a);
            fd = squared_distance(curve.family, d, t3, t4);
        }
    }
    return std::min(std::sqrt(std::min(fc, fd)), vertical);
}

void judge_lmoments(const Fit& fit, const std::vector<double>& values, Judgement& j) {
    const DistributionRow& row = row_of(fit.distribution);
    std::vector<double> x;
    for (const double v : values) {
        if (!row.positive || v > 0.0) x.push_back(row.log_space ? std::log10(v) : v);
    }
    std::sort(x.begin(), x.end());
    const Lmoments l = sample_lmoments(x);
    if (is_point(fit.distribution) || fit.distribution == Distribution::kap || fit.distribution == Distribution::wak) {
        // A point: the family's own, or the L-moment fit's for kappa and Wakeby.
        Parameters p;
        p.value = {0.0, 1.0, 0.0, 0.0, 0.0};
        Sample s;
        s.lmom = l;
        std::string message;
        if (!is_point(fit.distribution) && !row.fit_lmom(s, p, message)) {
            j.lmoment_distance = j.t4_difference = not_a_number;
            return;
        }
        const auto tau = lmoment_ratios(fit.distribution, p);
        j.t4_difference = std::fabs(l.t4 - tau[1]);
        j.lmoment_distance = std::hypot(l.t3 - tau[0], l.t4 - tau[1]);
        return;
    }
    const Curve curve = curve_of(fit.distribution);
    const double tau4 = tau4_on_curve(curve.family, std::clamp(l.t3, curve.low, curve.high));
    const double vertical = std::hypot(std::max(0.0, std::max(curve.low - l.t3, l.t3 - curve.high)), l.t4 - tau4);
    j.t4_difference = std::fabs(l.t4 - tau4);
    j.lmoment_distance = distance_to_curve(curve, l.t3, l.t4, vertical);
}

double correlation(const std::vector<double>& x, const std::vector<double>& y) {
    const auto n = static_cast<double>(x.size());
    double mx = 0.0, my = 0.0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        mx += x[k];
        my += y[k];
    }
    mx /= n;
    my /= n;
    double sxy = 0.0, sxx = 0.0, syy = 0.0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        sxy += (x[k] - mx) * (y[k] - my);
        sxx += (x[k] - mx) * (x[k] - mx);
        syy += (y[k] - my) * (y[k] - my);
    }
    return sxy / std::sqrt(sxx * syy);
}

}  // namespace

// lambda_r = integral over F of x(F) P*_{r-1}(F), the shifted Legendre
// polynomials.
std::array<double, 2> lmoment_ratios(Distribution distribution, const Parameters& parameters) {
    const DistributionRow& row = row_of(distribution);
    // Its abscissae are computed once.
    static boost::math::quadrature::tanh_sinh<double> integrator;
    const auto lambda = [&](int r) {
        return integrator.integrate(
            [&](double f) {
                const double x = row.quantile(parameters, f);
                const double legendre = r == 2   ? 2.0 * f - 1.0
                                        : r == 3 ? (6.0 * f - 6.0) * f + 1.0
                                                 : ((20.0 * f - 30.0) * f + 12.0) * f - 1.0;
                const double value = x * legendre;
                return std::isfinite(value) ? value : 0.0;
            },
            0.0,
            1.0);
    };
    try {
        const double l2 = lambda(2);
        return {lambda(3) / l2, lambda(4) / l2};
    } catch (const std::exception&) {
        return {not_a_number, not_a_number};
    }
}

Judgement judge(const Fit& fit, const std::vector<double>& values, double a) {
    Judgement j;
    judge_lmoments(fit, values, j);
    std::vector<double> x = values;
    std::sort(x.begin(), x.end());
    const auto n = static_cast<double>(x.size());
    std::vector<double> q(x.size());
    std::vector<double> f(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        q[i] = fitted_quantile(fit, (static_cast<double>(i) + 1.0 - a) / (n + 1.0 - 2.0 * a));
        f[i] = fitted_cdf(fit, x[i]);
    }
    j.ppcc = correlation(x, q);
    // A^2 = -n - (1/n) sum (2i - 1) [ln F(x_i) + ln(1 - F(x_(n+1-i)))].
    double sum = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double low = f[i];
        const double high = f[x.size() - 1 - i];
        if (!(low > 0.0) || !(high < 1.0)) {
            sum = -HUGE_VAL;
            break;
        }
        sum += (2.0 * static_cast<double>(i) + 1.0) * (std::log(low) + std::log1p(-high));
    }
    j.anderson_darling = -n - sum / n;
    return j;
}

int recommend(const std::vector<Fit>& fits, const std::vector<Judgement>& judgements) noexcept {
    int best = -1;
    for (std::size_t k = 0; k < fits.size(); ++k) {
        const DistributionRow& row = row_of(fits[k].distribution);
        // Kappa and Wakeby match four and five L-moments: closer by construction.
        if (row.parameter_count - row.first_free > 3) continue;
        if (!fits[k].ok || !std::isfinite(judgements[k].anderson_darling)) continue;
        if (best < 0) {
            best = static_cast<int>(k);
            continue;
        }
        const Judgement& b = judgements[static_cast<std::size_t>(best)];
        const Judgement& c = judgements[k];
        if (c.anderson_darling < b.anderson_darling || (c.anderson_darling == b.anderson_darling && c.ppcc > b.ppcc)) {
            best = static_cast<int>(k);
        }
    }
    return best;
}

}  // namespace kolv::frequency
