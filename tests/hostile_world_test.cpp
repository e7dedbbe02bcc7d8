// The built kolv in a hostile world: endless records, a flow file that is
// its own ranked file, files that cannot be positioned, a file-size limit,
// non-blocking standard streams, two runs into one ranked file, a
// byte-order mark and totals that are not a number.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/run_kolv.h"

namespace fs = std::filesystem;
using test_support::first_line;
using test_support::fresh_folder;
using test_support::names_in;
using test_support::read_file;
using test_support::run_kolv;
using test_support::write_file;

namespace {

// Whole records of 106 bytes, with totals that differ from year to year.
std::string flow_file(int years, int seed = 0) {
    // Column positions matter to every caller: four blanks and a four-digit year fill 8 columns,
    // and twelve 8-column months bring it to 104 before the two-byte line end. The year stays at
    // four digits because 1800 + n is 1999 at most for the 200 records used here.
    std::string bytes;
    for (int n = 0; n < years; ++n) {
        bytes += "    " + std::to_string(1800 + n);
        // The remainder plus 10 lies between 10 and 99, so each value is exactly two digits and
        // the field never changes width. With n = 1, m = 0 and seed 0 it is 37 + 10, written "
        // 47.25". Another seed shifts the values, which makes two flow files differ in more than
        // length.
        for (int m = 0; m < 12; ++m) bytes += "   " + std::to_string((n * 37 + m + seed) % 90 + 10) + ".25";
        bytes += "\r\n";
    }
    return bytes;
}

// What kolv makes of `flow` as a regular file: the ranked file's bytes.
std::string ranked_from_regular_file(const std::string& flow) {
    // The result goes back as bytes, not as a path, so a second call that uses the same folder
    // name cannot disturb a ranking already taken.
    const fs::path folder = fresh_folder("regular");
    write_file(folder / "flow.dat", flow);
    const test_support::Run run = run_kolv(folder, "flow.dat\n\n");
    // EXPECT rather than ASSERT, because a fatal gtest assertion can only stand in a function that
    // returns void.
    EXPECT_EQ(run.status, 0) << run.err;
    return read_file(folder / "flow.KLV");
}

// The console transcript of a run that ranks the named files and stops.
std::string transcript(const std::vector<std::string>& ranked_names) {
    const std::string prompt = "Enter data file name - press return key to exit\n";
    std::string text = test_support::banner_lines();
    for (const std::string& name : ranked_names) {
        text += prompt;
        text += " Creating ranked file " + name;
        // The name is padded to 25 columns: "flow.KLV" has 8 characters and gets 17 blanks. A name
        // longer than 25 must not be passed, since the unsigned subtraction would wrap round to a
        // huge count.
        text += std::string(25 - name.size(), ' ') + "\n";
    }
    // One more prompt than there are names: the empty line that ends the typed input answers it.
    text += prompt;
    return text + "Finished or cannot find file\n";
}

// A process that writes `bytes` into `path` (a FIFO, opened when kolv opens
// it for reading) and exits.
pid_t start_writer(const fs::path& path, const std::string& bytes) {
    // This needs a process of its own, started before kolv: opening a FIFO for writing blocks
    // until someone opens it for reading. The child leaves through _exit, so it neither runs the
    // test program's exit handlers nor flushes output buffers copied by the fork.
    const pid_t writer = fork();
    if (writer == 0) {
        const int fd = open(path.c_str(), O_WRONLY);
        if (fd < 0) _exit(1);
        // On a blocking pipe one write waits until all the bytes are accepted, so a smaller count
        // means failure. Exit status 1 stands for a failed open and 2 for a short write.
        const bool whole = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        _exit(whole ? 0 : 2);
    }
    return writer;
}

// A process that copies everything from `path` (a FIFO) into `copy`.
pid_t start_reader(const fs::path& path, const fs::path& copy) {
    const pid_t reader = fork();
    if (reader == 0) {
        // Blocks until kolv opens the FIFO for writing, so the copy is only created after that.
        const int from = open(path.c_str(), O_RDONLY);
        const int to = open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (from < 0 || to < 0) _exit(1);
        char block[4096];
        for (;;) {
            const ssize_t got = read(from, block, sizeof block);
            // Zero bytes means that every writer has closed the FIFO, which is the normal end; a
            // negative count is a read error and gives status 2.
            if (got <= 0) _exit(got == 0 ? 0 : 2);
            if (write(to, block, static_cast<std::size_t>(got)) != got) _exit(3);
        }
    }
    return reader;
}

// Ends and reaps a helper. Killing a child that has already exited changes nothing, so its real
// status still comes back; one that was still blocked ends by the signal and gives -1, which no
// test takes for success.
int exit_status_of(pid_t child) {
    int status = 0;
    kill(child, SIGKILL);  // a helper still blocked in its open has nothing more to do
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// --- an endless record

TEST(EndlessRecord, DevZeroEndsWithDiagnostic173AndABoundedEcho) {
    const fs::path folder = fresh_folder("zero");
    const test_support::Run run = run_kolv(folder, "/dev/zero\n\n");
    EXPECT_EQ(run.status, 4);
    // The input has no line end and no end of file, so a bounded size shows that the record is not
    // echoed as far as it was read.
    EXPECT_LT(run.err.size(), 20000U);
    // The year field meets the first NUL; the echo is the window, marked.
    const std::string expected = std::string("Invalid decimal character ") + '\0' + " was detected (unit= 1).\n" +
                                 "(the relative position causing an error in a record = 4 )\n" +
                                 std::string(8192, '\0') + "[...]\n" + "    ?\n";
    // Only the text before " Error occurs at" is compared. If that phrase were absent, find would
    // give npos and the whole of the error output would be compared.
    EXPECT_EQ(run.err.substr(0, run.err.find(" Error occurs at")), expected);
    // Spelled out instead of using transcript(), because the run stops at the error and prints
    // neither a second prompt nor the closing line.
    EXPECT_EQ(run.out,
              test_support::banner_lines() +
                  "Enter data file name - press return key to exit\n"
                  " Creating ranked file .KLV                     \n");
    // The ranked file has been created by the time the record fails, but no line has been written
    // to it.
    EXPECT_EQ(read_file(folder / ".KLV"), "");
}

// Every write to /dev/full fails with "no space left". The status must still be the 4 of the
// previous test, and no signal may end the run, even though the diagnostic cannot be delivered.
TEST(EndlessRecord, EndsWhenStandardErrorIsGone) {
    const fs::path folder = fresh_folder("zerofull");
    fs::create_symlink("/dev/full", folder / "full");
    test_support::Surroundings full;
    full.error_path = (folder / "full").string();
    const test_support::Run run = run_kolv(folder, "/dev/zero\n\n", {}, full);
    EXPECT_EQ(run.status, 4);
    EXPECT_EQ(run.signal, 0);
}

// --- a flow file that is its own ranked file

TEST(OwnRankedFile, IsReplacedByItsRankingWithItsModeKept) {
    // The expected bytes come from an ordinary run with separate input and output. Here both are
    // one path, so cutting the file for output before it had been read would leave nothing to
    // rank.
    const std::string flow = flow_file(200);
    const std::string ranked = ranked_from_regular_file(flow);
    const fs::path folder = fresh_folder("self");
    write_file(folder / "x.KLV", flow);
    // 0640 differs from the 0644 a new file gets under the common umask of 022, so a replacement
    // that did not carry the mode over would show.
    chmod((folder / "x.KLV").c_str(), 0640);
    const test_support::Run run = run_kolv(folder, "x.KLV\n\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_file(folder / "x.KLV"), ranked);
    EXPECT_EQ(fs::status(folder / "x.KLV").permissions(), fs::perms(0640));
    // The folder must hold this one name and no other, so a working file left behind fails the
    // test.
    EXPECT_EQ(names_in(folder), std::set<std::string>{"x.KLV"});
}

TEST(OwnRankedFile, KeepsItsOwnerWhenTheRunMayGiveItAway) {
    if (geteuid() != 0) GTEST_SKIP() << "only a privileged run may give a file away";
    const fs::path folder = fresh_folder("selfown");
    write_file(folder / "x.KLV", flow_file(3));
    // The numbers need not belong to existing accounts. If the change of owner failed, the checks
    // below would say nothing, hence ASSERT.
    ASSERT_EQ(chown((folder / "x.KLV").c_str(), 12345, 23456), 0);
    const test_support::Run run = run_kolv(folder, "x.KLV\n\n");
    EXPECT_EQ(run.status, 0) << run.err;
    struct stat info {};
    ASSERT_EQ(stat((folder / "x.KLV").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 12345U);
    EXPECT_EQ(info.st_gid, 23456U);
}

TEST(OwnRankedFile, BehindASymbolicLinkIsReplacedWhereItLies) {
    const std::string flow = flow_file(3);
    const std::string ranked = ranked_from_regular_file(flow);
    const fs::path folder = fresh_folder("selflink");
    fs::create_directory(folder / "data");
    write_file(folder / "data" / "x.KLV", flow);
    // A relative target is resolved from the folder that holds the link, so this reaches
    // data/x.KLV wherever the test folder lies.
    fs::create_symlink("data/x.KLV", folder / "x.KLV");
    const test_support::Run run = run_kolv(folder, "x.KLV\n\n");
    EXPECT_EQ(run.status, 0) << run.err;
    // Renaming a new file onto the link itself would turn the link into a regular file and leave
    // the data behind it unranked. This check and the next one catch both halves of that.
    EXPECT_TRUE(fs::is_symlink(folder / "x.KLV"));
    EXPECT_EQ(read_file(folder / "data" / "x.KLV"), ranked);
    EXPECT_EQ(names_in(folder / "data"), std::set<std::string>{"x.KLV"});
}

TEST(OwnRankedFile, UnderAFileSizeLimitIsLeftAsItWas) {
    const std::string flow = flow_file(200);  // three blocks of ranked lines
    const fs::path folder = fresh_folder("selflim");
    write_file(folder / "x.KLV", flow);
    test_support::Surroundings limited;
    limited.file_size_limit = 8192;  // the second block goes past it
    const test_support::Run run = run_kolv(folder, "x.KLV\n\n", {}, limited);
    EXPECT_EQ(run.status, 12);
    EXPECT_EQ(first_line(run.err), "File too large (WriteFile, errno=27, unit= 3).");
    // Writing past the limit raises SIGXFSZ, whose default action kills the process. Zero here
    // means the run got the error from the write and ended by itself.
    EXPECT_EQ(run.signal, 0);
    // Unlike a separate ranked file, which keeps the blocks already written, a flow file that is
    // its own output must keep every original byte when the ranking fails.
    EXPECT_EQ(read_file(folder / "x.KLV"), flow);
    EXPECT_EQ(names_in(folder), std::set<std::string>{"x.KLV"});
}

TEST(OwnRankedFile, PointInColumn25IsReplacedToo) {
    const std::string flow = flow_file(3);
    const std::string ranked = ranked_from_regular_file(flow);
    const fs::path folder = fresh_folder("col25");
    // Twenty-four letters and then the point as the 25th character. The ranked file is expected
    // under this very name, so the flow file is once more its own output.
    const std::string name = "abcdefghijklmnopqrstuvwx.";
    write_file(folder / name, flow);
    const test_support::Run run = run_kolv(folder, name + "\n\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(folder / name), ranked);
    EXPECT_EQ(names_in(folder), std::set<std::string>{name});
}

// --- a file-size limit

TEST(FileSizeLimit, EndsWithDiagnostic22AndKeepsTheBlocksWritten) {
    const std::string flow = flow_file(200);
    const std::string ranked = ranked_from_regular_file(flow);
    const fs::path folder = fresh_folder("limit");
    write_file(folder / "flow.dat", flow);
    test_support::Surroundings limited;
    // Two blocks of 8192 bytes fit. The full ranking is 200 lines of 116 bytes, 23200 in all, so
    // the third block crosses the limit.
    limited.file_size_limit = 16384;
    const test_support::Run run = run_kolv(folder, "flow.dat\n\n", {}, limited);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 12);
    EXPECT_EQ(first_line(run.err), "File too large (WriteFile, errno=27, unit= 3).");
    // The cut ignores line ends: 16384 bytes are 141 whole lines (16356 bytes) and the first 28
    // bytes of the next.
    EXPECT_EQ(read_file(folder / "flow.KLV"), ranked.substr(0, 16384));
    EXPECT_EQ(read_file(folder / "flow.dat"), flow);
}

// --- files that cannot be positioned

TEST(InOrderFiles, FifoFlowFileRanksLikeTheRegularFile) {
    const std::string flow = flow_file(150);  // more than one block
    const std::string ranked = ranked_from_regular_file(flow);
    const fs::path folder = fresh_folder("fifo");
    ASSERT_EQ(mkfifo((folder / "flow.dat").c_str(), 0644), 0);
    const pid_t writer = start_writer(folder / "flow.dat", flow);
    const test_support::Run run = run_kolv(folder, "flow.dat\n\n");
    // Checked right after the run, so a writer whose FIFO was never opened is killed here instead
    // of hanging the test.
    EXPECT_EQ(exit_status_of(writer), 0);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, transcript({"flow.KLV"}));
    EXPECT_EQ(read_file(folder / "flow.KLV"), ranked);
}

TEST(InOrderFiles, PipeNamedByItsDescriptorRanksLikeTheRegularFile) {
    // As a process substitution hands one over: /dev/fd/N on a pipe.
    const std::string flow = flow_file(150);
    const std::string ranked = ranked_from_regular_file(flow);
    const fs::path folder = fresh_folder("devfd");
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    fcntl(ends[1], F_SETFD, FD_CLOEXEC);  // only the writer holds the writing end
    const pid_t writer = fork();
    if (writer == 0) {
        const bool whole = write(ends[1], flow.data(), flow.size()) == static_cast<ssize_t>(flow.size());
        _exit(whole ? 0 : 2);
    }
    // The reader sees the end of the file only when every copy of the writing end is closed. Left
    // open here, this copy would keep kolv waiting for more input.
    close(ends[1]);
    // The reading end has no close-on-exec flag, so kolv can inherit it under the same number. It
    // must stay open here until the run is over.
    const std::string name = "/dev/fd/" + std::to_string(ends[0]);
    const test_support::Run run = run_kolv(folder, name + "\n\n");
    close(ends[0]);
    EXPECT_EQ(exit_status_of(writer), 0);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_file(folder / ".KLV"), ranked);
}

TEST(InOrderFiles, FifoRankedFileIsWrittenInOrderAndNotCut) {
    const std::string flow = flow_file(150);
    const std::string ranked = ranked_from_regular_file(flow);
    const fs::path folder = fresh_folder("fifoout");
    write_file(folder / "flow.dat", flow);
    ASSERT_EQ(mkfifo((folder / "flow.KLV").c_str(), 0644), 0);
    const pid_t reader = start_reader(folder / "flow.KLV", folder / "got");
    const test_support::Run run = run_kolv(folder, "flow.dat\n\n");
    int status = 0;
    // Waits without killing, unlike exit_status_of: the reader may still be copying the last bytes
    // when kolv has ended, and "got" is complete only once it exits.
    waitpid(reader, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_file(folder / "got"), ranked);
    // The FIFO must be written through, not replaced by a regular file of the same name.
    EXPECT_TRUE(fs::is_fifo(folder / "flow.KLV"));
}

// --- non-blocking standard streams

TEST(NonBlockingStreams, InputWhoseWriterWaitsASecondStillRanks) {
    const std::string flow = flow_file(5);
    const std::string ranked = ranked_from_regular_file(flow);
    const fs::path folder = fresh_folder("nbin");
    write_file(folder / "flow.dat", flow);
    test_support::Surroundings waiting;
    waiting.non_blocking = true;
    // For the first second a read on the empty non-blocking stream fails with EAGAIN. Taken for
    // the end of the input, that would finish the run with nothing ranked.
    waiting.delay_ms = 1000;
    const test_support::Run run = run_kolv(folder, "flow.dat\n\n", {}, waiting);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, transcript({"flow.KLV"}));
    EXPECT_EQ(read_file(folder / "flow.KLV"), ranked);
}

TEST(NonBlockingStreams, OutputWhoseReaderWaitsASecondGetsEveryByte) {
    // Far more console text than the pipe holds, read only after a second.
    const fs::path folder = fresh_folder("nbout");
    write_file(folder / "a.dat", flow_file(1));
    std::string typed;
    std::vector<std::string> names;
    for (int n = 0; n < 100; ++n) {
        typed += "a.dat\n";
        names.push_back("a.KLV");
    }
    test_support::Options from_file;
    // The names come from a file, so they are all available at once and the waiting falls on the
    // output side.
    from_file.input = test_support::Input::file;
    test_support::Surroundings waiting;
    waiting.non_blocking = true;
    waiting.delay_ms = 1000;
    const test_support::Run run = run_kolv(folder, typed + "\n", from_file, waiting);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, transcript(names));
}

