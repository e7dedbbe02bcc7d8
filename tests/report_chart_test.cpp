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

TEST(ChartScale, TheNormalQuantileToTheLastDigits) {
    for (const QuantileRow& row : quantile_rows) {
        EXPECT_NEAR(standard_normal_quantile(row.p), row.z, 4e-15 * std::fmax(1.0, std::fabs(row.z))) << row.p;
    }
    EXPECT_EQ(standard_normal_quantile(0.0), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(standard_normal_quantile(1.0), std::numeric_limits<double>::infinity());
}

TEST(ChartScale, GumbelLinearAndTheDryReturnPeriod) {
    EXPECT_DOUBLE_EQ(scale_coordinate(ChartScale::gumbel, 50.0), -std::log(std::log(2.0)));
    EXPECT_DOUBLE_EQ(scale_coordinate(ChartScale::normal, 97.5), 1.959963984540054);
    EXPECT_EQ(scale_coordinate(ChartScale::linear, 37.5), 37.5);
    EXPECT_DOUBLE_EQ(dry_return_period(90.0), 10.0);
    EXPECT_DOUBLE_EQ(dry_return_period(50.0), 2.0);
}

// --- a report from totals

FileReport file_report;

void report_of(const std::vector<float>& totals, const Options& options) {
    kolv::year_table& table = file_report.table;
    for (std::size_t k = 0; k < totals.size(); ++k) {
        table.years[k] = static_cast<std::int16_t>(1900 + k);
        table.totals[k] = totals[k];
    }
    table.record_count = static_cast<std::int32_t>(totals.size());
    file_report.name = "gauge.dat";
    rank_report(table, options, file_report);
}

std::vector<float> smooth_totals(std::size_t n) {
    std::vector<float> totals;
    for (std::size_t k = 0; k < n; ++k)
        totals.push_back(static_cast<float>(1000.0 + 37.0 * std::fmod(7.0 * static_cast<double>(k), 23.0)));
    return totals;
}

bool finite(const Box& box) {
    return std::isfinite(box.left) && std::isfinite(box.top) && std::isfinite(box.right) && std::isfinite(box.bottom);
}

// Every text clear of every other and of every guide, and within the chart.
void expect_apart(const Scene& scene, const std::string& what) {
    const Box chart{0.0, 0.0, scene.width, scene.height};
    for (std::size_t i = 0; i < scene.texts.size(); ++i) {
        const SceneText& text = scene.texts[i];
        ASSERT_TRUE(finite(text.box)) << what << ": " << text.text;
        EXPECT_GE(text.size, smallest_text) << what;
        EXPECT_TRUE(text.box.left >= chart.left && text.box.right <= chart.right && text.box.top >= chart.top &&
                    text.box.bottom <= chart.bottom)
            << what << ": " << text.text << " beyond the chart";
        for (std::size_t j = i + 1; j < scene.texts.size(); ++j) {
            EXPECT_FALSE(boxes_meet(text.box, scene.texts[j].box))
                << what << ": " << text.text << " meets " << scene.texts[j].text;
        }
        for (const SceneLine& line : scene.lines) {
            if (line.role != Role::guide) continue;
            EXPECT_FALSE(line_meets_box(line, text.box)) << what << ": " << text.text;
        }
    }
}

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
            std::size_t off_scale = 0;
            for (const SceneMark& mark : scene.marks)
                if (mark.role == Role::off_scale_mark && mark.tooltip.rfind("legend", 0) != 0) ++off_scale;
            std::size_t expected = 0;
            for (std::int32_t k = 0; k < file_report.n; ++k) {
                const float total = file_report.years[k].total;
                if (std::isinf(total) || (log && !(total > 0.0F))) ++expected;
            }
            EXPECT_EQ(off_scale, expected) << what;
            std::string svg;
            write_scene_svg(scene, svg);
            EXPECT_EQ(svg.find("nan"), std::string::npos) << what;
            EXPECT_EQ(svg.find("inf"), std::string::npos) << what;
        }
    }
}

TEST(ChartModel, StationPeriodAndGaps) {
    Options options;
    const std::vector<float> totals = {3.0F, 1.0F, 2.0F, std::numeric_limits<float>::quiet_NaN()};
    report_of(totals, options);
    file_report.table.years[2] = 1905;  // 1900, 1901, 1905 and 1903 with no number
    file_report.table.years[3] = 1903;
    rank_report(file_report.table, options, file_report);
    file_report.name = "/data/gauges/merced.dat";
    ChartModel model = chart_from_report(file_report, options);
    EXPECT_EQ(model.station, "merced");
    EXPECT_EQ(model.first_year, 1900);
    EXPECT_EQ(model.last_year, 1905);
    EXPECT_EQ(model.gaps,
              "1902\xE2\x80\x93"
              "1904");
    file_report.station = "Merced R nr Stevinson";
    EXPECT_EQ(chart_from_report(file_report, options).station, "Merced R nr Stevinson");
    file_report.station = {};
    file_report.name = "-";
    EXPECT_EQ(chart_from_report(file_report, options).station, "standard input");
}

// A fitted curve and its band: one more layer, in the legend, within the
// plot, and on the value axis's range.
TEST(ChartModel, AFittedCurveIsOneMoreLayer) {
    Options options;
    report_of(smooth_totals(40), options);
    ChartModel model = chart_from_report(file_report, options);
    std::vector<CurvePoint> curve;
    for (const double p : {0.5, 1.0, 5.0, 20.0, 50.0, 80.0, 95.0, 99.0, 99.5})
        curve.push_back({p, 2000.0 - 10.0 * p, 1900.0 - 12.0 * p, 2600.0 - 9.0 * p});
    curve.push_back({50.0, std::nan(""), 0.0, 0.0});  // left out
    add_fitted_curve(model, "fitted log-Pearson III, 90 % band", curve.data(), curve.size());
    const Scene scene = lay_out(model);
    std::size_t lines = 0;
    std::size_t bands = 0;
    for (const ScenePath& path : scene.paths) {
        if (path.role == Role::curve_line && path.points.size() == 9) ++lines;
        if (path.role == Role::curve_band && path.points.size() == 18) ++bands;
        for (const ScenePoint& point : path.points) {
            if (path.points.size() < 9) continue;  // the legend's swatch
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

}  // namespace
