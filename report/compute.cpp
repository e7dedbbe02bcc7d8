// The arithmetic of the report: plotting positions, dependable years and
// totals, the summary, and the water years.
#include <algorithm>
#include <cmath>

#include "report/report.h"

namespace kolv::report {

namespace {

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

bool named_plotting_position(std::string_view name, PlottingPosition& position) noexcept {
    for (const NamedPosition& named : named_positions) {
        if (named.name != name) continue;
        position = {named.name, named.a};
        return true;
    }
    return false;
}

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

Dependable dependable_at(const RankedYear* years, std::int32_t n, double level) noexcept {
    Dependable found;
    found.level = level;
    std::int32_t m = 1;
    while (m <= n && years[m - 1].exceedance < level) ++m;
    if (m > n) return found;  // beyond P(N): no year is reached that often
    found.has_year = true;
    found.m = m;
    const RankedYear& at = years[m - 1];
    if (at.exceedance == level) {
        found.inside = true;
        found.total = static_cast<double>(at.total);
        return found;
    }
    if (m == 1) return found;  // below P(1): outside the record
    // Between the neighbours m - 1 and m, linear in P.
    const RankedYear& before = years[m - 2];
    const double step = level - before.exceedance;
    const double span = at.exceedance - before.exceedance;
    const double rise = static_cast<double>(at.total) - static_cast<double>(before.total);
    const double fraction = step / span;
    const double change = fraction * rise;
    found.inside = true;
    found.total = static_cast<double>(before.total) + change;
    return found;
}

Summary summarise(const RankedYear* years, std::int32_t n) noexcept {
    Summary summary;
    if (n == 0) return summary;
    double sum = 0.0;
    for (std::int32_t k = 0; k < n; ++k) sum = sum + static_cast<double>(years[k].total);
    summary.mean = sum / static_cast<double>(n);
    // years run from the highest total down.
    const std::int32_t upper = n / 2;
    if (n % 2 == 1) {
        summary.median = static_cast<double>(years[upper].total);
    } else {
        const double pair = static_cast<double>(years[upper - 1].total) + static_cast<double>(years[upper].total);
        summary.median = pair / 2.0;
    }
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

bool first_of_its_year(const year_table& table, std::int32_t index) noexcept {
    return record_of_year(table, table.years[index]) == index;
}

void note_incomplete(std::int32_t year, std::int16_t (&incomplete)[max_incomplete], std::int32_t& count) noexcept {
    if (year < INT16_MIN || year > INT16_MAX) return;
    const auto as_year = static_cast<std::int16_t>(year);
    if (std::find(incomplete, incomplete + count, as_year) != incomplete + count) return;
    if (count < max_incomplete) incomplete[count++] = as_year;
}

}  // namespace

void form_water_years(const year_table& calendar,
                      std::int32_t year_start,
                      year_table& water,
                      std::int16_t (&incomplete)[max_incomplete],
                      std::int32_t& incomplete_count) noexcept {
    const auto first_month = static_cast<std::size_t>(year_start - 1);
    water.record_count = 0;
    incomplete_count = 0;
    for (std::int32_t n = 0; n < calendar.record_count; ++n) {
        if (!first_of_its_year(calendar, n)) continue;
        const std::int32_t year = calendar.years[n];
        const std::int32_t before = record_of_year(calendar, year - 1);
        if (record_of_year(calendar, year + 1) < 0) note_incomplete(year + 1, incomplete, incomplete_count);
        if (before < 0) {
            note_incomplete(year, incomplete, incomplete_count);
            continue;
        }
        const std::int32_t entry = water.record_count++;
        water.years[entry] = calendar.years[n];
        // Months M..12 of the year before, then 1..M-1 of this one.
        std::size_t k = 0;
        for (std::size_t month = first_month; month < months; ++month)
            water.flows[entry][k++] = calendar.flows[before][month];
        for (std::size_t month = 0; month < first_month; ++month) water.flows[entry][k++] = calendar.flows[n][month];
        water.totals[entry] = annual_total(water.flows[entry]);
    }
    std::sort(incomplete, incomplete + incomplete_count);
}

void rank_report(year_table& table, const Options& options, FileReport& report) noexcept {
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
        year.exceedance = exceedance_percent(year.m, numbers, options.position.a);
    }
    report.nan_count = 0;
    for (std::int32_t i = numbers; i < table.record_count; ++i) {
        report.nan_years[report.nan_count] = table.years[report.order[i]];
        report.nan_totals[report.nan_count++] = table.totals[report.order[i]];
    }
    report.dependable_count = options.level_count;
    for (std::int32_t q = 0; q < options.level_count; ++q) {
        report.dependable[q] = dependable_at(report.years, numbers, options.levels[q]);
    }
    report.summary = summarise(report.years, numbers);
}

}  // namespace kolv::report
