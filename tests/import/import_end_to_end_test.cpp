// kolv-import as a user runs it: the built program on the agencies' own
// files where they lie, its flow files checked against an independent
// computation in Python's decimal and read back by kolv-report; the gauge
// records' daily CSVs give their flow files byte for byte; every bad input
// gets its message and status and leaves an existing output alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/python_check.h"
#include "support/run_report.h"

namespace fs = std::filesystem;
using test_support::fresh_folder;
using test_support::read_file;
using test_support::ReportOptions;
using test_support::ReportOutput;
using test_support::ReportRun;
using test_support::write_file;

namespace {

// The build passes these paths in as macros. An empty KOLV_REPORT_BINARY is allowed:
// check_read_back() then returns at once, so the import tests still run where kolv-report was not
// built.
const fs::path import_binary = KOLV_IMPORT_BINARY;
const fs::path report_binary = KOLV_REPORT_BINARY;
const fs::path source_dir = KOLV_SOURCE_DIR;
const fs::path agency_dir = KOLV_AGENCY_DIR;
const fs::path realdata_dir = KOLV_REALDATA_DIR;
const std::string python = KOLV_PYTHON3;

// Runs the program with `folder` as its working directory, so relative names among the arguments,
// such as in.csv or out.dat, mean files there. A failing run is no test failure here: the caller
// gets status, out and err and judges them itself.
ReportRun import(const fs::path& folder, const std::vector<std::string>& arguments, ReportOptions options = {}) {
    return test_support::run_program(import_binary, folder, arguments, options);
}

void skip_without(const fs::path& folder) {
    if (!fs::exists(folder)) GTEST_SKIP() << folder << " is not beside the checkout";
}

// The independent computation: exit 0 when it agrees with what was written.
void python_check(const std::vector<std::string>& arguments) {
    // import_check.py takes four positional arguments in this order: the format, the source file,
    // the flow file and the JSON report. Any key=value settings follow them.
    test_support::python_check(python, source_dir / "tests" / "import" / "import_check.py", arguments);
}

// kolv-report reads every line back and screening finds nothing but the
// years left out inside the record.
void check_read_back(const fs::path& folder, const nlohmann::json& entry) {
    // Without kolv-report there is nothing to read back with, and the test rests on the other
    // checks alone.
    if (report_binary.empty()) return;
    const ReportRun run = test_support::run_program(report_binary, folder, {"-f", "json", "out.dat"});
    // ASSERT_EQ leaves this function only, not the test that called it. Without it, a failed run
    // would go on to parse an empty or partial output as JSON and bury the real message under an
    // exception.
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json report = nlohmann::json::parse(run.out).at(0);
    // One line per year written, so a line kolv-report dropped or read twice shows up as a
    // different count.
    EXPECT_EQ(report.at("n"), entry.at("years_written").size());
    const nlohmann::json& screening = report.at("screening");
    for (const auto& [kind, findings] : screening.items()) {
        // missing_years is compared exactly further down. Entries that are not arrays hold no list
        // of findings, so asking whether they are empty would mean nothing.
        if (kind == "missing_years" || !findings.is_array()) continue;
        EXPECT_TRUE(findings.empty()) << kind << ": " << findings.dump();
    }
    // A year counts as missing only between the first and last year written. With 1990 and 1992
    // written and 1991 left out, the list is [1991]; had 1989 been left out as well, it would stay
    // off the list, since the flow file starts after it. years_written must not be empty, because
    // front() and back() have no meaning on an empty array.
    std::vector<int> inside;
    const int first = entry.at("years_written").front();
    const int last = entry.at("years_written").back();
    for (const nlohmann::json& left : entry.value("years_left_out", nlohmann::json::array()))
        if (left.at("year") > first && left.at("year") < last) inside.push_back(left.at("year"));
    // With no year inside, the vector becomes the JSON array [], so kolv-report has to give an
    // empty list there and not null. The comparison also depends on order: both lists run in the
    // order of years_left_out.
    EXPECT_EQ(screening.at("missing_years"), nlohmann::json(inside));
}

// One agency file and what its import must give. `name` serves both as test name and as folder
// name. `arguments` goes to kolv-import and `check` tells the Python reader the same settings, so
// a change to one needs the matching change to the other, or the two computations answer different
// questions.
struct SampleCase {
    const char* name;
    const char* kind;    // the format, for the independent reader
    const char* sample;  // under the agency folder
    std::vector<std::string> arguments;
    std::vector<std::string> check;  // key=value for the independent reader
    // The number of calendar years that must be written, not the number the file touches.
    int years;
};

// Only the plain csv cases name a format. The others leave it to be recognised from the content,
// and the test compares the format in the report with `kind`. Some files come twice to show what
// an option changes: 01400953 gives 6 years by default and 7 with 13 missing days allowed, and
// 03451500 drops from 11 years to 5 once days flagged e count as missing.
const std::vector<SampleCase> sample_cases = {
    {"rdb_seventeen_columns", "usgs-rdb", "usgs-rdb/03451500.rdb", {}, {}, 11},
    {"rdb_two_sites", "usgs-rdb", "usgs-rdb/ColoradoRiver2Gages.rdb", {}, {"station=09070500"}, 11},
    {"rdb_2002_layout_html_trailer", "usgs-rdb", "usgs-rdb/G03451500.txt", {}, {}, 104},
    {"rdb_blank_rows_in_m3s",
     "usgs-rdb",
     "usgs-rdb/01400953_DailyStreamflow.txt",
     {"--unit-out", "m3/s"},
     {"unit_out=m3/s"},
     6},
    {"rdb_allowed_missing",
     "usgs-rdb",
     "usgs-rdb/01400953_DailyStreamflow.txt",
     {"--allowed-missing", "13"},
     {"allowed_missing=13"},
     7},
    {"rdb_estimated_left_out", "usgs-rdb", "usgs-rdb/03451500.rdb", {"--flags-missing", "e"}, {"flags_missing=e"}, 5},
    {"hydat_seasonal_station", "hydat", "hydat/tinyhydat.sqlite3", {"-s", "05AA008"}, {"station=05AA008"}, 65},
    {"hydat_fraser", "hydat", "hydat/tinyhydat.sqlite3", {"--station", "08MF005"}, {"station=08MF005"}, 88},
    {"wsc_export", "wsc-csv", "hydat/04JD005_Daily_Flow_ts.csv", {}, {}, 49},
    {"wsc_written_by_r", "wsc-csv", "plain-csv/WSC_example.csv", {"--unit-out", "l/s"}, {"unit_out=l/s"}, 29},
    {"camels_narraguagus", "camels-us", "camels-us/01022500_streamflow_qc.txt", {}, {}, 3},
    {"camels_marsh_creek",
     "camels-us",
     "camels-us/01547700_streamflow_qc.txt",
     {"--unit-out", "m3/s"},
     {"unit_out=m3/s"},
     3},
    {"camels_falling_river", "camels-us", "camels-us/02064000_streamflow_qc.txt", {}, {}, 3},
    {"camels_brokenstraw", "camels-us", "camels-us/03015500_streamflow_qc.txt", {}, {}, 3},
    {"environment_agency", "ea-csv", "other/hetoolkit_2008.csv", {}, {}, 40},
    {"csv_absent_rows",
     "csv",
     "plain-csv/G04135700_IHA.csv",
     {"--format", "csv", "--unit-in", "cfs"},
     {"unit_in=cfs"},
     22},
    {"csv_spreadsheet_dates",
     "csv",
     "plain-csv/USGS_example.csv",
     {"-f",
      "csv",
      "--date-column",
      "Date",
      "--value-column",
      "X_00060_00003",
      "--date-format",
      "%m/%d/%y",
      "--unit-in",
      "cfs"},
     {"unit_in=cfs", "date_column=Date", "value_column=X_00060_00003", "date_format=%m/%d/%y"},
     30},
};

// The fixture for the parameterised test alone, whose runs are listed under Agency/Samples. The
// plain TEST(Samples, ...) cases below share the name but derive from testing::Test and have no
// GetParam().
class Samples : public testing::TestWithParam<SampleCase> {};

TEST_P(Samples, AgreeWithAnIndependentComputationAndReadBack) {
    skip_without(agency_dir);
    const SampleCase& c = GetParam();
    const fs::path folder = fresh_folder(c.name);
    const fs::path sample = agency_dir / c.sample;
    std::vector<std::string> arguments = c.arguments;
    // The output and report options come after the case's own, and the source file goes last as
    // the FILE argument. Both outputs are relative names, so they land in the test's folder and
    // not beside the agency's file.
    for (const char* more : {"-o", "out.dat", "--report", "report.json"}) arguments.emplace_back(more);
    arguments.push_back(sample.string());
    const ReportRun run = import(folder, arguments);
    // Must stop the test here: after a failed run the report may not exist, and parsing it would
    // throw.
    ASSERT_EQ(run.status, 0) << run.err;
    // The report is an array with one entry for each FILE, and this run names one.
    const nlohmann::json entry = nlohmann::json::parse(read_file(folder / "report.json")).at(0);
    EXPECT_EQ(entry.at("years_written").size(), static_cast<std::size_t>(c.years));
    EXPECT_EQ(entry.at("format"), c.kind);
    // Every year left out is said on standard error too.
    for (const nlohmann::json& left : entry.value("years_left_out", nlohmann::json::array()))
        EXPECT_NE(run.err.find("left out " + std::to_string(left.at("year").get<int>()) + ": " +
                               left.at("why").get<std::string>()),
                  std::string::npos)
            << run.err;
    std::vector<std::string> check = {
        c.kind, sample.string(), (folder / "out.dat").string(), (folder / "report.json").string()};
    // The case's key=value settings have to follow the four positional arguments built above.
    check.insert(check.end(), c.check.begin(), c.check.end());
    python_check(check);
    check_read_back(folder, entry);
}

// GoogleTest accepts only ASCII letters, digits and underscores in a parameter name and wants each
// name once, so a new sample's `name` must keep to that.
INSTANTIATE_TEST_SUITE_P(Agency, Samples, testing::ValuesIn(sample_cases), [](const auto& test) {
    return std::string(test.param.name);
});

TEST(Samples, QualityCodesKeptAreCounted) {
    skip_without(agency_dir);
    const fs::path folder = fresh_folder("codes");
    // Without -o the flow file is named by the program itself, here 03451500.dat, in the working
    // directory.
    const ReportRun run = import(folder, {"--report", "r.json", (agency_dir / "usgs-rdb" / "03451500.rdb").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json entry = nlohmann::json::parse(read_file(folder / "r.json")).at(0);
    // The counts add up to 4018 days, which is eleven years of 365 days plus three leap days. That
    // agrees with the 11 years the sample case for the same file expects, so each day of the years
    // written is counted once.
    EXPECT_EQ(entry.at("quality_codes_kept"), nlohmann::json::parse(R"({"A": 3956, "A:e": 62})"));
    EXPECT_EQ(entry.at("output"), "03451500.dat");
    EXPECT_TRUE(fs::exists(folder / "03451500.dat"));
    EXPECT_NE(run.err.find("quality codes of the days kept: A 3956, A:e 62"), std::string::npos) << run.err;
}

// GRDC files may not be passed on: these are written in its two layouts,
// with the header's unit in Latin-1 as GRDC writes it.
std::string grdc_file(bool old_layout, const std::string& data) {
    // The bytes \xb2 and \xb3 are the Latin-1 superscripts two and three. A hex escape swallows
    // all the hex digits after it, so it matters that `)` and `/` follow here: a letter from a to
    // f or a digit would become part of the character. The # DATA line has to stay last, because
    // the importer looks for it before the values.
    std::string text =
        "# Title:                 GRDC STATION DATA FILE\n#                        --------------\n"
        "# Format:                DOS-ASCII\n# Field delimiter:       ;\n# missing values are indicated by "
        "-999.000\n#\n"
        "# GRDC-No.:              6335020\n# River:                 RHINE RIVER\n# Station:               REES\n"
        "# Catchment area (km\xb2):      159300.0\n#\n# Data Set Content:      MEAN DAILY DISCHARGE (Q)\n"
        "# Unit of measure:                  m\xb3/s\n#\n# DATA\n";
    // The old layout has three columns after the time where the new one has a single Value, so the
    // reader must find the value by layout and not by counting from the end of the row.
    text += old_layout ? "YYYY-MM-DD;hh:mm; Original; Calculated; Flag\n" : "YYYY-MM-DD;hh:mm; Value\n";
    return text + data;
}

// Writes one row a day for the years `from` to `to`, with the value 100 * month + day. Each month
// thus has its own mean, and a shifted day or month changes the result. The short leap-year rule,
// y % 4, holds for the years used here but would be wrong for 1900 or 2100.
std::string grdc_days(int from, int to, bool old_layout) {
    std::string data;
    for (int y = from; y <= to; ++y)
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= (m == 2 ? (y % 4 == 0 ? 29 : 28) : (m == 4 || m == 6 || m == 9 || m == 11 ? 30 : 31));
                 ++d) {
                char line[96];
                // 2 March of the second year gets the missing value the header announces. For 1990
                // to 1992 that spoils 1991 alone, a gap with a good year on either side.
                const int value = y == from + 1 && m == 3 && d == 2 ? -999 : 100 * m + d;
                // The old layout's Calculated column holds -999.000 on each row, so a reader that
                // took it in place of Original would find no value at all. These rows also end in
                // CR LF while the header lines end in LF, so both line ends occur in one file.
                if (old_layout)
                    std::snprintf(
                        line, sizeof line, "%04d-%02d-%02d;--:--;%11d.000;   -999.000;   0\r\n", y, m, d, value);
                else
                    std::snprintf(line, sizeof line, "%04d-%02d-%02d;--:--;%11d.000\n", y, m, d, value);
                data += line;
            }
    return data;
}

TEST(Samples, GrdcDayFilesInBothLayouts) {
    // The two layouts carry the same daily values, so one set of expected results serves both. A
    // difference between them can only come from how the rows are read.
    for (const bool old_layout : {false, true}) {
        const fs::path folder = fresh_folder("grdc");
        write_file(folder / "6335020_Q_Day.Cmd.txt", grdc_file(old_layout, grdc_days(1990, 1992, old_layout)));
        const ReportRun run = import(folder, {"--report", "r.json", "6335020_Q_Day.Cmd.txt"});
        ASSERT_EQ(run.status, 0) << run.err;
        const nlohmann::json entry = nlohmann::json::parse(read_file(folder / "r.json")).at(0);
        EXPECT_EQ(entry.at("format"), "grdc");
        EXPECT_EQ(entry.at("unit_in"), "m3/s");
        EXPECT_EQ(entry.at("years_written"), nlohmann::json::parse("[1990, 1992]"));
        EXPECT_EQ(entry.at("years_left_out").at(0).at("why"), "1 day with no value (-999.000) (month 3)");
        // January: the mean of 101..131 is 116; February 1992 of 201..229 is 215.
        const std::string text = read_file(folder / "6335020.dat");
        // The 26 characters are the year in 8 columns, January and February of 1990 in 8 each, and
        // two blanks of March. February 1990 has 28 days, so its mean is that of 201..228, which
        // is 214.5; the leap-year mean of 215 stands in the row for 1992.
        EXPECT_EQ(text.substr(0, 26), "    1990  116.00  214.50  ");
        python_check({"grdc",
                      (folder / "6335020_Q_Day.Cmd.txt").string(),
                      (folder / "6335020.dat").string(),
                      (folder / "r.json").string()});
    }
}

// An RDB file of two years: the values NWIS writes in place of a number
// leave 2001 out; provisional days count unless --flags-missing names P.
std::string rdb_with_codes() {
    // An RDB table needs both lines after the comments: the column names, then the format line (5s
    // 15s ...). The value column is recognised by the ending _00060_00003 and the same name with
    // _cd holds its quality codes.
    std::string text =
        "# Data provided for site 01234567\n#    DD parameter statistic   Description\n"
        "#    01   00060     00003     Discharge, cubic feet per second (Mean)\n"
        "agency_cd\tsite_no\tdatetime\t01_00060_00003\t01_00060_00003_cd\n5s\t15s\t20d\t14n\t10s\n";
    for (int y = 2000; y <= 2001; ++y)
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= (m == 2 ? (y == 2000 ? 29 : 28) : (m == 4 || m == 6 || m == 9 || m == 11 ? 30 : 31));
                 ++d) {
                char line[96];
                // The first three days of January 2001 read Ice, Eqp and ***, one of each code, so
                // three separate reasons fall in one month. The other days carry the same number,
                // which makes every monthly mean equal to it.
                const char* value = y == 2001 && m == 1 && d <= 3 ? (d == 1   ? "Ice"
                                                                     : d == 2 ? "Eqp"
                                                                              : "***")
                                                                  : "35.314667";
                // In 2000, December is wholly P and November wholly A:e. Naming P as missing
                // therefore empties exactly one month and spoils 2000, the one year that was
                // complete.
                const char* code = y == 2000 && m == 12 ? "P" : y == 2000 && m == 11 ? "A:e" : "A";
                std::snprintf(line, sizeof line, "USGS\t01234567\t%04d-%02d-%02d\t%s\t%s\n", y, m, d, value, code);
                text += line;
            }
    return text;
}

TEST(Samples, RdbNoValueCodesAndProvisionalDays) {
    const fs::path folder = fresh_folder("codes");
    write_file(folder / "dv.rdb", rdb_with_codes());
    // The file is dv.rdb, but the flow file is looked for as 01234567.dat: the default name comes
    // from the station number in the rows.
    ReportRun run = import(folder, {"--unit-out", "m3/s", "--report", "r.json", "dv.rdb"});
    ASSERT_EQ(run.status, 0) << run.err;
    // 35.314667 cfs is 0.99999... m3/s: exact, not 1/35.314667.
    EXPECT_EQ(read_file(folder / "01234567.dat"),
              "    2000    1.00    1.00    1.00    1.00    1.00    1.00    1.00    1.00    1.00    1.00    1.00    "
              "1.00     12.00\r\n");
    nlohmann::json entry = nlohmann::json::parse(read_file(folder / "r.json")).at(0);
    // The reasons stand in byte order of the codes, *** before Eqp before Ice, which is the
    // reverse of the order of the days in the file.
    EXPECT_EQ(entry.at("years_left_out").at(0).at("why"),
              "1 day with no value (***) (month 1); 1 day with no value (Eqp) (month 1); 1 day with no value (Ice) "
              "(month 1)");
    // Only the year written is counted: 366 days of 2000 less 30 of November and 31 of December
    // leave 305 with plain A. The A days of 2001 are absent because that year was left out.
    EXPECT_EQ(entry.at("quality_codes_kept"), nlohmann::json::parse(R"({"A": 305, "A:e": 30, "P": 31})"));
    // Runs again in the same folder on purpose. Now 2000 loses December and 2001 is incomplete as
    // before, so no year is left and the status is 1. The report is still written and gives the
    // reason, while the flow file of the first run must survive.
    run = import(folder, {"--flags-missing", "P", "--report", "r.json", "dv.rdb"});
    EXPECT_EQ(run.status, 1);
    entry = nlohmann::json::parse(read_file(folder / "r.json")).at(0);
    EXPECT_EQ(entry.at("years_left_out").at(0).at("why"), "31 days flagged P (month 12)");
    EXPECT_EQ(read_file(folder / "01234567.dat").substr(0, 9), "    2000 ") << "the failed run left the flow file";
}

TEST(Samples, EachFileItsOwnFlowFileAndAFailureStopsNoOther) {
    skip_without(agency_dir);
    const fs::path folder = fresh_folder("many");
    // The file that cannot be read stands in the middle, so the test shows both that the earlier
    // result is kept and that the later file is still processed.
    const ReportRun run = import(folder,
                                 {"--report",
                                  "r.json",
                                  (agency_dir / "camels-us" / "01022500_streamflow_qc.txt").string(),
                                  "missing.txt",
                                  (agency_dir / "hydat" / "04JD005_Daily_Flow_ts.csv").string()});
    // One failed file is enough for status 1, even though the other two gave their flow files.
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(fs::exists(folder / "01022500.dat"));
    EXPECT_TRUE(fs::exists(folder / "04JD005.dat"));
    const nlohmann::json report = nlohmann::json::parse(read_file(folder / "r.json"));
    // The failed file keeps its place in the report with an `error` member, so entries match the
    // FILE arguments by position. The size is asserted first because at(2) would throw on a
    // shorter array.
    ASSERT_EQ(report.size(), 3u);
    EXPECT_EQ(report.at(1).at("error"), "kolv-import: missing.txt: cannot read: No such file or directory");
    EXPECT_EQ(report.at(2).at("years_written").size(), 49u);
}

// ---- the gauge records of shared/realdata from their daily CSVs

struct RealCase {
    // Used twice: as the name of the expected file in the data folder and as the name of the file
    // the run writes.
    const char* flow_file;
    // The last element must be the bare name of the raw CSV, because the test replaces that
    // element with its full path.
    std::vector<std::string> arguments;
};

const std::vector<RealCase> real_cases = {
    {"columbia.dat",
     {"--value-column", "discharge_cfs", "--unit-in", "cfs", "--unit-out", "m3/s", "usgs_14105700_columbia_daily.csv"}},
    {"merced.dat",
     {"--value-column", "discharge_cfs", "--unit-in", "cfs", "--unit-out", "m3/s", "usgs_11264500_merced_daily.csv"}},
    {"stjohn.dat", {"--unit-in", "m3/s", "wsc_01AD002_stjohn_daily.csv"}},
    {"ngaruroro.dat", {"--unit-in", "m3/s", "niwa_ngaruroro_kuripapango_daily.csv"}},
    {"cauquenes.dat",
     {"--value-column", "qobs_mm", "--unit-in", "mm", "--monthly", "sum", "camelscl_7336001_cauquenes_daily.csv"}},
    {"ray.dat",
     {"--value-column", "2", "--unit-in", "m3/s", "--unit-out", "l/s", "nrfa_ray_grendon_underwood_daily.csv"}},
};

// The published Columbia file divided by 35.314667; the exact factor puts
// these three months one cent higher, and their totals with them.
std::string with_exact_cfs_factor(std::string text) {
    // Each changed month is followed by the total of its year, which rises by the same cent:
    // 6474.17 to 6474.18 and 63701.28 to 63701.29. The two factors differ by about 8 parts in 1000
    // million, some 0.00005 on a flow of 6474, so only months lying right at a rounding edge move.
    // The blanks belong to the search text, so that it cannot match inside a longer number.
    const std::vector<std::pair<std::string, std::string>> changes = {{" 6474.17 ", " 6474.18 "},
                                                                      {"  63701.28", "  63701.29"},
                                                                      {" 2483.76 ", " 2483.77 "},
                                                                      {"  56725.72", "  56725.73"},
                                                                      {" 7106.61 ", " 7106.62 "},
                                                                      {"  75990.45", "  75990.46"}};
    for (const auto& [from, to] : changes) {
        // Only the first match is replaced. A text that is not found fails the test, so the list
        // cannot quietly go out of date; the second test is still needed because replace() throws
        // when given npos. Old and new texts have equal length, which keeps the columns in place.
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
    }
    return text;
}

TEST(GaugeRecords, DailyCsvsGiveTheFlowFilesByteForByte) {
    skip_without(realdata_dir);
    for (const RealCase& c : real_cases) {
        const fs::path folder = fresh_folder("real");
        std::vector<std::string> arguments = {"--format", "csv", "-o", (folder / c.flow_file).string()};
        for (const std::string& argument : c.arguments) arguments.push_back(argument);
        // Turns the bare CSV name into its path under raw/. This works because the case's
        // arguments were appended last and end with the file name.
        arguments.back() = (realdata_dir / "raw" / arguments.back()).string();
        const ReportRun run = import(folder, arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        std::string expected = read_file(realdata_dir / c.flow_file);
        // Only Columbia needs the correction; the other expected files are compared exactly as
        // they lie on disk.
        if (std::string(c.flow_file) == "columbia.dat") expected = with_exact_cfs_factor(expected);
        EXPECT_EQ(read_file(folder / c.flow_file), expected) << c.flow_file;
    }
}

TEST(GaugeRecords, ExactTiesRoundAwayFromZero) {
    skip_without(realdata_dir);
    const fs::path folder = fresh_folder("ties");
    // With -o - the flow file goes to standard output, so the rows are read from run.out and the
    // messages from run.err.
    const ReportRun run = import(folder,
                                 {"-f",
                                  "csv",
                                  "--unit-in",
                                  "m3/s",
                                  "-o",
                                  "-",
                                  (realdata_dir / "raw" / "wsc_01AD002_stjohn_daily.csv").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    // St John's February 1943 mean is 19.475 exactly.
    const std::size_t at = run.out.find("    1943 ");
    ASSERT_NE(at, std::string::npos);
    // From the start of the match, the year and the blank after it take 9 characters and January
    // with its blank takes 8, so February's 7 columns begin at 17. The mean 19.475 has no exact
    // binary form, so a sum kept in doubles could fall on either side of the tie.
    EXPECT_EQ(run.out.substr(at + 17, 7), "  19.48");
    EXPECT_NE(run.err.find("left out 1926: the record starts 1926-10-01"), std::string::npos) << run.err;
}

// ---- the generic CSV reader's options

struct CsvCase {
    // A spelling of the same year: `bytes` is the whole input file, and `arguments` holds the
    // options needed to read it.
    const char* name;
    std::string bytes;
    std::vector<std::string> arguments;
};

// One January-to-December year of one value a day, in many spellings; each
// gives the same flow file.
std::string one_year(const std::string& (*row)(int, int, int, std::string&), const char* header, const char* end) {
    std::string text = header;
    std::string line;
    for (int m = 1; m <= 12; ++m)
        for (int d = 1; d <= (m == 2 ? 28 : (m == 4 || m == 6 || m == 9 || m == 11 ? 30 : 31)); ++d)
            text += row(m, d, 2001, line) + end;
    return text;
}

// Each row function writes the month number plus one half, so January is 1.5 and December 12.5,
// whatever the day. The spelling is all that differs between them.
const std::string& iso_row(int m, int d, int y, std::string& line) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d,%d.5", y, m, d, m);
    return line = text;
}
// Day and month have no leading zero, as in 1.1.2001, so %d and %m must accept a single digit. The
// value has a decimal comma, which is why the fields are split by a semicolon.
const std::string& european_row(int m, int d, int y, std::string& line) {
    char text[64];
    std::snprintf(text, sizeof text, "%d.%d.%04d;%d,5", d, m, y, m);
    return line = text;
}
// Gives rows such as 200101010900, a tab and 1.50: date and time form one field that the date
// format has to consume whole, down to %H%M.
const std::string& packed_row(int m, int d, int y, std::string& line) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02d0900\t%d.50", y, m, d, m);
    return line = text;
}
// Starts with blanks, separates the fields by runs of blanks and ends with a further field, x. The
// time is a field of its own, so the value is column 3 and not column 2.
const std::string& spaced_row(int m, int d, int y, std::string& line) {
    char text[64];
    std::snprintf(text, sizeof text, "  %02d/%02d/%02d 00:00   %d.5  x", m, d, y % 100, m);
    return line = text;
}

TEST(Csv, SeparatorsDecimalCommasDatesAndLineEnds) {
    // The daily values are constant within a month, so each mean is the value itself. The total is
    // 1 + 2 + ... + 12 = 78 plus twelve halves, 84.00.
    const std::string expected =
        "    2001    1.50    2.50    3.50    4.50    5.50    6.50    7.50    8.50    9.50   10.50   11.50   12.50     "
        "84.00\r\n";
    // The second case cuts the last two bytes, CR and LF, so that the final row ends with the
    // file. In the Latin-1 case the header holds the byte \xb3 while the option gives the same
    // character in UTF-8 as \xc2\xb3: the names match only if the header is decoded first. The
    // last two cases have no header, so their first line must be taken as data.
    const std::vector<CsvCase> cases = {
        {"comma_lf", one_year(iso_row, "date,flow\n", "\n"), {}},
        {"comma_crlf_no_final_end",
         one_year(iso_row, "# a comment\r\n\"date\",\"flow\"\r\n", "\r\n")
             .substr(0, one_year(iso_row, "# a comment\r\n\"date\",\"flow\"\r\n", "\r\n").size() - 2),
         {}},
        {"semicolon_decimal_comma_latin1",
         one_year(european_row, "Datum;Abfluss m\xb3/s\n", "\n"),
         {"--separator",
          ";",
          "--decimal",
          ",",
          "--date-format",
          "%d.%m.%Y",
          "--encoding",
          "latin-1",
          "--value-column",
          "Abfluss m\xc2\xb3/s"}},
        {"tab_date_and_time_run_together",
         one_year(packed_row, "", "\n"),
         {"--separator", "tab", "--date-format", "%Y%m%d%H%M"}},
        {"whitespace_two_digit_years_time_left",
         one_year(spaced_row, "", "\n"),
         {"--separator", "whitespace", "--date-format", "%m/%d/%y", "--date-column", "1", "--value-column", "3"}},
    };
    for (const CsvCase& c : cases) {
        const fs::path folder = fresh_folder(c.name);
        write_file(folder / "in.txt", c.bytes);
        std::vector<std::string> arguments = {"-f", "csv", "--unit-in", "m3/s", "-o", "out.dat"};
        // The case's options follow the common ones and the file name comes last.
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.push_back("in.txt");
        const ReportRun run = import(folder, arguments);
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.err;
        EXPECT_EQ(read_file(folder / "out.dat"), expected) << c.name;
    }
}

// A month has 7 columns. The values here are constant within each month, so each mean sits exactly
// at a point where one more decimal must go.
TEST(Csv, DeclaredMissingValuesAndTheWidestValues) {
    const fs::path folder = fresh_folder("wide");
    std::string text = "date,flow\n";
    for (int m = 1; m <= 12; ++m)
        for (int d = 1; d <= (m == 2 ? 28 : (m == 4 || m == 6 || m == 9 || m == 11 ? 30 : 31)); ++d) {
            char line[64];
            // 9999.994 still fits as 9999.99, but 9999.995 rounds to 10000.00, which is 8
            // characters, and so is written 10000.0. 99999.95 rounds to 100000.0, again 8, and
            // becomes 100000. with a bare point. 999999.4 needs the same form and gives 999999.
            // with no decimals.
            const char* value = m == 1   ? "9999.994"
                                : m == 2 ? "9999.995"
                                : m == 3 ? "99999.95"
                                : m == 4 ? "999999.4"
                                         : "0";
            // Writes the same day in both years. 2002 has -999 on 3 May and 1 elsewhere, so it is
            // left out for that single day and 2001 remains the only row.
            std::snprintf(line,
                          sizeof line,
                          "2001-%02d-%02d,%s\n2002-%02d-%02d,%s\n",
                          m,
                          d,
                          value,
                          m,
                          d,
                          m == 5 && d == 3 ? "-999" : "1");
            text += line;
        }
    // Sorted by date: the two years interleaved above are not.
    std::string sorted = "date,flow\n";
    // Skips the 10 characters of "date,flow\n", since the header has already been put into
    // `sorted`. The rows are then split by year and joined again, because the importer refuses
    // dates that go backwards.
    std::istringstream lines(text.substr(10));
    std::vector<std::string> first, second;
    for (std::string line; std::getline(lines, line);) (line.starts_with("2001") ? first : second).push_back(line);
    for (const auto* year : {&first, &second})
        for (const std::string& line : *year) sorted += line + "\n";
    write_file(folder / "in.csv", sorted);
    const ReportRun run =
        import(folder, {"-f", "csv", "--unit-in", "m3/s", "--missing", "-999", "--report", "r.json", "in.csv"});
    ASSERT_EQ(run.status, 0) << run.err;
    // 9 characters for the year and its blank, then 8 for each of the first four months.
    EXPECT_EQ(read_file(folder / "in.dat").substr(0, 9 + 4 * 8), "    2001 9999.99 10000.0 100000. 999999. ");
    const nlohmann::json entry = nlohmann::json::parse(read_file(folder / "r.json")).at(0);
    EXPECT_EQ(entry.at("years_left_out").at(0).at("why"), "1 day with no value (-999) (month 5)");
}

// ---- bad input: the message, the status, and the output left alone

struct BadCase {
    const char* name;
    const char* file_name;  // written in the folder with `bytes`, unless empty
    std::string bytes;
    std::vector<std::string> arguments;
    std::string message;  // the last line of standard error (the first, for a usage error)
    int status;
};

// Drops one final newline before it looks for the last one, otherwise the answer would be empty:
// "a\nb\n" becomes "a\nb" and gives "b". A text without a newline comes back whole, and an empty
// one stays empty. The result is a copy, since the view points into the argument.
std::string last_line(const std::string& text) {
    std::string_view rest = text;
    if (!rest.empty() && rest.back() == '\n') rest.remove_suffix(1);
    const std::size_t start = rest.rfind('\n');
    return std::string(start == std::string_view::npos ? rest : rest.substr(start + 1));
}

std::string csv_days(const std::vector<std::string>& rows) {
    std::string text = "date,flow\n";
    for (const std::string& row : rows) text += row + "\n";
    return text;
}

TEST(BadInput, MessageStatusAndTheOutputUntouched) {
    // These are strings and not paths because the expected messages are built from them: the
    // program repeats the name exactly as it was given. The conversion relies on a path being
    // narrow characters inside, as on POSIX systems.
    const std::string rdb = agency_dir / "usgs-rdb" / "03451500.rdb";
    const std::string colorado = agency_dir / "usgs-rdb" / "ColoradoRiver2Gages.rdb";
    const std::string hydat = agency_dir / "hydat" / "tinyhydat.sqlite3";
    const std::string short_rdb = agency_dir / "usgs-rdb" / "RDB1Example.txt";
    const std::vector<BadCase> cases = {
        {"unreadable", "", "", {"missing.txt"}, "kolv-import: missing.txt: cannot read: No such file or directory", 1},
        {"a_folder", "", "", {"."}, "kolv-import: .: cannot read: it is a folder", 1},
        {"unknown_format",
         "in.txt",
         "hello\n",
         {"in.txt"},
         "kolv-import: in.txt: cannot tell the format from the content; name it with --format (usgs-rdb, hydat, "
         "wsc-csv, grdc, camels-us, ea-csv or csv)",
         1},
        {"station_not_there",
         "",
         "",
         {"-s", "99999999", rdb},
         "kolv-import: " + rdb + ": station 99999999 is not in the file (it holds 03451500)",
         1},
        {"station_without_discharge",
         "",
         "",
         {"-s", "09071750", colorado},
         "kolv-import: " + colorado + ": station 09071750 has no daily mean discharge here (no column ..._00060_00003)",
         1},
        {"several_stations",
         "",
         "",
         {hydat},
         "kolv-import: " + hydat +
             ": expected one station, found 3 (05AA008, 05HD008, 08MF005): choose one with --station",
         1},
        {"hydat_station_not_there",
         "",
         "",
         {"-s", "01AD002", hydat},
         "kolv-import: " + hydat + ": station 01AD002 is not in the file (it holds no daily values)",
         1},
        {"no_complete_year",
         "",
         "",
         {short_rdb},
         "kolv-import: " + short_rdb + ": station 02177000 has no complete calendar year: nothing written",
         1},
        {"date_not_parsed",
         "in.csv",
         csv_days({"2000-01-01,1", "2000-13-01,2"}),
         {"-f", "csv", "--unit-in", "cfs", "in.csv"},
         "kolv-import: in.csv: line 3: expected a date in the format %Y-%m-%d, found \"2000-13-01\"",
         1},
        {"first_row_bad_date",
         "in.csv",
         "2000-13-01,1\n",
         {"-f", "csv", "--unit-in", "cfs", "in.csv"},
         "kolv-import: in.csv: line 1: expected a date in the format %Y-%m-%d, found \"2000-13-01\"",
         1},
        {"wsc_rows_after_the_disclaimer",
         "in.csv",
         " ID,PARAM,Date,Flow,SYM\r\n04JD005,1,1968/01/01,4.64,B\r\n\r\nDISCLAIMER\r\n04JD005,1,1968/01/02,4.59,B\r\n",
         {"in.csv"},
         "kolv-import: in.csv: line 4: expected a station number (such as 05BB001) in column ID, found \"DISCLAIMER\"",
         1},
        {"grdc_without_data_marker",
         "in.txt",
         "# GRDC-No.: 1\n# Unit of measure: m3/s\n",
         {"-f", "grdc", "in.txt"},
         "kolv-import: in.txt: expected a line # DATA before the values, found none",
         1},
        {"ea_without_column_names",
         "in.csv",
         "Station name,TENBURY\n01/01/1980 09:00:00,29.8,G;C\n",
         {"-f", "ea-csv", "in.csv"},
         "kolv-import: in.csv: expected the column names Time stamp,Value[...], found none",
         1},
        {"date_backwards",
         "in.csv",
         csv_days({"2000-01-02,1", "2000-01-01,2"}),
         {"-f", "csv", "--unit-in", "cfs", "in.csv"},
         "kolv-import: in.csv: line 3: expected a date after 2000-01-02, found 2000-01-01 (the dates go backwards)",
         1},
        {"date_repeated",
         "in.csv",
         csv_days({"2000-01-01,1", "2000-01-01,2"}),
         {"-f", "csv", "--unit-in", "cfs", "in.csv"},
         "kolv-import: in.csv: line 3: expected a date after 2000-01-01, found 2000-01-01 again",
         1},
        {"value_not_a_number",
         "in.csv",
         csv_days({"2000-01-01,x"}),
         {"-f", "csv", "--unit-in", "cfs", "in.csv"},
         "kolv-import: in.csv: line 2: expected a number or an empty field, found \"x\"",
         1},
        {"value_not_a_declared_code",
         "in.rdb",
         "agency_cd\tsite_no\tdatetime\t01_00060_00003\t01_00060_00003_cd\n5s\t15s\t20d\t14n\t10s\nUSGS\t01\t2000-01-"
         "01\tIce\tA\nUSGS\t01\t2000-01-02\tfrozen\tA\n",
         {"--unit-in", "cfs", "in.rdb"},
         "kolv-import: in.rdb: line 4: expected a number, an empty field or one of Ice, Eqp, ***, Bkw, Dis, Dry, Fld, "
         "Mnt, Pr, Rat, Ssn, Tst, ZFl, --, found \"frozen\"",
         1},
        {"rdb_without_format_line",
         "in.rdb",
         "agency_cd\tsite_no\tdatetime\t01_00060_00003\nUSGS\t01\t2000-01-01\t5\n",
         {"in.rdb"},
         "kolv-import: in.rdb: line 2: expected the format line (such as 5s 15s 20d 14n 10s), found "
         "\"USGS\\x0901\\x092000-01-01\\x095\"",
         1},
        {"rdb_text_before_more_data",
         "in.rdb",
         "agency_cd\tsite_no\tdatetime\t01_00060_00003\n5s\t15s\t20d\t14n\nUSGS\t01\t2000-01-01\t5\n<p>error</"
         "p>\nUSGS\t01\t2000-01-02\t5\n",
         {"in.rdb"},
         "kolv-import: in.rdb: line 4: expected a data row (agency, site, date, values), found \"<p>error</p>\"",
         1},
        {"unit_not_stated",
         "in.csv",
         csv_days({"2000-01-01,1"}),
         {"-f", "csv", "in.csv"},
         "kolv-import: in.csv: the file does not state the unit of its values; name it with --unit-in (m3/s, l/s, cfs "
         "or mm)",
         1},
        {"depth_to_rate",
         "in.csv",
         csv_days({"2000-01-01,1"}),
         {"-f", "csv", "--unit-in", "mm", "--unit-out", "m3/s", "in.csv"},
         "kolv-import: in.csv: a depth (mm) and a rate (m3/s) do not convert without the catchment's area",
         1},
        {"unit_contradicted",
         "",
         "",
         {"--unit-in", "m3/s", rdb},
         "kolv-import: " + rdb + ": the file states its values in cfs, not in m3/s (--unit-in)",
         1},
        {"does_not_fit",
         "in.csv",
         "",
         {"-f", "csv", "--unit-in", "m3/s", "--unit-out", "l/s", "in.csv"},
         "kolv-import: in.csv: 2001 Jan: the monthly value 1000000.00 does not fit 7 columns even without decimals; "
         "choose a larger unit with --unit-out",
         1},
        {"folder_not_there",
         "",
         "",
         {"-o", "nowhere/out.dat", rdb},
         "kolv-import: nowhere/out.dat: cannot write: No such file or directory",
         1},
        {"unknown_option", "", "", {"--frobnicate", "x"}, "kolv-import: unknown option \"--frobnicate\"", 2},
        {"missing_value", "", "", {"x", "--station"}, "kolv-import: --station needs a value", 2},
        {"bad_format",
         "",
         "",
         {"-f", "xls", "x"},
         "kolv-import: --format expects one of auto, usgs-rdb, hydat, wsc-csv, grdc, camels-us, ea-csv, csv, not "
         "\"xls\"",
         2},
        {"bad_unit",
         "",
         "",
         {"--unit-out", "acre-ft", "x"},
         "kolv-import: --unit-out expects m3/s, l/s, cfs or mm, not \"acre-ft\"",
         2},
        {"bad_allowed",
         "",
         "",
         {"--allowed-missing", "-1", "x"},
         "kolv-import: --allowed-missing expects a number of days from 0 to 30, not \"-1\"",
         2},
        {"sum_with_gaps",
         "",
         "",
         {"--monthly", "sum", "--allowed-missing", "2", "x"},
         "kolv-import: --allowed-missing with --monthly sum would write a sum short of the missing days",
         2},
        {"bad_separator",
         "",
         "",
         {"--separator", "|", "x"},
         "kolv-import: --separator expects , ; tab or whitespace, not \"|\"",
         2},
        {"comma_twice",
         "",
         "",
         {"--decimal", ",", "x"},
         "kolv-import: --decimal , needs another --separator than ,",
         2},
        {"one_output_many_files",
         "",
         "",
         {"-o", "a.dat", "x", "y"},
         "kolv-import: --output names one flow file, for one FILE",
         2},
        {"no_file", "", "", {}, "kolv-import: no FILE named", 2},
    };
    skip_without(agency_dir);
    for (const BadCase& c : cases) {
        const fs::path folder = fresh_folder(c.name);
        std::string bytes = c.bytes;
        // Its `bytes` are empty in the table because a complete year is needed and would be too
        // long there. The rows hold 1000 m3/s, which is 1000000 l/s: seven digits and the point
        // make 8 characters, one more than a month has.
        if (std::string(c.name) == "does_not_fit") {
            bytes = "date,flow\n";
            for (int m = 1; m <= 12; ++m)
                for (int d = 1; d <= (m == 2 ? 28 : (m == 4 || m == 6 || m == 9 || m == 11 ? 30 : 31)); ++d)
                    bytes += "2001-" + std::string(m < 10 ? "0" : "") + std::to_string(m) + "-" + (d < 10 ? "0" : "") +
                             std::to_string(d) + ",1000\n";
        }
        // An empty name means that the case uses an agency file or none at all.
        if (*c.file_name) write_file(folder / c.file_name, bytes);
        // Every output a run could write already exists and must stay as it was
        // (beside it, the two files that hold what the run wrote to its streams).
        for (const char* name : {"out.dat", "in.dat", "03451500.dat", "02177000.dat", "09071750.dat"})
            write_file(folder / name, "kept\n");
        std::vector<std::string> arguments = c.arguments;
        const bool output_named = std::find(arguments.begin(), arguments.end(), "-o") != arguments.end();
        // Directs a run that reaches the files to a name planted above, so a failure that still
        // wrote something would change it. The pair goes to the front because the list may end in
        // a FILE. Usage errors run exactly as listed, since another option could alter the message
        // under test.
        if (!output_named && c.status == 1) arguments.insert(arguments.begin(), {"-o", "out.dat"});
        const ReportRun run = import(folder, arguments);
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        // A usage error gives its message first and the usage text after it. In the other failures
        // notes may come before the message, which is then the last line.
        EXPECT_EQ(c.status == 2 ? test_support::first_line(run.err) : last_line(run.err), c.message) << c.name;
        if (c.status == 2) {
            EXPECT_NE(run.err.find("usage: kolv-import [OPTIONS] FILE...\n"), std::string::npos) << c.name;
        }
        for (const char* name : {"out.dat", "in.dat", "03451500.dat", "02177000.dat", "09071750.dat"})
            EXPECT_EQ(read_file(folder / name), "kept\n") << c.name << ": " << name;
        // The input must be unchanged as well. The comparison is with `bytes` and not c.bytes,
        // because does_not_fit built its own.
        if (*c.file_name) {
            EXPECT_EQ(read_file(folder / c.file_name), bytes) << c.name;
        }
        // Five planted files and the two stream files make 7, and an input file written above
        // makes 8. A partly written file under another name would raise the count.
        EXPECT_EQ(test_support::names_in(folder).size(), 7u + (*c.file_name ? 1u : 0u))
            << c.name << ": a temporary file left behind";
    }
}

TEST(BadInput, TheOutputIsNeverAnInputFile) {
    const fs::path folder = fresh_folder("self");
    std::string text = "date,flow\n";
    for (int d = 1; d <= 31; ++d) text += "2001-01-" + std::string(d < 10 ? "0" : "") + std::to_string(d) + ",1\n";
    for (int m = 2; m <= 12; ++m)
        for (int d = 1; d <= (m == 2 ? 28 : (m == 4 || m == 6 || m == 9 || m == 11 ? 30 : 31)); ++d)
            text += "2001-" + std::string(m < 10 ? "0" : "") + std::to_string(m) + "-" + (d < 10 ? "0" : "") +
                    std::to_string(d) + ",1\n";
    // The text is a complete 2001, so the run would succeed but for the name: a refusal cannot
    // come from a year being incomplete.
    write_file(folder / "in.dat", text);
    // Without -o, a file called in.dat would give a flow file called in.dat, the input itself.
    const ReportRun run = import(folder, {"-f", "csv", "--unit-in", "cfs", "in.dat"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(test_support::first_line(run.err), "kolv-import: in.dat: is an input file; name another with --output");
    EXPECT_EQ(read_file(folder / "in.dat"), text);
    // The flow file now has a name of its own, but the report points at the input. That must fail
    // too and leave the input as it was.
    const ReportRun report =
        import(folder, {"-f", "csv", "--unit-in", "cfs", "-o", "out.dat", "--report", "in.dat", "in.dat"});
    EXPECT_EQ(report.status, 1);
    EXPECT_EQ(read_file(folder / "in.dat"), text);
}

TEST(BadInput, PlatformFailuresOfTheOutput) {
    skip_without(agency_dir);
    const std::string rdb = agency_dir / "usgs-rdb" / "03451500.rdb";
    // A folder where the flow file should be: the rename fails, the folder stays.
    const fs::path folder = fresh_folder("dir");
    fs::create_directory(folder / "out.dat");
    ReportRun run = import(folder, {"-o", "out.dat", rdb});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(test_support::first_line(run.err), "kolv-import: out.dat: cannot write: Is a directory");
    EXPECT_TRUE(fs::is_directory(folder / "out.dat"));
    // The folder out.dat and the two files that hold the streams make 3. A fourth name would be a
    // temporary file from the failed rename.
    EXPECT_EQ(test_support::names_in(folder).size(), 3u);
    // A closed standard output.
    ReportOptions closed;
    closed.output = ReportOutput::closed;
    run = import(folder, {"-o", "-", rdb}, closed);
    EXPECT_EQ(run.status, 1);
    // Only the start of the message is compared, so the system's own wording of the reason stays
    // open.
    EXPECT_NE(run.err.find("kolv-import: standard output: cannot write: "), std::string::npos) << run.err;
    // A report that cannot be written fails the run but keeps the flow file.
    run = import(folder, {"-o", "flow.dat", "--report", "nowhere/r.json", rdb});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("kolv-import: nowhere/r.json: cannot write: No such file or directory"), std::string::npos)
        << run.err;
    EXPECT_TRUE(fs::exists(folder / "flow.dat"));
}

TEST(Command, HelpAndVersion) {
    const fs::path folder = fresh_folder("help");
    const ReportRun help = import(folder, {"--help"});
    EXPECT_EQ(help.status, 0);
    // Help that was asked for goes to standard output with status 0 and needs no FILE, unlike the
    // usage text after an error, which goes to standard error.
    EXPECT_EQ(test_support::first_line(help.out), "usage: kolv-import [OPTIONS] FILE...");
    const ReportRun version = import(folder, {"-V"});
    EXPECT_EQ(version.status, 0);
    // rfind() with position 0 can match at the very start only, so this asks whether the output
    // begins with the program's name. The version number itself is left open, and a release needs
    // no change here.
    EXPECT_EQ(version.out.rfind("kolv-import ", 0), 0u);
}

}  // namespace
