// kolv-report as a user runs it: the built program on real files, its
// outputs parsed by real parsers and compared with the ranked file that the
// built kolv writes for the same flow file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/flow_records.h"
#include "support/python_check.h"
#include "support/run_kolv.h"
#include "support/run_report.h"

namespace fs = std::filesystem;
using test_support::flow_record;
using test_support::fresh_folder;
using test_support::names_in;
using test_support::read_file;
using test_support::ReportInput;
using test_support::ReportOptions;
using test_support::ReportOutput;
using test_support::ReportRun;
using test_support::write_file;

namespace {

// Starts the built program in temporary folders and checks its exit status, both output streams
// and the files it writes. A test puts flow files into a fresh folder, runs report() there and
// compares what comes back. The widest path is check_flow_file, which lets kolv rank the file
// first and then holds the text, CSV, JSON, chart and ranked outputs against that result. The
// screening tests pass their JSON to the Python script through check_screening_json, and several
// study tests edit or link copies of real records. The constants below are the only state the
// tests share here, and tests that need gauge records skip when those are absent.
const fs::path report_binary = KOLV_REPORT_BINARY;
const fs::path source_dir = KOLV_SOURCE_DIR;
// The folder may lack the records. RealData looks for the single file it needs, while the river
// and study tests look for SOURCES.md as the sign that the whole set is there; both skip instead
// of failing.
const fs::path realdata_dir = KOLV_REALDATA_DIR;
const std::string python = KOLV_PYTHON3;

// Compared with its newline, because it has to be the very end of standard error after a usage
// error and the very start of standard output for --help.
const std::string usage_line = "usage: kolv-report [OPTIONS] FLOW_FILE...\n";

// File names in the arguments are relative to `folder`, and the program's messages repeat them as
// given. That is why the expected texts can hold plain names such as "missing.dat" with no
// temporary path in them.
ReportRun report(const fs::path& folder, const std::vector<std::string>& arguments, ReportOptions options = {}) {
    return test_support::run_program(report_binary, folder, arguments, options);
}

// Each year gets the same value in all twelve months, so its total is twelve times the value:
// {1991, "2.00"} gives a total of 24.00. The value goes in as text, which lets callers pass "NAN"
// or "INF". Equal months are not reported as copied years, so several years may share one value
// without causing a finding.
std::string flow_file(const std::vector<std::pair<int, std::string>>& years) {
    std::string bytes;
    for (const auto& [year, value] : years) bytes += flow_record(year, std::vector<std::string>(12, value)) + "\r\n";
    return bytes;
}

// kolv's ranked file for the flow file `name` in `folder`.
std::string ranked_by_kolv(const fs::path& folder, const std::string& name) {
    // The flow file name is followed by an empty line, which leaves kolv's second answer blank.
    const test_support::Run run = test_support::run_kolv(folder, name + "\n\n");
    EXPECT_EQ(run.status, 0) << run.err;
    // The name is cut at its first dot, so "flow.dat" is read back as "flow.KLV". Pass a plain
    // name with a single dot and no folder part, or the path built here will not be the one that
    // is read for the test.
    return read_file(folder / (name.substr(0, name.find('.')) + ".KLV"));
}

// Both fields stay text, so a comparison covers the printed digits and padding and not just the
// numeric value.
struct RankedLine {
    std::string year;
    std::string total;
};

// The ranked file's lines whose total is a number: the report's years.
std::vector<RankedLine> ranked_lines(const std::string& bytes) {
    // Walks the bytes by "\r\n", so each line must end with that pair. The year is taken from
    // columns 5-8 and the total from columns 106-114; a line shorter than 105 characters would
    // make substr throw.
    std::vector<RankedLine> lines;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t end = bytes.find("\r\n", at);
        const std::string line = bytes.substr(at, end - at);
        const std::string total = line.substr(105, 9);
        // The field is nine characters wide and padded on the right for these words, so the
        // padding belongs to the comparison. Infinite totals pass through, since the report ranks
        // them; only totals that are not a number are dropped, as the report leaves those years
        // out.
        if (total != "NaN      " && total != "-NaN     ") lines.push_back({line.substr(4, 4), total});
        at = end + 2;
    }
    return lines;
}

// The text report's rows: year and total field, in the report's order.
std::vector<RankedLine> text_rows(const std::string& text) {
    std::vector<RankedLine> rows;
    std::istringstream in(text);
    std::string line;
    // Rows count only between the table's heading and the first empty line after it. Without this
    // flag, lines before the table would be cut up as rows, and without the break the later
    // sections would be too.
    bool in_table = false;
    while (std::getline(in, line)) {
        if (line.rfind("    m  year", 0) == 0) {
            in_table = true;
        } else if (in_table && line.empty()) {
            break;
        } else if (in_table) {
            // The offsets follow the table's layout: the year in four characters from offset 7 and
            // the total in nine from offset 13. The total has the same width as in ranked_lines,
            // so the two can be compared as strings.
            rows.push_back({line.substr(7, 4), line.substr(13, 9)});
        }
    }
    return rows;
}

// Runs the Python check; false with its output when it fails.
void python_check(const std::vector<std::string>& arguments) {
    test_support::python_check(python, source_dir / "tests" / "report_check.py", arguments);
}

// Every check of one flow file: text, CSV, JSON and the chart against
// kolv's ranked file, and --ranked's bytes against kolv's.
void check_flow_file(const fs::path& flow) {
    // The flow file is linked into a temporary folder under a fixed name, because kolv writes its
    // ranked file beside the name it is given. The source tree and the gauge records therefore
    // stay as they were, and the outputs have known names.
    const fs::path folder = fresh_folder("rep");
    fs::create_symlink(flow, folder / "flow.dat");
    // kolv runs before the report, so `ranked` holds its bytes as the reference for everything
    // below. An ASSERT in this helper leaves only the helper: the calling test carries on after
    // it, and the two folders are then not removed.
    const std::string ranked = ranked_by_kolv(folder, "flow.dat");
    ASSERT_FALSE(ranked.empty());
    const std::vector<RankedLine> lines = ranked_lines(ranked);

    const ReportRun text = report(folder, {"flow.dat"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.err, "");
    std::vector<RankedLine> rows = text_rows(text.out);
    // The report lists the largest total first as rank 1, while the ranked file runs from smallest
    // to largest. Turning the rows round lines both up index by index, and it also checks that
    // tied years come out in matching order.
    std::reverse(rows.begin(), rows.end());
    // The sizes must agree before the loop, since it indexes `lines` by the length of `rows`.
    ASSERT_EQ(rows.size(), lines.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].year, lines[i].year) << "ranked line " << i + 1;
        EXPECT_EQ(rows[i].total, lines[i].total) << "ranked line " << i + 1;
    }

    const fs::path charts = folder / "charts";
    fs::create_directory(charts);
    ASSERT_EQ(report(folder, {"-f", "csv", "-o", "report.csv", "flow.dat"}).status, 0);
    // Uses the long option spellings with "=" where the CSV run above uses the short ones, so both
    // ways of writing the options are exercised.
    ASSERT_EQ(report(folder, {"--format=json", "--output=report.json", "--svg", "charts", "flow.dat"}).status, 0);
    python_check({"ranked",
                  (folder / "flow.KLV").string(),
                  (folder / "report.csv").string(),
                  (folder / "report.json").string()});
    python_check({"svg", (charts / "flow.svg").string(), (folder / "flow.png").string()});
    // The other tables, and each table in the semicolon dialect.
    for (const std::string table : {"years", "dependable", "summary"}) {
        ASSERT_EQ(report(folder, {"-f", "csv", "--csv-table", table, "-o", table + ".csv", "flow.dat"}).status, 0);
        ASSERT_EQ(
            report(folder,
                   {"-f", "csv", "--csv-table", table, "--csv-dialect", "semicolon", "-o", table + ".ssv", "flow.dat"})
                .status,
            0);
        python_check({"dialect", (folder / (table + ".csv")).string(), (folder / (table + ".ssv")).string()});
    }
    python_check({"tables",
                  (folder / "dependable.csv").string(),
                  (folder / "summary.csv").string(),
                  (folder / "report.json").string()});

    // A second folder is needed because the first already holds the flow.KLV that kolv wrote. With
    // a clean folder, a flow.KLV found here can only come from --ranked.
    const fs::path other = fresh_folder("rnk");
    fs::create_symlink(flow, other / "flow.dat");
    const ReportRun with_ranked = report(other, {"--ranked", "flow.dat"});
    ASSERT_EQ(with_ranked.status, 0) << with_ranked.err;
    EXPECT_EQ(read_file(other / "flow.KLV"), ranked);
    // Asking for a ranked file must not alter the report itself, so the text equals that of the
    // run without --ranked.
    EXPECT_EQ(with_ranked.out, text.out);
    fs::remove_all(folder);
    fs::remove_all(other);
}

