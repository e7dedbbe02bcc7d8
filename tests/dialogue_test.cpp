// The dialogue end to end: the built kolv on real files, with pipes, files
// and a pseudo-terminal as its console.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run_kolv.h"

namespace fs = std::filesystem;
using test_support::banner_lines;
using test_support::first_line;
using test_support::fresh_folder;
using test_support::Input;
using test_support::Output;
using test_support::read_file;
using test_support::run_kolv;
using test_support::write_file;

namespace {

// Without a line end, since that differs: redirected output gets one from lines(), while the
// terminal tests place each line end by hand.
const std::string prompt = "Enter data file name - press return key to exit";
const std::string finished = "Finished or cannot find file";

// The blank in front is part of the output. The name must come with all 25 characters, padded by
// the caller.
std::string announcement(const std::string& name25) { return " Creating ranked file " + name25; }

// A name of 25 characters: "flow.KLV" gets 17 blanks. A longer one would be cut, so tests of long
// names write out the expected text instead.
std::string padded(std::string name) {
    name.resize(25, ' ');
    return name;
}

// The lines a redirected standard output holds: one per console line, the
// last one ended when the program ends.
std::string lines(std::initializer_list<std::string> texts) {
    std::string all;
    for (const std::string& text : texts) all += text + "\n";
    return all;
}

TEST(Dialogue, EmptyLineStopsAfterBannerAndPrompt) {
    const fs::path folder = fresh_folder("empty-line");
    // Pipe and file must give the same bytes, as neither is a terminal.
    for (const Output output : {Output::pipe, Output::file}) {
        const test_support::Run run = run_kolv(folder, "\n", {Input::pipe, output, {}});
        EXPECT_EQ(run.out, banner_lines() + lines({prompt, finished}));
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
    }
}

TEST(Dialogue, MissingFileStopsLikeAnEmptyLine) {
    const fs::path folder = fresh_folder("missing");
    // The second line of input must stay unread: a single prompt in the output shows that the
    // first missing name ended the run, with status 0 and not as an error.
    const test_support::Run run = run_kolv(folder, "nothere.dat\nflow.dat\n");
    EXPECT_EQ(run.out, banner_lines() + lines({prompt, finished}));
    EXPECT_EQ(run.status, 0);
}

// An empty flow file has no records, so the run announces and creates the ranked file but writes
// nothing into it. The empty line after the name ends the dialogue.
TEST(Dialogue, AnnouncesRankedNameWithAllItsBlanksAndCreatesItEmpty) {
    const fs::path folder = fresh_folder("announce");
    write_file(folder / "flow.dat", "");
    const test_support::Run run = run_kolv(folder, "flow.dat\n\n");
    EXPECT_EQ(run.out, banner_lines() + lines({prompt, announcement(padded("flow.KLV")), prompt, finished}));
    EXPECT_EQ(run.status, 0);
    // ASSERT and not EXPECT, because file_size throws when the file is missing.
    ASSERT_TRUE(fs::exists(folder / "flow.KLV"));
    EXPECT_EQ(fs::file_size(folder / "flow.KLV"), 0U);
}

// The ranked name is what stands before the first point, then ".KLV", cut or padded to 25
// characters. A name without a point gives ".KLV" alone, and in "old.set/flow.dat" the first point
// is the folder's. With 21 letters the ending just fits; with 22 it is cut to ".KL"; with 24 only
// the point remains, and the ranked name equals the typed one.
TEST(Dialogue, AnnouncementFollowsTheFirstPoint) {
    struct Row {
        const char* typed;
        const char* ranked;  // the 25 announced characters, blanks shown as they are
    };
    const Row rows[] = {
        {"flow", ".KLV                     "},
        {"old.set/flow.dat", "old.KLV                  "},
        {"flow.a.b", "flow.KLV                 "},
        {"abcdefghijklmnopqrstu.dat", "abcdefghijklmnopqrstu.KLV"},
        {"abcdefghijklmnopqrstuv.da", "abcdefghijklmnopqrstuv.KL"},
        {"abcdefghijklmnopqrstuvwx.", "abcdefghijklmnopqrstuvwx."},
    };
    for (const Row& row : rows) {
        const fs::path folder = fresh_folder("names");
        // Needed for the row with a folder in its name. For the others the parent is the test
        // folder itself, which exists, and the call changes nothing.
        fs::create_directories((folder / row.typed).parent_path());
        write_file(folder / row.typed, "");
        const test_support::Run run = run_kolv(folder, std::string(row.typed) + "\n\n");
        EXPECT_EQ(run.out, banner_lines() + lines({prompt, announcement(row.ranked), prompt, finished})) << row.typed;
        EXPECT_EQ(run.status, 0) << row.typed;
    }
}

// Opening the ranked file must not empty it: with no records to write, the old bytes stay,
// carriage returns included.
TEST(Dialogue, ExistingRankedFileIsLeftUnchangedWhenNothingIsWritten) {
    const fs::path folder = fresh_folder("unchanged");
    write_file(folder / "flow.dat", "");
    write_file(folder / "flow.KLV", "old ranked contents\r\nsecond line\r\n");
    const test_support::Run run = run_kolv(folder, "flow.dat\n\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(folder / "flow.KLV"), "old ranked contents\r\nsecond line\r\n");
}

TEST(Dialogue, SecondFileInOneRunWithoutTheBannerAgain) {
    const fs::path folder = fresh_folder("second");
    write_file(folder / "a.dat", "");
    write_file(folder / "b.dat", "");
    // Three prompts for two files, because the empty line that ends the run is asked for as well.
    // The banner is expected once, at the start.
    const test_support::Run run = run_kolv(folder, "a.dat\nb.dat\n\n");
    EXPECT_EQ(
        run.out,
        banner_lines() +
            lines({prompt, announcement(padded("a.KLV")), prompt, announcement(padded("b.KLV")), prompt, finished}));
    EXPECT_TRUE(fs::exists(folder / "a.KLV"));
    EXPECT_TRUE(fs::exists(folder / "b.KLV"));
}

TEST(Dialogue, EndOfInputIsDiagnostic21) {
    const fs::path folder = fresh_folder("eof");
    // Nothing at all, or a Ctrl-Z, which ends redirected input wherever it stands.
    for (const char* input : {"", "\032flow.dat\n"}) {
        const test_support::Run run = run_kolv(folder, input);
        // The closing message is absent: running out of input is an error with status 12, unlike
        // the empty line, which ends the run normally.
        EXPECT_EQ(run.out, banner_lines() + lines({prompt}));
        EXPECT_EQ(first_line(run.err), "An endfile record was detected in a READ statement (unit= 5).");
        // The search stops at the colon, so the test does not depend on the source line number
        // that follows.
        EXPECT_NE(run.err.find("\n Error occurs at run_dialogue (main_loop.cpp:"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("\n Called from main (main.cpp:"), std::string::npos) << run.err;
        EXPECT_EQ(run.status, 12);
    }
}

TEST(Dialogue, LastLineWithoutLineFeedIsANameThenTheInputEnds) {
    const fs::path folder = fresh_folder("no-final-lf");
    write_file(folder / "flow.dat", "");
    // The first line ends in carriage return and line feed, and the name is still found, so the
    // carriage return is not part of it. The second has no line end at all and still counts; only
    // the third read meets the end of the input.
    const test_support::Run run = run_kolv(folder, "flow.dat\r\nflow.dat");
    EXPECT_EQ(run.out,
              banner_lines() +
                  lines({prompt, announcement(padded("flow.KLV")), prompt, announcement(padded("flow.KLV")), prompt}));
    EXPECT_EQ(first_line(run.err), "An endfile record was detected in a READ statement (unit= 5).");
    EXPECT_EQ(run.status, 12);
}

// The letters a to y fill the 25 columns exactly and are the file's whole name. The ".dat" lies
// beyond them, so no point is seen and the ranked name is ".KLV". The rest of the long line must
// be dropped and not read as the next name: the second prompt is answered by the empty line.
TEST(Dialogue, OnlyTheFirst25ColumnsOfALongLineCount) {
    const fs::path folder = fresh_folder("long-line");
    write_file(folder / "abcdefghijklmnopqrstuvwxy", "");
    const std::string line = "abcdefghijklmnopqrstuvwxy" + std::string(20000, 'z') + ".dat\n";
    const test_support::Run run = run_kolv(folder, line + "\n");
    EXPECT_EQ(run.out, banner_lines() + lines({prompt, announcement(".KLV                     "), prompt, finished}));
    EXPECT_EQ(run.status, 0);
}

TEST(Dialogue, InvalidSlashIsDiagnostic103) {
    const fs::path folder = fresh_folder("slash");
    // Three forms of a bad slash: two in a row, one after a blank, and one at the end of the name,
    // here in column 25 after 24 letters. Each stops the run before any announcement, with the
    // diagnostic's level, 8, as the exit status.
    for (const char* typed : {"a//b\n", "a /b\n", "abcdefghijklmnopqrstuvwx/\n"}) {
        const test_support::Run run = run_kolv(folder, typed);
        EXPECT_EQ(first_line(run.err), "The value of the FILE specifier in an INQUIRE statement is invalid.") << typed;
        EXPECT_EQ(run.status, 8) << typed;
        EXPECT_EQ(run.out, banner_lines() + lines({prompt}));
    }
}

TEST(Dialogue, RankedFileThatCannotBeCreatedIsDiagnostic22Open) {
    const fs::path folder = fresh_folder("cannot-create");
    write_file(folder / "flow.dat", "");
    // The link points into a folder that does not exist, so creating the file through it fails
    // with errno 2. Taking away write permission would not stop a run as root.
    fs::create_symlink(folder / "no-such-folder" / "x", folder / "flow.KLV");
    const test_support::Run run = run_kolv(folder, "flow.dat\n\n");
    EXPECT_EQ(first_line(run.err), "No such file or directory (open, errno=2, unit= 3).");
    EXPECT_EQ(run.status, 12);
    // The announcement is there although the file could not be created, which fixes the order:
    // announce first, then open.
    EXPECT_EQ(run.out, banner_lines() + lines({prompt, announcement(padded("flow.KLV"))}));
}

// The name "flow.d" is a directory and passes as an existing file, so the failure only shows on
// unit 1. By then the ranked file has been created, and it stays behind.
TEST(Dialogue, DirectoryAsFlowFileIsDiagnostic72AfterTheRankedFileIsCreated) {
    const fs::path folder = fresh_folder("directory");
    fs::create_directory(folder / "flow.d");
    const test_support::Run run = run_kolv(folder, "flow.d\n\n");
    EXPECT_EQ(first_line(run.err), "An I/O statement cannot be executed for a directory (unit= 1).");
    EXPECT_EQ(run.status, 8);
    EXPECT_TRUE(fs::exists(folder / "flow.KLV"));
}

// A read that keeps failing must not loop for ever: the prompt appears three times, then the run
// ends with the platform's error. A directory as standard input gives errno 21 and a closed one
// errno 9.
TEST(Dialogue, PersistentConsoleReadFailureEndsWithDiagnostic22) {
    struct Row {
        Input input;
        const char* message;
    };
    const Row rows[] = {
        {Input::directory, "Is a directory (read, errno=21, unit= 5)."},
        {Input::closed, "Bad file descriptor (read, errno=9, unit= 5)."},
    };
    for (const Row& row : rows) {
        const fs::path folder = fresh_folder("read-failure");
        const test_support::Run run = run_kolv(folder, "", {row.input, Output::pipe, {}});
        EXPECT_EQ(run.out, banner_lines() + lines({prompt, prompt, prompt}));
        EXPECT_EQ(first_line(run.err), row.message);
        EXPECT_EQ(run.status, 12);
    }
}

// The input alone would end the run normally, so the failure comes from the output. It is reported
// at the flush, and the run must end by its own exit status: writing to a broken pipe raises
// SIGPIPE, which by default would kill the process and show as a signal.
TEST(Dialogue, ClosedOrBrokenStandardOutputIsDiagnostic22NotASignal) {
    for (const Output output : {Output::closed, Output::broken_pipe}) {
        const fs::path folder = fresh_folder("bad-out");
        const test_support::Run run = run_kolv(folder, "\n", {Input::pipe, output, {}});
        EXPECT_EQ(first_line(run.err), "Standard output could not be written (flush, unit= 6).");
        EXPECT_EQ(run.status, 12);
        EXPECT_EQ(run.signal, 0);
    }
}

TEST(Dialogue, IgnoresItsArgumentsAndHasNoOptions) {
    // kolv takes nothing from its command line: the run is the same with any.
    const fs::path folder = fresh_folder("args");
    // The arguments look like options and like a file name, so any use of them would change the
    // output or the error text, which must stay empty.
    const test_support::Run run =
        run_kolv(folder, "\n", {Input::pipe, Output::pipe, {"-Wl,help", "flow.dat", "--version"}});
    EXPECT_EQ(run.out, banner_lines() + lines({prompt, finished}));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

// --- at a terminal

std::string terminal_session(std::initializer_list<std::string> after_banner) {
    // The first line starts with a carriage return, every later one with the
    // previous line's line end; a read at the terminal writes the prompt's
    // line end, so the line after it starts with a carriage return again.
    std::string bytes = "\r";
    const std::string banner = banner_lines();
    // The last line feed of the banner is taken off, because at the terminal that line end is
    // written only with the next line. The first piece a test passes therefore starts with a line
    // feed.
    bytes += banner.substr(0, banner.size() - 1);
    for (const std::string& piece : after_banner) bytes += piece;
    return bytes;
}

TEST(DialogueAtTerminal, LineEndsAreWrittenLazily) {
    const fs::path folder = fresh_folder("tty");
    write_file(folder / "flow.dat", "");
    const test_support::Run run = test_support::run_kolv_at_terminal(folder, "flow.dat\n\n");
    // Each prompt brings the line end of the line before it, and the read after it writes the
    // prompt's own. The announcement and the closing message thus start with a carriage return
    // only, and the last line feed is written when the program ends.
    EXPECT_EQ(run.out,
              terminal_session({"\n" + prompt,
                                "\n",
                                "\r" + announcement(padded("flow.KLV")),
                                "\n" + prompt,
                                "\n",
                                "\r" + finished,
                                "\n"}));
    EXPECT_EQ(run.status, 0);
}

TEST(DialogueAtTerminal, CtrlZAtTheStartOfALineEndsTheInput) {
    const fs::path folder = fresh_folder("tty-ctrl-z");
    // The same diagnostic and status as for redirected input that runs out. The line feed after
    // the prompt must still appear, as the read writes it before the end is reported.
    const test_support::Run run = test_support::run_kolv_at_terminal(folder, "\x1A\n");
    EXPECT_EQ(run.out, terminal_session({"\n" + prompt, "\n"}));
    EXPECT_EQ(first_line(run.err), "An endfile record was detected in a READ statement (unit= 5).");
    EXPECT_EQ(run.status, 12);
}

TEST(DialogueAtTerminal, DiagnosticOnTheTerminalComesAfterThePendingLineEnd) {
    const fs::path folder = fresh_folder("tty-stderr");
    // The last argument brings the error output to the same terminal, so its place among the other
    // bytes can be checked: the prompt's line must be ended before the message starts.
    const test_support::Run run = test_support::run_kolv_at_terminal(folder, "a//b\n", true);
    const std::string expected_start = terminal_session({"\n" + prompt, "\n"}) +
                                       "The value of the FILE specifier in an INQUIRE statement is invalid.\n";
    // Only the beginning is compared, because the lines after the message name places in the
    // source, which change with it.
    EXPECT_EQ(run.out.substr(0, expected_start.size()), expected_start);
    EXPECT_EQ(run.status, 8);
}

}  // namespace
