#include "recordio/output_edit.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace recordio {
namespace {

// Constants of the decimal conversion. Each literal is the double nearest to
// the value it names; the ranked files depend on exactly these roundings.
constexpr double log10_of_two = 0.301029995664;         // L
constexpr double one_fourteenth = 0.07142857142857142;  // R
constexpr double one_tenth = 0.1;
constexpr double small_powers[15] = {  // T1[i] = 10^i
    1e0,
    1e1,
    1e2,
    1e3,
    1e4,
    1e5,
    1e6,
    1e7,
    1e8,
    1e9,
    1e10,
    1e11,
    1e12,
    1e13,
    1e14};
constexpr double large_powers[8] = {  // T2[j] = 10^(14j - 56)
    1e-56,
    1e-42,
    1e-28,
    1e-14,
    1e0,
    1e14,
    1e28,
    1e42};
constexpr double half_units[10] = {  // H[i] = 0.5 * 10^-i
    0.5,
    0.05,
    0.005,
    0.0005,
    5e-5,
    5e-6,
    5e-7,
    5e-8,
    5e-9,
    5e-10};

constexpr std::int32_t expansion_length = 16;
constexpr std::int32_t max_digits = 9;

constexpr std::uint32_t sign_bit = 0x8000'0000U;
constexpr std::uint32_t magnitude_bits = 0x7FFF'FFFFU;
constexpr std::uint32_t fraction_bits = 0x007F'FFFFU;

std::int32_t exponent_field(float x) noexcept {
    return static_cast<std::int32_t>((std::bit_cast<std::uint32_t>(x) >> 23) & 0xFFU);
}

// trunc() of a value that is known to be small, as an integer: a conversion
// that truncates is exact here and much cheaper than a call of std::trunc.
std::int32_t truncate(double value) noexcept { return static_cast<std::int32_t>(value); }

// The digits 0 to 9 as doubles, so that a digit of an expansion goes back
// into the double arithmetic without a second conversion.
constexpr double digit_values[10] = {0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0};

// One digit of an expansion: r = r * 10, c = trunc(r), r = r - c. r is below
// 1, so c is 0..9 (10 times the largest double below 1 rounds to a value
// below 10).
std::int64_t next_digit(double& r) noexcept {
    const double times_ten = r * 10.0;
    const auto digit = static_cast<std::int64_t>(times_ten);
    assert(digit >= 0 && digit <= 9);
    r = times_ten - digit_values[digit];
    return digit;
}

// Is a remainder of nine-tenths-and-more within float32 rounding of a whole
// ten? Then the digits before it were cut one unit too low.
bool rounds_up_to_ten(double remainder) noexcept {
    const double times_ten = remainder * 10.0;
    const float narrowed = static_cast<float>(times_ten);
    return static_cast<std::int32_t>(narrowed) == 10;
}

// Adds one unit in the last place of a string of digit characters: the last
// digit that is not 9 goes up by one and the 9s after it become 0. A string
// of nines is left alone.
void add_unit_in_last_place(char* digits, std::int32_t count) noexcept {
    std::int32_t n = count;
    while (n > 0 && digits[n - 1] == '9') --n;
    if (n == 0) return;
    ++digits[n - 1];
    while (n < count) digits[n++] = '0';
}

void fill(std::span<char> field, char c) noexcept { std::fill(field.begin(), field.end(), c); }

}  // namespace

