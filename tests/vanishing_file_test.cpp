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
#include "support/in_process.h"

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

TEST(VanishingFlowFile, StopsWithErrorOpeningInputFilesAndStatusZero) {
    const fs::path folder = test_support::fresh_folder("vanish");
    test_support::write_file(folder / "flow.dat", "    1990   1.00\r\n");
    test_support::write_file(folder / "typed", "flow.dat\n\n");
    EXPECT_EXIT(test_support::run_dialogue_in(folder, remove_after_existence_test),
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
