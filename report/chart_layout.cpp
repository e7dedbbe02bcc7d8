// The chart's model laid out in pixels: a frame of titles, two probability
// axes and a value axis, the layers of marks, the dependable levels with
// their table, a legend and a caption. Texts beside marks (a level's q, a
// dry year) are placed by trying positions around the mark in turn and are
// left out where none is clear of every text and guide line; so are tick
// labels that would touch their neighbours.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "report/chart.h"
#include "report/writing.h"

namespace kolv::report {
namespace {

constexpr double title_size = 15.0;
constexpr double text_size = smallest_text;
constexpr double line_height = 16.0;
constexpr double plot_height = 300.0;
constexpr double margin = 16.0;
constexpr double tick_length = 5.0;
// clear() widens a text's box by this much before comparing it with texts, guides and marks, but
// not with the strokes of curves.
constexpr double clearance = 2.0;  // between two texts, and a text and a line
constexpr double mark_radius = 3.5;

// --- text metrics

std::size_t characters(std::string_view text) {
    // Counts the bytes that do not continue a UTF-8 character, that is, those not of the form
    // 10xxxxxx. The three bytes of an en dash count once, so widths follow characters and not
    // bytes.
    std::size_t count = 0;
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0U) != 0x80U ? 1U : 0U;
    return count;
}

// An estimate from the fixed advance: "1990" at size 12 is 4 x 0.62 x 12 = 29.76 wide. Boxes,
// wrapping and column widths all rest on it.
double text_width(std::string_view text, double size) {
    return static_cast<double>(characters(text)) * text_advance_em * size;
}

// `text` cut at a character so that it fits `width`, with an ellipsis.
std::string fitted(std::string_view text, double size, double width) {
    if (text_width(text, size) <= width) return std::string(text);
    // One character's room is kept for the ellipsis. At size 12 and width 100, 100 / 7.44 - 1 is
    // 12.44, so 12 characters stay and the result is 13 long, 96.72 wide. The floor of 0 keeps a
    // negative number out of the conversion to an unsigned type.
    const auto fit = static_cast<std::size_t>(std::max(0.0, width / (text_advance_em * size) - 1.0));
    std::size_t kept = 0;
    std::size_t at = 0;
    while (at < text.size() && kept < fit) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0U) == 0x80U) ++at;
        ++kept;
    }
    return std::string(text.substr(0, at)).append("\xE2\x80\xA6");
}

// Words into lines no wider than `width`.
std::vector<std::string> wrapped(std::string_view text, double size, double width) {
    // Greedy filling: a word joins the line as long as the line with it still fits. An empty line
    // takes its word whatever the width, so each turn uses up part of the text and the loop ends.
    // At size 12 and width 608 a line holds up to 81 characters.
    std::vector<std::string> lines;
    std::string line;
    while (!text.empty()) {
        const std::size_t blank = text.find(' ');
        const std::string_view word = text.substr(0, blank);
        const std::string tried = line.empty() ? std::string(word) : line + " " + std::string(word);
        if (!line.empty() && text_width(tried, size) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = tried;
        }
        if (blank == std::string_view::npos) break;
        text.remove_prefix(blank + 1);
    }
    if (!line.empty()) lines.push_back(fitted(line, size, width));
    return lines;
}

// The one formatter for levels, tick probabilities, return periods and the plotting position's a,
// so that the same number reads alike on the axis, beside a mark and in the table.
std::string shortest_number(double value) {
    char text[32];
    format_level(value, text);
    return text;
}

// --- the scene's pieces

struct Layout {
    // Only the scene is returned. The three lists beside it serve clear() while texts are being
    // placed: guides are tested for each text that goes through place(), marks and strokes only
    // for texts set beside marks.
    Scene scene;
    std::vector<SceneLine> guides;
    std::vector<Box> obstacles;  // marks, for the texts beside marks
    std::vector<SceneLine> strokes;
};

// The box is computed last, since it depends on the text, size and anchor set before it. Whoever
// changes one of these afterwards, or turns the text, has to compute the box again, as
// lay_out_value_title does.
SceneText make_text(double x, double y, std::string_view text, Role role, Anchor anchor, double size = text_size) {
    SceneText made;
    made.x = x;
    made.y = y;
    made.size = size;
    made.anchor = anchor;
    made.role = role;
    made.text = text;
    made.box = text_box(made);
    return made;
}

Box grown(const Box& box, double by) { return {box.left - by, box.top - by, box.right + by, box.bottom + by}; }

// Shared edges count as inside, so a text may end exactly on its bounds.
bool inside(const Box& inner, const Box& outer) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

// Looks only at what has been placed so far, so the order of placing is the order of precedence: a
// later text gives way to an earlier one. Strokes are compared with the bare box, which lets a
// label sit closer to a curve than to another text or a guide.
bool clear(const Layout& layout, const Box& box, bool of_marks) {
    const Box wide = grown(box, clearance);
    const auto meets_text = [&](const SceneText& placed) { return boxes_meet(wide, placed.box); };
    const auto meets_guide = [&](const SceneLine& guide) { return line_meets_box(guide, wide); };
    const auto meets_mark = [&](const Box& mark) { return boxes_meet(wide, mark); };
    const auto meets_stroke = [&](const SceneLine& stroke) { return line_meets_box(stroke, box); };
    if (std::ranges::any_of(layout.scene.texts, meets_text) || std::ranges::any_of(layout.guides, meets_guide))
        return false;
    return !of_marks ||
           (std::ranges::none_of(layout.obstacles, meets_mark) && std::ranges::none_of(layout.strokes, meets_stroke));
}

// Places the text when it is clear of everything placed and within
// `bounds`; false, leaving it out, when it is not.
bool place(Layout& layout, const SceneText& text, const Box& bounds, bool of_marks) {
    // Titles and axis titles are pushed into the scene directly and are not tested themselves, but
    // texts placed later still keep clear of them. Most callers ignore the result: a tick then
    // merely goes without its label.
    if (!inside(text.box, bounds) || !clear(layout, text.box, of_marks)) return false;
    layout.scene.texts.push_back(text);
    return true;
}

// A guide is recorded twice, once to be drawn and once for clear(). Grid lines and ticks are not
// obstacles, so labels may lie across them.
void add_line(Layout& layout, double x1, double y1, double x2, double y2, Role role) {
    layout.scene.lines.push_back({x1, y1, x2, y2, role});
    if (role == Role::guide) layout.guides.push_back({x1, y1, x2, y2, role});
}

// The obstacle is a square reaching 3.5 + 1.5 = 5 to each side of the centre, whatever the shape.
// Legend samples do not go through here and so block nothing.
void add_mark(Layout& layout, double x, double y, Shape shape, Role role, std::string tooltip) {
    layout.scene.marks.push_back({x, y, shape, role, std::move(tooltip)});
    const double r = mark_radius + 1.5;
    layout.obstacles.push_back({x - r, y - r, x + r, y + r});
}