DecimalDigits to_decimal_digits(float x, std::int32_t d) noexcept {
    assert(std::isfinite(x) && x != 0.0F);
    assert(d >= 0 && d <= 255);

    // Step 1: the magnitude, and its binary exponent. A subnormal is scaled
    // into the normal range (exactly) to read its exponent.
    const double v = std::fabs(static_cast<double>(x));
    std::int32_t e2 = exponent_field(x) - 127;
    if (exponent_field(x) == 0) {
        const double scaled = v * 0x1p25;
        const float scaled_float = static_cast<float>(scaled);
        e2 = exponent_field(scaled_float) - 152;
    }

    // Step 2: a first decimal exponent. e2 lies in -149..127, so e in -44..38.
    const double e2_times_l = static_cast<double>(e2) * log10_of_two;
    std::int32_t e = truncate(e2_times_l);

    // Step 3: scale by 10^-e into q. With e in -44..38, k is 18..100, j 1..7
    // and i 0..14, all inside the tables.
    const std::int32_t k = 56 - e;
    const double k_times_r = static_cast<double>(k) * one_fourteenth;
    const std::int32_t j = truncate(k_times_r);
    const std::int32_t i = k - 14 * j;
    assert(j >= 0 && j <= 7 && i >= 0 && i <= 14);
    const double scale = small_powers[i] * large_powers[j];
    double q = scale * v;

    // Step 4: bring q below 1 (it starts below 20).
    if (q >= 1.0) {
        q = q * one_tenth;
        e = e + 1;
    }
    if (q >= 1.0) {
        q = q * one_tenth;
        e = e + 1;
    }

    // Step 5: the number of digits to produce. e + d stays small (at most
    // 40 + 255), and t is below 0 only for values far under half a unit.
    std::int32_t t = std::min(max_digits, e + d);

    // Step 6: rounding. Here t is 0..9, so H[t] is inside its table.
    if (t >= 0) {
        // Step 6.1: the digits c(1) to c(16) of q, as far as a tie is still
        // possible. All this step decides is whether c(t + 1) to c(16) read
        // 5000...0 once the carry of step 6.2 is in, and the parity of c(t).
        // The carry adds one at the last digit that is not 9 and clears the
        // digits after it. Where it lands decides what it leaves:
        //   after c(t + 1)   it leaves a digit of 1 or more there: no tie
        //   at c(t + 1)      the digits after it were 9s: a tie from 4999...9
        //   before c(t + 1)  c(t + 1) becomes 0: no tie
        //   nowhere          all sixteen are 9, c(t + 1) too: no tie
        // (5000...0 itself becomes 5000...1). So the value is a tie exactly
        // when the string is 5000...0 without the carry or 4999...9 with it,
        // and in both cases c(t) keeps its value. The expansion stops at the
        // first digit that fits neither string, and r9, which decides the
        // carry, is looked at only when one of them is complete. q is not
        // changed by the expansion, so stopping early changes nothing.
        double r = q;
        std::int64_t last_kept = 0;  // c(t)
        for (std::int32_t n = 1; n <= t; ++n) last_kept = next_digit(r);
        double r9 = r;                                 // r after c(9), when t = 9
        const std::int64_t first_cut = next_digit(r);  // c(t + 1)
        bool tie = false;
        if (first_cut == 4 || first_cut == 5) {
            // 0s after a 5, 9s after a 4.
            const std::int64_t rest = first_cut == 5 ? 0 : 9;
            bool same = true;
            for (std::int32_t n = t + 2; n <= expansion_length && same; ++n) {
                if (n == 10) r9 = r;  // r after c(9)
                same = next_digit(r) == rest;
            }

            // Step 6.2: a tenth digit that float32 rounds to 10 carries into
            // the sixteen-digit string.
            tie = same && rounds_up_to_ten(r9) == (first_cut == 4);
        }

        // Step 6.3: a tie rounds to an even last digit (or, for t = 0, only
        // when e = 0); everything else adds half a unit.
        const bool keep = tie && ((t > 0 && last_kept % 2 == 0) || (t == 0 && e == 0));
        if (!keep) q = q + half_units[t];
    }

    // Step 7: rounding carried into a new leading digit.
    if (q >= 1.0) {
        q = q * one_tenth;
        e = e + 1;
        t = std::min(t + 1, max_digits);
    }

    // Step 8: the t digits (t is at most 9), with the same float32 carry.
    DecimalDigits result{};
    if (t > 0) {
        double r = q;
        for (std::int32_t n = 0; n < t; ++n) {
            result.digits[n] = static_cast<char>('0' + next_digit(r));
        }
        if (rounds_up_to_ten(r)) add_unit_in_last_place(result.digits, t);

        // Step 9: the digits, and e.
        result.count = t;
    }
    result.e = e;
    return result;
}

