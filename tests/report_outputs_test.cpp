// kolv-report never destroys a file: every output is checked against the
// flow files and against the other outputs before anything is opened, and a
// ranked file it replaces keeps its mode and owner. The built program on
// real files; every file left behind is compared byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/flow_records.h"
#include "support/run_kolv.h"
#include "support/run_report.h"

namespace fs = std::filesystem;
using test_support::flow_record;
using test_support::fresh_folder;
using test_support::read_file;
using test_support::ReportInput;
using test_support::ReportOptions;
using test_support::ReportRun;
using test_support::write_file;

namespace {

const fs::path report_binary = KOLV_REPORT_BINARY;
// Serves as user id and as group id.
constexpr int nobody = 65534;

// Each year holds one value in all twelve months, going round 1.00, 2.00, 3.00. First year and
// count differ for every file in lay_out, so no two are alike in bytes and an overwritten file
// cannot pass for the original.
std::string flow_file(int first_year, int count) {
    std::string bytes;
    for (int k = 0; k < count; ++k) {
        bytes += flow_record(first_year + k, std::vector<std::string>(12, std::to_string(k % 3 + 1) + ".00")) + "\r\n";
    }
    return bytes;
}

// Every entry under `folder` but the run's own streams: bytes, link targets, folders.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        // These two hold the run's standard output and error, so they appear between the snapshots
        // without being outputs of the program.
        if (name == ".report-out" || name == ".report-err") continue;
        // Links are tested first because is_directory and read_file both follow them: a link
        // replaced by a copy of its target would otherwise look unchanged.
        if (entry.is_symlink()) {
            entries[name] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            entries[name] = "folder";
        } else {
            entries[name] = read_file(entry.path());
        }
    }
    return entries;
}

// `err` is the whole of standard error, not a part of it, so a further warning from the program
// also fails the case.
struct Clash {
    const char* what;
    std::vector<std::string> arguments;
    std::string err;
    bool from_standard_input = false;  // s.dat on descriptor 0
};

// The folder every case starts from: flow files, a folder for charts, a
// symbolic link to a flow file.
void lay_out(const fs::path& folder) {
    write_file(folder / "data.svg", flow_file(1950, 3));
    write_file(folder / "a.dat", flow_file(1960, 4));
    write_file(folder / "a.svg", flow_file(1970, 5));
    write_file(folder / "a.txt", flow_file(1975, 2));
    // Its chart is a-monthly.svg, the very name the monthly chart of a.dat takes.
    write_file(folder / "a-monthly.dat", flow_file(1977, 2));
    write_file(folder / "s.dat", flow_file(1980, 6));
    // A flow file that already has the extension of ranked files, so ranking it would write onto
    // itself.
    write_file(folder / "self.KLV", flow_file(1985, 2));
    fs::create_directories(folder / "p");
    fs::create_directories(folder / "q");
    fs::create_directories(folder / "out");
    write_file(folder / "p" / "flow.dat", flow_file(1990, 3));
    write_file(folder / "q" / "flow.dat", flow_file(2000, 3));
    // The target is relative to the link's own folder, so it leads to this folder's a.dat.
    fs::create_symlink("a.dat", folder / "link.txt");
}