TEST(ReportEndToEnd, ExampleFlowFileAgreesWithTheRankedFile) { check_flow_file(source_dir / "examples" / "flow.dat"); }

// Ties, infinite totals, totals that are not a number, a value above
// 10000.0 and an empty line, in one file.
TEST(ReportEndToEnd, AwkwardTotalsAgreeWithTheRankedFile) {
    const fs::path folder = fresh_folder("awk");
    // 1990 and 1993 tie at 24.00, 1991 is not a number and 1994 is infinite. Below, 1995 adds 1.00
    // to minus infinity and stays infinite, while 1996 adds both infinities and so becomes not a
    // number without any NAN in its fields.
    std::string flow = flow_file({{1990, "2.00"}, {1991, "NAN"}, {1992, "1.00"}, {1993, "2.00"}, {1994, "INF"}});
    flow += flow_record(1995, {"-INF", "1.00"}) + "\r\n";
    flow += flow_record(1996, {"INF", "-INF"}) + "\r\n";
    flow += flow_record(1997, {"10250.4", "0.10", "0.10"}) + "\r\n";
    flow += "\r\n";
    // 1998 reaches 1.20 by adding 0.10 twelve times and 1999 holds 1.20 in one field. Both print
    // the same total, but the sums are reached differently, so their order depends on how the
    // additions round and must match kolv's.
    flow +=
        flow_record(1998,
                    {"0.10", "0.10", "0.10", "0.10", "0.10", "0.10", "0.10", "0.10", "0.10", "0.10", "0.10", "0.10"}) +
        "\r\n";
    flow += flow_record(1999, {"1.20"}) + "\r\n";
    write_file(folder / "awkward.dat", flow);
    check_flow_file(folder / "awkward.dat");
    const ReportRun run = report(folder, {"awkward.dat"});
    // 1991 was written as NAN and 1996 became one by its sum; the report names both on one line.
    // The infinite years 1994 and 1995 are not in the list because they are ranked.
    EXPECT_NE(run.out.find("not a number, left out: 1991 1996\n"), std::string::npos) << run.out;
    fs::remove_all(folder);
}

class RealData : public testing::TestWithParam<const char*> {};

// Runs once for each name in gauge_records. A missing file skips only its own instance, so a
// partial set of records still gets tested.
TEST_P(RealData, AgreesWithTheRankedFile) {
    const fs::path flow = realdata_dir / GetParam();
    if (!fs::exists(flow)) GTEST_SKIP() << flow << " not present";
    check_flow_file(flow);
}

INSTANTIATE_TEST_SUITE_P(SixRivers, RealData, testing::ValuesIn(test_support::gauge_records));

// --- bad input: one line each, the other files still reported

struct BadFlowFile {
    const char* name;
    std::string bytes;
};

// The report must give kolv's own wording for a bad file, with the file name and the place put in
// front. The wording is taken from a kolv run on the same bytes, so a change there shows up here
// as a mismatch.
TEST(ReportEndToEnd, BadFlowFilesSayWhatAndWhereWithKolvsTexts) {
    std::string too_many;
    // The years run from 1801 to 2001, which is 201 records and one more than the limit of 200.
    // The fault is therefore placed at record 201.
    for (int year = 1; year <= 201; ++year) too_many += flow_record(1800 + year, {"1.00"}) + "\r\n";
    const BadFlowFile cases[] = {
        {"letter.dat", flow_file({{1990, "1.00"}}) + "    1991  1O5.25\r\n"},
        {"range.dat", "    1990 1.0E+99\r\n"},
        {"many.dat", too_many},
    };
    const fs::path folder = fresh_folder("bad");
    write_file(folder / "good.dat", flow_file({{1990, "1.00"}, {1991, "2.00"}}));
    std::vector<std::string> arguments;
    std::string expected_err;
    for (const BadFlowFile& bad : cases) {
        write_file(folder / bad.name, bad.bytes);
        // kolv's own diagnostic for the same file: its first line.
        const test_support::Run kolv = test_support::run_kolv(folder, std::string(bad.name) + "\n\n");
        const std::string diagnostic = kolv.err.substr(0, kolv.err.find('\n'));
        arguments.push_back(bad.name);
        // good.dat follows each bad file, so it is named three times in one run. That shows that
        // every failure is followed by a normal report, and that naming a file again reports it
        // again.
        arguments.push_back("good.dat");
        const std::string where = std::string(bad.name) == "letter.dat"  ? "record 2, column 12: "
                                  : std::string(bad.name) == "range.dat" ? "record 1, column 10: "
                                                                         : "record 201: ";
        expected_err += "kolv-report: " + std::string(bad.name) + ": " + where + diagnostic + "\n";
    }
    // These three checks pin the wording itself. Without them an empty or changed diagnostic from
    // kolv would flow into expected_err, and the comparison further down could still agree with
    // it.
    EXPECT_NE(expected_err.find("Invalid decimal character O was detected (unit= 1)."), std::string::npos);
    EXPECT_NE(expected_err.find("Real number (1.0e+99)is out of range (unit= 1)."), std::string::npos);
    EXPECT_NE(expected_err.find("The flow file has more than 200 records (unit= 1)."), std::string::npos);

    const ReportRun run = report(folder, arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, expected_err);
    std::size_t reported = 0;
    // The search restarts one character after the last hit, so it moves forward and ends once no
    // heading is left.
    for (std::size_t at = run.out.find("good.dat: N = 2\n"); at != std::string::npos;
         at = run.out.find("good.dat: N = 2\n", at + 1)) {
        ++reported;
    }
    EXPECT_EQ(reported, 3u);
}

