// Every platform call of the units made to fail in turn, with the dialogue
// run in-process: the exact diagnostic, exit status 12, and the files left
// behind. Ranked lines written before a failure stay; the flow file is never
// touched.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "ranking/ranking.h"
#include "recordio/platform.h"
#include "support/files.h"
#include "support/in_process.h"

namespace fs = std::filesystem;
using recordio::platform::Call;
using test_support::names_in;

namespace {

// Describes one window of failing calls. Every matching call up to the first one passes, the next
// count calls return the error, and later ones pass again. With first 2 and count 3, matching
// calls 2, 3 and 4 fail.
struct Fault {
    Call call;
    int first;  // the first call (counted from 1) that fails
    int count;  // how many calls in a row fail
    int error;
    int handle;  // only calls on this handle count; -1 for any
};

// The hook is a plain function handed over without context, so the fault it works from has to sit
// at namespace scope.
Fault active;
// Shared by all the hooks below, each counting its own kind of call, so every run has to start it
// again from 0.
int calls_seen = 0;

// Returns the errno value that the call is to fail with, or 0 to let it go ahead.
int inject(Call call, const char*, int handle, void*) {
    // Calls of another kind or on another handle leave before the count moves, so first and count
    // refer to matching calls alone.
    if (call != active.call || (active.handle >= 0 && handle != active.handle)) return 0;
    ++calls_seen;
    return calls_seen >= active.first && calls_seen < active.first + active.count ? active.error : 0;
}

// Whole records of 106 bytes: the year and twelve values.
std::string flow_file(int years) {
    std::string bytes;
    for (int n = 0; n < years; ++n) {
        // Years stay four digits wide here (1800 to 1999 for 200 records), which keeps the first
        // field at 8 bytes.
        bytes += "    " + std::to_string(1800 + n);
        // The remainder keeps each value between 10 and 99, so it always fills 8 bytes: record 95
        // gives 95 % 90 + 10 = 15, written as "   15.25". Twelve of these, the 8-byte year and the
        // line end make 8 + 96 + 2 = 106.
        for (int m = 0; m < 12; ++m) bytes += "   " + std::to_string(n % 90 + 10) + ".25";
        bytes += "\r\n";
    }
    return bytes;
}

// Runs inside the child process of the death test, so the fault and the count set here never reach
// the parent or the next row.
[[noreturn]] void run_with(const fs::path& folder, const Fault& fault) {
    active = fault;
    calls_seen = 0;
    test_support::run_dialogue_in(folder, inject);
}

struct Row {
    // Also becomes the test name, so it must be unique in its table and hold only letters, digits
    // and spaces.
    const char* label;
    Fault fault;
    // Sets how many blocks are written: 3 years make 3 * 116 = 348 bytes, a single block, while
    // 200 make 23200 bytes, which is two blocks of 8192 and a third of 6816.
    int years;
    const char* old_ranked;    // nullptr: no ranked file before the run
    const char* message;       // the first line on standard error
    std::size_t ranked_bytes;  // what the ranked file holds afterwards
};

class PlatformFailure : public ::testing::TestWithParam<Row> {};

// The largest size_t, which no real file size can equal. It is kept apart from 0 because an empty
// ranked file and an absent one are different outcomes.
constexpr std::size_t no_file = ~std::size_t{0};

TEST_P(PlatformFailure, ExactDiagnosticAndNoDataLost) {
    const Row& row = GetParam();
    const fs::path folder = test_support::fresh_folder("fail");
    const std::string flow = flow_file(row.years);
    test_support::write_file(folder / "flow.dat", flow);
    test_support::write_file(folder / "typed", "flow.dat\n\n");
    if (row.old_ranked != nullptr) test_support::write_file(folder / "flow.KLV", row.old_ranked);
    // The dialogue ends its process, so it runs in a child. The parent then examines the files the
    // child left on disk.
    EXPECT_EXIT(run_with(folder, row.fault),
                ::testing::ExitedWithCode(12),
                ::testing::StartsWith(std::string(row.message) + "\n Error occurs at "));
    EXPECT_EQ(test_support::read_file(folder / "flow.dat"), flow) << "the flow file was modified";
    if (row.ranked_bytes == no_file) {
        EXPECT_FALSE(fs::exists(folder / "flow.KLV"));
    } else if (row.ranked_bytes == 0 && row.old_ranked != nullptr) {
        // A 0 in a row with an old ranked file means that nothing was written over it, so the
        // contents are compared and not just the size.
        EXPECT_EQ(test_support::read_file(folder / "flow.KLV"), row.old_ranked);
    } else {
        ASSERT_TRUE(fs::exists(folder / "flow.KLV"));
        EXPECT_EQ(fs::file_size(folder / "flow.KLV"), row.ranked_bytes);
    }
}

constexpr int any = -1;
constexpr int standard_output = 1;
// Longer than the 348 bytes of three ranked lines, so that the file has to be cut after writing.
// It must be defined before the table, whose rows take its c_str() during initialization in this
// order.
const std::string long_old_ranking(4000, 'o');

// The call numbers follow the order of the run. The flow file is opened and closed before the
// ranked file, so the ranked file's open and close are each number 2. The ranked file is created
// empty before the flow file is opened, which is why a failure in the first row still leaves one
// of 0 bytes.
const Row rows[] = {
    {"first use of the flow file",
     {Call::open_file, 1, 3, EACCES, any},
     3,
     nullptr,
     "Permission denied (CreateFile, errno=13, unit= 1).",
     0},
    {"reading the flow file",
     {Call::read_at, 1, 1, EIO, any},
     3,
     nullptr,
     "Input/output error (ReadFile, errno=5, unit= 1).",
     0},
    {"creating the ranked file",
     {Call::create_empty_file, 1, 1, EACCES, any},
     3,
     nullptr,
     "Permission denied (open, errno=13, unit= 3).",
     no_file},
    {"first use of the ranked file",
     {Call::open_file, 2, 3, EROFS, any},
     3,
     "kept\r\n",
     "Read-only file system (CreateFile, errno=30, unit= 3).",
     0},
    {"writing the only block",
     {Call::write_at, 1, 1, ENOSPC, any},
     3,
     "kept\r\n",
     "No space left on device (WriteFile, errno=28, unit= 3).",
     0},
    {"writing the second block",
     {Call::write_at, 2, 1, ENOSPC, any},
     200,
     nullptr,
     "No space left on device (WriteFile, errno=28, unit= 3).",
     8192},
    {"the size before the cut",
     {Call::file_size, 1, 1, EIO, any},
     3,
     long_old_ranking.c_str(),
     "Input/output error (SetFilePointer, errno=5, unit= 3).",
     4000},
    {"the cut",
     {Call::cut_file, 1, 1, EIO, any},
     3,
     long_old_ranking.c_str(),
     "Input/output error (SetEndOfFile, errno=5, unit= 3).",
     4000},
    {"closing the flow file",
     {Call::close_file, 1, 1, EIO, any},
     3,
     nullptr,
     "Input/output error (CloseHandle, errno=5, unit= 1).",
     3 * 116},
    {"closing the ranked file",
     {Call::close_file, 2, 1, EIO, any},
     3,
     nullptr,
     "Input/output error (CloseHandle, errno=5, unit= 3).",
     3 * 116},
    {"writing standard output",
     {Call::write_stream, 1, 1, ENOSPC, standard_output},
     3,
     nullptr,
     "Standard output could not be written (flush, unit= 6).",
     3 * 116},
};

INSTANTIATE_TEST_SUITE_P(EveryCall,
                         PlatformFailure,
                         ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<Row>& param) {
                             std::string name = param.param.label;
                             // Test names may not contain spaces, so the label's words are joined
                             // with underscores.
                             for (char& c : name) {
                                 if (c == ' ') c = '_';
                             }
                             return name;
                         });

