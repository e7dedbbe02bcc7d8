// The monthly sections of the HTML page: each table with its chart inline,
// the numbers written as the text report writes them.
#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "report/markup.h"
#include "report/monthly.h"
#include "report/writing.h"

namespace kolv::report {
namespace {

constexpr int flow_decimals = 2;
constexpr int cv_decimals = 3;
// Fills a cell that has no value, so that a missing flow is not read as 0. The escapes give the
// page the same bytes whatever encoding the source is read in.
constexpr const char* dash = "\xE2\x80\x93";
// Columns of a table beside its first, so that a table fits the page's width.
constexpr std::int32_t levels_per_table = 7;
// Has to divide the twelve months evenly: write_month_curves reads curves[first] to curves[first +
// 5] without a bound of its own, so a value of 5 would run past the array in the third table.
constexpr std::size_t months_per_table = 6;

// The buffer holds the longest finite double: 309 digits before the point, a sign, the point and
// three decimals are 314 characters. A longer text would be cut, not overflow.
std::string fixed(double value, int decimals) {
    char text[400];
    static_cast<void>(std::snprintf(text, sizeof text, "%.*f", decimals, value));
    return text;
}

std::string level_heading(double level) {
    char percent[32];
    format_level(level, percent);
    return std::string(percent).append(" %");
}

// The total is read only when the point is inside; a flow of 0 that is inside is still written as
// 0.00, not as the dash.
std::string flow_cell(const Dependable& point) { return point.inside ? fixed(point.total, flow_decimals) : dash; }

// Writes only the cells, the first as the row's th; the caller opens the tr before and finishes it
// after. The order of the values has to match the headings the caller gave the table.
void cells(Markup& html, std::string_view name, std::initializer_list<std::string> values) {
    element(html, "th", name);
    for (const std::string& value : values) element(html, "td", value);
}

void heading_row(Markup& html, const std::vector<std::string>& headings) {
    start(html, "tr");
    for (const std::string& heading : headings) element(html, "th", heading);
    finish(html);
    raw(html, "\n");
}

void chart_figure(const ChartModel& model, std::string_view kind, Markup& html) {
    start(html, "figure");
    attribute(html, "class", std::string("chart ").append(kind));
    raw(html, "\n");
    // The drawing goes straight into html.out, so this call has to stand between start and finish
    // to land within the figure, and after the class attribute, which belongs to the opening tag.
    write_scene_svg(lay_out(model), html.out);
    finish(html);
    raw(html, "\n");
}

std::string flagged_note(const MonthlyTable& table, const Options& options) {
    std::string note = options.unit == nullptr ? std::string("Unit: not given (--unit). ")
                                               : std::string("Unit: ").append(options.unit).append(". ");
    // year_start counts from 1, hence the - 1: 10 names month_names[9]. A year that starts in
    // month 1 is the calendar year and gets no sentence.
    if (options.year_start > 1)
        note.append("Months of the water year from ").append(month_names[options.year_start - 1]).append(". ");
    if (options.keep_flagged) {
        append_format(note, "Flagged months kept: %d.", static_cast<int>(table.flagged_kept));
    } else {
        append_format(note,
                      "Flagged months (blank, cut off, sentinel, negative) left out: %d.",
                      static_cast<int>(table.flagged_left_out));
    }
    return note;
}

void start_table(Markup& html, std::string_view kind, std::string_view caption) {
    start(html, "table");
    attribute(html, "class", kind);
    raw(html, "\n");
    element(html, "caption", caption);
    raw(html, "\n");
}

void end_table(Markup& html) {
    finish(html);
    raw(html, "\n");
}

void write_month_row(const MonthStatistics& month, Markup& html) {
    start(html, "tr");
    // With n at 0 there is no mean, minimum or maximum, so those cells and both years get the
    // dash; sd and CV go by flags of their own.
    const bool any = month.n > 0;
    cells(html,
          month_names[month.calendar_month - 1],
          {std::to_string(month.n),
           std::to_string(month.flagged_left_out + month.not_numbers),
           any ? fixed(month.mean, flow_decimals) : dash,
           month.has_sd ? fixed(month.sd, flow_decimals) : dash,
           month.has_cv ? fixed(month.cv, cv_decimals) : dash,
           any ? fixed(month.minimum, flow_decimals) : dash,
           any ? std::to_string(month.minimum_year) : dash,
           any ? fixed(month.maximum, flow_decimals) : dash,
           any ? std::to_string(month.maximum_year) : dash});
    finish(html);
    raw(html, "\n");
}

void write_monthly_table(const FileReport& report, const Options& options, Markup& html) {
    const MonthlyTable& table = report.monthly->table;
    element(html, "h3", "Monthly dependable flows");
    raw(html, "\n");
    element(html, "p", flagged_note(table, options));
    raw(html, "\n");
    start_table(html, "monthly", "Each month over the years used");
    // Ten headings for the ten cells of write_month_row, the month's name and nine values. A
    // column added here needs its value at the same place there.
    heading_row(html, {"month", "N", "left out", "mean", "sd", "CV", "minimum", "year", "maximum", "year"});
    for (const MonthStatistics& month : table.each) write_month_row(month, html);
    end_table(html);
    // Sixteen levels give three tables, with levels 0 to 6, 7 to 13 and 14 to 15; the min keeps
    // last from passing level_count. With no levels, no table is started.
    for (std::int32_t first = 0; first < options.level_count; first += levels_per_table) {
        const std::int32_t last = std::min(options.level_count, first + levels_per_table);
        start_table(html, "monthly-dependable", "The flow reached or exceeded in at least q % of the years");
        std::vector<std::string> headings = {"month"};
        for (std::int32_t q = first; q < last; ++q) headings.push_back(level_heading(options.levels[q]));
        heading_row(html, headings);
        for (const MonthStatistics& month : table.each) {
            start(html, "tr");
            element(html, "th", month_names[month.calendar_month - 1]);
            // The same q picks the heading from options.levels and the flow from month.dependable,
            // so both must hold the levels in the same order.
            for (std::int32_t q = first; q < last; ++q) element(html, "td", flow_cell(month.dependable[q]));
            finish(html);
            raw(html, "\n");
        }
        end_table(html);
    }
    chart_figure(monthly_chart(report, options), "monthly", html);
}

// Each month's curve, six months to a table, one row per exceedance.
void write_month_curves(const MonthlyReport& monthly, Markup& html) {
    const DurationCurve(&curves)[months] = monthly.month_curves;
    for (std::size_t first = 0; first < months; first += months_per_table) {
        start_table(html, "duration-months", "Each month's flow exceeded in P % of its values");
        std::vector<std::string> headings = {"exceedance"};
        std::vector<std::string> counts = {"N"};
        for (std::size_t k = first; k < first + months_per_table; ++k) {
            headings.emplace_back(month_names[curves[k].calendar_month - 1]);
            counts.push_back(std::to_string(curves[k].n));
        }
        heading_row(html, headings);
        heading_row(html, counts);
        // The rows take their number and their levels from the first month, even in the second
        // table, so all twelve curves must have the same points in the same order.
        for (std::int32_t p = 0; p < curves[0].point_count; ++p) {
            start(html, "tr");
            element(html, "th", level_heading(curves[0].points[p].level));
            for (std::size_t k = first; k < first + months_per_table; ++k)
                element(html, "td", flow_cell(curves[k].points[p]));
            finish(html);
            raw(html, "\n");
        }
        end_table(html);
    }
}

void write_duration_table(const FileReport& report, Markup& html) {
    const MonthlyReport& monthly = *report.monthly;
    element(html, "h3", "Flow duration");
    raw(html, "\n");
    std::string note;
    append_format(note,
                  "All months: N = %d, flagged left out %d, not a number %d.",
                  static_cast<int>(monthly.curve.n),
                  static_cast<int>(monthly.curve.flagged_left_out),
                  static_cast<int>(monthly.curve.not_numbers));
    element(html, "p", note);
    raw(html, "\n");
    start_table(html, "duration", "The flow exceeded in P % of the monthly values");
    heading_row(html, {"exceedance", "flow"});
    for (std::int32_t p = 0; p < monthly.curve.point_count; ++p) {
        start(html, "tr");
        cells(html, level_heading(monthly.curve.points[p].level), {flow_cell(monthly.curve.points[p])});
        finish(html);
        raw(html, "\n");
    }
    end_table(html);
    if (monthly.duration_by_month) write_month_curves(monthly, html);
}

}  // namespace

void write_monthly_html(const FileReport& report, const Options& options, Markup& html) {
    // A report without monthly results adds nothing to the page. The functions below dereference
    // report.monthly without testing it, so this check must stay first.
    if (report.monthly == nullptr) return;
    if (options.monthly) write_monthly_table(report, options, html);
    if (report.monthly->duration) {
        write_duration_table(report, html);
        chart_figure(duration_chart(report, options), "duration", html);
    }
}

}  // namespace kolv::report
