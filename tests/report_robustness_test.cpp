// kolv-report against hostile names, streams and signals: names shown by
// one rule, standard input read where it stands, a reader that goes away,
// a signal in the middle of a chart or a ranked file, memory at many files,
// CR-only line ends, and the options' messages. The built program on real
// files in a temporary folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/files.h"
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

// Both paths are macros that the build must define, so the tests run whichever program and read
// whichever records that build names.
const fs::path report_binary = KOLV_REPORT_BINARY;
const fs::path realdata = KOLV_REALDATA_DIR;
// Refusals of the command line print this after their message and go with exit status 2; a file
// that fails while the command line is sound gives status 1 without it.
const std::string usage_line = "usage: kolv-report [OPTIONS] FLOW_FILE...\n";

// The run leaves .report-out and .report-err in `folder`, which is why tests that list a folder's
// names count those two among the expected ones.
ReportRun report(const fs::path& folder, const std::vector<std::string>& arguments, ReportOptions options = {}) {
    return test_support::run_program(report_binary, folder, arguments, options);
}

// Consecutive years from `first_year`, each with twelve equal months and a CR LF line end. A count
// of 0 gives an empty text.
std::string flow_file(int first_year, int count) {
    std::string bytes;
    for (int k = 0; k < count; ++k) {
        // The month's value cycles through 1.25 to 7.25, so the eighth year repeats the first:
        // from 1990, both 1990 and 1997 hold 1.25 twelve times. Files of more than seven years
        // therefore contain ties.
        bytes += flow_record(first_year + k, std::vector<std::string>(12, std::to_string(k % 7 + 1) + ".25")) + "\r\n";
    }
    return bytes;
}

// --- names

struct ShownName {
    std::string name;   // as the file is named
    std::string shown;  // as text, JSON and messages show it
};

// Control characters, bytes that are not UTF-8, U+FFFE and a backslash are
// shown as \xHH and \\; UTF-8 stays. A name that looks like an escape stays
// apart from the bytes it spells.
const ShownName shown_names[] = {
    {"tab\there.dat", "tab\\x09here.dat"},
    {"line\nbreak.dat", "line\\x0Abreak.dat"},
    {"esc\x1b[31mred.dat", "esc\\x1B[31mred.dat"},
    {"latin\xA1.dat", "latin\\xA1.dat"},
    {"latin\\xA1.dat", "latin\\\\xA1.dat"},
    {"nonchar\xEF\xBF\xBE.dat", "nonchar\\xEF\\xBF\\xBE.dat"},
    {"c1\xC2\x85.dat", "c1\\xC2\\x85.dat"},
    {"r\xC3\xADo \xE6\xB2\xB3.dat", "r\xC3\xADo \xE6\xB2\xB3.dat"},
};

// Each name goes through three ways out: the text heading, an error message and a JSON string. The
// first two must show it identically; JSON adds its own quoting on top.
TEST(ReportNames, TextAndMessagesShowNamesByOneRule) {
    const fs::path folder = fresh_folder("names");
    for (const ShownName& name : shown_names) {
        SCOPED_TRACE(name.shown);
        write_file(folder / name.name, flow_file(1990, 2));
        const ReportRun text = report(folder, {name.name});
        EXPECT_EQ(text.status, 0) << text.err;
        // rfind with position 0 can match at the start alone, so this asks that the output begins
        // with the heading, not that it has it somewhere.
        EXPECT_EQ(text.out.rfind(name.shown + ": N = 2\n", 0), 0u) << text.out;
        // The prefix makes a name no file has while keeping the awkward bytes, so the message for
        // a failed open has to show them by the same rule.
        const ReportRun missing = report(folder, {"gone-" + name.name});
        EXPECT_EQ(missing.err, "kolv-report: gone-" + name.shown + ": No such file or directory\n");
        const ReportRun json = report(folder, {"-f", "json", name.name});
        std::string quoted;
        // JSON doubles each backslash of the shown form: tab\x09here.dat stands in the document as
        // tab\\x09here.dat, and the name shown with two backslashes gets four. No other quoting is
        // needed, because the shown forms hold no quote and no raw control character.
        for (const char c : name.shown) quoted += c == '\\' ? std::string("\\\\") : std::string(1, c);
        EXPECT_NE(json.out.find("\"name\": \"" + quoted + "\""), std::string::npos) << json.out;
    }
}