// --- the exceedance axis

// Probabilities of the ticks on the probability scales, and where their
// labels go first when not all fit.
constexpr double probability_ticks[] = {0.01, 0.02, 0.05, 0.1, 0.2, 0.5,  1,    2,    5,     10,    20,   50,
                                        80,   90,   95,   98,  99,  99.5, 99.8, 99.9, 99.95, 99.98, 99.99};
// Holds the same values as probability_ticks in the order their labels are tried, the middle and
// the round ends first. A value in only one of the two lists would get a line without a label, or
// a label without a line.
constexpr double tick_priority[] = {50,   10,  90,   1,   99,   20,   80,    5,    95,    2,    98,   0.1,
                                    99.9, 0.5, 99.5, 0.2, 99.8, 0.01, 99.99, 0.05, 99.95, 0.02, 99.98};
constexpr double linear_ticks[] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
// The same values as linear_ticks, the ends and the middle first, so that these keep their labels
// when space runs out.
constexpr double linear_priority[] = {0, 50, 100, 20, 80, 10, 30, 40, 60, 70, 90};
// Dry-side return periods on the top axis, in the order their labels go.
constexpr double return_periods[] = {2, 10, 100, 5, 50, 1000, 20, 1.25, 200, 500, 10000, 1.1, 2000, 5000};

// On a probability axis `low` falls on `left` and `high` on `right`, and positions between them
// are linear in the scale's own unit. A category axis does not use `low` and `high`.
struct XAxis {
    ChartScale scale = ChartScale::normal;
    std::int32_t categories = 0;  // more than 0: a category axis, one slot each
    double low = 0.0;             // in the scale's unit
    double high = 1.0;
    double left = 0.0;
    double right = 1.0;
};

// Nothing is clamped here, so probabilities are tested with on_axis first. On a category axis the
// half puts a mark in the middle of its slot: with 12 slots from 60 to 612, each 46 wide, index 0
// falls at 83.
double x_of(const XAxis& axis, double exceedance) {
    if (axis.categories > 0)
        return axis.left + (exceedance + 0.5) / static_cast<double>(axis.categories) * (axis.right - axis.left);
    const double u = scale_coordinate(axis.scale, exceedance);
    const double fraction = (u - axis.low) / (axis.high - axis.low);
    return axis.left + fraction * (axis.right - axis.left);
}

// On the normal and Gumbel scales 0 and 100 percent lie at infinity and are off the axis; the
// linear scale includes them. A NaN fails every comparison and is off on each kind of axis.
bool on_axis(const XAxis& axis, double exceedance) {
    if (axis.categories > 0) return exceedance >= 0.0 && exceedance < static_cast<double>(axis.categories);
    if (!(exceedance > 0.0 && exceedance < 100.0)) return axis.scale == ChartScale::linear && exceedance >= 0.0;
    const double u = scale_coordinate(axis.scale, exceedance);
    return std::isfinite(u) && u >= axis.low && u <= axis.high;
}

// The extreme probabilities the layers reach.
void reach_of(const ChartModel& model, double& lowest, double& highest) {
    // The axis reaches at least from 1 to 99 percent; points of the layers can only widen it, up
    // to 0.01 and 99.99. Values at 0 or 100 and NaN are passed over, since they have no finite
    // place. The dependable levels do not widen the axis.
    lowest = 1.0;
    highest = 99.0;
    auto take = [&](double p) {
        if (!(p > 0.0 && p < 100.0)) return;
        lowest = std::min(lowest, p);
        highest = std::max(highest, p);
    };
    for (const ChartLayer& layer : model.layers) {
        for (const ChartPoint& point : layer.points) take(point.exceedance);
        for (const CurvePoint& point : layer.curve) take(point.exceedance);
    }
    lowest = std::max(lowest, probability_ticks[0]);
    highest = std::min(highest, 100.0 - probability_ticks[0]);
}

XAxis x_axis(const ChartModel& model, double left, double right) {
    XAxis axis;
    axis.scale = model.scale;
    axis.left = left;
    axis.right = right;
    axis.categories = static_cast<std::int32_t>(model.categories.size());
    // Linear and category axes have fixed bounds and no padding, so they need no search through
    // the layers.
    if (model.scale == ChartScale::linear || axis.categories > 0) {
        axis.low = 0.0;
        axis.high = 100.0;
        return axis;
    }
    double lowest = 0.0;
    double highest = 0.0;
    reach_of(model, lowest, highest);
    double low = lowest;
    double high = highest;
    // The ticks ascend, so the last one at or below the lowest point remains as the lower bound: a
    // lowest point of 0.7 percent gives 0.5.
    for (const double tick : probability_ticks) {
        if (tick <= lowest) low = tick;
        if (tick >= highest && high == highest) high = tick;
    }
    const double u_low = scale_coordinate(model.scale, low);
    const double u_high = scale_coordinate(model.scale, high);
    // The padding is 3 percent of the span in the scale's unit, which keeps marks at the outermost
    // ticks away from the frame. It is added after the conversion, because percent are not evenly
    // spaced on these scales.
    const double pad = 0.03 * (u_high - u_low);
    axis.low = u_low - pad;
    axis.high = u_high + pad;
    return axis;
}

// --- the value axis

struct YAxis {
    // The bounds are plain values even on a logarithmic axis, where both have to be positive; y_of
    // takes their logarithms.
    bool log = false;
    double low = 0.0;
    double high = 1.0;
    double top = 0.0;
    double bottom = 1.0;
    std::vector<double> ticks;
    int decimals = 0;
};

// To be asked before y_of: it rejects the infinities, NaN and, on a logarithmic axis, zero and
// negative values, for which no position exists. The bounds themselves are on the scale.
bool on_scale(const YAxis& axis, double value) {
    return std::isfinite(value) && (!axis.log || value > 0.0) && value >= axis.low && value <= axis.high;
}

// Pixels grow downwards, so the fraction is taken off the bottom. With the plot from 96 to 396, a
// value of 250 on a linear axis from 0 to 1000 falls at 321, and 100 on a logarithmic axis from 10
// to 1000 falls at 246. The bounds must differ.
double y_of(const YAxis& axis, double value) {
    const double position = axis.log ? std::log10(value) : value;
    const double low = axis.log ? std::log10(axis.low) : axis.low;
    const double high = axis.log ? std::log10(axis.high) : axis.high;
    const double fraction = (position - low) / (high - low);
    return axis.bottom - fraction * (axis.bottom - axis.top);
}

// 1, 2 or 5 times a power of ten, at least `rough`.
double round_step(double rough) {
    // `rough` must be above 0 for its logarithm. A rough step of 130 is 1.3 times 100 and becomes
    // 200; 700 is 7 times 100 and becomes 1000.
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    const double fraction = rough / power;
    const double nice = fraction <= 1.0 ? 1.0 : fraction <= 2.0 ? 2.0 : fraction <= 5.0 ? 5.0 : 10.0;
    return nice * power;
}

