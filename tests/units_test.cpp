// Units and files: names, framing of records, buffering in 8192-byte
// blocks, and the cut after the last record written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "recordio/platform.h"
#include "recordio/units.h"
#include "support/files.h"

namespace fs = std::filesystem;
using recordio::NameKind;
using recordio::RecordView;
using recordio::Unit;
using recordio::UnitCondition;

namespace {

// The normalised text is compared only for valid names; in the other rows it is a placeholder.
struct NameRow {
    const char* typed;
    NameKind kind;
    const char* normalised;
};

// Trailing blanks go and leading ones stay. A separator is refused after a blank, after another
// separator inside the name, or in column 25, as after the 24 letters a to x; yet "dir/" followed
// by blanks is valid, and so is a double backslash at the very start.
TEST(FileNames, SlashRuleAndTrailingBlanks) {
    const NameRow rows[] = {
        {"                         ", NameKind::none, ""},
        {"flow.dat                 ", NameKind::valid, "flow.dat"},
        {"  flow.dat               ", NameKind::valid, "  flow.dat"},
        {"a/b                      ", NameKind::valid, "a/b"},
        {"/abs/flow.dat            ", NameKind::valid, "/abs/flow.dat"},
        {"\\\\server\\flow          ", NameKind::valid, "\\\\server\\flow"},
        {"dir/                     ", NameKind::valid, "dir/"},
        {"a//b                     ", NameKind::invalid, ""},
        {"a\\/b                     ", NameKind::invalid, ""},
        {"a /b                     ", NameKind::invalid, ""},
        {"a \\b                     ", NameKind::invalid, ""},
        {"abcdefghijklmnopqrstuvwx/", NameKind::invalid, ""},
        {"abcdefghijklmnopqrstuvwx\\", NameKind::invalid, ""},
        {"*.dat                    ", NameKind::valid, "*.dat"},
    };
    for (const NameRow& row : rows) {
        // One more than the longest name, for the terminating NUL that EXPECT_STREQ relies on.
        char out[recordio::file_name_length + 1];
        EXPECT_EQ(recordio::normalise_name(row.typed, out), row.kind) << row.typed;
        if (row.kind == NameKind::valid) {
            EXPECT_STREQ(out, row.normalised) << row.typed;
        }
    }
}

TEST(FileNames, NulCannotStandInAPlatformName) {
    char out[recordio::file_name_length + 1];
    // The length is given outright because a view made from the bare literal would stop at the NUL
    // and hold just "a".
    EXPECT_EQ(recordio::normalise_name(std::string_view("a\0b                      ", 25), out), NameKind::invalid);
}

// Connected units and the fault hook are state outside the fixture, reached by number or through
// recordio, so each test must hand them back clean. TearDown closes whatever a test left
// connected, even after a failed assertion, and only then removes the hook, which therefore still
// sees those closings.
class UnitFiles : public ::testing::Test {
protected:
    void SetUp() override { folder_ = test_support::fresh_folder("units"); }
    void TearDown() override {
        std::int32_t failed = 0;
        recordio::close_all_units(failed);
        recordio::platform::set_fault_hook(nullptr, nullptr);
    }

    // The 25-column name of a file in the test folder.
    std::string name_of(const std::string& file) const { return (folder_ / file).string(); }

    // The name is kept in a member so that its text outlives this call, until the next open. The
    // folder's path counts towards the name's length, so a deep temporary directory fails here.
    // The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
    Unit& open(std::int32_t number, const std::string& file, std::string_view status = "UNKNOWN") {
        name_ = name_of(file);
        EXPECT_LE(name_.size(), recordio::file_name_length) << "test folder path too long";
        const UnitCondition opened = recordio::connect_unit({number, name_, status, {}});
        EXPECT_TRUE(opened.ok()) << opened.code;
        return *recordio::find_unit(number);
    }