// --- a flow file changed by another process while it is read

enum class Change { shorten, grow };
Change change;

// Acts just before the second read, when the first block has already been taken in, and returns 0
// so that no call fails by itself.
int change_flow_file(Call call, const char*, int, void*) {
    if (call == Call::read_at && ++calls_seen == 2) {
        if (change == Change::shorten) {
            // The relative name relies on the dialogue running with the test folder as its working
            // directory. Exit status 98 differs from the expected 0, so a change that could not be
            // made fails the test.
            if (truncate("flow.dat", 10000) != 0) std::_Exit(98);
        } else {
            const int fd = open("flow.dat", O_WRONLY | O_APPEND);
            const std::string more = flow_file(10);
            // A failed open is caught here too, since writing to descriptor -1 returns -1.
            if (write(fd, more.data(), more.size()) < 0) std::_Exit(98);
            close(fd);
        }
    }
    return 0;
}

void rank_while_changing(const fs::path& folder, Change how) {
    // 150 records are 15900 bytes, enough to need the second read that triggers the change.
    test_support::write_file(folder / "flow.dat", flow_file(150));  // two blocks
    test_support::write_file(folder / "typed", "flow.dat\n\n");
    change = how;
    calls_seen = 0;
    EXPECT_EXIT(
        test_support::run_dialogue_in(folder, change_flow_file), ::testing::ExitedWithCode(0), ::testing::Eq(""));
}

TEST(ChangingFlowFile, ShortenedWhileReadIsRankedAsFarAsItGoes) {
    const fs::path folder = test_support::fresh_folder("shrt");
    rank_while_changing(folder, Change::shorten);
    // 10000 bytes hold 94 whole records and the start of one more, which is
    // read as a short record: every one is ranked.
    EXPECT_EQ(fs::file_size(folder / "flow.KLV"), 95U * 116U);
}