// The smallest and largest finite value the chart shows (positive ones
// only, on a logarithmic axis); false when there is none.
bool value_range(const ChartModel& model, double& low, double& high) {
    // `low` and `high` are written only when a value is taken, so after false the caller sets its
    // own. Bands count too, so that the whole band fits the axis, and a level counts only when its
    // total lies inside the record.
    bool any = false;
    auto take = [&](double value) {
        if (!std::isfinite(value) || (model.log && value <= 0.0)) return;
        low = any ? std::min(low, value) : value;
        high = any ? std::max(high, value) : value;
        any = true;
    };
    for (const ChartLayer& layer : model.layers) {
        for (const ChartPoint& point : layer.points) take(point.value);
        for (const CurvePoint& point : layer.curve) {
            take(point.value);
            take(point.lower);
            take(point.upper);
        }
    }
    for (const ChartLevel& level : model.levels)
        if (level.inside) take(level.total);
    return any;
}

void linear_ticks_between(double low, double high, YAxis& axis) {
    // Equal bounds would give a step of 0. They are spread by a tenth of the value, 500 to 450 and
    // 550, or to -1 and 1 when the value is 0.
    if (high <= low) {
        const double spread = low == 0.0 ? 1.0 : std::fabs(low) * 0.1;
        low = low - spread;
        high = high + spread;
    }
    // The step aims at about seven intervals, and the bounds go outwards to whole steps. Values
    // from 130 to 970 give 840 / 7 = 120, a step of 200, an axis from 0 to 1000 and six ticks.
    double step = round_step((high - low) / 7.0);
    axis.low = std::floor(low / step) * step;
    axis.high = std::ceil(high / step) * step;
    while ((axis.high - axis.low) / step > 10.5) {
        step = round_step(step * 1.5);
        axis.low = std::floor(low / step) * step;
        axis.high = std::ceil(high / step) * step;
    }
    // The quotient may come out just under a whole number, so it is rounded and not cut off. Each
    // tick is computed from the lower bound, which keeps rounding errors from adding up along the
    // axis.
    const auto count = static_cast<int>(std::lround((axis.high - axis.low) / step));
    for (int k = 0; k <= count; ++k) axis.ticks.push_back(axis.low + step * k);
    // As many decimals as the step's leading digit needs: a step of 0.2 gives 1, a step of 0.05
    // gives 2, and a step of 1 or more none.
    axis.decimals = step >= 1.0 ? 0 : static_cast<int>(std::lround(-std::floor(std::log10(step))));
}

// 1, 2 and 5 in each decade when the range is short, powers of ten (some
// skipped when there are many decades) when it is long.
void log_ticks_between(double low, double high, YAxis& axis) {
    constexpr double steps[] = {1.0, 2.0, 5.0};
    // For values from 30 to 4000 the decades are 1 and 3. The lower bound becomes 20, the largest
    // of 10, 20 and 50 not above 30; the upper becomes 5000, the smallest of 1000, 2000 and 5000
    // not below 4000. Three decades are long, so the ticks are 20, 100, 1000 and 5000. Both values
    // must be positive.
    const double first_decade = std::floor(std::log10(low));
    const double last_decade = std::floor(std::log10(high));
    axis.low = std::pow(10.0, first_decade);
    for (const double step : steps)
        if (step * std::pow(10.0, first_decade) <= low) axis.low = step * std::pow(10.0, first_decade);
    axis.high = 10.0 * std::pow(10.0, last_decade);
    // Goes from 5 down to 1, so the last candidate still at or above `high` is the tightest; when
    // none is, the next power of ten set above stays.
    for (int k = 2; k >= 0; --k)
        if (steps[k] * std::pow(10.0, last_decade) >= high) axis.high = steps[k] * std::pow(10.0, last_decade);
    const double decades = last_decade - first_decade + 1.0;
    // At most eight decades get each power of ten; with 20 decades every third one is kept.
    const double every = std::max(1.0, std::ceil(decades / 8.0));
    // This has to come before the loop, and the upper bound after it, so that the ticks stay in
    // ascending order.
    if (decades > 2.0 && axis.low != std::pow(10.0, first_decade)) axis.ticks.push_back(axis.low);
    const auto decade_count = static_cast<int>(decades);
    // One decade more than the range counts, since the upper bound may be the next power of ten.
    // Ticks beyond the bounds are dropped below with a tiny relative tolerance, because a power
    // and a bound computed in different ways may differ in the last digits.
    for (int k = 0; k <= decade_count; ++k) {
        const double decade = first_decade + k;
        for (const double step : steps) {
            if (decades > 2.0 && step != 1.0) continue;
            if (step == 1.0 && std::fmod(static_cast<double>(k), every) != 0.0) continue;
            const double tick = step * std::pow(10.0, decade);
            if (tick >= axis.low * (1.0 - 1e-12) && tick <= axis.high * (1.0 + 1e-12)) axis.ticks.push_back(tick);
        }
    }
    // The round bounds are labelled too, when only powers of ten are.
    if (decades > 2.0 && axis.high != std::pow(10.0, last_decade + 1.0)) axis.ticks.push_back(axis.high);
    const double smallest = axis.ticks.empty() ? axis.low : axis.ticks.front();
    axis.decimals = smallest >= 1.0 ? 0 : static_cast<int>(std::lround(-std::floor(std::log10(smallest))));
}

YAxis y_axis(const ChartModel& model, double top, double bottom) {
    YAxis axis;
    axis.log = model.log;
    axis.top = top;
    axis.bottom = bottom;
    double low = 0.0;
    double high = 0.0;
    // Without a value to show, the axis still needs bounds that differ: 0 to 1, or 1 to 10 on a
    // logarithmic axis, where 0 has no place.
    if (!value_range(model, low, high)) {
        low = model.log ? 1.0 : 0.0;
        high = model.log ? 10.0 : 1.0;
    }
    if (model.log) {
        // On a logarithmic axis a single value is spread by a factor, which keeps the lower bound
        // positive: 100 becomes 50 to 200.
        if (high <= low) {
            low = low / 2.0;
            high = high * 2.0;
        }
        log_ticks_between(low, high, axis);
    } else {
        linear_ticks_between(low, high, axis);
    }
    return axis;
}

std::string value_label(double value, int decimals) {
    char text[64];
    const double size = std::fabs(value);
    // Far from 1, a short exponent form beats a row of zeros.
    if (size >= 1e9 || (size < 1e-4 && size > 0.0)) {
        static_cast<void>(std::snprintf(text, sizeof text, "%.3g", value));
    } else {
        // Values here are below 1e9 in size and have at most 12 decimals, so the text stays far
        // within the buffer.
        static_cast<void>(std::snprintf(text, sizeof text, "%.*f", std::min(decimals, 12), value));
    }
    // With no decimals a negative zero is printed with its sign; the axis shows a plain 0.
    return text == std::string_view("-0") ? "0" : text;
}

