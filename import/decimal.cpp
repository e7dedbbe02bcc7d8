// Exact decimal arithmetic on the texts of daily values, and the units.
#include <array>
#include <string>

#include "import/daily.h"

namespace kolv_import {

namespace {

// Eighteen digits always fit a 64-bit integer.
constexpr int max_digits = 18;

}  // namespace

// Leading zeros do not count towards the eighteen digits, but every decimal after the point raises
// the scale: 0.050 gives {50, 3} with two digits counted. Either side of the point may be bare, so
// 5. and .5 are both numbers; a lone sign, a lone point or an empty text gives no value.
std::optional<Decimal> parse_decimal(std::string_view text, char point) {
    Decimal result;
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    int digits = 0;
    bool seen_point = false;
    bool seen_digit = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == point && !seen_point) {
            seen_point = true;
            continue;
        }
        if (c < '0' || c > '9') return std::nullopt;
        seen_digit = true;
        if (digits > 0 || c != '0') ++digits;
        if (digits > max_digits) return std::nullopt;
        result.digits = result.digits * 10 + (c - '0');
        if (seen_point) ++result.scale;
    }
    if (!seen_digit) return std::nullopt;
    if (negative) result.digits = -result.digits;
    return result;
}

// The largest power it can give is 10 to the 37: one more factor of ten passes the limit in
// checked_multiply and throws. Zero or a negative n gives 1.
Wide power_of_ten(int n) {
    Wide result = 1;
    for (int i = 0; i < n; ++i) result = checked_multiply(result, 10);
    return result;
}

Wide checked_multiply(Wide a, Wide b) {
    // Division keeps the check free of the run-time helpers some compilers need.
    constexpr Wide limit = (static_cast<Wide>(1) << 125);
    const Wide magnitude_a = a < 0 ? -a : a;
    const Wide magnitude_b = b < 0 ? -b : b;
    // The limit is divided instead of the product tested, because a product that overflowed could
    // no longer be checked. The zero test keeps the division defined.
    if (magnitude_a != 0 && magnitude_b > limit / magnitude_a)
        throw InputError("kolv-import: the values have more digits than exact arithmetic here can carry");
    return a * b;
}

Wide round_half_away(Wide numerator, Wide denominator) {
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    // Integer division cuts towards zero, so a remainder of half or more moves the quotient one
    // step away from it: -5 / 2 gives -2 with remainder -1, twice that reaches 2, and the result
    // is -3. The denominator must not be zero.
    Wide quotient = numerator / denominator;
    const Wide remainder = numerator % denominator;
    const Wide twice = (remainder < 0 ? -remainder : remainder) * 2;
    if (twice >= denominator) quotient += numerator < 0 ? -1 : 1;
    return quotient;
}

std::string decimal_text(Wide digits, int scale) {
    const bool negative = digits < 0;
    Wide magnitude = negative ? -digits : digits;
    std::string text;
    do {
        text.insert(text.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    // The text needs one more digit than the scale, so that a digit stands before the point: 5 at
    // scale 2 becomes 005 and then 0.05. Without decimals the text still ends in a point, as in
    // 12.
    if (scale > 0) {
        while (static_cast<int>(text.size()) <= scale) text.insert(text.begin(), '0');
        text.insert(text.end() - scale, '.');
    } else {
        text += '.';
    }
    if (negative && digits != 0) text.insert(text.begin(), '-');
    return text;
}

// Both sides are brought to the larger scale first, so 12.5 and 12.50 compare as 1250 and 1250.
// Scales very far apart throw instead of giving an answer.
bool decimal_equal(const Decimal& a, const Decimal& b) {
    const int scale = std::max(a.scale, b.scale);
    return checked_multiply(a.digits, power_of_ten(scale - a.scale)) ==
           checked_multiply(b.digits, power_of_ten(scale - b.scale));
}

// Rates as multiples of m3/s; a depth only converts to itself.
const std::vector<Unit>& unit_table() {
    static const std::vector<Unit> units = {
        {"m3/s", 1, 1, false},
        {"l/s", 1, 1000, false},
        {"cfs", 28'316'846'592, 1'000'000'000'000, false},  // 1 ft = 0.3048 m exactly
        {"mm", 1, 1, true},
    };
    return units;
}

// The name must match exactly, case included. The pointer leads into the static table and stays
// valid, so callers do not own it.
const Unit* find_unit(std::string_view name) {
    for (const Unit& unit : unit_table())
        if (unit.name == name) return &unit;
    return nullptr;
}

}  // namespace kolv_import
