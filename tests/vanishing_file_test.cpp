// One level below the executable: the dialogue in-process, with the
// platform made to lose the flow file between the existence test and the
// opening, which no outside process can time reliably.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "ranking/ranking.h"
#include "recordio/platform.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace {

int status_calls = 0;

// The second look at flow.dat (the opening's) finds it gone.
int remove_after_existence_test(recordio::platform::Call call, const char* name, int, void*) {
    if (call == recordio::platform::Call::entry_status && std::strcmp(name, "flow.dat") == 0 && ++status_calls == 2) {
        unlink(name);
    }
    return 0;
}

void redirect(int target, const fs::path& path, int flags) {
    const int fd = open(path.c_str(), flags, 0644);
    dup2(fd, target);
    close(fd);
}

TEST(VanishingFlowFile, StopsWithErrorOpeningInputFilesAndStatusZero) {
    const fs::path folder = test_support::fresh_folder("vanish");
    test_support::write_file(folder / "flow.dat", "    1990   1.00\r\n");
    test_support::write_file(folder / "typed", "flow.dat\n\n");
    EXPECT_EXIT(
        {
            if (chdir(folder.c_str()) != 0) std::_Exit(99);
            redirect(0, folder / "typed", O_RDONLY);
            redirect(1, folder / "console", O_WRONLY | O_CREAT | O_TRUNC);
            recordio::platform::set_fault_hook(remove_after_existence_test, nullptr);
            recordio::start_up(0, nullptr);
            kolv::run_dialogue();
        },
        ::testing::ExitedWithCode(0),
        ::testing::Eq("ERROR Opening Input files\n"));
    const std::string console = test_support::read_file(folder / "console");
    const std::string last_lines =
        "Enter data file name - press return key to exit\n Creating ranked file flow.KLV                 \n";
    ASSERT_GE(console.size(), last_lines.size());
    EXPECT_EQ(console.substr(console.size() - last_lines.size()), last_lines);
    EXPECT_FALSE(fs::exists(folder / "flow.KLV")) << "unit 3 is never opened";
}

}  // namespace
