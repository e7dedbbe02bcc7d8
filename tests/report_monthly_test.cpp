// Each month's dependable flow and the flow-duration curve on tables small
// enough to work by hand.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "report/monthly.h"
#include "report/screening.h"
#include "support/flow_records.h"

namespace {

using kolv::report::calendar_month_of;
using kolv::report::calendar_year_of;
using kolv::report::Dependable;
using kolv::report::DurationCurve;
using kolv::report::MonthlyInput;
using kolv::report::MonthMask;
using kolv::report::MonthStatistics;
using kolv::report::RankedValues;

// Years of twelve flows; January holds the values under test.
struct Table {
    // The three vectors run in parallel: index k is the same year in each. Only add() should
    // extend them, or input() would hand out columns of different lengths.
    std::vector<std::int16_t> years;
    std::vector<std::array<float, 12>> flows;
    std::vector<MonthMask> flagged;

    // Bit 0 of `flags` is January, bit 1 February and so on. The other eleven months are all 1.0,
    // which matters only where months are pooled.
    void add(std::int16_t year, float january, MonthMask flags = 0) {
        years.push_back(year);
        std::array<float, 12> row{};
        row.fill(1.0F);
        row[0] = january;
        flows.push_back(row);
        flagged.push_back(flags);
    }

    // The result points into this table's vectors: it is valid while the table lives and until the
    // next add(), which may move them. The callers here use it at once.
    MonthlyInput input(bool keep_flagged = false) const {
        MonthlyInput in;
        in.years = years.data();
        // std::array<float, 12> holds its floats in one run, so the rows are passed on as plain
        // float[12] without copying.
        in.flows = reinterpret_cast<const float(*)[12]>(flows.data());
        in.flagged = flagged.data();
        in.count = static_cast<std::int32_t>(years.size());
        in.keep_flagged = keep_flagged;
        return in;
    }
};

// Its contents are those of the latest rank_values call, so each test ranks its own table before
// it reads from here.
RankedValues ranked;  // large: one for every test

// Column 0 is January as the year start is left at its default. With 0.0 as the third argument the
// value of rank r among N gets P = 100 r / (N + 1), the positions all the hand-worked numbers here
// use.
MonthStatistics january(const Table& table, const std::vector<double>& levels, bool keep_flagged = false) {
    kolv::report::rank_values(table.input(keep_flagged), 0, 0.0, ranked);
    return kolv::report::month_statistics(ranked, levels.data(), static_cast<std::int32_t>(levels.size()));
}

// `flow` counts only when `inside` is true; for a level outside the record it is a filler that no
// test compares.
struct LevelCase {
    double level;
    bool inside;
    double flow;
};

// 40, 20, 20, 10 from the highest: Weibull P = 20, 40, 60, 80 %.
TEST(MonthlyDependable, HandWorkedTableWithTies) {
    // The years are deliberately not in order of flow, so ranking has to carry each year along
    // with its value for the extreme years to come out right.
    Table table;
    table.add(2001, 20.0F);
    table.add(2002, 10.0F);
    table.add(2003, 40.0F);
    table.add(2004, 20.0F);
    const std::vector<LevelCase> cases = {
        {10.0, false, 0.0},  // below P(1)
        {20.0, true, 40.0},  // at P(1)
        {30.0, true, 30.0},  // halfway between 40 and 20
        {50.0, true, 20.0},  // between the tied pair
        {75.0, true, 12.5},  // 20 + (75 - 60) / 20 * (10 - 20)
        {80.0, true, 10.0},  // at P(N)
        {90.0, false, 0.0},  // beyond P(N)
    };
    std::vector<double> levels;
    for (const LevelCase& c : cases) levels.push_back(c.level);
    const MonthStatistics month = january(table, levels);
    EXPECT_EQ(month.n, 4);
    EXPECT_DOUBLE_EQ(month.mean, 22.5);
    // The deviations from 22.5 are -2.5, -12.5, 17.5 and -2.5, whose squares add up to 475. The
    // divisor is N - 1 = 3, the sample form, and not 4.
    EXPECT_DOUBLE_EQ(month.sd, std::sqrt(475.0 / 3.0));
    EXPECT_DOUBLE_EQ(month.cv, std::sqrt(475.0 / 3.0) / 22.5);
    EXPECT_EQ(month.minimum, 10.0);
    EXPECT_EQ(month.minimum_year, 2002);
    EXPECT_EQ(month.maximum, 40.0);
    EXPECT_EQ(month.maximum_year, 2003);
    for (std::size_t k = 0; k < cases.size(); ++k) {
        // Results keep the order in which the levels were passed, so one index serves both lists.
        const Dependable& got = month.dependable[k];
        EXPECT_EQ(got.inside, cases[k].inside) << "q = " << cases[k].level;
        if (cases[k].inside) {
            EXPECT_DOUBLE_EQ(got.total, cases[k].flow) << "q = " << cases[k].level;
        }
    }
}

TEST(MonthlyDependable, TiedExtremesNameTheFirstYear) {
    Table table;
    table.add(1990, 7.0F);
    table.add(1991, 0.0F);
    table.add(1992, 7.0F);
    table.add(1993, 0.0F);
    // The values rank as 7, 7, 0, 0. Among equals the earlier year is named at both ends, so 1990
    // has the maximum and 1991 the minimum.
    const MonthStatistics month = january(table, {90.0});
    EXPECT_EQ(month.maximum_year, 1990);
    EXPECT_EQ(month.minimum_year, 1991);
    // P(3) = 60 %, P(4) = 80 %: past the dry share the flow is 0.
    EXPECT_FALSE(month.dependable[0].inside);
    // 70 % lies between positions 60 and 80, both with a flow of 0. The answer is a real zero
    // inside the record, which must stay distinct from a level that has no answer.
    const MonthStatistics at_dry = january(table, {70.0});
    EXPECT_TRUE(at_dry.dependable[0].inside);
    EXPECT_EQ(at_dry.dependable[0].total, 0.0);
}

TEST(MonthlyDependable, OneYear) {
    Table table;
    table.add(2000, 5.0F);
    // One value sits at 100 / 2 = 50 %, so the range of answerable levels shrinks to that single
    // point, ends included.
    const MonthStatistics month = january(table, {25.0, 50.0, 75.0});
    EXPECT_EQ(month.n, 1);
    EXPECT_EQ(month.mean, 5.0);
    // With N = 1 the divisor N - 1 is 0, so the spread is reported as absent instead of as a
    // number, and the coefficient of variation with it.
    EXPECT_FALSE(month.has_sd);
    EXPECT_FALSE(month.has_cv);
    // P(1) = 50 %: only that level is inside the record.
    EXPECT_FALSE(month.dependable[0].inside);
    EXPECT_TRUE(month.dependable[1].inside);
    EXPECT_EQ(month.dependable[1].total, 5.0);
    EXPECT_FALSE(month.dependable[2].inside);
}

TEST(MonthlyDependable, FlaggedAndNotNumbersLeftOutAndCounted) {
    Table table;
    table.add(2001, 30.0F);
    table.add(2002, -999.0F, 0x001);  // a sentinel in January
    table.add(2003, 10.0F, 0x002);    // February flagged: January stays
    table.add(2004, std::numeric_limits<float>::quiet_NaN());
    table.add(2005, 20.0F);
    // 30, 20 and 10 remain, at 25, 50 and 75 %. The flagged sentinel and the NaN are counted
    // apart, because only the first is a matter of the mask.
    const MonthStatistics month = january(table, {50.0});
    EXPECT_EQ(month.n, 3);
    EXPECT_EQ(month.flagged_left_out, 1);
    EXPECT_EQ(month.not_numbers, 1);
    EXPECT_EQ(month.minimum, 10.0);
    EXPECT_EQ(month.dependable[0].total, 20.0);  // P(2) = 50 %
    // Keeping flagged months brings back the -999 but not the NaN, which has no place in an order.
    // N is therefore 4 of the five years, and the ranks become 30, 20, 10, -999.
    const MonthStatistics kept = january(table, {50.0}, true);
    EXPECT_EQ(kept.n, 4);
    EXPECT_EQ(kept.flagged_left_out, 0);
    EXPECT_EQ(kept.minimum, -999.0);
    EXPECT_DOUBLE_EQ(kept.dependable[0].total, 15.0);  // P = 40 and 60 %, between 20 and 10
}

// Four values, 8 6 4 2: Weibull P = 20, 40, 60, 80 %.
TEST(FlowDuration, ValuesAtAndBetweenPositions) {
    Table table;
    table.add(2001, 4.0F);
    table.add(2002, 8.0F);
    table.add(2003, 2.0F);
    table.add(2004, 6.0F);
    kolv::report::rank_values(table.input(), 0, 0.0, ranked);
    // The levels are out of order on purpose, and two of them repeat fixed percentages. The curve
    // must sort them in and list each percentage once.
    const std::vector<double> levels = {75.0, 40.0, 50.0};
    // The 3 is the length of `levels` and has to change with it.
    const DurationCurve curve = kolv::report::duration_curve(ranked, levels.data(), 3);
    // The thirteen fixed percentages and 75 %; 40 and 50 % are among them.
    ASSERT_EQ(curve.point_count, 14);
    struct Point {
        double percent;
        bool inside;
        double flow;
    };
    // Flows fall in straight lines between positions: at 75 % it is 4 + (75 - 60) / 20 * (2 - 4) =
    // 2.5. The range runs from 20 to 80 %, so 10 % and 90 % stay outside although they are plotted
    // percentages.
    const std::vector<Point> expected = {
        {1.0, false, 0.0},
        {5.0, false, 0.0},
        {10.0, false, 0.0},
        {20.0, true, 8.0},
        {30.0, true, 7.0},
        {40.0, true, 6.0},
        {50.0, true, 5.0},
        {60.0, true, 4.0},
        {70.0, true, 3.0},
        {75.0, true, 2.5},
        {80.0, true, 2.0},
        {90.0, false, 0.0},
        {95.0, false, 0.0},
        {99.0, false, 0.0},
    };
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const Dependable& point = curve.points[k];
        EXPECT_EQ(point.level, expected[k].percent);
        EXPECT_EQ(point.inside, expected[k].inside) << expected[k].percent;
        if (expected[k].inside) {
            EXPECT_DOUBLE_EQ(point.total, expected[k].flow) << expected[k].percent;
        }
    }
}

