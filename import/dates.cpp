// Calendar days and the date formats of --date-format.
#include <cstdio>

#include "import/daily.h"

namespace kolv_import {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads up to `most` digits (at least `least`) at `at`; advances it.
std::optional<int> read_number(std::string_view text, std::size_t& at, int least, int most) {
    int value = 0;
    int count = 0;
    while (count < most && at < text.size() && is_digit(text[at])) {
        value = value * 10 + (text[at++] - '0');
        ++count;
    }
    if (count < least) return std::nullopt;
    return value;
}

bool is_directive(std::string_view format, std::size_t at) { return at + 1 < format.size() && format[at] == '%'; }

// Two-digit years as POSIX strptime reads them: 69-99 are 1969-1999, 00-68 are 2000-2068.
int full_year(int two_digits) { return two_digits < 69 ? 2000 + two_digits : 1900 + two_digits; }

}  // namespace

int days_in_month(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

std::string date_text(const Date& date) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

std::optional<Date> parse_date(std::string_view text, std::string_view format) {
    Date date;
    std::size_t at = 0;
    bool has_time = false;
    for (std::size_t f = 0; f < format.size(); ++f) {
        if (!is_directive(format, f)) {
            if (at >= text.size() || text[at] != format[f]) return std::nullopt;
            ++at;
            continue;
        }
        const char directive = format[++f];
        // A field followed by another directive has its full width; else 1 or 2 digits.
        const bool packed = is_directive(format, f + 1);
        std::optional<int> number;
        switch (directive) {
        case 'Y': number = read_number(text, at, 4, 4); break;
        case 'y': number = read_number(text, at, 2, 2); break;
        case 'm':
        case 'd':
        case 'H':
        case 'M':
        case 'S': number = read_number(text, at, packed ? 2 : 1, 2); break;
        default: return std::nullopt;
        }
        if (!number) return std::nullopt;
        switch (directive) {
        case 'Y': date.year = *number; break;
        case 'y': date.year = full_year(*number); break;
        case 'm': date.month = *number; break;
        case 'd': date.day = *number; break;
        default: has_time = true; break;
        }
        if ((directive == 'H' && *number > 23) || ((directive == 'M' || directive == 'S') && *number > 59))
            return std::nullopt;
    }
    // A time after the date ("1993/01/01 00:00:00.000", "2000-01-01T09:00") is not part of the day.
    if (at < text.size() && (has_time || (text[at] != ' ' && text[at] != 'T'))) return std::nullopt;
    if (date.year < 1 || date.month < 1 || date.month > 12 || date.day < 1) return std::nullopt;
    if (date.day > days_in_month(date.year, date.month)) return std::nullopt;
    return date;
}

}  // namespace kolv_import