    // Each record is copied into a string before the reader moves on, and the rest of its line is
    // skipped before the next one is asked for. Only the first view of a record is kept, so a
    // record longer than the buffer would come back shortened; the framing rows are all far below
    // that.
    std::vector<std::string> read_all(Unit& unit) {
        std::vector<std::string> records;
        for (;;) {
            RecordView record;
            const UnitCondition got = recordio::next_record(unit, record);
            if (got.code == recordio::condition::end_of_file) break;
            EXPECT_TRUE(got.ok());
            // Without this, a condition that persists would keep the loop going for ever.
            if (!got.ok()) break;
            records.emplace_back(record.characters);
            EXPECT_TRUE(recordio::skip_record_rest(unit).ok());
        }
        return records;
    }

    fs::path folder_;
    std::string name_;
};

// An empty list means end of file at once, which differs from a list holding one empty string:
// that is one record without characters.
struct FramingRow {
    const char* label;
    std::string bytes;
    std::vector<std::string> records;
};

TEST_F(UnitFiles, FramingOfRecords) {
    // A lone carriage return drops everything up to the next line feed, so "ab\rskipped\ncd\n"
    // gives "ab" and "cd". One byte-order mark is removed, at the start of the file only. Literals
    // are split after a hex escape because a following a, b or c would be read as another hex
    // digit.
    const FramingRow rows[] = {
        {"line feeds", "a\nbb\n", {"a", "bb"}},
        {"carriage return and line feed", "a\r\nbb\r\n", {"a", "bb"}},
        {"no final terminator", "a\nbb", {"a", "bb"}},
        {"empty file", "", {}},
        {"one empty line", "\n", {""}},
        {"empty lines", "\r\n\r\n", {"", ""}},
        {"lone carriage return ends the record", "ab\rskipped\ncd\n", {"ab", "cd"}},
        {"carriage return at the end", "ab\r", {"ab"}},
        {"Ctrl-Z after the last line is a record", "a\n\x1A", {"a", "\x1A"}},
        {"tab and Ctrl-Z are ordinary", "a\tb\032c\n", {"a\tb\032c"}},
        {"byte-order mark at the start",
         "\xEF\xBB\xBF"
         "ab\r\n",
         {"ab"}},
        {"byte-order mark alone", "\xEF\xBB\xBF", {}},
        {"byte-order mark before an empty line", "\xEF\xBB\xBF\n", {""}},
        {"part of a byte-order mark",
         "\xEF\xBB"
         "a\n",
         {"\xEF\xBB"
          "a"}},
        {"byte-order mark on a later line",
         "a\n\xEF\xBB\xBF"
         "b\n",
         {"a",
          "\xEF\xBB\xBF"
          "b"}},
        {"second byte-order mark",
         "\xEF\xBB\xBF\xEF\xBB\xBF"
         "c",
         {"\xEF\xBB\xBF"
          "c"}},
    };
    for (const FramingRow& row : rows) {
        test_support::write_file(folder_ / "f", row.bytes);
        Unit& unit = open(1, "f");
        EXPECT_EQ(read_all(unit), row.records) << row.label;
        // Unit 1 and the file "f" are reused by every row, so the unit must be free before the
        // next round. The bytes are compared after the closing because that is when a written file
        // is cut.
        EXPECT_TRUE(recordio::disconnect_unit(unit).ok());
        EXPECT_EQ(test_support::read_file(folder_ / "f"), row.bytes) << "reading changed the file: " << row.label;
    }
}

// Lines of every length around the block size, one far longer than a block.
std::vector<std::string> lines_around_the_block_size(std::string& bytes) {
    std::vector<std::string> lines;
    // With its terminator the first line takes 8190 + 2 = 8192 bytes and fills a block exactly;
    // the second starts the next block. Other lengths put terminators and line starts on either
    // side of later boundaries, and 20000 spans several blocks.
    for (std::size_t length : {8190U, 1U, 8191U, 0U, 8192U, 116U, 20000U, 3U, 8189U, 8193U}) {
        std::string line(length, 'x');
        // Neighbouring characters differ and the starting letter depends on the length, so a lost,
        // repeated or shifted byte shows in the comparison.
        for (std::size_t i = 0; i < length; ++i) line[i] = static_cast<char>('a' + (i * 7 + length) % 26);
        lines.push_back(line);
        bytes += line + (length % 2 == 0 ? "\r\n" : "\n");
    }
    return lines;
}

void expect_records(Unit& unit, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        RecordView record;
        ASSERT_TRUE(recordio::next_record(unit, record).ok());
        // A view holds at most one buffer. The line of 20000 shows its first 8192 characters with
        // goes_on set, and skip_record_rest must pass over the other 11808; a line of exactly 8192
        // is complete, one of 8193 is not.
        const std::size_t shown = std::min(line.size(), recordio::unit_buffer_size);
        EXPECT_EQ(record.characters, line.substr(0, shown));
        EXPECT_EQ(record.goes_on, line.size() > recordio::unit_buffer_size);
        ASSERT_TRUE(recordio::skip_record_rest(unit).ok());
    }
    RecordView record;
    EXPECT_EQ(recordio::next_record(unit, record).code, recordio::condition::end_of_file);
}

