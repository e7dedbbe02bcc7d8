// The chart in one process: the probability scales against published
// quantiles, the layout step over every number of levels, totals of every
// kind a float holds, and the layer a fitted curve adds.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "report/chart.h"
#include "report/report.h"
#include "report/screening.h"
#include "report/writing.h"
#include "support/flow_records.h"

using namespace kolv::report;

namespace {

struct QuantileRow {
    double p;
    double z;
};

// The standard normal quantile to 16 digits (SciPy's ndtri), across both
// branches of the approximation and their meeting points.
const QuantileRow quantile_rows[] = {
    {0.5, 0.0},
    {0.975, 1.959963984540054},
    {0.9, 1.2815515655446004},
    {0.99, 2.3263478740408408},
    {0.999, 3.090232306167813},
    {0.01, -2.3263478740408408},
    {0.02425, -1.972961051311885},
    {0.97575, 1.972961051311885},
    {0.02, -2.053748910631823},
    {0.3, -0.5244005127080409},
    {1e-10, -6.361340902404056},
    {1e-300, -37.0470962993612},
    {0.9999999, 5.199337582290661},
};

// The expected values are exact to about the last digit of a double, so this fails on any loss of
// precision near the centre, in the tails or where the branches of the approximation join.
TEST(ChartScale, TheNormalQuantileToTheLastDigits) {
    for (const QuantileRow& row : quantile_rows) {
        // The tolerance is relative for quantiles beyond 1 and absolute within it: at z = -37.05
        // it allows about 1.5e-13, at z = 0 still 4e-15. A purely relative one would demand an
        // exact 0 at p = 0.5.
        EXPECT_NEAR(standard_normal_quantile(row.p), row.z, 4e-15 * std::fmax(1.0, std::fabs(row.z))) << row.p;
    }
    // The two ends are compared for equality because EXPECT_NEAR cannot judge infinities: infinity
    // minus infinity is not a number.
    EXPECT_EQ(standard_normal_quantile(0.0), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(standard_normal_quantile(1.0), std::numeric_limits<double>::infinity());
}

// Percentages go in. At 50 % the Gumbel coordinate is -ln(-ln 0.5), about 0.367; the normal one at
// 97.5 % must come out positive, which fixes the direction of the axis; the linear scale hands the
// percentage back unchanged.
TEST(ChartScale, GumbelAndLinear) {
    EXPECT_DOUBLE_EQ(scale_coordinate(ChartScale::gumbel, 50.0), -std::log(std::log(2.0)));
    EXPECT_DOUBLE_EQ(scale_coordinate(ChartScale::normal, 97.5), 1.959963984540054);
    EXPECT_EQ(scale_coordinate(ChartScale::linear, 37.5), 37.5);
}

// --- a report from totals

FileReport file_report;

// The table's records screened as a flow file's would be, then its study
// chosen and ranked.
void study_of(const Options& options) {
    // Works on the one file_report shared by the tests, so the table's years, totals and
    // record_count and the report's name have to be set before the call. The order matters:
    // records are screened between begin and finish, and select_study comes before rank_report,
    // which takes the study from the same report.
    kolv::year_table& table = file_report.table;
    begin_screening(file_report.screening);
    std::vector<std::string> texts;
    for (std::int32_t k = 0; k < table.record_count; ++k) {
        // The text has the right year but twelve months of 1.00 whatever the total is, so its
        // months do not add up to the table's total. The totals under test reach the chart through
        // the table, not through this text.
        texts.push_back(test_support::flow_record(table.years[k], std::vector<std::string>(12, "1.00")));
        // Record numbers count from 1, table entries from 0.
        screen_record(file_report.screening, {k + 1, texts.back(), table.years[k], &table.flows[k]});
    }
    finish_screening(file_report.screening, file_report.name, nullptr, 0);
    select_study(table, options, file_report);
    rank_report(file_report.study, options, file_report);
}

// Fills the shared table with consecutive years from 1900, one for each total, and runs the study:
// 135 totals give 1900 to 2034. It sets the name but not the station, so a test that gives a
// station has to clear it again.
void report_of(const std::vector<float>& totals, const Options& options) {
    kolv::year_table& table = file_report.table;
    for (std::size_t k = 0; k < totals.size(); ++k) {
        table.years[k] = static_cast<std::int16_t>(1900 + k);
        table.totals[k] = totals[k];
    }
    // Entries left by a longer earlier record stay in the table; this count is what keeps them out
    // of the screening loop.
    table.record_count = static_cast<std::int32_t>(totals.size());
    file_report.name = "gauge.dat";
    study_of(options);
}

// Totals that jump about between 1000 and 1814 and are the same on each run: 1000, 1259, 1518,
// 1777, 1185 and so on. As 7 and 23 have no common factor, the first 23 differ and then the
// pattern repeats, so records of 40 and 135 years also contain ties.
std::vector<float> smooth_totals(std::size_t n) {
    std::vector<float> totals;
    for (std::size_t k = 0; k < n; ++k)
        totals.push_back(static_cast<float>(1000.0 + 37.0 * std::fmod(7.0 * static_cast<double>(k), 23.0)));
    return totals;
}

// Asked before the overlap tests, since comparisons with NaN are false and a box with such an edge
// could pass as clear of everything.
bool finite(const Box& box) {
    return std::isfinite(box.left) && std::isfinite(box.top) && std::isfinite(box.right) && std::isfinite(box.bottom);
}

// Every text clear of every other and of every guide, and within the chart.
void expect_apart(const Scene& scene, const std::string& what) {
    const Box chart{0.0, 0.0, scene.width, scene.height};
    for (std::size_t i = 0; i < scene.texts.size(); ++i) {
        const SceneText& text = scene.texts[i];
        // A failed ASSERT leaves only this helper; the calling test goes on with its next check.
        ASSERT_TRUE(finite(text.box)) << what << ": " << text.text;
        EXPECT_GE(text.size, smallest_text) << what;
        EXPECT_TRUE(text.box.left >= chart.left && text.box.right <= chart.right && text.box.top >= chart.top &&
                    text.box.bottom <= chart.bottom)
            << what << ": " << text.text << " beyond the chart";
        // Starting at i + 1 takes each pair once and never compares a text with itself.
        for (std::size_t j = i + 1; j < scene.texts.size(); ++j) {
            EXPECT_FALSE(boxes_meet(text.box, scene.texts[j].box))
                << what << ": " << text.text << " meets " << scene.texts[j].text;
        }
        for (const SceneLine& line : scene.lines) {
            // Only guides have to stay clear of the texts; lines of other roles are not tested
            // here.
            if (line.role != Role::guide) continue;
            EXPECT_FALSE(line_meets_box(line, text.box)) << what << ": " << text.text;
        }
    }
}

// One NaN or infinity among the terms makes the whole sum not finite, and opposite infinities add
// up to NaN, so a single test covers all the coordinates of a line, mark or point.
void expect_finite(const Scene& scene, const std::string& what) {
    for (const SceneLine& line : scene.lines) EXPECT_TRUE(std::isfinite(line.x1 + line.y1 + line.x2 + line.y2)) << what;
    for (const SceneMark& mark : scene.marks) EXPECT_TRUE(std::isfinite(mark.x + mark.y)) << what << mark.tooltip;
    for (const ScenePath& path : scene.paths)
        for (const ScenePoint& point : path.points) EXPECT_TRUE(std::isfinite(point.x + point.y)) << what;
    EXPECT_TRUE(std::isfinite(scene.height)) << what;
}

TEST(ChartLayout, EveryTextApartForOneToSixtyFourLevels) {
    for (const std::size_t n : {1U, 2U, 7U, 40U, 135U}) {
        for (const ChartScale scale : {ChartScale::normal, ChartScale::gumbel, ChartScale::linear}) {
            // Counts run 1 to 10 one by one, then 19, 28, 37, 46, 55 and 64. The levels fall from
            // 99.9 in steps of 60 / count, so 10 levels are 6 points apart and 64 less than 1,
            // which leaves the labels ever less room.
            for (std::int32_t count = 1; count <= max_levels; count += count < 10 ? 1 : 9) {
                Options options;
                options.chart_scale = scale;
                options.level_count = count;
                // Crowded at the dry end, where engineers ask for most.
                for (std::int32_t q = 0; q < count; ++q) options.levels[q] = 99.9 - 60.0 * q / count;
                report_of(smooth_totals(n), options);
                const Scene scene = lay_out(chart_from_report(file_report, options));
                const std::string what = "N " + std::to_string(n) + " scale " +
                                         std::to_string(static_cast<int>(scale)) + " levels " + std::to_string(count);
                expect_apart(scene, what);
                expect_finite(scene, what);
            }
        }
    }
}

// A total may be anything a float holds: each gets a place on the chart or
// a mark at its edge, and no coordinate is ever not a number.
TEST(ChartLayout, TotalsOfEveryKindAreOnTheScaleOrMarkedAtItsEdge) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Ranges that strain an axis: a span of twice FLT_MAX, which a float cannot hold, subnormal
    // values, a single or repeated value with no span at all, and records with no finite total to
    // scale by.
    const std::vector<std::vector<float>> records = {
        {-FLT_MAX, 1.0F, 2.0F, 3.0F},
        {-inf, 1.0F, inf, nan},
        {FLT_MAX, -FLT_MAX, 0.0F},
        {FLT_MIN, 1e-45F, 0.0F, -1.0F},
        {inf, inf},
        {-inf},
        {nan, nan},
        {5.0F, 5.0F, 5.0F},
        {0.0F},
    };
    for (const bool log : {false, true}) {
        for (const std::vector<float>& totals : records) {
            Options options;
            options.log_axis = log;
            report_of(totals, options);
            const ChartModel model = chart_from_report(file_report, options);
            const Scene scene = lay_out(model);
            const std::string what = std::string(log ? "log " : "linear ") + std::to_string(totals.size());
            expect_finite(scene, what);
            expect_apart(scene, what);
            // The legend may show a sample of the off-scale mark, with a tooltip that begins with
            // "legend"; it stands for no year and is not counted.
            std::size_t off_scale = 0;
            for (const SceneMark& mark : scene.marks)
                if (mark.role == Role::off_scale_mark && mark.tooltip.rfind("legend", 0) != 0) ++off_scale;
            // Infinite totals are off either axis; on the logarithmic one so are 0 and below. The
            // record FLT_MIN, 1e-45, 0, -1 thus expects no mark on a linear axis and two on a
            // logarithmic one. NaN totals are left out of the study, so -inf, 1, inf, NaN expects
            // two on both.
            std::size_t expected = 0;
            for (std::int32_t k = 0; k < file_report.n; ++k) {
                const float total = file_report.years[k].total;
                if (std::isinf(total) || (log && !(total > 0.0F))) ++expected;
            }
            EXPECT_EQ(off_scale, expected) << what;
            std::string svg;
            write_scene_svg(scene, svg);
            // The search covers the whole SVG, tooltips and labels as well as coordinates, so a
            // word that merely contains "nan" or "inf" would fail it too.
            EXPECT_EQ(svg.find("nan"), std::string::npos) << what;
            EXPECT_EQ(svg.find("inf"), std::string::npos) << what;
        }
    }
}

TEST(ChartModel, StationPeriodGapsAndYearsLeftOut) {
    Options options;
    const std::vector<float> totals = {3.0F, 1.0F, 2.0F, std::numeric_limits<float>::quiet_NaN(), 4.0F, 5.0F};
    // This first call fills the totals and the count. The years are then overwritten, a seventh
    // record is added and study_of is run again, because report_of would number the years from
    // 1900 without gaps.
    report_of(totals, options);
    // 1899 and 1906 outside the study, 1904 excluded, 1903 with no number, 1902 missing.
    const std::int16_t years[] = {1900, 1901, 1905, 1903, 1904, 1899};
    // The years are deliberately out of order, 1905 before 1903 and 1899 after both, so the period
    // and the gaps cannot be read off the table's first and last records.
    for (std::size_t k = 0; k < std::size(years); ++k) file_report.table.years[k] = years[k];
    file_report.table.years[6] = 1906;
    file_report.table.totals[6] = 6.0F;
    file_report.table.record_count = 7;
    options.has_from = true;
    options.from = 1900;
    options.has_to = true;
    options.to = 1905;
    options.excluded[0] = {1904, 1904};
    options.excluded_count = 1;
    // With no station given, the chart takes the file's name without its folder and extension.
    file_report.name = "/data/gauges/merced.dat";
    study_of(options);
    ChartModel model = chart_from_report(file_report, options);
    EXPECT_EQ(model.station, "merced");
    EXPECT_EQ(model.first_year, 1900);
    EXPECT_EQ(model.last_year, 1905);
    // The years left are 1900, 1901 and 1905. Only 1902 is a gap: 1903 and 1904 have records and
    // are listed with the reason they were left out.
    EXPECT_EQ(model.n, 3);
    EXPECT_EQ(model.gaps, "1902");
    EXPECT_EQ(model.left_out, "before --from: 1899; --exclude: 1904; after --to: 1906; total not a number: 1903");
    const Scene scene = lay_out(model);
    bool in_caption = false;
    for (const SceneText& text : scene.texts)
        in_caption = in_caption || text.text.find("--exclude: 1904") != std::string::npos;
    EXPECT_TRUE(in_caption);
    EXPECT_NE(scene.description.find("Years left out: before --from: 1899"), std::string::npos) << scene.description;
    file_report.station = "Merced R nr Stevinson";
    EXPECT_EQ(chart_from_report(file_report, options).station, "Merced R nr Stevinson");
    // The station has to go before the next check, as a given one wins over the name, and because
    // later tests share this report.
    file_report.station = {};
    file_report.name = "-";
    EXPECT_EQ(chart_from_report(file_report, options).station, "standard input");
}

// The unit and the annual rule on the value axis, in the caption and in the
// <desc>; the dependable year's own total beside the value at q.
TEST(ChartModel, UnitAnnualRuleAndTheDependableYearsOwnTotal) {
    struct Row {
        Annual annual;
        const char* axis;
        const char* described;
    };
    const Row rows[] = {
        {Annual::sum, "annual total (m3/s)", "kolv's annual totals"},
        {Annual::mean, "annual mean (m3/s)", "not kolv's ranking"},
    };
    for (const Row& row : rows) {
        Options options;
        options.unit = "m3/s";
        options.annual = row.annual;
        options.levels[0] = 90.0;
        options.level_count = 1;
        report_of({10.0F, 40.0F, 20.0F, 30.0F}, options);
        const ChartModel model = chart_from_report(file_report, options);
        EXPECT_EQ(model.unit, "m3/s");
        ASSERT_EQ(model.levels.size(), 1U);
        // Four years reach only P = 80 %, so 90 % lies past the driest; the model has to carry the
        // report's own rank here, whatever it is.
        EXPECT_EQ(model.levels[0].m, file_report.dependable[0].m);
        const Scene scene = lay_out(model);
        bool axis = false;
        bool caption = false;
        for (const SceneText& text : scene.texts) {
            axis = axis || (text.role == Role::axis_title && text.text == row.axis);
            caption = caption || (text.role == Role::caption && text.text.find("kolv") != std::string::npos);
        }
        EXPECT_TRUE(axis) << row.axis;
        EXPECT_TRUE(caption) << row.axis;
        EXPECT_NE(scene.description.find(row.described), std::string::npos) << scene.description;
    }
    // Four years under Weibull, P = 20, 40, 60, 80 %: at 75 % the year is
    // the driest (rank 4, 10.00) and the value at q lies between it and
    // rank 3 (20.00).
    Options options;
    options.levels[0] = 75.0;
    options.level_count = 1;
    report_of({10.0F, 40.0F, 20.0F, 30.0F}, options);
    const ChartModel model = chart_from_report(file_report, options);
    EXPECT_EQ(model.levels[0].year, 1900);
    EXPECT_EQ(model.levels[0].m, 4);
    EXPECT_EQ(model.levels[0].year_total, "10.00");
    // Linear in P between the neighbours: 20.00 at 60 % and 10.00 at 80 % give 20 - 10 * 15 / 20 =
    // 12.50 at 75 %.
    EXPECT_EQ(model.levels[0].total_text, "12.50");
}

// A fitted curve and its band: one more layer, in the legend, within the
// plot, and on the value axis's range.
TEST(ChartModel, AFittedCurveIsOneMoreLayer) {
    Options options;
    report_of(smooth_totals(40), options);
    ChartModel model = chart_from_report(file_report, options);
    // Each point is a percentage, the curve's value, then the band's lower and upper limits. They
    // run from 706 to 2595.5 while the totals span 1000 to 1814, so the value axis has to widen
    // for the layer or the plot check below fails.
    std::vector<CurvePoint> curve;
    for (const double p : {0.5, 1.0, 5.0, 20.0, 50.0, 80.0, 95.0, 99.0, 99.5})
        curve.push_back({p, 2000.0 - 10.0 * p, 1900.0 - 12.0 * p, 2600.0 - 9.0 * p});
    // The limits of this point are finite, yet the whole point has to go: kept in the band alone,
    // it would give 20 corners instead of 18.
    curve.push_back({50.0, std::nan(""), 0.0, 0.0});  // left out
    add_fitted_curve(model, "fitted log-Pearson III, 90 % band", curve.data(), curve.size());
    const Scene scene = lay_out(model);
    std::size_t lines = 0;
    std::size_t bands = 0;
    // A line has one corner for each of the 9 points, a band two, one on each edge. Paths shorter
    // than 9 are legend samples, which lie outside the plot.
    for (const ScenePath& path : scene.paths) {
        if (path.role == Role::curve_line && path.points.size() == 9) ++lines;
        if (path.role == Role::curve_band && path.points.size() == 18) ++bands;
        for (const ScenePoint& point : path.points) {
            if (path.points.size() < 9) continue;  // the legend's swatch
            // Coordinates grow downwards, so the top of the plot is the smaller y.
            EXPECT_GE(point.y, scene.plot.top);
            EXPECT_LE(point.y, scene.plot.bottom);
        }
    }
    EXPECT_EQ(lines, 1U);
    EXPECT_EQ(bands, 1U);
    bool in_legend = false;
    for (const SceneText& text : scene.texts) in_legend = in_legend || text.text == "fitted log-Pearson III, 90 % band";
    EXPECT_TRUE(in_legend);
    expect_apart(scene, "fitted");
}

// A category axis of months: a slot each, its label under the slot's
// middle; a range, a mean and one line per series, each series with its
// own style and its legend entry; a month without a value leaves its line.
TEST(ChartLayout, MonthsOnACategoryAxis) {
    // The model is built by hand, with no report behind it, so only the layout is under test.
    ChartModel model;
    model.station = "gauge";
    model.n = 30;
    model.first_year = 1961;
    model.last_year = 1990;
    model.return_periods = false;
    model.level_table = false;
    model.x_title = "month of the water year from October";
    ChartLayer range{LayerKind::range, "lowest to highest", {}, {}, no_series};
    ChartLayer mean{LayerKind::curve, "mean", {}, {}, no_series};
    for (const char* month : {"Oct", "Nov", "Dec", "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep"}) {
        // The number of categories so far is the index of the slot about to be added: Oct is 0,
        // Sep is 11.
        const auto k = static_cast<double>(model.categories.size());
        model.categories.emplace_back(month);
        // NaN marks what a layer does not have: the range has limits but no value, the mean a
        // value but no limits.
        range.curve.push_back({k, std::nan(""), 10.0 + k, 200.0 + 10.0 * k});
        mean.curve.push_back({k, 80.0 + k, std::nan(""), std::nan("")});
    }
    model.layers = {range, mean};
    for (std::int32_t series = 0; series < 3; ++series) {
        ChartLayer line{LayerKind::curve, "level " + std::to_string(series), {}, {}, series};
        // Month 5, March, is skipped. The line remains a single path with 11 points, which the
        // count below relies on, and is not split in two at the gap.
        for (std::size_t k = 0; k < 12; ++k)
            if (k != 5) line.curve.push_back({static_cast<double>(k), 60.0 - 10.0 * series, 0.0, 0.0});
        model.layers.push_back(line);
    }
    const Scene scene = lay_out(model);
    std::vector<const SceneText*> labels;
    for (const SceneText& text : scene.texts)
        if (text.role == Role::category_label) labels.push_back(&text);
    ASSERT_EQ(labels.size(), 12U);
    // Twelve equal slots fill the plot, so the label of Oct is centred half a slot from the left
    // edge and that of Sep half a slot from the right.
    const double slot = (scene.plot.right - scene.plot.left) / 12.0;
    for (std::size_t k = 0; k < labels.size(); ++k) {
        EXPECT_EQ(labels[k]->text, model.categories[k]);
        EXPECT_NEAR(labels[k]->x, scene.plot.left + (static_cast<double>(k) + 0.5) * slot, 1e-9);
    }
    std::size_t series_lines = 0;
    std::size_t bands = 0;
    for (const ScenePath& path : scene.paths) {
        // The 11 points tell the three series from the mean, which has all 12 months and no
        // series. The range's band has 24 corners, 12 lows and 12 highs.
        if (path.role == Role::curve_line && path.series >= 0 && path.points.size() == 11) ++series_lines;
        if (path.role == Role::curve_band && path.points.size() == 24) ++bands;
    }
    EXPECT_EQ(series_lines, 3U);
    EXPECT_EQ(bands, 1U);
    // Curves are drawn as paths, so the lines that carry a series are the legend's samples, one
    // for each. This needs no_series to be below 0, or the other layers could be counted.
    std::size_t legend_samples = 0;
    for (const SceneLine& line : scene.lines) legend_samples += line.series >= 0 ? 1U : 0U;
    EXPECT_EQ(legend_samples, 3U);
    for (const SceneText& text : scene.texts) EXPECT_NE(text.role, Role::period_label) << text.text;
    expect_apart(scene, "months");
    expect_finite(scene, "months");
}

// Text from users (station names, file names, units) is shown by the names'
// rule and escaped for XML: each byte that is not UTF-8, of U+FFFE or of a
// control character as \xHH; well-formed UTF-8 stays.
TEST(Markup, EscapedAndInvalidUtf8Replaced) {
    struct Row {
        std::string in;
        std::string out;
    };
    // Replacement goes byte by byte: the euro sign E2 82 AC passes whole in the second row, while
    // its first two bytes alone become two separate escapes. The last input is built with its
    // length, 4 characters, and shows that a tab counts as a control character.
    const Row rows[] = {
        {"a<b>&\"'", "a&lt;b&gt;&amp;&quot;&apos;"},
        {"R\xC3\xADo \xE2\x82\xAC \xF0\x9F\x8C\x8A", "R\xC3\xADo \xE2\x82\xAC \xF0\x9F\x8C\x8A"},
        {"\xFF\xFE", "\\xFF\\xFE"},
        {"\xE2\x82", "\\xE2\\x82"},                    // cut short
        {"\xC0\xAF", "\\xC0\\xAF"},                    // overlong "/"
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},           // a surrogate
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
        {"\xEF\xBF\xBE", "\\xEF\\xBF\\xBE"},           // U+FFFE
        {std::string("a\x01\tb", 4), "a\\x01\\x09b"},  // control characters
    };
    for (const Row& row : rows) {
        std::string out;
        // The function appends, so each row needs its own empty string.
        append_xml_escaped(row.in, out);
        EXPECT_EQ(out, row.out) << row.in;
    }
}

}  // namespace
