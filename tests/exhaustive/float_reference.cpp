#include "float_reference.h"

#include <cstdio>
#include <cstdlib>

namespace exhaustive {
namespace {

// The builds define NDEBUG; a reference that leaves its range must stop
// the run all the same.
void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "float reference: %s\n", what);
    std::abort();
}

constexpr std::uint32_t exponent_mask = 0x7F80'0000U;
constexpr std::uint32_t fraction_mask = 0x007F'FFFFU;
constexpr std::uint32_t sign_mask = 0x8000'0000U;
constexpr std::uint32_t hidden_bit = 0x0080'0000U;

constexpr std::uint64_t two_to_30 = std::uint64_t{1} << 30;
constexpr std::size_t max_width = 15;

// m * 10^d < 2^24 * 10^9 < 2^54: from this shift on, the quotient is 0 and
// the remainder far below half.
constexpr std::int32_t vanishing_shift = 60;

std::uint32_t decimal_digit_count(std::uint64_t n) {
    std::uint32_t count = 1;
    while (n >= 10) {
        n /= 10;
        ++count;
    }
    return count;
}

FieldText asterisks(std::uint32_t w) {
    FieldText field;
    field.size = w;
    for (std::size_t n = 0; n < w; ++n) field.chars[n] = '*';
    return field;
}

// Right-justifies text (written backwards into reversed[0..length)) in w.
FieldText right_justified(const char* reversed, std::size_t length, std::uint32_t w) {
    require(length <= w, "text wider than its field");
    FieldText field;
    field.size = w;
    const std::size_t lead = w - length;
    for (std::size_t n = 0; n < lead; ++n) field.chars[n] = ' ';
    for (std::size_t n = 0; n < length; ++n) field.chars[lead + n] = reversed[length - 1 - n];
    return field;
}

}  // namespace

std::uint64_t power_of_ten(std::uint32_t n) {
    require(n <= 19, "power of ten beyond 64 bits");
    std::uint64_t p = 1;
    for (std::uint32_t k = 0; k < n; ++k) p *= 10;
    return p;
}

ExactFloat decompose(std::uint32_t bits) {
    require((bits & exponent_mask) != exponent_mask, "Inf or NaN has no exact value");
    const std::uint32_t field = (bits & exponent_mask) >> 23;
    ExactFloat x;
    x.negative = (bits & sign_mask) != 0;
    if (field == 0) {
        x.m = bits & fraction_mask;  // subnormal or zero
        x.E = -149;
    } else {
        x.m = (bits & fraction_mask) | hidden_bit;
        x.E = static_cast<std::int32_t>(field) - 150;
    }
    return x;
}

ScaledValue scale_by_power_of_ten(const ExactFloat& x, std::uint32_t d) {
    require(d <= 9, "more than nine decimals");
    ScaledValue scaled;
    if (x.m == 0) return scaled;
    const std::uint64_t ten_to_d = power_of_ten(d);
    const std::uint64_t m = x.m;

    if (x.E >= 0) {
        // m < 2^24, so from E = 7 up the value is at least 2^30.
        if (x.E > 30 || (m << x.E) >= two_to_30) {
            scaled.huge = true;
            return scaled;
        }
        scaled.whole = (m << x.E) * ten_to_d;  // < 2^30 * 10^9 < 2^60
        return scaled;
    }

    const std::uint64_t product = m * ten_to_d;  // < 2^54
    const std::int32_t shift = -x.E;
    if (shift >= vanishing_shift) {
        scaled.remainder = Remainder::below_half;
        return scaled;
    }
    const auto s = static_cast<std::uint32_t>(shift);
    const std::uint64_t unit = std::uint64_t{1} << s;
    const std::uint64_t rest = product & (unit - 1);
    const std::uint64_t half = unit >> 1;
    scaled.whole = product >> s;
    if (rest == 0) {
        scaled.remainder = Remainder::none;
    } else if (rest < half) {
        scaled.remainder = Remainder::below_half;
    } else if (rest == half) {
        scaled.remainder = Remainder::half;
    } else {
        scaled.remainder = Remainder::above_half;
    }
    return scaled;
}

std::uint64_t rounded_magnitude(const ScaledValue& scaled) {
    const bool up = scaled.remainder == Remainder::half || scaled.remainder == Remainder::above_half;
    return scaled.whole + (up ? 1 : 0);
}

FieldText field_text(std::string_view text) {
    require(text.size() <= max_width, "text wider than a field");
    FieldText field;
    field.size = text.size();
    for (std::size_t n = 0; n < text.size(); ++n) field.chars[n] = text[n];
    return field;
}