TEST(FlowDuration, AllMonthsPooled) {
    Table table;
    table.add(2001, 4.0F, 0x004);  // eleven 1.0 and a 4.0; March flagged
    // A column of -1 pools all twelve months instead of picking one.
    kolv::report::rank_values(table.input(), -1, 0.0, ranked);
    // Twelve values less the flagged March leave the 4.0 and ten values of 1.0.
    EXPECT_EQ(ranked.n, 11);
    EXPECT_EQ(ranked.flagged_left_out, 1);
    EXPECT_EQ(ranked.values[0].total, 4.0F);
    // The last of eleven sits at 100 * 11 / 12, about 91.7 %: ranks count the values kept, not the
    // twelve months there were.
    EXPECT_DOUBLE_EQ(ranked.values[10].exceedance, 100.0 * 11.0 / 12.0);
}

TEST(WaterYearMonths, ColumnsNameTheirCalendarMonthAndYear) {
    // Columns count from 0 and calendar months from 1. From October, column 2 is (2 + 9) mod 12 +
    // 1 = 12 and column 3 wraps round to 1.
    EXPECT_EQ(calendar_month_of(0, 1), 1);
    EXPECT_EQ(calendar_month_of(11, 1), 12);
    EXPECT_EQ(calendar_month_of(0, 10), 10);
    EXPECT_EQ(calendar_month_of(2, 10), 12);
    EXPECT_EQ(calendar_month_of(3, 10), 1);
    EXPECT_EQ(calendar_year_of(1990, 0, 10), 1989);  // October of water year 1990
    EXPECT_EQ(calendar_year_of(1990, 2, 10), 1989);
    EXPECT_EQ(calendar_year_of(1990, 3, 10), 1990);
    // With a January start nothing wraps, so even the last column stays in its own year.
    EXPECT_EQ(calendar_year_of(1990, 11, 1), 1990);
}

