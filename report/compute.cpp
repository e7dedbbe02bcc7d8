// The arithmetic of the report: plotting positions, dependable years and
// totals, the summary, and the water years.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "report/report.h"

namespace kolv::report {

namespace {

// Turns a table of yearly flows into the numbers a report shows. form_water_years can first
// regroup calendar records into years that begin in another month; select_study then splits a
// table into the years studied and the years left out, with a reason for each of the latter.
// rank_report orders the studied years, gives each its rank and exceedance, and derives the
// dependable years and the summary from that filled array. Selection therefore comes before
// ranking, and dependable_at and summarise rely on years that run from the highest total down.
struct NamedPosition {
    std::string_view name;
    double a;
};

constexpr NamedPosition named_positions[] = {
    {"weibull", 0.0},
    {"blom", 0.375},
    {"cunnane", 0.4},
    {"gringorten", 0.44},
    {"hazen", 0.5},
};

}  // namespace

// The match is exact, case included. An unknown name returns false and leaves position as it was.
bool named_plotting_position(std::string_view name, PlottingPosition& position) noexcept {
    for (const NamedPosition& named : named_positions) {
        if (named.name != name) continue;
        position = {named.name, named.a};
        return true;
    }
    return false;
}

// P = 100 (m - a) / (n + 1 - 2a), with m = 1 for the highest total. With a = 0 and n = 9, rank 1
// gives 10 % and rank 9 gives 90 %. The ranks m and n + 1 - m add up to 100 % for any a, so the
// wet and dry ends are treated alike.
double exceedance_percent(std::int32_t m, std::int32_t n, double a) noexcept {
    // Multiplied before it is divided, so that a round percentage comes out exact.
    const double rank = static_cast<double>(m) - a;
    const double numerator = 100.0 * rank;
    const double twice_a = 2.0 * a;
    const double denominator = static_cast<double>(n) + 1.0 - twice_a;
    return numerator / denominator;
}

double non_exceedance_percent(double exceedance) noexcept { return 100.0 - exceedance; }

double return_period_years(double exceedance) noexcept { return 100.0 / exceedance; }

// The return period of a year at least this dry: an exceedance of 90 % leaves 10 % below it, hence
// 10 years.
double dry_return_period_years(double exceedance) noexcept {
    const double non_exceedance = non_exceedance_percent(exceedance);
    return 100.0 / non_exceedance;
}

// Finds the first rank whose exceedance reaches level, then interpolates between it and the rank
// before. Needs years in rank order, so that exceedance rises with m. With a = 0 and n = 9 the
// ranks lie at 10, 20 .. 90 %; level 75 stops at m = 8 (80 %) and takes the total halfway between
// ranks 7 and 8. With n = 0 the loop ends at once and no year is found.
Dependable dependable_at(const RankedYear* years, std::int32_t n, double level) noexcept {
    Dependable found;
    found.level = level;
    std::int32_t m = 1;
    while (m <= n && years[m - 1].exceedance < level) ++m;
    if (m > n) return found;  // beyond P(N): no year is reached that often
    found.has_year = true;
    found.m = m;
    const RankedYear& at = years[m - 1];
    found.year = at.year;
    found.year_total = at.total;
    found.exceedance = at.exceedance;
    // An exact hit takes the recorded total without interpolation. It also has to come before the
    // test for m = 1, since a level equal to P(1) is still inside the record though it has no
    // earlier neighbour.
    if (at.exceedance == level) {
        found.inside = true;
        found.total = static_cast<double>(at.total);
        return found;
    }
    // The year stays set here while inside does not, so has_year and inside are separate answers.
    // Going on would read years[-1].
    if (m == 1) return found;  // below P(1): outside the record
    // Between the neighbours m - 1 and m, linear in P.
    const RankedYear& before = years[m - 2];
    const double step = level - before.exceedance;
    const double span = at.exceedance - before.exceedance;
    const double rise = static_cast<double>(at.total) - static_cast<double>(before.total);
    // span is above zero because exceedance rises strictly with the rank, so neighbours never
    // share a value.
    const double fraction = step / span;
    const double change = fraction * rise;
    found.inside = true;
    found.total = static_cast<double>(before.total) + change;
    return found;
}

namespace {

// Marks a statistic the sample cannot give; the CSV writes it as an empty field.
constexpr double undefined = std::numeric_limits<double>::quiet_NaN();

// Sums the squares for power 2 and the cubes for any other power. The cube keeps the sign of the
// deviation, which is what gives the skew its direction.
double deviation_power_sum(const RankedYear* years, std::int32_t n, double mean, int power) noexcept {
    double sum = 0.0;
    for (std::int32_t k = 0; k < n; ++k) {
        const double deviation = static_cast<double>(years[k].total) - mean;
        const double squared = deviation * deviation;
        const double term = power == 2 ? squared : squared * deviation;
        sum = sum + term;
    }
    return sum;
}

double standard_deviation(std::int32_t n, double squares) noexcept {
    // One year has no spread to estimate, and n - 1 would be zero.
    if (n < 2) return undefined;
    const double variance = squares / static_cast<double>(n - 1);
    return std::sqrt(variance);
}

// g = N sum (x - mean)^3 / ((N - 1)(N - 2) s^3), as flood and low-flow
// frequency studies adjust the sample skew.
double skew_coefficient(std::int32_t n, double cubes, double sd) noexcept {
    // Below three years the factor (N - 1)(N - 2) is zero. Written as !(sd > 0.0), the test also
    // catches a NaN sd, besides equal totals whose sd is zero.
    if (n < 3 || !(sd > 0.0)) return undefined;
    const auto count = static_cast<double>(n);
    const double numerator = count * cubes;
    const double pairs = (count - 1.0) * (count - 2.0);
    const double cubed = sd * sd * sd;
    const double denominator = pairs * cubed;
    return numerator / denominator;
}

// r1 = sum (x_t - mean)(x_t+1 - mean) / sum (x_t - mean)^2, the products
// over the years that follow one another in the calendar: a gap is no pair.
double lag1_correlation(const RankedYear* years, std::int32_t n, double mean, double squares) noexcept {
    if (n < 2 || !(squares > 0.0)) return undefined;
    // Holds one index per year, so n must not exceed max_years.
    std::int32_t by_year[max_years];
    for (std::int32_t k = 0; k < n; ++k) by_year[k] = k;
    // The years arrive ranked by total, so they are put in calendar order through an index; the
    // ranked array itself stays untouched.
    std::stable_sort(
        by_year, by_year + n, [years](std::int32_t x, std::int32_t y) { return years[x].year < years[y].year; });
    double products = 0.0;
    std::int32_t pairs = 0;
    for (std::int32_t k = 1; k < n; ++k) {
        const RankedYear& before = years[by_year[k - 1]];
        const RankedYear& after = years[by_year[k]];
        // For 1990, 1991 and 1993 only the first two form a pair. Two entries of the same year
        // form none either.
        if (after.year != before.year + 1) continue;
        const double first = static_cast<double>(before.total) - mean;
        const double second = static_cast<double>(after.total) - mean;
        const double product = first * second;
        products = products + product;
        ++pairs;
    }
    // The denominator takes in every year, also those without a neighbour, so gaps pull the result
    // towards zero.
    return pairs == 0 ? undefined : products / squares;
}

// Reads years[0] unconditionally, so n must be at least 1; summarise returns before this for an
// empty record.
void year_range(const RankedYear* years, std::int32_t n, Summary& summary) noexcept {
    summary.first_year = years[0].year;
    summary.last_year = years[0].year;
    for (std::int32_t k = 1; k < n; ++k) {
        summary.first_year = std::min(summary.first_year, years[k].year);
        summary.last_year = std::max(summary.last_year, years[k].year);
    }
}

}  // namespace

Summary summarise(const RankedYear* years, std::int32_t n) noexcept {
    Summary summary;
    // Set before the early return, so that an empty record reports these as undefined and not as
    // zero.
    summary.sd = undefined;
    summary.cv = undefined;
    summary.skew = undefined;
    summary.lag1 = undefined;
    if (n == 0) return summary;
    double sum = 0.0;
    for (std::int32_t k = 0; k < n; ++k) sum = sum + static_cast<double>(years[k].total);
    summary.mean = sum / static_cast<double>(n);
    const double squares = deviation_power_sum(years, n, summary.mean, 2);
    const double cubes = deviation_power_sum(years, n, summary.mean, 3);
    summary.sd = standard_deviation(n, squares);
    // An sd that is NaN passes through the division, so a single year has no cv either.
    summary.cv = summary.mean != 0.0 ? summary.sd / summary.mean : undefined;
    summary.skew = skew_coefficient(n, cubes, summary.sd);
    summary.lag1 = lag1_correlation(years, n, summary.mean, squares);
    year_range(years, n, summary);
    // years run from the highest total down.
    const std::int32_t upper = n / 2;
    // For n = 5 the middle is index 2; for n = 4 it is the mean of indices 1 and 2. This works
    // only because years is already sorted by total.
    if (n % 2 == 1) {
        summary.median = static_cast<double>(years[upper].total);
    } else {
        const double pair = static_cast<double>(years[upper - 1].total) + static_cast<double>(years[upper].total);
        summary.median = pair / 2.0;
    }
    // Both are indices into years and not calendar years: the ranking puts the highest total first
    // and the lowest last.
    summary.wettest = 0;
    summary.driest = n - 1;
    return summary;
}

namespace {

// The first record of `year`, or -1.
std::int32_t record_of_year(const year_table& table, std::int32_t year) noexcept {
    for (std::int32_t n = 0; n < table.record_count; ++n) {
        if (table.years[n] == year) return n;
    }
    return -1;
}

// When a year has several records only the first one counts, which keeps a water year from being
// formed twice.
bool first_of_its_year(const year_table& table, std::int32_t index) noexcept {
    return record_of_year(table, table.years[index]) == index;
}

void note_incomplete(std::int32_t year, std::int16_t (&incomplete)[max_incomplete], std::int32_t& count) noexcept {
    // The list holds 16-bit years, and the caller passes year + 1, which can step just past that
    // range.
    if (year < INT16_MIN || year > INT16_MAX) return;
    const auto as_year = static_cast<std::int16_t>(year);
    // The same year can be noted twice, once as the successor of one record and once as a year
    // without a predecessor.
    if (std::find(incomplete, incomplete + count, as_year) != incomplete + count) return;
    if (count < max_incomplete) incomplete[count++] = as_year;
}

}  // namespace

// Water year Y is the end of calendar year Y - 1 and the beginning of Y: with year_start 10, water
// year 1991 runs from October 1990 to September 1991. Records 1990, 1991 and 1993 give one water
// year, 1991, and leave 1990, 1992, 1993 and 1994 incomplete. A year_start of 1 would take all
// twelve months from the year before.
void form_water_years(const year_table& calendar,
                      std::int32_t year_start,
                      year_table& water,
                      std::int16_t (&incomplete)[max_incomplete],
                      std::int32_t& incomplete_count) noexcept {
    const auto first_month = static_cast<std::size_t>(year_start - 1);
    // water must be another table than calendar, or this would empty the input before the loop
    // reads it.
    water.record_count = 0;
    incomplete_count = 0;
    for (std::int32_t n = 0; n < calendar.record_count; ++n) {
        if (!first_of_its_year(calendar, n)) continue;
        const std::int32_t year = calendar.years[n];
        const std::int32_t before = record_of_year(calendar, year - 1);
        // This record supplies the opening months of water year + 1, but without a record of that
        // year its closing months are lacking.
        if (record_of_year(calendar, year + 1) < 0) note_incomplete(year + 1, incomplete, incomplete_count);
        if (before < 0) {
            note_incomplete(year, incomplete, incomplete_count);
            continue;
        }
        // Counted apart from n, since skipped records leave no entry behind.
        const std::int32_t entry = water.record_count++;
        water.years[entry] = calendar.years[n];
        // Months M..12 of the year before, then 1..M-1 of this one.
        std::size_t k = 0;
        for (std::size_t month = first_month; month < months; ++month)
            water.flows[entry][k++] = calendar.flows[before][month];
        for (std::size_t month = 0; month < first_month; ++month) water.flows[entry][k++] = calendar.flows[n][month];
        // Summed afresh from the regrouped months; the calendar totals cover other months.
        water.totals[entry] = annual_total(water.flows[entry]);
    }
    // Notes arrive in record order, with a year's successor noted ahead of the year itself.
    std::sort(incomplete, incomplete + incomplete_count);
}

namespace {

bool is_leap(std::int32_t year) noexcept { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

constexpr std::int32_t days_in_month[months] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

std::int32_t days_of(std::int32_t month, std::int32_t year) noexcept {
    return month == 2 && is_leap(year) ? 29 : days_in_month[month - 1];
}

}  // namespace

// Weights each month by its length, so February counts for less than January. flows must start
// with month year_start, as form_water_years lays them out. One NaN month makes the mean NaN.
float annual_mean(const float (&flows)[months], std::int32_t year, std::int32_t year_start) noexcept {
    double weighted = 0.0;
    double days = 0.0;
    for (std::size_t k = 0; k < months; ++k) {
        // With year_start 10, k = 0 gives month 10 and k = 3 gives (9 + 3) % 12 + 1 = 1.
        const std::int32_t month = (year_start - 1 + static_cast<std::int32_t>(k)) % 12 + 1;
        // The calendar year decides whether February has 29 days. Without the test for year_start
        // > 1 every month of a calendar year would count as belonging to the year before.
        const std::int32_t calendar_year = year_start > 1 && month >= year_start ? year - 1 : year;
        const auto month_days = static_cast<double>(days_of(month, calendar_year));
        const double volume = month_days * static_cast<double>(flows[k]);
        weighted = weighted + volume;
        days = days + month_days;
    }
    const double mean = weighted / days;
    return static_cast<float>(mean);
}

std::string_view annual_name(Annual annual) noexcept { return annual == Annual::mean ? "mean" : "sum"; }

std::string_view left_out_reason_name(const LeftOut& left) noexcept {
    switch (left.reason) {
    case LeftOutReason::before_from: return "before --from";
    case LeftOutReason::after_to: return "after --to";
    case LeftOutReason::excluded: return "--exclude";
    case LeftOutReason::flagged: return finding_kind_name(left.kind);
    }
    return "";
}

namespace {

// Both ends of an excluded range belong to it.
bool in_exclusions(std::int32_t year, const Options& options) noexcept {
    for (std::int32_t k = 0; k < options.excluded_count; ++k) {
        if (year >= options.excluded[k].first && year <= options.excluded[k].last) return true;
    }
    return false;
}

// The first record of calendar year `year` whose values a finding makes
// wrong, or 0.
std::int32_t flagged_record_of(const FileReport& report, std::int32_t year) noexcept {
    for (std::int32_t n = 0; n < report.table.record_count; ++n) {
        if (report.table.years[n] != year) continue;
        // The screening numbers records from 1 while the table is indexed from 0; that leaves 0
        // free to mean none.
        if ((kinds_of_record(report.screening, n + 1) & value_wrong_kinds) != 0) return n + 1;
    }
    return 0;
}

// A calendar entry is its own record, and a finding in another record of
// its year leaves it out too; a water year takes months from the records of
// the year before and its own, and a finding in either leaves it out.
std::int32_t flagged_record_for(const FileReport& report,
                                std::int32_t entry,
                                std::int32_t year,
                                const Options& options) noexcept {
    if (options.year_start > 1) {
        const std::int32_t before = flagged_record_of(report, year - 1);
        return before != 0 ? before : flagged_record_of(report, year);
    }
    if ((kinds_of_record(report.screening, entry + 1) & value_wrong_kinds) != 0) return entry + 1;
    return flagged_record_of(report, year);
}

// Each kind is a bit position, so the lowest set bit is the first kind: bits 2 and 3 set give kind
// 2. The set must not be empty, as no bit would then be found.
FindingKind first_kind(KindSet kinds) noexcept { return static_cast<FindingKind>(std::countr_zero(kinds)); }

// Why the entry's year is left out; false when the study uses it.
bool left_out_for(
    const FileReport& report, std::int32_t entry, std::int32_t year, const Options& options, LeftOut& left) noexcept {
    // The tests run from the period through the exclusions to the findings, and the first that
    // applies is the reason reported.
    left.year = static_cast<std::int16_t>(year);
    if (options.has_from && year < options.from) {
        left.reason = LeftOutReason::before_from;
        return true;
    }
    if (options.has_to && year > options.to) {
        left.reason = LeftOutReason::after_to;
        return true;
    }
    if (in_exclusions(year, options)) {
        left.reason = LeftOutReason::excluded;
        return true;
    }
    if (!options.exclude_flagged) return false;
    const std::int32_t record = flagged_record_for(report, entry, year, options);
    if (record == 0) return false;
    left.reason = LeftOutReason::flagged;
    left.record = record;
    left.kind = first_kind(kinds_of_record(report.screening, record) & value_wrong_kinds);
    return true;
}

}  // namespace

// Sends each entry of table either to report.study or to report.left_out. table must not be
// report.study, whose count is reset first.
void select_study(const year_table& table, const Options& options, FileReport& report) noexcept {
    year_table& study = report.study;
    study.record_count = 0;
    report.left_out_count = 0;
    for (std::int32_t n = 0; n < table.record_count; ++n) {
        // Formed before the decision, so a year left out is still reported with its value.
        const float value = options.annual == Annual::mean
                                ? annual_mean(table.flows[n], table.years[n], options.year_start)
                                : table.totals[n];
        LeftOut left;
        if (left_out_for(report, n, table.years[n], options, left)) {
            left.total = value;
            report.left_out[report.left_out_count++] = left;
            continue;
        }
        const std::int32_t entry = study.record_count++;
        // Entries close up as years are left out; this leads from a study entry back to its entry
        // in table.
        report.study_source[entry] = n;
        study.years[entry] = table.years[n];
        std::copy(std::begin(table.flows[n]), std::end(table.flows[n]), std::begin(study.flows[entry]));
        // Holds the mean when the options ask for it, so the ranking and all that follows work on
        // whichever annual value was chosen.
        study.totals[entry] = value;
    }
}

bool fails_strict(const FileReport& report, const Options& options) noexcept {
    if (!options.strict) return false;
    if ((found_kinds(report.screening) & ~options.allowed) != 0) return true;
    // A period or an exclusion that leaves nothing of a file with years.
    return report.study.record_count == 0 && report.left_out_count > 0;
}

void rank_report(year_table& table, const Options& options, FileReport& report) noexcept {
    // order lists the numbers from the lowest up and then the NaN entries; the return value is
    // where the NaN entries begin.
    const std::int32_t numbers = rank_entries(table, report.order);
    report.n = numbers;
    // The ranked order runs from the lowest total; the report from the highest.
    for (std::int32_t i = 0; i < numbers; ++i) {
        const std::int32_t entry = report.order[i];
        RankedYear& year = report.years[numbers - 1 - i];
        year.year = table.years[entry];
        year.total = table.sorted_totals[i];  // the total its ranked line is written with
        edit_ranked_total(year.total, year.total_text);
        year.line = i + 1;
        year.m = numbers - i;
        // N counts the numbers alone, so NaN years do not shift the probabilities of the others.
        year.exceedance = exceedance_percent(year.m, numbers, options.position.a);
    }
    report.nan_count = 0;
    for (std::int32_t i = numbers; i < table.record_count; ++i) {
        report.nan_years[report.nan_count] = table.years[report.order[i]];
        report.nan_totals[report.nan_count++] = table.totals[report.order[i]];
    }
    report.dependable_count = options.level_count;
    for (std::int32_t q = 0; q < options.level_count; ++q) {
        // Has to follow the loop that fills report.years, as does the summary.
        report.dependable[q] = dependable_at(report.years, numbers, options.levels[q]);
    }
    report.summary = summarise(report.years, numbers);
}

}  // namespace kolv::report
