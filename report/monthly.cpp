// The monthly sections' arithmetic: each month's values ranked as the
// annual totals are, and dependable_at for every level and every point of a
// flow-duration curve, so that a month's Q75 and the annual Q75 follow one
// rule.
#include "report/monthly.h"

#include <algorithm>
#include <cmath>

namespace kolv::report {
namespace {

constexpr auto months_in_year = static_cast<std::int32_t>(months);

bool is_flagged(const MonthlyInput& input, std::int32_t entry, std::int32_t column) noexcept {
    if (input.flagged == nullptr) return false;
    // The shift binds tighter than the &, so this reads bit `column` of the year's mask: mask 4
    // flags column 2 and no other.
    return (input.flagged[entry] >> column & 1U) != 0;
}

// One value into the ranking, or counted as left out.
void take_value(const MonthlyInput& input, std::int32_t entry, std::int32_t column, RankedValues& ranked) noexcept {
    const float value = input.flows[entry][column];
    // Tested before the flag, so a flagged month that is NaN counts under not_numbers and
    // keep_flagged cannot bring it into the ranking. It also keeps NaN out of the sort, whose
    // comparison needs ordered values.
    if (!std::isfinite(value)) {
        ++ranked.not_numbers;
        return;
    }
    if (is_flagged(input, entry, column) && !input.keep_flagged) {
        ++ranked.flagged_left_out;
        return;
    }
    // The array has room for twelve values of max_years years, which bounds input.count. The slot
    // may hold an earlier month's value, hence the reset before it is filled.
    RankedYear& taken = ranked.values[ranked.n++];
    taken = RankedYear{};
    taken.year = calendar_year_of(input.years[entry], column, input.year_start);
    taken.total = value;
}

void rank_and_place(RankedValues& ranked, double a) noexcept {
    // Highest first; equal values keep table order.
    std::stable_sort(ranked.values, ranked.values + ranked.n, [](const RankedYear& x, const RankedYear& y) {
        return x.total > y.total;
    });
    for (std::int32_t k = 0; k < ranked.n; ++k) {
        RankedYear& value = ranked.values[k];
        value.m = k + 1;
        // The rank counted from the lowest value: of 30 values the highest has m = 1 and line =
        // 30, the lowest m = 30 and line = 1.
        value.line = ranked.n - k;
        value.exceedance = exceedance_percent(value.m, ranked.n, a);
    }
}

// Needs at least one value; month_statistics returns before this call when there is none.
double mean_of(const RankedValues& ranked) noexcept {
    double sum = 0.0;
    for (std::int32_t k = 0; k < ranked.n; ++k) sum = sum + static_cast<double>(ranked.values[k].total);
    return sum / static_cast<double>(ranked.n);
}

// The sample standard deviation, from the deviations about the mean.
double sd_of(const RankedValues& ranked, double mean) noexcept {
    // Needs two values or more, as the divisor is n - 1. For 3 and 1 the mean is 2, the squares
    // sum to 2, the variance is 2 / 1 and the result is about 1.41.
    double squares = 0.0;
    for (std::int32_t k = 0; k < ranked.n; ++k) {
        const double deviation = static_cast<double>(ranked.values[k].total) - mean;
        const double square = deviation * deviation;
        squares = squares + square;
    }
    const double variance = squares / static_cast<double>(ranked.n - 1);
    return std::sqrt(variance);
}

// The first of the lowest values in table order: ties stand in table order
// at the end of the ranking.
std::int32_t first_lowest(const RankedValues& ranked) noexcept {
    // Needs n of at least 1. With totals 9, 4, 4 it starts at index 2 and steps back to 1, the
    // earlier of the two equal values in the table.
    std::int32_t k = ranked.n - 1;
    while (k > 0 && ranked.values[k - 1].total == ranked.values[k].total) --k;
    return k;
}

// The fixed percentages and the levels, ascending, each once.
std::int32_t curve_points(const double* levels,
                          std::int32_t level_count,
                          double (&points)[max_duration_points]) noexcept {
    // The output array is sized for the fixed percentages plus max_levels, so level_count must not
    // exceed that limit. Levels 75 and 90 make 15 entries, and 14 once the second 90 is dropped;
    // the duplicates have to be neighbours for std::unique, hence the sort first.
    std::int32_t count = 0;
    for (const double percent : duration_percents) points[count++] = percent;
    for (std::int32_t q = 0; q < level_count; ++q) points[count++] = levels[q];
    std::sort(points, points + count);
    return static_cast<std::int32_t>(std::unique(points, points + count) - points);
}

std::int32_t first_record_of_year(const year_table& table, std::int32_t year) noexcept {
    for (std::int32_t n = 0; n < table.record_count; ++n) {
        if (table.years[n] == year) return n;
    }
    return -1;
}

// A year without a record, given as -1, counts as having no flagged months.
MonthMask flags_of(const MonthMask* flags, std::int32_t record) noexcept { return record < 0 ? 0 : flags[record]; }

}  // namespace

std::int32_t calendar_month_of(std::int32_t column, std::int32_t year_start) noexcept {
    // With year_start 6, column 0 gives 5 % 12 + 1 = 6 (June) and column 7 gives 12 % 12 + 1 = 1
    // (January).
    return (year_start - 1 + column) % months_in_year + 1;
}

std::int16_t calendar_year_of(std::int16_t year, std::int32_t column, std::int32_t year_start) noexcept {
    // A water year is named by the year it ends in: its months from
    // year_start on fell in the year before.
    const bool year_before = year_start > 1 && calendar_month_of(column, year_start) >= year_start;
    // For water year 2001 from June, column 0 is June 2000 and column 7 is January 2001.
    return year_before ? static_cast<std::int16_t>(year - 1) : year;
}

void rank_values(const MonthlyInput& input, std::int32_t column, double a, RankedValues& ranked) noexcept {
    // Only the counters are reset; entries of `values` from n on may be left from an earlier
    // ranking and must not be read.
    ranked.n = 0;
    ranked.flagged_left_out = 0;
    ranked.not_numbers = 0;
    for (std::int32_t entry = 0; entry < input.count; ++entry) {
        if (column >= 0) {
            take_value(input, entry, column, ranked);
            continue;
        }
        // Goes through the months within each year, so equal values in the ranking of all months
        // stand by year and then by month.
        for (std::int32_t each = 0; each < months_in_year; ++each) take_value(input, entry, each, ranked);
    }
    rank_and_place(ranked, a);
}

MonthStatistics month_statistics(const RankedValues& ranked, const double* levels, std::int32_t level_count) noexcept {
    MonthStatistics statistics;
    statistics.n = ranked.n;
    statistics.flagged_left_out = ranked.flagged_left_out;
    statistics.not_numbers = ranked.not_numbers;
    statistics.level_count = level_count;
    // Runs before the return for an empty ranking, so each level gets its dependable_at result
    // even when n is 0.
    for (std::int32_t q = 0; q < level_count; ++q) {
        statistics.dependable[q] = dependable_at(ranked.values, ranked.n, levels[q]);
    }
    // Without values the mean and the extremes keep their default 0, so a reader has to check n
    // before showing them.
    if (ranked.n == 0) return statistics;
    statistics.mean = mean_of(ranked);
    if (ranked.n >= 2) {
        statistics.has_sd = true;
        statistics.sd = sd_of(ranked, statistics.mean);
        // A mean of 0 would make the division below meaningless, so has_cv stays false and cv
        // stays 0.
        statistics.has_cv = statistics.mean != 0.0;
        if (statistics.has_cv) statistics.cv = statistics.sd / statistics.mean;
    }
    const RankedYear& lowest = ranked.values[first_lowest(ranked)];
    statistics.minimum = static_cast<double>(lowest.total);
    statistics.minimum_year = lowest.year;
    // The stable sort puts the earliest of equal highest values at index 0, so the maximum's year
    // is also the first in table order.
    statistics.maximum = static_cast<double>(ranked.values[0].total);
    statistics.maximum_year = ranked.values[0].year;
    return statistics;
}

DurationCurve duration_curve(const RankedValues& ranked, const double* levels, std::int32_t level_count) noexcept {
    DurationCurve curve;
    curve.n = ranked.n;
    curve.flagged_left_out = ranked.flagged_left_out;
    curve.not_numbers = ranked.not_numbers;
    double points[max_duration_points];
    curve.point_count = curve_points(levels, level_count, points);
    for (std::int32_t k = 0; k < curve.point_count; ++k) {
        curve.points[k] = dependable_at(ranked.values, ranked.n, points[k]);
    }
    return curve;
}

void compute_monthly(const MonthlyInput& input,
                     const Options& options,
                     MonthlyReport& report,
                     RankedValues& scratch) noexcept {
    report.monthly = options.monthly;
    // The curves by month imply the overall curve. These switches only record what was asked for:
    // the tables and curves below are computed whichever of them are set.
    report.duration = options.duration || options.duration_by_month;
    report.duration_by_month = options.duration_by_month;
    // The report may hold an earlier file's results, and the totals below are added up from 0.
    report.table = MonthlyTable{};
    for (std::int32_t column = 0; column < months_in_year; ++column) {
        // Overwrites scratch for each month, so both the statistics and the curve must be taken
        // from it before the next turn.
        rank_values(input, column, options.position.a, scratch);
        MonthStatistics& statistics = report.table.each[column];
        statistics = month_statistics(scratch, options.levels, options.level_count);
        statistics.calendar_month = calendar_month_of(column, input.year_start);
        report.table.flagged_left_out += scratch.flagged_left_out;
        DurationCurve& curve = report.month_curves[column];
        curve = duration_curve(scratch, options.levels, options.level_count);
        curve.calendar_month = statistics.calendar_month;
    }
    // With keep_flagged the ranking counts no flagged month as left out, so the kept ones are
    // counted from the masks instead.
    if (input.keep_flagged && input.flagged != nullptr) {
        for (std::int32_t entry = 0; entry < input.count; ++entry) {
            report.table.flagged_kept += std::popcount(static_cast<unsigned>(input.flagged[entry]));
        }
    }
    // Ranked into the report itself rather than scratch, because the duration chart later draws
    // these values one by one.
    rank_values(input, -1, options.position.a, report.all);
    report.curve = duration_curve(report.all, options.levels, options.level_count);
}

void flags_of_used_years(const year_table& calendar,
                         const MonthMask* calendar_flags,
                         const year_table& used,
                         std::int32_t year_start,
                         MonthMask (&used_flags)[max_years]) noexcept {
    for (std::int32_t entry = 0; entry < used.record_count; ++entry) {
        // With calendar years the used table is the calendar table, so the same index serves both.
        if (year_start == 1) {
            used_flags[entry] = calendar_flags[entry];
            continue;
        }
        // As the water years are formed: the first record of each year.
        const std::int32_t year = used.years[entry];
        const MonthMask before = flags_of(calendar_flags, first_record_of_year(calendar, year - 1));
        const MonthMask ending = flags_of(calendar_flags, first_record_of_year(calendar, year));
        // With year_start 6, from is 5. The year before is shifted down by 5, taking June from bit
        // 5 to bit 0; the low 5 bits of the ending year move up by 7, taking January from bit 0 to
        // bit 7 and May to bit 11. That matches the column order of the flows.
        const auto from = static_cast<unsigned>(year_start - 1);
        const unsigned late = static_cast<unsigned>(before) >> from;                                   // months M..12
        const unsigned early = (static_cast<unsigned>(ending) & ((1U << from) - 1U)) << (12U - from);  // 1..M-1
        used_flags[entry] = static_cast<MonthMask>(late | early);
    }
}

void report_monthly(FileReport& report, const Options& options) {
    // Static storage shared by all calls: report.monthly points at it, so one file's monthly
    // results last only until the next call.
    static MonthlyReport monthly;
    static RankedValues scratch;
    static MonthMask calendar_flags[max_years];
    static MonthMask source_flags[max_years];
    static MonthMask study_flags[max_years];
    // Flags follow the data in two steps, first from calendar records to the source table's years,
    // then through study_source to the years the study kept. The screening is asked by record
    // number counted from 1.
    for (std::int32_t record = 0; record < report.table.record_count; ++record) {
        calendar_flags[record] = flagged_months(report.screening, record + 1);
    }
    // The study was chosen from every record, or from every whole water year.
    const year_table& source = options.year_start > 1 ? report.water : report.table;
    flags_of_used_years(report.table, calendar_flags, source, options.year_start, source_flags);
    const year_table& study = report.study;
    for (std::int32_t entry = 0; entry < study.record_count; ++entry) {
        // study_source holds indices into the table the study was chosen from, so it must be read
        // against the same source as above.
        study_flags[entry] = source_flags[report.study_source[entry]];
    }
    MonthlyInput input;
    input.years = study.years;
    input.flows = study.flows;
    input.flagged = study_flags;
    input.count = study.record_count;
    input.year_start = options.year_start;
    input.keep_flagged = options.keep_flagged;
    compute_monthly(input, options, monthly, scratch);
    report.monthly = &monthly;
}

}  // namespace kolv::report
