// An exact reference for Fw.d of a 32-bit float, and for the float nearest to
// a decimal. Only integer arithmetic: no floating-point operation, no
// formatting library, never the conversion under test.
//
// A finite float is m * 2^E exactly (m < 2^24, E in -149..104), and
// |x| * 10^d, d <= 9, is formed in 64 bits:
// - |x| >= 2^30 > 10^9 has ten or more integer digits, so its text needs at
//   least 10 + 1 + d columns and overflows any w <= 10 (the descriptors
//   checked have w <= 9). Such a value is marked `huge` and its digits are
//   never formed.
// - Below 2^30 with E >= 0, m * 2^E * 10^d < 2^30 * 10^9 < 2^60.
// - With E < 0, m * 10^d < 2^24 * 10^9 < 2^54 is divided by 2^-E: quotient
//   and remainder by a shift and a mask. From a shift of 60 up, the quotient
//   is 0 and the remainder lies below half a unit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace exhaustive {

// A finite float as sign, integer significand and binary exponent.
struct ExactFloat {
    bool negative = false;
    std::uint32_t m = 0;  // 0 only for a zero
    std::int32_t E = 0;
};

// bits must not have all exponent bits set.
ExactFloat decompose(std::uint32_t bits);

// Where |x| * 10^d lies between two integers.
enum class Remainder { none, below_half, half, above_half };

// |x| * 10^d = whole + a fraction described by `remainder`.
struct ScaledValue {
    bool huge = false;  // |x| >= 2^30: `whole` is not formed
    std::uint64_t whole = 0;
    Remainder remainder = Remainder::none;
};

ScaledValue scale_by_power_of_ten(const ExactFloat& x, std::uint32_t d);

// The magnitude rounded to nearest; a half goes up (the caller decides what
// a half may become).
std::uint64_t rounded_magnitude(const ScaledValue& scaled);

// A field of at most 15 characters, kept without allocation so the full run
// stays fast.
struct FieldText {
    std::array<char, 16> chars{};
    std::size_t size = 0;

    std::string_view view() const { return {chars.data(), size}; }
    friend bool operator==(const FieldText& a, const FieldText& b) { return a.view() == b.view(); }
};

FieldText field_text(std::string_view text);

// The text of Fw.d for a nonzero value whose magnitude rounded at d
// decimals is `units` * 10^-d (or a huge one).
struct Layout {
    FieldText text;                   // w characters
    std::uint64_t columns = 0;        // the sign, digits and point it needs (a lower bound when huge)
    bool beyond_nine_digits = false;  // more than nine significant digits: the editing keeps only nine
};

Layout lay_out_fixed(bool negative, std::uint64_t units, bool huge, std::uint32_t w, std::uint32_t d);

// Fw.d of a zero of either sign.
FieldText lay_out_zero(std::uint32_t w, std::uint32_t d);

// Inf, -Inf, NaN, -NaN left-justified (asterisks when w is too narrow).
FieldText lay_out_special(std::uint32_t bits, std::uint32_t w);

// The bit pattern of the positive float nearest to numerator / denominator,
// ties to even. Both at least 1, below 2^40; the quotient within the normal
// range.
std::uint32_t nearest_float_bits(std::uint64_t numerator, std::uint64_t denominator);

std::uint64_t power_of_ten(std::uint32_t n);

}  // namespace exhaustive