// `calendar` is the input and `water` the table form_water_years builds from it.
kolv::year_table calendar;
kolv::year_table water;

// Flags follow their months into the water years: December 1989 and
// January 1990 into water year 1990, October 1990 into water year 1991.
TEST(WaterYearMonths, FlagsFollowTheirMonths) {
    // Every flow tells its origin: 100 times the year's index plus the month's number, so October
    // 1989 is 10 and October 1990 is 110. A month moved to the wrong place shows by its value.
    calendar.record_count = 3;
    const std::int16_t years[] = {1989, 1990, 1991};
    for (std::int32_t n = 0; n < 3; ++n) {
        calendar.years[n] = years[n];
        for (std::size_t m = 0; m < 12; ++m)
            calendar.flows[n][m] = static_cast<float>(100 * n + static_cast<int>(m) + 1);
    }
    const MonthMask calendar_flags[3] = {1U << 11, (1U << 0) | (1U << 9), 0};
    std::int16_t incomplete[kolv::report::max_incomplete];
    std::int32_t incomplete_count = 0;
    kolv::report::form_water_years(calendar, 10, water, incomplete, incomplete_count);
    // Three calendar years hold two whole water years, 1990 and 1991. The first nine months of
    // 1989 and the last three of 1991 have no full year around them.
    ASSERT_EQ(water.record_count, 2);
    MonthMask water_flags[kolv::max_years];
    // The water table must be formed first, since its years decide where each calendar flag goes.
    kolv::report::flags_of_used_years(calendar, calendar_flags, water, 10, water_flags);
    // December and January are columns 2 and 3 of a year from October, though they came from two
    // different calendar masks.
    EXPECT_EQ(water_flags[0], (1U << 2) | (1U << 3));
    EXPECT_EQ(water_flags[1], 1U << 0);

    MonthlyInput input;
    input.years = water.years;
    input.flows = water.flows;
    input.flagged = water_flags;
    input.count = water.record_count;
    // Needed for the year on a ranked value: without it column 0 would count as January and the
    // year would be given as 1990.
    input.year_start = 10;
    kolv::report::rank_values(input, 0, 0.0, ranked);  // the Octobers: 1989's 10, 1990's flagged
    ASSERT_EQ(ranked.n, 1);
    EXPECT_EQ(ranked.flagged_left_out, 1);
    EXPECT_EQ(ranked.values[0].total, 10.0F);
    // The calendar year in which that October fell, not the water year it belongs to.
    EXPECT_EQ(ranked.values[0].year, 1989);
}