// Comparing names is not enough for these cases: link.txt and standard input reach a flow file
// under another name or none. Nor is comparing existing files, because out/flow.svg and a.KLV are
// not there yet when two outputs claim them. The message gives the path as the program formed it,
// hence ./data.svg for the folder ".".
const Clash clashes[] = {
    {"a chart over the flow file it is made from",
     {"--svg", ".", "data.svg"},
     "kolv-report: ./data.svg: the chart of data.svg would replace the flow file data.svg\n"},
    {"a chart over another flow file",
     {"--svg", ".", "a.dat", "a.svg"},
     "kolv-report: ./a.svg: the chart of a.dat would replace the flow file a.svg\n"},
    {"the report over standard input's file",
     {"-o", "s.dat", "-"},
     "kolv-report: s.dat: the report would replace the flow file on standard input\n",
     true},
    {"the report over a flow file through a link",
     {"-o", "link.txt", "a.svg", "a.dat"},
     "kolv-report: link.txt: the report would replace the flow file a.dat\n"},
    {"a chart over the report",
     {"-o", "out/a.svg", "--svg", "out", "a.dat"},
     "kolv-report: out/a.svg: the chart of a.dat would replace the report\n"},
    {"a ranked file over the report",
     {"-o", "a.KLV", "-k", "a.dat"},
     "kolv-report: a.KLV: the ranked file of a.dat would replace the report\n"},
    {"charts of flow files with the same stem",
     {"--svg", "out", "p/flow.dat", "q/flow.dat"},
     "kolv-report: out/flow.svg: the chart of q/flow.dat would replace the chart of p/flow.dat\n"},
    {"ranked files of flow files with the same stem",
     {"-k", "a.dat", "a.txt"},
     "kolv-report: a.KLV: the ranked file of a.txt would replace the ranked file of a.dat\n"},
    {"the page over a flow file",
     {"--html", "a.svg", "a.dat", "a.svg"},
     "kolv-report: a.svg: the page would replace the flow file a.svg\n"},
    {"the page over the report",
     {"-o", "study.html", "--html", "study.html", "a.dat"},
     "kolv-report: study.html: the page would replace the report\n"},
    {"a monthly chart over the chart of another flow file",
     {"--svg", "out", "--monthly", "a.dat", "a-monthly.dat"},
     "kolv-report: out/a-monthly.svg: the chart of a-monthly.dat would replace the monthly chart of a.dat\n"},
    {"a ranked file over its own flow file",
     {"-k", "a.dat", "self.KLV"},
     "kolv-report: self.KLV: the ranked file of self.KLV would replace the flow file self.KLV\n"},
};

// Each clash: exit status 1, the message, nothing on standard output and
// every file as it was.
void check_clashes(int user) {
    for (const Clash& clash : clashes) {
        SCOPED_TRACE(clash.what);
        // Every case starts from its own layout, so damage done by one cannot spread to the next.
        const fs::path folder = fresh_folder("clash");
        lay_out(folder);
        if (user >= 0) {
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
                // lchown changes the link itself, where chown would follow it to a.dat. The user
                // must own everything here: if the program simply lacked permission to write, the
                // files would survive without its check being tested.
                ASSERT_EQ(lchown(entry.path().c_str(), nobody, nobody), 0);
            }
            // The iterator lists what is in the folder but not the folder itself, and creating
            // files depends on the folder's owner.
            ASSERT_EQ(chown(folder.c_str(), nobody, nobody), 0);
        }
        const std::map<std::string, std::string> before = snapshot(folder);
        ReportOptions options;
        options.user = user;
        if (clash.from_standard_input) {
            options.input = ReportInput::file;
            // The same s.dat that the case names after -o, so input and output are one file
            // although the command line says only "-".
            options.input_file = folder / "s.dat";
        }
        const ReportRun run = test_support::run_program(report_binary, folder, clash.arguments, options);
        // These checks do not stop the loop, so one failing case still lets the rest of the table
        // run.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, clash.err);
        EXPECT_EQ(run.out, "");
        // Covers new files too: an output written before the clash was found would show up as an
        // extra entry.
        EXPECT_EQ(snapshot(folder), before);
        fs::remove_all(folder);
    }
}

TEST(ReportOutputs, NoOutputReplacesAFlowFileOrAnotherOutput) { check_clashes(-1); }

TEST(ReportOutputs, NoOutputReplacesAFlowFileOrAnotherOutputForAnotherUser) {
    // Only root may give files away or become another user.
    if (geteuid() != 0) GTEST_SKIP() << "not root: cannot switch to another user (the table ran as this one)";
    check_clashes(nobody);
}