TEST(ReportEndToEnd, FilesThatCannotBeReadAreNamedAndTheRestReported) {
    const fs::path folder = fresh_folder("open");
    write_file(folder / "good.dat", flow_file({{1990, "1.00"}}));
    fs::create_directory(folder / "folder.dat");
    // The link's target does not exist, so opening it fails like a missing file; the message has
    // to name the link as it was given and not the target.
    fs::create_symlink(folder / "gone.dat", folder / "dangling.dat");
    const ReportRun run = report(folder, {"missing.dat", "folder.dat", "dangling.dat", "good.dat"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "kolv-report: missing.dat: No such file or directory\n"
              "kolv-report: folder.dat: An I/O statement cannot be executed for a directory (unit= 1).\n"
              "kolv-report: dangling.dat: No such file or directory\n");
    // rfind with position 0 tests for a prefix. The report of good.dat has to open standard
    // output, so the three failures before it may leave nothing there, not even a heading.
    EXPECT_EQ(run.out.rfind("good.dat: N = 1\n", 0), 0u) << run.out;
}

TEST(ReportEndToEnd, AnEmptyFlowFileHasNoYears) {
    const fs::path folder = fresh_folder("empty");
    write_file(folder / "empty.dat", "");
    const ReportRun run = report(folder, {"empty.dat"});
    // A file without records is a valid input and ends with status 0. The dependable table still
    // prints its row for 50 %, with a dash in place of a year and the note that the level lies
    // outside the record.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("empty.dat: N = 0\n"), std::string::npos);
    EXPECT_NE(run.out.find("no years\n"), std::string::npos);
    EXPECT_NE(run.out.find("   50 %     -" + std::string(31, ' ') + "  outside the record\n"), std::string::npos)
        << run.out;
}

// --- usage

TEST(ReportEndToEnd, UsageErrorsPrintTheUsageLineAndExitTwo) {
    // Each row breaks one rule: an unknown option, a number out of range, an empty item in a list,
    // a range that runs backwards, a missing or empty value, a value given to a plain switch, or
    // an option given twice. The last is refused even when both values agree, as with "comma"
    // here. A negative number after an option is taken as its value and judged as such.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--unknown", "flow.dat"},
        {"-q", "flow.dat"},
        {"-d", "101", "flow.dat"},
        {"-d", "-1", "flow.dat"},
        {"-d", "50,,90", "flow.dat"},
        {"-p", "1", "flow.dat"},
        {"-p", "-0.1", "flow.dat"},
        {"-p", "californian", "flow.dat"},
        {"-y", "13", "flow.dat"},
        {"-y", "0", "flow.dat"},
        {"-f", "xml", "flow.dat"},
        {"-o"},
        {"--strict=yes", "flow.dat"},
        {"--unit=", "flow.dat"},
        {"--unit", "m3/s", "--unit", "cfs", "flow.dat"},
        {"--annual", "median", "flow.dat"},
        {"--from", "19x6", "flow.dat"},
        {"--from", "1990", "--to", "1980", "flow.dat"},
        {"--to", "", "flow.dat"},
        {"--exclude", "1990-1980", "flow.dat"},
        {"--exclude", "1976,,1988", "flow.dat"},
        {"--exclude", "1976-", "flow.dat"},
        {"--allow", "missing-years,gaps", "flow.dat"},
        {"--allow", "missing_years", "flow.dat"},
        {"--csv-table", "months", "flow.dat"},
        {"--csv-dialect", "tab", "flow.dat"},
        {"--csv-dialect", "comma", "--csv-dialect", "comma", "flow.dat"},
        {"--exclude-flagged=yes", "flow.dat"},
    };
    const fs::path folder = fresh_folder("use");
    for (const std::vector<std::string>& arguments : cases) {
        const ReportRun run = report(folder, arguments);
        std::string shown;
        for (const std::string& argument : arguments) shown += argument + " ";
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_EQ(run.out, "") << shown;
        // Must be an ASSERT: the sizes are unsigned, so a shorter text would make the subtraction
        // on the next line wrap to a huge offset and substr would throw.
        ASSERT_GE(run.err.size(), usage_line.size()) << shown;
        EXPECT_EQ(run.err.substr(run.err.size() - usage_line.size()), usage_line) << shown;
        // The option is named.
        const std::string& option = arguments.empty() ? std::string() : arguments[0];
        // Only long options are looked for in the message, and --unknown is left out of this
        // check. The name is cut at "=", so "--strict=yes" has to be reported with "--strict" in
        // it.
        if (option.rfind("--", 0) == 0 && option != "--unknown") {
            const std::string name = option.substr(0, option.find('='));
            EXPECT_NE(run.err.find(name), std::string::npos) << shown << run.err;
        }
    }
}

TEST(ReportEndToEnd, HelpAndVersionGoToStandardOutput) {
    const fs::path folder = fresh_folder("help");
    const ReportRun help = report(folder, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind(usage_line, 0), 0u);
    // The leading newline and six blanks tie the match to the start of an option's own line in the
    // help, so a mention of --strict inside other text would not satisfy it.
    EXPECT_NE(help.out.find("\n      --strict "), std::string::npos) << help.out;
    const ReportRun version = report(folder, {"-V"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("kolv-report ", 0), 0u);
}

// --- standard input and output

TEST(ReportEndToEnd, DashReadsStandardInput) {
    const fs::path folder = fresh_folder("dash");
    write_file(folder / "flow.dat", flow_file({{1990, "1.00"}, {1991, "3.00"}, {1992, "2.00"}}));
    const ReportRun named = report(folder, {"-f", "csv", "flow.dat"});
    // The same bytes arrive through a redirected file, so the only permitted difference from the
    // named run is the name shown for the file.
    ReportOptions from_file;
    from_file.input = ReportInput::file;
    from_file.input_file = folder / "flow.dat";
    const ReportRun dashed = report(folder, {"-f", "csv", "-"}, from_file);
    EXPECT_EQ(dashed.status, 0) << dashed.err;
    std::string expected = named.out;
    // Puts "-" wherever the named report shows the file name; 8 is the length of "flow.dat".
    // Searching from the start each time still ends, because the replacement never contains the
    // name.
    for (std::size_t at = expected.find("flow.dat"); at != std::string::npos; at = expected.find("flow.dat")) {
        expected.replace(at, 8, "-");
    }
    EXPECT_EQ(dashed.out, expected);

    // A pipe cannot be positioned: it is read in order, to the same report.
    ReportOptions from_pipe = from_file;
    // The options are copied from from_file, so input_file stays set and only the way the bytes
    // are delivered changes.
    from_pipe.input = ReportInput::pipe;
    const ReportRun piped = report(folder, {"-f", "csv", "-"}, from_pipe);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, expected);

    // --ranked has no folder to write into for standard input.
    const ReportRun ranked = report(folder, {"--ranked", "-"}, from_file);
    EXPECT_EQ(ranked.status, 1);
    EXPECT_EQ(ranked.err, "kolv-report: -: standard input has no folder for a ranked file\n");
}

TEST(ReportEndToEnd, StandardInputThatCannotBeReadIsNamed) {
    // `what` only labels a failing row. A closed input carries the system's text, while a
    // directory carries the same wording as a directory given by name, with "-" as the file.
    struct Row {
        const char* what;
        ReportInput input;
        fs::path input_file;
        const char* err;
    };
    const Row rows[] = {
        {"closed", ReportInput::closed, "", "kolv-report: -: Bad file descriptor\n"},
        {"a directory",
         ReportInput::file,
         "/",
         "kolv-report: -: An I/O statement cannot be executed for a directory (unit= 1).\n"},
    };
    const fs::path folder = fresh_folder("stdin");
    for (const Row& row : rows) {
        ReportOptions options;
        options.input = row.input;
        options.input_file = row.input_file;
        const ReportRun run = report(folder, {"-"}, options);
        EXPECT_EQ(run.status, 1) << row.what;
        EXPECT_EQ(run.err, row.err) << row.what;
    }
}

