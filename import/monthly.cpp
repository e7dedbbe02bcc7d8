// Calendar months of daily values, which years are complete, and the
// flow-file line of each complete year.
#include <algorithm>
#include <array>
#include <cstdio>

#include "import/daily.h"

namespace kolv_import {

namespace {

// Indexed from 0, like Year::months; flow_line uses the names only to say which month does not
// fit.
constexpr std::array<std::string_view, 12> month_names = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Splits at colon, semicolon, space or comma. The last code can be empty: "A:" gives "A" and "",
// and an empty flag gives one empty code, so the caller skips empty ones. Starting with one code
// keeps back() valid.
std::vector<std::string> flag_codes(std::string_view flag) {
    std::vector<std::string> codes(1);
    for (const char c : flag) {
        if (c == ':' || c == ';' || c == ' ' || c == ',') {
            // Separators in a row start only one new code: "A, e" gives "A" and "e".
            if (!codes.back().empty()) codes.emplace_back();
        } else {
            codes.back() += c;
        }
    }
    return codes;
}

// The first of the quality codes of `flag` that --flags-missing names, if any.
std::string flag_left_out(std::string_view flag, const Options& options) {
    // The order within the flag decides which code is reported, not the order in --flags-missing.
    for (const std::string& code : flag_codes(flag))
        if (!code.empty() &&
            std::find(options.flags_missing.begin(), options.flags_missing.end(), code) != options.flags_missing.end())
            return code;
    return "";
}

// What one month lacks: days absent from the file, and days present without a
// value or left out, by what stood there.
struct MonthGaps {
    int absent = 0;
    std::map<std::string, int> no_value;  // "" for an empty field
    std::map<std::string, int> flagged;
    // aggregate compares this with --allowed-missing; days outside the record are not part of it.
    int total() const {
        int sum = absent;
        for (const auto& [code, count] : no_value) sum += count;
        for (const auto& [code, count] : flagged) sum += count;
        return sum;
    }
};

// The pointers lead into station.days, which must stay unchanged while aggregate works with them.
struct MonthDays {
    std::vector<const Day*> rows;
};

// Euclid's algorithm: 12 and 18 go through (18, 12), (12, 6) and (6, 0) to 6.
Wide greatest_common_divisor(Wide a, Wide b) {
    while (b != 0) {
        const Wide rest = a % b;
        a = b;
        b = rest;
    }
    return a;
}

// Gives an exact fraction and leaves rounding to fixed_field. The days in `used` must have a
// value, and a mean needs at least one of them, or the denominator becomes 0; aggregate fails a
// month without a used day, so it does not come here.
MonthValue month_value(const std::vector<const Day*>& used, const Options& options, const Unit& in, const Unit& out) {
    int scale = 0;
    for (const Day* day : used) scale = std::max(scale, day->value->scale);
    Wide sum = 0;
    // Brings the values to the finest scale among them so that whole numbers can be added: 1.5 and
    // 2.25 become 150 + 225 = 375, over 100.
    for (const Day* day : used) sum += checked_multiply(day->value->digits, power_of_ten(scale - day->value->scale));
    // The two units' factors multiply beyond 64 bits (cfs to cfs is 28316846592e12 / 28316846592e12).
    Wide numerator = checked_multiply(in.numerator, out.denominator);
    Wide denominator = checked_multiply(in.denominator, out.numerator);
    // Equal units cancel to 1/1 here, before the sum is multiplied in, which keeps the products
    // small.
    const Wide common = greatest_common_divisor(numerator, denominator);
    numerator /= common;
    denominator /= common;
    MonthValue value;
    value.numerator = checked_multiply(sum, numerator);
    value.denominator = checked_multiply(power_of_ten(scale), denominator);
    // The mean divides by the days used, not by the length of the month: 30 used days of 31 divide
    // by 30.
    if (options.monthly == "mean")
        value.denominator = checked_multiply(value.denominator, static_cast<Wide>(used.size()));
    return value;
}

std::string month_list(const std::vector<int>& months) {
    std::string text = months.size() == 1 ? "month " : "months ";
    std::string list;
    for (const int month : months) append_listed(list, ", ", std::to_string(month));
    text.append(list);
    return text;
}

std::string days_text(int count) { return std::to_string(count) + (count == 1 ? " day " : " days "); }

// Why a year with incomplete months is left out, gathered by kind of gap.
std::string gaps_reason(const std::array<MonthGaps, 12>& gaps, const std::vector<int>& failed) {
    std::map<std::string, std::pair<int, std::vector<int>>> kinds;
    auto add = [&](const std::string& kind, int count, int month) {
        // Without this a failed month with no absent day would still be listed as "0 days absent".
        if (count == 0) return;
        auto& [total, months] = kinds[kind];
        total += count;
        months.push_back(month);
    };
    for (const int month : failed) {
        const MonthGaps& gap = gaps[static_cast<std::size_t>(month - 1)];
        add("absent", gap.absent, month);
        for (const auto& [code, count] : gap.no_value)
            add(code.empty() ? "without a value" : "with no value (" + code + ")", count, month);
        for (const auto& [code, count] : gap.flagged) add("flagged " + code, count, month);
    }
    std::string reason;
    for (const auto& [kind, entry] : kinds)
        append_listed(reason, "; ", days_text(entry.first) + kind + " (" + month_list(entry.second) + ")");
    return reason;
}

struct Field {
    std::string text;
    Wide digits = 0;
    int decimals = 0;
};

// The most decimals (at most `decimals`) with which the value, rounded once, fits `width` columns.
std::optional<Field> fixed_field(Wide numerator, Wide denominator, std::size_t width, int decimals) {
    for (int d = decimals; d >= 0; --d) {
        // Each try rounds the exact fraction again, not the text of the try before. In 7 columns
        // 12345.649 is too wide as 12345.65 and becomes 12345.6; rounding 12345.65 once more would
        // give 12345.7.
        const Wide digits = round_half_away(checked_multiply(numerator, power_of_ten(d)), denominator);
        const std::string text = decimal_text(digits, d);
        if (text.size() <= width) return Field{std::string(width - text.size(), ' ') + text, digits, d};
    }
    return std::nullopt;
}

}  // namespace

// Needs station.days in strictly ascending order, as check_dates ensures: the first and last day
// bound the record, and a repeated date would upset the count of absent days. A calendar year from
// first to last ends up either in `kept` or in `left_out`.
Aggregation aggregate(const Station& station, const Options& options, const Unit& in, const Unit& out) {
    Aggregation result;
    if (station.days.empty()) return result;
    const Date first = station.days.front().date;
    const Date last = station.days.back().date;
    std::map<std::pair<int, int>, MonthDays> months;
    for (const Day& day : station.days) months[{day.date.year, day.date.month}].rows.push_back(&day);
    // Counts through the calendar rather than the map, so a year without any row is still
    // reported.
    for (int y = first.year; y <= last.year; ++y) {
        Year year{y, {}, ""};
        std::array<MonthGaps, 12> gaps;
        std::vector<int> failed;
        std::vector<std::vector<const Day*>> used(12);
        bool any_row = false;
        for (int m = 1; m <= 12; ++m) {
            const auto found = months.find({y, m});
            const std::vector<const Day*> rows = found == months.end() ? std::vector<const Day*>{} : found->second.rows;
            any_row = any_row || !rows.empty();
            MonthGaps& gap = gaps[static_cast<std::size_t>(m - 1)];
            int outside = 0;  // days before the record starts or after it ends
            for (int d = 1; d <= days_in_month(y, m); ++d) {
                const Date date{y, m, d};
                if (date < first || date > last) ++outside;
            }
            // Days outside the record are told apart from gaps. A record starting on 10 January
            // has 9 days outside and, with 22 rows, 31 - 22 - 9 = 0 absent.
            gap.absent = days_in_month(y, m) - static_cast<int>(rows.size()) - outside;
            for (const Day* day : rows) {
                const std::string flagged = flag_left_out(day->flag, options);
                // A day without a value counts here even if its flag is listed too, so no day is
                // counted twice.
                if (!day->value) {
                    ++gap.no_value[day->no_value];
                } else if (!flagged.empty()) {
                    ++gap.flagged[flagged];
                } else {
                    used[static_cast<std::size_t>(m - 1)].push_back(day);
                }
            }
            // --allowed-missing does not excuse days outside the record. The test for no used day
            // matters with a large allowance: a February with its 28 days absent passes an
            // allowance of 30, yet has nothing to average.
            if (outside > 0 || gap.total() > options.allowed_missing || used[static_cast<std::size_t>(m - 1)].empty())
                failed.push_back(m);
        }
        if (!any_row) {
            year.left_out = "no data at all";
        } else if (!failed.empty()) {
            std::string reason;
            // The start and end of the record are named only where they cut the year short; a
            // record within one year can have both.
            if (y == first.year && first > Date{y, 1, 1}) reason = "the record starts " + date_text(first);
            if (y == last.year && last < Date{y, 12, 31})
                append_listed(reason, "; ", "the record ends " + date_text(last));
            const std::string gap_text = gaps_reason(gaps, failed);
            if (!gap_text.empty()) append_listed(reason, "; ", gap_text);
            year.left_out = reason;
        }
        // The text doubles as the mark of a year left out. A month fails through days outside the
        // record or through gaps, and both leave text above.
        if (!year.left_out.empty()) {
            result.left_out.push_back(std::move(year));
            continue;
        }
        for (int m = 0; m < 12; ++m) {
            year.months.push_back(month_value(used[static_cast<std::size_t>(m)], options, in, out));
            // Counts the whole flag as it stands in the file, not its single codes, and only for
            // days that went into a written year.
            for (const Day* day : used[static_cast<std::size_t>(m)])
                if (!day->flag.empty()) ++result.flags_kept[day->flag];
        }
        result.kept.push_back(std::move(year));
    }
    return result;
}

// The line has fixed columns: 9 for the start with a year of up to four digits, 12 times 7 and a
// space, then 9 for the total, 114 together. The caller adds the line end.
std::string flow_line(const Source& source, const Year& year) {
    char start[16];
    std::snprintf(start, sizeof start, "    %4d ", year.year);
    std::string line = start;
    Wide total = 0;  // in hundredths: the sum of the values as written
    for (std::size_t m = 0; m < year.months.size(); ++m) {
        const MonthValue& value = year.months[m];
        const std::optional<Field> field = fixed_field(value.numerator, value.denominator, 7, 2);
        if (!field) {
            const Wide hundredths = round_half_away(checked_multiply(value.numerator, 100), value.denominator);
            throw InputError("kolv-import: " + source.path.string() + ": " + std::to_string(year.year) + " " +
                             std::string(month_names[m]) + ": the monthly value " + decimal_text(hundredths, 2) +
                             " does not fit 7 columns even without decimals; choose a larger unit with --unit-out");
        }
        line += field->text + " ";
        // Adds what was printed, so the total agrees with the columns: 12345.7 has digits 123457
        // and one decimal, and counts as 1234570 hundredths.
        total += checked_multiply(field->digits, power_of_ten(2 - field->decimals));
    }
    // A large total gives up decimals like the months do: 999999.99 just fills 9 columns,
    // 1000000.00 is written as 1000000.0.
    const std::optional<Field> field = fixed_field(total, 100, 9, 2);
    if (!field)
        throw InputError("kolv-import: " + source.path.string() + ": " + std::to_string(year.year) + ": the total " +
                         decimal_text(total, 2) + " does not fit 9 columns; choose a larger unit with --unit-out");
    return line + field->text;
}

}  // namespace kolv_import
