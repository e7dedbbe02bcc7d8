// The special functions the distributions need, from Boost.Math with a
// policy that returns NaN or infinity instead of throwing, and computes in
// double throughout.
#pragma once

#include <boost/math/policies/policy.hpp>
#include <boost/math/special_functions/digamma.hpp>
#include <boost/math/special_functions/erf.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <cmath>
#include <limits>
#include <numbers>

namespace kolv::frequency {
// NaN compares unequal even to itself, so test for it with std::isnan or std::isfinite, never with
// ==.
inline constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
inline constexpr double infinity = std::numeric_limits<double>::infinity();
}  // namespace kolv::frequency

namespace kolv::frequency::special {

using quiet =
    boost::math::policies::policy<boost::math::policies::domain_error<boost::math::policies::ignore_error>,
                                  boost::math::policies::pole_error<boost::math::policies::ignore_error>,
                                  boost::math::policies::overflow_error<boost::math::policies::ignore_error>,
                                  boost::math::policies::evaluation_error<boost::math::policies::ignore_error>,
                                  boost::math::policies::promote_double<false>>;

// Going through erfc keeps the lower tail's digits: at z = -10 it gives about 7.6e-24, where 0.5 *
// (1 + erf) would round to 0.
inline double normal_cdf(double z) noexcept { return 0.5 * boost::math::erfc(-z / std::numbers::sqrt2, quiet()); }

inline double normal_quantile(double f) noexcept {
    // The negated comparisons also catch NaN, which then fails the equality test and is returned
    // as NaN. Exactly 0 and 1 map to the infinite ends.
    if (!(f > 0.0)) return f == 0.0 ? -infinity : not_a_number;
    if (!(f < 1.0)) return f == 1.0 ? infinity : not_a_number;
    // erfc_inv takes arguments from 0 to 2, hence the doubling: f = 0.025 gives erfc_inv(0.05) =
    // 1.386 and so z = -1.96.
    return -std::numbers::sqrt2 * boost::math::erfc_inv(2.0 * f, quiet());
}

inline double gamma_p(double a, double x) noexcept { return boost::math::gamma_p(a, x, quiet()); }
// Complement of gamma_p, computed directly, so a small upper tail isn't lost as it would be in 1 -
// gamma_p.
inline double gamma_q(double a, double x) noexcept { return boost::math::gamma_q(a, x, quiet()); }
inline double gamma_p_inv(double a, double p) noexcept { return boost::math::gamma_p_inv(a, p, quiet()); }
// Takes the upper-tail probability itself; passing 1 - q to gamma_p_inv would round to 1 for q
// below about 1e-16.
inline double gamma_q_inv(double a, double q) noexcept { return boost::math::gamma_q_inv(a, q, quiet()); }
// Logarithm of the absolute value: for negative x the sign of gamma is dropped, as at x = -0.5,
// where gamma is -3.545 and the result 1.266.
inline double log_gamma(double x) noexcept { return boost::math::lgamma(x, quiet()); }
inline double digamma(double x) noexcept { return boost::math::digamma(x, quiet()); }
inline double erf(double x) noexcept { return boost::math::erf(x, quiet()); }
inline double erf_inv(double x) noexcept { return boost::math::erf_inv(x, quiet()); }

}  // namespace kolv::frequency::special
