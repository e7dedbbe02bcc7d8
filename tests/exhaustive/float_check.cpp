#include "float_check.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <span>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>

#include "float_reference.h"
#include "recordio/input_edit.h"
#include "recordio/output_edit.h"

namespace exhaustive {
namespace {

constexpr std::uint32_t exponent_mask = 0x7F80'0000U;
constexpr std::uint32_t sign_mask = 0x8000'0000U;
constexpr std::uint32_t magnitude_mask = 0x7FFF'FFFFU;

constexpr std::uint32_t positive_infinity = 0x7F80'0000U;
constexpr std::uint32_t negative_infinity = 0xFF80'0000U;
constexpr std::uint32_t positive_nan = 0x7FFF'FFFFU;
constexpr std::uint32_t negative_nan = 0xFFFF'FFFFU;

constexpr std::uint64_t pattern_count = std::uint64_t{1} << 32;
constexpr std::uint64_t chunk = std::uint64_t{1} << 16;

// Columns around the field that the editing must leave alone.
constexpr std::size_t guard = 8;
constexpr char untouched = '#';

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Edits x into a field of w columns inside a guarded buffer.
FieldText written_field(std::uint32_t bits, const Descriptor& descriptor, Tally& tally) {
    std::array<char, 16 + 2 * guard> buffer{};
    buffer.fill(untouched);
    const float x = std::bit_cast<float>(bits);
    recordio::edit_real_output(x, descriptor.d, std::span<char>(buffer.data() + guard, descriptor.w));
    for (std::size_t n = 0; n < buffer.size(); ++n) {
        const bool inside = n >= guard && n < guard + descriptor.w;
        if (inside == (buffer[n] == untouched)) {
            tally.fail(bits,
                       std::string(descriptor.name) + (inside ? " left column " : " wrote outside at ") +
                           std::to_string(n) + " of the guarded buffer");
        }
    }
    FieldText field;
    field.size = descriptor.w;
    std::copy_n(buffer.begin() + guard, descriptor.w, field.chars.begin());
    return field;
}

void require_asterisks_beyond_nine_digits(std::uint32_t bits,
                                          const Descriptor& descriptor,
                                          const Layout& layout,
                                          Tally& tally) {
    // The editing keeps only nine significant digits and writes zeros after
    // them; the reference holds all of them. That never shows while every
    // such text is wider than the field.
    if (layout.beyond_nine_digits && layout.columns <= descriptor.w) {
        tally.fail(bits, std::string(descriptor.name) + ": more than nine digits in a field that fits");
    }
}

bool is_asterisks(const FieldText& field) { return field.size > 0 && field.chars[0] == '*'; }

// The value a written field stands for, as the bits of the float nearest to
// it; false when the field is not a text the editing writes.
bool value_of_written_field(const FieldText& field, std::uint32_t d, std::uint32_t& bits) {
    std::string_view text = field.view();
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);

    std::string_view letters = text;
    while (!letters.empty() && letters.back() == ' ') letters.remove_suffix(1);
    if (letters == "Inf" || letters == "NaN") {
        const bool nan = letters == "NaN";
        bits = nan ? (negative ? negative_nan : positive_nan) : (negative ? negative_infinity : positive_infinity);
        return true;
    }

    // Digits, a point, then exactly d digits.
    std::uint64_t units = 0;
    std::size_t p = 0;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
        units = units * 10 + static_cast<std::uint64_t>(text[p] - '0');
        ++p;
    }
    if (p == text.size() || text[p] != '.' || text.size() - p - 1 != d) return false;
    for (++p; p < text.size(); ++p) {
        if (text[p] < '0' || text[p] > '9') return false;
        units = units * 10 + static_cast<std::uint64_t>(text[p] - '0');
    }
    if (units == 0) {
        bits = 0;  // no sign is written for zero, and the reading keeps none
        return true;
    }
    bits = nearest_float_bits(units, power_of_ten(d)) | (negative ? sign_mask : 0U);
    return true;
}