// --- the frame

struct Frame {
    double plot_left = 0.0;
    double plot_top = 0.0;
    double plot_right = 0.0;
    double plot_bottom = 0.0;
};

std::string scale_name(ChartScale scale) {
    switch (scale) {
    case ChartScale::normal: return "normal probability scale";
    case ChartScale::gumbel: return "Gumbel scale";
    case ChartScale::linear: return "linear scale";
    }
    return "";
}

// A given title replaces the composed one whole, so the unit and the word for the logarithm are
// not added to it. The composed form reads like "annual total (mm), logarithmic".
std::string value_name(const ChartModel& model) {
    if (!model.value_title.empty()) return model.value_title;
    std::string name = "annual " + model.annual_rule;
    if (!model.unit.empty()) name.append(" (").append(model.unit).append(")");
    if (model.log) name.append(", logarithmic");
    return name;
}

std::string subtitle_of(const ChartModel& model) {
    std::string text;
    // Both have to be 0: a study may have years, and so a period, while none of them is ranked.
    // Otherwise the text reads like "1901–1990, N = 88, gaps: 1914–1915", and a single year is
    // written without the dash.
    if (model.n == 0 && model.first_year == 0) return "no years";
    append_format(text, "%d", static_cast<int>(model.first_year));
    if (model.last_year != model.first_year) append_format(text, "\xE2\x80\x93%d", static_cast<int>(model.last_year));
    append_format(text, ", N = %d, ", static_cast<int>(model.n));
    text.append(model.gaps.empty() ? std::string("no gaps") : "gaps: " + model.gaps);
    return text;
}

std::string formula_name(std::string_view formula) {
    std::string name(formula);
    // Shifts the first letter from lower to upper case, so a name must begin with a lower-case
    // ASCII letter; "custom" is no proper name and stays as it is.
    if (!name.empty() && name != "custom") name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
}

// What a year's value is: kolv's total, or a mean that kolv does not rank.
std::string annual_rule_text(const ChartModel& model) {
    if (model.kolv_order) return "the sum of its twelve monthly values, as kolv ranks them";
    return "the day-weighted mean of its monthly mean rates, not kolv's ranking: the ranked file's order may "
           "differ";
}

std::string caption_of(const ChartModel& model) {
    if (!model.caption.empty()) return model.caption;
    std::string text = "Plotting position ";
    text.append(formula_name(model.formula)).append(": P = (m \xE2\x88\x92 a) / (N + 1 \xE2\x88\x92 2a), a = ");
    text.append(shortest_number(model.a)).append(", m the rank from the wettest year. Each value is the annual ");
    text.append(model.annual_rule);
    if (model.year_start > 1) {
        // The second index is the month before the start: a start of 10 takes entries 9 and (10 +
        // 10) % 12 = 8, October to September. The remainder matters when the count runs past the
        // end of the year.
        append_format(text,
                      " of a water year from %s to %s, named by the year it ends in",
                      month_names[model.year_start - 1],
                      month_names[(model.year_start + 10) % 12]);
    } else {
        text.append(" of a calendar year, January to December");
    }
    text.append(", ").append(annual_rule_text(model)).append(".");
    text.append(
        " The dependable year at level q is the year of rank m, the smallest m with P(m) \xE2\x89\xA5 q; the "
        "value at q is interpolated in P between the two years around q; outside: q lies beyond the record.");
    if (!model.left_out.empty()) text.append(" Years left out: ").append(model.left_out).append(".");
    return text;
}

std::string description_of(const ChartModel& model) {
    if (!model.description.empty()) return model.description;
    std::string text = "Annual " + model.annual_rule + "s";
    if (!model.unit.empty()) text.append(" (").append(model.unit).append(")");
    text.append(" of ").append(model.station);
    append_format(text, ", %d years", static_cast<int>(model.n));
    if (model.n > 0)
        append_format(text, " from %d to %d", static_cast<int>(model.first_year), static_cast<int>(model.last_year));
    text.append(", against their exceedance probability on a ").append(scale_name(model.scale)).append("; ");
    text.append(model.kolv_order ? "kolv's annual totals." : "day-weighted annual means, not kolv's ranking.");
    // Serves twice: it picks the lead-in or the comma before a level, and after the loop it tells
    // whether a sentence was begun that needs its full stop.
    bool first = true;
    for (const ChartLevel& level : model.levels) {
        text.append(first ? " Dependable values: " : ", ");
        text.append(shortest_number(level.level)).append(" %: ");
        text.append(level.inside ? level.total_text : std::string("outside the record"));
        if (level.has_year)
            append_format(text, " (year %d: %s)", static_cast<int>(level.year), level.year_total.c_str());
        first = false;
    }
    if (!first) text.append(".");
    if (!model.left_out.empty()) text.append(" Years left out: ").append(model.left_out).append(".");
    return text;
}

// On a logarithmic axis each tick has the decimals of its own decade, so
// that 1000 is not written 1000.00 beside 0.01.
int tick_decimals(const YAxis& axis, double tick) {
    // The small addition keeps a power of ten whose logarithm comes out slightly low from getting
    // one decimal too many. A tick of 0.05 gets 2 decimals, 0.001 gets 3, and 1 or more none.
    if (!axis.log || !(tick > 0.0)) return axis.decimals;
    return tick >= 1.0 ? 0 : static_cast<int>(std::lround(-std::floor(std::log10(tick) + 1e-9)));
}

// Measures the very texts lay_out_y_ticks will write, so both must format a tick in the same way;
// lay_out needs this width before it can fix the plot's left edge.
double widest_value_label(const YAxis& axis) {
    double widest = 0.0;
    for (const double tick : axis.ticks)
        widest = std::max(widest, text_width(value_label(tick, tick_decimals(axis, tick)), text_size));
    return widest;
}

const std::string& title_of(const ChartModel& model) { return model.title.empty() ? model.station : model.title; }

void lay_out_titles(const ChartModel& model, Layout& layout) {
    const double width = layout.scene.width - 2.0 * margin;
    const double middle = layout.scene.width / 2.0;
    // Pushed without a test, and before the other texts, so that later ones give way to the
    // titles. Each is cut to the width between the margins.
    layout.scene.texts.push_back(
        make_text(middle, 22.0, fitted(title_of(model), title_size, width), Role::title, Anchor::middle, title_size));
    layout.scene.texts.push_back(
        make_text(middle, 40.0, fitted(subtitle_of(model), text_size, width), Role::subtitle, Anchor::middle));
}

