// kolv-report's monthly sections as a user runs them: the built program on
// the gauge records, each number checked against a computation of its own
// (report_monthly_check.py, from the flow file's columns).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <initializer_list>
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

// The paths and the interpreter are fixed when the test is compiled, so a test binary belongs to
// the build and source folders it was made with.
const fs::path report_binary = KOLV_REPORT_BINARY;
const fs::path source_dir = KOLV_SOURCE_DIR;
const fs::path realdata_dir = KOLV_REALDATA_DIR;
const std::string python = KOLV_PYTHON3;

// One string serves both sides: check_monthly passes it to the program after -d and to the Python
// script as its levels, so the two cannot work from different percentages.
const std::string levels = "50,75,80,90,95";

// Runs the program with `folder` and default run options. The tests here give bare names such as
// flow.dat and report.txt and look for the results in that same folder.
ReportRun report(const fs::path& folder, const std::vector<std::string>& arguments) {
    return test_support::run_program(report_binary, folder, arguments, {});
}

void python_check(const std::vector<std::string>& arguments) {
    test_support::python_check(python, source_dir / "tests" / "report_monthly_check.py", arguments);
}

// Text, both CSV tables, JSON and the charts of flow.dat in `folder`, then
// the independent check of every number.
void check_monthly(const fs::path& folder, const std::string& year_start, bool dry = false) {
    // The four runs share these options. They must agree on year start and levels, because a
    // single call of the script checks all their outputs against one pair of values.
    const std::vector<std::string> common = {"-y", year_start, "-d", levels};
    // Appends to a copy of `common`, so options of one run never leak into the next, and puts
    // flow.dat last, after every option and its value.
    const auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> arguments = common;
        arguments.insert(arguments.end(), more.begin(), more.end());
        arguments.emplace_back("flow.dat");
        return arguments;
    };
    // The text report goes to a file too, so all the outputs lie in `folder` when the script is
    // called.
    const ReportRun text = report(folder, with({"--monthly", "--duration-by-month", "-o", "report.txt"}));
    // A fatal assertion leaves check_monthly only, not the test that called it: the script is then
    // not run for this year start, but the caller goes on to its next statement.
    ASSERT_EQ(text.status, 0) << text.err;
    // The table name is given here as a separate argument and in the next run as
    // --csv-table=duration, so both spellings of the option are exercised.
    ASSERT_EQ(report(folder, with({"-f", "csv", "--csv-table", "monthly", "-o", "monthly.csv"})).status, 0);
    ASSERT_EQ(
        report(folder, with({"-f", "csv", "--csv-table=duration", "--duration-by-month", "-o", "duration.csv"})).status,
        0);
    // The charts go to the folder itself, beside flow.dat. Their names end in .svg, so none of
    // them meets the flow file.
    ASSERT_EQ(
        report(folder, with({"-f", "json", "--monthly", "--duration-by-month", "--svg", ".", "-o", "report.json"}))
            .status,
        0);
    // The script gets the folder of outputs, the flow file, the year start and the levels, in this
    // order. All the runs above must have ended by now, since their files are what it compares.
    std::vector<std::string> arguments = {folder.string(), (folder / "flow.dat").string(), year_start, levels};
    // The extra word is appended only on request, so the script sees four arguments or five. A
    // caller should set `dry` just for a record and year start that call for it.
    if (dry) arguments.emplace_back("dry");
    python_check(arguments);
}

// The parameter is the file name of a record inside the real-data folder, not a path.
class GaugeRecord : public testing::TestWithParam<const char*> {};