// Reads a written field back as the flow file reads a month, and expects
// the float nearest to its decimal text. The reading's fixed conversion is
// not correct rounding in general, but it is for these fields:
//
// A month field without asterisks is Inf/NaN (read back as the letters say)
// or a decimal u / 10^d, d = 1 or 2, u < 10^6. The reading collects c = u
// without its trailing zeros (at most 6 digits), and the exponent of c's
// last digit b - i is -2..4, so t = b + 56 - i is 54..60.
// - t >= 56, an integer: q = 4, P(4) = 1 and v = c * 10^k, k <= 4, is exact.
//   The one rounding to float is correct rounding.
// - t = 55 or 54, one or two decimals: q = 3, k = 13 or 12. c * 10^k =
//   (c * 5^k) * 2^k with c * 5^13 < 10^6 * 1.23e9 < 2^53, so it is exact, and
//   only the product with P(3) = 1e-14 (1 + d1) is rounded (1 + d2), each
//   |d| <= 2^-53: v = y (1 + eps) with y = c / 10^j (j = 1, 2) and
//   |eps| < 2^-51. float(v) differs from float(y) only if a midpoint M of
//   two adjacent floats lies between y and v. For y in [2^p, 2^(p+1)),
//   -7 <= p <= 16, the midpoints are the odd multiples of 2^(p-24), and
//   |y - M| = |c * 2^(24-p) - 10^j * odd| * 2^(p-24) / 10^j. If y is dyadic,
//   5^j divides c and y = (c / 5^j) / 2^j has at most 18 significant bits:
//   y is a float, and v, within 2^-51 of it, rounds to it. Otherwise the
//   integer in bars is not 0, so |y - M| >= 2^(p-24) / 100, relatively more
//   than 2^-25 / 100 > 2^-32 of y, far beyond eps. No midpoint lies between,
//   and since y is never a midpoint itself, ties do not arise.
// - b stays in -1..5 and v in 0.01..10^5: the range limits never act. The
//   sign is applied before the rounding, which is symmetric.
// - "0.00" has no significant digit and reads as +0.0; zero is written
//   without a sign, so +0.0 is the nearest float.
void read_back(
    std::uint32_t bits, const Descriptor& descriptor, const FieldText& field, DescriptorTally& counts, Tally& tally) {
    std::uint32_t expected = 0;
    if (!value_of_written_field(field, descriptor.d, expected)) {
        tally.fail(bits, std::string(descriptor.name) + " wrote " + quoted(field.view()) + ", not a decimal text");
        return;
    }
    ++counts.read_back;
    float value = std::bit_cast<float>(0x7FA0'0000U);
    const recordio::FieldCondition condition = recordio::read_real_field(field.view(), read_decimals, value);
    const auto got = std::bit_cast<std::uint32_t>(value);
    if (condition.code != 0 || got != expected) {
        tally.fail(bits,
                   std::string(descriptor.name) + " field " + quoted(field.view()) + " read back as " + hex(got) +
                       " (condition " + std::to_string(condition.code) + "), nearest float " + hex(expected));
    }
    float by_reference = std::bit_cast<float>(0x7FA0'0000U);
    const recordio::FieldCondition reference_condition =
        recordio::read_real_field_reference(field.view(), read_decimals, by_reference);
    if (!(reference_condition == condition) || std::bit_cast<std::uint32_t>(by_reference) != got) {
        tally.fail(bits,
                   std::string(descriptor.name) + " field " + quoted(field.view()) + " read back as " + hex(got) +
                       ", by the reference as " + hex(std::bit_cast<std::uint32_t>(by_reference)));
    }
}

std::string digits_text(const recordio::DecimalDigits& digits) {
    return quoted(std::string_view(digits.digits, static_cast<std::size_t>(digits.count))) + " e " +
           std::to_string(digits.e);
}

// The fast path's digits, where it gives them, against to_decimal_digits.
void compare_fast_path(std::uint32_t bits, const Descriptor& descriptor, DescriptorTally& counts, Tally& tally) {
    const float x = std::bit_cast<float>(bits);
    const auto d = static_cast<std::int32_t>(descriptor.d);
    recordio::DecimalDigits fast;
    if (!recordio::to_decimal_digits_fast_path(x, d, fast)) return;
    ++counts.fast_path;
    const recordio::DecimalDigits reference = recordio::to_decimal_digits(x, d);
    if (!(fast == reference)) {
        tally.fail(bits,
                   std::string(descriptor.name) + ": fast path digits " + digits_text(fast) + ", to_decimal_digits " +
                       digits_text(reference));
    }
}

void check_descriptor(std::uint32_t bits, std::size_t k, Tally& tally) {
    const Descriptor& descriptor = descriptors[k];
    DescriptorTally& counts = tally.per[k];
    const FieldText written = written_field(bits, descriptor, tally);

    auto differ = [&](std::string reference) {
        tally.differ(k, {k, bits, std::string(written.view()), std::move(reference)});
    };

    if ((bits & exponent_mask) == exponent_mask) {
        ++counts.inf_nan;
        const FieldText expected = lay_out_special(bits, descriptor.w);
        if (!(written == expected)) differ(std::string(expected.view()));
    } else {
        const ExactFloat x = decompose(bits);
        if (x.m == 0) {
            ++counts.zeros;
            const FieldText expected = lay_out_zero(descriptor.w, descriptor.d);
            if (!(written == expected)) differ(std::string(expected.view()));
        } else {
            ++counts.finite_nonzero;
            compare_fast_path(bits, descriptor, counts, tally);
            const ScaledValue scaled = scale_by_power_of_ten(x, descriptor.d);
            if (scaled.remainder == Remainder::half) {
                // Either neighbour is right; which one is the conversion's
                // own business, pinned by the unit tests.
                const Layout lower = lay_out_fixed(x.negative, scaled.whole, false, descriptor.w, descriptor.d);
                const Layout upper = lay_out_fixed(x.negative, scaled.whole + 1, false, descriptor.w, descriptor.d);
                require_asterisks_beyond_nine_digits(bits, descriptor, lower, tally);
                require_asterisks_beyond_nine_digits(bits, descriptor, upper, tally);
                if (upper.beyond_nine_digits) ++counts.beyond_nine_digits;
                if (lower.text == upper.text) {
                    if (!(written == lower.text)) differ(std::string(lower.text.view()));
                } else if (written == lower.text) {
                    ++counts.halfway_down;
                } else if (written == upper.text) {
                    ++counts.halfway_up;
                } else {
                    differ(quoted(lower.text.view()) + " or " + quoted(upper.text.view()));
                }
            } else {
                const Layout expected =
                    lay_out_fixed(x.negative, rounded_magnitude(scaled), scaled.huge, descriptor.w, descriptor.d);
                require_asterisks_beyond_nine_digits(bits, descriptor, expected, tally);
                if (expected.beyond_nine_digits) ++counts.beyond_nine_digits;
                if (!(written == expected.text)) differ(std::string(expected.text.view()));
            }
            if (is_asterisks(written)) ++counts.asterisks;
        }
    }

    if (read_back_descriptor[k] && !is_asterisks(written)) read_back(bits, descriptor, written, counts, tally);
}

std::string right_justified(std::string_view text, std::uint32_t w) {
    return std::string(w - text.size(), ' ') + std::string(text);
}

}  // namespace

void Tally::fail(std::uint32_t bits, std::string what) {
    ++failure_count;
    if (failures.size() < kept_failures) failures.push_back({bits, std::move(what)});
}

void Tally::differ(std::size_t descriptor, Difference difference) {
    DescriptorTally& counts = per[descriptor];
    ++counts.difference_count;
    if (counts.differences.size() < kept_differences) counts.differences.push_back(std::move(difference));
}

void Tally::merge(Tally&& other) {
    patterns += other.patterns;
    for (std::size_t k = 0; k < descriptor_count; ++k) {
        DescriptorTally& mine = per[k];
        DescriptorTally& theirs = other.per[k];
        mine.finite_nonzero += theirs.finite_nonzero;
        mine.zeros += theirs.zeros;
        mine.inf_nan += theirs.inf_nan;
        mine.asterisks += theirs.asterisks;
        mine.beyond_nine_digits += theirs.beyond_nine_digits;
        mine.halfway_down += theirs.halfway_down;
        mine.halfway_up += theirs.halfway_up;
        mine.read_back += theirs.read_back;
        mine.fast_path += theirs.fast_path;
        mine.difference_count += theirs.difference_count;
        for (Difference& difference : theirs.differences) {
            if (mine.differences.size() < kept_differences) mine.differences.push_back(std::move(difference));
        }
    }
    failure_count += other.failure_count;
    for (Failure& failure : other.failures) {
        if (failures.size() < kept_failures) failures.push_back(std::move(failure));
    }
}

void check_pattern(std::uint32_t bits, Tally& tally) {
    ++tally.patterns;
    for (std::size_t k = 0; k < descriptor_count; ++k) check_descriptor(bits, k, tally);
}

PatternSet::PatternSet(std::uint64_t stride, std::vector<std::uint32_t> extra)
    : stride_(stride), strided_((pattern_count + stride - 1) / stride), extra_(std::move(extra)) {
    std::sort(extra_.begin(), extra_.end());
    extra_.erase(std::unique(extra_.begin(), extra_.end()), extra_.end());
    std::erase_if(extra_, [stride](std::uint32_t bits) { return bits % stride == 0; });
}

std::uint32_t PatternSet::at(std::uint64_t index) const {
    if (index < strided_) return static_cast<std::uint32_t>(index * stride_);
    return extra_[index - strided_];
}

unsigned worker_threads() {
    for (const char* variable : {"KOLV_TEST_THREADS", "KOLV_CTEST_PROCESSORS"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr) continue;
        const unsigned long count = std::strtoul(value, nullptr, 10);
        if (count > 0 && count <= 4096) return static_cast<unsigned>(count);
    }
    return std::max(1U, std::thread::hardware_concurrency());
}

Tally check_patterns(const PatternSet& patterns, unsigned threads) {
    const unsigned workers = std::max(1U, threads);
    const std::uint64_t total = patterns.size();
    std::atomic<std::uint64_t> next{0};
    std::vector<Tally> tallies(workers);
    std::vector<std::thread> pool;
    pool.reserve(workers);
    for (unsigned n = 0; n < workers; ++n) {
        pool.emplace_back([&patterns, &next, total, &tally = tallies[n]] {
            for (;;) {
                const std::uint64_t first = next.fetch_add(chunk);
                if (first >= total) return;
                const std::uint64_t last = std::min(total, first + chunk);
                for (std::uint64_t i = first; i < last; ++i) check_pattern(patterns.at(i), tally);
            }
        });
    }
    for (std::thread& worker : pool) worker.join();
    Tally merged;
    for (Tally& tally : tallies) merged.merge(std::move(tally));
    return merged;
}

std::vector<std::uint32_t> special_patterns() {
    // Decimal values as numerator / denominator; the float nearest to each.
    struct Decimal {
        std::uint64_t numerator;
        std::uint64_t denominator;
    };
    const Decimal decimals[] = {
        {1, 100},       {5, 1000},       {15, 1000},       {55, 1000},         // rounding to 0.00, step-8 carries
        {1, 10},        {5, 100},        {95, 100},        {995, 1000},        // rounding to 0.0, carries to 1
        {995, 100},     {9995, 1000},    {9995, 100},      {99995, 1000},      // carries into a new digit
        {99995, 100},   {999995, 1000},  {999995, 100},    {9999995, 1000},    // 9999.995: F7.2 limit
        {10000, 1},     {9999995, 100},  {99999995, 1000}, {999999995, 1000},  // threshold, F7.1 and F9.2 limits
        {1000000, 1},   {10000000, 1},   {100000000, 1},   {1000000000, 1},    // nine digits and beyond
        {125, 1000},    {375, 1000},     {1000025, 100},   {1000075, 100},     // exact halves
        {4001425, 100}, {1234125, 1000}, {6542625, 1000},  {87625, 1000},
    };
    std::vector<std::uint32_t> centres = {
        0x0000'0000U,  // zero and the smallest subnormals
        0x0080'0000U,  // the smallest normal
        0x4E80'0000U,  // 2^30, where the reference stops forming digits
        0x7F7F'FFFFU,  // the largest finite
        0x7F80'0000U,  // infinity and the NaNs after it
        0x7FC0'0000U,  // the quiet NaN
        0x7FFF'FFFFU,  // the NaN the reading gives
    };
    for (const Decimal& decimal : decimals)
        centres.push_back(nearest_float_bits(decimal.numerator, decimal.denominator));

    constexpr std::uint32_t radius = 32;
    std::vector<std::uint32_t> patterns;
    for (const std::uint32_t centre : centres) {
        const std::uint32_t low = centre >= radius ? centre - radius : 0;
        const std::uint32_t high = std::min(magnitude_mask, centre + radius);
        for (std::uint32_t magnitude = low; magnitude <= high; ++magnitude) {
            patterns.push_back(magnitude);
            patterns.push_back(magnitude | sign_mask);
        }
    }
    return patterns;
}

std::vector<Difference> expected_differences() {
    struct Carry {
        std::uint32_t bits;
        const char* written;
        const char* reference;
    };
    const Carry carries[] = {
        {0x3C75'C28FU, "0.02", "0.01"},
        {0x3D61'47AEU, "0.06", "0.05"},
        {0xBC75'C28FU, "-0.02", "-0.01"},
        {0xBD61'47AEU, "-0.06", "-0.05"},
    };
    std::vector<Difference> expected;
    for (std::size_t k = 0; k < descriptor_count; ++k) {
        if (descriptors[k].d != 2) continue;
        for (const Carry& carry : carries) {
            expected.push_back({k,
                                carry.bits,
                                right_justified(carry.written, descriptors[k].w),
                                right_justified(carry.reference, descriptors[k].w)});
        }
    }
    return expected;
}

std::vector<Difference> differences_of(const Tally& tally) {
    std::vector<Difference> all;
    for (const DescriptorTally& counts : tally.per) {
        all.insert(all.end(), counts.differences.begin(), counts.differences.end());
    }
    std::sort(all.begin(), all.end(), [](const Difference& a, const Difference& b) {
        return std::tie(a.descriptor, a.bits) < std::tie(b.descriptor, b.bits);
    });
    return all;
}

std::vector<std::string> findings(const Tally& tally) {
    std::vector<std::string> lines;
    for (const Failure& failure : tally.failures) lines.push_back(hex(failure.bits) + ": " + failure.what);
    if (tally.failure_count > tally.failures.size()) {
        lines.push_back(std::to_string(tally.failure_count - tally.failures.size()) + " more failures");
    }

    const std::vector<Difference> found = differences_of(tally);
    const std::vector<Difference> expected = expected_differences();
    std::uint64_t found_count = 0;
    for (const DescriptorTally& counts : tally.per) found_count += counts.difference_count;
    if (found != expected || found_count != found.size()) {
        for (const Difference& difference : found) {
            const bool known = std::find(expected.begin(), expected.end(), difference) != expected.end();
            lines.push_back((known ? "expected, found: " : "unexpected: ") + describe(difference));
        }
        for (const Difference& difference : expected) {
            if (std::find(found.begin(), found.end(), difference) == found.end()) {
                lines.push_back("expected, missing: " + describe(difference));
            }
        }
        if (found_count > found.size()) {
            lines.push_back(std::to_string(found_count - found.size()) + " more differences");
        }
    }
    return lines;
}

std::string hex(std::uint32_t bits) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text(8, '0');
    for (std::size_t n = 0; n < 8; ++n) text[7 - n] = digits[(bits >> (4 * n)) & 0xFU];
    return text;
}

std::string describe(const Difference& difference) {
    return std::string(descriptors[difference.descriptor].name) + " " + hex(difference.bits) + " written " +
           quoted(difference.written) + ", reference " +
           (!difference.reference.empty() && difference.reference.front() == '\'' ? difference.reference
                                                                                  : quoted(difference.reference));
}

}  // namespace exhaustive