TEST(ReportEndToEnd, AFullOrClosedOutputIsAFailure) {
    const fs::path folder = fresh_folder("full");
    write_file(folder / "flow.dat", flow_file({{1990, "1.00"}}));
    // /dev/full opens without trouble and fails on writing with "No space left on device". The
    // failure can therefore show only when the buffered report is written out, which a check of
    // the open alone would miss.
    fs::create_symlink("/dev/full", folder / "full.txt");
    const ReportRun full = report(folder, {"-o", "full.txt", "flow.dat"});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "kolv-report: full.txt: No space left on device\n");

    ReportOptions closed;
    closed.output = ReportOutput::closed;
    const ReportRun no_output = report(folder, {"flow.dat"}, closed);
    EXPECT_EQ(no_output.status, 1);
    EXPECT_EQ(no_output.err, "kolv-report: standard output: Bad file descriptor\n");

    // The report never replaces a flow file it reads.
    const ReportRun over = report(folder, {"-o", "flow.dat", "flow.dat"});
    EXPECT_EQ(over.status, 1);
    EXPECT_EQ(over.err, "kolv-report: flow.dat: the report would replace the flow file flow.dat\n");
    EXPECT_EQ(read_file(folder / "flow.dat"), flow_file({{1990, "1.00"}}));
}

TEST(ReportEndToEnd, AtATerminalTheReportIsTheSame) {
    const fs::path folder = fresh_folder("tty");
    write_file(folder / "flow.dat", flow_file({{1990, "1.00"}, {1991, "3.00"}}));
    const ReportRun piped = report(folder, {"flow.dat"});
    ReportOptions terminal;
    terminal.output = ReportOutput::terminal;
    const ReportRun at_terminal = report(folder, {"flow.dat"}, terminal);
    EXPECT_EQ(at_terminal.status, 0) << at_terminal.err;
    // The piped run is the reference: output to a terminal may not gain colour, paging or other
    // layout.
    EXPECT_EQ(at_terminal.out, piped.out);
}

// --- what is written where

TEST(ReportEndToEnd, NothingIsWrittenBesideTheFlowFileUnlessAsked) {
    // The flow file sits in its own subfolder, so the set of names there is unaffected by anything
    // the test helpers put into the working folder.
    const fs::path folder = fresh_folder("quiet");
    const fs::path data = folder / "data";
    fs::create_directory(data);
    write_file(data / "flow.dat", flow_file({{1990, "1.00"}}));
    const std::set<std::string> before = names_in(data);
    for (const char* format : {"text", "csv", "json"}) {
        EXPECT_EQ(report(folder, {"-f", format, "-y", "10", "data/flow.dat"}).status, 0);
    }
    EXPECT_EQ(names_in(data), before);
}

TEST(ReportEndToEnd, RankedFilesOfAnyNameLengthAndEveryFileAttempted) {
    const fs::path folder = fresh_folder("long");
    const std::string long_folder = "a-folder-name-well-beyond-twenty-five-columns";
    fs::create_directory(folder / long_folder);
    const std::string long_name = long_folder + "/a-flow-file-with-a-long-name.dat";
    const std::string flow = flow_file({{1990, "3.00"}, {1991, "1.00"}, {1992, "2.00"}});
    write_file(folder / long_name, flow);
    write_file(folder / "short.dat", flow);
    write_file(folder / "blocked.dat", flow);
    // The blocked file is named first on the command line, so the test also shows that a failure
    // to write one ranked file does not stop the files after it.
    fs::create_directory(folder / "blocked.KLV");  // a directory where the ranked file goes

    const ReportRun run = report(folder, {"-k", "blocked.dat", long_name, "short.dat"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "kolv-report: blocked.dat: blocked.KLV: Is a directory\n");
    // All three flow files hold the same bytes, so kolv's result for short.dat is also the right
    // content for the long name. This avoids giving kolv the long path itself.
    const std::string kolv_ranked = ranked_by_kolv(folder, "short.dat");
    EXPECT_EQ(read_file(folder / long_folder / "a-flow-file-with-a-long-name.KLV"), kolv_ranked);
    EXPECT_TRUE(fs::is_directory(folder / "blocked.KLV"));
    // Neither the blocked write nor the successful ones may leave a name containing ".kolv-"
    // behind.
    for (const std::string& name : names_in(folder)) EXPECT_EQ(name.find(".kolv-"), std::string::npos) << name;
}

TEST(ReportEndToEnd, ChartsGoWhereAskedOrAreNamedAsFailures) {
    const fs::path folder = fresh_folder("svg");
    write_file(folder / "flow.dat", flow_file({{1990, "3.00"}, {1991, "1.00"}}));
    // A chart folder that does not exist is an error named after the folder; it is not created. In
    // the blocked case below, the folder exists and the message names the chart's own path
    // instead.
    const ReportRun missing = report(folder, {"--svg", "nowhere/deeper", "flow.dat"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "kolv-report: nowhere/deeper: No such file or directory\n");
    fs::create_directory(folder / "charts");
    fs::create_directory(folder / "charts" / "flow.svg");
    const ReportRun blocked = report(folder, {"--svg", "charts", "flow.dat"});
    EXPECT_EQ(blocked.status, 1);
    EXPECT_EQ(blocked.err, "kolv-report: charts/flow.svg: Is a directory\n");
    EXPECT_EQ(names_in(folder / "charts"), std::set<std::string>{"flow.svg"});
}

// A name with a comma, quotes and XML's own characters: quoted in CSV,
// escaped in the chart, a string in JSON.
TEST(ReportEndToEnd, NamesThatNeedQuotingOrEscaping) {
    const fs::path folder = fresh_folder("odd");
    // Each character tests a different output: the comma and quotes matter in CSV, the quotes in
    // JSON, and & and < in the chart's XML.
    const std::string name = "odd, \"a&b<c>\".dat";
    write_file(folder / name, flow_file({{1990, "1.00"}, {1991, "2.00"}}));
    const ReportRun csv = report(folder, {"-f", "csv", name});
    EXPECT_EQ(csv.status, 0) << csv.err;
    // CSV wraps the field in quotes and doubles those inside it. The match starts at the "\r\n"
    // that ends the heading line, so this is the first data row: rank 1 is 1991, whose twelve
    // months of 2.00 make 24.00.
    EXPECT_NE(csv.out.find("\r\n\"odd, \"\"a&b<c>\"\".dat\",1,1991,24.00,"), std::string::npos) << csv.out;
    const ReportRun json = report(folder, {"-f", "json", "--svg", ".", name});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"name\": \"odd, \\\"a&b<c>\\\".dat\""), std::string::npos) << json.out;
    python_check({"svg", (folder / "odd, \"a&b<c>\".svg").string(), (folder / "odd.png").string()});
}

