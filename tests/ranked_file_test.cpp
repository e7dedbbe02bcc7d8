// Flow files in, ranked files out: the built kolv on real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/flow_records.h"
#include "support/run_kolv.h"

namespace fs = std::filesystem;
using test_support::first_line;
using test_support::flow_record;
using test_support::fresh_folder;
using test_support::read_file;
using test_support::run_kolv;
using test_support::write_file;

namespace {

// Gives all twelve months the same value, so the annual total is twelve times that value: "1.00"
// makes a record that totals 12.00. The year stays 1990, so a test that needs to tell records
// apart must build the second one with flow_record.
std::string twelve(const std::string& value) { return flow_record("1990", std::vector<std::string>(12, value)); }

// Splits only at CR LF. A last piece without it gets a visible mark, so comparing its text fails,
// although the number of lines stays the same. An empty file gives no lines at all.
std::vector<std::string> lines_of(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(at) + "<no terminator>");
            break;
        }
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// Ranks one flow file in a fresh folder; returns the run.
test_support::Run rank(const fs::path& folder, const std::string& flow_bytes, const std::string& name = "flow.dat") {
    write_file(folder / name, flow_bytes);
    // The typed input is the file name and then an empty line. TwoFlowFilesInOneRun puts a second
    // name before that empty line.
    return run_kolv(folder, name + "\n\n");
}

// The line is 114 characters: four blanks, the year in four, one blank, twelve values of seven
// each followed by a blank, and the total in nine. April is above 10000, so it keeps one decimal
// and still fits its seven columns. The months add up to 10326.34.
const std::string year_1987 =
    "    1987    1.50    2.25    0.00 10250.4   35.10    7.00   12.00    9.99    0.10    0.00    4.80    3.20  "
    "10326.34";