// Shared like the ranked values, so a test has to call begin_screening before it adds records.
kolv::report::Screening screening;

// The months each finding names, as the mask the monthly table leaves out.
TEST(ScreeningFlags, BlankShortSentinelAndNegativeMonths) {
    std::vector<std::string> months(12, "1.00");
    months[1] = "";         // blank February
    months[4] = "-999.00";  // sentinel May
    months[6] = "-2.00";    // negative July
    const std::string whole = test_support::flow_record(1990, months);
    const std::string cut = test_support::flow_record(1991, std::vector<std::string>(12, "1.00")).substr(0, 60);
    kolv::report::begin_screening(screening);
    // The blank field and the months cut off are 0 here, the same as a real zero flow. Only the
    // record's text can tell them apart, which is why each record is screened with both.
    const float flows[12] = {1, 0, 1, 1, -999, 1, -2, 1, 1, 1, 1, 1};
    const float cut_flows[12] = {1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0};
    // Records are numbered from 1, and flagged_months is asked by that number, not by year or
    // index.
    kolv::report::screen_record(screening, {1, whole, 1990, &flows});
    kolv::report::screen_record(screening, {2, cut, 1991, &cut_flows});
    EXPECT_EQ(kolv::report::flagged_months(screening, 1), (1U << 1) | (1U << 4) | (1U << 6));
    // 60 columns hold months 1-6 whole (the sixth ends in column 55).
    EXPECT_EQ(kolv::report::flagged_months(screening, 2), 0xFC0U);
    // Record 3 was never screened and 0 lies before the first number. Both give an empty mask, so
    // a caller may ask about them without a check of its own.
    EXPECT_EQ(kolv::report::flagged_months(screening, 3), 0U);
    EXPECT_EQ(kolv::report::flagged_months(screening, 0), 0U);
}

}  // namespace