TEST(ReportEndToEnd, WaterYearsFromOctober) {
    const fs::path folder = fresh_folder("water");
    const ReportRun run = report(folder, {"-f", "json", "-y", "10", (source_dir / "examples" / "flow.dat").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    // The example has 40 calendar years, 1951 to 1990. A water year is named after the year it
    // ends in, so 1951 lacks its first three months and 1991 has only its first three. Those two
    // are left out, and 39 complete water years remain.
    EXPECT_NE(run.out.find("\"n\": 39,"), std::string::npos);
    EXPECT_NE(run.out.find("\"incomplete_water_years\": [\n      1951,\n      1991\n    ]"), std::string::npos)
        << run.out;
}

// --- screening

// A record of twelve months, with `month` (1-12) replaced by `value`.
std::string record_with(int year, int month, const std::string& value) {
    // The other eleven months are 1.00. Passing "1.00" as the value gives a plain record, which
    // several cases use when only the year matters; passing "" leaves a blank field of the usual
    // width.
    std::vector<std::string> months(12, "1.00");
    months[static_cast<std::size_t>(month - 1)] = value;
    return flow_record(year, months);
}

// A record of twelve months of 1.00 and the total column (106-114) as given.
std::string record_with_total(int year, const std::string& total) {
    // Twelve months end at column 104, the single blank is column 105, and the total is padded on
    // the left to fill nine columns: "13.00" gets four blanks. `total` may have at most nine
    // characters, since 9 - size() is unsigned and would wrap.
    return flow_record(year, std::vector<std::string>(12, "1.00")) + " " + std::string(9 - total.size(), ' ') + total;
}

std::string lines(const std::vector<std::string>& records) {
    std::string bytes;
    for (const std::string& record : records) bytes += record + "\r\n";
    return bytes;
}

// The text report's screening section, to its end.
std::string screening_section(const std::string& text) {
    // The result runs to the end of the text, so for a report on several files the caller has to
    // cut out one file's part first. The search includes the newline before the heading, and at +
    // 1 drops it again.
    const std::size_t at = text.find("\nScreening\n");
    return at == std::string::npos ? std::string() : text.substr(at + 1);
}

// Writes the JSON report of `arguments` to `name` in `folder`, and checks each
// file's screening object against `expected`: a list of one {kind: [...]} per file.
void check_screening_json(const fs::path& folder,
                          const std::string& name,
                          const std::vector<std::string>& arguments,
                          int status,
                          const std::string& expected) {
    // `status` is a parameter because the JSON file is written and checked even when the run
    // fails, as it does with an unreadable file among the inputs.
    std::vector<std::string> json_arguments = {"-f", "json", "-o", name};
    json_arguments.insert(json_arguments.end(), arguments.begin(), arguments.end());
    const ReportRun run = report(folder, json_arguments);
    ASSERT_EQ(run.status, status) << run.err;
    python_check({"screening", (folder / name).string(), expected});
}

// The same finding is written down twice, as printed text and as JSON, so a disagreement between
// the two outputs shows up here.
struct ScreeningCase {
    const char* name;
    std::string bytes;
    std::string text;      // the section's lines after "Screening"
    std::string expected;  // the file's findings in JSON, {kind: [...]}
};

// One small file for each kind of finding; each shows that kind alone.
TEST(ReportScreening, EachKindInTextAndJson) {
    const std::string y1990 = flow_record(1990, std::vector<std::string>(12, "1.00"));
    // Each case starts from a plain 1990 record, so the finding lies in a later one and the record
    // number is tested too. Some expectations rule out a second finding: -999.00 is a sentinel and
    // not also a negative month, and 1990, 1992, 1991 is out of order but has no gap. With four
    // months a record ends at column 8 + 4 * 8 = 40. A gap of one year prints no count, while
    // 1991-1992 prints (2).
    const ScreeningCase cases[] = {
        {"blank.dat",
         lines({y1990, record_with(1991, 3, ""), record_with(1992, 12, "2.00")}),
         "  blank month fields: 1991 Mar (read as 0; record 2)\n",
         R"({"blank_months": [{"months": [3], "record": 2, "year": 1991}]})"},
        {"blanks.dat",
         lines({y1990,
                flow_record(1991, {"1.00", "1.00", "", "", "", "1.00", "", "1.00", "1.00", "1.00", "1.00", "1.00"})}),
         "  blank month fields: 1991 Mar-May, Jul (read as 0; record 2)\n",
         R"({"blank_months": [{"months": [3, 4, 5, 7], "record": 2, "year": 1991}]})"},
        {"short.dat",
         lines({y1990, flow_record(1991, {"1.00", "1.00", "1.00", "1.00"})}),
         "  short record: 1991 ends at column 40, May-Dec cut off (record 2)\n",
         R"({"short_records": [{"length": 40, "months": [5, 6, 7, 8, 9, 10, 11, 12], "record": 2, "year": 1991}]})"},
        {"sentinel.dat",
         lines({y1990, record_with(1991, 6, "-999.00")}),
         "  sentinel month: 1991 Jun -999.00 (record 2)\n",
         R"({"sentinel_months": [{"month": 6, "record": 2, "sentinel": "-999", "text": "-999.00", "year": 1991}]})"},
        {"negative.dat",
         lines({y1990, record_with(1991, 8, "-2.15")}),
         "  negative month: 1991 Aug -2.15 (record 2)\n",
         R"({"negative_months": [{"month": 8, "record": 2, "text": "-2.15", "year": 1991}]})"},
        {"repeated.dat",
         lines({y1990, record_with(1991, 1, "1.00"), record_with(1991, 1, "2.00")}),
         "  repeated year: 1991 (record 3, first at record 2)\n",
         R"({"repeated_years": [{"first_record": 2, "record": 3, "year": 1991}]})"},
        {"order.dat",
         lines({y1990, record_with(1992, 1, "1.00"), record_with(1991, 1, "1.00")}),
         "  year out of order: 1991 after 1992 (record 3)\n",
         R"({"out_of_order_years": [{"previous_year": 1992, "record": 3, "year": 1991}]})"},
        {"gap.dat",
         lines({y1990, record_with(1993, 1, "1.00"), record_with(1995, 1, "1.00")}),
         "  missing years: 1991-1992 (2)\n  missing years: 1994\n",
         R"({"missing_years": [1991, 1992, 1994]})"},
        {"zero.dat",
         lines({y1990, flow_record(1991, std::vector<std::string>(12, "0.00"))}),
         "  zero total: 1991 (record 2)\n",
         R"({"zero_totals": [{"record": 2, "year": 1991}]})"},
        {"edited.dat",
         lines({record_with_total(1990, "12.00"), record_with_total(1991, "13.00")}),
         "  total column differs: 1991 column 13.00, computed 12.00 (record 2)\n",
         R"({"total_column_mismatches": [{"column": "13.00", "computed": "12.00", "record": 2, "year": 1991}]})"},
        {"unreadable.dat",
         lines({record_with_total(1990, "12.00"), record_with_total(1991, "twelve")}),
         "  total column not a number: 1991 \"twelve\" (record 2)\n",
         R"({"unreadable_total_columns": [{"column": "twelve", "record": 2, "year": 1991}]})"},
        // Dry months written 0.00 and a total column that agrees are no finding.
        {"clean.dat",
         lines({record_with_total(1990, "12.00"),
                flow_record(
                    1991,
                    {"0.00", "0.00", "3.00", "1.00", "1.00", "1.00", "1.00", "1.00", "1.00", "1.00", "1.00", "1.00"}) +
                    "     12.00"}),
         "  no findings\n",
         "{}"},
    };
    const fs::path folder = fresh_folder("scr");
    for (const ScreeningCase& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(folder / c.name, c.bytes);
        const ReportRun text = report(folder, {c.name});
        // Findings alone do not fail a run: the status is 0 and standard error stays empty unless
        // --strict is given.
        EXPECT_EQ(text.status, 0) << text.err;
        EXPECT_EQ(text.err, "");
        EXPECT_EQ(screening_section(text.out), "Screening\n" + c.text + "\n") << text.out;
        check_screening_json(folder, std::string(c.name) + ".json", {c.name}, 0, "[" + c.expected + "]");
    }
    fs::remove_all(folder);
}

TEST(ReportScreening, TheFixtureShowsEveryKindItHolds) {
    const fs::path fixtures = source_dir / "tests" / "fixtures" / "screening";
    const fs::path fixture = fixtures / "suspect.dat";
    const fs::path folder = fresh_folder("sus");
    const ReportRun text = report(folder, {fixture.string()});
    EXPECT_EQ(text.status, 0) << text.err;
    // suspect.txt includes the "Screening" heading, unlike the texts in the cases above, so only
    // the closing empty line is added.
    EXPECT_EQ(screening_section(text.out), read_file(fixtures / "suspect.txt") + "\n");
    check_screening_json(
        folder, "suspect.json", {fixture.string()}, 0, "[" + read_file(fixtures / "suspect.json") + "]");
    fs::remove_all(folder);
}

// Each file is screened afresh: findings of one never show in the next,
// and a file that cannot be read gets no section.
TEST(ReportScreening, EachFileHasItsOwnSection) {
    const fs::path folder = fresh_folder("own");
    write_file(folder / "gap.dat", flow_file({{1990, "1.00"}, {1992, "1.00"}}));
    write_file(folder / "clean.dat", flow_file({{1990, "1.00"}, {1991, "1.00"}}));
    write_file(folder / "bad.dat", "    1990  1O5.25\r\n");
    // The unreadable file stands between the other two, so anything carried over from gap.dat or
    // bad.dat would appear in the section of clean.dat.
    const ReportRun text = report(folder, {"gap.dat", "bad.dat", "clean.dat"});
    EXPECT_EQ(text.status, 1);
    const std::size_t clean = text.out.find("clean.dat: N = 2\n");
    ASSERT_NE(clean, std::string::npos) << text.out;
    // The text is cut at clean.dat's heading because screening_section would otherwise run on into
    // the next file's report.
    EXPECT_EQ(screening_section(text.out.substr(0, clean)), "Screening\n  missing years: 1991\n\n");
    EXPECT_EQ(screening_section(text.out.substr(clean)), "Screening\n  no findings\n\n");
    EXPECT_EQ(text.out.find("bad.dat"), std::string::npos);

    // Two objects for three files: the one that cannot be read has no entry in the list, and the
    // clean one has an empty object.
    check_screening_json(
        folder, "both.json", {"gap.dat", "bad.dat", "clean.dat"}, 1, R"([{"missing_years": [1991]}, {}])");
    fs::remove_all(folder);
}

// With water years, the count of those left out follows the findings; it is
// no finding itself, since both ends of every record cut one off.
TEST(ReportScreening, WaterYearsLeftOutAreCounted) {
    const fs::path folder = fresh_folder("wys");
    // With an October start the records of 1990, 1991, 1993 and 1994 touch six water years. 1991
    // and 1994 are complete. 1990 and 1995 are cut off at the ends, 1992 has only the last months
    // of 1991, and 1993 lacks the last months of 1992, which makes four.
    write_file(folder / "flow.dat", flow_file({{1990, "1.00"}, {1991, "1.00"}, {1993, "1.00"}, {1994, "1.00"}}));
    const ReportRun text = report(folder, {"--strict", "-y", "10", "flow.dat"});
    EXPECT_EQ(text.status, 1);  // the gap, not the water years
    EXPECT_EQ(screening_section(text.out),
              "Screening\n  missing years: 1992\n  incomplete water years: 4 (left out of the ranking)\n\n");
    write_file(folder / "whole.dat", flow_file({{1990, "1.00"}, {1991, "1.00"}}));
    // Two incomplete water years remain even without a gap, and --strict still ends with 0.
    // Counting them as findings would make every strict run with water years fail.
    const ReportRun whole = report(folder, {"--strict", "-y", "10", "whole.dat"});
    EXPECT_EQ(whole.status, 0) << whole.out;
    EXPECT_EQ(screening_section(whole.out),
              "Screening\n  no findings\n  incomplete water years: 2 (left out of the ranking)\n\n");
    check_screening_json(folder,
                         "w.json",
                         {"-y", "10", "flow.dat", "whole.dat"},
                         0,
                         R"([{"missing_years": [1992], "incomplete_water_years": [1990, 1992, 1993, 1995],
                               "incomplete_water_year_count": 4},
                              {"incomplete_water_years": [1990, 1992], "incomplete_water_year_count": 2}])");
    fs::remove_all(folder);
}

