// Editing of one input field into a value.
//
// Each function is given the field's w characters, already completed with
// blanks where the field runs past the end of the record (pad mode), and
// returns its condition as a value; the statement applies the outcome rule.
// Blank mode is null: a blank inside a numeric field is ignored wherever it
// stands, and a field of blanks is zero. Nothing allocates.
//
// Examples (· stands for a blank):
//   I4   "19·5"    -> 195          I4   "+-12"    -> -12
//   F7.2 "···1234" -> 12.34F       F7.2 "···12.5" -> 12.5F   (the point wins over d)
//   F7.2 "15E2···" -> 15.0F        F7.2 "1.5-3··" -> 0.0015F (a sign starts the exponent)
//   F7.2 "····INF" -> +infinity    F7.2 "···-nan" -> bits 0xFFFFFFFF
//   F7.2 "··12,5·" -> condition 173 at offset 4
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace recordio {

// The condition met by one field: code 0 (none), 171, 173 or 176. For 173,
// `offset` is the index in the field of the invalid character.
struct FieldCondition {
    std::int32_t code = 0;
    std::uint32_t offset = 0;
    friend constexpr bool operator==(FieldCondition, FieldCondition) = default;
};

// Iw into a 16-bit signed integer. 173 for an invalid character, 171 for a
// value outside -32768..32767. `value` is assigned only when code is 0.
FieldCondition read_integer_field(std::string_view field, std::int16_t& value) noexcept;

// Fw.d into a 32-bit float, d = implied decimals. 173 for an invalid
// character, 176 for a value beyond single precision or an exponent above
// 4968. A value too small for single precision gives +0.0 and no condition.
// `value` is assigned only when code is 0.
FieldCondition read_real_field(std::string_view field, std::uint32_t d, float& value) noexcept;

// The reference: F editing, one state after another.
FieldCondition read_real_field_reference(std::string_view field, std::uint32_t d, float& value) noexcept;

// Fast path: for a field of 4 to 7 columns of blanks, then digits with at
// most one point, sets `value` as the reference does and returns true (such
// a field meets no condition); false for any other field.
bool read_real_field_fast_path(std::string_view field, std::uint32_t d, float& value) noexcept;

// The significant digits of an F field: the value is 0.DIGITS * 10^exponent.
struct DigitBuffer {
    std::uint64_t digits = 0;   // up to 10 significant digits, trailing zeros removed
    std::int32_t count = 0;     // how many of them (1 to 10)
    std::int32_t exponent = 0;  // X, the decimal exponent
    bool negative = false;
};

// The conversion of a non-empty digit buffer to a 32-bit float, in double
// precision in the fixed steps kolv has always used (not correctly rounded
// parsing: the two differ in rare cases). Returns 0 or 176.
std::int32_t convert_digit_buffer(const DigitBuffer& buffer, float& value) noexcept;

// Aw into a character item of item.size() characters: the last item.size()
// characters of the field when w >= the item's length, else the w
// characters followed by blanks. `present` holds the field's characters that
// stand in the record (possibly fewer than w); the rest are blanks. Raises
// no condition.
void read_character_field(std::string_view present, std::uint32_t w, std::span<char> item) noexcept;

}  // namespace recordio
