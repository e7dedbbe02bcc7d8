/*
 * Builds one HTML page in two stages. For each flow file a section is written as finished markup
 * into the page's section text, and an entry with its id, title and outcome is added to the
 * contents. The page itself is written last, because its heading and contents list stand before
 * the sections but depend on how many there are; it then copies the sections in unchanged. Markup
 * is written through calls that open, fill and finish elements, so every start needs its finish in
 * the reverse order.
 */
#include "report/html.h"

#include <cmath>

#include "report/chart.h"
#include "report/fit_report.h"
#include "report/markup.h"
#include "report/monthly.h"
#include "report/writing.h"

namespace kolv::report {
namespace {

// Copied unescaped into the page's style element, so it must hold nothing that could end that
// element. In print each section starts a new page except the first, which already follows the
// break after the contents.
constexpr std::string_view style_sheet =
    "body{font-family:'DejaVu Sans',Verdana,Arial,sans-serif;color:#000;background:#fff;"
    "max-width:46em;margin:1.5em auto;padding:0 1em;line-height:1.4}"
    "h1{font-size:1.5em}h2{font-size:1.25em;border-bottom:1px solid #888;margin-top:2em}h3{font-size:1em}"
    "table{border-collapse:collapse;margin:.5em 0}"
    "th,td{padding:.15em .7em;border-bottom:1px solid #ddd;text-align:right;vertical-align:top}"
    "th{text-align:left}td.words{text-align:left}caption{text-align:left;font-weight:bold}"
    "pre{background:#f4f4f4;padding:.5em;white-space:pre-wrap}"
    "figure{margin:1em 0}figure svg{max-width:100%;height:auto}"
    ".failed{color:#a00}"
    "@media print{body{max-width:none;margin:0}nav{break-after:page}"
    "section{break-before:page}section:first-of-type{break-before:auto}"
    "h2{margin-top:0}figure{break-inside:avoid}}";

// Narrows to float and goes through the ranked total's own field, so that a mean or median reads
// in the same form as the years' totals beside it.
std::string total_text(double total) {
    char field[total_field_width];
    edit_ranked_total(static_cast<float>(total), field);
    return std::string(trimmed_field(field));
}

std::string number(std::int32_t value) { return std::to_string(value); }

// The class matters: table cells are right-aligned by the style sheet, and only those of class
// words are left-aligned. The two finishes close the cell, then the row; element has already
// closed the heading cell.
void row(Markup& html, std::string_view name, std::string_view value) {
    start(html, "tr");
    element(html, "th", name);
    start(html, "td");
    attribute(html, "class", "words");
    text(html, value);
    finish(html);
    finish(html);
    raw(html, "\n");
}

// Years 1976 and 1977 give "1976, 1977"; a count of zero gives "none", so a row built from it is
// not left blank.
std::string years_list(const std::int16_t* years, std::int32_t count) {
    std::string list;
    for (std::int32_t k = 0; k < count; ++k) {
        if (k > 0) list.append(", ");
        list.append(std::to_string(years[k]));
    }
    return list.empty() ? "none" : list;
}

// Three decimals, or a dash where the years do not define the statistic.
std::string statistic(double value) {
    // The bytes are the UTF-8 form of an en dash, matching the charset the page declares.
    if (!std::isfinite(value)) return "\xE2\x80\x93";
    std::string text;
    append_format(text, "%.3f", value);
    return text;
}

std::string annual_value_text(const Options& options) {
    if (options.annual == Annual::mean)
        return "mean: the day-weighted mean of the monthly mean rates (February 29 days in a leap year); "
               "not kolv's ranking: the ranked file's order may differ";
    return "total: the sum of the twelve monthly values, as kolv ranks them";
}

// Needs at least one ranked year, since the driest and wettest are read as indices into the
// report's years. The span counts both ends: 1961 to 1990 is 30 years.
void write_statistics(const FileReport& report, const Options& options, Markup& html) {
    const Summary& summary = report.summary;
    const bool mean = options.annual == Annual::mean;
    const RankedYear& driest = report.years[summary.driest];
    const RankedYear& wettest = report.years[summary.wettest];
    // The period row gives the first and last year; the span is of the years ranked.
    row(html, "span, years", number(summary.last_year - summary.first_year + 1));
    row(html, mean ? "mean of the means" : "mean total", total_text(summary.mean));
    row(html, mean ? "median mean" : "median total", total_text(summary.median));
    // Tested before editing, so that an undefined deviation shows a dash like the statistics below
    // it and not the field's own text for such a value.
    row(html, "standard deviation", std::isfinite(summary.sd) ? total_text(summary.sd) : "\xE2\x80\x93");
    row(html, "coefficient of variation", statistic(summary.cv));
    row(html, "skew coefficient", statistic(summary.skew));
    row(html, "lag-1 correlation", statistic(summary.lag1));
    // Takes the text already edited for that year, trimmed of its padding, so the figure agrees
    // with the year's ranked total.
    row(html, "driest year", number(driest.year) + ": " + std::string(trimmed_field(driest.total_text)));
    row(html, "wettest year", number(wettest.year) + ": " + std::string(trimmed_field(wettest.total_text)));
}

void write_summary(const FileReport& report, const Options& options, const ChartModel& model, Markup& html) {
    start(html, "table");
    attribute(html, "class", "summary");
    raw(html, "\n");
    row(html, "file", report.name);
    row(html, "unit", options.unit != nullptr ? std::string(options.unit) : std::string("not given (--unit)"));
    row(html, "annual value", annual_value_text(options));
    row(html, "years ranked (N)", number(report.n));
    // Both years zero stands for no period at all, and the row is then left out.
    if (model.first_year != 0 || model.last_year != 0)
        row(html, "period", number(model.first_year) + "\xE2\x80\x93" + number(model.last_year));
    row(html, "gaps", model.gaps.empty() ? "none" : model.gaps);
    // With no year ranked there is no driest or wettest entry to read, so these rows are skipped
    // whole.
    if (report.n > 0) write_statistics(report, options, html);
    char a[32];
    format_a(options.position.a, a);
    row(html, "plotting position", std::string(options.position.name) + ", a = " + a);
    // A start month counts from 1 and the names from 0: a start of 10 takes entry 9. A start of 1
    // is the calendar year.
    row(html,
        "year",
        options.year_start > 1 ? std::string("water years from ") + month_names[options.year_start - 1]
                               : std::string("calendar years"));
    // Only water years can be incomplete in this sense; when they are in use the row appears even
    // if none was left out, and then says "none".
    if (options.year_start > 1)
        row(html, "water years left out, a record missing", years_list(report.incomplete, report.incomplete_count));
    finish(html);
    raw(html, "\n");
}

// Each reason a year is left out, with its years.
void write_left_out(const FileReport& report, const Options& options, Markup& html) {
    const std::vector<LeftOutGroup> groups = left_out_groups(report, options);
    element(html, "h3", "Years left out");
    // The heading is already written, so an empty list is stated under it and not passed over in
    // silence.
    if (groups.empty()) {
        element(html, "p", "none");
        raw(html, "\n");
        return;
    }
    start(html, "table");
    attribute(html, "class", "left-out");
    raw(html, "\n<thead><tr><th>why</th><th>years</th></tr></thead>\n");
    start(html, "tbody");
    for (const LeftOutGroup& group : groups) {
        start(html, "tr");
        element(html, "th", group.reason);
        start(html, "td");
        attribute(html, "class", "words");
        text(html, group.years);
        finish(html);
        finish(html);
        raw(html, "\n");
    }
    // Closes the table body, then the table. The head needed no finish because it was written raw
    // with its own end tags.
    finish(html);
    finish(html);
    raw(html, "\n");
}

// A period that is not finite leaves the text empty and comes out as a dash. By the formulas the
// page prints, a q of 80 gives 1.25 wet and 5.00 dry.
std::string period_text(double period) {
    std::string text;
    if (std::isfinite(period)) append_format(text, "%.2f", period);
    return text.empty() ? std::string("\xE2\x80\x93") : text;
}

void write_dependable(const ChartModel& model, Markup& html) {
    element(html, "h3", "Dependable years");
    element(html,
            "p",
            "The year of rank m, the smallest m with P(m) \xE2\x89\xA5 q: its own total is reached or exceeded in "
            "at least q % of years. The total at q is interpolated in P between the years whose positions "
            "enclose q. Return periods at q: wet 100 / q, dry 100 / (100 \xE2\x88\x92 q).");
    raw(html, "\n");
    start(html, "table");
    attribute(html, "class", "dependable");
    raw(html,
        "\n<thead><tr><th>q (%)</th><th>year</th><th>m</th><th>its total</th><th>total at q</th>"
        "<th>wet return period (years)</th><th>dry return period (years)</th></tr></thead>\n");
    start(html, "tbody");
    for (const ChartLevel& level : model.levels) {
        start(html, "tr");
        char q[32];
        format_level(level.level, q);
        element(html, "td", q);
        // The year and the interpolated total are decided separately: a level without a year has
        // dashes in these three cells, while the next cell depends only on whether q lies inside
        // the record.
        element(html, "td", level.has_year ? number(level.year) : std::string("\xE2\x80\x93"));
        element(html, "td", level.has_year ? number(level.m) : std::string("\xE2\x80\x93"));
        element(html, "td", level.has_year ? level.year_total : std::string("\xE2\x80\x93"));
        element(html, "td", level.inside ? level.total_text : std::string("outside the record"));
        // At q = 0 the wet period would divide by zero, and at q = 100 the dry one in the next
        // cell would, so each shows a dash there.
        element(html, "td", level.level > 0.0 ? period_text(return_period_years(level.level)) : "\xE2\x80\x93");
        element(html, "td", level.level < 100.0 ? period_text(dry_return_period_years(level.level)) : "\xE2\x80\x93");
        finish(html);
        raw(html, "\n");
    }
    finish(html);
    finish(html);
    raw(html, "\n");
}

void write_screening(const Screening& screening, Markup& html) {
    std::string findings;
    write_screening_text(screening, findings);
    // The section's own heading becomes the page's.
    const std::size_t heading_end = findings.find('\n');
    // Cuts through the first line end. A text without one is kept whole.
    if (heading_end != std::string::npos) findings.erase(0, heading_end + 1);
    element(html, "h3", "Screening");
    start(html, "pre");
    attribute(html, "class", "screening");
    // Line by line: a line end inside a text would be shown as \x0A.
    std::string_view rest = findings;
    // The search restarts on the shortened rest each time, so end is always an offset into what is
    // still unwritten.
    for (std::size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
        text(html, rest.substr(0, end));
        raw(html, "\n");
        // The extra one drops the line end itself, which was just written raw; without it the loop
        // would find the same one again and never finish.
        rest.remove_prefix(end + 1);
    }
    // What follows the last line end, empty when the findings end with one.
    text(html, rest);
    finish(html);
    raw(html, "\n");
}

// The text's section as it is: its parameters, judging table and quantiles
// keep their columns in a fixed-width block.
void write_fits(const FrequencyAnalysis& analysis, const Options& options, Markup& html) {
    std::string section;
    write_fit_text(analysis, options, section);
    // Leading line ends would show as blank lines at the top of the block.
    const std::size_t start_at = section.find_first_not_of('\n');
    if (start_at != std::string::npos) section.erase(0, start_at);
    element(html, "h3", "Frequency analysis");
    start(html, "pre");
    attribute(html, "class", "fits");
    text(html, section);
    finish(html);
    raw(html, "\n");
}

// Leaves the section element open for the caller to finish. The id comes from the number of
// entries before this one is added, so the first is file-1, and two files with the same title
// still get different ids.
void start_section(HtmlPage& page, std::string_view title, bool failed, Markup& html) {
    page.contents.push_back({"file-" + std::to_string(page.contents.size() + 1), std::string(title), failed});
    start(html, "section");
    attribute(html, "id", page.contents.back().id);
    raw(html, "\n");
    element(html, "h2", title);
    raw(html, "\n");
}

}  // namespace

// One chart model serves the title, the period and gaps, the dependable table and the chart, so
// they cannot disagree with one another.
void add_html_section(const FileReport& report, const Options& options, HtmlPage& page) {
    const ChartModel model = chart_from_report(report, options);
    Markup html{page.sections, {}, false};
    start_section(page, model.station, false, html);
    write_summary(report, options, model, html);
    write_left_out(report, options, html);
    write_dependable(model, html);
    // A null pointer means there is no frequency analysis, and its heading is left out too.
    if (report.fits != nullptr) write_fits(*report.fits, options, html);
    write_screening(report.screening, html);
    start(html, "figure");
    attribute(html, "class", "chart");
    raw(html, "\n");
    // The drawing is appended straight to the output string, so the figure's start must already be
    // written.
    write_scene_svg(lay_out(model), html.out);
    finish(html);
    raw(html, "\n");
    write_monthly_html(report, options, html);
    // Finishes the section that start_section opened.
    finish(html);
    raw(html, "\n");
}

// A failed file takes its place and number in the contents like any other, so the order of the run
// is kept.
void add_html_failure(std::string_view name, std::string_view message, HtmlPage& page) {
    Markup html{page.sections, {}, false};
    start_section(page, name, true, html);
    start(html, "p");
    attribute(html, "class", "failed");
    text(html, "Not reported: ");
    text(html, message);
    finish(html);
    finish(html);
    raw(html, "\n");
}

void write_html_page(const HtmlPage& page, std::string& out) {
    Markup html{out, {}, false};
    // Failed files are counted too: two reported and one failed make "3 flow files".
    const std::string title = "Dependable years of " + std::to_string(page.contents.size()) +
                              (page.contents.size() == 1 ? " flow file" : " flow files");
    out.append("<!DOCTYPE html>\n");
    start(html, "html");
    attribute(html, "lang", "en");
    raw(html, "\n<head>\n<meta charset=\"utf-8\"/>\n");
    // Nothing from elsewhere: a browser refuses any such load outright.
    raw(html,
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\"/>\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>\n"
        "<meta name=\"generator\" content=\"kolv-report " KOLV_VERSION "\"/>\n");
    element(html, "title", title);
    raw(html, "\n<style>");
    // Raw, because browsers do not decode escapes inside a style element.
    raw(html, style_sheet);
    raw(html, "</style>\n</head>\n");
    start(html, "body");
    raw(html, "\n");
    element(html, "h1", title);
    raw(html, "\n<nav>\n");
    element(html, "h2", "Contents");
    raw(html, "\n");
    start(html, "ol");
    raw(html, "\n");
    for (const HtmlEntry& entry : page.contents) {
        start(html, "li");
        start(html, "a");
        // Must match the id attribute given in start_section, which is why both read the same
        // entry.
        attribute(html, "href", "#" + entry.id);
        text(html, entry.title);
        finish(html);
        // Written after the link is finished, so the note stands beside it and is not part of it.
        if (entry.failed) text(html, " (not reported)");
        finish(html);
        raw(html, "\n");
    }
    finish(html);
    raw(html, "\n</nav>\n");
    // The sections are already markup; passing them through text would escape their tags.
    raw(html, page.sections);
    finish(html);
    raw(html, "\n");
    finish(html);
    out.push_back('\n');
}

}  // namespace kolv::report