// --- two runs into one ranked file

TEST(ConcurrentRuns, EachLeavesOneRunsWholeFile) {
    // The lengths differ on purpose: 200 records rank to 23200 bytes and 120 to 13920. A short
    // result laid over a long one would leave a tail that matches neither.
    const std::string first = flow_file(200, 0);
    const std::string second = flow_file(120, 7);
    const std::string first_ranked = ranked_from_regular_file(first);
    const std::string second_ranked = ranked_from_regular_file(second);
    // With equal rankings a mixture could not be told from a whole file.
    ASSERT_NE(first_ranked, second_ranked);
    const fs::path folder = fresh_folder("pairs");
    write_file(folder / "flow.dat", first);
    write_file(folder / "flow.old", second);
    int mixed = 0;
    // Whether two runs overlap in a harmful way depends on timing, so one pair proves little and
    // many are tried. Both flow files rank into flow.KLV, since only their extensions differ.
    for (int pair = 0; pair < 300; ++pair) {
        const std::vector<test_support::Run> runs =
            test_support::run_kolv_together(folder, {"flow.dat\n\n", "flow.old\n\n"});
        for (const test_support::Run& run : runs) ASSERT_EQ(run.status, 0) << run.err;
        const std::string left = read_file(folder / "flow.KLV");
        // Either run may finish last, so both whole results are accepted.
        if (left != first_ranked && left != second_ranked) ++mixed;
    }
    EXPECT_EQ(mixed, 0);
}

