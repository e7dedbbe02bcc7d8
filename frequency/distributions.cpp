// Each distribution's cdf, quantile, log density and fits by L-moments and
// by moments, and the table that names them. The L-moment fits are
// Hosking's (LMOMENTS, version 3); the shape of a three-parameter
// distribution by moments solves its skew numerically where no closed form
// exists.
#include <algorithm>
#include <boost/math/tools/toms748_solve.hpp>
#include <cmath>
#include <numbers>

#include "frequency/frequency.h"
#include "frequency/special.h"

namespace kolv::frequency {
namespace {

using std::numbers::pi;
// The Euler-Mascheroni constant, the mean of the standard Gumbel. A Gumbel with location xi and
// scale alpha has mean xi + euler * alpha, so the Gumbel fits and the Gumbel limit of the GEV
// subtract euler * alpha from the sample mean to get xi.
constexpr double euler = 0.57721566490153286;
constexpr double ln2 = std::numbers::ln2;
constexpr double ln10 = std::numbers::ln10;

// Parameters are read by position, and a position means something else in each family: value[0] is
// a location for the GEV but the shape for the gamma, and value[1] is mu, not a scale, for ln2.
// The order is that of the parameter names in each row of the table below; kappa and Wakeby read
// value[3] and value[4] directly.
double p0(const Parameters& p) { return p.value[0]; }
double p1(const Parameters& p) { return p.value[1]; }
double p2(const Parameters& p) { return p.value[2]; }

// (1 - exp(-k y)) / k, and its limit y at k = 0, without cancellation.
double shape_transform(double k, double y) { return k == 0.0 ? y : -std::expm1(-k * y) / k; }

// The reduced variate of GEV, GLO, GNO and GPA: -log(1 - k y) / k; NaN
// outside the support.
double reduced_variate(const Parameters& p, double x) {
    // The general form divides by k, so k = 0 needs its limit, the plain standardized value y.
    const double y = (x - p0(p)) / p1(p);
    const double k = p2(p);
    if (k == 0.0) return y;
    const double arg = 1.0 - k * y;
    // Written as a negation so that a NaN in x or in the parameters is turned away too. arg
    // reaches 0 at the bound x = xi + alpha / k: with xi 0, alpha 1 and k 0.2 that is x = 5.
    if (!(arg > 0.0)) return not_a_number;
    // log1p takes -k * y itself: for a tiny k the rounding of 1 - k * y would lose most digits of
    // k * y, and the division by k would magnify the error.
    return -std::log1p(-k * y) / k;
}

// The cdf beyond a bound of the support: 0 below, 1 above.
double outside(const Parameters& p, double x) {
    const double k = p2(p);
    return (k > 0.0) == (x > p0(p)) ? 1.0 : 0.0;
}

bool positive_scale(const Parameters& p) { return p1(p) > 0.0; }

// --- normal: mu sigma

double nor_cdf(const Parameters& p, double x) { return special::normal_cdf((x - p0(p)) / p1(p)); }
double nor_quantile(const Parameters& p, double f) { return p0(p) + p1(p) * special::normal_quantile(f); }
double nor_log_pdf(const Parameters& p, double x) {
    // The log densities answer -infinity rather than NaN for a scale that is not positive, so an
    // impossible set of parameters compares below every finite log density.
    if (!positive_scale(p)) return -infinity;
    const double z = (x - p0(p)) / p1(p);
    return -0.5 * z * z - std::log(p1(p)) - 0.5 * std::log(2.0 * pi);
}
bool nor_lmom(const Sample& s, Parameters& p, std::string&) {
    // A normal has l2 = sigma / sqrt(pi), so l2 = 10 gives sigma = 17.72.
    p.value = {s.lmom.l1, s.lmom.l2 * std::sqrt(pi)};
    return true;
}
bool nor_mom(const Sample& s, Parameters& p, std::string&) {
    p.value = {s.mom.mean, s.mom.sd};
    return true;
}

// --- two-parameter log-normal: zeta (0) mu sigma, the normal of ln X

double ln2_cdf(const Parameters& p, double x) {
    if (!(x > 0.0)) return 0.0;
    return special::normal_cdf((std::log(x) - p1(p)) / p2(p));
}
double ln2_quantile(const Parameters& p, double f) { return std::exp(p1(p) + p2(p) * special::normal_quantile(f)); }
double ln2_log_pdf(const Parameters& p, double x) {
    if (!(x > 0.0) || !(p2(p) > 0.0)) return -infinity;
    const double z = (std::log(x) - p1(p)) / p2(p);
    // The final -log(x) is the log of the derivative of ln x; it turns the density of ln X into
    // that of X.
    return -0.5 * z * z - std::log(p2(p)) - 0.5 * std::log(2.0 * pi) - std::log(x);
}
// The log-normal with its lower bound at 0 has l2 / l1 = erf(sigma / 2).
bool ln2_lmom(const Sample& s, Parameters& p, std::string& message) {
    // The negated comparisons refuse NaN as well. A ratio l2 / l1 of 1 or more has no finite
    // erf_inv, so this test must come before the next step.
    if (!(s.lmom.l1 > 0.0) || !(s.lmom.l2 < s.lmom.l1)) {
        message = "the L-moments need 0 < l2 < l1 for a log-normal bounded at 0";
        return false;
    }
    const double sigma = 2.0 * special::erf_inv(s.lmom.l2 / s.lmom.l1);
    // The mean of a log-normal is exp(mu + sigma^2 / 2), so mu is ln l1 less half of sigma^2. The
    // leading 0 is the fixed lower bound, which keeps mu and sigma at positions 1 and 2, where the
    // other ln2 functions read them.
    p.value = {0.0, std::log(s.lmom.l1) - 0.5 * sigma * sigma, sigma};
    return true;
}
// Gives a new vector and leaves the series as it was. Both logarithms used with it need every
// value above 0: 0 becomes -infinity and a negative value NaN, and either would carry through into
// the moments.
std::vector<double> logs_of(const std::vector<double>& x, double (*log)(double)) {
    std::vector<double> y(x.size());
    std::transform(x.begin(), x.end(), y.begin(), log);
    return y;
}
double natural_log(double x) { return std::log(x); }
double common_log(double x) { return std::log10(x); }
// Moments of the logarithms, not of the series itself: the mean of the fitted distribution need
// not equal the sample's mean.
bool ln2_mom(const Sample& s, Parameters& p, std::string&) {
    const Moments m = sample_moments(logs_of(s.x, natural_log));
    p.value = {0.0, m.mean, m.sd};
    return true;
}

// --- generalized normal (three-parameter log-normal): xi alpha k

double ln3_cdf(const Parameters& p, double x) {
    const double y = reduced_variate(p, x);
    return std::isnan(y) ? outside(p, x) : special::normal_cdf(y);
}
double ln3_quantile(const Parameters& p, double f) {
    return p0(p) + p1(p) * shape_transform(p2(p), special::normal_quantile(f));
}
double ln3_log_pdf(const Parameters& p, double x) {
    const double y = reduced_variate(p, x);
    if (std::isnan(y) || !positive_scale(p)) return -infinity;
    // The term k * y comes from the change of variable: dy/dx = exp(k * y) / alpha. The rest is
    // the standard normal density at y.
    return p2(p) * y - 0.5 * y * y - std::log(p1(p)) - 0.5 * std::log(2.0 * pi);
}
// A rational function of t3^2 approximates the shape, and its sign is opposite to that of t3: a
// sample skewed to the right gets k < 0, hence a lower bound. Given that shape, alpha and xi
// follow from l2 and l1 by closed formulas.
bool ln3_lmom(const Sample& s, Parameters& p, std::string& message) {
    constexpr double a0 = 0.20466534e+01, a1 = -0.36544371e+01, a2 = 0.18396733e+01, a3 = -0.20360244e+00;
    constexpr double b1 = -0.20182173e+01, b2 = 0.12420401e+01, b3 = -0.21741801e+00;
    const double t3 = s.lmom.t3;
    if (std::fabs(t3) >= 0.95) {
        message = "|t3| >= 0.95 is beyond the generalized normal's range";
        return false;
    }
    // Near t3 = 0 the shape g vanishes and g / erf(g / 2) below turns into 0 / 0, so the normal,
    // the limit at k = 0, is fitted directly.
    if (std::fabs(t3) <= 1e-8) {
        p.value = {s.lmom.l1, s.lmom.l2 * std::sqrt(pi), 0.0};
        return true;
    }
    const double tt = t3 * t3;
    const double g = -t3 * (a0 + tt * (a1 + tt * (a2 + tt * a3))) / (1.0 + tt * (b1 + tt * (b2 + tt * b3)));
    const double e = std::exp(0.5 * g * g);
    const double a = s.lmom.l2 * g / (e * special::erf(0.5 * g));
    p.value = {s.lmom.l1 + a * (e - 1.0) / g, a, g};
    return true;
}
// The skew of exp(sigma Z) is (w + 2) sqrt(w - 1), w = exp(sigma^2): a cubic
// in sqrt(w - 1) with one real root.
bool ln3_mom(const Sample& s, Parameters& p, std::string&) {
    const double g = s.mom.skew;
    // At zero skew w would be 1 and the scale below would divide by 0; the normal is the limit.
    if (g == 0.0) {
        p.value = {s.mom.mean, s.mom.sd, 0.0};
        return true;
    }
    // With b = sqrt(w - 1) the skew equation is b^3 + 3 b = |g|, solved by Cardano's formula. For
    // g = 4: r = sqrt(5) = 2.236, the cube roots are 1.618 and -0.618, so b = 1 and w = 2, and
    // indeed (2 + 2) * 1 = 4. The second cube root is of a negative number, which std::cbrt takes
    // and std::pow would not.
    const double r = std::sqrt(0.25 * g * g + 1.0);
    const double b = std::cbrt(0.5 * std::fabs(g) + r) + std::cbrt(0.5 * std::fabs(g) - r);
    const double w = 1.0 + b * b;
    const double sigma = std::sqrt(std::log(w));
    const double scale = s.mom.sd / std::sqrt(w * (w - 1.0));  // exp(mu)
    const double sign = g > 0.0 ? 1.0 : -1.0;
    // The cubic was solved for |g|, so the direction is put back here: a positive skew gives k =
    // -sigma. The location is the mean less the mean of the shifted log-normal part, scale *
    // (sqrt(w) - 1), mirrored for a negative skew.
    p.value = {s.mom.mean - sign * scale * (std::sqrt(w) - 1.0), sigma * scale, -sign * sigma};
    return true;
}

// --- gamma: alpha (shape) beta (scale), lower bound 0

// Past shape 10^4 (skew 0.02) through Pearson III's expansion, as there.
constexpr double gam_series_shape = 1e4;
// Declared ahead because the gamma functions hand large shapes to Pearson III, which is defined
// further down.
double pe3_cdf(const Parameters& p, double x);
double pe3_quantile(const Parameters& p, double f);
Parameters gam_as_pe3(const Parameters& p) {
    Parameters pe3;
    pe3.value = {p0(p) * p1(p), std::sqrt(p0(p)) * p1(p), 2.0 / std::sqrt(p0(p))};
    return pe3;
}
double gam_cdf(const Parameters& p, double x) {
    if (p0(p) > gam_series_shape) return pe3_cdf(gam_as_pe3(p), x);
    return x > 0.0 ? special::gamma_p(p0(p), x / p1(p)) : 0.0;
}
double gam_quantile(const Parameters& p, double f) {
    if (p0(p) > gam_series_shape) return pe3_quantile(gam_as_pe3(p), f);
    return p1(p) * special::gamma_p_inv(p0(p), f);
}
double gam_log_pdf(const Parameters& p, double x) {
    if (!(x > 0.0) || !(p0(p) > 0.0) || !(p1(p) > 0.0)) return -infinity;
    const double y = x / p1(p);
    return (p0(p) - 1.0) * std::log(y) - y - std::log(p1(p)) - special::log_gamma(p0(p));
}
bool gam_lmom(const Sample& s, Parameters& p, std::string& message) {
    constexpr double a1 = -0.3080, a2 = -0.05812, a3 = 0.01765;
    constexpr double b1 = 0.7213, b2 = -0.5947, b3 = -2.1817, b4 = 1.2113;
    if (!(s.lmom.l1 > 0.0) || !(s.lmom.l2 < s.lmom.l1)) {
        message = "the L-moments need 0 < l2 < l1 for a gamma distribution";
        return false;
    }
    const double cv = s.lmom.l2 / s.lmom.l1;
    double alpha = 0.0;
    // Two rational approximations of the shape meet at cv = 0.5, where the gamma is the
    // exponential. There t = 0.5 in the second one gives 0.211975 / 0.211975 = 1, the
    // exponential's shape. Either way the scale l1 / alpha makes the fitted mean equal l1.
    if (cv < 0.5) {
        const double t = pi * cv * cv;
        alpha = (1.0 + a1 * t) / (t * (1.0 + t * (a2 + t * a3)));
    } else {
        const double t = 1.0 - cv;
        alpha = t * (b1 + t * b2) / (1.0 + t * (b3 + t * b4));
    }
    p.value = {alpha, s.lmom.l1 / alpha};
    return true;
}
bool gam_mom(const Sample& s, Parameters& p, std::string& message) {
    if (!(s.mom.mean > 0.0)) {
        message = "a gamma distribution needs a positive mean";
        return false;
    }
    // From mean = alpha * beta and variance = alpha * beta^2: mean 10 and sd 5 give alpha = 100 /
    // 25 = 4 and beta = 25 / 10 = 2.5.
    const double variance = s.mom.sd * s.mom.sd;
    p.value = {s.mom.mean * s.mom.mean / variance, variance / s.mom.mean};
    return true;
}

// --- Pearson type III: mu sigma gamma

constexpr double pe3_small_skew = 1e-6;

// The gamma distribution underneath: shape 4 / g^2, scale sigma |g| / 2,
// origin mu - 2 sigma / g.
struct Pe3Gamma {
    // For mu 100, sigma 20 and g 1 this is shape 4, scale 10, origin 60, whose mean is 60 + 40 =
    // 100. With g = -1 the origin is 140, now an upper bound, and the gamma is measured downwards
    // from it; scale stays positive in both cases.
    double shape, scale, origin;
};
Pe3Gamma pe3_gamma(const Parameters& p) {
    // g must not be 0, since shape and origin divide by it. Callers first send skews within
    // pe3_small_skew to the normal, or use this only above pe3_series_skew.
    const double g = p2(p);
    return {4.0 / (g * g), 0.5 * p1(p) * std::fabs(g), p0(p) - 2.0 * p1(p) / g};
}
// Below this skew the gamma's shape passes 10^4, where its inverse costs
// tens of microseconds and more: the frequency factor comes from the
// Cornish-Fisher expansion instead, exact there to about 1e-9.
constexpr double pe3_series_skew = 0.02;

// K = z + (z^2 - 1) k + (z^3 - 6z) k^2 / 3 - (z^2 - 1) k^3 + z k^4 + k^5 / 3,
// k = g / 6.
double pe3_series_factor(double g, double z) {
    const double k = g / 6.0;
    const double z2 = z * z;
    return z + (z2 - 1.0) * k + (z2 * z - 6.0 * z) * k * k / 3.0 - (z2 - 1.0) * k * k * k + z * k * k * k * k +
           k * k * k * k * k / 3.0;
}

// The z whose factor is K, by Newton's method from z = K.
double pe3_series_z(double g, double factor) {
    const double k = g / 6.0;
    double z = factor;
    for (int step = 0; step < 30; ++step) {
        // The derivative in z of pe3_series_factor; the two must be changed together, or the
        // Newton steps lose their fast convergence.
        const double slope = 1.0 + 2.0 * z * k + (z * z - 2.0) * k * k - 2.0 * z * k * k * k + k * k * k * k;
        const double change = (pe3_series_factor(g, z) - factor) / slope;
        z -= change;
        // The tolerance is relative for |z| above 1 and absolute below it, so that a root near 0
        // can still end the loop. If thirty steps do not reach it, the last z is returned without
        // a signal.
        if (std::fabs(change) <= 1e-15 * std::max(1.0, std::fabs(z))) break;
    }
    return z;
}

double pe3_cdf(const Parameters& p, double x) {
    // Three ranges of skew: the normal up to 1e-6, where the gamma's shape would be 4e12 or more;
    // the series below 0.02; the incomplete gamma function beyond. pe3_quantile has the same
    // limits, so that the two stay inverses of each other.
    if (std::fabs(p2(p)) <= pe3_small_skew) return nor_cdf(p, x);
    if (std::fabs(p2(p)) < pe3_series_skew) {
        const Pe3Gamma g = pe3_gamma(p);
        // The series knows nothing of the distribution's bound and would give some probability
        // beyond it, so points past the origin are answered first: 0 below a lower bound for g >
        // 0, 1 above an upper bound for g < 0.
        if ((p2(p) > 0.0) == (x <= g.origin)) return p2(p) > 0.0 ? 0.0 : 1.0;
        return special::normal_cdf(pe3_series_z(p2(p), (x - p0(p)) / p1(p)));
    }
    const Pe3Gamma g = pe3_gamma(p);
    if (p2(p) > 0.0) return x > g.origin ? special::gamma_p(g.shape, (x - g.origin) / g.scale) : 0.0;
    // For a negative skew X = origin - scale * G, so X <= x means G >= (origin - x) / scale: the
    // upper tail Q of the gamma, where the positive skew takes P. The quantile mirrors this with
    // gamma_q_inv.
    return x < g.origin ? special::gamma_q(g.shape, (g.origin - x) / g.scale) : 1.0;
}
double pe3_quantile(const Parameters& p, double f) {
    if (std::fabs(p2(p)) <= pe3_small_skew) return nor_quantile(p, f);
    if (std::fabs(p2(p)) < pe3_series_skew) {
        return p0(p) + p1(p) * pe3_series_factor(p2(p), special::normal_quantile(f));
    }
    const Pe3Gamma g = pe3_gamma(p);
    if (p2(p) > 0.0) return g.origin + g.scale * special::gamma_p_inv(g.shape, f);
    return g.origin - g.scale * special::gamma_q_inv(g.shape, f);
}
// --- the fast path of the gamma quantile for the bootstrap's draws

// Pieces of equal width over the z of every uniform the engine gives
// (|z| < 8.3), each a Chebyshev series of this degree.
constexpr int table_pieces = 32;
// A series of this degree has 15 coefficients, so a whole table holds 32 * 15 = 480.
constexpr int table_degree = 14;
constexpr double table_z = 8.3;
constexpr double piece_width = 2.0 * table_z / table_pieces;

// log(P^-1(a, Phi(z)) / a), the upper half through Q so that no tail loses
// digits; near 0 for a large shape, where the table then keeps every digit.
double log_standard_gamma_quantile(double a, double z) {
    // For z > 0 the probability Phi(z) crowds towards 1, where doubles are coarse. The complement
    // Phi(-z) keeps its full precision, and gamma_q_inv takes it as it is.
    if (z <= 0.0) return std::log(special::gamma_p_inv(a, special::normal_cdf(z)) / a);
    return std::log(special::gamma_q_inv(a, special::normal_cdf(-z)) / a);
}

// Fits one Chebyshev series to each piece and appends the coefficients piece by piece, lowest
// degree first. tabled_standard_gamma_quantile relies on this layout when it finds piece n at
// offset n * (table_degree + 1). A table costs 480 inversions of the incomplete gamma, so it pays
// only when many quantiles are taken from one fit.
std::vector<double> gamma_table_coefficients(double a) {
    constexpr int nodes = table_degree + 1;
    std::vector<double> c;
    for (int piece = 0; piece < table_pieces; ++piece) {
        const double left = -table_z + piece_width * piece;
        std::array<double, nodes> value{};
        for (int k = 0; k < nodes; ++k) {
            // The Chebyshev nodes lie strictly within (-1, 1), mapped to the piece on the next
            // line, so the two ends of a piece are not themselves sampled.
            const double t = std::cos(pi * (k + 0.5) / nodes);
            value[static_cast<std::size_t>(k)] = log_standard_gamma_quantile(a, left + 0.5 * piece_width * (t + 1.0));
        }
        for (int j = 0; j < nodes; ++j) {
            double sum = 0.0;
            for (int k = 0; k < nodes; ++k)
                sum += value[static_cast<std::size_t>(k)] * std::cos(pi * j * (k + 0.5) / nodes);
            // The discrete cosine sum gives the j-th coefficient with the factor 2 / nodes, but
            // the constant term with 1 / nodes. That halving is done here, so the evaluation adds
            // c[0] whole.
            c.push_back((j == 0 ? 1.0 : 2.0) * sum / nodes);
        }
    }
    return c;
}

// P^-1(a, Phi(z)) from the table; NaN outside it.
double tabled_standard_gamma_quantile(const DrawingTable& drawing, double z) {
    // The negated test also catches a NaN z, as well as the infinite z of a probability of 0 or 1.
    // The caller then goes back to the direct inverse.
    if (!(std::fabs(z) < table_z)) return not_a_number;
    // The min guards the last piece: for a z just below 8.3 the quotient may round up to 32, one
    // past the end. For z = 1: 9.3 / 0.51875 = 17.9, so piece 17, whose left end is 0.51875, and t
    // = 0.855; its coefficients start at 17 * 15 = 255.
    const int piece = std::min(static_cast<int>((z + table_z) / piece_width), table_pieces - 1);
    const double left = -table_z + piece_width * piece;
    const double t = 2.0 * (z - left) / piece_width - 1.0;
    const double* c = drawing.coefficients.data() + static_cast<std::ptrdiff_t>(piece) * (table_degree + 1);
    double b1 = 0.0;
    double b2 = 0.0;
    // Clenshaw's recurrence, from the highest degree down to 1, sums the series without forming
    // the Chebyshev polynomials; the constant term is added after the loop.
    for (int j = table_degree; j >= 1; --j) {
        const double b0 = 2.0 * t * b1 - b2 + c[j];
        b2 = b1;
        b1 = b0;
    }
    // Undoes log_standard_gamma_quantile: exp for the logarithm, and the shape for the division by
    // it.
    return drawing.shape * std::exp(t * b1 - b2 + c[0]);
}

double pe3_log_pdf(const Parameters& p, double x) {
    if (!positive_scale(p)) return -infinity;
    if (std::fabs(p2(p)) <= pe3_small_skew) return nor_log_pdf(p, x);
    const Pe3Gamma g = pe3_gamma(p);
    // The distance from the origin in units of the scale, measured downwards when the skew is
    // negative. It must be positive on both sides for x to lie in the support.
    const double y = p2(p) > 0.0 ? (x - g.origin) / g.scale : (g.origin - x) / g.scale;
    if (!(y > 0.0)) return -infinity;
    return (g.shape - 1.0) * std::log(y) - y - std::log(g.scale) - special::log_gamma(g.shape);
}
Parameters pe3_from_lmoments(const Lmoments& l) {
    constexpr double c1 = 0.2906, c2 = 0.1882, c3 = 0.0442;
    constexpr double d1 = 0.36067, d2 = -0.59567, d3 = 0.25361, d4 = -2.78861, d5 = 2.56096, d6 = -0.77045;
    Parameters p;
    // The fit works on |t3| and puts the sign back on the skew at the end, as a Pearson III with
    // the opposite skew is its mirror image.
    const double t3 = std::fabs(l.t3);
    if (t3 <= 1e-6) {
        p.value = {l.l1, l.l2 * std::sqrt(pi), 0.0};
        return p;
    }
    double alpha = 0.0;
    // The two approximations of the gamma's shape meet at |t3| = 1/3, the value of the
    // exponential, where both come to about 1. Near t3 = 0 the first grows like 1 / (3 pi t3^2),
    // which is why the normal is taken out beforehand.
    if (t3 < 1.0 / 3.0) {
        const double t = 3.0 * pi * t3 * t3;
        alpha = (1.0 + c1 * t) / (t * (1.0 + t * (c2 + t * c3)));
    } else {
        const double t = 1.0 - t3;
        alpha = t * (d1 + t * (d2 + t * d3)) / (1.0 + t * (d4 + t * (d5 + t * d6)));
    }
    const double root = std::sqrt(alpha);
    // From l2 = beta * Gamma(alpha + 1/2) / (sqrt(pi) * Gamma(alpha)). The ratio is taken through
    // the difference of logarithms, since Gamma itself overflows a double beyond about 171 while
    // the ratio stays moderate.
    const double beta = std::sqrt(pi) * l.l2 * std::exp(special::log_gamma(alpha) - special::log_gamma(alpha + 0.5));
    p.value = {l.l1, beta * root, l.t3 < 0.0 ? -2.0 / root : 2.0 / root};
    return p;
}
bool pe3_lmom(const Sample& s, Parameters& p, std::string& message) {
    if (std::fabs(s.lmom.t3) >= 1.0) {
        message = "|t3| >= 1 is beyond Pearson type III's range";
        return false;
    }
    p = pe3_from_lmoments(s.lmom);
    return true;
}
bool pe3_mom(const Sample& s, Parameters& p, std::string&) {
    // This parametrization is made of the moments themselves, so nothing is left to solve.
    p.value = {s.mom.mean, s.mom.sd, s.mom.skew};
    return true;
}

// --- log-Pearson type III: Pearson III of log10 X, parameters in log10 units

double lp3_cdf(const Parameters& p, double x) { return x > 0.0 ? pe3_cdf(p, std::log10(x)) : 0.0; }
double lp3_quantile(const Parameters& p, double f) { return std::pow(10.0, pe3_quantile(p, f)); }
double lp3_log_pdf(const Parameters& p, double x) {
    if (!(x > 0.0)) return -infinity;
    // The derivative of log10 x is 1 / (x ln 10); its logarithm turns the density in log10 units
    // into that of X.
    return pe3_log_pdf(p, std::log10(x)) - std::log(x * ln10);
}
bool lp3_lmom(const Sample& s, Parameters& p, std::string& message) {
    // The whole sample is rebuilt from the logarithms because L-moments of log10 X cannot be had
    // from those of X. Pearson III's range test therefore applies to the t3 of the logarithms.
    const Sample logs = make_sample(logs_of(s.x, common_log));
    return pe3_lmom(logs, p, message);
}
bool lp3_mom(const Sample& s, Parameters& p, std::string&) {
    const Moments m = sample_moments(logs_of(s.x, common_log));
    p.value = {m.mean, m.sd, m.skew};
    return true;
}

// --- Gumbel: xi alpha

double gum_cdf(const Parameters& p, double x) { return std::exp(-std::exp(-(x - p0(p)) / p1(p))); }
double gum_quantile(const Parameters& p, double f) { return p0(p) - p1(p) * std::log(-std::log(f)); }
double gum_log_pdf(const Parameters& p, double x) {
    if (!positive_scale(p)) return -infinity;
    const double y = (x - p0(p)) / p1(p);
    return -std::log(p1(p)) - y - std::exp(-y);
}
bool gum_lmom(const Sample& s, Parameters& p, std::string&) {
    const double alpha = s.lmom.l2 / ln2;
    p.value = {s.lmom.l1 - euler * alpha, alpha};
    return true;
}
bool gum_mom(const Sample& s, Parameters& p, std::string&) {
    const double alpha = s.mom.sd * std::sqrt(6.0) / pi;
    p.value = {s.mom.mean - euler * alpha, alpha};
    return true;
}

// --- generalized extreme value: xi alpha k

double gev_cdf(const Parameters& p, double x) {
    const double y = reduced_variate(p, x);
    return std::isnan(y) ? outside(p, x) : std::exp(-std::exp(-y));
}
double gev_quantile(const Parameters& p, double f) {
    return p0(p) + p1(p) * shape_transform(p2(p), -std::log(-std::log(f)));
}
double gev_log_pdf(const Parameters& p, double x) {
    const double y = reduced_variate(p, x);
    if (std::isnan(y) || !positive_scale(p)) return -infinity;
    // From the density exp(-(1 - k) y - exp(-y)) / alpha. At k = 0 it is the Gumbel's log density.
    return -std::log(p1(p)) - (1.0 - p2(p)) * y - std::exp(-y);
}
// The rational approximation of Hosking's routine, then Newton's method on
// tau3(k) = 2 (1 - 3^-k) / (1 - 2^-k) - 3 until k moves by less than 1e-9.
double gev_shape(double t3) {
    constexpr double a0 = 0.28377530, a1 = -1.21096399, a2 = -2.50728214, a3 = -1.13455566, a4 = -0.07138022;
    constexpr double b1 = 2.06189696, b2 = 1.31912239, b3 = 0.25077104;
    constexpr double c1 = 1.59921491, c2 = -0.48832213, c3 = 0.01573152, d1 = -0.64363929, d2 = 0.08985247;
    const double ln3 = std::log(3.0);
    double g = 0.0;
    if (t3 > 0.0) {
        const double z = 1.0 - t3;
        g = (-1.0 + z * (c1 + z * (c2 + z * c3))) / (1.0 + z * (d1 + z * d2));
    } else {
        // Two approximations, one for each sign of t3. Below -0.97 the polynomial is replaced by
        // the limiting form in log(1 + t3), since k grows without bound as t3 nears -1.
        g = (a0 + t3 * (a1 + t3 * (a2 + t3 * (a3 + t3 * a4)))) / (1.0 + t3 * (b1 + t3 * (b2 + t3 * b3)));
        if (t3 <= -0.97) g = 1.0 - std::log(1.0 + t3) / ln2;
    }
    // The equation solved is (1 - 3^-k) / (1 - 2^-k) = (t3 + 3) / 2. For t3 = -1/3 the right side
    // is 4/3, and k = 1 gives (2/3) / (1/2) = 4/3.
    const double t0 = (t3 + 3.0) * 0.5;
    for (int iteration = 0; iteration < 50; ++iteration) {
        if (std::fabs(g) < 1e-7) break;  // tau3 is smooth through 0; the approximation is exact enough there
        const double x2 = std::pow(2.0, -g);
        const double x3 = std::pow(3.0, -g);
        const double xx2 = 1.0 - x2;
        const double xx3 = 1.0 - x3;
        const double t = xx3 / xx2;
        // The quotient rule on xx3 / xx2; at k = 0 both this and the ratio itself are 0 / 0, so
        // the test at the top of the loop must stay ahead of them.
        const double derivative = (xx2 * x3 * ln3 - xx3 * x2 * ln2) / (xx2 * xx2);
        const double step = (t - t0) / derivative;
        g -= step;
        if (std::fabs(step) <= 1e-9) break;
    }
    return g;
}
bool gev_from_lmoments(double l1, double l2, double t3, Parameters& p, std::string& message) {
    if (!(t3 > -1.0 && t3 < 1.0)) {
        message = "|t3| >= 1 is beyond the generalized extreme-value distribution's range";
        return false;
    }
    const double g = gev_shape(t3);
    // Uses the same limit of 1e-7 at which gev_shape stops iterating. Within it the formulas below
    // would divide one vanishing number by another, so the Gumbel is fitted and k set to exactly
    // 0, which the other functions recognise.
    if (std::fabs(g) < 1e-7) {
        const double alpha = l2 / ln2;
        p.value = {l1 - euler * alpha, alpha, 0.0};
        return true;
    }
    // t3 < 1 keeps k above -1, so 1 + g is positive and the exponential of log_gamma is Gamma with
    // its right sign.
    const double gam = std::exp(special::log_gamma(1.0 + g));
    const double alpha = l2 * g / (gam * (1.0 - std::pow(2.0, -g)));
    // The mean of a GEV is xi + alpha * (1 - Gamma(1 + k)) / k; solved for xi. The order alpha
    // first, then xi, is needed.
    p.value = {l1 - alpha * (1.0 - gam) / g, alpha, g};
    return true;
}
bool gev_lmom(const Sample& s, Parameters& p, std::string& message) {
    return gev_from_lmoments(s.lmom.l1, s.lmom.l2, s.lmom.t3, p, message);
}

// --- generalized logistic: xi alpha k

double glo_cdf(const Parameters& p, double x) {
    const double y = reduced_variate(p, x);
    return std::isnan(y) ? outside(p, x) : 1.0 / (1.0 + std::exp(-y));
}
double glo_quantile(const Parameters& p, double f) {
    return p0(p) + p1(p) * shape_transform(p2(p), std::log(f / (1.0 - f)));
}
double glo_log_pdf(const Parameters& p, double x) {
    const double y = reduced_variate(p, x);
    if (std::isnan(y) || !positive_scale(p)) return -infinity;
    return -std::log(p1(p)) - (1.0 - p2(p)) * y - 2.0 * std::log1p(std::exp(-y));
}
bool glo_lmom(const Sample& s, Parameters& p, std::string& message) {
    // For the generalized logistic t3 is exactly -k, so the shape needs neither an approximation
    // nor an iteration.
    const double k = -s.lmom.t3;
    if (!(std::fabs(k) < 1.0)) {
        message = "|t3| >= 1 is beyond the generalized logistic's range";
        return false;
    }
    // sin(k pi) / (k pi) tends to 1 and the shift of the location to 0; evaluated directly near k
    // = 0 the shift would be the difference of two very large numbers.
    if (std::fabs(k) <= 1e-6) {
        p.value = {s.lmom.l1, s.lmom.l2, 0.0};
        return true;
    }
    const double kk = k * pi;
    const double alpha = s.lmom.l2 * std::sin(kk) / kk;
    p.value = {s.lmom.l1 - alpha * (1.0 / k - pi / std::sin(kk)), alpha, k};
    return true;
}

// --- generalized Pareto: xi alpha k, lower bound xi

double gpa_cdf(const Parameters& p, double x) {
    if (x < p0(p)) return 0.0;
    const double y = reduced_variate(p, x);
    // Past the test above, x is at or beyond xi, so a NaN from ordinary numbers can only mean x
    // lies at or past the upper bound that k > 0 gives: probability 1.
    return std::isnan(y) ? 1.0 : -std::expm1(-y);
}
double gpa_quantile(const Parameters& p, double f) { return p0(p) + p1(p) * shape_transform(p2(p), -std::log1p(-f)); }
double gpa_log_pdf(const Parameters& p, double x) {
    const double y = reduced_variate(p, x);
    if (x < p0(p) || std::isnan(y) || !positive_scale(p)) return -infinity;
    return -std::log(p1(p)) - (1.0 - p2(p)) * y;
}
bool gpa_lmom(const Sample& s, Parameters& p, std::string& message) {
    if (!(std::fabs(s.lmom.t3) < 1.0)) {
        message = "|t3| >= 1 is beyond the generalized Pareto's range";
        return false;
    }
    // Closed formulas throughout. At t3 = 1/3 they give k = 0, alpha = 2 l2 and xi = l1 - 2 l2,
    // the same as exp_lmom.
    const double k = (1.0 - 3.0 * s.lmom.t3) / (1.0 + s.lmom.t3);
    p.value = {s.lmom.l1 - (2.0 + k) * s.lmom.l2, (1.0 + k) * (2.0 + k) * s.lmom.l2, k};
    return true;
}

// --- Weibull: zeta beta delta, the GEV of -X

double wei_cdf(const Parameters& p, double x) {
    if (!(x > p0(p))) return 0.0;
    return -std::expm1(-std::pow((x - p0(p)) / p1(p), p2(p)));
}
double wei_quantile(const Parameters& p, double f) { return p0(p) + p1(p) * std::pow(-std::log1p(-f), 1.0 / p2(p)); }
double wei_log_pdf(const Parameters& p, double x) {
    if (!(x > p0(p)) || !positive_scale(p) || !(p2(p) > 0.0)) return -infinity;
    const double y = (x - p0(p)) / p1(p);
    return std::log(p2(p) / p1(p)) + (p2(p) - 1.0) * std::log(y) - std::pow(y, p2(p));
}
bool wei_lmom(const Sample& s, Parameters& p, std::string& message) {
    Parameters g;
    // Negating X changes the sign of l1 and of t3 but not of l2. The GEV of -X has an upper bound
    // xi + alpha / k when k > 0, which becomes the lower bound zeta = -xi - alpha / k of X; then
    // beta = alpha / k and delta = 1 / k. With k <= 0 there is no such bound, and the fit is
    // refused.
    if (!gev_from_lmoments(-s.lmom.l1, s.lmom.l2, -s.lmom.t3, g, message)) return false;
    if (!(p2(g) > 0.0)) {
        message = "t3 >= 0.1699 (the Gumbel's) gives no Weibull with a lower bound";
        return false;
    }
    const double beta = p1(g) / p2(g);
    p.value = {-p0(g) - beta, beta, 1.0 / p2(g)};
    return true;
}

// --- exponential: xi alpha

double exp_cdf(const Parameters& p, double x) { return x > p0(p) ? -std::expm1(-(x - p0(p)) / p1(p)) : 0.0; }
double exp_quantile(const Parameters& p, double f) { return p0(p) - p1(p) * std::log1p(-f); }
double exp_log_pdf(const Parameters& p, double x) {
    if (x < p0(p) || !positive_scale(p)) return -infinity;
    return -std::log(p1(p)) - (x - p0(p)) / p1(p);
}
bool exp_lmom(const Sample& s, Parameters& p, std::string&) {
    // An exponential has l2 = alpha / 2 and mean xi + alpha. The lower bound is free, so it can
    // come out negative.
    p.value = {s.lmom.l1 - 2.0 * s.lmom.l2, 2.0 * s.lmom.l2};
    return true;
}
bool exp_mom(const Sample& s, Parameters& p, std::string&) {
    p.value = {s.mom.mean - s.mom.sd, s.mom.sd};
    return true;
}

// --- kappa: xi alpha k h

double kap_cdf(const Parameters& p, double x) {
    const double k = p2(p);
    const double h = p.value[3];
    double y = (x - p0(p)) / p1(p);
    if (k != 0.0) {
        const double arg = 1.0 - k * y;
        // Outside the bound set by k: a lower bound for k < 0, hence 0, and an upper one for k >
        // 0, hence 1. The small positive limit keeps the logarithm below finite.
        if (!(arg > 1e-300)) return k < 0.0 ? 0.0 : 1.0;
        y = -std::log(arg) / k;
    }
    // Two transforms in turn: after the first, y = (1 - k (x - xi) / alpha)^(1/k); the second
    // turns it into F = (1 - h y)^(1/h), or exp(-y) at h = 0. When h > 0, an h * y of 1 or more
    // lies below the lower end of the support.
    y = std::exp(-y);
    if (h != 0.0) {
        const double arg = 1.0 - h * y;
        if (!(arg > 1e-300)) return 0.0;
        y = -std::log(arg) / h;
    }
    return std::exp(-y);
}
double kap_quantile(const Parameters& p, double f) {
    const double h = p.value[3];
    // kap_cdf undone from the outside in: first (1 - F^h) / h, whose limit at h = 0 is -log F,
    // then the GEV's transform of its negative logarithm. expm1 keeps the digits when h * y is
    // small.
    double y = -std::log(f);
    if (h != 0.0) y = -std::expm1(-h * y) / h;
    return p0(p) + p1(p) * shape_transform(p2(p), -std::log(y));
}
double kap_log_pdf(const Parameters& p, double x) {
    const double k = p2(p);
    const double h = p.value[3];
    const double f = kap_cdf(p, x);
    const double y = (x - p0(p)) / p1(p);
    const double arg = 1.0 - k * y;
    if (!(f > 0.0) || !(f < 1.0) || !(arg > 0.0) || !positive_scale(p)) return -infinity;
    return -std::log(p1(p)) + (1.0 / k - 1.0) * std::log(arg) + (1.0 - h) * std::log(f);
}

// Hosking's Newton-Raphson on (tau3, tau4) as functions of (k, h), from the
// generalized Pareto's k and h = 1.001, iterated until both are within 1e-10
// (his 1e-6 leaves xi and alpha uncertain in their fifth decimal).
struct KappaRatios {
    double u1, lambda2, tau3, tau4;
    std::array<double, 4> u;
};
bool kappa_ratios(double g, double h, KappaRatios& r) {
    for (int j = 1; j <= 4; ++j) {
        const double jj = static_cast<double>(j);
        // Each u_j is a ratio of gamma functions with a different form for each sign of h. The
        // ratio goes through log_gamma because the separate factors can overflow where their
        // quotient does not.
        r.u[static_cast<std::size_t>(j - 1)] =
            h > 0.0 ? std::exp(special::log_gamma(jj / h) - special::log_gamma(jj / h + 1.0 + g))
                    : std::exp(special::log_gamma(-jj / h - g) - special::log_gamma(-jj / h + 1.0));
    }
    const auto& u = r.u;
    r.u1 = u[0];
    r.lambda2 = u[0] - 2.0 * u[1];
    // Returns false where the ratios cannot be formed, so that the caller stops with a message
    // instead of carrying NaN into its steps.
    if (r.lambda2 == 0.0 || !std::isfinite(r.lambda2)) return false;
    r.tau3 = (-u[0] + 6.0 * u[1] - 6.0 * u[2]) / r.lambda2;
    r.tau4 = (u[0] - 12.0 * u[1] + 30.0 * u[2] - 20.0 * u[3]) / r.lambda2;
    return std::isfinite(r.tau3) && std::isfinite(r.tau4);
}
// The derivatives of u_j in g and in h.
void kappa_derivatives(double g, double h, const KappaRatios& r, std::array<double, 4>& ug, std::array<double, 4>& uh) {
    // Differentiating the exponent gives digamma factors. h enters through j / h, whose derivative
    // brings the factor j / h^2, and ug is used again within uh; so ug[i] must be set before
    // uh[i].
    const double rhh = 1.0 / (h * h);
    for (int j = 1; j <= 4; ++j) {
        const auto i = static_cast<std::size_t>(j - 1);
        const double jj = static_cast<double>(j);
        if (h > 0.0) {
            ug[i] = -r.u[i] * special::digamma(jj / h + 1.0 + g);
            uh[i] = jj * rhh * (-ug[i] - r.u[i] * special::digamma(jj / h));
        } else {
            ug[i] = -r.u[i] * special::digamma(-jj / h - g);
            uh[i] = jj * rhh * (-ug[i] - r.u[i] * special::digamma(-jj / h + 1.0));
        }
    }
}
bool kap_lmom(const Sample& s, Parameters& p, std::string& message) {
    const double t3 = s.lmom.t3;
    const double t4 = s.lmom.t4;
    // t4 can never be below (5 t3^2 - 1) / 4 for any distribution. With t3 = 0 the kappa is thus
    // left with t4 between -1/4 and 1/6, the upper end being the logistic's, tested next.
    if (!(s.lmom.l2 > 0.0) || !(std::fabs(t3) < 1.0) || !(std::fabs(t4) < 1.0) || t4 <= (5.0 * t3 * t3 - 1.0) / 4.0) {
        message = "the L-moments lie outside what any distribution can take";
        return false;
    }
    if (t4 >= (5.0 * t3 * t3 + 1.0) / 6.0) {
        message = "t4 lies on or above the generalized logistic's curve, beyond what the kappa can take";
        return false;
    }
    // The shape that matches t3 exactly for a generalized Pareto, which is the kappa with h = 1;
    // only t4 is then off at the start.
    double g = (1.0 - 3.0 * t3) / (1.0 + t3);
    double h = 1.001;
    double z = g - 0.725 * h;
    double xg = g, xh = h, xz = z, del1 = 0.0, del2 = 0.0, xdist = 10.0;
    KappaRatios r{};
    for (int iteration = 0; iteration < 20; ++iteration) {
        double dist = 0.0;
        int reduction = 0;
        // Takes a step only if it brings the larger of the two errors down. Otherwise the step is
        // halved from the last accepted point (xg, xh) and tried again, up to ten times. The first
        // pass has no step yet; its starting distance of 10 is meant to be beaten at once.
        for (; reduction < 10; ++reduction) {
            if (g > 53.0 || !kappa_ratios(g, h, r)) {
                message = "the kappa's iteration left the range of the gamma function";
                return false;
            }
            dist = std::max(std::fabs(r.tau3 - t3), std::fabs(r.tau4 - t4));
            if (dist < xdist) break;
            del1 *= 0.5;
            del2 *= 0.5;
            g = xg - del1;
            h = xh - del2;
        }
        if (reduction == 10) {
            message = "the kappa's iteration made no progress";
            return false;
        }
        if (dist < 1e-10) {
            const double lg = special::log_gamma(1.0 + g);
            const double lhh = (1.0 + g) * std::log(std::fabs(h));
            // Both exponents are tested before exp is taken, so overflow is reported as a failed
            // fit rather than stored as infinite parameters.
            if (lg > 170.0 || lhh > 170.0) {
                message = "the kappa's parameters overflow";
                return false;
            }
            const double gam = std::exp(lg);
            const double hh = std::exp(lhh);
            // The iteration matched only the two ratios, which do not depend on location or scale.
            // With k and h known, l2 fixes alpha and then l1 fixes xi.
            const double alpha = s.lmom.l2 * g * hh / (r.lambda2 * gam);
            p.value = {s.lmom.l1 - alpha / g * (1.0 - gam * r.u1 / hh), alpha, g, h, 0.0};
            return true;
        }
        // The accepted point is kept before a new step is made; halving the step and pulling it
        // back inside the parameter space both start from it.
        xg = g;
        xh = h;
        xz = z;
        xdist = dist;
        std::array<double, 4> ug{}, uh{};
        kappa_derivatives(g, h, r, ug, uh);
        const double dl2g = ug[0] - 2.0 * ug[1];
        const double dl2h = uh[0] - 2.0 * uh[1];
        const double dl3g = -ug[0] + 6.0 * ug[1] - 6.0 * ug[2];
        const double dl3h = -uh[0] + 6.0 * uh[1] - 6.0 * uh[2];
        const double dl4g = ug[0] - 12.0 * ug[1] + 30.0 * ug[2] - 20.0 * ug[3];
        const double dl4h = uh[0] - 12.0 * uh[1] + 30.0 * uh[2] - 20.0 * uh[3];
        // The quotient rule: tau3 = lambda3 / lambda2, so its derivative is (dlambda3 - tau3 *
        // dlambda2) / lambda2, and likewise for tau4.
        const double d11 = (dl3g - r.tau3 * dl2g) / r.lambda2;
        const double d12 = (dl3h - r.tau3 * dl2h) / r.lambda2;
        const double d21 = (dl4g - r.tau4 * dl2g) / r.lambda2;
        const double d22 = (dl4h - r.tau4 * dl2h) / r.lambda2;
        const double det = d11 * d22 - d12 * d21;
        const double e1 = r.tau3 - t3;
        const double e2 = r.tau4 - t4;
        // The 2 by 2 Newton system solved by Cramer's rule. The steps are subtracted, so del1 and
        // del2 are positive when k and h are to fall.
        del1 = (e1 * d22 - e2 * d12) / det;
        del2 = (-e1 * d21 + e2 * d11) / det;
        g = xg - del1;
        h = xh - del2;
        z = g - 0.725 * h;
        // Back inside the parameter space, by 0.8 of the way to its edge.
        double factor = 1.0;
        // From xg = 0 a step del1 = 2 would land on g = -2. The factor is 0.8 * 1 / 2 = 0.4, and g
        // becomes -0.8, still above -1. Both components shrink by the smallest factor found, which
        // keeps the direction of the step.
        if (g <= -1.0) factor = 0.8 * (xg + 1.0) / del1;
        if (h <= -1.0) factor = std::min(factor, 0.8 * (xh + 1.0) / del2);
        if (z <= -1.0) factor = std::min(factor, 0.8 * (xz + 1.0) / (xz - z));
        if (h <= 0.0 && g * h <= -1.0) factor = std::min(factor, 0.8 * (xg * xh + 1.0) / (xg * xh - g * h));
        if (factor != 1.0) {
            del1 *= factor;
            del2 *= factor;
            g = xg - del1;
            h = xh - del2;
            z = g - 0.725 * h;
        }
    }
    message = "the kappa's iteration did not converge";
    return false;
}

// --- Wakeby: xi alpha beta gamma delta

double wak_quantile(const Parameters& p, double f) {
    // Works in z = -log(1 - F), where the two terms become (1 - exp(-beta z)) / beta and
    // (exp(delta z) - 1) / delta. Each tends to z as its shape tends to 0, which is the case
    // chosen for an exact 0.
    const double z = -std::log1p(-f);
    const double beta = p2(p);
    const double delta = p.value[4];
    const double first = beta == 0.0 ? z : -std::expm1(-beta * z) / beta;
    const double second = delta == 0.0 ? z : std::expm1(delta * z) / delta;
    return p0(p) + p1(p) * first + p.value[3] * second;
}
// x(z) rises with z = -log(1 - F): bisection on z.
double wak_reduced(const Parameters& p, double x) {
    double low = 0.0;
    double high = 745.0;
    // The quantile has no closed inverse. The bracket is halved until its width is 1e-15 of its
    // upper end, and the cap of 200 steps ends the loop even if that is not reached.
    for (int step = 0; step < 200 && high - low > 1e-15 * high; ++step) {
        const double middle = 0.5 * (low + high);
        if (wak_quantile(p, -std::expm1(-middle)) < x) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return 0.5 * (low + high);
}
double wak_cdf(const Parameters& p, double x) {
    if (!(x > p0(p))) return 0.0;
    // The bisection gives z, and F = 1 - exp(-z); expm1 keeps the digits of a small probability.
    return -std::expm1(-wak_reduced(p, x));
}
double wak_log_pdf(const Parameters& p, double x) {
    if (!(x > p0(p))) return -infinity;
    const double z = wak_reduced(p, x);
    // slope is dx/dz, the derivative of the quantile in z. As F = 1 - exp(-z), the density is
    // exp(-z) / slope, whose logarithm is returned. A slope that is not positive has no density.
    const double slope = p1(p) * std::exp(-p2(p) * z) + p.value[3] * std::exp(p.value[4] * z);
    if (!(slope > 0.0)) return -infinity;
    return -std::log(slope) - z;
}
// Hosking's: xi free, then xi = 0, then the generalized Pareto.
struct WakebyRoots {
    bool found;
    double b, d;
};
WakebyRoots wakeby_roots(double n1, double n2, double n3, double c1, double c2, double c3) {
    // beta and -delta are the two roots of one quadratic, formed from two linear relations among
    // the L-moments. The larger root is taken as beta. Complex roots mean that no such Wakeby
    // exists.
    const double xa = n2 * c3 - c2 * n3;
    const double xb = n1 * c3 - c1 * n3;
    const double xc = n1 * c2 - c1 * n2;
    const double disc = xb * xb - 4.0 * xa * xc;
    if (disc < 0.0) return {false, 0.0, 0.0};
    const double root = std::sqrt(disc);
    const double root1 = 0.5 * (-xb + root) / xa;
    const double root2 = 0.5 * (-xb - root) / xa;
    const double b = std::max(root1, root2);
    const double d = -std::min(root1, root2);
    // delta must stay below 1, for at 1 the mean is infinite and the 1 - d in the caller's
    // formulas vanishes.
    return {d < 1.0, b, d};
}
bool wak_lmom(const Sample& s, Parameters& p, std::string& message) {
    const Lmoments& l = s.lmom;
    if (!(l.l2 > 0.0) || !(std::fabs(l.t3) < 1.0) || !(std::fabs(l.t4) < 1.0) || !(std::fabs(l.t5) < 1.0)) {
        message = "the L-moments lie outside what the Wakeby can take";
        return false;
    }
    // The ratios are turned back into l3, l4 and l5, since the relations below are linear in the
    // L-moments themselves.
    const double l1 = l.l1, l2 = l.l2, l3 = l.t3 * l2, l4 = l.t4 * l2, l5 = l.t5 * l2;
    WakebyRoots r = wakeby_roots(3 * l2 - 25 * l3 + 32 * l4,
                                 -3 * l2 + 5 * l3 + 8 * l4,
                                 3 * l2 + 5 * l3 + 2 * l4,
                                 7 * l2 - 85 * l3 + 203 * l4 - 125 * l5,
                                 -7 * l2 + 25 * l3 + 7 * l4 - 25 * l5,
                                 7 * l2 + 5 * l3 - 7 * l4 - 5 * l5);
    if (r.found) {
        const double a = (1 + r.b) * (2 + r.b) * (3 + r.b) / (4 * (r.b + r.d)) * ((1 + r.d) * l2 - (3 - r.d) * l3);
        const double c = -(1 - r.d) * (2 - r.d) * (3 - r.d) / (4 * (r.b + r.d)) * ((1 - r.b) * l2 - (3 + r.b) * l3);
        // The conditions gamma >= 0 and alpha + gamma >= 0 are needed for a valid Wakeby: dx/dz at
        // z = 0 is alpha + gamma, and a negative value would make the quantile fall there. Roots
        // that fail them go on to the next attempt.
        if (c >= 0.0 && a + c >= 0.0) {
            p.value = {l1 - a / (1 + r.b) - c / (1 - r.d), a, r.b, c, r.d};
            return true;
        }
    }
    // With the lower bound fixed at 0 there is one unknown fewer, so l1 joins the relations and l5
    // is no longer used.
    r = wakeby_roots(4 * l1 - 11 * l2 + 9 * l3,
                     -l2 + 3 * l3,
                     l2 + l3,
                     10 * l1 - 29 * l2 + 35 * l3 - 16 * l4,
                     -l2 + 5 * l3 - 4 * l4,
                     l2 - l4);
    if (r.found) {
        const double a = (1 + r.b) * (2 + r.b) / (r.b + r.d) * (l1 - (2 - r.d) * l2);
        const double c = -(1 - r.d) * (2 - r.d) / (r.b + r.d) * (l1 - (2 + r.b) * l2);
        if (c >= 0.0 && a + c >= 0.0) {
            p.value = {0.0, a, r.b, c, r.d};
            // Here and in the last resort below, message is set although the fit succeeds: it
            // tells which simpler form was taken, so a message alone does not mean failure.
            message = "no Wakeby matches the five L-moments with a free lower bound: its lower bound is 0";
            return true;
        }
    }
    // The same formulas as gpa_lmom, matching only l1, l2 and t3; the Wakeby with gamma = delta =
    // 0 is a generalized Pareto with k = beta.
    const double b = (1 - 3 * l.t3) / (1 + l.t3);
    p.value = {l1 - (2 + b) * l2, (1 + b) * (2 + b) * l2, b, 0.0, 0.0};
    message = "no Wakeby matches the L-moments: the generalized Pareto (gamma = delta = 0) is fitted instead";
    return true;
}

// --- three-parameter fits by moments: the shape solves the skew

// The moments of W = B^k from g_j = E[W^j].
Moments power_moments(double g1, double g2, double g3) {
    // The variance and the third central moment from the raw moments, the latter as g3 - 3 g1 g2 +
    // 2 g1^3, divided by sd^3 for the skew.
    const double variance = g2 - g1 * g1;
    return {g1, std::sqrt(variance), (g3 - 3.0 * g1 * g2 + 2.0 * g1 * g1 * g1) / (variance * std::sqrt(variance))};
}

// The moments of (1 - W) / k, the reduced variate of GEV, GLO and GPA.
Moments reduced_moments(double k, double g1, double g2, double g3) {
    const Moments w = power_moments(g1, g2, g3);
    // Dividing by k scales the sd by 1 / |k|. The minus sign before W reverses the skew when k >
    // 0, and a negative k reverses it back.
    return {(1.0 - g1) / k, w.sd / std::fabs(k), k > 0.0 ? -w.skew : w.skew};
}

// GEV: B = -log F is exponential, E[B^(jk)] = Gamma(1 + jk).
Moments gev_moments(double k) {
    // The general form divides by k, so the standard Gumbel's mean, sd and skew stand in at k = 0.
    if (k == 0.0) return {euler, pi / std::sqrt(6.0), 1.1395470994046487};
    return reduced_moments(k,
                           std::exp(special::log_gamma(1.0 + k)),
                           std::exp(special::log_gamma(1.0 + 2.0 * k)),
                           std::exp(special::log_gamma(1.0 + 3.0 * k)));
}

// GLO: B = (1 - F) / F, E[B^(jk)] = pi jk / sin(pi jk).
Moments glo_moments(double k) {
    if (k == 0.0) return {0.0, pi / std::sqrt(3.0), 0.0};
    // Finite and positive for j = 3 only while 3 |k| < 1, which is why glo_mom searches between
    // -0.33 and 0.33.
    const auto g = [&](double j) { return pi * j * k / std::sin(pi * j * k); };
    return reduced_moments(k, g(1.0), g(2.0), g(3.0));
}

// GPA: B = 1 - F is uniform, E[B^(jk)] = 1 / (1 + jk).
Moments gpa_moments(double k) {
    // At k = 0 this is the standard exponential: mean 1, sd 1, skew 2.
    if (k == 0.0) return {1.0, 1.0, 2.0};
    return reduced_moments(k, 1.0 / (1.0 + k), 1.0 / (1.0 + 2.0 * k), 1.0 / (1.0 + 3.0 * k));
}

// Weibull: X = B^(1 / delta) with B exponential.
Moments wei_moments(double delta) {
    return power_moments(std::exp(special::log_gamma(1.0 + 1.0 / delta)),
                         std::exp(special::log_gamma(1.0 + 2.0 / delta)),
                         std::exp(special::log_gamma(1.0 + 3.0 / delta)));
}

struct ShapeRange {
    double low, high;
};

// The shape whose skew is the sample's, by TOMS 748 over the range where
// the third moment exists; then location and scale from the mean and sd.
bool fit_shape_by_moments(
    const Sample& s, Moments (*standard)(double shape), ShapeRange range, Parameters& p, std::string& message) {
    // Skew does not depend on location or scale, so it fixes the shape alone. For mean 100, sd 20
    // and skew 2 the generalized Pareto's shape is 0; the standard mean and sd are both 1, so
    // scale = 20 and location = 80, as exp_mom gives.
    const double target = s.mom.skew;
    const auto excess = [&](double shape) { return standard(shape).skew - target; };
    const double low = excess(range.low);
    const double high = excess(range.high);
    // A root is bracketed only if the excess has opposite signs, or is 0, at the ends of the
    // range. The negation also refuses a NaN skew, as of a constant series.
    if (!(low * high <= 0.0)) {
        message = "the sample's skew is beyond what the distribution can take";
        return false;
    }
    double shape = 0.0;
    try {
        std::uintmax_t iterations = 100;
        // The solver gets the end values already computed, stops when the bracket agrees to 45
        // bits, and evaluates at most 100 more times. What it throws becomes a message here, so
        // the fit reports failure in the same way as the others.
        const auto bracket = boost::math::tools::toms748_solve(
            excess, range.low, range.high, low, high, boost::math::tools::eps_tolerance<double>(45), iterations);
        shape = 0.5 * (bracket.first + bracket.second);
    } catch (const std::exception&) {
        message = "the shape that gives the sample's skew was not found";
        return false;
    }
    const Moments m = standard(shape);
    const double scale = s.mom.sd / m.sd;
    p.value = {s.mom.mean - scale * m.mean, scale, shape};
    return true;
}

bool gev_mom(const Sample& s, Parameters& p, std::string& message) {
    // The third moment of a GEV needs 1 + 3k > 0, so the range starts just above -1/3; the same
    // holds for the generalized Pareto.
    return fit_shape_by_moments(s, gev_moments, {-0.33, 5.0}, p, message);
}
bool glo_mom(const Sample& s, Parameters& p, std::string& message) {
    return fit_shape_by_moments(s, glo_moments, {-0.33, 0.33}, p, message);
}
bool gpa_mom(const Sample& s, Parameters& p, std::string& message) {
    return fit_shape_by_moments(s, gpa_moments, {-0.33, 10.0}, p, message);
}
bool wei_mom(const Sample& s, Parameters& p, std::string& message) {
    return fit_shape_by_moments(s, wei_moments, {0.3, 50.0}, p, message);
}

using D = Distribution;
// clang-format off
const DistributionRow table[distribution_count] = {
  // id      name   title                          n  free parameters                                  positive log   shape cdf          quantile          log pdf          L-moments    moments   mle
    {D::nor, "nor", "normal",                      2, 0, {"mu", "sigma"},                            false, false, -1, nor_cdf, nor_quantile, nor_log_pdf, nor_lmom, nor_mom, true},
    {D::ln2, "ln2", "log-normal",                  3, 1, {"zeta", "mu", "sigma"},                    true,  false, -1, ln2_cdf, ln2_quantile, ln2_log_pdf, ln2_lmom, ln2_mom, true},
    {D::ln3, "ln3", "generalized normal",          3, 0, {"xi", "alpha", "k"},                       false, false,  2, ln3_cdf, ln3_quantile, ln3_log_pdf, ln3_lmom, ln3_mom, true},
    {D::gam, "gam", "gamma",                       2, 0, {"alpha", "beta"},                          true,  false, -1, gam_cdf, gam_quantile, gam_log_pdf, gam_lmom, gam_mom, true},
    {D::pe3, "pe3", "Pearson type III",            3, 0, {"mu", "sigma", "gamma"},                   false, false,  2, pe3_cdf, pe3_quantile, pe3_log_pdf, pe3_lmom, pe3_mom, true},
    {D::lp3, "lp3", "log-Pearson type III",        3, 0, {"mu", "sigma", "gamma"},                   true,  true,   2, lp3_cdf, lp3_quantile, lp3_log_pdf, lp3_lmom, lp3_mom, true},
    {D::gum, "gum", "Gumbel",                      2, 0, {"xi", "alpha"},                            false, false, -1, gum_cdf, gum_quantile, gum_log_pdf, gum_lmom, gum_mom, true},
    {D::gev, "gev", "generalized extreme-value",   3, 0, {"xi", "alpha", "k"},                       false, false,  2, gev_cdf, gev_quantile, gev_log_pdf, gev_lmom, gev_mom, true},
    {D::glo, "glo", "generalized logistic",        3, 0, {"xi", "alpha", "k"},                       false, false,  2, glo_cdf, glo_quantile, glo_log_pdf, glo_lmom, glo_mom, true},
    {D::gpa, "gpa", "generalized Pareto",          3, 0, {"xi", "alpha", "k"},                       false, false,  2, gpa_cdf, gpa_quantile, gpa_log_pdf, gpa_lmom, gpa_mom, false},
    {D::wei, "wei", "Weibull",                     3, 0, {"zeta", "beta", "delta"},                  false, false,  2, wei_cdf, wei_quantile, wei_log_pdf, wei_lmom, wei_mom, true},
    {D::exp, "exp", "exponential",                 2, 0, {"xi", "alpha"},                            false, false, -1, exp_cdf, exp_quantile, exp_log_pdf, exp_lmom, exp_mom, false},
    {D::kap, "kap", "kappa",                       4, 0, {"xi", "alpha", "k", "h"},                  false, false,  2, kap_cdf, kap_quantile, kap_log_pdf, kap_lmom, nullptr, false},
    {D::wak, "wak", "Wakeby",                      5, 0, {"xi", "alpha", "beta", "gamma", "delta"},  false, false, -1, wak_cdf, wak_quantile, wak_log_pdf, wak_lmom, nullptr, false},
};
// clang-format on

}  // namespace

namespace {

// The shape whose inverse the fit's quantile would take, 0 when it takes none.
double inverse_gamma_shape(const Fit& fit) {
    // The limits must match those in gam_quantile and pe3_quantile: where these use the series or
    // the normal, no inverse is taken and a table would gain nothing. A Pearson III with skew 0.5
    // gives shape 4 / 0.25 = 16.
    const Parameters& p = fit.parameters;
    if (fit.distribution == Distribution::gam) return p0(p) > gam_series_shape ? 0.0 : p0(p);
    if (fit.distribution != Distribution::pe3 && fit.distribution != Distribution::lp3) return 0.0;
    if (std::fabs(p2(p)) < pe3_series_skew) return 0.0;
    return pe3_gamma(p).shape;
}

}  // namespace

DrawingTable drawing_table(const Fit& fit) {
    DrawingTable drawing;
    drawing.shape = inverse_gamma_shape(fit);
    // A fit that failed, a family without an inverse gamma, or fast paths switched off: the table
    // returns without coefficients, and the 480 inversions are not spent.
    if (!fast_paths_enabled || !fit.ok || !(drawing.shape > 0.0)) return drawing;
    drawing.coefficients = gamma_table_coefficients(drawing.shape);
    // One coefficient that is not finite would spoil its whole piece, so the table is used only
    // when all are finite; otherwise drawn_quantile takes the direct way.
    drawing.used = std::all_of(
        drawing.coefficients.begin(), drawing.coefficients.end(), [](double c) { return std::isfinite(c); });
    return drawing;
}

// As fitted_quantile: the conditional part, then the family's quantile with
// the table's P^-1 (Q^-1(a, F) is P^-1(a, Phi(-z))).
double drawn_quantile(const Fit& fit, const DrawingTable& drawing, double f) noexcept {
    if (!drawing.used) return fitted_quantile(fit, f);
    const double k = fit.kept_fraction;
    double g = f;
    // A share 1 - k of the probability lies at 0, and the fitted distribution covers the rest.
    // With k = 0.9, f = 0.05 returns 0, and f = 0.55 becomes g = 0.45 / 0.9 = 0.5, the median of
    // the fitted part.
    if (k < 1.0) {
        if (f <= 1.0 - k) return 0.0;
        g = (f - (1.0 - k)) / k;
    }
    const Parameters& p = fit.parameters;
    const double z = special::normal_quantile(g);
    if (fit.distribution == Distribution::gam) {
        const double y = tabled_standard_gamma_quantile(drawing, z);
        // Falls back with the original f, not g, since fitted_quantile does the conditional part
        // itself and would otherwise apply it twice.
        return std::isnan(y) ? fitted_quantile(fit, f) : p1(p) * y;
    }
    const Pe3Gamma gamma = pe3_gamma(p);
    const double y = tabled_standard_gamma_quantile(drawing, p2(p) > 0.0 ? z : -z);
    if (std::isnan(y)) return fitted_quantile(fit, f);
    // The same mapping from the standard gamma as in pe3_quantile. For lp3 the result is still in
    // log10 units and is raised to a power of 10 on the next line.
    const double x = p2(p) > 0.0 ? gamma.origin + gamma.scale * y : gamma.origin - gamma.scale * y;
    return fit.distribution == Distribution::lp3 ? std::pow(10.0, x) : x;
}

// The enumerator's value is the index, so the rows of the table must stand in the order of the
// enumerators, and a new distribution needs its row at the matching place.
const DistributionRow& row_of(Distribution distribution) noexcept { return table[static_cast<int>(distribution)]; }

// An exact, case-sensitive match on the short name, such as "gev"; nullptr for an unknown one,
// which the caller must test. The rows are static, so the pointer stays valid.
const DistributionRow* row_named(std::string_view name) noexcept {
    for (const DistributionRow& row : table) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

std::string_view method_name(Method method) noexcept {
    switch (method) {
    case Method::lmom: return "lmom";
    case Method::mom: return "mom";
    case Method::mle: return "mle";
    }
    // Reached only by a value outside the enumeration, as from a cast.
    return "";
}

// One year more than the distribution has free parameters.
int minimum_years(Distribution distribution) noexcept {
    // Parameters before first_free are fixed and not counted: the two-parameter log-normal has 3 -
    // 1 + 1 = 3 years, the GEV 4 and the Wakeby 6.
    const DistributionRow& row = row_of(distribution);
    return row.parameter_count - row.first_free + 1;
}

}  // namespace kolv::frequency
