// Editing of one value into an output field, and the decimal digits behind it.
//
// The decimal form of a float comes from a fixed procedure in double
// precision (to_decimal_digits). Its results are part of every ranked file,
// including how values exactly halfway between two decimals are rounded, so
// it is kept step for step and never replaced by a "better" conversion.
//
// Examples (· stands for a blank):
//   edit_real_output(1234.5678F, 2, field of 7)  -> "1234.57"
//   edit_real_output(0.125F, 2, field of 5)      -> "·0.12"   (tie seen exactly: even digit)
//   edit_real_output(87.625F, 2, field of 9)     -> "····87.63"
//   edit_real_output(-0.004F, 2, field of 7)     -> "···0.00" (no minus sign)
//   edit_real_output(10000.0F, 2, field of 7)    -> "*******"
//   edit_real_output(-INFINITY, 2, field of 9)   -> "-Inf·····"
//   edit_integer_output(-5, field of 4)          -> "··-5"
//   to_decimal_digits(10000.25F, 1)              -> {"100002", e = 5}
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace recordio {

// The significant digits of a rounded magnitude: 0.digits * 10^e.
struct DecimalDigits {
    char digits[9] = {};     // '0'..'9'; the first is never '0'
    std::int32_t count = 0;  // 0 when the value rounds to zero at d decimals
    std::int32_t e = 0;      // decimal exponent
    friend constexpr bool operator==(const DecimalDigits&, const DecimalDigits&) = default;
};

// The reference: x nonzero and finite, d from 0 to 255.
DecimalDigits to_decimal_digits(float x, std::int32_t d) noexcept;

// Fast path: sets `digits` to what to_decimal_digits(x, d) gives and returns
// true, or returns false where it cannot be sure (near halves, d above 7,
// nine or more digits, values that round to zero, Inf and NaN).
bool to_decimal_digits_fast_path(float x, std::int32_t d, DecimalDigits& digits) noexcept;

// The reference layout of a nonzero finite value from its digits: Fw.d
// into exactly field.size() = w characters, right-justified, or w asterisks
// when the text does not fit.
void lay_out_number(const DecimalDigits& digits, bool negative, std::size_t d, std::span<char> field) noexcept;

// Fast path: lays out the field as lay_out_number does and returns true, or
// returns false (fields other than 4 to 16 columns, texts with more than 7
// digits or without a whole part, texts and sign beyond 8 columns or the
// field).
bool lay_out_number_fast_path(const DecimalDigits& digits,
                              bool negative,
                              std::size_t d,
                              std::span<char> field) noexcept;

// Fw.d of x into exactly field.size() = w characters: right-justified
// digits, Inf/NaN left-justified, w asterisks when the text does not fit.
void edit_real_output(float x, std::uint32_t d, std::span<char> field) noexcept;

// Iw of v into exactly field.size() = w characters: right-justified, w
// asterisks when the sign and digits do not fit.
void edit_integer_output(std::int16_t v, std::span<char> field) noexcept;

}  // namespace recordio