TEST(RankedFile, WorkedExampleLineByteForByte) {
    const fs::path folder = fresh_folder("1987");
    const test_support::Run run = rank(
        folder,
        flow_record(
            "1987",
            {"1.50", "2.25", "0.00", "10250.4", "35.10", "7.00", "12.00", "9.99", "0.10", "0.00", "4.80", "3.20"}) +
            "\r\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(folder / "flow.KLV"), year_1987 + "\r\n");
}

TEST(RankedFile, SampleFlowFileMatchesItsCheckedRanking) {
    const fs::path folder = fresh_folder("sample");
    fs::copy_file(fs::path(KOLV_SOURCE_DIR) / "examples" / "flow.dat", folder / "flow.dat");
    const test_support::Run run = run_kolv(folder, "flow.dat\n\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(folder / "flow.KLV"), read_file(fs::path(KOLV_SOURCE_DIR) / "tests" / "golden" / "flow.KLV"));
}

// The totals are 3.00 and 1.00, so 1992 has to move ahead of 1991. This shows that the records
// were really separated and ranked, and not merely copied through in the same way three times.
TEST(RankedFile, LineFeedsAloneAndNoFinalTerminatorReadAlike) {
    const std::string a = flow_record("1991", {"3.00"});
    const std::string b = flow_record("1992", {"1.00"});
    std::vector<std::string> ranked;
    for (const std::string& bytes : {a + "\r\n" + b + "\r\n", a + "\n" + b + "\n", a + "\n" + b}) {
        const fs::path folder = fresh_folder("framing");
        const test_support::Run run = rank(folder, bytes);
        EXPECT_EQ(run.status, 0) << run.err;
        ranked.push_back(read_file(folder / "flow.KLV"));
    }
    EXPECT_EQ(ranked[0], ranked[1]);
    EXPECT_EQ(ranked[0], ranked[2]);
    EXPECT_EQ(lines_of(ranked[0]).size(), 2U);
    EXPECT_EQ(lines_of(ranked[0])[0].substr(4, 4), "1992");
}

TEST(RankedFile, ShortAndEmptyRecordsReadAsBlanks) {
    const fs::path folder = fresh_folder("short");
    // The second CR LF closes an empty record. It reads as year 0 with twelve zero months, so its
    // total of 0.00 ranks ahead of the 3.00 of 1990, and the line order below is the reverse of
    // the input.
    const test_support::Run run = rank(folder, flow_record("1990", {"1.00", "2.00"}) + "\r\n\r\n");
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string zeros = "    0.00    0.00    0.00    0.00    0.00    0.00    0.00    0.00    0.00    0.00";
    EXPECT_EQ(lines_of(read_file(folder / "flow.KLV")),
              (std::vector<std::string>{"       0    0.00    0.00" + zeros + "      0.00",
                                        "    1990    1.00    2.00" + zeros + "      3.00"}));
}

TEST(RankedFile, TotalIsTheDoubleSumRoundedOnce) {
    const fs::path folder = fresh_folder("2048");
    // Twelve times 2048.12 is 24577.44. Rounding to single precision after each addition would
    // drift to 24577.45, as AnnualTotal.DoubleSumRoundedOnce shows, so this value reveals a change
    // in how the sum is kept.
    const test_support::Run run = rank(folder, twelve("2048.12") + "\r\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(lines_of(read_file(folder / "flow.KLV"))[0].substr(105), " 24577.44");
}

TEST(RankedFile, InfinityIsWrittenAsInfAndRanksHighest) {
    const fs::path folder = fresh_folder("inf");
    const test_support::Run run =
        rank(folder, flow_record("1991", {"INF"}) + "\r\n" + flow_record("1992", {"-5.00"}) + "\r\n");
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = lines_of(read_file(folder / "flow.KLV"));
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0].substr(0, 16), "    1992   -5.00");
    // Inf stands at the left of its field and is filled with blanks, unlike the numbers, which
    // stand at the right. The length of 114 checked below shows that the blanks after the last Inf
    // are written too.
    EXPECT_EQ(lines[1].substr(0, 16), "    1991 Inf    ");
    EXPECT_EQ(lines[1].substr(105), "Inf      ");
    EXPECT_EQ(lines[1].size(), 114U);
}

// The message, the position line, the whole record as read, and a question
// mark under the invalid character; nothing is ranked.
TEST(RankedFile, InvalidCharacterShowsItsRecordAndPosition) {
    struct Row {
        const char* label;
        std::string record;
        char character;
        std::size_t before;  // characters of the record before it
        std::string echo;    // the record line on standard error
    };
    // The echo holds the record's first 8192 characters, the window the
    // editing saw; a longer record is marked as going on.
    const std::string header = "YEAR  JAN     FEB     MAR";
    const std::string letter = flow_record("1990", {"1O5.25"});  // columns 10-16: blank, 1, O, 5.25
    const std::string bad_second = flow_record("1990", {"1.0", "2x0"});
    // Filled with # to exactly 8192 characters. The # characters lie behind the second value, so
    // the x at offset 22 is still the first invalid character, and the rows differ only in how
    // much of the record is echoed.
    const std::string window = bad_second + std::string(8192 - bad_second.size(), '#');
    // The offsets count from zero. In the header line, columns 1 to 4 are skipped and the J is the
    // third character of the year field, offset 6. In the letter record the first value starts at
    // offset 9 with a blank and the digit 1, which puts the O at offset 11.
    const Row rows[] = {
        {"a header line", header, 'J', 6, header},
        {"a letter in a value field", letter, 'O', 11, letter},
        {"a record that fills the window", window, 'x', 22, window},
        {"a record one longer than the window", window + "#", 'x', 22, window + "[...]"},
        {"a record far longer than a block", window + std::string(30000, '#'), 'x', 22, window + "[...]"},
    };
    for (const Row& row : rows) {
        const fs::path folder = fresh_folder("invalid");
        // A valid record follows the bad one, so an empty ranked file shows that the run stopped
        // at the error and did not skip the record and carry on.
        const test_support::Run run = rank(folder, row.record + "\r\n" + twelve("1.00") + "\r\n");
        EXPECT_EQ(run.err.substr(0, run.err.find(" Error occurs at")),
                  "Invalid decimal character " + std::string(1, row.character) + " was detected (unit= 1).\n" +
                      "(the relative position causing an error in a record = " + std::to_string(row.before) + " )\n" +
                      row.echo + "\n" + std::string(row.before, ' ') + "?\n")
            << row.label;
        EXPECT_NE(run.err.find(" Error occurs at read_flow_file (flow_file.cpp:"), std::string::npos) << row.label;
        EXPECT_EQ(run.status, 4) << row.label;
        // file_size throws when the file is missing, so this also requires that flow.KLV was
        // created, although nothing was put in it.
        EXPECT_EQ(fs::file_size(folder / "flow.KLV"), 0U) << row.label;
    }
}

TEST(RankedFile, ValueBeyondSinglePrecisionIsDiagnostic176) {
    const fs::path folder = fresh_folder("e99");
    // 1.0E+99 fills the seven columns of its field exactly. Its characters are all valid, but a
    // single precision number ends near 3.4E+38, so this takes the range diagnostic and status 8,
    // not the status 4 of an invalid character.
    const test_support::Run run = rank(folder, flow_record("1990", {"1.0", "1.0E+99"}) + "\r\n");
    EXPECT_EQ(first_line(run.err), "Real number (1.0e+99)is out of range (unit= 1).");
    EXPECT_EQ(run.status, 8);
}

TEST(RankedFile, MoreThan200RecordsEndsTheRunAndWritesNothing) {
    std::string flow;
    // From 1800 up to and including 2000 is 201 records, one more than the limit.
    // ExactlyTwoHundredRecordsAreRanked starts at 1801 and covers the other side of the boundary.
    for (int year = 1800; year < 2001; ++year) flow += flow_record(std::to_string(year), {"1.00"}) + "\r\n";
    for (const bool existing : {false, true}) {
        const fs::path folder = fresh_folder("201");
        if (existing) write_file(folder / "flow.KLV", "old ranking\r\n");
        const test_support::Run run = rank(folder, flow);
        EXPECT_EQ(first_line(run.err), "The flow file has more than 200 records (unit= 1).");
        EXPECT_NE(run.err.find("\n Error occurs at read_flow_file (flow_file.cpp:"), std::string::npos) << run.err;
        EXPECT_EQ(run.status, 8);
        // An old ranked file must come through unchanged, so the limit has to be detected before
        // the first line is written.
        EXPECT_EQ(read_file(folder / "flow.KLV"), existing ? "old ranking\r\n" : "");
    }
}

TEST(RankedFile, ExactlyTwoHundredRecordsAreRanked) {
    std::string flow;
    for (int year = 1801; year <= 2000; ++year) flow += flow_record(std::to_string(year), {"1.00"}) + "\n";
    const fs::path folder = fresh_folder("200");
    const test_support::Run run = rank(folder, flow);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(lines_of(read_file(folder / "flow.KLV")).size(), 200U);
}

TEST(RankedFile, LongerOldRankedFileIsCutAfterTheNewLines) {
    const fs::path folder = fresh_folder("cut");
    std::string old;
    // Ten old lines make 1160 bytes, while the two new ones need 232. Without the cut, old lines
    // would remain behind the new ranking and lines_of would count more than two.
    for (int i = 0; i < 10; ++i) old += std::string(114, 'o') + "\r\n";
    write_file(folder / "flow.KLV", old);
    const test_support::Run run = rank(folder, twelve("1.00") + "\r\n" + flow_record("1991", {"2.00"}) + "\r\n");
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = lines_of(read_file(folder / "flow.KLV"));
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0].substr(4, 4), "1991");
}