// A slot per category, each labelled under its middle, the slots parted by the grid.
// A label under the x axis at `x`, placed where it touches no other text.
void place_x_label(double x, std::string_view text, Role role, const Box& plot, const Box& below, Layout& layout) {
    // The baseline is 18 below the plot, so at size 12 the box runs from 8.64 to 20.88 below it,
    // well within the 32 of `below`. That box spans the whole picture: a label may stick out past
    // the plot, but not past the picture's edge.
    place(layout, make_text(x, plot.bottom + tick_length + 13.0, text, role, Anchor::middle), below, false);
}

// The x axis's title, centred under its labels.
void add_x_title(const Box& plot, std::string_view title, Layout& layout) {
    layout.scene.texts.push_back(make_text(
        (plot.left + plot.right) / 2.0, plot.bottom + tick_length + 31.0, title, Role::axis_title, Anchor::middle));
}

void lay_out_categories(const ChartModel& model, const XAxis& axis, const Box& plot, Layout& layout) {
    const Box below{0.0, plot.bottom, layout.scene.width, plot.bottom + 2.0 * line_height};
    for (std::int32_t k = 0; k < axis.categories; ++k) {
        const double x = x_of(axis, k);
        add_line(layout, x, plot.bottom, x, plot.bottom + tick_length, Role::tick);
        if (k > 0) {
            // Halfway between two neighbouring middles is the edge of their slots. Starting at the
            // second category leaves the plot's own sides without a grid line.
            const double edge = (x + x_of(axis, k - 1)) / 2.0;
            add_line(layout, edge, plot.top, edge, plot.bottom, Role::grid);
        }
        place_x_label(x, model.categories[static_cast<std::size_t>(k)], Role::category_label, plot, below, layout);
    }
    add_x_title(plot, model.x_title, layout);
}

void lay_out_x_ticks(const XAxis& axis, const Box& plot, Layout& layout) {
    const bool linear = axis.scale == ChartScale::linear;
    const auto ticks = linear ? std::vector<double>(std::begin(linear_ticks), std::end(linear_ticks))
                              : std::vector<double>(std::begin(probability_ticks), std::end(probability_ticks));
    const auto order = linear ? std::vector<double>(std::begin(linear_priority), std::end(linear_priority))
                              : std::vector<double>(std::begin(tick_priority), std::end(tick_priority));
    // Lines first, for each tick on the axis, then the labels in their order of precedence. A tick
    // whose label finds no room thus keeps its grid line.
    for (const double tick : ticks) {
        if (!on_axis(axis, tick)) continue;
        const double x = x_of(axis, tick);
        add_line(layout, x, plot.top, x, plot.bottom, Role::grid);
        add_line(layout, x, plot.bottom, x, plot.bottom + tick_length, Role::tick);
    }
    const Box below{0.0, plot.bottom, layout.scene.width, plot.bottom + 2.0 * line_height};
    for (const double tick : order) {
        if (!on_axis(axis, tick)) continue;
        place_x_label(x_of(axis, tick), shortest_number(tick), Role::probability_label, plot, below, layout);
    }
    add_x_title(plot, "exceedance probability P (%), " + scale_name(axis.scale), layout);
}

void lay_out_return_periods(const XAxis& axis, const Box& plot, Layout& layout) {
    const Box above{0.0, plot.top - 2.0 * line_height, layout.scene.width, plot.top};
    for (const double period : return_periods) {
        // The exceedance of the year that is drier only once in `period` years: 2 gives 50
        // percent, 10 gives 90 and 1.25 gives 20. Periods beyond the reach of the axis are
        // skipped.
        const double exceedance = 100.0 - 100.0 / period;
        if (!on_axis(axis, exceedance)) continue;
        const double x = x_of(axis, exceedance);
        add_line(layout, x, plot.top - tick_length, x, plot.top, Role::tick);
        place(layout,
              make_text(x, plot.top - tick_length - 5.0, shortest_number(period), Role::period_label, Anchor::middle),
              above,
              false);
    }
    layout.scene.texts.push_back(make_text((plot.left + plot.right) / 2.0,
                                           plot.top - tick_length - 23.0,
                                           "return period of a drier year, 100 / (100 \xE2\x88\x92 P) (years)",
                                           Role::axis_title,
                                           Anchor::middle));
}

void lay_out_y_ticks(const YAxis& axis, const Box& plot, Layout& layout) {
    // Reaches one line above and below the plot, because the labels of the outermost ticks stand
    // half outside it.
    const Box beside{0.0, plot.top - line_height, plot.left, plot.bottom + line_height};
    for (const double tick : axis.ticks) {
        const double y = y_of(axis, tick);
        add_line(layout, plot.left, y, plot.right, y, Role::grid);
        add_line(layout, plot.left - tick_length, y, plot.left, y, Role::tick);
        // The baseline lies 4 under the tick so that the digits stand about level with it. The 8
        // to the left of the plot are the same tick length and gap that lay_out reserves in the
        // left edge.
        place(layout,
              make_text(plot.left - tick_length - 3.0,
                        y + 4.0,
                        value_label(tick, tick_decimals(axis, tick)),
                        Role::value_label,
                        Anchor::end),
              beside,
              false);
    }
}

void lay_out_value_title(const ChartModel& model, const Box& plot, Layout& layout) {
    // Turned a quarter left, the text has its ascent on the left side, so this x puts the box's
    // left edge exactly on the margin: 16 + 9.36. Its length now runs along the plot's height,
    // which is why it is cut to that.
    SceneText title = make_text(margin + text_ascent_em * text_size,
                                (plot.top + plot.bottom) / 2.0,
                                fitted(value_name(model), text_size, plot.bottom - plot.top),
                                Role::axis_title,
                                Anchor::middle);
    title.vertical = true;
    // make_text computed the box for a level text; without this step later labels would keep clear
    // of the wrong area.
    title.box = text_box(title);
    layout.scene.texts.push_back(title);
}

// --- the layers

// "YEAR: " as printf's "%d: ": a chart has one for each point.
std::string year_tooltip(const ChartPoint& point) {
    // A 16-bit year needs at most six characters, so the conversion cannot run out of room.
    // to_chars writes no terminator, hence the length from its end pointer.
    char digits[16];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, std::int32_t{point.year});
    std::string tooltip(digits, static_cast<std::size_t>(written.ptr - digits));
    return tooltip.append(": ");
}

std::string off_scale_tooltip(const ChartPoint& point) {
    return year_tooltip(point).append(point.value_text).append(" (off the scale)");
}

// A line of two points or more into the scene, each of its segments an
// obstacle that labels keep clear of.
void add_polyline(const ScenePath& path, Layout& layout) {
    // A single point makes no line and leaves neither a path nor a stroke; its mark, if it has
    // one, is added elsewhere. The path is copied, so a caller may clear and reuse its own.
    if (path.points.size() < 2) return;
    for (std::size_t k = 1; k < path.points.size(); ++k) {
        const ScenePoint& from = path.points[k - 1];
        const ScenePoint& to = path.points[k];
        layout.strokes.push_back({from.x, from.y, to.x, to.y, path.role, path.series});
    }
    layout.scene.paths.push_back(path);
}