Layout lay_out_fixed(bool negative, std::uint64_t units, bool huge, std::uint32_t w, std::uint32_t d) {
    require(w <= max_width && d <= 9, "descriptor too wide");
    Layout layout;
    const bool sign = negative && (huge || units != 0);
    const std::uint64_t sign_width = sign ? 1 : 0;

    if (huge) {
        // Ten or more integer digits: the digits are never needed, since
        // no descriptor checked here is that wide.
        layout.columns = sign_width + 10 + 1 + d;
        layout.beyond_nine_digits = true;
        if (layout.columns > w) layout.text = asterisks(w);
        return layout;
    }

    const std::uint64_t ten_to_d = power_of_ten(d);
    const std::uint64_t whole = units / ten_to_d;
    std::uint64_t fraction = units % ten_to_d;

    bool lead_zero = false;
    if (whole > 0) {
        const std::uint32_t integer_digits = decimal_digit_count(whole);
        layout.columns = sign_width + integer_digits + 1 + d;
        layout.beyond_nine_digits = integer_digits + d > 9;
    } else {
        // Below one: "0." when there is room for the 0, "." when w is one less.
        const std::uint64_t with_zero = sign_width + 2 + d;
        lead_zero = w >= with_zero;
        layout.columns = lead_zero ? with_zero : with_zero - 1;
    }
    if (layout.columns > w) {
        layout.text = asterisks(w);
        return layout;
    }

    // Room for every digit the loops below can write, a 64-bit whole part
    // included; the text's fit in its field is checked when it is justified.
    char reversed[9 + 1 + 20 + 1] = {};
    std::size_t length = 0;
    for (std::uint32_t n = 0; n < d; ++n) {
        reversed[length++] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    reversed[length++] = '.';
    if (whole > 0) {
        for (std::uint64_t rest = whole; rest > 0; rest /= 10) {
            reversed[length++] = static_cast<char>('0' + rest % 10);
        }
    } else if (lead_zero) {
        reversed[length++] = '0';
    }
    if (sign) reversed[length++] = '-';
    layout.text = right_justified(reversed, length, w);
    return layout;
}

FieldText lay_out_zero(std::uint32_t w, std::uint32_t d) {
    // A zero is laid out as a value that rounds to zero, which never has a sign.
    return lay_out_fixed(false, 0, false, w, d).text;
}

FieldText lay_out_special(std::uint32_t bits, std::uint32_t w) {
    require((bits & exponent_mask) == exponent_mask && w <= max_width, "not Inf or NaN");
    const bool nan = (bits & fraction_mask) != 0;
    const bool negative = (bits & sign_mask) != 0;
    const std::string_view letters = nan ? "NaN" : "Inf";
    const std::size_t length = letters.size() + (negative ? 1 : 0);
    if (length > w) return asterisks(w);
    FieldText field;
    field.size = w;
    std::size_t p = 0;
    if (negative) field.chars[p++] = '-';
    for (const char c : letters) field.chars[p++] = c;
    while (p < w) field.chars[p++] = ' ';
    return field;
}

std::uint32_t nearest_float_bits(std::uint64_t numerator, std::uint64_t denominator) {
    constexpr std::uint64_t limit = std::uint64_t{1} << 40;
    require(numerator >= 1 && numerator < limit && denominator >= 1 && denominator < limit, "decimal out of range");

    // Scale by a power of two p until denominator <= numerator < 2 * denominator.
    std::uint64_t num = numerator;
    std::uint64_t den = denominator;
    std::int32_t p = 0;
    while (num >= 2 * den) {
        den <<= 1;
        ++p;
    }
    while (num < den) {
        num <<= 1;
        --p;
    }

    // Long division, one bit at a time: 24 significand bits, then the
    // remainder doubled, against den, tells below / half / above.
    std::uint64_t significand = 0;
    for (int bit = 0; bit < 24; ++bit) {
        significand <<= 1;
        if (num >= den) {
            significand |= 1;
            num -= den;
        }
        num <<= 1;
    }
    const bool up = num > den || (num == den && (significand & 1) != 0);
    if (up) ++significand;
    if (significand == (std::uint64_t{1} << 24)) {
        significand >>= 1;
        ++p;
    }

    const std::int32_t biased = p + 127;
    require(biased >= 1 && biased <= 254, "nearest float not normal");
    return (static_cast<std::uint32_t>(biased) << 23) | (static_cast<std::uint32_t>(significand) & fraction_mask);
}

}  // namespace exhaustive