// --- a byte-order mark

TEST(ByteOrderMark, SkippedAtTheStartOfAFlowFileOnly) {
    const std::string flow = flow_file(3);
    const std::string ranked = ranked_from_regular_file(flow);
    const fs::path folder = fresh_folder("bom");
    write_file(folder / "flow.dat", "\xEF\xBB\xBF" + flow);
    const test_support::Run run = run_kolv(folder, "flow.dat\n\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(folder / "flow.KLV"), ranked);

    // Anywhere else the mark is three characters of its record, which is
    // read three columns off: the year 1800 becomes 1.
    write_file(folder / "later.dat", flow + "\xEF\xBB\xBF" + flow_file(1));
    // The mark fills columns 1 to 3 and the four blanks move to columns 4 to 7, so the year field
    // in columns 5 to 8 holds three blanks and the "1" of 1800.
    const test_support::Run later = run_kolv(folder, "later.dat\n\n");
    EXPECT_EQ(later.status, 0) << later.err;
    const std::string ranked_later = read_file(folder / "later.KLV");
    // All four records are ranked, each as a line of 116 bytes; the misplaced mark neither drops
    // nor splits one.
    EXPECT_EQ(ranked_later.size(), 4U * 116U);
    // Seven blanks are the four leading ones plus three of the right-aligned year. The leading
    // line end means that this line must not be the first of the file.
    EXPECT_NE(ranked_later.find("\n       1 "), std::string::npos) << ranked_later;
}

// --- totals that are not a number

TEST(NotANumberTotals, SameBytesInEveryBuild) {
    // Every ordered pair of INF, -INF, NAN and -NAN in months 1 and 12.
    const char* const values[] = {"INF", "-INF", "NAN", "-NAN"};
    std::string flow;
    // The year numbers the pairs in loop order, so it identifies them in the output: year 7 is
    // -INF in month 1 with NAN in month 12.
    int year = 1;
    for (const char* a : values) {
        for (const char* b : values) {
            std::string line = "    " + std::string(4 - std::to_string(year).size(), ' ') + std::to_string(year);
            // One blank and a value right-aligned in 7 make the usual 8-column field, whatever the
            // length of the word.
            line += " " + std::string(7 - std::strlen(a), ' ') + a;
            // Finite values in between leave the outcome to months 1 and 12 alone.
            for (int m = 2; m <= 11; ++m) line += "    1.00";
            line += " " + std::string(7 - std::strlen(b), ' ') + b;
            flow += line + "\r\n";
            ++year;
        }
    }
    const fs::path folder = fresh_folder("nan");
    write_file(folder / "flow.dat", flow);
    const test_support::Run run = run_kolv(folder, "flow.dat\n\n");
    ASSERT_EQ(run.status, 0) << run.err;
    // Each ranked line's year and total field: the first NaN met stays;
    // infinities of opposite signs give the default NaN, written -NaN.
    // Infinite totals first, then the NaNs in input order.
    const std::vector<std::string> expected = {
        "   6 -Inf     ",
        "   1 Inf      ",
        "   2 -NaN     ",
        "   3 NaN      ",
        "   4 -NaN     ",
        "   5 -NaN     ",
        "   7 NaN      ",
        "   8 -NaN     ",
        "   9 NaN      ",
        "  10 NaN      ",
        "  11 NaN      ",
        "  12 NaN      ",
        "  13 -NaN     ",
        "  14 -NaN     ",
        "  15 -NaN     ",
        "  16 -NaN     ",
    };
    const std::string ranked = read_file(folder / "flow.KLV");
    std::vector<std::string> got;
    // Each 116-byte line gives 14 characters: the year from offset 4 and the total from offset
    // 104. Comparing the whole list checks the order and the number of lines as well as the
    // spelling.
    for (std::size_t at = 0; at < ranked.size(); at += 116) {
        got.push_back(ranked.substr(at + 4, 4) + ranked.substr(at + 104, 10));
    }
    EXPECT_EQ(got, expected);
}

}  // namespace