bool lay_out_record(const ChartLayer& layer, const XAxis& x, const YAxis& y, Layout& layout) {
    bool off_scale = false;
    ScenePath path;
    path.role = Role::record_line;
    // Draws the stretch gathered so far and begins a new one. It is called at each point off the
    // scale, so that the line breaks there, and once more after the loop for the last stretch.
    auto end_path = [&] {
        add_polyline(path, layout);
        path.points.clear();
    };
    for (const ChartPoint& point : layer.points) {
        if (!on_axis(x, point.exceedance)) continue;
        const double px = x_of(x, point.exceedance);
        if (on_scale(y, point.value)) {
            const double py = y_of(y, point.value);
            path.points.push_back({px, py});
            add_mark(layout, px, py, Shape::circle, Role::record_mark, year_tooltip(point).append(point.value_text));
            continue;
        }
        end_path();
        off_scale = true;
        // Plus infinity goes to the top edge. Minus infinity, NaN and, on a logarithmic axis, a
        // value of 0 fail the first test and go to the bottom edge. The mark is drawn 4.5 inside
        // the edge so that it stays within the plot.
        const bool above = point.value > 0.0 && !(point.value < y.low);
        add_mark(layout,
                 px,
                 above ? y.top + mark_radius + 1.0 : y.bottom - mark_radius - 1.0,
                 above ? Shape::triangle_up : Shape::triangle_down,
                 Role::off_scale_mark,
                 off_scale_tooltip(point));
    }
    end_path();
    return off_scale;
}

double clamped(double value, double low, double high) { return std::max(low, std::min(high, value)); }

void lay_out_curve(const ChartLayer& layer, const XAxis& x, const YAxis& y, Layout& layout) {
    ScenePath line;
    line.role = Role::curve_line;
    line.series = layer.series;
    ScenePath band;
    band.role = Role::curve_band;
    band.closed = true;
    std::vector<ScenePoint> lower;
    // A curve is held at the plot's edge and not broken there. NaN and values without a logarithm
    // are dealt with first; the value is clamped before y_of, so the logarithm sees only the
    // axis's range, and the pixel again for rounding.
    auto y_clamped = [&](double value) {
        if (std::isnan(value) || (y.log && value <= 0.0)) return y.bottom;
        if (std::isinf(value)) return value > 0.0 ? y.top : y.bottom;
        return clamped(y_of(y, clamped(value, y.low, y.high)), y.top, y.bottom);
    };
    const bool range = layer.kind == LayerKind::range;
    for (const CurvePoint& point : layer.curve) {
        // A range layer draws no line, so its value may be NaN; for a curve such a point is left
        // out altogether.
        if (!on_axis(x, point.exceedance) || (std::isnan(point.value) && !range)) continue;
        const double px = x_of(x, point.exceedance);
        if (!range) line.points.push_back({px, y_clamped(point.value)});
        // Tested after the line's point is added: where only the band is unknown, the line goes
        // on.
        if (std::isnan(point.lower) || std::isnan(point.upper)) continue;
        band.points.push_back({px, y_clamped(point.upper)});
        lower.push_back({px, y_clamped(point.lower)});
    }
    // The outline runs along the upper edge and back along the lower one, so three points give six
    // corners in order around the area. One point alone gives two corners and is not drawn. The
    // band goes into the paths ahead of its line.
    band.points.insert(band.points.end(), lower.rbegin(), lower.rend());
    if (band.points.size() > 2) layout.scene.paths.push_back(band);
    add_polyline(line, layout);
}

// --- the dependable levels

struct LevelPlace {
    double x = 0.0;
    double y = 0.0;
    bool shown = false;
};

std::vector<LevelPlace> lay_out_levels(const ChartModel& model, const XAxis& x, const YAxis& y, Layout& layout) {
    std::vector<LevelPlace> places;
    for (const ChartLevel& level : model.levels) {
        LevelPlace at;
        // A level without a place still gets an entry, since label_levels uses the same index for
        // places and levels. y_of and x_of are called only when all three conditions hold.
        at.shown = level.inside && on_axis(x, level.level) && on_scale(y, level.total);
        if (at.shown) {
            at.x = x_of(x, level.level);
            at.y = y_of(y, level.total);
            // The guide stops 5.5 short of the diamond's centre and is left out when that would
            // put its end at or left of the axis.
            if (at.x - mark_radius - 2.0 > layout.scene.plot.left)
                add_line(layout, layout.scene.plot.left, at.y, at.x - mark_radius - 2.0, at.y, Role::guide);
            std::string tooltip = shortest_number(level.level) + " %: " + level.total_text;
            if (level.has_year) append_format(tooltip, " (year %d)", static_cast<int>(level.year));
            add_mark(layout, at.x, at.y, Shape::diamond, Role::level_mark, tooltip);
        }
        places.push_back(at);
    }
    return places;
}

// Tries positions around a mark in turn, nearest first.
void label_mark(Layout& layout, double x, double y, const std::string& text) {
    // Each candidate is tested against marks, strokes, guides and texts, and has to lie within the
    // plot; the first that passes is used, and with none the mark stays unlabelled. The first one
    // starts 7 to the right, where a box widened by 2 begins at the edge of the mark's obstacle of
    // 5. Further ones lie up to 44 below and 34 above.
    struct Offset {
        double dx;
        double dy;
        Anchor anchor;
    };
    constexpr Offset offsets[] = {
        {7.0, 4.0, Anchor::start},
        {0.0, 17.0, Anchor::middle},
        {0.0, -8.0, Anchor::middle},
        {-7.0, 4.0, Anchor::end},
        {6.0, 16.0, Anchor::start},
        {-6.0, 16.0, Anchor::end},
        {6.0, -7.0, Anchor::start},
        {-6.0, -7.0, Anchor::end},
        {0.0, 30.0, Anchor::middle},
        {0.0, -21.0, Anchor::middle},
        {12.0, 30.0, Anchor::start},
        {-12.0, 30.0, Anchor::end},
        {0.0, 44.0, Anchor::middle},
        {12.0, -20.0, Anchor::start},
        {-12.0, -20.0, Anchor::end},
        {0.0, -34.0, Anchor::middle},
    };
    for (const Offset& offset : offsets) {
        if (place(layout,
                  make_text(x + offset.dx, y + offset.dy, text, Role::label, offset.anchor),
                  layout.scene.plot,
                  true))
            return;
    }
}