TEST_P(GaugeRecord, EveryMonthAndLevelAsComputedFromItsColumns) {
    const fs::path flow = realdata_dir / GetParam();
    // The records may be absent from a checkout. The test then counts as skipped, with the path in
    // the message, rather than failed.
    if (!fs::exists(flow)) GTEST_SKIP() << flow << " not found";
    // Calendar years first, then water years that start in October. The same record is checked
    // under both, since the year start decides which months form a year.
    for (const std::string year_start : {"1", "10"}) {
        // Each year start gets its own folder because the output names are the same both times: a
        // file left from the first pass could otherwise stand in for one the second failed to
        // write.
        const fs::path folder = fresh_folder("mon");
        // The link gives every record the name flow.dat that check_monthly expects, and leaves the
        // outputs in the test folder instead of beside the original record.
        fs::create_symlink(flow, folder / "flow.dat");
        // The parameter is a const char*, so it is wrapped in a string to compare the text and not
        // two addresses. Only ray.dat in calendar years is checked as dry; the same record from
        // October is not.
        check_monthly(folder, year_start, std::string(GetParam()) == "ray.dat" && year_start == "1");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Realdata,
    GaugeRecord,
    testing::Values("columbia.dat", "merced.dat", "stjohn.dat", "ngaruroro.dat", "cauquenes.dat", "ray.dat"),
    [](const testing::TestParamInfo<const char*>& param) {
        // Test names may hold letters, digits and underscores only, so the part from the first dot
        // is cut off: "ray.dat" becomes "ray". Two records that differ only after the dot would
        // clash.
        const std::string name = param.param;
        return name.substr(0, name.find('.'));
    });

// Five years, with a blank field, a sentinel, a negative month and a record
// cut off after June among them.
std::string flagged_flow_file() {
    // Month m of a year holds (year - 2000 + m).25, so January runs 2.25, 3.25, 4.25, 5.25, 6.25
    // over the five years. Nine months get flagged: February of 2002 and 2003, July 2004, and July
    // to December 2005. The counts in the tests below rest on these values, so changing one means
    // working them out again.
    std::string bytes;
    for (int year = 2001; year <= 2005; ++year) {
        std::vector<std::string> months;
        for (int m = 1; m <= 12; ++m) months.push_back(std::to_string(year - 2000 + m) + ".25");
        if (year == 2002) months[1] = "";
        if (year == 2003) months[1] = "-999.00";
        if (year == 2004) months[6] = "-2.00";
        std::string record = flow_record(year, months);
        // Sixty characters hold January to June whole and cut July short. The cut comes before the
        // line ending is added, so the line itself still ends properly.
        if (year == 2005) record = record.substr(0, 60);
        bytes += record + "\r\n";
    }
    return bytes;
}

TEST(MonthlyFlags, FlaggedMonthsLeftOutCountedOrKept) {
    const fs::path folder = fresh_folder("mfl");
    write_file(folder / "flow.dat", flagged_flow_file());
    check_monthly(folder, "1");
    check_monthly(folder, "10");
    // Without an option for it, flagged months are left out. The 9 is 1 + 1 + 1 + 6, from 2002,
    // 2003, 2004 and the six lost months of 2005.
    const ReportRun left_out = report(folder, {"--monthly", "flow.dat"});
    ASSERT_EQ(left_out.status, 0) << left_out.err;
    EXPECT_NE(left_out.out.find("negative) left out: 9\n"), std::string::npos) << left_out.out;
    // February has five years less 2002 and 2003: N is 3, with 2 left out.
    EXPECT_NE(left_out.out.find("  Feb     3    2"), std::string::npos) << left_out.out;
    const ReportRun kept = report(folder, {"--monthly", "--monthly-keep-flagged", "flow.dat"});
    ASSERT_EQ(kept.status, 0) << kept.err;
    EXPECT_NE(kept.out.find("flagged months kept: 9\n"), std::string::npos) << kept.out;
    // Once kept, the blank and the sentinel both enter N, so February counts five values and
    // leaves out none.
    EXPECT_NE(kept.out.find("  Feb     5    0"), std::string::npos) << kept.out;
}

TEST(MonthlyOptions, AnUnknownCsvTableIsAUsageError) {
    const fs::path folder = fresh_folder("mop");
    write_file(folder / "flow.dat", flagged_flow_file());
    // "months" is close to the real name "monthly", so this also shows that near names are
    // refused. Status 2 marks a usage error, unlike the 1 of a chart that could not be written.
    const ReportRun run = report(folder, {"-f", "csv", "--csv-table", "months", "flow.dat"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--csv-table must be years, dependable, summary, monthly, duration or fit: months"),
              std::string::npos)
        << run.err;
    // The option has to come last here. Placed before flow.dat it would have an argument after it
    // to take as its value.
    const ReportRun missing = report(folder, {"flow.dat", "--csv-table"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("missing value: --csv-table"), std::string::npos) << missing.err;
}

// The monthly table uses the study's years, and each year keeps its own
// flagged months whichever years are left out before it.
TEST(MonthlyStudy, TheYearsOfTheAnnualTableWithTheirOwnFlags) {
    const fs::path folder = fresh_folder("mst");
    write_file(folder / "flow.dat", flagged_flow_file());
    // One choice of years, with the pieces of text it must produce: a month's name, its N and its
    // count left out, with the spacing of the table.
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> rows;  // N and the months left out
        const char* used;
    };
    // With 2003 excluded, February loses 2002 alone (3 and 1) and July loses 2004 and 2005 (2 and
    // 2). Taking the first four flag masks by position would instead give February 2 and 2, July 3
    // and 1, so the middle case catches flags that slip out of step with their years. Excluding
    // flagged years leaves just 2001.
    const Case cases[] = {
        {{"--from", "2002", "--to", "2004"},
         {"  Jan     3    0", "  Feb     1    2", "  Jul     2    1"},
         "  years used: 3 of the file's 5, as the annual table's\n"},
        {{"--exclude", "2003"},
         {"  Jan     4    0", "  Feb     3    1", "  Jul     2    2"},
         "  years used: 4 of the file's 5, as the annual table's\n"},
        {{"--exclude-flagged"},
         {"  Jan     1    0", "  Feb     1    0", "  Jul     1    0"},
         "  years used: 1 of the file's 5, as the annual table's\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"--monthly", "--duration", "--unit", "m3/s"};
        for (const std::string& option : c.options) arguments.push_back(option);
        arguments.emplace_back("flow.dat");
        const ReportRun run = report(folder, arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        // The search starts at the monthly heading, so the annual table printed before it cannot
        // satisfy a row. If the heading is missing, find returns npos and substr throws, which
        // fails the test.
        const std::string monthly = run.out.substr(run.out.find("Monthly dependable flows"));
        for (const std::string& row : c.rows) EXPECT_NE(monthly.find(row), std::string::npos) << row << "\n" << monthly;
        // The line of years used and the unit are matched together with the end of the heading, so
        // they must follow it directly and in this order.
        const std::string heading = "linear in P between ranks)\n" + std::string(c.used) + "  unit: m3/s\n";
        EXPECT_NE(monthly.find(heading), std::string::npos) << monthly;
        const std::string duration = "q % of the months)\n" + std::string(c.used) + "  unit: m3/s\n";
        EXPECT_NE(monthly.find(duration), std::string::npos) << monthly;
    }
}

// The monthly and duration CSV tables in the semicolon dialect, ending with
// the years left out and what the numbers mean; JSON with the unit.
TEST(MonthlyStudy, CsvDialectMetadataAndUnit) {
    const fs::path folder = fresh_folder("mcs");
    write_file(folder / "flow.dat", flagged_flow_file());
    const auto with = [](std::initializer_list<const char*> more) {
        // A single level keeps the header short: it yields one column, dependable_50. Excluding
        // 2003 gives the left_out column something to report.
        std::vector<std::string> arguments = {"--unit", "m3/s", "--exclude", "2003", "-d", "50"};
        for (const char* argument : more) arguments.emplace_back(argument);
        arguments.emplace_back("flow.dat");
        return arguments;
    };
    const ReportRun table = report(folder, with({"-f", "csv", "--csv-dialect", "semicolon", "--csv-table", "monthly"}));
    ASSERT_EQ(table.status, 0) << table.err;
    // The whole header is compared, up to the first line ending, so a column that is added,
    // renamed or moved fails here.
    EXPECT_EQ(table.out.substr(0, table.out.find("\r\n")),
              "file;month;n;flagged_left_out;not_numbers_left_out;mean;sd;cv;minimum;minimum_year;maximum;"
              "maximum_year;dependable_50;left_out;formula;a;year_start;unit;annual");
    // January without 2003 is (2.25 + 3.25 + 5.25 + 6.25) / 4 = 4.25, written with a decimal
    // comma. The two zeros are its flagged months and its values that are not numbers.
    EXPECT_NE(table.out.find("\r\nflow.dat;January;4;0;0;4,25;"), std::string::npos) << table.out;
    // No formula or year start is given, so weibull, 0 and 1 are the defaults.
    EXPECT_NE(table.out.find(";2003 (--exclude);weibull;0;1;m3/s;sum\r\n"), std::string::npos) << table.out;
    const ReportRun curve =
        report(folder, with({"-f", "csv", "--csv-dialect", "semicolon", "--csv-table", "duration"}));
    ASSERT_EQ(curve.status, 0) << curve.err;
    EXPECT_EQ(curve.out.substr(0, curve.out.find("\r\n")),
              "file;curve;n;flagged_left_out;exceedance_percent;flow;left_out;formula;a;year_start;unit;annual");
    EXPECT_NE(curve.out.find("\r\nflow.dat;all;"), std::string::npos) << curve.out;
    const ReportRun document = report(folder, with({"-f", "json", "--monthly", "--duration"}));
    ASSERT_EQ(document.status, 0) << document.err;
    // The document is an array with an entry for each flow file. Both parse and at throw on a
    // wrong shape or a missing key, so either ends the test as a failure.
    const nlohmann::json file = nlohmann::json::parse(document.out).at(0);
    for (const char* section : {"monthly", "duration"}) {
        EXPECT_EQ(file.at(section).at("unit"), "m3/s") << section;
        EXPECT_EQ(file.at(section).at("years_used"), 4) << section;
    }
}

// Without the options nothing of the monthly sections is written.
TEST(MonthlyOptions, TheAnnualReportIsUnchangedWithoutThem) {
    const fs::path folder = fresh_folder("mun");
    write_file(folder / "flow.dat", flagged_flow_file());
    const ReportRun text = report(folder, {"flow.dat"});
    EXPECT_EQ(text.out.find("Monthly"), std::string::npos);
    EXPECT_EQ(text.out.find("Flow duration"), std::string::npos);
    const ReportRun json = report(folder, {"-f", "json", "flow.dat"});
    // The quotes belong to the search, so a JSON key is matched and not the bare word inside some
    // other text.
    EXPECT_EQ(json.out.find("\"monthly\""), std::string::npos);
    EXPECT_EQ(json.out.find("\"duration\""), std::string::npos);
}

// A chart that cannot be written is named and fails the run; the report and
// the other charts are still written.
TEST(MonthlyCharts, AChartInPlaceOfAFolderFailsAlone) {
    const fs::path folder = fresh_folder("mch");
    write_file(folder / "flow.dat", flagged_flow_file());
    // A folder under the chart's own name blocks the write for root as well, which permission bits
    // would not. The call also creates charts, where the other two files go.
    fs::create_directories(folder / "charts" / "flow-monthly.svg");
    const ReportRun run = report(folder, {"--monthly", "--duration", "--svg", "charts", "flow.dat"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("charts/flow-monthly.svg: "), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("Flow duration"), std::string::npos);
    // The closing tag stands at the end of an SVG file, so finding it shows the chart was written
    // through and not merely opened.
    EXPECT_NE(read_file(folder / "charts" / "flow.svg").find("</svg>"), std::string::npos);
    EXPECT_NE(read_file(folder / "charts" / "flow-duration.svg").find("</svg>"), std::string::npos);
}

}  // namespace
