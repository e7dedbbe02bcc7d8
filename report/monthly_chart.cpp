// The monthly charts as models for the chart's one layout and writer: the
// dependable flows month by month on a category axis of months, and the
// flow-duration curve on the exceedance axis against a logarithmic flow
// axis. Their numbers are the monthly tables' own.
#include <cmath>
#include <cstdio>
#include <limits>

#include "report/chart.h"
#include "report/monthly.h"
#include "report/writing.h"

namespace kolv::report {
namespace {

// Indexed by calendar month minus 1, not by column, which differs when the year starts in another
// month.
constexpr const char* short_month_names[months] = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The lowest and highest exceedance the probability axes reach.
constexpr double axis_reach = 0.01;

// NaN stands for a part of a curve point that is absent: the band of a plain curve, or the middle
// value of a range.
constexpr double no_band = std::numeric_limits<double>::quiet_NaN();

// Two decimals, as the monthly tables write a flow.
std::string flow_text(double flow) {
    // The largest finite double takes 309 digits before the point, so sign, decimals and
    // terminator still fit.
    char text[400];
    static_cast<void>(std::snprintf(text, sizeof text, "%.2f", flow));
    return text;
}

std::string level_text(double level) {
    char percent[32];
    format_level(level, percent);
    return std::string(percent).append(" %");
}

std::string unit_suffix(const Options& options) {
    // Empty without a unit, so titles and descriptions can append it unconditionally.
    return options.unit == nullptr ? std::string() : std::string(" (").append(options.unit).append(")");
}

std::string formula_sentence(const Options& options) {
    std::string name(options.position.name);
    // The offset arithmetic expects an ASCII lower-case first letter; "weibull" would become
    // "Weibull". An empty name has no first letter to change, and "custom" stays as it is.
    if (!name.empty() && name != "custom") name[0] = static_cast<char>(name[0] - 'a' + 'A');
    std::string text = "Plotting position " + name + ": P = (m \xE2\x88\x92 a) / (N + 1 \xE2\x88\x92 2a), a = ";
    char a[32];
    format_level(options.position.a, a);
    // Ends in a space because the captions carry straight on with their next sentence. By the
    // formula, a = 0 and N = 9 give rank 1 a P of 1 / 10, or 10 %.
    return text.append(a).append(", m the rank from the highest value. ");
}

// Starts with a space, as it closes a caption whose last sentence is already written. The flagged
// count appears even when it is 0, the years only when some were left out.
std::string left_out_sentence(const ChartModel& base, std::int32_t flagged, bool kept) {
    std::string text;
    if (kept) {
        append_format(text, " Flagged months kept: %d.", static_cast<int>(flagged));
    } else {
        append_format(text, " Flagged months left out: %d.", static_cast<int>(flagged));
    }
    if (!base.left_out.empty()) text.append(" Years left out: ").append(base.left_out).append(".");
    return text;
}

// The annual chart's heading: station, period, N and gaps; no layers.
ChartModel monthly_base(const FileReport& report, const Options& options, std::string_view what) {
    // Starts from the complete annual model so that the heading data agrees, then drops the annual
    // layers, levels, return periods and level table. Callers add their own layers afterwards;
    // anything added before would be cleared here.
    ChartModel model = chart_from_report(report, options);
    model.layers.clear();
    model.levels.clear();
    model.title = model.station;
    model.title.append(" \xE2\x80\x94 ").append(what);
    model.return_periods = false;
    model.level_table = false;
    // The monthly values come from every year of the study, one whose
    // annual value is not a number included.
    model.n = report.study.record_count;
    return model;
}

// Leaving out the bounds gives a point without a band.
CurvePoint at(double x, double value, double lower = no_band, double upper = no_band) {
    return {x, value, lower, upper};
}

ChartLayer curve_layer(LayerKind kind, std::string legend, std::int32_t series) {
    ChartLayer layer;
    layer.kind = kind;
    layer.legend = std::move(legend);
    layer.series = series;
    return layer;
}

// --- month by month

void add_month_layers(const MonthlyTable& table, const Options& options, ChartModel& model) {
    ChartLayer range = curve_layer(LayerKind::range, "lowest to highest of the years", no_series);
    ChartLayer mean = curve_layer(LayerKind::curve, "mean", no_series);
    for (std::size_t column = 0; column < months; ++column) {
        const MonthStatistics& month = table.each[column];
        // A month without values has mean and extremes of 0, which would be drawn as real flows if
        // it were not skipped.
        if (month.n == 0) continue;
        // The x position is the month's place in the report's year, matching the order in which
        // monthly_chart fills the categories.
        const auto x = static_cast<double>(column);
        // The range layer uses only the two bounds; its middle value is NaN.
        range.curve.push_back(at(x, no_band, month.minimum, month.maximum));
        mean.curve.push_back(at(x, month.mean));
    }
    model.layers.push_back(std::move(range));
    model.layers.push_back(std::move(mean));
    for (std::int32_t q = 0; q < options.level_count; ++q) {
        // The level's index serves as the series number, while the range and the mean belong to no
        // series.
        ChartLayer line = curve_layer(LayerKind::curve, "reached in " + level_text(options.levels[q]) + " of years", q);
        for (std::size_t column = 0; column < months; ++column) {
            const Dependable& dependable = table.each[column].dependable[q];
            // Where the level lies beyond the month's values there is no flow to show, so the line
            // gets no point for that month.
            if (dependable.inside) line.curve.push_back(at(static_cast<double>(column), dependable.total));
        }
        model.layers.push_back(std::move(line));
    }
}

// Puts the chart into words, month by month for each level. Unlike the drawn line it names the
// months that have no point, as in "Jan 12.50, Feb outside". The model must already hold its
// station and n.
std::string month_description(const MonthlyTable& table, const Options& options, const ChartModel& model) {
    std::string text = "Monthly flows" + unit_suffix(options) + " of " + model.station;
    append_format(text, ", %d years", static_cast<int>(model.n));
    text.append(", month by month: the mean, the lowest and highest, and the flow reached or exceeded in ");
    for (std::int32_t q = 0; q < options.level_count; ++q)
        text.append(q == 0 ? "" : ", ").append(level_text(options.levels[q]));
    text.append(" of the years.");
    for (std::int32_t q = 0; q < options.level_count; ++q) {
        text.append(" ").append(level_text(options.levels[q])).append(":");
        for (std::size_t column = 0; column < months; ++column) {
            const MonthStatistics& month = table.each[column];
            const Dependable& dependable = month.dependable[q];
            // The name comes from the calendar month, so a year starting in June is listed from
            // Jun to May.
            text.append(column == 0 ? " " : ", ").append(short_month_names[month.calendar_month - 1]).append(" ");
            text.append(dependable.inside ? flow_text(dependable.total) : std::string("outside"));
        }
        text.append(".");
    }
    return text;
}

// --- the flow-duration curve

struct NotDrawn {
    std::int32_t not_positive = 0;  // 0 or below: no place on a logarithmic axis
    std::int32_t beyond = 0;        // beyond the exceedance axis's reach
};

bool drawn(double exceedance, double flow, NotDrawn& not_drawn) {
    // Written as a negation so that NaN fails as well. The flow is tested first, so a value of 0
    // that also lies beyond the axis is counted once, as not positive.
    if (!(flow > 0.0)) {
        ++not_drawn.not_positive;
        return false;
    }
    // Keeps 0.01 to 99.99, both ends included; 0 and 100 have no finite place on a probability
    // axis.
    if (!(exceedance >= axis_reach && exceedance <= 100.0 - axis_reach)) {
        ++not_drawn.beyond;
        return false;
    }
    return true;
}

// Draws the ranked values themselves for all months and returns how many could not be placed,
// which the caption and description report. The curves by month are added only on request and
// leave those counts alone.
NotDrawn add_duration_layers(const MonthlyReport& monthly, ChartModel& model) {
    NotDrawn not_drawn;
    ChartLayer all = curve_layer(LayerKind::curve, "all months", no_series);
    for (std::int32_t k = 0; k < monthly.all.n; ++k) {
        const RankedYear& value = monthly.all.values[k];
        const auto flow = static_cast<double>(value.total);
        // The exceedance was set when the values were ranked, so the points run from the highest
        // flow at the lowest exceedance downwards.
        if (drawn(value.exceedance, flow, not_drawn)) all.curve.push_back(at(value.exceedance, flow));
    }
    model.layers.push_back(std::move(all));
    if (!monthly.duration_by_month) return not_drawn;
    // A month's curve through its table's values: the counts above are of the values themselves.
    for (std::size_t column = 0; column < months; ++column) {
        const DurationCurve& curve = monthly.month_curves[column];
        ChartLayer line = curve_layer(
            LayerKind::curve, short_month_names[curve.calendar_month - 1], static_cast<std::int32_t>(column));
        for (std::int32_t k = 0; k < curve.point_count; ++k) {
            const Dependable& point = curve.points[k];
            NotDrawn ignored;
            // The fixed percentages run from 1 to 99 and lie within the axis, so only a level can
            // fail its reach.
            if (point.inside && drawn(point.level, point.total, ignored))
                line.curve.push_back(at(point.level, point.total));
        }
        // Added even if no point qualified, so there is one layer for each column and the series
        // numbers stay in step.
        model.layers.push_back(std::move(line));
    }
    return not_drawn;
}

bool is_level(const Options& options, double level) {
    for (std::int32_t q = 0; q < options.level_count; ++q)
        if (options.levels[q] == level) return true;
    return false;
}

void add_duration_levels(const DurationCurve& curve, const Options& options, ChartModel& model) {
    // Walking the curve rather than the options gives the levels in ascending order, and a level
    // asked for twice appears once.
    for (std::int32_t k = 0; k < curve.point_count; ++k) {
        const Dependable& point = curve.points[k];
        if (!is_level(options, point.level)) continue;
        ChartLevel level;
        level.level = point.level;
        level.inside = point.inside;
        // Copied whether or not the level lies inside the values, so a reader has to check
        // `inside` first, as level_values does.
        level.total = point.total;
        if (point.inside) level.total_text = flow_text(point.total);
        model.levels.push_back(level);
    }
}

// Reads model.levels, so add_duration_levels must have run. Entries are parted by "; " with
// nothing after the last, and the callers add the lead-in and the full stop.
std::string level_values(const ChartModel& model) {
    std::string text;
    for (const ChartLevel& level : model.levels) {
        text.append(text.empty() ? "" : "; ").append(level_text(level.level)).append(": ");
        text.append(level.inside ? level.total_text : std::string("outside the values"));
    }
    return text;
}

// Empty when every value was drawn. Each sentence brings its own leading space, so the result can
// be appended without a check.
std::string not_drawn_sentence(const NotDrawn& not_drawn) {
    std::string text;
    if (not_drawn.not_positive > 0)
        append_format(text,
                      " %d values of 0 or below are not drawn on the logarithmic axis.",
                      static_cast<int>(not_drawn.not_positive));
    if (not_drawn.beyond > 0)
        append_format(text,
                      " %d values beyond %s to %s exceedance are not drawn.",
                      static_cast<int>(not_drawn.beyond),
                      level_text(axis_reach).c_str(),
                      level_text(100.0 - axis_reach).c_str());
    return text;
}

}  // namespace

ChartModel monthly_chart(const FileReport& report, const Options& options) {
    // Needs report_monthly to have run for this file, since the pointer is followed without a
    // check.
    const MonthlyTable& table = report.monthly->table;
    ChartModel model = monthly_base(report, options, "monthly dependable flows");
    // Filled in column order, so category k labels the points whose x is k.
    for (std::size_t column = 0; column < months; ++column)
        model.categories.emplace_back(short_month_names[table.each[column].calendar_month - 1]);
    // The name of the starting month is looked up by year_start minus 1, as the names are counted
    // from 0.
    model.x_title = options.year_start > 1
                        ? std::string("month of the water year from ") + month_names[options.year_start - 1]
                        : std::string("month");
    model.value_title = "monthly flow" + unit_suffix(options);
    model.log = false;
    add_month_layers(table, options, model);
    model.caption =
        "Each month's flow reached or exceeded in at least q % of the years. " + formula_sentence(options) +
        "The flow at q is interpolated in P between the two values around q, as in the annual table; a "
        "line leaves out a month where q lies beyond its values." +
        left_out_sentence(
            model, options.keep_flagged ? table.flagged_kept : table.flagged_left_out, options.keep_flagged);
    // Written last because it reads the station and the year count from the finished model.
    model.description = month_description(table, options, model);
    return model;
}

ChartModel duration_chart(const FileReport& report, const Options& options) {
    const MonthlyReport& monthly = *report.monthly;
    ChartModel model = monthly_base(report, options, "flow duration");
    model.value_title = "monthly flow" + unit_suffix(options) + ", logarithmic";
    model.log = true;
    // The values left undrawn are kept for two uses, the caption and the description, so that both
    // give the same numbers.
    const NotDrawn not_drawn = add_duration_layers(monthly, model);
    // Must come before the caption and the description, which take their flows at q from
    // model.levels.
    add_duration_levels(monthly.curve, options, model);
    std::string caption = "The flow-duration curve of every monthly value, each at its exceedance P. ";
    caption.append(formula_sentence(options));
    if (!model.levels.empty()) caption.append("Flows at q: ").append(level_values(model)).append(".");
    caption.append(not_drawn_sentence(not_drawn));
    if (monthly.duration_by_month)
        caption.append(" Each month's curve runs through its table's values at the fixed percentages and the levels.");
    // The ranking counts flagged months only when it leaves them out, so the number kept comes
    // from the table instead.
    const std::int32_t flagged = options.keep_flagged ? monthly.table.flagged_kept : monthly.all.flagged_left_out;
    model.caption = caption + left_out_sentence(model, flagged, options.keep_flagged);
    std::string description = "Flow-duration curve" + unit_suffix(options) + " of " + model.station;
    // The two counts need not differ by a factor of twelve: 30 years with 2 months left out give
    // 358 values of 30 years.
    append_format(
        description, ": %d monthly values of %d years", static_cast<int>(monthly.all.n), static_cast<int>(model.n));
    description.append(" against their exceedance probability, flow on a logarithmic axis.");
    if (!model.levels.empty()) description.append(" Flows at q: ").append(level_values(model)).append(".");
    model.description = description.append(not_drawn_sentence(not_drawn));
    return model;
}

// Makes a whole SVG document. XML allows the declaration only at the very start, so `out` should
// be empty on entry.
void write_monthly_svg(const FileReport& report, const Options& options, std::string& out) {
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    write_scene_svg(lay_out(monthly_chart(report, options)), out);
}

// Lays out the duration model and writes it as a document of its own; the declaration has to come
// first here too.
void write_duration_svg(const FileReport& report, const Options& options, std::string& out) {
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    write_scene_svg(lay_out(duration_chart(report, options)), out);
}

}  // namespace kolv::report