TEST(RankedFile, FlowFileNamedKlvIsReplacedByItsRankedVersion) {
    const fs::path folder = fresh_folder("x-klv");
    const std::string flow = flow_record("1991", {"3.00"}) + "\n" + flow_record("1992", {"1.00"}) + "\n";
    // The name up to the first point plus .KLV gives x.KLV again, so input and output are one
    // file. Both records must have been read before the first ranked line is written, or the
    // second would be lost.
    const test_support::Run run = rank(folder, flow, "x.KLV");
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = lines_of(read_file(folder / "x.KLV"));
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0].substr(0, 16), "    1992    1.00");
    EXPECT_EQ(lines[1].substr(0, 16), "    1991    3.00");
}

TEST(RankedFile, TwoFlowFilesInOneRun) {
    const fs::path folder = fresh_folder("two");
    write_file(folder / "a.dat", flow_record("1991", {"3.00"}) + "\r\n");
    write_file(folder / "b.dat", flow_record("1992", {"1.00"}) + "\r\n" + flow_record("1993", {"0.50"}) + "\r\n");
    const test_support::Run run = run_kolv(folder, "a.dat\nb.dat\n\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(lines_of(read_file(folder / "a.KLV")).size(), 1U);
    const std::vector<std::string> b = lines_of(read_file(folder / "b.KLV"));
    // Two lines, not three: the record of a.dat must not stay in the table when b.dat is read.
    ASSERT_EQ(b.size(), 2U);
    EXPECT_EQ(b[0].substr(4, 4), "1993");
}

TEST(RankedFile, FullDeviceIsDiagnostic22WriteFile) {
    const fs::path folder = fresh_folder("full");
    // Opening /dev/full succeeds, but writing to it fails with ENOSPC. The link therefore brings
    // the failure to the write, which ends with status 12 where the tests for range, record limit
    // and directory expect 8.
    fs::create_symlink("/dev/full", folder / "flow.KLV");
    const test_support::Run run = rank(folder, twelve("1.00") + "\r\n");
    EXPECT_EQ(first_line(run.err), "No space left on device (WriteFile, errno=28, unit= 3).");
    EXPECT_EQ(run.status, 12);
}

TEST(RankedFile, DirectoryAsRankedFileIsDiagnostic72AtTheFirstLine) {
    const fs::path folder = fresh_folder("klv-dir");
    fs::create_directory(folder / "flow.KLV");
    const test_support::Run run = rank(folder, twelve("1.00") + "\r\n");
    EXPECT_EQ(first_line(run.err), "An I/O statement cannot be executed for a directory (unit= 3).");
    EXPECT_EQ(run.status, 8);
}

}  // namespace