// A separate pass after lay_out_levels, because by then the guides and diamonds of all levels are
// known; labelling each level at once could put a text where a later guide runs.
void label_levels(const ChartModel& model, const std::vector<LevelPlace>& places, Layout& layout) {
    for (std::size_t q = 0; q < places.size(); ++q) {
        if (places[q].shown)
            label_mark(layout, places[q].x, places[q].y, shortest_number(model.levels[q].level) + " %");
    }
}

// Goes backwards from the last point, the driest, so that it gets the first choice of place. With
// two points and three to label, the lower limit is max(0, -1) = 0 and both are tried. lay_out
// makes sure beforehand that the first layer exists and is the record.
void label_driest(const ChartModel& model, const XAxis& x, const YAxis& y, Layout& layout) {
    const ChartLayer& record = model.layers.front();
    const auto count = static_cast<std::int32_t>(record.points.size());
    for (std::int32_t k = count - 1; k >= std::max(0, count - model.driest_labelled); --k) {
        const ChartPoint& point = record.points[static_cast<std::size_t>(k)];
        if (!on_axis(x, point.exceedance) || !on_scale(y, point.value)) continue;
        char year[16];
        static_cast<void>(std::snprintf(year, sizeof year, "%d", static_cast<int>(point.year)));
        label_mark(layout, x_of(x, point.exceedance), y_of(y, point.value), year);
    }
}

// --- below the plot: the legend, the table, the caption

struct LegendEntry {
    Role line = Role::background;  // background: no line
    Role mark = Role::background;  // background: no mark
    Shape shape = Shape::circle;
    std::string text;
    std::int32_t series = no_series;
};

bool layer_has_band(const ChartLayer& layer) {
    return std::ranges::any_of(
        layer.curve, [](const CurvePoint& point) { return !std::isnan(point.lower) && !std::isnan(point.upper); });
}

// The entries follow the order of the layers, then come the two kinds of mark that belong to no
// layer. The one for values off the scale appears only when lay_out_record met such a point.
std::vector<LegendEntry> legend_entries(const ChartModel& model, bool off_scale) {
    std::vector<LegendEntry> entries;
    for (const ChartLayer& layer : model.layers) {
        if (layer.kind == LayerKind::record) {
            entries.push_back({Role::record_line, Role::record_mark, Shape::circle, layer.legend});
        } else if (layer.kind == LayerKind::range) {
            entries.push_back({Role::background, Role::curve_band, Shape::square, layer.legend});
        } else if (layer_has_band(layer)) {
            entries.push_back({Role::curve_line, Role::curve_band, Shape::square, layer.legend, layer.series});
        } else {
            entries.push_back({Role::curve_line, Role::background, Shape::square, layer.legend, layer.series});
        }
    }
    if (off_scale)
        entries.push_back({Role::background, Role::off_scale_mark, Shape::triangle_up, "off the scale, at its edge"});
    if (!model.levels.empty())
        entries.push_back({Role::guide, Role::level_mark, Shape::diamond, "dependable value at level q"});
    return entries;
}

double lay_out_legend(const std::vector<LegendEntry>& entries, double top, Layout& layout) {
    constexpr double sample = 26.0;
    const double right = layout.scene.width - margin;
    double x = margin;
    double y = top + 12.0;
    for (const LegendEntry& entry : entries) {
        const double width = sample + 6.0 + text_width(entry.text, text_size);
        // The first entry of a row is not moved on, however long it is; otherwise an over-long one
        // would leave an empty row. Its text is cut to the room left. An entry of 28 characters
        // takes 26 + 6 + 208.32, so the next begins at 274.32.
        if (x > margin && x + width > right) {
            x = margin;
            y += line_height + 2.0;
        }
        const double middle = y - 4.0;
        if (entry.line != Role::background) {
            add_line(layout, x, middle, x + sample, middle, entry.line);
            // add_line takes no series, but it appends the line to the scene at once, so the last
            // line is the sample just drawn.
            layout.scene.lines.back().series = entry.series;
        }
        if (entry.mark == Role::curve_band) {
            layout.scene.paths.push_back(
                {{{x, middle - 5.0}, {x + sample, middle - 5.0}, {x + sample, middle + 5.0}, {x, middle + 5.0}},
                 true,
                 Role::curve_band});
        } else if (entry.mark != Role::background) {
            // Pushed directly and not through add_mark, since nothing placed later has to avoid
            // the legend's marks.
            layout.scene.marks.push_back({x + sample / 2.0, middle, entry.shape, entry.mark, "legend: " + entry.text});
        }
        layout.scene.texts.push_back(make_text(x + sample + 6.0,
                                               y,
                                               fitted(entry.text, text_size, right - x - sample - 6.0),
                                               Role::legend_text,
                                               Anchor::start));
        x += width + 18.0;
    }
    return y + 8.0;
}

constexpr std::size_t table_columns = 5;

struct TableRow {
    std::string cells[table_columns];
};

double lay_out_table(const ChartModel& model, double top, Layout& layout) {
    // Returning `top` unchanged lets the caption move up into the table's place.
    if (model.levels.empty() || !model.level_table) return top;
    std::vector<TableRow> rows;
    rows.push_back({{"q", "year", "its value", "at q", "T (years)"}});
    for (const ChartLevel& level : model.levels) {
        TableRow row;
        row.cells[0] = shortest_number(level.level) + " %";
        row.cells[1] = level.has_year ? std::to_string(level.year) : "\xE2\x80\x93";
        row.cells[2] = level.has_year ? level.year_total : "\xE2\x80\x93";
        row.cells[3] = level.inside ? level.total_text : std::string("outside");
        char period[32];
        static_cast<void>(std::snprintf(period, sizeof period, "%.1f", dry_return_period_years(level.level)));
        // At 100 percent the return period 100 / (100 - q) would divide by zero, so a dash stands
        // there.
        row.cells[4] = level.level < 100.0 ? period : "\xE2\x80\x93";
        rows.push_back(row);
    }
    double widths[table_columns] = {};
    for (const TableRow& row : rows)
        for (std::size_t c = 0; c < table_columns; ++c)
            widths[c] = std::max(widths[c], text_width(row.cells[c], text_size));
    constexpr double gap = 14.0;
    double group = 0.0;
    for (std::size_t c = 0; c < table_columns; ++c) group += widths[c] + (c > 0 ? gap : 0.0);
    const double available = layout.scene.width - 2.0 * margin;
    // n groups need n times their width and n - 1 gaps of 28, so n is the whole part of (608 + 28)
    // / (group + 28). A group 250 wide gives 2.29, thus two side by side. There is one group even
    // when it is too wide.
    const auto groups =
        static_cast<std::size_t>(std::max(1.0, std::floor((available + 2.0 * gap) / (group + 2.0 * gap))));
    const std::size_t levels = rows.size() - 1;
    // Rounded up, so five levels in two groups stand as three and two.
    const std::size_t per_group = (levels + groups - 1) / groups;
    double y = top + 14.0;
    layout.scene.texts.push_back(make_text(margin,
                                           y,
                                           "Dependable years and values at level q; T: dry return period at q",
                                           Role::table_head,
                                           Anchor::start));
    y += line_height + 4.0;
    // The second condition stops before an empty group: four levels for three groups give two
    // each, and the third would start past the end.
    for (std::size_t g = 0; g < groups && g * per_group < levels; ++g) {
        const double left = margin + static_cast<double>(g) * (group + 2.0 * gap);
        // Numbers are right-aligned in their columns, as in the text report.
        double ends[table_columns] = {};
        // Starts one gap to the left, which the first column's own gap takes back, so that column
        // ends at `left` plus its width.
        double end = left - gap;
        for (std::size_t c = 0; c < table_columns; ++c) {
            end += gap + widths[c];
            ends[c] = end;
        }
        // Row 0 is the heading and is repeated over each group. With five levels and three per
        // group, the second group writes the heading and then rows 4 and 5.
        for (std::size_t r = 0; r <= per_group && g * per_group + r <= levels; ++r) {
            const std::size_t index = r == 0 ? 0 : g * per_group + r;
            const double row_y = y + static_cast<double>(r) * line_height;
            for (std::size_t c = 0; c < table_columns; ++c) {
                layout.scene.texts.push_back(make_text(
                    ends[c], row_y, rows[index].cells[c], r == 0 ? Role::table_head : Role::table_text, Anchor::end));
            }
        }
    }
    // Uses `per_group`, the height of the first and fullest group.
    return y + static_cast<double>(per_group) * line_height + 4.0;
}