TEST(ReportScreening, StrictFailsTheRunOnAFindingAndNothingElseChanges) {
    const fs::path folder = fresh_folder("strict");
    write_file(folder / "clean.dat", flow_file({{1990, "1.00"}, {1991, "2.00"}}));
    write_file(folder / "gap.dat", flow_file({{1990, "1.00"}, {1992, "2.00"}}));
    for (const char* format : {"text", "csv", "json"}) {
        SCOPED_TRACE(format);
        const ReportRun lenient = report(folder, {"-f", format, "gap.dat", "clean.dat"});
        EXPECT_EQ(lenient.status, 0) << lenient.err;
        // Strict changes the status and nothing else: the output is the same byte for byte and no
        // message explains the 1. In the run after it the option stands behind the file name,
        // where it is accepted too.
        const ReportRun strict = report(folder, {"--strict", "-f", format, "gap.dat", "clean.dat"});
        EXPECT_EQ(strict.status, 1);
        EXPECT_EQ(strict.err, "");
        EXPECT_EQ(strict.out, lenient.out);
        const ReportRun clean = report(folder, {"-f", format, "clean.dat", "--strict"});
        EXPECT_EQ(clean.status, 0) << clean.err;
    }
    // At a terminal the findings and the status are the same.
    ReportOptions terminal;
    terminal.output = ReportOutput::terminal;
    const ReportRun at_terminal = report(folder, {"--strict", "gap.dat"}, terminal);
    EXPECT_EQ(at_terminal.status, 1);
    EXPECT_EQ(screening_section(at_terminal.out), "Screening\n  missing years: 1991\n\n") << at_terminal.out;
    // CSV carries no screening at all.
    const ReportRun csv = report(folder, {"-f", "csv", "gap.dat"});
    // Leaving off the first letter matches "Screening" and "screening" alike. 1991 is the missing
    // year of gap.dat, so its absence shows that the finding does not slip into the CSV in some
    // other form.
    EXPECT_EQ(csv.out.find("creening"), std::string::npos);
    EXPECT_EQ(csv.out.find("1991"), std::string::npos);
    fs::remove_all(folder);
}

struct RiverScreening {
    const char* file;
    std::string text;      // the section's lines after "Screening"
    std::string expected;  // JSON, {kind: [...]}
};