TEST_F(UnitFiles, RecordsAcrossBlockBoundaries) {
    std::string bytes;
    const std::vector<std::string> lines = lines_around_the_block_size(bytes);
    test_support::write_file(folder_ / "f", bytes);
    expect_records(open(1, "f"), lines);
}

TEST_F(UnitFiles, RecordsAcrossBlockBoundariesOfAFileThatCannotBePositioned) {
    std::string bytes;
    const std::vector<std::string> lines = lines_around_the_block_size(bytes);
    // The lines come to 61090 bytes with their terminators. This one process writes them all
    // before it reads any, so a write larger than the pipe would block for ever.
    ASSERT_LT(bytes.size(), 65536U) << "the whole file waits in the pipe";
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    fcntl(ends[1], F_SETPIPE_SZ, 65536);
    ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // With the last write end closed, the reader meets end of file after the final record instead
    // of waiting for more.
    close(ends[1]);
    const std::string name = "/dev/fd/" + std::to_string(ends[0]);
    // Connected directly because open() would put the test folder in front of the name. The read
    // end stays open until the unit is disconnected, since the name refers to that descriptor.
    ASSERT_TRUE(recordio::connect_unit({1, name, "OLD", {}}).ok());
    Unit& unit = *recordio::find_unit(1);
    expect_records(unit, lines);
    EXPECT_TRUE(unit.in_order);
    EXPECT_TRUE(recordio::disconnect_unit(unit).ok());
    close(ends[0]);
}

TEST_F(UnitFiles, NothingReachesTheFileBeforeABlockIsFull) {
    Unit& unit = open(3, "out");
    const std::string line(114, 'r');  // 116 bytes with its terminator
    std::size_t written = 0;
    // The loop stops after 70 records, at 8120 bytes, because one more would make 8236 and pass
    // 8192.
    while (written + 116 < recordio::unit_buffer_size) {
        ASSERT_TRUE(recordio::put_record(unit, line).ok());
        written += 116;
        ASSERT_EQ(fs::file_size(folder_ / "out"), 0U) << "after " << written << " bytes";
    }
    ASSERT_TRUE(recordio::put_record(unit, line).ok());  // this one crosses the block boundary
    // Of the 8236 bytes, one whole block has gone out; the remaining 44 wait in the buffer until
    // the unit is disconnected.
    EXPECT_EQ(fs::file_size(folder_ / "out"), recordio::unit_buffer_size);
    ASSERT_TRUE(recordio::disconnect_unit(unit).ok());
    const std::string bytes = test_support::read_file(folder_ / "out");
    ASSERT_EQ(bytes.size(), written + 116);
    for (std::size_t at = 0; at < bytes.size(); at += 116) EXPECT_EQ(bytes.substr(at, 116), line + "\r\n") << at;
}

// The old file has 120 bytes and the new records take 28, so without the cut 92 old bytes would
// follow them.
TEST_F(UnitFiles, CloseCutsAWrittenFileAfterItsLastRecord) {
    std::string ten;
    for (int i = 0; i < 10; ++i) ten += "old line " + std::to_string(i) + "\r\n";
    test_support::write_file(folder_ / "ranked", ten);
    Unit& unit = open(3, "ranked");
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(recordio::put_record(unit, "new " + std::to_string(i)).ok());
    ASSERT_TRUE(recordio::disconnect_unit(unit).ok());
    EXPECT_EQ(test_support::read_file(folder_ / "ranked"), "new 0\r\nnew 1\r\nnew 2\r\nnew 3\r\n");
}

