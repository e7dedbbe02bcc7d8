#include "recordio/input_edit.h"

#include <array>
#include <bit>
#include <cstddef>

#include "recordio/recordio.h"

namespace recordio {

namespace {

constexpr std::int32_t invalid_character = 173;
constexpr std::int32_t integer_out_of_range = 171;
constexpr std::int32_t real_out_of_range = 176;

constexpr std::int32_t max_kept_digits = 10;
constexpr std::int32_t max_exponent_value = 4968;

// 10^k for k = 0..13: all exact in double.
constexpr std::array<double, 14> exact_power_of_ten = {
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13};

// P(q): the double nearest to 10^(14q - 56).
constexpr std::array<double, 8> power_of_ten_step = {1e-56, 1e-42, 1e-28, 1e-14, 1e0, 1e14, 1e28, 1e42};

// Step 2 of the conversion done beforehand for every t that has a P(q), so
// that the conversion looks up both factors instead of dividing by 14.
struct PowerSplit {
    double exact;  // 10^k
    double step;   // P(q)
};

using PowerSplitTable = std::array<PowerSplit, 14 * power_of_ten_step.size()>;

constexpr PowerSplitTable make_power_split() {
    PowerSplitTable table{};
    for (std::size_t t = 0; t < table.size(); ++t) {
        const std::size_t q = t / 14;
        const std::size_t k = t - 14 * q;
        table[t] = {exact_power_of_ten[k], power_of_ten_step[q]};
    }
    return table;
}

constexpr PowerSplitTable power_split = make_power_split();

// Halfway between the largest float and 2^128.
constexpr double overflow_threshold = 3.4028235677973366e38;
// Not greater than this gives zero rather than a subnormal.
constexpr double underflow_threshold = 1.4012984591045735e-45;

// Clamping the decimal exponent to this keeps it in 32 bits without
// changing which side of the conversion limits it falls on.
constexpr std::int64_t exponent_clamp = 1000000;

constexpr std::int32_t clamped_exponent(std::int64_t x) noexcept {
    return static_cast<std::int32_t>(x < -exponent_clamp ? -exponent_clamp : (x > exponent_clamp ? exponent_clamp : x));
}

constexpr FieldCondition invalid_at(std::size_t at) noexcept {
    return {invalid_character, static_cast<std::uint32_t>(at)};
}

constexpr bool is_digit(char ch) noexcept { return ch >= '0' && ch <= '9'; }
constexpr bool is_nonzero_digit(char ch) noexcept { return ch >= '1' && ch <= '9'; }
constexpr std::int32_t digit_value(char ch) noexcept { return ch - '0'; }
constexpr bool is_sign(char ch) noexcept { return ch == '+' || ch == '-'; }

constexpr bool is_exponent_letter(char ch) noexcept {
    switch (ch) {
    case 'D':
    case 'E':
    case 'Q':
    case 'd':
    case 'e':
    case 'q': return true;
    default: return false;
    }
}

constexpr bool starts_special_value(char ch) noexcept { return ch == 'I' || ch == 'N' || ch == 'i' || ch == 'n'; }

constexpr char to_upper(char ch) noexcept { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch; }

// The significant digits of an F field as they are met. Only the first ten
// are read; the trailing zeros among them fall away at the end.
struct SignificantDigits {
    std::uint64_t read = 0;
    std::int32_t read_count = 0;
};

void collect_digit(SignificantDigits& digits, char ch) noexcept {
    if (digits.read_count == max_kept_digits) return;  // dropped, not rounded
    digits.read = digits.read * 10U + static_cast<std::uint64_t>(digit_value(ch));
    ++digits.read_count;
}

// The digit buffer of the digits read: the first of them is not a zero, so
// taking off the trailing zeros ends.
DigitBuffer kept_digits(SignificantDigits digits, std::int64_t x, bool negative) noexcept {
    while (digits.read % 10U == 0) {
        digits.read /= 10U;
        --digits.read_count;
    }
    return {digits.read, digits.read_count, clamped_exponent(x), negative};
}

// INF or NAN in any case, then blanks only, from `at` to the end of the field.
FieldCondition read_special_value(std::string_view field, std::size_t at, bool negative, float& value) noexcept {
    if (field.size() - at < 3) return invalid_at(at);
    const char* const word = to_upper(field[at]) == 'I' ? "INF" : "NAN";
    for (std::size_t j = 1; j < 3; ++j) {
        if (to_upper(field[at + j]) != word[j]) return invalid_at(at + j);
    }
    for (std::size_t j = at + 3; j < field.size(); ++j) {
        if (field[j] != ' ') return invalid_at(j);
    }
    std::uint32_t bits = 0;
    if (word[0] == 'I') {
        bits = negative ? 0xFF800000U : 0x7F800000U;
    } else {
        bits = negative ? 0xFFFFFFFFU : 0x7FFFFFFFU;
    }
    value = std::bit_cast<float>(bits);
    return {};
}

// The conversion of the digits N of a field worth N * 10^-f, for f from 0
// to 14, without taking off its trailing zeros first: t = 56 - f and the two
// products of Step 3 give the same float as the conversion would.
//   Let N = c * 10^z with c the digits without their trailing zeros; the
// conversion takes t' = t + z. When t' is in the step of t, c * 10^k' and
// N * 10^k are the same number, both factors exact, so every rounding is
// the same. Otherwise t is 42 to 55 and t' is 56 to 62: the value is then
// a whole number below 10^7 (N has at most 7 digits), so a float; the
// conversion has it exactly (k' is at most 6, P(4) is 1), and here it is
// within three double roundings of it, far inside half a float step. Steps
// 1 and 4 never apply: b is -13 to 7, v is +0.0 or 10^-14 to 10^7; and
// N = 0 gives +0.0 as Step 6 does.
float scaled_digits(std::uint64_t n, std::uint32_t f) noexcept {
    const PowerSplit split = power_split[56 - f];
    // n is below 10^8: the conversion from a signed integer is one instruction.
    const double c = static_cast<double>(static_cast<std::int64_t>(n));
    const double scaled = c * split.exact;
    const double v = scaled * split.step;
    return static_cast<float>(v);
}

// The fast path takes the field's columns as the bytes of one word, column
// after column from byte 8 - w up to the top byte, with blanks below the
// first column (blanks the lead would skip); a few operations on the whole
// word then do what the reference does column by column.
constexpr std::size_t min_fast_width = 4;
constexpr std::size_t max_fast_width = 7;  // the flow file's months are F7.2
constexpr std::uint32_t max_fast_fraction = 14;

constexpr std::uint64_t in_every_byte(std::uint8_t byte) noexcept { return 0x0101'0101'0101'0101ULL * byte; }

// Four characters as a word, the first in the low byte, on any machine.
std::uint64_t four_columns(const char* at) noexcept {
    const auto byte = [at](unsigned n) { return std::uint32_t{static_cast<unsigned char>(at[n])}; };
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

// Two loads of 4 characters, overlapping when w < 8, cover the field. The
// first four start in bytes 4 to 7 with blanks below them and move down to
// their places, taking the blanks along.
std::uint64_t field_columns(std::string_view field) noexcept {
    const std::size_t w = field.size();
    const std::uint64_t front = (four_columns(field.data()) << 32) | 0x2020'2020U;
    return (front >> (8 * (w - 4))) | (four_columns(field.data() + w - 4) << 32);
}

// The value of eight digits, a digit a byte, byte 0 the most significant.
// Each product adds to every other lane ten, a hundred or ten thousand times
// itself and the lane above: pairs of digits in bytes 0, 2, 4 and 6, then
// fours in 16-bit lanes 0 and 2, then all eight in the top half.
constexpr std::uint64_t value_of_digits(std::uint64_t digits) noexcept {
    const std::uint64_t pairs = (digits * 10U + (digits >> 8)) & 0x00FF'00FF'00FF'00FFULL;
    const std::uint64_t fours = ((pairs * (1U + (100U << 16))) >> 16) & 0x0000'FFFF'0000'FFFFULL;
    return (fours * (1U + (10000ULL << 32))) >> 32;
}

// The bytes before and after a point in byte p of a word: those before
// move up one when the point is taken out.
struct PointPlace {
    std::uint64_t before;
    std::uint64_t after;
};

constexpr std::array<PointPlace, 8> make_point_places() {
    std::array<PointPlace, 8> places{};
    for (unsigned p = 0; p < places.size(); ++p) {
        const std::uint64_t before = (std::uint64_t{1} << (8 * p)) - 1;
        places[p] = {before, ~before << 8};
    }
    return places;
}

constexpr std::array<PointPlace, 8> point_places = make_point_places();

// Inlined where read_real_field calls it; the function of the same name
// with _fast_path holds it for the tests.
[[gnu::always_inline]] inline bool value_by_fast_path(std::string_view field, std::uint32_t d, float& value) noexcept {
    if (field.size() < min_fast_width || field.size() > max_fast_width) return false;
    const std::uint64_t columns = field_columns(field);

    // From the lowest bit of the first column that is not a blank up: no bit
    // of the blanks in front. A digit becomes its value 0 to 9; adding 0x76
    // to every byte sets the high bit of those above 9, and a carry into the
    // next byte comes only from a byte of 0x8A or more, itself one of them.
    const std::uint64_t not_blank = columns ^ in_every_byte(' ');
    const std::uint64_t after_lead = not_blank | (0 - not_blank);
    std::uint64_t values = (columns ^ in_every_byte('0')) & after_lead;
    const std::uint64_t others = ((values + in_every_byte(0x76)) | values) & in_every_byte(0x80);

    // Blanks and digits only, or one other column that is the point: the
    // digits before it move up a byte to close the gap.
    std::uint32_t f = d;
    if (others != 0) {
        if ((others & (others - 1)) != 0) return false;
        const auto point = static_cast<unsigned>(std::countr_zero(others)) / 8;  // byte of column point - (8 - w)
        if (field[point + field.size() - 8] != '.') return false;
        const PointPlace place = point_places[point];
        values = ((values & place.before) << 8) | (values & place.after);
        f = 7 - point;
    }
    if (f > max_fast_fraction) return false;
    value = scaled_digits(value_of_digits(values), f);
    return true;
}

}  // namespace

bool read_real_field_fast_path(std::string_view field, std::uint32_t d, float& value) noexcept {
    return value_by_fast_path(field, d, value);
}

FieldCondition read_integer_field(std::string_view field, std::int16_t& value) noexcept {
    // Step 1: blanks, "+", "0" and "-" in any order before the first digit 1 to 9.
    bool negative = false;
    std::size_t at = 0;
    for (; at < field.size(); ++at) {
        const char ch = field[at];
        if (ch == ' ' || ch == '+' || ch == '0') continue;
        if (ch == '-') {
            negative = true;
            continue;
        }
        if (is_nonzero_digit(ch)) break;
        return invalid_at(at);
    }

    // Step 2: the digit string, digits and blanks only. The magnitude stops
    // growing once past the limit so no field width can overflow it.
    const std::uint32_t limit = negative ? 32768U : 32767U;
    std::uint32_t magnitude = 0;
    bool beyond_limit = false;
    for (; at < field.size(); ++at) {
        const char ch = field[at];
        if (ch == ' ') continue;
        if (!is_digit(ch)) return invalid_at(at);
        if (beyond_limit) continue;
        magnitude = magnitude * 10U + static_cast<std::uint32_t>(digit_value(ch));
        beyond_limit = magnitude > limit;
    }

    // Steps 3 and 4: no digit string is 0; otherwise the range check.
    if (beyond_limit) return {integer_out_of_range, 0};
    const auto signed_magnitude = static_cast<std::int32_t>(magnitude);
    value = static_cast<std::int16_t>(negative ? -signed_magnitude : signed_magnitude);
    return {};
}

FieldCondition read_real_field_reference(std::string_view field, std::uint32_t d, float& value) noexcept {
    // Where the mantissa ended: the states follow one another in this order.
    enum class Next { conversion, fraction_digits, after_letter, exponent_digits };

    const std::size_t size = field.size();
    std::size_t at = 0;
    bool negative = false;
    bool exponent_negative = false;
    std::int64_t x = 0;  // the value is 0.DIGITS * 10^x
    std::int32_t exponent_value = 0;
    SignificantDigits digits;
    const auto implied = static_cast<std::int64_t>(d);
    Next next = Next::conversion;

    // Step 1: lead.
    for (; at < size; ++at) {
        const char ch = field[at];
        if (ch == ' ' || ch == '+' || ch == '0') continue;
        if (ch != '-') break;
        negative = true;
    }
    if (at == size) {
        value = 0.0F;
        return {};
    }
    const char first = field[at];
    if (is_nonzero_digit(first)) {
        // Step 2: integer digits.
        for (; at < size; ++at) {
            const char ch = field[at];
            if (ch == ' ') continue;
            if (!is_digit(ch)) break;
            collect_digit(digits, ch);
            ++x;  // counts even when the digit is dropped
        }
        if (at == size) {
            x -= implied;
        } else if (field[at] == '.') {
            next = Next::fraction_digits;
            ++at;
        } else if (is_exponent_letter(field[at])) {
            x -= implied;
            next = Next::after_letter;
            ++at;
        } else if (is_sign(field[at])) {
            x -= implied;
            exponent_negative = field[at] == '-';
            next = Next::exponent_digits;
            ++at;
        } else {
            return invalid_at(at);
        }
    } else if (first == '.') {
        next = Next::fraction_digits;
        ++at;
    } else if (is_exponent_letter(first)) {
        next = Next::after_letter;
        ++at;
    } else if (starts_special_value(first)) {
        return read_special_value(field, at, negative, value);  // Step 7
    } else {
        return invalid_at(at);
    }

    if (next == Next::fraction_digits) {
        // Step 3: fraction digits.
        next = Next::conversion;
        for (; at < size; ++at) {
            const char ch = field[at];
            if (ch == ' ') continue;
            if (!is_digit(ch)) break;
            if (ch == '0' && digits.read_count == 0) {
                --x;  // a zero before the first significant digit
            } else {
                collect_digit(digits, ch);
            }
        }
        if (at < size) {
            const char ch = field[at];
            if (is_exponent_letter(ch)) {
                next = Next::after_letter;
            } else if (is_sign(ch)) {
                exponent_negative = ch == '-';
                next = Next::exponent_digits;
            } else {
                return invalid_at(at);
            }
            ++at;
        }
    }

    if (next == Next::after_letter) {
        // Step 4: after a letter.
        next = Next::conversion;
        for (; at < size; ++at) {
            const char ch = field[at];
            if (ch == ' ' || ch == '0') continue;
            if (is_sign(ch)) {
                exponent_negative = ch == '-';
                ++at;
            } else if (!is_nonzero_digit(ch)) {
                return invalid_at(at);
            }
            next = Next::exponent_digits;
            break;
        }
    }

    if (next == Next::exponent_digits) {
        // Step 5: exponent digits.
        for (; at < size; ++at) {
            const char ch = field[at];
            if (ch == ' ') continue;
            if (!is_digit(ch)) return invalid_at(at);
            exponent_value = exponent_value * 10 + digit_value(ch);
            if (exponent_value > max_exponent_value) return {real_out_of_range, 0};
        }
        x += exponent_negative ? -exponent_value : exponent_value;
    }

    // Step 6: no significant digit is +0.0, whatever the sign.
    if (digits.read_count == 0) {
        value = 0.0F;
        return {};
    }
    float converted = 0.0F;
    const std::int32_t code = convert_digit_buffer(kept_digits(digits, x, negative), converted);
    if (code != 0) return {code, 0};
    value = converted;
    return {};
}

FieldCondition read_real_field(std::string_view field, std::uint32_t d, float& value) noexcept {
    if (fast_paths_enabled && value_by_fast_path(field, d, value)) return {};
    return read_real_field_reference(field, d, value);
}

std::int32_t convert_digit_buffer(const DigitBuffer& buffer, float& value) noexcept {
    // Step 1: the decimal exponent alone decides the far ends.
    const std::int32_t b = buffer.exponent;
    if (b < -45) {
        value = 0.0F;
        return 0;
    }
    if (b > 39) return real_out_of_range;

    // Step 2: split the power of ten into a step of 14 and an exact rest
    // (t is 1 to 94 for 1 to 10 digits).
    const std::int32_t t = b + 56 - buffer.count;
    const PowerSplit split = power_split[static_cast<std::size_t>(t)];

    // Step 3: two products, each rounded to double.
    const double c = static_cast<double>(buffer.digits);
    const double scaled = c * split.exact;
    const double v = scaled * split.step;

    // Step 4: the single-precision range.
    if (v > overflow_threshold) return real_out_of_range;
    if (!(v > underflow_threshold)) {
        value = 0.0F;
        return 0;
    }

    // Step 5: the sign, then one rounding to float.
    const double signed_v = buffer.negative ? -v : v;
    value = static_cast<float>(signed_v);
    return 0;
}

void read_character_field(std::string_view present, std::uint32_t w, std::span<char> item) noexcept {
    const std::size_t width = w;
    const std::size_t len = item.size();
    const std::size_t in_record = present.size() < width ? present.size() : width;
    // Step 1: the last len characters of the field, or all w and then blanks.
    const std::size_t first = width >= len ? width - len : 0;
    const std::size_t taken = width >= len ? len : width;
    for (std::size_t i = 0; i < len; ++i) {
        const std::size_t column = first + i;
        // Step 2: columns past the record are blanks.
        item[i] = (i < taken && column < in_record) ? present[column] : ' ';
    }
}

}  // namespace recordio