// The years dropped inside each record's span are its gaps, and nothing else
// is found: every published line's total column is the sum of its months,
// and ray.dat's dry months are written 0.00.
TEST(ReportScreening, TheSixRiversShowTheYearsDroppedInsideTheirSpans) {
    const RiverScreening rivers[] = {
        {"columbia.dat", "  no findings\n", "{}"},
        {"merced.dat", "  no findings\n", "{}"},
        {"stjohn.dat", "  no findings\n", "{}"},
        {"ngaruroro.dat",
         "  missing years: 1966\n  missing years: 1978-1979 (2)\n  missing years: 1983-1984 (2)\n"
         "  missing years: 1987-1988 (2)\n",
         R"({"missing_years": [1966, 1978, 1979, 1983, 1984, 1987, 1988]})"},
        {"cauquenes.dat",
         "  missing years: 1981-1984 (4)\n  missing years: 1986\n  missing years: 1991-1992 (2)\n"
         "  missing years: 1995\n  missing years: 1998\n  missing years: 2006\n  missing years: 2008-2009 (2)\n"
         "  missing years: 2011\n  missing years: 2014-2015 (2)\n  missing years: 2017\n",
         R"({"missing_years": [1981, 1982, 1983, 1984, 1986, 1991, 1992, 1995, 1998, 2006, 2008, 2009,
                                 2011, 2014, 2015, 2017]})"},
        {"ray.dat",
         "  missing years: 1982\n  missing years: 1985\n  missing years: 1987-1990 (4)\n  missing years: 1992\n",
         R"({"missing_years": [1982, 1985, 1987, 1988, 1989, 1990, 1992]})"},
    };
    if (!fs::exists(realdata_dir / "SOURCES.md")) GTEST_SKIP() << "no gauge records at " << realdata_dir;
    const fs::path folder = fresh_folder("riv");
    for (const RiverScreening& river : rivers) {
        SCOPED_TRACE(river.file);
        const std::string flow = (realdata_dir / river.file).string();
        const ReportRun text = report(folder, {"--strict", flow});
        // The expected status follows from the expected text: under --strict a river without
        // findings ends with 0 and one with gaps with 1. The JSON run below has no --strict, so it
        // ends with 0 for all six.
        EXPECT_EQ(text.status, river.text == "  no findings\n" ? 0 : 1) << text.err;
        EXPECT_EQ(screening_section(text.out), "Screening\n" + river.text + "\n");
        check_screening_json(folder, std::string(river.file) + ".json", {flow}, 0, "[" + river.expected + "]");
    }
    const std::string ray = read_file(realdata_dir / "ray.dat");
    // Guards the premise: if the record held no 0.00 months, the absence of a finding for them
    // would prove nothing.
    EXPECT_NE(ray.find("    0.00 "), std::string::npos);  // dry months are there, and no finding
    fs::remove_all(folder);
}

// --- what the numbers mean, and the years a study uses

std::string copy_of_river(const fs::path& folder, const char* river) {
    const std::string bytes = read_file(realdata_dir / river);
    write_file(folder / river, bytes);
    return bytes;
}

// The line of `text` that starts with `start`, or "".
std::string line_starting(const std::string& text, const std::string& start) {
    // The newline in the search ties `start` to the beginning of a line, so the very first line of
    // the text is never found. If the line has no newline after it, the length becomes huge and
    // substr stops at the end of the text.
    const std::size_t at = text.find("\n" + start);
    if (at == std::string::npos) return "";
    return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

// The issue's two dependable years whose own totals differ from those at q.
TEST(ReportStudy, TheDependableYearWithItsOwnTotal) {
    if (!fs::exists(realdata_dir / "SOURCES.md")) GTEST_SKIP() << "no gauge records at " << realdata_dir;
    const fs::path folder = fresh_folder("dep");
    const ReportRun ray = report(folder, {"-d", "90", (realdata_dir / "ray.dat").string()});
    ASSERT_EQ(ray.status, 0) << ray.err;
    // The record has 28 years, so rank m is exceeded m / 29 of the time. Rank 26 gives 89.66 %,
    // short of 90, and rank 27 gives 93.10 %, so 1997 is the year chosen. Its own total is 241.91;
    // the other total belongs to the level itself.
    EXPECT_EQ(line_starting(ray.out, "   90 %"), "   90 %  1997   27     93.10      241.91      341.95") << ray.out;
    const ReportRun merced = report(folder, {"-d", "95", (realdata_dir / "merced.dat").string()});
    EXPECT_EQ(line_starting(merced.out, "   95 %"), "   95 %  1924   95     95.96       40.25       52.52")
        << merced.out;
    // The driest year of the Columbia: wet return 1.01, dry return 136.
    const ReportRun columbia = report(folder, {(realdata_dir / "columbia.dat").string()});
    // With 135 years the wet return of the last rank is 136 / 135, or 1.01, and the dry return is
    // 136 / (136 - 135) = 136.
    EXPECT_NE(line_starting(columbia.out, "  135  ").find("        1.01      136.00     "), std::string::npos)
        << columbia.out;
}

TEST(ReportStudy, APeriodOfTheColumbiaRecord) {
    if (!fs::exists(realdata_dir / "SOURCES.md")) GTEST_SKIP() << "no gauge records at " << realdata_dir;
    const fs::path folder = fresh_folder("per");
    copy_of_river(folder, "columbia.dat");
    const ReportRun whole = report(folder, {"-f", "json", "-d", "75", "columbia.dat"});
    const ReportRun period =
        report(folder, {"-f", "json", "-d", "75", "--from", "1974", "--to", "2013", "--ranked", "columbia.dat"});
    ASSERT_EQ(period.status, 0) << period.err;
    // Finds the entry for the level first and then the next "total" after it, so totals earlier in
    // the document are not picked up. The 9 is the length of the key with its quotes, colon and
    // blank; stod stops at the end of the number.
    const auto total_at_75 = [](const std::string& json) {
        const std::size_t at = json.find("\"level_percent\": 75.0");
        const std::size_t total = json.find("\"total\": ", at);
        return std::stod(json.substr(total + 9));
    };
    const double ratio = total_at_75(period.out) / total_at_75(whole.out);
    EXPECT_GT(ratio, 0.90);
    EXPECT_LT(ratio, 0.94);  // about 8 % below
    // Both ends of the period count: 1974 to 2013 is 40 years.
    EXPECT_NE(period.out.find("\"n\": 40,"), std::string::npos);
    EXPECT_NE(period.out.find("\"from\": 1974,"), std::string::npos);
    EXPECT_NE(period.out.find("\"reason\": \"before --from\""), std::string::npos);
    // The ranked file is still kolv's file of the whole flow file.
    const fs::path other = fresh_folder("per2");
    copy_of_river(other, "columbia.dat");
    // --from and --to narrow the report but not the ranked file. kolv runs in a second folder so
    // that its output does not overwrite the file being checked.
    EXPECT_EQ(read_file(folder / "columbia.KLV"), ranked_by_kolv(other, "columbia.dat"));
}

TEST(ReportStudy, StrictAllowsTheKindsNamed) {
    if (!fs::exists(realdata_dir / "SOURCES.md")) GTEST_SKIP() << "no gauge records at " << realdata_dir;
    const fs::path folder = fresh_folder("allow");
    std::string ray = copy_of_river(folder, "ray.dat");
    EXPECT_EQ(report(folder, {"--strict", "ray.dat"}).status, 1);
    EXPECT_EQ(report(folder, {"--allow", "missing-years", "--strict", "ray.dat"}).status, 0);
    // A sentinel in 1997's January.
    const std::size_t at = ray.find("    1997    5.90");
    ASSERT_NE(at, std::string::npos);
    // The new value fills the same eight columns as the January field it replaces, so the other
    // months and the total column stay in place.
    ray.replace(at + 8, 8, " -999.00");
    write_file(folder / "ray.dat", ray);
    EXPECT_EQ(report(folder, {"--allow", "missing-years", "--strict", "ray.dat"}).status, 1);
    // The edit causes two findings. The total column still says 241.91, while the months now add
    // up to 241.91 - 5.90 - 999.00 = -762.99, so the mismatch has to be allowed along with the
    // sentinel.
    EXPECT_EQ(
        report(folder, {"--allow", "missing-years,sentinel-months,total-column-mismatches", "--strict", "ray.dat"})
            .status,
        0);
}

// An edited copy: a sentinel, a blank month, a total edited by hand, a
// copied year and a negative month; --exclude-flagged leaves out exactly
// those years, and every output says why.
TEST(ReportStudy, ExcludeFlaggedLeavesOutExactlyTheFlaggedYears) {
    if (!fs::exists(realdata_dir / "SOURCES.md")) GTEST_SKIP() << "no gauge records at " << realdata_dir;
    const fs::path folder = fresh_folder("flag");
    std::string ray = copy_of_river(folder, "ray.dat");
    // Looks in the string as edited so far. That works because each edit below replaces a field
    // with text of equal width, so no record moves. The months start 8 characters into a record
    // and the total column 105.
    const auto record_at = [&ray](int year) {
        const std::size_t at = ray.find("    " + std::to_string(year) + " ");
        EXPECT_NE(at, std::string::npos) << year;
        return at;
    };
    ray.replace(record_at(1997) + 8, 8, " -999.00");     // sentinel
    ray.replace(record_at(1970) + 8, 8, "        ");     // blank January
    ray.replace(record_at(1975) + 105, 9, "  9999.00");  // the total column edited
    const std::size_t months_of_1963 = record_at(1963) + 8;
    // Copies all twelve month fields, 12 * 8 = 96 characters, and leaves the year alone. Both
    // years are then left out, because nothing in the data tells which is the original.
    ray.replace(record_at(1980) + 8, 96, ray.substr(months_of_1963, 96));  // 1980 a copy of 1963
    write_file(folder / "ray.dat", ray);
    const ReportRun json = report(folder, {"-f", "json", "--exclude-flagged", "ray.dat"});
    ASSERT_EQ(json.status, 0) << json.err;
    // Each year carries one reason. 1997 also disagrees with its total column after the edit, yet
    // the reason given is its sentinel.
    for (const char* left : {R"("year": 1963,
          "reason": "copied-years")",
                             R"("year": 1970,
          "reason": "blank-months")",
                             R"("year": 1975,
          "reason": "total-column-mismatches")",
                             R"("year": 1980,
          "reason": "copied-years")",
                             R"("year": 1997,
          "reason": "sentinel-months")"}) {
        EXPECT_NE(json.out.find(left), std::string::npos) << left << json.out;
    }
    EXPECT_NE(json.out.find("\"n\": 23,"), std::string::npos);  // 28 records, 5 left out
    const ReportRun text = report(folder, {"--exclude-flagged", "ray.dat"});
    EXPECT_NE(text.out.find("  years left out, copied-years: 1963 (record 1) 1980 (record 18)\n"), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("  years left out, sentinel-months: 1997 (record 28)\n"), std::string::npos);
    for (const RankedLine& row : text_rows(text.out)) {
        for (const char* left : {"1963", "1970", "1975", "1980", "1997"}) EXPECT_NE(row.year, left);
    }
    const ReportRun csv = report(folder, {"-f", "csv", "--exclude-flagged", "ray.dat"});
    // A year left out keeps a row with its total, but the rank and the fields derived from it are
    // empty and the reason stands in their place.
    EXPECT_NE(csv.out.find("ray.dat,,1997,-762.99,,,,,,sentinel-months,weibull,0,1,,sum\r\n"), std::string::npos)
        << csv.out;
    // Without the option the same years are ranked, as kolv ranks them.
    const ReportRun all = report(folder, {"ray.dat"});
    // All 28 records are ranked again, the edited ones included: findings alone never remove a
    // year from the ranking.
    EXPECT_EQ(text_rows(all.out).size(), 28U);
}

