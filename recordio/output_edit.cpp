#include "recordio/output_edit.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "recordio/recordio.h"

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
// that truncates is exact here.
std::int32_t truncate(double value) noexcept { return static_cast<std::int32_t>(value); }

// One digit of an expansion: r = r * 10, c = trunc(r), r = r - c. r is below
// 1, so c is 0..9 (10 times the largest double below 1 rounds to a value
// below 10).
char next_digit(double& r) noexcept {
    const double times_ten = r * 10.0;
    const std::int32_t digit = truncate(times_ten);
    const auto whole = static_cast<double>(digit);
    r = times_ten - whole;
    return static_cast<char>('0' + digit);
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

// Step 6.3: c(t + 1) is 5 and every digit after it is 0.
bool is_tie(const char (&expansion)[expansion_length], std::int32_t t) noexcept {
    if (expansion[t] != '5') return false;
    for (std::int32_t n = t + 1; n < expansion_length; ++n) {
        if (expansion[n] != '0') return false;
    }
    return true;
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

    // Step 6: rounding. Here t is 0..9, so H[t] and c(t + 1) are inside
    // their tables.
    if (t >= 0) {
        // Step 6.1: the sixteen digits c(1) to c(16) of q, and r after c(9).
        char expansion[expansion_length];
        double r = q;
        double r9 = 0.0;
        for (std::int32_t n = 0; n < expansion_length; ++n) {
            expansion[n] = next_digit(r);
            if (n + 1 == max_digits) r9 = r;
        }

        // Step 6.2: a tenth digit that float32 rounds to 10 carries into
        // the sixteen-digit string.
        if (rounds_up_to_ten(r9)) add_unit_in_last_place(expansion, expansion_length);

        // Step 6.3: a tie rounds to an even last digit (or, for t = 0, only
        // when e = 0); everything else adds half a unit.
        const bool even = t > 0 && (expansion[t - 1] - '0') % 2 == 0;
        const bool keep = is_tie(expansion, t) && (even || (t == 0 && e == 0));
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
        for (std::int32_t n = 0; n < t; ++n) result.digits[n] = next_digit(r);
        if (rounds_up_to_ten(r)) add_unit_in_last_place(result.digits, t);

        // Step 9: the digits, and e.
        result.count = t;
    }
    result.e = e;
    return result;
}

// With d <= 7 the scaled magnitude x = |value| * 10^d is exact in double (24
// significant bits times 5^d, at most 17 bits, times 2^d), and for x < 1e8 so
// are floor(x) and f = x - floor(x). Let N = floor(x + 0.5). Outside the
// window 0.5 - 2^-16 <= f < 0.5 + 2^-16 to_decimal_digits gives the digits
// of N and e = (digits of N) - d:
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
// The window is fifty times the bound. Near-halves (among them the values
// whose step-8 carry is not nearest rounding, such as 0.015 - 3e-10 at two
// decimals), d > 7, x >= 1e8 - 0.5 (N would need nine digits), N = 0 (the
// reference's e is then its own business), Inf and NaN are left to the
// reference.
//
// x is taken in steps of 2^-17 (still exact), so that one conversion to an
// integer gives floor(x) in its high bits, f in its low 17 and N by adding
// half a unit.
namespace {

constexpr std::int32_t max_fast_decimals = 7;
constexpr std::uint32_t fraction_width = 17;
constexpr double step = 0x1p17;
constexpr double fast_limit = 99999999.5 * step;  // N below 10^8
constexpr std::uint64_t fraction_mask = (std::uint64_t{1} << fraction_width) - 1;
constexpr std::uint64_t half = std::uint64_t{1} << (fraction_width - 1);
constexpr std::uint64_t window_start = half - 2;  // f = 0.5 - 2^-16
constexpr std::uint64_t window_width = 4;         // up to 0.5 + 2^-16

// 10^d * 2^17: x in steps of 2^-17.
constexpr double fast_scales[max_fast_decimals + 1] = {
    step, step * 1e1, step * 1e2, step * 1e3, step * 1e4, step * 1e5, step * 1e6, step * 1e7};

constexpr std::uint64_t eight_zeros = 0x3030'3030'3030'3030U;  // "00000000"
constexpr std::uint64_t eight_blanks = 0x2020'2020'2020'2020U;
static_assert(('0' & ' ') == ' ' && ('9' & ' ') == ' ' && ('.' & ' ') == ' ' && ('-' & ' ') == ' ');

// "0000" to "9999" as the bytes of a word, the first digit in the low byte.
constexpr std::array<std::uint32_t, 10000> make_four_digit_words() {
    std::array<std::uint32_t, 10000> words{};
    for (std::uint32_t n = 0; n < words.size(); ++n) {
        std::uint32_t rest = n;
        for (std::uint32_t place = 0; place < 4; ++place) {
            words[n] |= ('0' + rest % 10) << (8 * (3 - place));
            rest /= 10;
        }
    }
    return words;
}
constexpr std::array<std::uint32_t, 10000> four_digit_words = make_four_digit_words();

// The eight digits of n < 10^8 as the bytes of a word, the first digit in
// the low byte: two lookups.
std::uint64_t eight_digits(std::uint32_t n) noexcept {
    return four_digit_words[n / 10000] | std::uint64_t{four_digit_words[n % 10000]} << 32;
}

// The fast paths store words to memory as their low byte first: one store
// of a whole word each, which a later read of the same columns takes whole.
static_assert(std::endian::native == std::endian::little);

void store_eight(std::uint64_t word, char* to) noexcept { std::memcpy(to, &word, 8); }

void store_four(std::uint64_t word, char* to) noexcept {
    const auto low = static_cast<std::uint32_t>(word);
    std::memcpy(to, &low, 4);
}

// Inlined where edit_real_output calls it; the function of the same name
// with _fast_path holds it for the tests.
[[gnu::always_inline]] inline bool digits_by_fast_path(float x, std::int32_t d, DecimalDigits& digits) noexcept {
    if (d < 0 || d > max_fast_decimals) return false;
    const double scaled = std::fabs(static_cast<double>(x)) * fast_scales[d];
    if (!(scaled < fast_limit)) return false;  // also Inf and NaN
    const auto steps = static_cast<std::uint64_t>(static_cast<std::int64_t>(scaled));
    if (((steps - window_start) & fraction_mask) < window_width) return false;
    const auto units = static_cast<std::uint32_t>((steps + half) >> fraction_width);
    if (units == 0) return false;

    // The eight digits of N, leading zeros included, as the bytes of a word
    // (the first digit in the low byte); shifted down past the leading zeros
    // they are the digits, with zeros after them as the reference leaves.
    const std::uint64_t eight = eight_digits(units);
    const auto leading_zeros = static_cast<std::uint32_t>(std::countr_zero(eight ^ eight_zeros)) / 8;
    const std::uint64_t shown = eight >> (8 * leading_zeros);
    store_eight(shown, digits.digits);
    digits.digits[8] = '\0';
    digits.count = static_cast<std::int32_t>(8 - leading_zeros);
    digits.e = digits.count - d;
    return true;
}

}  // namespace

bool to_decimal_digits_fast_path(float x, std::int32_t d, DecimalDigits& digits) noexcept {
    return digits_by_fast_path(x, d, digits);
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

// Digit p of the digit string: a 0 before the first significant digit and
// after the last one. Only nine digits are significant: past them come the
// e + d - 9 appended zeros, which are appended only when they fit in w. When
// they do not, the text needs e + d + 1 > w columns and the field overflows
// before any digit is placed.
char digit_at(const DecimalDigits& digits, std::int64_t p) noexcept {
    const auto at = static_cast<std::uint64_t>(p);  // a negative p is far beyond count
    const char digit = digits.digits[std::min<std::uint64_t>(at, sizeof digits.digits - 1)];
    return at < static_cast<std::uint64_t>(digits.count) ? digit : '0';
}

}  // namespace

void lay_out_number(const DecimalDigits& digits, bool negative, std::size_t d, std::span<char> field) noexcept {
    // The whole part is the first e digits, or for e <= 0 a single 0 when
    // there is room for it.
    const std::size_t w = field.size();
    const std::int64_t e = digits.e;
    const bool sign = negative && digits.count > 0;
    const std::size_t sign_width = sign ? 1 : 0;
    const std::size_t whole_width = e > 0 ? static_cast<std::size_t>(e) : (w >= sign_width + d + 2 ? 1 : 0);
    const std::size_t needed = sign_width + whole_width + 1 + d;
    if (needed > w) {
        fill(field, '*');
        return;
    }

    // Blanks, the sign, the whole part (or the 0), the point and the places,
    // which for e < 0 start with -e zeros.
    char* out = field.data();
    for (std::size_t n = needed; n < w; ++n) *out++ = ' ';
    if (sign) *out++ = '-';
    const std::int64_t whole = e > 0 ? e : 0;
    for (std::int64_t p = 0; p < whole; ++p) *out++ = digit_at(digits, p);
    if (whole_width > static_cast<std::size_t>(whole)) *out++ = '0';
    *out++ = '.';
    for (std::int64_t p = e; p < e + static_cast<std::int64_t>(d); ++p) *out++ = digit_at(digits, p);
}

namespace {

// n bytes from the low end of a word, n from 0 to 8: one load, where a
// shift would need a branch for the whole word.
constexpr std::array<std::uint64_t, 9> make_low_bytes() {
    std::array<std::uint64_t, 9> masks{};
    for (std::size_t n = 0; n < masks.size(); ++n) {
        masks[n] = n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
    }
    return masks;
}
constexpr std::array<std::uint64_t, 9> low_bytes_masks = make_low_bytes();

std::uint64_t low_bytes(std::size_t n) noexcept { return low_bytes_masks[n]; }

std::uint64_t load_eight(const char* from) noexcept {
    std::uint64_t word = 0;
    std::memcpy(&word, from, 8);
    return word;
}

// Inlined where edit_real_output calls it; the function of the same name
// with _fast_path holds it for the tests.
[[gnu::always_inline]] inline bool layout_by_fast_path(const DecimalDigits& digits,
                                                       bool negative,
                                                       std::size_t d,
                                                       std::span<char> field) noexcept {
    const std::size_t w = field.size();
    const std::int64_t e = digits.e;
    if (digits.count <= 0 || e <= 0 || w < 4 || w > 16 || static_cast<std::size_t>(e) + d > 7) return false;
    const auto whole = static_cast<std::size_t>(e);
    const std::size_t length = whole + 1 + d;  // the digits and the point
    const std::size_t sign_width = negative ? 1 : 0;
    const std::size_t last = std::min<std::size_t>(w, 8);  // the columns of the word
    if (length + sign_width > last) return false;

    // The digit string with zeros after its last digit, the point put in
    // after the whole part, then blanks and the sign before the text: the
    // last columns of the field, and blanks before them. What follows the
    // text is shifted past the word or lies beyond w, and is never stored;
    // digits, the point and the minus sign all have the blank's bit, so the
    // blanks can be laid over the whole word.
    const std::uint64_t string =
        (load_eight(digits.digits) & low_bytes(std::min<std::size_t>(static_cast<std::size_t>(digits.count), 8))) |
        eight_zeros;
    const std::uint64_t below_point = low_bytes(whole);
    const std::uint64_t text =
        (string & below_point) | (std::uint64_t{'.'} << (8 * whole)) | ((string & ~below_point) << 8);
    const std::size_t before = last - length;
    const std::uint64_t in_front = eight_blanks | (negative ? (std::uint64_t{'-' ^ ' '} << (8 * (before - 1))) : 0);
    const std::uint64_t columns = in_front | (text << (8 * before));
    if (w <= 8) {
        store_four(columns, field.data());
        store_four(columns >> (8 * (w - 4)), field.data() + w - 4);
    } else {
        store_eight(eight_blanks, field.data());
        store_eight(columns, field.data() + w - 8);
    }
    return true;
}

}  // namespace

bool lay_out_number_fast_path(const DecimalDigits& digits,
                              bool negative,
                              std::size_t d,
                              std::span<char> field) noexcept {
    return layout_by_fast_path(digits, negative, d, field);
}

namespace {

// The digits of x at d places, filled in place: a copy would read back in
// one piece what the fast path stored in parts. Only t = min(9, e + d)
// depends on d, and it is 9 for every d from 53 up, so a wider d than the
// conversion takes changes nothing.
void decimal_digits(float x, std::uint32_t d, DecimalDigits& digits) noexcept {
    const auto decimals = static_cast<std::int32_t>(std::min<std::uint32_t>(d, 255));
    if (fast_paths_enabled && digits_by_fast_path(x, decimals, digits)) return;
    digits = to_decimal_digits(x, decimals);
}

}  // namespace

void edit_real_output(float x, std::uint32_t d, std::span<char> field) noexcept {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    const bool negative = (bits & sign_bit) != 0;
    if (exponent_field(x) == 0xFF) {
        edit_special(negative, (bits & fraction_bits) != 0, field);
    } else if ((bits & magnitude_bits) == 0) {
        edit_zero(d, field);
    } else {
        DecimalDigits digits;
        decimal_digits(x, d, digits);
        if (fast_paths_enabled && layout_by_fast_path(digits, negative, d, field)) return;
        lay_out_number(digits, negative, d, field);
    }
}

void edit_integer_output(std::int16_t v, std::span<char> field) noexcept {
    // 32768 needs five digits and the sign one column more.
    constexpr std::size_t longest = 6;
    char text[longest];
    std::size_t count = 0;
    const bool sign = v < 0;
    auto magnitude = static_cast<std::uint32_t>(sign ? -static_cast<std::int32_t>(v) : v);
    do {
        text[longest - 1 - count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    if (sign) text[longest - 1 - count++] = '-';

    const std::size_t w = field.size();
    if (count > w) {
        fill(field, '*');
        return;
    }
    fill(field.first(w - count), ' ');
    std::copy_n(text + longest - count, count, field.data() + w - count);
}

}  // namespace recordio