// Outputs apart from every input are still written: the same flow file
// charted into another folder, and a chart beside a flow file of another stem.
TEST(ReportOutputs, OutputsApartFromTheInputsAreWritten) {
    const fs::path folder = fresh_folder("apart");
    lay_out(folder);
    // out/a.svg shares its name with the flow file a.svg but lies in another folder, so it has to
    // be allowed. The ranked file goes beside its flow file, as p/flow.KLV, whatever folder the
    // charts use.
    const ReportRun run = test_support::run_program(
        report_binary, folder, {"--svg", "out", "-o", "report.txt", "-k", "a.dat", "p/flow.dat"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(folder / "out" / "a.svg"));
    EXPECT_TRUE(fs::exists(folder / "out" / "flow.svg"));
    EXPECT_TRUE(fs::exists(folder / "p" / "flow.KLV"));
    // a.dat holds four years, from 1960 to 1963.
    EXPECT_NE(read_file(folder / "report.txt").find("a.dat: N = 4\n"), std::string::npos);
}

// A ranked file replaced keeps its permission bits and its owner, as kolv
// keeps them; one made new gets kolv's.
TEST(ReportOutputs, AReplacedRankedFileKeepsItsModeAndOwner) {
    const fs::path folder = fresh_folder("mode");
    write_file(folder / "a.dat", flow_file(1960, 4));
    write_file(folder / "b.dat", flow_file(1970, 3));
    // The old content is nothing a ranking would produce, so the comparison with kolv's file at
    // the end also proves it was replaced in full.
    write_file(folder / "a.KLV", "old\r\n");
    // Narrower than the 0664 that a new file starts from, so the mode can reveal a file made anew.
    ASSERT_EQ(chmod((folder / "a.KLV").c_str(), 0600), 0);
    const bool root = geteuid() == 0;
    if (root) {
        // User and group differ from each other, so a swap of the two would show. Without root the
        // owner cannot be changed, and this part is left unchecked.
        ASSERT_EQ(chown((folder / "a.KLV").c_str(), 1234, 4321), 0);
    }
    // The mask can only be read by setting it, so it is put back at once. It applies to the whole
    // process and is passed on to the programs run below.
    const mode_t mask = umask(0);
    umask(mask);

    const ReportRun run = test_support::run_program(report_binary, folder, {"-k", "a.dat", "b.dat"});
    EXPECT_EQ(run.status, 0) << run.err;
    struct stat replaced {};
    ASSERT_EQ(stat((folder / "a.KLV").c_str(), &replaced), 0);
    // 07777 drops the file type, which st_mode holds as well, and keeps the permission and special
    // bits.
    EXPECT_EQ(replaced.st_mode & 07777, 0600u);
    if (root) {
        EXPECT_EQ(replaced.st_uid, 1234u);
        EXPECT_EQ(replaced.st_gid, 4321u);
    }
    struct stat made {};
    ASSERT_EQ(stat((folder / "b.KLV").c_str(), &made), 0);
    // For a new file the mask applies: with 022, 0664 becomes 0644. The replaced file above
    // ignores it.
    EXPECT_EQ(made.st_mode & 07777, 0664u & ~mask);
    EXPECT_EQ(made.st_uid, geteuid());

    const fs::path kolv_folder = fresh_folder("kolv");
    write_file(kolv_folder / "a.dat", flow_file(1960, 4));
    const test_support::Run kolv = test_support::run_kolv(kolv_folder, "a.dat\n\n");
    EXPECT_EQ(kolv.status, 0) << kolv.err;
    // The same flow file ranked by both programs must give the same bytes, whether the file was
    // replaced or made new.
    EXPECT_EQ(read_file(folder / "a.KLV"), read_file(kolv_folder / "a.KLV"));
    // The exact set of names shows that replacing a.KLV leaves no temporary file behind.
    EXPECT_EQ(test_support::names_in(folder),
              (std::set<std::string>{".report-err", ".report-out", "a.KLV", "a.dat", "b.KLV", "b.dat"}));
}

}  // namespace