TEST(ReportStudy, ThePeriodMayLeaveNoYears) {
    const fs::path folder = fresh_folder("none");
    write_file(folder / "flow.dat", flow_file({{1990, "1.00"}, {1991, "2.00"}}));
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--from", "2000", "flow.dat"}, {"--exclude", "1980-1999", "flow.dat"}}) {
        const ReportRun run = report(folder, arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("flow.dat: N = 0\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("\nno years\n"), std::string::npos) << run.out;
        std::vector<std::string> strict{"--strict"};
        for (const std::string& argument : arguments) strict.push_back(argument);
        // An empty selection is a normal result with status 0, but it fails a strict run, although
        // 1990 and 1991 have no gap between them.
        EXPECT_EQ(report(folder, strict).status, 1);
    }
}

TEST(ReportStudy, TheAnnualMeanAndTheUnitAreSaid) {
    const fs::path folder = fresh_folder("mean");
    const fs::path flow = source_dir / "examples" / "flow.dat";
    fs::create_symlink(flow, folder / "flow.dat");
    const ReportRun text = report(folder, {"--annual", "mean", "--unit", "m3/s", "--ranked", "flow.dat"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("annual value: mean, the day-weighted mean"), std::string::npos) << text.out;
    // The ranked file is still ordered by kolv's totals, so with --annual mean the report has to
    // say that its own order may differ. The comparison with kolv's bytes below confirms that the
    // file did not follow the option.
    EXPECT_NE(text.out.find("not kolv's ranking: the ranked file's order may differ\n"), std::string::npos);
    EXPECT_NE(text.out.find("\nunit: m3/s\n"), std::string::npos);
    EXPECT_NE(text.out.find("\n    m  year       mean  exceed %"), std::string::npos);
    const fs::path other = fresh_folder("mean2");
    fs::create_symlink(flow, other / "flow.dat");
    EXPECT_EQ(read_file(folder / "flow.KLV"), ranked_by_kolv(other, "flow.dat"));
    const ReportRun csv = report(folder, {"-f", "csv", "--annual", "mean", "--unit", "m3/s; daily", "flow.dat"});
    // The unit contains a semicolon, which needs no quotes between commas but does need them in
    // the semicolon dialect. The pair of checks shows that quoting depends on the separator in
    // use.
    EXPECT_NE(csv.out.find(",weibull,0,1,m3/s; daily,mean\r\n"), std::string::npos) << csv.out;
    const ReportRun semicolon =
        report(folder, {"-f", "csv", "--csv-dialect", "semicolon", "--unit", "m3/s; daily", "flow.dat"});
    EXPECT_NE(semicolon.out.find(";weibull;0;1;\"m3/s; daily\";sum\r\n"), std::string::npos) << semicolon.out;
    const ReportRun json = report(folder, {"-f", "json", "--annual", "mean", "--unit", "m3/s", "flow.dat"});
    EXPECT_NE(json.out.find("\"unit\": \"m3/s\",\n      \"annual\": \"mean\","), std::string::npos) << json.out;
}

// kolv's own ranked file read as a flow file: one finding, not a list.
TEST(ReportStudy, ARankedFileGivenAsAFlowFile) {
    const fs::path folder = fresh_folder("klv");
    fs::create_symlink(source_dir / "examples" / "flow.dat", folder / "flow.dat");
    // Called for the flow.KLV it leaves in the folder; the returned bytes are not needed.
    ranked_by_kolv(folder, "flow.dat");
    // The copy has the same bytes under a neutral name, so the first file must be recognised by
    // its order alone. Only the second may add the clause about a name ending in .KLV.
    fs::copy_file(folder / "flow.KLV", folder / "ranked.dat");
    const ReportRun run = report(folder, {"ranked.dat", "flow.KLV"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::size_t second = run.out.find("flow.KLV: N = 40");
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(screening_section(run.out.substr(0, second)),
              "Screening\n  looks like a ranked file: its years are in the order of their totals (19 years\n"
              "      out of order)\n\n");
    EXPECT_NE(
        screening_section(run.out.substr(second)).find("(19 years\n      out of order) and its name ends in .KLV\n"),
        std::string::npos)
        << run.out.substr(second);
    // The single finding takes the place of the separate lines for the 19 years out of order, in
    // both files.
    EXPECT_EQ(run.out.find("year out of order:"), std::string::npos);
}

}  // namespace