TEST(ChangingFlowFile, GrownWhileReadIsRankedWithItsNewRecords) {
    const fs::path folder = test_support::fresh_folder("grow");
    rank_while_changing(folder, Change::grow);
    // The 150 first records and the 10 appended ones each give a line. The appended years start at
    // 1800 again, so repeated years must be kept.
    EXPECT_EQ(fs::file_size(folder / "flow.KLV"), 160U * 116U);
}

// --- a flow file that is its own ranked file: whatever fails, it stays whole

struct OwnFileRow {
    const char* label;
    Fault fault;
    const char* message;
};

class OwnRankedFileFailure : public ::testing::TestWithParam<OwnFileRow> {};

// The typed name already ends in .KLV, so input and output are the same file. The ranked lines go
// to a new file that replaces it only at the end, so a failure at any step must leave the old
// bytes in place.
TEST_P(OwnRankedFileFailure, LeavesTheFlowFileAsItWasAndNoNewFile) {
    const OwnFileRow& row = GetParam();
    const fs::path folder = test_support::fresh_folder("ownfail");
    const std::string flow = flow_file(200);  // three blocks of ranked lines
    test_support::write_file(folder / "x.KLV", flow);
    test_support::write_file(folder / "typed", "x.KLV\n\n");
    EXPECT_EXIT(run_with(folder, row.fault),
                ::testing::ExitedWithCode(12),
                ::testing::StartsWith(std::string(row.message) + "\n Error occurs at "));
    EXPECT_EQ(test_support::read_file(folder / "x.KLV"), flow);
    // An exact listing, so a leftover new file under any name fails the test.
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"console", "typed", "x.KLV"}));
}

// The rows reach past the last line written: the third block goes out only at the close, then come
// the mode, the sync, the close and the rename. The flow file's close is number 1 and the new
// file's is number 2.
const OwnFileRow own_file_rows[] = {
    {"the lock", {Call::lock_file, 1, 1, EIO, any}, "Input/output error (LockFile, errno=5, unit= 3)."},
    {"creating the new file",
     {Call::create_file_beside, 1, 1, EACCES, any},
     "Permission denied (CreateFile, errno=13, unit= 3)."},
    {"writing the second block",
     {Call::write_at, 2, 1, ENOSPC, any},
     "No space left on device (WriteFile, errno=28, unit= 3)."},
    {"writing the last block at the close",
     {Call::write_at, 3, 1, EFBIG, any},
     "File too large (WriteFile, errno=27, unit= 3)."},
    {"giving the new file the old mode",
     {Call::set_mode, 1, 1, EPERM, any},
     "Operation not permitted (SetFileAttributes, errno=1, unit= 3)."},
    {"putting the new file on the disk",
     {Call::sync_file, 1, 1, EIO, any},
     "Input/output error (FlushFileBuffers, errno=5, unit= 3)."},
    {"closing the new file", {Call::close_file, 2, 1, EIO, any}, "Input/output error (CloseHandle, errno=5, unit= 3)."},
    {"putting it in place",
     {Call::rename_file, 1, 1, EXDEV, any},
     "Invalid cross-device link (MoveFile, errno=18, unit= 3)."},
    {"closing the flow file after the last line",
     {Call::close_file, 1, 1, EIO, any},
     "Input/output error (CloseHandle, errno=5, unit= 1)."},
};

INSTANTIATE_TEST_SUITE_P(EveryCall,
                         OwnRankedFileFailure,
                         ::testing::ValuesIn(own_file_rows),
                         [](const ::testing::TestParamInfo<OwnFileRow>& param) {
                             std::string name = param.param.label;
                             for (char& c : name) {
                                 if (c == ' ') c = '_';
                             }
                             return name;
                         });

}  // namespace

namespace {

// A signal between two blocks of the new file.
int terminate_at_second_block(Call call, const char*, int, void*) {
    // The signal is raised before the second write goes ahead, so one block of the new file is
    // already written.
    if (call == Call::write_at && ++calls_seen == 2) static_cast<void>(raise(SIGTERM));
    return 0;
}

// The process must end by the signal itself, with nothing on standard error, and still leave no
// partial new file.
TEST(OwnRankedFileSignal, TerminatedBetweenTwoBlocksLeavesTheFlowFileAndNoNewFile) {
    const fs::path folder = test_support::fresh_folder("ownsig");
    const std::string flow = flow_file(200);
    test_support::write_file(folder / "x.KLV", flow);
    test_support::write_file(folder / "typed", "x.KLV\n\n");
    EXPECT_EXIT(
        {
            calls_seen = 0;
            test_support::run_dialogue_in(folder, terminate_at_second_block);
        },
        ::testing::KilledBySignal(SIGTERM),
        ::testing::Eq(""));
    EXPECT_EQ(test_support::read_file(folder / "x.KLV"), flow);
    EXPECT_EQ(names_in(folder), (std::set<std::string>{"console", "typed", "x.KLV"}));
}

}  // namespace
