// The chart of one flow file, SVG 1.1: the annual totals against their
// exceedance probability, one marker per year and the line through them, a
// guide at each dependability level, axes with ticks at round values.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "report/report.h"
#include "report/writing.h"

namespace kolv::report {
namespace {

// The margins are taken off the drawing to give the plot area: 720 - 80 - 30 = 610 units wide and
// 450 - 50 - 60 = 340 high. Tick labels and axis titles are written into the margins at fixed
// distances, so a smaller margin needs those distances changed too.
constexpr double width = 720.0;
constexpr double height = 450.0;
constexpr double left = 80.0;
constexpr double right = 30.0;
constexpr double top = 50.0;
constexpr double bottom = 60.0;
constexpr double plot_width = width - left - right;
constexpr double plot_height = height - top - bottom;
// A target for the step, not the number of intervals drawn. A span of 110 gives a rough step of
// 22, rounded up to 50, and so three intervals from 0 to 150.
constexpr int y_intervals = 5;

// The range of the total axis, from round value to round value.
struct Axis {
    double low = 0.0;
    double high = 1.0;
    double step = 0.2;
    int decimals = 1;
};

// 1, 2 or 5 times a power of ten, at least `rough`.
double round_step(double rough) {
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    const double fraction = rough / power;
    const double nice = fraction <= 1.0 ? 1.0 : fraction <= 2.0 ? 2.0 : fraction <= 5.0 ? 5.0 : 10.0;
    return nice * power;
}

// Finds the extremes of the finite totals, then widens them to multiples of a round step.
// Infinities and NaNs are passed over, because one of them would spoil the span and with it every
// coordinate.
Axis total_axis(const FileReport& report) {
    double low = 0.0;
    double high = 0.0;
    bool any = false;
    for (std::int32_t k = 0; k < report.n; ++k) {
        const auto total = static_cast<double>(report.years[k].total);
        if (!std::isfinite(total)) continue;
        // The first finite total is compared with zero, so the low end is never above zero: totals
        // of 300 and 500 give an axis from 0, not from 300.
        low = any ? std::min(low, total) : std::min(0.0, total);
        high = any ? std::max(high, total) : total;
        any = true;
    }
    // Equal ends come from a report without finite totals or with zeros alone. The added unit
    // keeps the span above zero for the logarithm in round_step and the division in y_of: 0 to 1
    // gives a step of 0.2 and one decimal.
    if (high <= low) high = low + 1.0;
    Axis axis;
    const double span = high - low;
    axis.step = round_step(span / y_intervals);
    // Both ends move outward to multiples of the step, so the first and last ticks fall on the
    // frame and no plotted total lies outside it.
    axis.low = std::floor(low / axis.step) * axis.step;
    axis.high = std::ceil(high / axis.step) * axis.step;
    // Just enough decimals to show the step: 0.05 has a logarithm of about -1.3, whose floor is
    // -2, hence two decimals. Steps of 1 and more are whole numbers and need none.
    axis.decimals = axis.step >= 1.0 ? 0 : static_cast<int>(-std::floor(std::log10(axis.step)));
    return axis;
}

// 0 % lies at x = 80, 50 % at 385 and 100 % at 690.
double x_of(double percent) { return left + percent / 100.0 * plot_width; }

// SVG counts y downward, so the fraction is taken off the lower edge: axis.low lies at y = 390 and
// axis.high at y = 50. The two ends must differ, which total_axis sees to.
double y_of(double total, const Axis& axis) {
    const double fraction = (total - axis.low) / (axis.high - axis.low);
    return top + plot_height - fraction * plot_height;
}

// Opens the svg element and leaves it open; write_svg closes it after the last group. The white
// rectangle has to come before the other shapes, since SVG paints in document order.
void write_frame(const FileReport& report, const Options& options, std::string& out) {
    append_format(out,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"%.0f\" height=\"%.0f\" "
                  "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\" font-size=\"12\">\n",
                  width,
                  height,
                  width,
                  height);
    out.append("<title>");
    append_xml_escaped(report.name, out);
    out.append("</title>\n<rect x=\"0\" y=\"0\" width=\"100%\" height=\"100%\" fill=\"white\"/>\n");
    append_format(out, "<text x=\"%.1f\" y=\"24\" text-anchor=\"middle\" font-size=\"16\">", width / 2.0);
    // The name goes through the escaper and not through append_format, which would leave markup
    // characters as they are and cut a long name.
    append_xml_escaped(report.name, out);
    // Months count from 1 and the table from 0, so a start of 10 picks October. A start of 1 is
    // the calendar year and adds nothing to the heading.
    if (options.year_start > 1) append_format(out, " (water years from %s)", month_names[options.year_start - 1]);
    out.append("</text>\n");
}

void write_axes(const Axis& axis, std::string& out) {
    append_format(out,
                  "<g stroke=\"black\" fill=\"none\">\n<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\"/>\n",
                  left,
                  top,
                  plot_width,
                  plot_height);
    for (int percent = 0; percent <= 100; percent += 10) {
        const double x = x_of(percent);
        append_format(out,
                      "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n",
                      x,
                      top + plot_height,
                      x,
                      top + plot_height + 5.0);
    }
    // Rounded, not truncated: the quotient is a whole number in principle, but in doubles it may
    // come out just below it, and truncation would then lose the top tick.
    const int ticks = static_cast<int>(std::lround((axis.high - axis.low) / axis.step));
    for (int k = 0; k <= ticks; ++k) {
        // Each value is computed afresh from the low end, so rounding errors do not add up from
        // tick to tick.
        const double y = y_of(axis.low + k * axis.step, axis);
        append_format(out, "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n", left - 5.0, y, left, y);
    }
    out.append("</g>\n<g text-anchor=\"middle\">\n");
    // The labels need a second pass because they stand in a group of their own: the stroke of the
    // tick group would outline the letters.
    for (int percent = 0; percent <= 100; percent += 10) {
        append_format(out, "<text x=\"%.2f\" y=\"%.2f\">%d</text>\n", x_of(percent), top + plot_height + 19.0, percent);
    }
    append_format(out,
                  "<text x=\"%.2f\" y=\"%.2f\">exceedance probability (%%)</text>\n",
                  left + plot_width / 2.0,
                  height - 14.0);
    append_format(
        out, "<text transform=\"translate(18 %.2f) rotate(-90)\">annual total</text>\n</g>\n", top + plot_height / 2.0);
    out.append("<g text-anchor=\"end\">\n");
    for (int k = 0; k <= ticks; ++k) {
        const double value = axis.low + k * axis.step;
        // The value is computed as for the tick, so label and tick share one height. The 4 units
        // added to y move the baseline down to centre the figures on the tick, and the 8 units to
        // the left clear its length of 5.
        append_format(out,
                      "<text x=\"%.2f\" y=\"%.2f\">%.*f</text>\n",
                      left - 8.0,
                      y_of(value, axis) + 4.0,
                      axis.decimals,
                      value);
    }
    out.append("</g>\n");
}

// The same test as in total_axis, so each year that passes has a place on the axis. An infinite or
// NaN total would put "inf" or "nan" among the coordinates.
bool plotted(const RankedYear& year) { return std::isfinite(year.total); }

// Goes through the years twice: all points of the line first, then the markers, which are thus
// painted on top of it. With no plottable year both elements are still written, but empty.
void write_line_and_markers(const FileReport& report, const Axis& axis, std::string& out) {
    out.append("<polyline fill=\"none\" stroke=\"#1f5fa8\" stroke-width=\"1.5\" points=\"");
    bool first = true;
    for (std::int32_t k = 0; k < report.n; ++k) {
        if (!plotted(report.years[k])) continue;
        // The separator depends on what has been written, not on k, so a skipped first year leaves
        // no blank at the start of the list.
        append_format(out,
                      "%s%.2f,%.2f",
                      first ? "" : " ",
                      x_of(report.years[k].exceedance),
                      y_of(static_cast<double>(report.years[k].total), axis));
        first = false;
    }
    out.append("\"/>\n<g fill=\"#1f5fa8\">\n");
    for (std::int32_t k = 0; k < report.n; ++k) {
        const RankedYear& year = report.years[k];
        if (!plotted(year)) continue;
        // A title inside a circle is what viewers show as its tooltip. It carries the total as its
        // field text, not a number formatted anew.
        append_format(out,
                      "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"3.5\"><title>%d: ",
                      x_of(year.exceedance),
                      y_of(static_cast<double>(year.total), axis),
                      static_cast<int>(year.year));
        append_xml_escaped(trimmed_field(year.total_text), out);
        out.append("</title></circle>\n");
    }
    out.append("</g>\n");
}

void write_guides(const FileReport& report, std::string& out) {
    out.append("<g stroke=\"#b03030\" stroke-dasharray=\"4 3\">\n");
    for (std::int32_t q = 0; q < report.dependable_count; ++q) {
        const double x = x_of(report.dependable[q].level);
        append_format(out, "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n", x, top, x, top + plot_height);
    }
    out.append("</g>\n<g fill=\"#b03030\">\n");
    for (std::int32_t q = 0; q < report.dependable_count; ++q) {
        const Dependable& level = report.dependable[q];
        char percent[32];
        format_level(level.level, percent);
        // Labels stepped down one per level, so that near levels do not overlap.
        const double x = x_of(level.level);
        // A label right of a guide near the right edge would run out of the drawing. At level 75
        // the guide is at x = 537.5 and the text ends at 533.5; at 50 it starts at 389.
        const bool to_left = level.level > 70.0;
        append_format(out,
                      "<text x=\"%.2f\" y=\"%.2f\" text-anchor=\"%s\">%s %%: ",
                      to_left ? x - 4.0 : x + 4.0,
                      top + 16.0 + 15.0 * q,
                      to_left ? "end" : "start",
                      percent);
        // The total is used only when `inside` is set. It is edited into the same field form as in
        // the text report, then trimmed.
        if (level.inside) {
            char total[total_field_width];
            edit_ranked_total(static_cast<float>(level.total), total);
            append_xml_escaped(trimmed_field(total), out);
        } else {
            out.append("outside the record");
        }
        out.append("</text>\n");
    }
    out.append("</g>\n");
}

}  // namespace

// One axis serves both the ticks and the markers, so they cannot disagree. The frame must come
// first, as it opens the document; the guides come last and lie over the line.
void write_svg(const FileReport& report, const Options& options, std::string& out) {
    const Axis axis = total_axis(report);
    write_frame(report, options, out);
    write_axes(axis, out);
    if (report.n == 0) {
        append_format(out,
                      "<text x=\"%.2f\" y=\"%.2f\" text-anchor=\"middle\">no years</text>\n",
                      left + plot_width / 2.0,
                      top + plot_height / 2.0);
    }
    write_line_and_markers(report, axis, out);
    write_guides(report, out);
    out.append("</svg>\n");
}

}  // namespace kolv::report
