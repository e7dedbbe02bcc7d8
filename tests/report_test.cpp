// The report's arithmetic and its reading through kolv's units, in one
// process: plotting positions, dependable years and totals, water years,
// the ranking it inherits, the screening of what it reads and the ranked
// file's failures.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "recordio/platform.h"
#include "report/markup.h"
#include "report/report.h"
#include "report/writing.h"
#include "support/files.h"

namespace fs = std::filesystem;
using namespace kolv::report;

namespace {

// --- plotting positions

struct PositionRow {
    // The name handed to named_plotting_position, which turns it into the constant a.
    const char* formula;
    // Rank m counts from 1 for the wettest year, and n is the number of ranked years, so 1 <= m <=
    // n in the rows below.
    std::int32_t m;
    std::int32_t n;
    // P = 100 * numerator / denominator exactly.
    std::int64_t numerator;
    // Keeping both parts as integers means the expected value suffers only one rounded division,
    // whatever the binary error in a. Blom with m = 3 and N = 10 gives (24 - 3) / (80 + 2) = 21 /
    // 82.
    std::int64_t denominator;
};

// (m - a) / (N + 1 - 2a) with a as a fraction: Weibull 0, Blom 3/8,
// Cunnane 2/5, Gringorten 11/25, Hazen 1/2: Blom (8m - 3) / (8N + 2),
// Cunnane (5m - 2) / (5N + 1), Gringorten (25m - 11) / (25N + 3), Hazen (2m - 1) / 2N.
const PositionRow position_rows[] = {
    {"weibull", 1, 4, 1, 5},
    {"weibull", 4, 4, 4, 5},
    {"weibull", 1, 1, 1, 2},
    {"weibull", 20, 39, 20, 40},
    {"blom", 1, 4, 5, 34},
    {"blom", 3, 10, 21, 82},
    {"blom", 1, 1, 5, 10},
    {"cunnane", 1, 4, 3, 21},
    {"cunnane", 5, 9, 23, 46},
    {"gringorten", 1, 4, 14, 103},
    {"gringorten", 2, 2, 39, 53},
    {"hazen", 1, 4, 1, 8},
    {"hazen", 4, 4, 7, 8},
    {"hazen", 1, 1, 1, 2},
};

// Constants such as 0.4 and 0.44 have no exact binary form, so the comparison is EXPECT_DOUBLE_EQ,
// which allows 4 units in the last place, and not strict equality.
TEST(PlottingPosition, NamedFormulasGiveTheirExactFractions) {
    for (const PositionRow& row : position_rows) {
        PlottingPosition position;
        // An unrecognised name ends the test here, because position.a would then mean nothing to
        // the check below.
        ASSERT_TRUE(named_plotting_position(row.formula, position)) << row.formula;
        const double expected = 100.0 * static_cast<double>(row.numerator) / static_cast<double>(row.denominator);
        EXPECT_DOUBLE_EQ(exceedance_percent(row.m, row.n, position.a), expected)
            << row.formula << " m " << row.m << " N " << row.n;
    }
    // A name outside the set has to be refused by the return value; no default formula may stand
    // in for it.
    PlottingPosition position;
    EXPECT_FALSE(named_plotting_position("californian", position));
}

// Strict equality is intended here: the inputs give quotients such as 300 / 4 and 300 / 10 that a
// double holds exactly.
TEST(PlottingPosition, RoundPercentagesAreExact) {
    // 100 m / (N + 1) multiplied first: 75 % is 75 to the bit.
    EXPECT_EQ(exceedance_percent(3, 3, 0.0), 75.0);
    EXPECT_EQ(exceedance_percent(3, 9, 0.0), 30.0);
    EXPECT_EQ(exceedance_percent(9, 9, 0.0), 90.0);
    // A single year with a = 0.5 gives (1 - 0.5) / (1 + 1 - 1) = 0.5, the middle of the scale.
    EXPECT_EQ(exceedance_percent(1, 1, 0.5), 50.0);
}

// With m = 1 and N = 3 the position is 0.75 / 3.5, which is 3 / 14 once both sides are multiplied
// by 4; m = 3 gives 2.75 / 3.5 = 11 / 14.
TEST(PlottingPosition, ACustomAIsCunnanesGeneralForm) {
    // a = 0.25 is exact in binary: (m - 1/4) / (N + 1/2).
    EXPECT_EQ(exceedance_percent(1, 3, 0.25), 100.0 * 3.0 / 14.0);
    EXPECT_EQ(exceedance_percent(3, 3, 0.25), 100.0 * 11.0 / 14.0);
    // The two conversions start from a percentage: non-exceedance is 100 - P, and the return
    // period is 100 / P, so 25 % recurs every 4 years and 2 % every 50.
    EXPECT_EQ(non_exceedance_percent(25.0), 75.0);
    EXPECT_EQ(return_period_years(25.0), 4.0);
    EXPECT_EQ(return_period_years(2.0), 50.0);
}

// --- dependable years and totals

// Years from the wettest down with Weibull positions.
std::vector<RankedYear> ranked(const std::vector<std::pair<int, float>>& years) {
    // Nothing here sorts. The caller lists the totals from largest to smallest, and the position
    // in the list becomes the rank.
    std::vector<RankedYear> out;
    const auto n = static_cast<std::int32_t>(years.size());
    for (std::int32_t k = 0; k < n; ++k) {
        RankedYear year;
        year.year = static_cast<std::int16_t>(years[static_cast<std::size_t>(k)].first);
        year.total = years[static_cast<std::size_t>(k)].second;
        year.m = k + 1;
        year.line = n - k;
        year.exceedance = exceedance_percent(k + 1, n, 0.0);
        out.push_back(year);
    }
    return out;
}

// One level in percent and what dependable_at should find for it. The year counts only when
// has_year is set and the total only when inside is set; elsewhere they are fillers that no check
// reads.
struct DependableRow {
    double level;
    bool has_year;
    int year;
    bool inside;
    double total;
};

// The dependable year is the first one whose position reaches the level, while the total is
// interpolated linearly between the two neighbouring positions. Level 75 lies three quarters of
// the way from 60 to 80, so the total is 200 - 0.75 * 100 = 125 and the year is the one at 80,
// 2004.
TEST(Dependable, AtBetweenAndOutsideThePositions) {
    // N = 4: P = 20, 40, 60, 80.
    const std::vector<RankedYear> years = ranked({{2001, 400.0F}, {2002, 300.0F}, {2003, 200.0F}, {2004, 100.0F}});
    const DependableRow rows[] = {
        {20.0, true, 2001, true, 400.0},  // at P(1)
        {60.0, true, 2003, true, 200.0},  // at a position
        {50.0, true, 2003, true, 250.0},  // halfway between 2002 and 2003
        {75.0, true, 2004, true, 125.0},  // a quarter before 2004
        {80.0, true, 2004, true, 100.0},  // at P(N)
        {10.0, true, 2001, false, 0.0},   // below P(1): the wettest year, total outside
        {90.0, false, 0, false, 0.0},     // beyond P(N): no year
        {0.0, true, 2001, false, 0.0},
        {100.0, false, 0, false, 0.0},
    };
    for (const DependableRow& row : rows) {
        const Dependable found = dependable_at(years.data(), 4, row.level);
        EXPECT_EQ(found.has_year, row.has_year) << row.level;
        if (found.has_year) {
            // found.m is a rank from 1, hence the subtraction; it may be used as an index only
            // after has_year has been checked.
            EXPECT_EQ(years[static_cast<std::size_t>(found.m - 1)].year, row.year) << row.level;
        }
        EXPECT_EQ(found.inside, row.inside) << row.level;
        // Outside the range P(1) to P(N) there is nothing to interpolate between, so the total is
        // left unchecked.
        if (row.inside) {
            EXPECT_EQ(found.total, row.total) << row.level;
        }
    }
}

TEST(Dependable, TiesOneYearAndNone) {
    // Equal totals: interpolation between them gives that total.
    const std::vector<RankedYear> tied = ranked({{1990, 5.0F}, {1991, 5.0F}, {1992, 5.0F}, {1993, 1.0F}});
    // Level 30 falls between P(1) = 20 and P(2) = 40, so the year is the second of the tied ones
    // even though the totals are equal.
    const Dependable between = dependable_at(tied.data(), 4, 30.0);
    EXPECT_EQ(between.total, 5.0);
    EXPECT_EQ(tied[static_cast<std::size_t>(between.m - 1)].year, 1991);
    // N = 1: P(1) = 50; only 50 itself is inside.
    const std::vector<RankedYear> one = ranked({{1990, 7.0F}});
    EXPECT_TRUE(dependable_at(one.data(), 1, 50.0).inside);
    // The two sides of a single position differ: above it no year is dependable enough, below it
    // the only year still qualifies but has no total.
    EXPECT_FALSE(dependable_at(one.data(), 1, 75.0).has_year);
    EXPECT_FALSE(dependable_at(one.data(), 1, 25.0).inside);
    EXPECT_TRUE(dependable_at(one.data(), 1, 25.0).has_year);
    // N = 0: nothing.
    const Dependable none = dependable_at(nullptr, 0, 50.0);
    EXPECT_FALSE(none.has_year);
    EXPECT_FALSE(none.inside);
}

// wettest and driest are indices from 0 into the ranked array, not ranks or years: of three
// entries they are 0 and 2.
TEST(Summary, MeanMedianDriestWettest) {
    const std::vector<RankedYear> odd = ranked({{1, 9.0F}, {2, 3.0F}, {3, 0.0F}});
    const Summary three = summarise(odd.data(), 3);
    EXPECT_EQ(three.mean, 4.0);
    EXPECT_EQ(three.median, 3.0);
    EXPECT_EQ(three.wettest, 0);
    EXPECT_EQ(three.driest, 2);
    const std::vector<RankedYear> even = ranked({{1, 8.0F}, {2, 4.0F}, {3, 2.0F}, {4, 2.0F}});
    // An even count takes the mean of the two middle totals, (4 + 2) / 2 = 3.
    EXPECT_EQ(summarise(even.data(), 4).median, 3.0);
    // With no years, -1 marks that there is no index to use, so callers have to test it before
    // indexing.
    EXPECT_EQ(summarise(nullptr, 0).driest, -1);
}

TEST(ReturnPeriod, TheWetAndTheDrySide) {
    struct Row {
        double exceedance;
        double wet;  // 100 / P: a year at least this wet
        double dry;  // 100 / (100 - P): a year at least this dry
    };
    const Row rows[] = {
        {20.0, 5.0, 1.25},
        {50.0, 2.0, 2.0},
        {75.0, 100.0 / 75.0, 4.0},
        {90.0, 100.0 / 90.0, 10.0},
        {exceedance_percent(135, 135, 0.0), 136.0 / 135.0, 136.0},  // the driest of 135 years
    };
    for (const Row& row : rows) {
        EXPECT_NEAR(return_period_years(row.exceedance), row.wet, 1e-12 * row.wet) << row.exceedance;
        EXPECT_NEAR(dry_return_period_years(row.exceedance), row.dry, 1e-12 * row.dry) << row.exceedance;
    }
}

TEST(Dependable, TheYearOfRankMWithItsOwnTotal) {
    // N = 4: P = 20, 40, 60, 80. The year is the wettest of those reached in
    // at least q % of years; its own total is not the one at q.
    const std::vector<RankedYear> years = ranked({{2001, 400.0F}, {2002, 300.0F}, {2003, 200.0F}, {2004, 100.0F}});
    struct Row {
        double level;
        int year;
        std::int32_t m;
        float year_total;
        double exceedance;
    };
    const Row rows[] = {
        {20.0, 2001, 1, 400.0F, 20.0},  // at a position: the year's own total is the total at q
        {50.0, 2003, 3, 200.0F, 60.0},  // between: the total at q is 250, the year's 200
        {75.0, 2004, 4, 100.0F, 80.0},
        {5.0, 2001, 1, 400.0F, 20.0},  // below P(1): a year, no total at q
    };
    for (const Row& row : rows) {
        const Dependable found = dependable_at(years.data(), 4, row.level);
        ASSERT_TRUE(found.has_year) << row.level;
        EXPECT_EQ(found.year, row.year) << row.level;
        EXPECT_EQ(found.m, row.m) << row.level;
        EXPECT_EQ(found.year_total, row.year_total) << row.level;
        EXPECT_EQ(found.exceedance, row.exceedance) << row.level;
    }
}

// Worked by hand. Ties: 1, 1, 4 has mean 2, deviations -1, -1, 2, squares 6,
// s = sqrt(3), g = 3 * 6 / (2 * 1 * 3 sqrt(3)) = sqrt(3), r1 = (1 - 2) / 6.
TEST(Summary, TheStatisticsOfShortSeries) {
    const double none = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* what;
        std::vector<std::pair<int, float>> years;  // wettest first
        double sd;
        double cv;
        double skew;
        double lag1;
        int first_year;
        int last_year;
    };
    const Row rows[] = {
        {"one year", {{2000, 5.0F}}, none, none, none, none, 2000, 2000},
        {"two years", {{2001, 4.0F}, {2000, 2.0F}}, std::sqrt(2.0), std::sqrt(2.0) / 3.0, none, -0.5, 2000, 2001},
        {"three with a tie",
         {{2002, 4.0F}, {2000, 1.0F}, {2001, 1.0F}},
         std::sqrt(3.0),
         std::sqrt(3.0) / 2.0,
         std::sqrt(3.0),
         -1.0 / 6.0,
         2000,
         2002},
        // 2005 follows 2001 after a gap: only 2000-2001 is a pair, (-1)(2) / 6.
        {"three across a gap",
         {{2001, 4.0F}, {2000, 1.0F}, {2005, 1.0F}},
         std::sqrt(3.0),
         std::sqrt(3.0) / 2.0,
         std::sqrt(3.0),
         -1.0 / 3.0,
         2000,
         2005},
        {"three equal", {{2000, 3.0F}, {2001, 3.0F}, {2002, 3.0F}}, 0.0, 0.0, none, none, 2000, 2002},
        {"a mean of zero", {{2000, 1.0F}, {2001, -1.0F}}, std::sqrt(2.0), none, none, -0.5, 2000, 2001},
    };
    const auto expect_near_or_none = [](double value, double expected, const char* what, const char* name) {
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(value)) << what << " " << name << " " << value;
        } else {
            EXPECT_NEAR(value, expected, 1e-12) << what << " " << name;
        }
    };
    for (const Row& row : rows) {
        const std::vector<RankedYear> years = ranked(row.years);
        const Summary summary = summarise(years.data(), static_cast<std::int32_t>(years.size()));
        expect_near_or_none(summary.sd, row.sd, row.what, "sd");
        expect_near_or_none(summary.cv, row.cv, row.what, "cv");
        expect_near_or_none(summary.skew, row.skew, row.what, "skew");
        expect_near_or_none(summary.lag1, row.lag1, row.what, "lag1");
        EXPECT_EQ(summary.first_year, row.first_year) << row.what;
        EXPECT_EQ(summary.last_year, row.last_year) << row.what;
    }
}