double lay_out_caption(const ChartModel& model, double top, Layout& layout) {
    double y = top + 14.0;
    for (const std::string& line : wrapped(caption_of(model), text_size, layout.scene.width - 2.0 * margin)) {
        layout.scene.texts.push_back(make_text(margin, y, line, Role::caption, Anchor::start));
        y += line_height;
    }
    return y;
}

}  // namespace

// A vertical text runs upwards from its start: its ascent lies to the left of x, its descent to
// the right, and the offset along the text is taken off y. Anchored in the middle, it reaches half
// its width above and below y.
Box text_box(const SceneText& text) noexcept {
    const double width = text_width(text.text, text.size);
    const double start = text.anchor == Anchor::start ? 0.0 : text.anchor == Anchor::middle ? -width / 2.0 : -width;
    const double ascent = text_ascent_em * text.size;
    const double descent = text_descent_em * text.size;
    if (text.vertical) return {text.x - ascent, text.y - start - width, text.x + descent, text.y - start};
    return {text.x + start, text.y - ascent, text.x + start + width, text.y + descent};
}

// Strict comparisons: boxes that only share an edge do not meet.
bool boxes_meet(const Box& a, const Box& b) noexcept {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool line_meets_box(const SceneLine& line, const Box& box) noexcept {
    // Liang-Barsky: the part of the segment within the box, if any.
    const double dx = line.x2 - line.x1;
    // For each side, p tells the direction of travel and q the distance to it; a line parallel to
    // a side and outside it cannot meet the box. From (0, 5) to (10, 5) against a box from 4 to 6
    // across and 0 to 10 down, it enters at 0.4 and leaves at 0.6. Touching the box counts as
    // meeting it, unlike with two boxes.
    const double dy = line.y2 - line.y1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {line.x1 - box.left, box.right - line.x1, line.y1 - box.top, box.bottom - line.y1};
    double enter = 0.0;
    double leave = 1.0;
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0.0) {
            if (q[k] < 0.0) return false;
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0.0) {
            enter = std::max(enter, t);
        } else {
            leave = std::min(leave, t);
        }
    }
    return enter <= leave;
}

Scene lay_out(const ChartModel& model) {
    Layout layout;
    Scene& scene = layout.scene;
    scene.width = chart_width;
    scene.title = title_of(model);
    scene.description = description_of(model);
    const bool periods = model.return_periods && model.categories.empty();
    // The upper axis with its title needs 36 more above the plot; a category chart does without
    // it.
    const double plot_top = periods ? 96.0 : 60.0;
    // The value axis comes first: its labels decide the plot's left edge, which the x axis needs
    // in turn. The vertical extent is fixed, so it can be built without the horizontal one.
    YAxis y = y_axis(model, plot_top, plot_top + plot_height);
    // The margin, the turned title with a gap, the widest label, then the tick and its gap: 44
    // plus the label, or 73.76 for labels of four characters.
    const double plot_left = margin + line_height + 4.0 + widest_value_label(y) + tick_length + 3.0;
    scene.plot = {plot_left, plot_top, chart_width - 28.0, plot_top + plot_height};
    const XAxis x = x_axis(model, scene.plot.left, scene.plot.right);

    lay_out_titles(model, layout);
    lay_out_value_title(model, scene.plot, layout);
    lay_out_y_ticks(y, scene.plot, layout);
    if (x.categories > 0) {
        lay_out_categories(model, x, scene.plot, layout);
    } else {
        lay_out_x_ticks(x, scene.plot, layout);
    }
    if (periods) lay_out_return_periods(x, scene.plot, layout);
    bool off_scale = false;
    for (const ChartLayer& layer : model.layers) {
        // The call stands before the `||`, so each record layer is drawn even after one has
        // already reported a value off the scale.
        if (layer.kind == LayerKind::record) off_scale = lay_out_record(layer, x, y, layout) || off_scale;
        if (layer.kind != LayerKind::record) lay_out_curve(layer, x, y, layout);
    }
    // Levels come after the layers, so that their labels and those of the driest years see the
    // marks and strokes of all of them. The levels are labelled first and so have precedence over
    // the years.
    const std::vector<LevelPlace> places = lay_out_levels(model, x, y, layout);
    label_levels(model, places, layout);
    if (!model.layers.empty() && model.layers.front().kind == LayerKind::record) label_driest(model, x, y, layout);
    if (model.n == 0)
        place(layout,
              make_text((scene.plot.left + scene.plot.right) / 2.0,
                        (scene.plot.top + scene.plot.bottom) / 2.0,
                        "no years",
                        Role::label,
                        Anchor::middle),
              scene.plot,
              true);

    // Leaves room for the tick labels and the axis title, whose baseline is 36 below the plot.
    // From here on each part returns where it ends and the next begins there.
    double bottom = scene.plot.bottom + tick_length + 40.0;
    bottom = lay_out_legend(legend_entries(model, off_scale), bottom, layout);
    bottom = lay_out_table(model, bottom, layout);
    bottom = lay_out_caption(model, bottom, layout);
    // The height is known only now, since the legend's rows, the table and the caption's lines all
    // depend on the model.
    scene.height = std::ceil(bottom);
    return scene;
}

}  // namespace kolv::report
