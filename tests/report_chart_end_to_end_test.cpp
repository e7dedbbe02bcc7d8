// kolv-report's charts and HTML page as a user gets them: the built program
// on the gauge records, its SVG checked by an XML parser, a bounding-box
// test and rsvg-convert, its page loaded by headless Chromium.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/flow_records.h"
#include "support/python_check.h"
#include "support/run_report.h"

namespace fs = std::filesystem;
using test_support::flow_record;
using test_support::fresh_folder;
using test_support::read_file;
using test_support::ReportRun;
using test_support::write_file;

namespace {

const fs::path report_binary = KOLV_REPORT_BINARY;
const fs::path source_dir = KOLV_SOURCE_DIR;
const fs::path realdata_dir = KOLV_REALDATA_DIR;
const std::string python = KOLV_PYTHON3;

ReportRun report(const fs::path& folder, const std::vector<std::string>& arguments) {
    return test_support::run_program(report_binary, folder, arguments);
}

// The six gauge records and the sample flow file.
std::vector<std::string> study_files() {
    std::vector<std::string> files;
    for (const char* name : test_support::gauge_records) files.push_back((realdata_dir / name).string());
    files.push_back((source_dir / "examples" / "flow.dat").string());
    return files;
}

// Runs the chart check; a skip when it says it cannot check (exit 77).
void chart_check(const std::vector<std::string>& arguments) {
    std::string output;
    test_support::python_check(python, source_dir / "tests" / "report_chart_check.py", arguments, &output);
    if (!testing::Test::IsSkipped()) std::printf("%s", output.c_str());
}

std::string levels_list(std::size_t count) {
    // The default levels first, then those a design memo asks for.
    const char* levels[] = {"50", "75", "90", "95", "80", "99", "60", "97.5", "10"};
    std::string list;
    for (std::size_t k = 0; k < count; ++k) list += (k == 0 ? "" : ",") + std::string(levels[k]);
    return list;
}

struct ScaleCase {
    const char* scale;
    bool log;
};

// 1 to 9 levels on each scale, linear and logarithmic values: every chart
// parses, renders, keeps its texts apart and its ticks where the scale's
// function puts them.
TEST(ReportCharts, TheGaugeRecordsOnEveryScaleWithOneToNineLevels) {
    const ScaleCase cases[] = {{"normal", false}, {"gumbel", false}, {"linear", false}, {"normal", true}};
    for (const ScaleCase& scale : cases) {
        const fs::path folder = fresh_folder(scale.scale);
        std::vector<std::string> charts;
        for (std::size_t count = 1; count <= 9; ++count) {
            const std::string charts_folder = "charts-" + std::to_string(count);
            std::vector<std::string> arguments = {
                "-o", "report.txt", "-d", levels_list(count), "--chart-scale", scale.scale, "--svg", charts_folder};
            if (scale.log) arguments.emplace_back("--log");
            for (const std::string& file : study_files()) arguments.push_back(file);
            const ReportRun run = report(folder, arguments);
            ASSERT_EQ(run.status, 0) << run.err;
            charts.push_back((folder / charts_folder).string());
        }
        std::vector<std::string> check = {"charts", scale.scale};
        check.insert(check.end(), charts.begin(), charts.end());
        chart_check(check);
    }
}

// Totals down to the most negative float, infinities and NaN: each chart is
// drawn with the values off its scale marked at its edge, no coordinate
// that is not a number.
TEST(ReportCharts, TotalsOfEveryKindGiveAChart) {
    const fs::path folder = fresh_folder("hostile");
    const std::vector<std::string> zeros(11, "0");
    auto record = [&](int year, const std::string& first) {
        std::vector<std::string> months = zeros;
        months.insert(months.begin(), first);
        return flow_record(year, months) + "\r\n";
    };
    write_file(folder / "extremes.dat",
               record(1990, "-3.4E38") + record(1991, "-Inf") + record(1992, "NaN") + record(1993, "3.4E38") +
                   record(1994, "12.5") + record(1995, "Inf") + record(1996, "0") + record(1997, "-7.25"));
    for (const char* scale : {"normal", "gumbel", "linear"}) {
        for (const bool log : {false, true}) {
            const std::string charts = std::string("charts-") + scale + (log ? "-log" : "");
            std::vector<std::string> arguments = {"-o",
                                                  "report.txt",
                                                  "--chart-scale",
                                                  scale,
                                                  "--svg",
                                                  charts,
                                                  "--html",
                                                  charts + ".html",
                                                  "--monthly",
                                                  "--duration-by-month"};
            // The negative months too, on the monthly charts.
            if (log) arguments.insert(arguments.end(), {"--log", "--monthly-keep-flagged"});
            arguments.emplace_back("extremes.dat");
            const ReportRun run = report(folder, arguments);
            ASSERT_EQ(run.status, 0) << run.err;
            chart_check({"charts", scale, (folder / charts).string()});
            const std::string svg = read_file(folder / charts / "extremes.svg");
            EXPECT_NE(svg.find("off-scale-mark"), std::string::npos);
            const std::string duration = read_file(folder / charts / "extremes-duration.svg");
            EXPECT_NE(duration.find("values of 0 or below are not drawn on the logarithmic axis"), std::string::npos);
        }
    }
}

// A station name and a file name with XML's own characters and bytes that
// are not UTF-8: the chart is well-formed and shows them escaped or
// replaced.
TEST(ReportCharts, HostileNamesAreEscaped) {
    const fs::path folder = fresh_folder("names");
    const std::string flow = flow_record(1990, std::vector<std::string>(12, "1.00")) + "\r\n" +
                             flow_record(1991, std::vector<std::string>(12, "2.00")) + "\r\n";
    const std::string name = "a<b&c\"d'e>f";
    write_file(folder / (name + ".dat"), flow);
    // The monthly charts write the name and the unit too.
    const ReportRun quoted_run =
        report(folder, {"-o", "r.txt", "--monthly", "--duration", "--unit", name, "--svg", "charts", name + ".dat"});
    ASSERT_EQ(quoted_run.status, 0) << quoted_run.err;
    chart_check({"hostile", (folder / "charts" / (name + ".svg")).string(), name});
    chart_check({"charts", "normal", (folder / "charts").string()});
}

// A station with bytes that are not UTF-8 and XML's own characters: the
// chart parses and its title shows the station by the names' rule.
TEST(ReportCharts, BytesThatAreNotUtf8AreReplaced) {
    const fs::path folder = fresh_folder("utf8");
    const std::string flow = flow_record(1990, std::vector<std::string>(12, "1.00")) + "\r\n";
    const std::string name = "gauge";
    write_file(folder / (name + ".dat"), flow);
    const std::string station = "Rio \xC3\xA9 <\xFF\xFE> & \"x\" \xE2\x82";
    const ReportRun invalid = report(folder, {"-o", "r.txt", "--svg", "odd", "--station", station, name + ".dat"});
    ASSERT_EQ(invalid.status, 0) << invalid.err;
    chart_check({"hostile", (folder / "odd" / (name + ".svg")).string(), station});
}

// The monthly charts on each scale, calendar and water years, for one to
// nine levels and one curve per month: every one parses, renders and keeps
// its texts apart; the months run from the year's first.
TEST(ReportCharts, TheMonthlyChartsOfTheGaugeRecords) {
    struct MonthlyCase {
        const char* scale;
        const char* year_start;
        std::size_t levels;
        const char* first;  // month on the axis
    };
    const MonthlyCase cases[] = {{"normal", "1", 3, "Jan"},
                                 {"normal", "10", 9, "Oct"},
                                 {"gumbel", "1", 1, "Jan"},
                                 {"linear", "10", 5, "Oct"},
                                 {"normal", "4", 5, "Apr"}};
    for (const MonthlyCase& monthly : cases) {
        const fs::path folder = fresh_folder("monthly");
        std::vector<std::string> arguments = {"-o",
                                              "report.txt",
                                              "-d",
                                              levels_list(monthly.levels),
                                              "--chart-scale",
                                              monthly.scale,
                                              "--year-start",
                                              monthly.year_start,
                                              "--monthly",
                                              "--duration-by-month",
                                              "--unit",
                                              "m3/s",
                                              "--svg",
                                              "charts"};
        for (const std::string& file : study_files()) arguments.push_back(file);
        const ReportRun run = report(folder, arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        chart_check({"charts", monthly.scale, (folder / "charts").string()});
        const std::string months = read_file(folder / "charts" / "columbia-monthly.svg");
        const std::size_t labels = months.find("<text", months.find("class=\"category-label\""));
        ASSERT_NE(labels, std::string::npos);
        EXPECT_EQ(months.substr(months.find('>', labels) + 1, 3), monthly.first) << monthly.year_start;
        EXPECT_NE(months.find("monthly flow (m3/s)"), std::string::npos);
    }
}

// One page for the study: one chart and one dependable table per file,
// loaded offline by a real browser.
TEST(ReportPage, TheStudyInHeadlessChromium) {
    const fs::path folder = fresh_folder("page");
    std::vector<std::string> arguments = {"-o", "report.txt", "--html", "study.html"};
    for (const std::string& file : study_files()) arguments.push_back(file);
    const ReportRun run = report(folder, arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    chart_check({"page", (folder / "study.html").string(), "7", folder.string()});
}

// The recommended fit's curve and band as one more layer: on every scale the
// charts still parse, render and keep their texts apart, the legend names
// the fit; the page holds each file's frequency analysis and loads in
// Chromium.
TEST(ReportCharts, AFittedLayerOnTheGaugeRecords) {
    const ScaleCase cases[] = {{"normal", false}, {"gumbel", false}, {"normal", true}};
    for (const ScaleCase& scale : cases) {
        const fs::path folder = fresh_folder(std::string("fit-") + scale.scale + (scale.log ? "-log" : ""));
        std::vector<std::string> arguments = {"-o",
                                              "report.txt",
                                              "--fit",
                                              "gev,pe3,glo",
                                              "--bootstrap",
                                              "100",
                                              "--chart-scale",
                                              scale.scale,
                                              "--svg",
                                              "charts",
                                              "--html",
                                              "study.html"};
        if (scale.log) arguments.emplace_back("--log");
        for (const std::string& file : study_files()) arguments.push_back(file);
        const ReportRun run = report(folder, arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        chart_check({"charts", scale.scale, (folder / "charts").string()});
        const std::string svg = read_file(folder / "charts" / "ray.svg");
        EXPECT_NE(svg.find("by L-moments, 90 % bootstrap band"), std::string::npos) << svg;
        chart_check({"page", (folder / "study.html").string(), "7", folder.string()});
        const std::string page = read_file(folder / "study.html");
        std::size_t sections = 0;
        for (std::size_t at = page.find("<h3>Frequency analysis</h3>"); at != std::string::npos;
             at = page.find("<h3>Frequency analysis</h3>", at + 1))
            ++sections;
        EXPECT_EQ(sections, 7U);
        EXPECT_NE(page.find("Judging the fits"), std::string::npos);
    }
}

// Bulletin 17B's limits name their band; a series of months is not the
// chart's value and gets no curve.
TEST(ReportCharts, TheFittedLayerFollowsTheIntervalAndTheSeries) {
    const fs::path folder = fresh_folder("fit-layer");
    const std::string ray = (realdata_dir / "ray.dat").string();
    const ReportRun b17b = report(folder, {"-o", "r.txt", "--fit", "lp3", "--method", "mom", "--svg", "a", ray});
    ASSERT_EQ(b17b.status, 0) << b17b.err;
    EXPECT_NE(
        read_file(folder / "a" / "ray.svg").find("fitted log-Pearson type III by moments, 90 % Bulletin 17B band"),
        std::string::npos);
    chart_check({"charts", "normal", (folder / "a").string()});
    const ReportRun months =
        report(folder, {"-o", "r.txt", "--fit", "gev", "--series", "min-month", "--svg", "b", ray});
    ASSERT_EQ(months.status, 0) << months.err;
    EXPECT_EQ(read_file(folder / "b" / "ray.svg").find("fitted "), std::string::npos);
}

// With the monthly sections: each file's monthly and duration tables and
// their two charts beside its own.
TEST(ReportPage, TheStudyWithItsMonthlySections) {
    const fs::path folder = fresh_folder("page-monthly");
    std::vector<std::string> arguments = {"-o", "report.txt", "--monthly", "--duration", "--html", "study.html"};
    for (const std::string& file : study_files()) arguments.push_back(file);
    const ReportRun run = report(folder, arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    chart_check({"page", (folder / "study.html").string(), "7", folder.string(), "monthly"});
}

struct DependableRow {
    std::string q;
    std::string year;  // "-" for none, and then m and year_total too
    std::string m;
    std::string year_total;
    std::string total;  // at q, or "outside the record"
};

// The text report's dependable rows:
// "   90 %  1973   29     90.00       41.59       41.59".
std::vector<DependableRow> dependable_rows(const std::string& text) {
    std::vector<DependableRow> rows;
    std::size_t at = text.find("      q  year    m  exceed %  year total  total at q\n");
    if (at == std::string::npos) return rows;
    at = text.find('\n', at) + 1;
    while (at < text.size() && text[at] != '\n') {
        const std::size_t end = text.find('\n', at);
        std::istringstream line(text.substr(at, end - at));
        std::vector<std::string> words;
        for (std::string word; line >> word;) words.push_back(word);
        DependableRow row{words.at(0), words.at(2), "-", "-", ""};
        std::size_t rest = 3;
        if (row.year != "-") {
            row.m = words.at(3);
            row.year_total = words.at(5);
            rest = 6;
        }
        for (std::size_t k = rest; k < words.size(); ++k) row.total += (k == rest ? "" : " ") + words[k];
        rows.push_back(row);
        at = end + 1;
    }
    return rows;
}

// The page's tables, the chart's table and its description give the text
// report's numbers: the dependable year, its rank and own total, and the
// total at q.
TEST(ReportPage, TheSameNumbersAsTheTextReport) {
    const fs::path folder = fresh_folder("same");
    const std::string flow = (realdata_dir / "merced.dat").string();
    const ReportRun text = report(folder, {"-d", "50,75,90,95,99", flow});
    ASSERT_EQ(text.status, 0) << text.err;
    const std::vector<DependableRow> rows = dependable_rows(text.out);
    ASSERT_EQ(rows.size(), 5U) << text.out;
    const ReportRun page =
        report(folder, {"-o", "r.txt", "-d", "50,75,90,95,99", "--html", "p.html", "--svg", ".", flow});
    ASSERT_EQ(page.status, 0) << page.err;
    const std::string html = read_file(folder / "p.html");
    const std::string svg = read_file(folder / "merced.svg");
    // No year: a dash in the text, an en dash on the page.
    const auto dashed = [](const std::string& cell) { return cell == "-" ? std::string("\xE2\x80\x93") : cell; };
    for (const DependableRow& row : rows) {
        const bool inside = row.total != "outside the record";
        const std::string html_row = "<tr><td>" + row.q + "</td><td>" + dashed(row.year) + "</td><td>" + dashed(row.m) +
                                     "</td><td>" + dashed(row.year_total) + "</td><td>" + row.total + "</td>";
        EXPECT_NE(html.find(html_row), std::string::npos) << html_row;
        std::string described = row.q + " %: " + (inside ? row.total : "outside the record");
        if (row.year != "-") described += " (year " + row.year + ": " + row.year_total + ")";
        EXPECT_NE(svg.find(described), std::string::npos) << described;
        if (row.year != "-") {
            EXPECT_NE(svg.find(">" + row.year_total + "</text>"), std::string::npos) << row.q;
        }
        if (inside) {
            EXPECT_NE(svg.find(">" + row.total + "</text>"), std::string::npos) << row.total;
        }
    }
}

TEST(ReportPage, AFileThatCannotBeReadIsNamedOnThePage) {
    const fs::path folder = fresh_folder("pagefail");
    write_file(folder / "bad.dat", "    1990 garbage\r\n");
    const ReportRun run = report(
        folder,
        {"-o", "report.txt", "--html", "study.html", (source_dir / "examples" / "flow.dat").string(), "bad.dat"});
    EXPECT_EQ(run.status, 1);
    const std::string page = read_file(folder / "study.html");
    EXPECT_NE(page.find("<a href=\"#file-2\">bad.dat</a> (not reported)"), std::string::npos) << page;
    EXPECT_NE(page.find("Not reported: record 1"), std::string::npos) << page;
}

TEST(ReportCharts, TheFolderIsMadeWhenMissingButNotItsParents) {
    const fs::path folder = fresh_folder("mkdir");
    write_file(folder / "flow.dat", flow_record(1990, std::vector<std::string>(12, "1.00")) + "\r\n");
    const ReportRun made = report(folder, {"-o", "r.txt", "--svg", "charts", "flow.dat"});
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_TRUE(fs::is_regular_file(folder / "charts" / "flow.svg"));
    const ReportRun deeper = report(folder, {"-o", "r.txt", "--svg", "none/charts", "flow.dat"});
    EXPECT_EQ(deeper.status, 1);
    EXPECT_EQ(deeper.err, "kolv-report: none/charts: No such file or directory\n");
    EXPECT_FALSE(read_file(folder / "r.txt").empty());  // the report is still written
    const ReportRun stations = report(folder, {"--station", "A", "--station", "B", "flow.dat"});
    EXPECT_EQ(stations.status, 2);
    EXPECT_EQ(stations.err.substr(0, stations.err.find('\n')), "kolv-report: more station names than flow files");
    const ReportRun bad = report(folder, {"--chart-scale", "weibull", "flow.dat"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err.substr(0, bad.err.find('\n')),
              "kolv-report: the chart scale must be normal, gumbel or linear: weibull");
}

}  // namespace