// --- the annual mean

TEST(AnnualMean, DaysOfEachMonthAndLeapFebruaries) {
    struct Row {
        const char* what;
        std::int32_t year;
        std::int32_t year_start;
        std::size_t february;  // where February stands in the (water) year
        double days_of_february;
        double days_of_year;
    };
    const Row rows[] = {
        {"a common year", 2001, 1, 1, 28.0, 365.0},
        {"a leap year", 2004, 1, 1, 29.0, 366.0},
        {"1900 is not leap", 1900, 1, 1, 28.0, 365.0},
        {"2000 is", 2000, 1, 1, 29.0, 366.0},
        // October to September: February is of the year the water year ends in.
        {"water year 2000 from October", 2000, 10, 4, 29.0, 366.0},
        {"water year 2001 from October", 2001, 10, 4, 28.0, 365.0},
        // From February: February is of the year before.
        {"water year 2001 from February", 2001, 2, 0, 29.0, 366.0},
        {"water year 2000 from February", 2000, 2, 0, 28.0, 365.0},
        {"water year 2000 from March", 2000, 3, 11, 29.0, 366.0},
    };
    for (const Row& row : rows) {
        float only_february[12] = {};
        only_february[row.february] = 1.0F;
        EXPECT_EQ(annual_mean(only_february, row.year, row.year_start),
                  static_cast<float>(row.days_of_february / row.days_of_year))
            << row.what;
        float steady[12];
        for (float& flow : steady) flow = 2.5F;
        EXPECT_EQ(annual_mean(steady, row.year, row.year_start), 2.5F) << row.what;
    }
    // January (31 days) at 1 and June (30) at 2 in a common year.
    const float two[12] = {1.0F, 0, 0, 0, 0, 2.0F, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(annual_mean(two, 2001, 1), static_cast<float>(91.0 / 365.0));
}

// --- ranking through kolv's code

void set_year(kolv::year_table& table, std::int32_t entry, int year, float each_month) {
    // Fills one entry of the table but leaves record_count alone, so each caller sets that itself
    // once its entries are in place.
    table.years[entry] = static_cast<std::int16_t>(year);
    for (float& value : table.flows[entry]) value = each_month;
    // The total comes from kolv's own function, so it is rounded as the program rounds it, and a
    // month that is not a number makes the total one too.
    table.totals[entry] = kolv::annual_total(table.flows[entry]);
}

// Shared by the tests below and never cleared between them. Entries of an earlier test remain in
// the tables, so a test has to set every entry it counts and then record_count.
FileReport file_report;

// Two of the six records have no usable total. They get no rank, so n is 4 and the positions are
// worked out from 4, but their years are still reported.
TEST(RankReport, TiesInFlowFileOrderAndNotANumberLast) {
    kolv::year_table& table = file_report.table;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    set_year(table, 0, 1990, 1.0F);
    set_year(table, 1, 1991, nan);
    set_year(table, 2, 1992, 3.0F);
    set_year(table, 3, 1993, 1.0F);
    set_year(table, 4, 1994, nan);
    set_year(table, 5, 1995, 2.0F);
    table.record_count = 6;
    Options options;
    rank_report(table, options, file_report);
    ASSERT_EQ(file_report.n, 4);
    // Ranked file: 1990, 1993 (tie, flow-file order), 1995, 1992; the report reverses it.
    const int expected_years[] = {1992, 1995, 1993, 1990};
    const int expected_lines[] = {4, 3, 2, 1};
    for (std::int32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(file_report.years[k].year, expected_years[k]);
        EXPECT_EQ(file_report.years[k].m, k + 1);
        EXPECT_EQ(file_report.years[k].line, expected_lines[k]);
    }
    // The text is taken with an explicit length of 9, so the check does not lean on a terminator.
    // Twelve months of 3.0 make 36.00, padded on the left.
    EXPECT_EQ(std::string(file_report.years[0].total_text, 9), "    36.00");
    ASSERT_EQ(file_report.nan_count, 2);
    // The years left out keep the order of the flow file.
    EXPECT_EQ(file_report.nan_years[0], 1991);
    EXPECT_EQ(file_report.nan_years[1], 1994);
}

// 2048.12 * 12 is 24577.44. Adding the months in float would round after each step, and the drift
// is enough to change the last printed digit, so this value tells the two ways of summing apart.
TEST(RankReport, TheTotalIsTheDoubleSumRoundedOnce) {
    kolv::year_table& table = file_report.table;
    set_year(table, 0, 1990, 2048.12F);
    table.record_count = 1;
    Options options;
    rank_report(table, options, file_report);
    ASSERT_EQ(file_report.n, 1);
    EXPECT_EQ(std::string(file_report.years[0].total_text, 9), " 24577.44");  // a float running sum: 24577.45
    EXPECT_EQ(file_report.years[0].exceedance, 50.0);
}

// rank_entries must give the order rank_and_write writes in: tables of
// every size with many ties, infinities and totals that are not a number,
// the entries told apart by their years.
TEST(RankEntries, TheOrderRankAndWriteWritesIn) {
    const fs::path folder = test_support::fresh_folder("order");
    const std::string ranked_path = (folder / "ranked").string();
    // Only eight slots, with 2.0 in two of them, so larger tables are full of ties and the order
    // among equals is really put to the test.
    const float values[] = {1.0F,
                            2.0F,
                            2.0F,
                            0.5F,
                            3.0F,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    // A fixed seed makes each run build the same tables, so a failure can be repeated from its
    // count and line.
    unsigned seed = 1992;
    kolv::year_table& table = file_report.table;
    // Sizes go 0, 1, 2 and so on to 20, then in steps of 17 (37, 54, ...) while they stay within
    // max_years. Size 0 covers the empty table.
    for (std::int32_t count = 0; count <= kolv::max_years; count += (count < 20 ? 1 : 17)) {
        for (std::int32_t n = 0; n < count; ++n) {
            seed = seed * 1103515245U + 12345U;
            // The index is taken from bits 16 and up, since the low bits of a generator modulo a
            // power of two repeat after very few steps. Years from 1000 up are distinct and four
            // digits wide.
            set_year(table, n, 1000 + n, values[(seed >> 16) % 8]);
        }
        table.record_count = count;
        // rank_and_write sends its lines to this unit, so it has to be open on the test's path
        // before the call.
        ASSERT_EQ(recordio::open_unit_at_path(
                      kolv::ranked_file_unit, ranked_path.c_str(), "UNKNOWN", recordio::Branches::none)
                      .kind,
                  recordio::IoKind::completed);
        kolv::rank_and_write(table);
        // The unit is closed before the file is read back, so that whatever it still buffers has
        // reached the file.
        recordio::close_unit(kolv::ranked_file_unit, recordio::Branches::none);
        const std::string written = test_support::read_file(ranked_path);
        std::int32_t order[kolv::max_years];
        // order[i] is the index of the table entry that belongs on line i + 1 of the file.
        rank_entries(table, order);
        for (std::int32_t i = 0; i < count; ++i) {
            const std::size_t line = static_cast<std::size_t>(i) * 116;
            ASSERT_EQ(written.substr(line + 4, 4), std::to_string(1000 + order[i])) << count << " line " << i + 1;
        }
        // The file goes after each size, so no lines of one pass can be read in the next.
        fs::remove(ranked_path);
    }
    // A failed ASSERT returns before this point, which leaves the folder in place for a look at
    // the file.
    fs::remove_all(folder);
}

// --- water years

TEST(WaterYears, AcrossAGapTheYearsTouchingItAreIncomplete) {
    kolv::year_table& calendar = file_report.table;
    // Records 1951, 1952, 1954 (1953 missing), each month k holding k + 100 * (year - 1950).
    const int years[] = {1951, 1952, 1954};
    for (std::int32_t n = 0; n < 3; ++n) {
        calendar.years[n] = static_cast<std::int16_t>(years[n]);
        for (std::size_t k = 0; k < 12; ++k) {
            // The value names its own month and year: October 1951 holds 10 + 100 = 110 and
            // January 1952 holds 201, so a month taken from the wrong place shows at once.
            calendar.flows[n][k] = static_cast<float>(k + 1) + 100.0F * static_cast<float>(years[n] - 1950);
        }
        calendar.totals[n] = kolv::annual_total(calendar.flows[n]);
    }
    calendar.record_count = 3;
    kolv::year_table& water = file_report.water;
    std::int16_t incomplete[max_incomplete];
    std::int32_t incomplete_count = 0;
    // A water year starting in month 10 bears the number of the calendar year it ends in.
    form_water_years(calendar, 10, water, incomplete, incomplete_count);
    ASSERT_EQ(water.record_count, 1);
    EXPECT_EQ(water.years[0], 1952);
    // October-December of 1951, then January-September of 1952.
    const float expected[12] = {110, 111, 112, 201, 202, 203, 204, 205, 206, 207, 208, 209};
    for (std::size_t k = 0; k < 12; ++k) EXPECT_EQ(water.flows[0][k], expected[k]) << k;
    EXPECT_EQ(water.totals[0], kolv::annual_total(expected));
    ASSERT_EQ(incomplete_count, 4);
    // 1951 lacks the last months of 1950, 1953 lacks January to September, 1954 lacks the autumn
    // of 1953, and 1955 has only the autumn of 1954.
    const std::int16_t expected_incomplete[] = {1951, 1953, 1954, 1955};
    for (std::int32_t k = 0; k < 4; ++k) EXPECT_EQ(incomplete[k], expected_incomplete[k]);
}

TEST(WaterYears, ARepeatedYearUsesItsFirstRecord) {
    kolv::year_table& calendar = file_report.table;
    set_year(calendar, 0, 1990, 1.0F);
    set_year(calendar, 1, 1991, 2.0F);
    set_year(calendar, 2, 1991, 5.0F);
    calendar.record_count = 3;
    std::int16_t incomplete[max_incomplete];
    std::int32_t incomplete_count = 0;
    // Starting in July, water year 1991 is the only complete one. Taking the second 1991 record
    // instead would give 6 + 30 = 36 and not 18.
    form_water_years(calendar, 7, file_report.water, incomplete, incomplete_count);
    ASSERT_EQ(file_report.water.record_count, 1);
    EXPECT_EQ(file_report.water.totals[0], 6.0F + 12.0F);  // July-December of 1990, January-June of 1991
}

// --- the years a study uses

struct StudyRow {
    const char* what;
    void (*set)(Options& options);
    std::int32_t year_start;
    std::vector<int> used;
    std::vector<std::pair<int, std::string>> left_out;
};

// Years 1990-1996, record 4 (1993) with a sentinel, record 6 (1995) with a gap's neighbour only.
void fill_study_table() {
    kolv::year_table& table = file_report.table;
    for (std::int32_t k = 0; k < 7; ++k) set_year(table, k, 1990 + k, static_cast<float>(k + 1));
    table.record_count = 7;
    begin_screening(file_report.screening);
    file_report.screening.record_kinds[3] = kind_bit(FindingKind::sentinel_months);
    file_report.screening.record_kinds[5] = kind_bit(FindingKind::missing_years);  // no wrong value
}

TEST(Study, PeriodsExclusionsAndFlaggedYears) {
    const StudyRow rows[] = {
        {"everything", [](Options&) {}, 1, {1990, 1991, 1992, 1993, 1994, 1995, 1996}, {}},
        {"a period",
         [](Options& o) {
             o.has_from = true;
             o.from = 1992;
             o.has_to = true;
             o.to = 1994;
         },
         1,
         {1992, 1993, 1994},
         {{1990, "before --from"}, {1991, "before --from"}, {1995, "after --to"}, {1996, "after --to"}}},
        {"a year and a range",
         [](Options& o) {
             o.excluded[0] = {1991, 1991};
             o.excluded[1] = {1994, 1996};
             o.excluded_count = 2;
         },
         1,
         {1990, 1992, 1993},
         {{1991, "--exclude"}, {1994, "--exclude"}, {1995, "--exclude"}, {1996, "--exclude"}}},
        {"flagged",
         [](Options& o) { o.exclude_flagged = true; },
         1,
         {1990, 1991, 1992, 1994, 1995, 1996},
         {{1993, "sentinel-months"}}},
        {"the period first",
         [](Options& o) {
             o.exclude_flagged = true;
             o.has_to = true;
             o.to = 1993;
         },
         1,
         {1990, 1991, 1992},
         {{1993, "sentinel-months"}, {1994, "after --to"}, {1995, "after --to"}, {1996, "after --to"}}},
        // Water years 1991-1996 take months of the year before: 1993's record spoils 1993 and 1994.
        {"flagged water years",
         [](Options& o) { o.exclude_flagged = true; },
         10,
         {1991, 1992, 1995, 1996},
         {{1993, "sentinel-months"}, {1994, "sentinel-months"}}},
        {"nothing left",
         [](Options& o) {
             o.has_from = true;
             o.from = 2000;
         },
         1,
         {},
         {{1990, "before --from"},
          {1991, "before --from"},
          {1992, "before --from"},
          {1993, "before --from"},
          {1994, "before --from"},
          {1995, "before --from"},
          {1996, "before --from"}}},
    };
    for (const StudyRow& row : rows) {
        fill_study_table();
        Options options;
        options.year_start = row.year_start;
        row.set(options);
        const kolv::year_table* years = &file_report.table;
        if (row.year_start > 1) {
            form_water_years(file_report.table,
                             row.year_start,
                             file_report.water,
                             file_report.incomplete,
                             file_report.incomplete_count);
            years = &file_report.water;
        }
        select_study(*years, options, file_report);
        std::vector<int> used;
        for (std::int32_t k = 0; k < file_report.study.record_count; ++k) used.push_back(file_report.study.years[k]);
        EXPECT_EQ(used, row.used) << row.what;
        std::vector<std::pair<int, std::string>> left;
        for (std::int32_t k = 0; k < file_report.left_out_count; ++k) {
            left.emplace_back(file_report.left_out[k].year, std::string(left_out_reason_name(file_report.left_out[k])));
        }
        EXPECT_EQ(left, row.left_out) << row.what;
        if (std::string_view(row.what) == "flagged") {
            EXPECT_EQ(file_report.left_out[0].record, 4);
            EXPECT_EQ(file_report.left_out[0].total, 48.0F);  // its value, for the outputs
        }
    }
}

TEST(Study, StrictFailsOnKindsNotAllowedAndOnNothingLeft) {
    fill_study_table();
    file_report.screening.missing_years.listed = 1;  // a finding the file has
    Options options;
    select_study(file_report.table, options, file_report);
    EXPECT_FALSE(fails_strict(file_report, options));  // not strict
    options.strict = true;
    EXPECT_TRUE(fails_strict(file_report, options));
    options.allowed = kind_bit(FindingKind::missing_years);
    EXPECT_FALSE(fails_strict(file_report, options));
    options.has_from = true;
    options.from = 2000;
    select_study(file_report.table, options, file_report);
    EXPECT_TRUE(fails_strict(file_report, options));  // a period that leaves no year
}

TEST(Study, TheAnnualMeanIsRankedInsteadOfTheTotal) {
    kolv::year_table& table = file_report.table;
    // 1991 has the higher total, 1990 the higher mean: February weighs least.
    const float a[12] = {0, 10.0F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const float b[12] = {9.5F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    table.years[0] = 1990;
    std::copy(std::begin(b), std::end(b), std::begin(table.flows[0]));
    table.totals[0] = kolv::annual_total(table.flows[0]);
    table.years[1] = 1991;
    std::copy(std::begin(a), std::end(a), std::begin(table.flows[1]));
    table.totals[1] = kolv::annual_total(table.flows[1]);
    table.record_count = 2;
    begin_screening(file_report.screening);
    Options options;
    select_study(table, options, file_report);
    rank_report(file_report.study, options, file_report);
    EXPECT_EQ(file_report.years[0].year, 1991);
    options.annual = Annual::mean;
    select_study(table, options, file_report);
    rank_report(file_report.study, options, file_report);
    EXPECT_EQ(file_report.years[0].year, 1990);
    EXPECT_EQ(file_report.years[0].total, static_cast<float>(9.5 * 31.0 / 365.0));
}

// The text report writes its hundredths by std::to_chars; printf's "%*.2f"
// is the reference. Every value a row can show (each m of each N up to the
// most records, for the named formulas), the ties between two hundredths
// and their neighbours, and the far ends.
void expect_hundredths_as_printf(double value, int width) {
    std::string fast;
    std::string reference;
    append_hundredths(value, width, fast);
    append_hundredths_printf(value, width, reference);
    // ASSERT_EQ returns from this helper only, so the caller's loops go on and every differing
    // value is reported. The hexfloat output shows the exact bits, which decimal digits could
    // hide.
    ASSERT_EQ(fast, reference) << std::hexfloat << value << " width " << width;
}

TEST(Hundredths, AsPrintfWritesThemOverTheRowsValues) {
    for (const double a : {0.0, 0.375, 0.4, 0.44, 0.5, 0.999}) {
        for (std::int32_t n = 1; n <= kolv::max_years; ++n) {
            for (std::int32_t m = 1; m <= n; ++m) {
                const double p = exceedance_percent(m, n, a);
                expect_hundredths_as_printf(p, 14);
                expect_hundredths_as_printf(non_exceedance_percent(p), 18);
                expect_hundredths_as_printf(return_period_years(p), 15);
                expect_hundredths_as_printf(dry_return_period_years(p), 12);
            }
        }
    }
}

TEST(Hundredths, AsPrintfWritesThemAtTiesAndFarEnds) {
    // Covers -20 to 250 in thousandths. Some ties are exact in binary, such as 0.125, while
    // others, such as 0.005, lie slightly to one side; the neighbours on both sides show that
    // rounding goes by the stored value.
    for (std::int64_t k = -20000; k <= 250000; ++k) {
        const double tie = static_cast<double>(k) / 1000.0;  // next to halfway between two hundredths when k ends in 5
        expect_hundredths_as_printf(tie, 12);
        expect_hundredths_as_printf(std::nextafter(tie, -std::numeric_limits<double>::infinity()), 12);
        expect_hundredths_as_printf(std::nextafter(tie, std::numeric_limits<double>::infinity()), 12);
    }
    const double ends[] = {0.0,
                           -0.0,
                           0.005,
                           0.015,
                           0.125,
                           1e-300,
                           4.9e-324,
                           1e15,
                           1e22,
                           1e300,
                           std::numeric_limits<double>::max(),
                           -std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(),
                           -std::numeric_limits<double>::quiet_NaN()};
    for (const double value : ends) {
        // Widths 0 and 1 are narrower than any of the results, so they check that a width only
        // pads and never cuts.
        for (const int width : {0, 1, 9, 14, 18}) expect_hundredths_as_printf(value, width);
    }
}

// From the double's bits up to 2^52, by std::to_chars beyond: doubles of
// every magnitude around that bound and below, and every double's bits.
TEST(Hundredths, AsPrintfWritesRandomDoublesOfEveryMagnitude) {
    std::mt19937_64 bits(1969);
    for (int k = 0; k < 200000; ++k) {
        const double value = std::bit_cast<double>(bits());
        expect_hundredths_as_printf(value, 12);
        int exponent = 0;
        const double fraction = std::frexp(value, &exponent);
        expect_hundredths_as_printf(std::ldexp(fraction, static_cast<int>(bits() % 70) - 12), 12);
    }
    for (int e = 48; e <= 54; ++e) {
        const double bound = std::ldexp(1.0, e);
        expect_hundredths_as_printf(bound, 0);
        expect_hundredths_as_printf(std::nextafter(bound, 0.0), 0);
        expect_hundredths_as_printf(-std::nextafter(bound, 0.0), 0);
    }
}

// CSV's six decimals by std::to_chars; printf's "%.6f" is the reference:
// over every probability and return period a row can show, the ties at the
// seventh decimal (odd multiples of 2^-7) and their neighbours, and the far ends.
void expect_millionths_as_printf(double value) {
    std::string fast;
    std::string reference;
    append_millionths(value, fast);
    append_millionths_printf(value, reference);
    ASSERT_EQ(fast, reference) << std::hexfloat << value;
}

TEST(Millionths, AsPrintfWritesThemOverTheRowsValuesTiesAndFarEnds) {
    for (const double a : {0.0, 0.375, 0.4, 0.44, 0.5, 0.999}) {
        for (std::int32_t n = 1; n <= kolv::max_years; ++n) {
            for (std::int32_t m = 1; m <= n; ++m) {
                const double p = exceedance_percent(m, n, a);
                expect_millionths_as_printf(p);
                expect_millionths_as_printf(non_exceedance_percent(p));
                expect_millionths_as_printf(return_period_years(p));
                expect_millionths_as_printf(dry_return_period_years(p));
            }
        }
    }
    for (std::int64_t k = -200000; k <= 200000; ++k) {
        const double tie = std::ldexp(static_cast<double>(2 * k + 1), -7);
        expect_millionths_as_printf(tie);
        expect_millionths_as_printf(std::nextafter(tie, -std::numeric_limits<double>::infinity()));
        expect_millionths_as_printf(std::nextafter(tie, std::numeric_limits<double>::infinity()));
    }
    for (const double value : {0.0,
                               -0.0,
                               5e-7,
                               1e-300,
                               4.9e-324,
                               1e22,
                               1e300,
                               std::numeric_limits<double>::max(),
                               -std::numeric_limits<double>::max()}) {
        expect_millionths_as_printf(value);
    }
}

// A chart's numbers by std::to_chars; printf's "%.2f", trimmed, is the
// reference: every thousandth over the chart's range and beyond (the ties
// between two hundredths among them) with its neighbours, doubles of every
// magnitude, and the far ends.
void expect_chart_number_as_printf(double value) {
    std::string fast;
    std::string reference;
    append_number_fast_path(value, fast);
    append_number_printf(value, reference);
    ASSERT_EQ(fast, reference) << std::hexfloat << value;
}

TEST(ChartNumber, AsPrintfWritesItOverTheChartTiesAndFarEnds) {
    for (std::int64_t k = -100000; k <= 1200000; ++k) {
        const double tie = static_cast<double>(k) / 1000.0;
        expect_chart_number_as_printf(tie);
        expect_chart_number_as_printf(std::nextafter(tie, -std::numeric_limits<double>::infinity()));
        expect_chart_number_as_printf(std::nextafter(tie, std::numeric_limits<double>::infinity()));
    }
    std::mt19937_64 bits(2027);
    for (int k = 0; k < 200000; ++k) {
        const double value = std::bit_cast<double>(bits());
        expect_chart_number_as_printf(value);
        int exponent = 0;
        const double fraction = std::frexp(value, &exponent);
        expect_chart_number_as_printf(std::ldexp(fraction, static_cast<int>(bits() % 30) - 6));
    }
    for (const double value : {0.0,
                               -0.0,
                               0.005,
                               -0.005,
                               0.125,
                               -0.125,
                               4.9e-324,
                               9999999.995,
                               1e7,
                               -1e7,
                               1e300,
                               std::numeric_limits<double>::max(),
                               -std::numeric_limits<double>::max(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()}) {
        expect_chart_number_as_printf(value);
    }
}

// The escape's fast path writes the reference's text or gives way, writing
// nothing: every text of one and two bytes, and texts of the charts.
void expect_xml_escaped_as_reference(std::string_view text) {
    std::string fast = "<";
    std::string reference = "<";
    append_xml_escaped_reference(text, reference);
    if (!append_xml_escaped_fast_path(text, fast)) {
        ASSERT_EQ(fast, "<") << shown(text);
        return;
    }
    ASSERT_EQ(fast, reference) << shown(text);
}

TEST(XmlEscaped, FastPathAsTheReferenceOverEveryShortText) {
    for (int a = 0; a < 256; ++a) {
        const char one[] = {static_cast<char>(a)};
        expect_xml_escaped_as_reference(std::string_view(one, 1));
        for (int b = 0; b < 256; ++b) {
            const char two[] = {static_cast<char>(a), static_cast<char>(b)};
            expect_xml_escaped_as_reference(std::string_view(two, 2));
        }
    }
    for (const std::string_view text :
         {"", "1805: 1234.56 (m = 3)", "a\\b", "x & y", "\xC3\xA9t\xC3\xA9", "]]>", "'q'"}) {
        expect_xml_escaped_as_reference(text);
    }
}

// A total field's number by std::from_chars; strtod is the reference:
// every text of up to five characters a field can hold a number in,
// right-justified, and random fields of nine.
void expect_field_value_as_reference(const char (&field)[kolv::total_field_width]) {
    const std::optional<double> fast = value_of_field_fast_path(field);
    const std::optional<double> reference = value_of_field_reference(field);
    const std::string_view text(field, kolv::total_field_width);
    ASSERT_EQ(fast.has_value(), reference.has_value()) << text;
    if (fast) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(*fast), std::bit_cast<std::uint64_t>(*reference)) << text;
    }
}

TEST(FieldValue, FastPathAsTheReferenceOverShortAndRandomFields) {
    constexpr std::string_view alphabet = "-0123456789.";
    for (std::size_t length = 1; length <= 5; ++length) {
        std::size_t count = 1;
        for (std::size_t k = 0; k < length; ++k) count *= alphabet.size();
        for (std::size_t code = 0; code < count; ++code) {
            char field[kolv::total_field_width];
            std::fill(std::begin(field), std::end(field), ' ');
            std::size_t rest = code;
            for (std::size_t k = 0; k < length; ++k) {
                field[kolv::total_field_width - 1 - k] = alphabet[rest % alphabet.size()];
                rest /= alphabet.size();
            }
            expect_field_value_as_reference(field);
        }
    }
    constexpr std::string_view any = " -0123456789.*IfNa";
    std::mt19937 choose(1992);
    for (int k = 0; k < 300000; ++k) {
        char field[kolv::total_field_width];
        for (char& c : field) c = any[choose() % (k % 2 == 0 ? 12 : any.size())];
        expect_field_value_as_reference(field);
    }
}

// This is not fs::path::stem, which cuts at the last point and would give "flow.2" and ".hidden"
// for two of these rows. Points in the folder names must not count either.
TEST(Stem, TheLastComponentUpToItsFirstPoint) {
    const std::pair<const char*, const char*> rows[] = {
        {"flow.dat", "flow"},
        {"data/flow.dat", "flow"},
        {"../old.set/flow.2.dat", "flow"},
        {"flow", "flow"},
        {".hidden", ""},
        {"/abs/x.y", "x"},
    };
    for (const auto& [path, stem] : rows) EXPECT_EQ(stem_of(path), stem) << path;
}

// --- reading a real file: its screening, then a ranked file that cannot be written

// Screening sees each record's number, text, year and months as read: a
// short first record, blank months and a total column of words in the second.
TEST(ReportFile, ScreeningSeesEveryRecordAsRead) {
    const fs::path folder = test_support::fresh_folder("seen");
    const std::string first = "    1990    1.50";
    const std::string second = "    1991    2.25" + std::string(89, ' ') + "  whatever, never read";
    test_support::write_file(folder / "flow.dat", first + "\r\n" + second + "\n");
    Options options;
    options.year_start = 10;
    const std::string path = (folder / "flow.dat").string();
    ASSERT_TRUE(report_file(path.c_str(), options, file_report)) << file_report.message;
    const Screening& s = file_report.screening;
    ASSERT_EQ(s.short_records.listed, 1);
    EXPECT_EQ(s.short_records.items[0].record, 1);
    EXPECT_EQ(s.short_records.items[0].year, 1990);
    EXPECT_EQ(s.short_records.items[0].length, 16);
    ASSERT_EQ(s.blank_months.listed, 1);
    EXPECT_EQ(s.blank_months.items[0].record, 2);
    EXPECT_EQ(s.blank_months.items[0].months, 0xFFEU);  // February to December; January is 2.25
    ASSERT_EQ(s.unreadable_total_columns.listed, 1);
    EXPECT_EQ(std::string(s.unreadable_total_columns.items[0].column.characters,
                          s.unreadable_total_columns.items[0].column.length),
              "whateve");
    // Water years 1990 and 1992 are incomplete.
    ASSERT_EQ(s.incomplete_water_year_count, 2);
    EXPECT_EQ(s.incomplete_water_years[0], 1990);
    EXPECT_EQ(s.incomplete_water_years[1], 1992);
    fs::remove_all(folder);
}

// The text stays the record's even when skipping its line end moves the
// unit's buffer on (a line end across the 8192-byte block), and a record
// longer than the block gives its first 8192 characters.
TEST(ReportFile, ScreeningSeesTheTextAcrossBlocks) {
    const fs::path folder = test_support::fresh_folder("block");
    // Blank months, then anything past the last field; "\r" ends the block.
    const std::string across = "    1990    1.50" + std::string(89, ' ') + std::string(8191 - 105, 'x');
    const std::string longer = "    1991    2.50" + std::string(89, ' ') + std::string(10000 - 105, 'y');
    test_support::write_file(folder / "flow.dat", across + "\r\n" + longer + "\r\n    1992    3.50\r\n");
    const std::string path = (folder / "flow.dat").string();
    ASSERT_TRUE(report_file(path.c_str(), Options{}, file_report)) << file_report.message;
    const Screening& s = file_report.screening;
    ASSERT_EQ(s.unreadable_total_columns.listed, 2);
    const FieldText& x = s.unreadable_total_columns.items[0].column;
    const FieldText& y = s.unreadable_total_columns.items[1].column;
    EXPECT_EQ(std::string(x.characters, x.length), "xxxxxxxxx");
    EXPECT_EQ(std::string(y.characters, y.length), "yyyyyyyyy");
    ASSERT_EQ(s.short_records.listed, 1);  // the first two stand whole
    EXPECT_EQ(s.short_records.items[0].record, 3);
    EXPECT_EQ(s.blank_months.listed, 2);
    ASSERT_EQ(file_report.n, 3);
    EXPECT_EQ(file_report.years[0].year, 1992);
    fs::remove_all(folder);
}

// The places the screening section goes: after the summary in the text, as
// the member "screening" of the file's JSON object.
TEST(ReportFile, TheScreeningSectionsAreInTheirPlaces) {
    file_report.name = "flow.dat";  // not the name of a file an earlier test read
    kolv::year_table& table = file_report.table;
    set_year(table, 0, 1990, 1.0F);
    table.record_count = 1;
    file_report.name = "flow.dat";  // not the path of a test before, gone with its string
    Options options;
    begin_screening(file_report.screening);
    finish_screening(file_report.screening, "flow.dat", nullptr, 0);
    rank_report(table, options, file_report);
    std::string text;
    write_text(file_report, options, text);
    const std::size_t summary = text.find("\nSummary\n");
    const std::size_t screening = text.find("\nScreening\n");
    ASSERT_NE(summary, std::string::npos);
    EXPECT_GT(screening, summary);
    const std::string ending = "\n\nScreening\n  no findings\n";
    ASSERT_GE(text.size(), ending.size());
    EXPECT_EQ(text.substr(text.size() - ending.size()), ending);
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    add_json(file_report, options, files);
    EXPECT_EQ(files[0]["screening"]["missing_years"], nlohmann::ordered_json::array());
}

// A nonzero return makes the call fail with that errno, and 0 lets it through. Only writes fail,
// so the ranked file can still be opened and the failure comes afterwards.
int fail_writes(recordio::platform::Call call, const char*, int, void*) {
    return call == recordio::platform::Call::write_at ? 28 : 0;  // ENOSPC
}

TEST(ReportFile, ARankedFileThatCannotBeWrittenLeavesNothingBehind) {
    const fs::path folder = test_support::fresh_folder("wfail");
    std::string flow;
    for (int year = 1800; year < 1900; ++year) flow += "    " + std::to_string(year) + "    1.00\r\n";
    test_support::write_file(folder / "flow.dat", flow);
    const std::string path = (folder / "flow.dat").string();
    ASSERT_TRUE(report_file(path.c_str(), Options{}, file_report));
    recordio::platform::set_fault_hook(fail_writes, nullptr);
    std::string message;
    const bool written = write_ranked_file(path.c_str(), file_report, message);
    recordio::platform::set_fault_hook(nullptr, nullptr);
    EXPECT_FALSE(written);
    EXPECT_EQ(message, (folder / "flow.KLV").string() + ": No space left on device (WriteFile, errno=28, unit= 3).");
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"flow.dat"});
    // Without the fault the same call writes it.
    EXPECT_TRUE(write_ranked_file(path.c_str(), file_report, message)) << message;
    EXPECT_TRUE(fs::exists(folder / "flow.KLV"));
    fs::remove_all(folder);
}

}  // namespace