namespace {

// Inf or NaN, with "-" for a set sign bit, from the first column.
void edit_special(bool negative, bool is_nan, std::span<char> field) noexcept {
    const char* const letters = is_nan ? "NaN" : "Inf";
    const std::size_t length = negative ? 4 : 3;
    if (length > field.size()) {
        fill(field, '*');
        return;
    }
    fill(field, ' ');
    std::size_t p = 0;
    if (negative) field[p++] = '-';
    for (std::size_t n = 0; n < 3; ++n) field[p++] = letters[n];
}

// Zero of either sign: "0." and d zeros, or "." and d zeros when the 0 has
// no room.
void edit_zero(std::size_t d, std::span<char> field) noexcept {
    const std::size_t w = field.size();
    if (w < d + 1) {
        fill(field, '*');
        return;
    }
    const bool lead_zero = w >= d + 2;
    std::size_t p = w - d - 1 - (lead_zero ? 1 : 0);
    fill(field.first(p), ' ');
    if (lead_zero) field[p++] = '0';
    field[p++] = '.';
    fill(field.subspan(p), '0');
}

// Digits from..to - 1 of the digit string into out: a 0 for each place
// before the first significant digit and after the last one. Only nine
// digits are significant: past them come the e + d - 9 appended zeros, which
// are appended only when they fit in w. When they do not, the text needs
// e + d + 1 > w columns and the field overflows before any digit is placed.
char* place_digits(char* out, const DecimalDigits& digits, std::int64_t from, std::int64_t to) noexcept {
    for (std::int64_t p = from; p < to; ++p) {
        const bool significant = p >= 0 && p < digits.count;
        *out++ = significant ? digits.digits[static_cast<std::size_t>(p)] : '0';
    }
    return out;
}

// A nonzero finite value, right-justified: blanks, the sign, the whole part,
// "." and d places. flatten compiles the conversion into this function,
// which saves the call and the copy of its result (some 20 instructions).
[[gnu::flatten]] void edit_number(float x, bool negative, std::size_t d, std::span<char> field) noexcept {
    // Only t = min(9, e + d) depends on d, and it is 9 for every d from 53
    // up, so a wider d than the conversion takes changes nothing.
    const auto decimals = static_cast<std::int32_t>(std::min<std::size_t>(d, 255));
    const DecimalDigits digits = to_decimal_digits(x, decimals);

    // The whole part is the first e digits, or for e <= 0 a single 0 when
    // there is room for it.
    const std::size_t w = field.size();
    const std::int64_t e = digits.e;
    const auto places = static_cast<std::int64_t>(d);
    const bool sign = negative && digits.count > 0;
    const std::size_t sign_width = sign ? 1 : 0;
    const std::size_t whole_width = e > 0 ? static_cast<std::size_t>(e) : (w >= sign_width + d + 2 ? 1 : 0);
    const std::size_t needed = sign_width + whole_width + 1 + d;
    if (needed > w) {
        fill(field, '*');
        return;
    }

    const std::size_t digits_from = w - needed + sign_width;
    char* out = field.data() + digits_from;
    if (e > 0 && e + places <= digits.count) {
        // The usual field, every digit significant: digit n in column n of
        // the digits, or n + 1 from the point on.
        for (std::int64_t n = 0; n < digits.count; ++n) {
            out[n + (n < e ? 0 : 1)] = digits.digits[static_cast<std::size_t>(n)];
        }
        out[e] = '.';
    } else {
        // The digits before the point (or the 0), the point, and the places,
        // which for e < 0 start with -e zeros.
        if (e > 0) {
            out = place_digits(out, digits, 0, e);
        } else if (whole_width > 0) {
            *out++ = '0';
        }
        *out++ = '.';
        place_digits(out, digits, e, e + places);
    }

    // The column before the digits holds the sign or a blank, and blanks
    // come before it.
    if (digits_from > 0) {
        field[digits_from - 1] = sign ? '-' : ' ';
        fill(field.first(digits_from - 1), ' ');
    }
}

// The short way for most fields: nearest rounding, where the nine steps of
// to_decimal_digits are sure to give it. With d <= 7 the scaled magnitude
// x = |value| * 10^d is exact in double (24 significant bits times 5^d, at most
// 17 bits, times 2^d), and for x < 1e8 so are floor(x) and f = x - floor(x).
// Let N = floor(x + 0.5). Outside the window 0.5 - 2^-16 <= f < 0.5 + 2^-16
// the nine steps give the digits of N and e = (digits of N) - d:
// - Steps 3 and 4 give q = |value| * 10^-e through 7 roundings (each below
//   2^-53 relative) with 0.1 <= q < 1, so t = e + d <= 8 and 10^t q is x
//   within 9e-8.
// - Each digit of an expansion rounds 10 r (below 16) within 2^-50: t digits
//   C and the remainder r_t stand for 10^t q within 1e-8, so C + r_t is x
//   within 1e-7 and r_t is f within 1e-7 (or 0 or 1, when f is that close).
// - The digits after c(t) read r_t within 1e-16. A tie of step 6 needs them
//   to read 0.5, or 0.5 - 10^(t - 16) before the carry of step 6.2, so
//   |f - 0.5| < 2e-7: no tie outside the window, and q + H[t] is taken.
// - H[t] is half a unit within 2^-53 relative; the sum, step 7 (exactly when
//   N = 10^t) and the t digits of step 8 add below 2e-7 more. So those digits
//   stand for x + 0.5 within 3e-7, and its fraction is at least 2^-16 from
//   a whole number: they are the digits of N, and the remainder is at most
//   1 - 2^-16 + 3e-7, short of the 1 - 5e-8 that the float32 carry needs.
// - For t < 0, x < 0.1: no digits, and N = 0.
// The window is fifty times the bound. Near-halves (among them the values
// whose step-8 carry is not nearest rounding, such as 0.015 - 3e-10 at two
// decimals), d > 7, x >= 1e8 - 0.5 (N would need nine digits), Inf and NaN
// take the long way.
//
// x is taken in steps of 2^-17 (still exact), so that one conversion to an
// integer gives floor(x) in its high bits, f in its low 17 and N by adding
// half a unit.
constexpr std::uint32_t max_short_decimals = 7;
constexpr std::uint32_t fraction_width = 17;
constexpr double step = 0x1p17;
constexpr double short_limit = 99999999.5 * step;  // N below 10^8
constexpr std::uint64_t fraction_mask = (std::uint64_t{1} << fraction_width) - 1;
constexpr std::uint64_t half = std::uint64_t{1} << (fraction_width - 1);
constexpr std::uint64_t window_start = half - 2;  // f = 0.5 - 2^-16
constexpr std::uint64_t window_width = 4;         // up to 0.5 + 2^-16

// The texts of the short way are built right-justified in sixteen columns
// held in two words, column c in byte c % 8 of word c / 8: a word stored to
// memory puts its low byte first.
static_assert(std::endian::native == std::endian::little);
struct Columns {
    std::uint64_t low;   // columns 0 to 7
    std::uint64_t high;  // columns 8 to 15
};
constexpr std::size_t column_count = 16;

constexpr std::uint64_t eight_zeros = 0x3030'3030'3030'3030U;  // "00000000"
constexpr std::uint64_t eight_blanks = 0x2020'2020'2020'2020U;
constexpr std::uint64_t last_bit = std::uint64_t{1} << 63;

// What the short way needs for d places. The eight digits of N (a word, the
// first digit in its low byte) become the last columns of the text: the
// places stay, the point takes the column before them, and the whole part
// moves one column to the left to make room (its first digit into column 7).
// The units digit, byte 7 - d, is always shown: it is the 0 of "0.xx".
struct DecimalsRow {
    double scale;          // 10^d * 2^17, to take x in steps of 2^-17
    std::uint64_t whole;   // 0xFF in the bytes that take the digit to their right
    std::uint64_t places;  // 0xFF in the bytes that keep their digit
    std::uint64_t point;   // "." in byte 7 - d
    std::uint64_t units;   // 0xFF in byte 7 - d of the digits
};
constexpr std::array<DecimalsRow, max_short_decimals + 1> make_decimals_rows() {
    std::array<DecimalsRow, max_short_decimals + 1> rows{};
    double scale = step;
    for (std::size_t d = 0; d < rows.size(); ++d) {
        const std::size_t point_byte = 7 - d;
        rows[d].scale = scale;
        scale = scale * 10.0;
        for (std::size_t byte = 0; byte < 8; ++byte) {
            const std::uint64_t all = std::uint64_t{0xFF} << (8 * byte);
            if (byte < point_byte) rows[d].whole |= all;
            if (byte > point_byte) rows[d].places |= all;
        }
        rows[d].point = std::uint64_t{'.'} << (8 * point_byte);
        rows[d].units = std::uint64_t{0xFF} << (8 * point_byte);
    }
    return rows;
}
constexpr std::array<DecimalsRow, max_short_decimals + 1> decimals_rows = make_decimals_rows();

// N, the magnitude in units of the last place rounded to nearest, when it is
// surely what the nine steps give; false when the long way must decide.
bool round_to_units(float x, std::uint32_t d, std::uint32_t& units) noexcept {
    if (d >= decimals_rows.size()) return false;
    const double scaled = std::fabs(static_cast<double>(x)) * decimals_rows[d].scale;
    if (!(scaled < short_limit)) return false;  // also Inf and NaN
    // Below 2^44: the conversion through int64 is exact, and cheaper than one to uint64.
    const auto steps = static_cast<std::uint64_t>(static_cast<std::int64_t>(scaled));
    if (((steps - window_start) & fraction_mask) < window_width) return false;
    units = static_cast<std::uint32_t>((steps + half) >> fraction_width);
    return true;
}

// "0000" to "9999": the eight digits of a number below 10^8 are two lookups.
using FourDigits = std::array<char, 4>;
constexpr std::array<FourDigits, 10000> make_four_digit_texts() {
    std::array<FourDigits, 10000> texts{};
    for (std::uint32_t n = 0; n < texts.size(); ++n) {
        std::uint32_t rest = n;
        for (std::uint32_t place = 0; place < 4; ++place) {
            texts[n][3 - place] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        }
    }
    return texts;
}
constexpr std::array<FourDigits, 10000> four_digit_texts = make_four_digit_texts();

// The eight digits of n < 10^8, leading zeros included, as the columns of a
// word: the first digit in the low byte.
std::uint64_t eight_digits(std::uint32_t n) noexcept {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::memcpy(&first, four_digit_texts[n / 10000].data(), 4);
    std::memcpy(&last, four_digit_texts[n % 10000].data(), 4);
    return first | std::uint64_t{last} << 32;
}

// The digits of eight_digits() from the first that is not 0, or from the
// first marked in always_shown if that comes earlier; the last is always shown.
std::size_t shown_digits(std::uint64_t digits, std::uint64_t always_shown) noexcept {
    const std::uint64_t shown = (digits ^ eight_zeros) | always_shown | last_bit;
    return 8 - static_cast<unsigned>(std::countr_zero(shown)) / 8;
}

// Sliding windows over rows of 32 bytes: the sixteen from index n are, for a
// text of n columns ending in column 15, the mask of its columns (keep_row)
// and what comes before it (before_rows: blanks, or blanks and the "-" just
// before the text).
constexpr std::size_t row_length = 2 * column_count;
constexpr unsigned char keep_row[row_length] = {0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                                0,    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr char before_rows[2][row_length + 1] = {"                \0\0\0\0\0\0\0\0\0\0\0\0\0\0\0",   // no sign
                                                 "               -\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"};  // a sign

// The word of columns 0 to 7 (word 0) or 8 to 15 (word 1) of a window.
std::uint64_t window(const void* row, std::size_t from, std::size_t word_index) noexcept {
    std::uint64_t word = 0;
    std::memcpy(&word, static_cast<const unsigned char*>(row) + from + 8 * word_index, 8);
    return word;
}

// Copies of a fixed length from both ends, overlapping in the middle: cheaper
// than a call of memcpy for the few columns of a field.
void copy_short(char* to, const char* from, std::size_t n) noexcept {
    if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n >= 2) {
        std::memcpy(to, from, 2);
        std::memcpy(to + n - 2, from + n - 2, 2);
    } else if (n == 1) {
        *to = *from;
    }
}

// The last w <= 8 columns of a word into the field: for w from 4 up, one
// copy of four from each end.
[[gnu::always_inline]] inline void put_last_columns(std::uint64_t columns, std::span<char> field) noexcept {
    const std::size_t w = field.size();
    if (w >= 4) {
        const auto first = static_cast<std::uint32_t>(columns >> (8 * (8 - w)));
        const auto last = static_cast<std::uint32_t>(columns >> 32);
        std::memcpy(field.data(), &first, 4);
        std::memcpy(field.data() + w - 4, &last, 4);
    } else {
        char all[8];
        std::memcpy(all, &columns, 8);
        copy_short(field.data(), all + 8 - w, w);
    }
}

// A field wider than the sixteen columns starts with blanks. Out of line, so
// that its call does not cost the usual fields a frame.
[[gnu::noinline]] void put_wide_columns(Columns text, std::span<char> field) noexcept {
    const std::size_t w = field.size();
    fill(field.first(w - column_count), ' ');
    std::memcpy(field.data() + w - column_count, &text.low, 8);
    std::memcpy(field.data() + w - 8, &text.high, 8);
}

// The last w columns of a right-justified text into the field: a text of
// count columns, the sign or a blank before it, and blanks. Columns 8 to 15
// of the text are given; columns 0 to 7 are asked of low_text() only for a
// field wider than 8, which is where they show.
template <typename LowText>
void put_justified(
    std::uint64_t high_text, LowText low_text, std::size_t count, bool sign, std::span<char> field) noexcept {
    const char* const before = before_rows[sign ? 1 : 0];
    const std::uint64_t high = (high_text & window(keep_row, count, 1)) | window(before, count, 1);
    const std::size_t w = field.size();
    if (w <= 8) {
        put_last_columns(high, field);
        return;
    }
    const std::uint64_t low = (low_text() & window(keep_row, count, 0)) | window(before, count, 0);
    if (w <= column_count) {
        char columns[column_count];
        std::memcpy(columns, &low, 8);
        std::memcpy(columns + 8, &high, 8);
        copy_short(field.data(), columns + column_count - w, w);
    } else {
        put_wide_columns({low, high}, field);
    }
}

// The eight digits of N with the point, as columns 8 to 15 of the text.
std::uint64_t place_point(std::uint64_t digits, const DecimalsRow& row) noexcept {
    return ((digits >> 8) & row.whole) | (digits & row.places) | row.point;
}

// The digits before the last eight columns: the first digit of N, in column 7.
std::uint64_t first_digit_column(std::uint64_t digits) noexcept { return digits << 56; }

// The text of N at d places without the 0 before the point, when that 0 is
// all of the whole part and the field is one column short of it; else
// asterisks. Out of line, like every rare case of the short way.
[[gnu::noinline]] void edit_units_narrow(std::uint64_t digits,
                                         bool sign,
                                         std::uint32_t d,
                                         std::span<char> field) noexcept {
    const DecimalsRow& row = decimals_rows[d];
    const std::size_t w = field.size();
    const std::size_t sign_width = sign ? 1 : 0;
    const bool lone_zero = ((digits ^ eight_zeros) & (row.whole | row.units)) == 0;  // N < 10^d
    const std::size_t count = shown_digits(digits, row.units) + 1;
    if (!lone_zero || w + 1 < count + sign_width) {
        fill(field, '*');
        return;
    }
    put_justified(
        place_point(digits, row), [digits] { return first_digit_column(digits); }, w - sign_width, sign, field);
}

// The field of N units of the last place: blanks, the sign, the whole part
// (or a 0 when it is empty and there is room), "." and d places. A zero has
// no sign, so this is also the field of a zero.
void edit_units(std::uint32_t units, bool negative, std::uint32_t d, std::span<char> field) noexcept {
    const DecimalsRow& row = decimals_rows[d];
    const std::uint64_t digits = eight_digits(units);
    const bool sign = negative && units > 0;
    const std::size_t count = shown_digits(digits, row.units) + 1;  // and the point
    if (field.size() < count + (sign ? 1 : 0)) {
        edit_units_narrow(digits, sign, d, field);
        return;
    }
    put_justified(
        place_point(digits, row), [digits] { return first_digit_column(digits); }, count, sign, field);
}

}  // namespace

