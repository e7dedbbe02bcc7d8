// The monthly charts, SVG 1.1: the dependable flow of each month (one line
// per level, the mean dashed, the range from the lowest to the highest value
// shaded), and the flow-duration curve of all months on a normal-probability
// exceedance axis against a log flow axis.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "report/monthly.h"
#include "report/writing.h"

namespace kolv::report {
namespace {

constexpr double width = 720.0;
constexpr double height = 450.0;
constexpr double left = 80.0;
constexpr double right = 150.0;  // room for the legend
constexpr double top = 50.0;
constexpr double bottom = 60.0;
// Leaves a plot of 490 by 340: 720 less 80 and 150, and 450 less 50 and 60. Its left edge is x =
// 80 and its lower edge is y = 390.
constexpr double plot_width = width - left - right;
constexpr double plot_height = height - top - bottom;

constexpr const char* short_month_names[months] = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* level_colours[] = {"#1f5fa8", "#b03030", "#2e8b57", "#8a2be2", "#d2691e", "#008b8b"};

// --- the normal-probability axis

// Φ⁻¹(p) by Acklam's rational approximation, refined by one Halley step on
// erfc: about 1e-15 relative, far below a pixel.
double normal_quantile(double p) {
    constexpr double a[] = {-3.969683028665376e+01,
                            2.209460984245205e+02,
                            -2.759285104469687e+02,
                            1.383577518672690e+02,
                            -3.066479806614716e+01,
                            2.506628277459239e+00};
    constexpr double b[] = {-5.447609879822406e+01,
                            1.615858368580409e+02,
                            -1.556989798598866e+02,
                            6.680131188771972e+01,
                            -1.328068155288572e+01};
    constexpr double c[] = {-7.784894002430293e-03,
                            -3.223964580411365e-01,
                            -2.400758277161838e+00,
                            -2.549732539343734e+00,
                            4.374664141464968e+00,
                            2.938163982698783e+00};
    constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00, 3.754408661907416e+00};
    // Between 0.02425 and 0.97575 the central fraction in p - 0.5 is used, outside it the tail
    // fraction in sqrt(-2 ln tail). p has to lie strictly between 0 and 1, as log(0) would give an
    // infinite q; x_of_exceedance sees to that.
    constexpr double low = 0.02425;
    double x = 0.0;
    if (p < low || p > 1.0 - low) {
        // Both tails use one formula on the smaller side, which by symmetry gives the quantile up
        // to its sign: for p = 0.99 the tail is 0.01 and the result is negated.
        const double tail = p < low ? p : 1.0 - p;
        const double q = std::sqrt(-2.0 * std::log(tail));
        const double numerator = ((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5];
        const double denominator = (((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0;
        x = p < low ? numerator / denominator : -numerator / denominator;
    } else {
        const double q = p - 0.5;
        const double r = q * q;
        const double numerator = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q;
        const double denominator = ((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0;
        x = numerator / denominator;
    }
    // 0.5 * erfc(-x / sqrt(2)) is the normal distribution function at x, so error is how far the
    // estimate misses p in probability. The factor sqrt(2 pi) * exp(x * x / 2) divides by the
    // density and turns that into a distance in x. At p = 0.5 both x and error are 0 and nothing
    // changes.
    const double error = 0.5 * std::erfc(-x / std::sqrt(2.0)) - p;
    const double u = error * std::sqrt(2.0 * M_PI) * std::exp(x * x / 2.0);
    const double step = u / (1.0 + x * u / 2.0);
    return x - step;
}

constexpr double z_range = 3.5;  // 0.023 % to 99.977 %
// write_duration_axes draws each tick without a NaN test, so each must lie on the axis. The
// outermost, 0.1 and 99.9, are at z of about -3.09 and 3.09.
constexpr double probability_ticks[] = {0.1, 1.0, 5.0, 10.0, 20.0, 30.0, 50.0, 70.0, 80.0, 90.0, 95.0, 99.0, 99.9};

// x of an exceedance percentage; NaN off the axis.
double x_of_exceedance(double percent) {
    // The negated form also turns away NaN, for which both comparisons are false. 0 and 100 have
    // no finite quantile and are refused too.
    if (!(percent > 0.0 && percent < 100.0)) return std::nan("");
    const double z = normal_quantile(percent / 100.0);
    if (std::fabs(z) > z_range) return std::nan("");
    // One unit of z takes 490 / 7 = 70 units of width. 50 % has z = 0 and lands in the middle, at
    // 80 + 245 = 325; smaller exceedances have a negative z and lie to its left.
    return left + (z + z_range) / (2.0 * z_range) * plot_width;
}

// --- the flow axes

struct LogAxis {
    int low_decade = 0;
    int high_decade = 1;
};

// The flow must be above 0 and the two decades must differ, or the logarithm or the division has
// no finite result. On an axis from decade 0 to 2, a flow of 10 has fraction 0.5 and y = 390 - 170
// = 220.
double y_of_log(double flow, const LogAxis& axis) {
    const double fraction = (std::log10(flow) - axis.low_decade) / (axis.high_decade - axis.low_decade);
    return top + plot_height - fraction * plot_height;
}

struct LinearAxis {
    double high = 1.0;
    double step = 0.2;
};

// Rounds up to 1, 2, 5 or 10 times a power of ten: 34 is 3.4 times 10 and becomes 50. rough must
// be above 0, since its logarithm is taken.
double round_step(double rough) {
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    const double fraction = rough / power;
    const double nice = fraction <= 1.0 ? 1.0 : fraction <= 2.0 ? 2.0 : fraction <= 5.0 ? 5.0 : 10.0;
    return nice * power;
}

LinearAxis linear_axis(double highest) {
    LinearAxis axis;
    // With no flow above 0 the axis stays 0 to 1 in steps of 0.2, which keeps round_step from
    // taking the logarithm of 0.
    if (!(highest > 0.0)) return axis;
    // Aims at about five steps, then lifts the top to a whole number of them: a highest flow of
    // 170 gives a rough step of 34, a step of 50 and an axis up to 200.
    axis.step = round_step(highest / 5.0);
    axis.high = std::ceil(highest / axis.step) * axis.step;
    return axis;
}

double y_of_linear(double flow, const LinearAxis& axis) { return top + plot_height - flow / axis.high * plot_height; }

// The centre of the month's twelfth of the width: column 0 is at 80 + 0.5 / 12 * 490 = 100.42. The
// column is the place in the plot, not the calendar month.
double x_of_month(std::size_t column) {
    return left + (static_cast<double>(column) + 0.5) / static_cast<double>(months) * plot_width;
}

// --- pieces

void write_frame(const FileReport& report, std::string_view what, std::string& out) {
    // Opens the svg element, which the caller must close once the rest is added. Later shapes
    // paint over earlier ones, so the white background has to come first.
    append_format(out,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"%.0f\" height=\"%.0f\" "
                  "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\" font-size=\"12\">\n<title>",
                  width,
                  height,
                  width,
                  height);
    // The name is escaped because it may hold characters such as an ampersand; the text in what is
    // appended as it stands, so it has to be valid XML already.
    append_xml_escaped(report.name, out);
    out.append(": ").append(what);
    out.append("</title>\n<rect x=\"0\" y=\"0\" width=\"100%\" height=\"100%\" fill=\"white\"/>\n");
    append_format(out, "<text x=\"%.1f\" y=\"24\" text-anchor=\"middle\" font-size=\"16\">", left + plot_width / 2.0);
    append_xml_escaped(report.name, out);
    out.append(": ").append(what).append("</text>\n");
    append_format(out,
                  "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"none\" stroke=\"black\"/>\n",
                  left,
                  top,
                  plot_width,
                  plot_height);
}

void write_axis_title(std::string_view x_title, std::string_view y_title, std::string& out) {
    append_format(out,
                  "<text x=\"%.2f\" y=\"%.2f\" text-anchor=\"middle\">%.*s</text>\n",
                  left + plot_width / 2.0,
                  height - 14.0,
                  static_cast<int>(x_title.size()),
                  x_title.data());
    append_format(out,
                  "<text transform=\"translate(18 %.2f) rotate(-90)\" text-anchor=\"middle\">%.*s</text>\n",
                  top + plot_height / 2.0,
                  static_cast<int>(y_title.size()),
                  y_title.data());
}

void write_legend_entry(
    std::size_t row, const char* colour, const char* dash, std::string_view label, std::string& out) {
    // Rows are 18 apart: row 0 is at y = 60, row 1 at 78. dash is a whole attribute with its
    // leading space, or an empty string for a solid line.
    const double y = top + 10.0 + 18.0 * static_cast<double>(row);
    const double x = left + plot_width + 12.0;
    append_format(out,
                  "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"%s\" stroke-width=\"2\"%s/>\n",
                  x,
                  y,
                  x + 24.0,
                  y,
                  colour,
                  dash);
    append_format(out,
                  "<text x=\"%.2f\" y=\"%.2f\">%.*s</text>\n",
                  x + 30.0,
                  y + 4.0,
                  static_cast<int>(label.size()),
                  label.data());
}

std::string level_label(double level) {
    char percent[32];
    format_level(level, percent);
    return std::string("Q").append(percent);
}

void write_month_axes(const LinearAxis& axis, std::int32_t year_start, std::string& out) {
    out.append("<g text-anchor=\"middle\">\n");
    for (std::size_t column = 0; column < months; ++column) {
        // Column 0 is the month the year starts with, so the labels follow year_start. The shapes
        // take the index in table.each as their column, so the table has to be in that order too.
        const std::int32_t month = calendar_month_of(static_cast<std::int32_t>(column), year_start);
        append_format(out,
                      "<text x=\"%.2f\" y=\"%.2f\">%s</text>\n",
                      x_of_month(column),
                      top + plot_height + 19.0,
                      short_month_names[month - 1]);
    }
    out.append("</g>\n<g text-anchor=\"end\">\n");
    // Rounded, not truncated, because the quotient can come out just under a whole number and the
    // topmost line would then be lost.
    const int ticks = static_cast<int>(std::lround(axis.high / axis.step));
    // Just enough decimals to show the step: 0.2 has a logarithm of about -0.7, floored to -1, so
    // one decimal; 0.05 gives two and 50 gives none.
    const int decimals = axis.step >= 1.0 ? 0 : static_cast<int>(-std::floor(std::log10(axis.step)));
    for (int k = 0; k <= ticks; ++k) {
        const double value = k * axis.step;
        const double y = y_of_linear(value, axis);
        append_format(out,
                      "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#dddddd\"/>\n"
                      "<text x=\"%.2f\" y=\"%.2f\">%.*f</text>\n",
                      left,
                      y,
                      left + plot_width,
                      y,
                      left - 8.0,
                      y + 4.0,
                      decimals,
                      value);
    }
    out.append("</g>\n");
}

// One closed outline: the maxima from left to right, then the minima back from right to left.
// Months without values are skipped both ways, so the shading runs straight between their
// neighbours.
void write_range(const MonthlyTable& table, const LinearAxis& axis, std::string& out) {
    out.append("<polygon fill=\"#cfe0f3\" stroke=\"none\" points=\"");
    bool first = true;
    for (std::size_t column = 0; column < months; ++column) {
        if (table.each[column].n == 0) continue;
        append_format(
            out, "%s%.2f,%.2f", first ? "" : " ", x_of_month(column), y_of_linear(table.each[column].maximum, axis));
        first = false;
    }
    // The comparison sees the value before the decrement, so the body runs for 11 down to 0. A
    // test of column >= 0 would never end, as the type is unsigned.
    for (std::size_t column = months; column-- > 0;) {
        if (table.each[column].n == 0) continue;
        append_format(out, " %.2f,%.2f", x_of_month(column), y_of_linear(table.each[column].minimum, axis));
    }
    out.append("\"/>\n");
}

void write_month_line(const MonthlyTable& table,
                      std::int32_t level,
                      const char* colour,
                      const char* dash,
                      const LinearAxis& axis,
                      std::string& out) {
    append_format(out, "<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"2\"%s points=\"", colour, dash);
    bool first = true;
    for (std::size_t column = 0; column < months; ++column) {
        const MonthStatistics& month = table.each[column];
        // A negative level asks for the mean, any other is an index into month.dependable. A month
        // that lacks the value adds no point, and the line joins the months on either side.
        const bool has = level < 0 ? month.n > 0 : month.dependable[level].inside;
        if (!has) continue;
        const double flow = level < 0 ? month.mean : month.dependable[level].total;
        append_format(out, "%s%.2f,%.2f", first ? "" : " ", x_of_month(column), y_of_linear(flow, axis));
        first = false;
    }
    out.append("\"/>\n");
}

double highest_flow(const MonthlyTable& table) {
    double highest = 0.0;
    for (const MonthStatistics& month : table.each) {
        if (month.n > 0 && std::isfinite(month.maximum)) highest = std::max(highest, month.maximum);
    }
    return highest;
}

LogAxis log_axis(const RankedValues& all) {
    LogAxis axis;
    double low = 0.0;
    double high = 0.0;
    for (std::int32_t k = 0; k < all.n; ++k) {
        const auto flow = static_cast<double>(all.values[k].total);
        if (!(flow > 0.0)) continue;
        low = low == 0.0 ? flow : std::min(low, flow);
        high = std::max(high, flow);
    }
    if (high == 0.0) return axis;
    axis.low_decade = static_cast<int>(std::floor(std::log10(low)));
    // Flows from 35 to 2300 give decades 1 to 4. The + 1 matters when all flows are the same power
    // of ten: 100 alone would give 2 and 2, and y_of_log would divide by 0.
    axis.high_decade = std::max(axis.low_decade + 1, static_cast<int>(std::ceil(std::log10(high))));
    return axis;
}

void write_duration_axes(const LogAxis& axis, std::string& out) {
    out.append("<g text-anchor=\"middle\">\n");
    for (const double percent : probability_ticks) {
        const double x = x_of_exceedance(percent);
        char label[32];
        format_level(percent, label);
        append_format(out,
                      "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#dddddd\"/>\n"
                      "<text x=\"%.2f\" y=\"%.2f\">%s</text>\n",
                      x,
                      top,
                      x,
                      top + plot_height,
                      x,
                      top + plot_height + 19.0,
                      label);
    }
    out.append("</g>\n<g text-anchor=\"end\">\n");
    for (int decade = axis.low_decade; decade <= axis.high_decade; ++decade) {
        const double y = y_of_log(std::pow(10.0, decade), axis);
        append_format(out,
                      "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#dddddd\"/>\n"
                      "<text x=\"%.2f\" y=\"%.2f\">%g</text>\n",
                      left,
                      y,
                      left + plot_width,
                      y,
                      left - 8.0,
                      y + 4.0,
                      std::pow(10.0, decade));
    }
    out.append("</g>\n");
}

// The curve through every value above 0 that the axis reaches.
std::int32_t write_duration_line(const RankedValues& all, const LogAxis& axis, std::string& out) {
    std::int32_t not_shown = 0;
    out.append("<polyline fill=\"none\" stroke=\"#1f5fa8\" stroke-width=\"1.5\" points=\"");
    bool first = true;
    for (std::int32_t k = 0; k < all.n; ++k) {
        const auto flow = static_cast<double>(all.values[k].total);
        const double x = x_of_exceedance(all.values[k].exceedance);
        // A flow of 0 has no logarithm and a NaN x has no place on the axis, so such values are
        // left out of the line but counted; write_duration_svg puts the count on the chart.
        if (!(flow > 0.0) || std::isnan(x)) {
            ++not_shown;
            continue;
        }
        append_format(out, "%s%.2f,%.2f", first ? "" : " ", x, y_of_log(flow, axis));
        first = false;
    }
    out.append("\"/>\n");
    return not_shown;
}

void write_duration_guides(const DurationCurve& curve, const Options& options, const LogAxis& axis, std::string& out) {
    out.append("<g stroke=\"#b03030\" stroke-dasharray=\"4 3\">\n");
    for (std::int32_t q = 0; q < options.level_count; ++q) {
        const double x = x_of_exceedance(options.levels[q]);
        if (std::isnan(x)) continue;
        append_format(out, "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n", x, top, x, top + plot_height);
    }
    out.append("</g>\n<g fill=\"#b03030\">\n");
    std::size_t row = 0;
    for (std::int32_t k = 0; k < curve.point_count; ++k) {
        const Dependable& point = curve.points[k];
        // Only curve points whose level is in options.levels are marked and listed. The comparison
        // is exact, so both sides must carry the very same double.
        if (std::find(options.levels, options.levels + options.level_count, point.level) ==
            options.levels + options.level_count) {
            continue;
        }
        const double x = x_of_exceedance(point.level);
        // The mark needs a place on both axes, hence a flow above 0. The line of text below is
        // written even when the mark is not, with a hyphen for a point that is not inside.
        if (point.inside && point.total > 0.0 && !std::isnan(x)) {
            append_format(out, "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"4\"/>\n", x, y_of_log(point.total, axis));
        }
        char flow[400] = "-";
        if (point.inside) std::snprintf(flow, sizeof flow, "%.2f", point.total);
        append_format(out,
                      "<text x=\"%.2f\" y=\"%.2f\">%s = %s</text>\n",
                      left + plot_width + 12.0,
                      top + 10.0 + 18.0 * static_cast<double>(row++),
                      level_label(point.level).c_str(),
                      flow);
    }
    out.append("</g>\n");
}

}  // namespace

void write_monthly_svg(const FileReport& report, const Options& options, std::string& out) {
    const MonthlyTable& table = report.monthly->table;
    const LinearAxis axis = linear_axis(highest_flow(table));
    write_frame(report, "monthly dependable flows", out);
    write_month_axes(axis, options.year_start, out);
    write_axis_title("month", "flow", out);
    // Written before the lines, so that the shading lies behind them; all of them share one axis
    // and so one scale.
    write_range(table, axis, out);
    write_month_line(table, -1, "#555555", " stroke-dasharray=\"6 4\"", axis, out);
    std::size_t row = 0;
    // The swatch spans y = 55 to 65, centred on 60, where row 0 of the legend stands. The
    // increment after it leaves that row to the range and puts the mean on row 1.
    append_format(out,
                  "<rect x=\"%.2f\" y=\"%.2f\" width=\"24\" height=\"10\" fill=\"#cfe0f3\"/>\n",
                  left + plot_width + 12.0,
                  top + 5.0);
    append_format(out, "<text x=\"%.2f\" y=\"%.2f\">lowest-highest</text>\n", left + plot_width + 42.0, top + 14.0);
    ++row;
    write_legend_entry(row++, "#555555", " stroke-dasharray=\"6 4\"", "mean", out);
    for (std::int32_t q = 0; q < options.level_count; ++q) {
        const char* colour = level_colours[static_cast<std::size_t>(q) % std::size(level_colours)];
        write_month_line(table, q, colour, "", axis, out);
        // Twenty rows end at y = 60 + 19 * 18 = 402. The range and the mean take two of them, so
        // the first 18 levels get an entry; the lines of further levels are still drawn.
        if (row < 20) write_legend_entry(row++, colour, "", level_label(options.levels[q]), out);
    }
    out.append("</svg>\n");
}

void write_duration_svg(const FileReport& report, const Options& options, std::string& out) {
    const MonthlyReport& monthly = *report.monthly;
    const LogAxis axis = log_axis(monthly.all);
    write_frame(report, "flow duration", out);
    write_duration_axes(axis, out);
    write_axis_title("exceedance probability (%), normal scale", "flow (log scale)", out);
    const std::int32_t not_shown = write_duration_line(monthly.all, axis, out);
    write_duration_guides(monthly.curve, options, axis, out);
    if (not_shown > 0) {
        append_format(out,
                      "<text x=\"%.2f\" y=\"%.2f\">%d values of 0 or off the axis not drawn</text>\n",
                      left + 6.0,
                      top + plot_height - 8.0,
                      static_cast<int>(not_shown));
    }
    out.append("</svg>\n");
}

}  // namespace kolv::report
