// The chart of one flow file, in two steps of plain data. The model says
// what is drawn, in the report's own units: the station and its period, the
// axes' scales, layers of marks (the record's years; later a fitted curve
// with its band), the dependable levels. The scene is the model laid out in
// pixels: every text with its box, every line, mark and path, placed so
// that no text crosses another text or a guide line. The SVG writer draws a
// scene; the HTML page places the same SVG inline.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/report.h"

namespace kolv::report {

// --- the probability scales

double standard_normal_quantile(double p) noexcept;  // p in (0, 1)

// Where P (exceedance, percent) falls along the chart's x axis, in the
// scale's own unit: the standard normal quantile of P/100, the Gumbel
// reduced variate -ln(-ln(P/100)) on which annual minima of a Gumbel
// distribution lie on a line, or P itself.
double scale_coordinate(ChartScale scale, double exceedance) noexcept;

// --- the model

// One year on the chart.
struct ChartPoint {
    double exceedance = 0.0;  // percent
    double value = 0.0;       // may be infinite: drawn off the scale
    std::int16_t year = 0;
    std::string value_text;  // as the other outputs write it
};

// A fitted frequency curve and its confidence band at one probability; on
// a category axis, `exceedance` is the category's index.
struct CurvePoint {
    double exceedance = 0.0;  // percent
    double value = 0.0;
    double lower = 0.0;  // NaN: no band here
    double upper = 0.0;
};

// record: the years as marks on a line; curve: a line with its band where
// the band is known; range: the band alone, from lower to upper.
enum class LayerKind : std::uint8_t { record, curve, range };

// One kind of mark, drawn in one style, with one legend entry.
struct ChartLayer {
    LayerKind kind = LayerKind::record;
    std::string legend;
    std::vector<ChartPoint> points;  // record: from the wettest down
    std::vector<CurvePoint> curve;   // curve, range: in order along x
    std::int32_t series = -1;        // a curve's line: -1 its role's style, else that series' style
};

struct ChartLevel {
    double level = 0.0;  // q, percent
    bool has_year = false;
    std::int16_t year = 0;  // of rank m, the smallest m with P(m) >= q
    std::int32_t m = 0;
    double exceedance = 0.0;  // its P(m)
    bool inside = false;      // the total is interpolated within the record
    double total = 0.0;       // the interpolated total
    std::string total_text;   // as the other outputs write it
    std::string year_total;   // the dependable year's own total, when known
};

struct ChartModel {
    std::string station;          // --station, else the file's stem
    std::string title;            // empty: the station
    std::string file;             // as given on the command line
    std::string unit;             // empty: none known
    std::string annual_rule;      // what a year's value is: "total", "mean"
    bool kolv_order = true;       // false: the values are not kolv's totals, nor their order the ranked file's
    std::int32_t first_year = 0;  // of the years the study uses
    std::int32_t last_year = 0;
    std::int32_t n = 0;
    std::string gaps;      // the years of the period the file lacks, as ranges; empty: none
    std::string left_out;  // the years the study leaves out, each with why; empty: none
    std::string formula;
    double a = 0.0;
    std::int32_t year_start = 1;
    ChartScale scale = ChartScale::normal;
    bool log = false;
    std::int32_t driest_labelled = 3;  // how many of the driest years get their year written
    std::vector<ChartLayer> layers;
    std::vector<ChartLevel> levels;
    // The monthly charts: months on a category x axis, or no return period
    // axis and no table of dependable years; their own texts where given.
    std::vector<std::string> categories;  // empty: the x axis is the exceedance probability
    std::string x_title;                  // a category axis's title
    std::string value_title;              // empty: the annual value's
    std::string caption;                  // empty: the annual chart's
    std::string description;              // empty: the annual chart's
    bool return_periods = true;
    bool level_table = true;
};

// The model of one file's chart: its record as the first layer.
ChartModel chart_from_report(const FileReport& report, const Options& options);

// The years a study leaves out, one group per reason in the order its first
// year comes ("--exclude": "1976, 1988–1990"), then those whose value is not
// a number.
struct LeftOutGroup {
    std::string reason;
    std::string years;
};
std::vector<LeftOutGroup> left_out_groups(const FileReport& report, const Options& options);

// A fitted curve and its band as one more layer, drawn over the record.
void add_fitted_curve(ChartModel& model, std::string_view legend, const CurvePoint* points, std::size_t count);

// --- the scene

struct Box {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
};

// What a primitive is: its style comes from a table of roles.
enum class Role : std::uint8_t {
    background,
    frame,
    grid,
    tick,
    guide,  // the leader from a dependable level to the flow axis
    record_line,
    record_mark,
    off_scale_mark,
    level_mark,
    curve_line,
    curve_band,
    title,
    subtitle,
    axis_title,
    value_label,        // the flow axis's ticks
    probability_label,  // the exceedance axis's ticks
    period_label,       // the return-period axis's ticks
    legend_text,
    table_head,
    table_text,
    label,  // a driest year or a level, beside its mark
    caption,
    category_label,  // a category axis's ticks: the months
};

enum class Anchor : std::uint8_t { start, middle, end };
enum class Shape : std::uint8_t { circle, diamond, triangle_up, triangle_down, square };

struct SceneText {
    double x = 0.0;
    double y = 0.0;  // the baseline
    double size = 12.0;
    Anchor anchor = Anchor::start;
    bool vertical = false;  // turned a quarter left about (x, y)
    Role role = Role::label;
    std::string text;  // as given: escaped when written
    Box box;
};

// A series' colour and dash, over its role's style: one line among several
// of one role (a dependable level month by month, a month's curve).
inline constexpr std::int32_t no_series = -1;

struct SceneLine {
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
    Role role = Role::grid;
    std::int32_t series = no_series;
};

struct SceneMark {
    double x = 0.0;
    double y = 0.0;
    Shape shape = Shape::circle;
    Role role = Role::record_mark;
    std::string tooltip;
};

struct ScenePoint {
    double x = 0.0;
    double y = 0.0;
};

struct ScenePath {
    std::vector<ScenePoint> points;
    bool closed = false;
    Role role = Role::record_line;
    std::int32_t series = no_series;
};

struct Scene {
    double width = 0.0;
    double height = 0.0;
    Box plot;
    std::string title;        // the <title>
    std::string description;  // the <desc>
    std::vector<ScenePath> paths;
    std::vector<SceneLine> lines;
    std::vector<SceneMark> marks;
    std::vector<SceneText> texts;
};

// Text metrics the layout assumes for a sans-serif face: a fixed advance per
// character, an ascent and a descent, all in ems. Generous, so that real
// faces fit inside the boxes.
inline constexpr double text_advance_em = 0.62;
inline constexpr double text_ascent_em = 0.78;
inline constexpr double text_descent_em = 0.24;

// The chart's width, and the smallest text: 12 units of 640 are 8.5 pt
// when the chart is printed 16 cm wide.
inline constexpr double chart_width = 640.0;
inline constexpr double smallest_text = 12.0;

Box text_box(const SceneText& text) noexcept;
bool boxes_meet(const Box& a, const Box& b) noexcept;
bool line_meets_box(const SceneLine& line, const Box& box) noexcept;

Scene lay_out(const ChartModel& model);

void write_scene_svg(const Scene& scene, std::string& out);

}  // namespace kolv::report