// --- CSV

// A total that is not a number is written as the ranked file writes it, its
// sign and all.
TEST(ReportCsv, TotalsThatAreNotANumberAsTheRankedFileWritesThem) {
    const fs::path folder = fresh_folder("nan");
    std::string flow = flow_file(1990, 2);
    // Two ways to a total that is not a number: here infinities of opposite sign are added, in the
    // next record a month is already NAN.
    flow += flow_record(1992, {"INF", "-INF"}) + "\r\n";
    flow += flow_record(1993, {"NAN"}) + "\r\n";
    write_file(folder / "nan.dat", flow);
    // kolv itself writes the ranked file that serves as the reference, so the expected text of the
    // totals is taken from its output and not spelled out in the test.
    const test_support::Run kolv = test_support::run_kolv(folder, "nan.dat\n\n");
    ASSERT_EQ(kolv.status, 0) << kolv.err;
    const std::string ranked = read_file(folder / "nan.KLV");
    const ReportRun csv = report(folder, {"-f", "csv", "nan.dat"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const ReportRun semicolon = report(folder, {"-f", "csv", "--csv-dialect", "semicolon", "nan.dat"});
    ASSERT_EQ(semicolon.status, 0) << semicolon.err;
    // A year left out keeps its total's text too.
    const ReportRun left_out = report(folder, {"-f", "csv", "--exclude", "1992-1993", "nan.dat"});
    ASSERT_EQ(left_out.status, 0) << left_out.err;
    for (const char* year : {"1992", "1993"}) {
        // The four blanks before the year belong to its field, so the match begins at the start of
        // the line and the offset below counts from there.
        const std::size_t line = ranked.find(std::string("    ") + year);
        ASSERT_NE(line, std::string::npos);
        // The total takes nine characters from offset 105. Just the blanks after it are trimmed,
        // so a sign or anything else in front stays part of the comparison.
        std::string total = ranked.substr(line + 105, 9);
        total.erase(total.find_last_not_of(' ') + 1);
        SCOPED_TRACE(std::string(year) + " " + total);
        EXPECT_NE(csv.out.find(std::string("nan.dat,,") + year + "," + total + ",,,"), std::string::npos) << csv.out;
        EXPECT_NE(semicolon.out.find(std::string("nan.dat;;") + year + ";" + total + ";;;"), std::string::npos)
            << semicolon.out;
        // A year left out has the same leading fields as a ranked one, then empty fields up to the
        // reason: six separators stand between the total and --exclude.
        EXPECT_NE(left_out.out.find(std::string("nan.dat,,") + year + "," + total + ",,,,,,--exclude,"),
                  std::string::npos)
            << left_out.out;
    }
}

// --- JSON

// Written file by file, the document has the bytes the library gives the
// whole array, with every member of a study: its meta, the years left out
// and why, water years, a unit to show and the screening.
TEST(ReportJson, StreamedFileByFileAsTheLibraryWritesTheWholeDocument) {
    const fs::path folder = fresh_folder("jsonall");
    // The order matters: the loop below removes elements 4 and 5, which are "-y" and "10", to get
    // the calendar-year run. An argument inserted before them would make it drop the wrong pair.
    std::vector<std::string> arguments = {"-f",
                                          "json",
                                          "--unit",
                                          "m3/s \\ \"\x01\xA1",
                                          "-y",
                                          "10",
                                          "-d",
                                          "0,1e-9,50,75,90,99.5,100",
                                          "--exclude",
                                          "1950-1960,1990",
                                          "--from",
                                          "1920",
                                          "--exclude-flagged"};
    for (const char* name : test_support::gauge_records) {
        fs::copy_file(realdata / name, folder / name);
        arguments.emplace_back(name);
    }
    write_file(
        folder / "flagged.dat",
        flow_file(1990, 4) +
            flow_record(
                1994,
                {"1.00", "-999.00", "1.00", "1.00", "1.00", "1.00", "1.00", "1.00", "1.00", "1.00", "1.00", "1.00"}) +
            "\r\n");
    // A file of no bytes still has to give an object of its own, in its place in the array.
    write_file(folder / "empty.dat", "");
    arguments.emplace_back("flagged.dat");
    arguments.emplace_back("empty.dat");
    for (const bool water : {true, false}) {
        std::vector<std::string> run_arguments = arguments;
        // Without -y the years are calendar years; everything else stays the same, so both shapes
        // of the document are compared.
        if (!water) run_arguments.erase(run_arguments.begin() + 4, run_arguments.begin() + 6);
        const ReportRun run = report(folder, run_arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        const nlohmann::ordered_json document = nlohmann::ordered_json::parse(run.out);
        // Six gauge records, flagged.dat and empty.dat, in the order of the arguments; the indexes
        // below rely on it, 6 being flagged.dat.
        ASSERT_EQ(document.size(), 8U);
        // This is the value after parsing, so JSON's quoting is already gone and what remains is
        // the names' rule: the backslash doubled, the quote as it is, bytes 01 and A1 as \xHH.
        EXPECT_EQ(document[0]["meta"]["unit"], "m3/s \\\\ \"\\x01\\xA1");
        EXPECT_GT(document[1]["meta"]["left_out"].size(), 40U);
        // The -999.00 is February 1994, which belongs to 1994 both as a calendar year and as a
        // water year from October. It is the last year of the file that could be used, so its
        // entry comes last in both runs.
        EXPECT_EQ(document[6]["meta"]["left_out"].back()["reason"], "sentinel-months");
        // The ordered type keeps members in the order read, where the plain one would sort them.
        // Parsing and dumping again then gives the same bytes only if indentation, escapes and the
        // spelling of numbers are the library's own.
        EXPECT_EQ(run.out, document.dump(2) + "\n");
    }
    // An empty file and a period no year reaches: the document must still be complete when there
    // is nothing to rank.
    const ReportRun none = report(folder, {"-f", "json", "--from", "3000", "empty.dat"});
    EXPECT_EQ(none.out, nlohmann::ordered_json::parse(none.out).dump(2) + "\n");
}

// --- the page

// The page shows a name by the names' rule and its screening's lines as
// lines: the rule is for what users write, not for the report's own line ends.
TEST(ReportPage, NamesShownAndScreeningLinesKept) {
    const fs::path folder = fresh_folder("page");
    // Two runs of years, 1990-1991 and 1995-1996, leave the gap of three years that the screening
    // line reports.
    write_file(folder / "a.dat", flow_file(1990, 2) + flow_file(1995, 2));
    const ReportRun run = report(folder, {"-o", "r.txt", "--html", "p.html", "--station", "Rio\n\x01", "a.dat"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string page = read_file(folder / "p.html");
    EXPECT_NE(page.find("<h2>Rio\\x0A\\x01</h2>"), std::string::npos) << page;
    // The line end before </pre> must be a real one. If the screening text went through the names'
    // rule it would appear as \x0A, as the one in the station's name does.
    EXPECT_NE(page.find("<pre class=\"screening\">  missing years: 1992-1994 (3)\n</pre>"), std::string::npos) << page;
}

// --- memory

// Each file's JSON object is written when it is complete: the peak resident
// size of 2,000 files is that of 20.
TEST(ReportMemory, PeakResidentSizeStaysFlatInEveryFormat) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer holds freed memory in quarantine: no figure of resident size here";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    // The test for the feature has an #if of its own because a compiler without __has_feature
    // cannot parse the call, even after && in the same condition.
    GTEST_SKIP() << "AddressSanitizer holds freed memory in quarantine: no figure of resident size here";
#endif
#endif
    const fs::path folder = fresh_folder("flat");
    // A single file named over and over is enough, since the report treats each mention as a file
    // of its own.
    write_file(folder / "flow.dat", flow_file(1800, 200));
    for (const char* format : {"text", "csv", "json"}) {
        SCOPED_TRACE(format);
        std::vector<std::string> few = {"-f", format};
        std::vector<std::string> many = few;
        few.insert(few.end(), 20, "flow.dat");
        many.insert(many.end(), 2000, "flow.dat");
        const ReportRun small = report(folder, few);
        const ReportRun large = report(folder, many);
        ASSERT_EQ(large.status, 0) << large.err;
        // A hundred times the files should give nearly a hundred times the output; 90 leaves room
        // for text written once per run. It also shows that the large run really reported its
        // files before the memory is compared.
        EXPECT_GT(large.out.size(), 90 * small.out.size());
        // 4096 KiB over 1,980 more files is about 2 KiB a file, or some 10 bytes for each of its
        // 200 years, too little to keep the reported rows until the end.
        EXPECT_LT(large.peak_kib - small.peak_kib, 4096) << small.peak_kib << " KiB, then " << large.peak_kib;
    }
}

// --- standard input

TEST(ReportStandardInput, DescriptorZeroIsReadWhereItStands) {
    const fs::path folder = fresh_folder("fd0");
    const std::string flow = flow_file(1990, 5);
    write_file(folder / "flow.dat", flow);
    ReportOptions from_third;
    from_third.input = ReportInput::file;
    from_third.input_file = folder / "flow.dat";
    // The offset is the start of the third record, so 1992, 1993 and 1994 remain and N is 3. A
    // program that rewound its input or opened the file anew would find all 5.
    from_third.input_offset = static_cast<long>(flow.find("    1992"));
    const ReportRun offset = report(folder, {"-"}, from_third);
    EXPECT_EQ(offset.status, 0) << offset.err;
    EXPECT_EQ(offset.out.rfind("-: N = 3\n", 0), 0u) << offset.out;

    // A socket cannot seek, so a reader that needs a position or a size from descriptor 0 would
    // fail here.
    ReportOptions socket;
    socket.input = ReportInput::socket;
    socket.input_file = folder / "flow.dat";
    const ReportRun from_socket = report(folder, {"-"}, socket);
    EXPECT_EQ(from_socket.status, 0) << from_socket.err;
    EXPECT_EQ(from_socket.out.rfind("-: N = 5\n", 0), 0u) << from_socket.out;

    // The repeat is refused before anything is read or written: flow.dat between the two could be
    // reported, yet the output stays empty.
    const ReportRun twice = report(folder, {"-", "flow.dat", "-"}, from_third);
    EXPECT_EQ(twice.status, 2);
    EXPECT_EQ(twice.out, "");
    EXPECT_EQ(twice.err, "kolv-report: standard input (\"-\") can be named only once\n" + usage_line);
}

// --- files that exist but cannot be reached

TEST(ReportReach, WhatTheSystemSaidOfAFileItCannotReach) {
    const fs::path folder = fresh_folder("reach");
    write_file(folder / "flow.dat", flow_file(1990, 2));
    // Each "./" leaves the path pointing at the same file, so the file exists and only the length
    // is at fault: 8 characters grow by twos to 5000, past Linux's limit of 4096 for a path.
    std::string beyond = "flow.dat";
    while (beyond.size() < 5000) beyond = "./" + beyond;
    const ReportRun too_long = report(folder, {beyond, "flow.dat"});
    EXPECT_EQ(too_long.status, 1);
    EXPECT_EQ(too_long.err, "kolv-report: " + beyond + ": File name too long\n");
    EXPECT_EQ(too_long.out.rfind("flow.dat: N = 2\n", 0), 0u);

    // The checks above have already run by now; for an ordinary user just the second half of the
    // test is skipped.
    if (geteuid() != 0) GTEST_SKIP() << "not root: cannot switch to a user the folder shuts out";
    fs::create_directory(folder / "shut");
    write_file(folder / "shut" / "flow.dat", flow_file(1990, 2));
    ASSERT_EQ(chmod((folder / "shut").c_str(), 0700), 0);
    // The outer folder goes to the user the program runs as, so the refusal comes from "shut",
    // which stays with root at mode 0700.
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    ReportOptions nobody;
    nobody.user = 65534;
    const ReportRun shut = report(folder, {"shut/flow.dat"}, nobody);
    EXPECT_EQ(shut.status, 1);
    EXPECT_EQ(shut.err, "kolv-report: shut/flow.dat: Permission denied\n");
}

// --- long names

// A stem of 245 characters leaves a name the folder takes; the temporary
// name is short.
TEST(ReportNames, AStemOf245CharactersGetsItsChartAndRankedFile) {
    const fs::path folder = fresh_folder("stem");
    // With ".dat" or ".KLV" the name is 249 characters, within the usual limit of 255. A temporary
    // name made of the stem and more than ten further characters would not fit.
    const std::string stem(245, 's');
    write_file(folder / (stem + ".dat"), flow_file(1990, 3));
    fs::create_directory(folder / "out");
    const ReportRun run = report(folder, {"--svg", "out", "-k", stem + ".dat"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(fs::exists(folder / "out" / (stem + ".svg")));
    // The whole listing is compared so that a temporary left beside the chart fails the test too.
    EXPECT_EQ(names_in(folder / "out"), std::set<std::string>{stem + ".svg"});
    EXPECT_EQ(names_in(folder),
              (std::set<std::string>{".report-err", ".report-out", "out", stem + ".KLV", stem + ".dat"}));
}

// --- a reader that goes away

TEST(ReportOutput, AReaderThatGoesAwayEndsTheRunQuietly) {
    const fs::path folder = fresh_folder("pipe");
    write_file(folder / "flow.dat", flow_file(1990, 3));
    ReportOptions unread;
    unread.output = ReportOutput::broken_pipe;
    for (const char* format : {"text", "csv", "json"}) {
        SCOPED_TRACE(format);
        // The missing file after it is never reached.
        const ReportRun run = report(folder, {"-f", format, "flow.dat", "missing.dat"}, unread);
        EXPECT_EQ(run.status, 1);
        // The missing file would add a message if the run went on to it, so an empty error stream
        // shows that the run stopped at the failed write.
        EXPECT_EQ(run.err, "");
    }
    // Charts still asked for: said once, and every file still read.
    fs::create_directory(folder / "out");
    // Here a lost reader does not make the rest pointless, since the charts go to files. The run
    // therefore goes on, reports the missing file and names the broken pipe once.
    const ReportRun charts = report(folder, {"--svg", "out", "flow.dat", "missing.dat"}, unread);
    EXPECT_EQ(charts.status, 1);
    EXPECT_EQ(charts.err,
              "kolv-report: standard output: Broken pipe\n"
              "kolv-report: missing.dat: No such file or directory\n");
    EXPECT_TRUE(fs::exists(folder / "out" / "flow.svg"));
}

// --- signals

// Runs kolv-report and sends it `signal_number` as soon as a temporary
// appears in `watched`; its exit status.
int signalled_run(const fs::path& folder,
                  const std::vector<fs::path>& watched,
                  const std::vector<std::string>& arguments,
                  int signal_number) {
    // The watches are set before the fork, otherwise the child could create its first temporary
    // unseen. IN_CLOEXEC keeps the descriptor out of the program that is started.
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0) return -1;
    for (const fs::path& path : watched) inotify_add_watch(watch, path.c_str(), IN_CREATE);
    const pid_t child = fork();
    if (child == 0) {
        // The child leaves through _exit, so that a failed start does not run the test process's
        // exit handlers or flush its buffers a second time. 127 is the shell's code for a command
        // that cannot be run.
        if (chdir(folder.c_str()) != 0) _exit(127);
        std::vector<char*> argv{const_cast<char*>(report_binary.c_str())};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const int null = open("/dev/null", O_WRONLY);
        // The report's text is discarded so that it neither mixes with the test's own output nor
        // fills a pipe; messages still reach the test's error stream.
        dup2(null, 1);
        execv(report_binary.c_str(), argv.data());
        _exit(127);
    }
    // The kernel writes inotify_event records into the buffer, so it needs their alignment.
    alignas(inotify_event) char events[4096];
    bool sent = false;
    while (!sent) {
        // A run that ends without a temporary sends no event: give up after a while.
        pollfd ready{watch, POLLIN, 0};
        // The wait is 20 seconds from the latest event, not for the whole run. On giving up no
        // signal is sent, and the child's normal end then fails the caller's check.
        if (poll(&ready, 1, 20000) <= 0) break;
        const ssize_t got = read(watch, events, sizeof events);
        if (got <= 0) break;
        // One read can return several events, and the temporary need not be the first of them.
        for (ssize_t at = 0; at < got && !sent;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            // The name is present only when `len` is above zero. Other new entries in the watched
            // folders, such as the runner's or finished files, are passed over.
            if (event->len > 0 && std::string(event->name).rfind(".kolv-", 0) == 0) {
                kill(child, signal_number);
                sent = true;
            }
            // Events vary in size: `len` counts the name with its padding, so the next event
            // starts after the header plus `len`.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    close(watch);
    int status = 0;
    // The child stays unreaped until here, so its process number cannot pass to another process
    // before the signal is sent. The result is the raw wait status, to be read with WIFSIGNALED
    // and WTERMSIG.
    waitpid(child, &status, 0);
    return status;
}

TEST(ReportSignals, ASignalRemovesTheTemporary) {
    const fs::path folder = fresh_folder("sig");
    fs::create_directory(folder / "out");
    write_file(folder / "flow.dat", flow_file(1800, 200));
    std::vector<std::string> arguments = {"--svg", "out", "-k"};
    for (int k = 0; k < 400; ++k) {
        const std::string name = "f" + std::to_string(k) + ".dat";
        // Links give 400 distinct names, and so 400 charts and ranked files, without 400 copies of
        // the data. That much work keeps the program busy when the signal arrives.
        fs::create_hard_link(folder / "flow.dat", folder / name);
        arguments.push_back(name);
    }
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal_number);
        const int status = signalled_run(folder, {folder, folder / "out"}, arguments, signal_number);
        // The program has to die of the signal after removing its temporary; catching it and
        // exiting with a code would not count, since a parent could not tell that it was
        // interrupted.
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal_number);
        // The signal may come during a chart, whose temporary is in "out", or during a ranked
        // file, whose temporary is beside the flow file, so both places are searched.
        for (const fs::path& place : {folder, folder / "out"}) {
            for (const std::string& name : names_in(place))
                EXPECT_EQ(name.rfind(".kolv-", 0), std::string::npos) << name;
        }
    }
}

// --- line ends

TEST(ReportScreening, CrOnlyLineEndsAreAFinding) {
    const fs::path folder = fresh_folder("cr");
    std::string flow = flow_file(1990, 4);
    std::string cr_only;
    for (const char c : flow) {
        if (c != '\n') cr_only.push_back(c);
    }
    // Without a line feed the four records run together into one. Each is 104 characters and its
    // carriage return, so the length reported below is 4 x 105 = 420, and only 1990 is read.
    write_file(folder / "cr.dat", cr_only);
    const ReportRun text = report(folder, {"--strict", "cr.dat"});
    EXPECT_EQ(text.status, 1);
    EXPECT_NE(text.out.find("cr.dat: N = 1\n"), std::string::npos);
    EXPECT_NE(text.out.find("\nScreening\n  line ends: 1990 (record 1) runs on past a carriage return to 420 columns:"
                            " the\n      line ends are probably CR only\n"),
              std::string::npos)
        << text.out;
    const ReportRun json = report(folder, {"-f", "json", "cr.dat"});
    EXPECT_NE(json.out.find("\"carriage_return_lines\": [\n        {\n          \"length\": 420,"), std::string::npos)
        << json.out;
    // The same key is also found with the number 0, apart from the list above.
    EXPECT_NE(json.out.find("\"carriage_return_lines\": 0"), std::string::npos) << json.out;
    // A kind of its own for --allow; it makes no value wrong, so
    // --exclude-flagged keeps the one year read.
    const ReportRun allowed = report(folder, {"--strict", "--allow", "carriage-return-lines", "cr.dat"});
    EXPECT_EQ(allowed.status, 0) << allowed.err;
    // Allowing some other kind must not excuse this one.
    EXPECT_EQ(report(folder, {"--strict", "--allow", "missing-years", "cr.dat"}).status, 1);
    const ReportRun flagged = report(folder, {"-f", "json", "--exclude-flagged", "cr.dat"});
    EXPECT_NE(flagged.out.find("\"left_out\": []"), std::string::npos) << flagged.out;
    EXPECT_NE(flagged.out.find("\"n\": 1,"), std::string::npos) << flagged.out;
    // CR LF and LF line ends are none.
    write_file(folder / "crlf.dat", flow);
    EXPECT_EQ(report(folder, {"--strict", "crlf.dat"}).status, 0);
}

// --- options

struct OptionCase {
    std::vector<std::string> arguments;
    std::string message;  // the line before the usage line
};

// The message repeats the spelling typed: "--csv-t" is recognised as a second --csv-table but is
// quoted in its short form, and "-kq" is split into letters so that only -q is named.
TEST(ReportOptions, MessagesQuoteWhatWasTyped) {
    const OptionCase cases[] = {
        {{"--format"}, "missing value: --format"},
        {{"flow.dat", "--format"}, "missing value: --format"},
        {{"-f"}, "missing value: -f"},
        {{"--ranked=yes", "flow.dat"}, "--ranked takes no value: --ranked=yes"},
        {{"--strict=1", "flow.dat"}, "--strict takes no value: --strict=1"},
        {{"--unknown", "flow.dat"}, "unknown option: --unknown"},
        {{"-kq", "flow.dat"}, "unknown option: -q"},
        {{"-o", "", "flow.dat"}, "-o needs a name, not an empty one"},
        {{"--output=", "flow.dat"}, "--output needs a name, not an empty one"},
        {{"--svg", "", "flow.dat"}, "--svg needs a name, not an empty one"},
        {{"--unit"}, "missing value: --unit"},
        {{"flow.dat", "--from"}, "missing value: --from"},
        {{"--unit=", "flow.dat"}, "--unit needs a value"},
        {{"flow.dat", "--allow", ""}, "--allow needs a value"},
        {{"--ann=x", "flow.dat"}, "--ann must be sum or mean: x"},
        {{"--csv-table", "years", "flow.dat", "--csv-t=summary"}, "--csv-t is given more than once"},
        {{"flow.dat", "--exclude", "1990-1980"}, "--exclude: a range runs backwards: 1990-1980"},
        {{"--allow=line-ends", "flow.dat"}, "--allow: no finding kind is named line-ends"},
        {{"--from", "1990x", "flow.dat"}, "--from must be a year, a whole number: 1990x"},
        {{"--exclude-flagged=1", "flow.dat"}, "--exclude-flagged takes no value: --exclude-flagged=1"},
    };
    const fs::path folder = fresh_folder("opt");
    write_file(folder / "flow.dat", flow_file(1990, 2));
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.message);
        const ReportRun run = report(folder, c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "kolv-report: " + c.message + "\n" + usage_line);
    }
    // Checked once after all the cases: none of the refused command lines may have left a chart, a
    // ranked file or an output file.
    EXPECT_EQ(names_in(folder), (std::set<std::string>{".report-err", ".report-out", "flow.dat"}));
}

TEST(ReportOptions, NumbersAsTheyAre) {
    const fs::path folder = fresh_folder("num");
    write_file(folder / "flow.dat", flow_file(1990, 2));
    // 1e-320 is below the smallest normal double, so a conversion that takes an underflow for an
    // error would refuse it. The 17 digits expected are those of the nearest double that exists.
    const ReportRun subnormal = report(folder, {"-p", "1e-320", "flow.dat"});
    EXPECT_EQ(subnormal.status, 0) << subnormal.err;
    EXPECT_NE(subnormal.out.find("plotting position custom (a = 9.9998886718268301e-321)"), std::string::npos)
        << subnormal.out;
    // Both values begin with a minus sign and must still be taken as values, not as options.
    // Negative zero counts as zero, and its sign must not show in the position or in the level.
    const ReportRun zero = report(folder, {"-p", "-0", "-d", "-0,50", "flow.dat"});
    EXPECT_EQ(zero.status, 0) << zero.err;
    EXPECT_NE(zero.out.find("plotting position custom (a = 0)"), std::string::npos) << zero.out;
    EXPECT_NE(zero.out.find("\n    0 %  "), std::string::npos) << zero.out;
    EXPECT_EQ(zero.out.find("a = -0"), std::string::npos) << zero.out;
    EXPECT_EQ(zero.out.find("-0 %"), std::string::npos) << zero.out;
}

}  // namespace
