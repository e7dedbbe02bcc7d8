// Sample L-moments from the unbiased probability-weighted moments, and the
// product moments with their small-sample adjustments.
#include <algorithm>
#include <cmath>

#include "frequency/frequency.h"
#include "frequency/special.h"

namespace kolv::frequency {

// b_r = n^-1 sum_j x_(j) (j-1)...(j-r) / ((n-1)...(n-r)), x ascending.
Lmoments sample_lmoments(const std::vector<double>& ascending) noexcept {
    const auto n = static_cast<double>(ascending.size());
    double b[5] = {};
    for (std::size_t index = 0; index < ascending.size(); ++index) {
        const double j = static_cast<double>(index) + 1.0;
        double weight = 1.0;
        for (int r = 0; r < 5; ++r) {
            b[r] += weight * ascending[index];
            const double rr = static_cast<double>(r);
            // Each pass multiplies in the next factor (j-r-1)/(n-r-1), so the weight for b_(r+1)
            // comes from that for b_r. With n = 3 the value at j = 2 has weights 1, 1/2, 0. Once
            // the divisor would reach zero the weight becomes 0, which leaves b_r at zero for r >=
            // n instead of dividing by zero.
            weight = n - rr - 1.0 > 0.0 ? weight * (j - rr - 1.0) / (n - rr - 1.0) : 0.0;
        }
    }
    for (double& moment : b) moment /= n;
    Lmoments l;
    l.l1 = b[0];
    l.l2 = 2.0 * b[1] - b[0];
    const double l3 = 6.0 * b[2] - 6.0 * b[1] + b[0];
    const double l4 = 20.0 * b[3] - 30.0 * b[2] + 12.0 * b[1] - b[0];
    const double l5 = 70.0 * b[4] - 140.0 * b[3] + 90.0 * b[2] - 20.0 * b[1] + b[0];
    // A ratio of order k needs k values: with fewer, its highest b is only the zero left by the
    // loop, so NaN marks it as undefined.
    l.t3 = ascending.size() >= 3 ? l3 / l.l2 : not_a_number;
    l.t4 = ascending.size() >= 4 ? l4 / l.l2 : not_a_number;
    l.t5 = ascending.size() >= 5 ? l5 / l.l2 : not_a_number;
    return l;
}

Moments sample_moments(const std::vector<double>& values) noexcept {
    const auto n = static_cast<double>(values.size());
    double sum = 0.0;
    for (const double x : values) sum += x;
    Moments m;
    m.mean = sum / n;
    double s2 = 0.0;
    double s3 = 0.0;
    for (const double x : values) {
        const double d = x - m.mean;
        s2 += d * d;
        s3 += d * d * d;
    }
    m.sd = std::sqrt(s2 / (n - 1.0));
    // For 0, 0, 3 the mean is 1, s2 = s3 = 6 and sd = sqrt(3), giving a skew of 1.732. Two values
    // give NaN, since n - 2 is zero.
    m.skew = n * s3 / ((n - 1.0) * (n - 2.0) * m.sd * m.sd * m.sd);
    return m;
}

Sample make_sample(std::vector<double> values) {
    Sample s;
    s.x = std::move(values);
    // sample_lmoments weights by rank, so x must be ascending before it is called.
    if (!std::is_sorted(s.x.begin(), s.x.end())) std::sort(s.x.begin(), s.x.end());
    s.lmom = sample_lmoments(s.x);
    s.mom = sample_moments(s.x);
    return s;
}

}  // namespace kolv::frequency