// The cut depends on a record having been written: cutting here, after no records at all, would
// empty the file.
TEST_F(UnitFiles, UnitNeverUsedLeavesTheFileAlone) {
    test_support::write_file(folder_ / "kept", "kept\r\n");
    ASSERT_TRUE(recordio::disconnect_unit(open(3, "kept")).ok());
    EXPECT_EQ(test_support::read_file(folder_ / "kept"), "kept\r\n");
}

TEST_F(UnitFiles, UnknownCreatesAMissingFileEmptyAndOldRequiresOne) {
    ASSERT_TRUE(recordio::disconnect_unit(open(3, "new")).ok());
    ASSERT_TRUE(fs::exists(folder_ / "new"));
    EXPECT_EQ(fs::file_size(folder_ / "new"), 0U);
    struct stat info {};
    ASSERT_EQ(stat((folder_ / "new").c_str(), &info), 0);
    // The mask can be read only by setting it, so it is put back at once. With a mask of 022 the
    // expected mode is 0644.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(info.st_mode & 0777U, 0664U & ~mask);

    const std::string missing = name_of("missing");
    EXPECT_EQ(recordio::connect_unit({1, missing, "OLD", {}}).code, recordio::condition::status_mismatch);
    EXPECT_EQ(recordio::find_unit(1), nullptr) << "a failed opening leaves the unit not connected";
    EXPECT_FALSE(fs::exists(folder_ / "missing"));
}

TEST_F(UnitFiles, DirectoryIsCondition72AtTheFirstUse) {
    fs::create_directory(folder_ / "d");
    // open() expects the connection itself to succeed; the condition comes only with the first
    // read.
    Unit& unit = open(1, "d", "OLD");
    RecordView record;
    EXPECT_EQ(recordio::next_record(unit, record).code, recordio::condition::directory);
}

// The kernel lets root write whatever the mode bits say, so under root this passes only if
// recordio heeds the bits itself.
TEST_F(UnitFiles, FileWithoutWriteBitsIsReadOnlyEvenForRoot) {
    test_support::write_file(folder_ / "ro", "old\r\n");
    fs::permissions(folder_ / "ro", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    Unit& unit = open(3, "ro");
    ASSERT_TRUE(recordio::put_record(unit, "new").ok());  // still in the buffer
    // The five bytes of the record leave the buffer only now, so the refusal is reported by the
    // closing and not by put_record.
    const UnitCondition closed = recordio::disconnect_unit(unit);
    EXPECT_EQ(closed.code, recordio::condition::platform);
    EXPECT_EQ(closed.label, "WriteFile");
    EXPECT_EQ(test_support::read_file(folder_ / "ro"), "old\r\n");
}

TEST_F(UnitFiles, EveryUnitIsClosedInIncreasingOrder) {
    // A lambda without captures can still reach a static, which also outlives the test body for
    // the closings in TearDown. It is cleared because it would keep its handles when the test is
    // repeated in one process.
    static std::vector<int> closed_handles;
    closed_handles.clear();
    recordio::platform::set_fault_hook(
        [](recordio::platform::Call call, const char*, int handle, void*) {
            if (call == recordio::platform::Call::close_file) closed_handles.push_back(handle);
            return 0;
        },
        nullptr);
    test_support::write_file(folder_ / "a", "a\n");
    test_support::write_file(folder_ / "b", "b\n");
    // Unit 3 is opened and read before unit 1, so closing in order of opening would fail the
    // comparison.
    Unit& three = open(3, "b");
    Unit& one = open(1, "a");
    RecordView record;
    ASSERT_TRUE(recordio::next_record(three, record).ok());
    ASSERT_TRUE(recordio::next_record(one, record).ok());
    // The handles are noted while both units are connected, since afterwards neither can be found.
    const std::vector<int> expected{one.handle, three.handle};
    std::int32_t failed = 0;
    ASSERT_TRUE(recordio::close_all_units(failed).ok());
    EXPECT_EQ(closed_handles, expected);
    EXPECT_EQ(recordio::find_unit(1), nullptr);
    EXPECT_EQ(recordio::find_unit(3), nullptr);
}

}  // namespace