void edit_real_output(float x, std::uint32_t d, std::span<char> field) noexcept {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    std::uint32_t units = 0;
    if (round_to_units(x, d, units)) {
        edit_units(units, (bits & sign_bit) != 0, d, field);
    } else {
        edit_real_output_by_steps(x, d, field);
    }
}

// Out of line: the calls of the long way would cost the short way a frame.
[[gnu::noinline]] void edit_real_output_by_steps(float x, std::uint32_t d, std::span<char> field) noexcept {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    const bool negative = (bits & sign_bit) != 0;
    if (exponent_field(x) == 0xFF) {
        edit_special(negative, (bits & fraction_bits) != 0, field);
    } else if ((bits & magnitude_bits) == 0) {
        edit_zero(d, field);
    } else {
        edit_number(x, negative, d, field);
    }
}

void edit_integer_output(std::int16_t v, std::span<char> field) noexcept {
    // 32768 needs five digits; 0 needs one.
    const bool sign = v < 0;
    const auto magnitude = static_cast<std::uint32_t>(sign ? -static_cast<std::int32_t>(v) : v);
    const std::uint64_t digits = eight_digits(magnitude);
    const std::size_t count = shown_digits(digits, 0);
    if (field.size() < count + (sign ? 1 : 0)) {
        fill(field, '*');
        return;
    }
    put_justified(
        digits, [] { return eight_blanks; }, count, sign, field);
}

}  // namespace recordio
