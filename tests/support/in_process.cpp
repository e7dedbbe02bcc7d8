/*
 * Turns the calling process into a dialogue run whose standard input and output are files, so the
 * process is given up to it.
 */
#include "support/in_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "ranking/ranking.h"

namespace test_support {
namespace {

void redirect(int target, const std::filesystem::path& path, int flags) {
    const int fd = open(path.c_str(), flags, 0644);
    dup2(fd, target);
    close(fd);
}

}  // namespace

void run_dialogue_in(const std::filesystem::path& folder, recordio::platform::FaultHook hook) {
    // `folder` must be absolute, since the paths below are resolved after this change of
    // directory.
    if (chdir(folder.c_str()) != 0) std::_Exit(99);
    redirect(0, folder / "typed", O_RDONLY);
    redirect(1, folder / "console", O_WRONLY | O_CREAT | O_TRUNC);
    recordio::platform::set_fault_hook(hook, nullptr);
    recordio::start_up(0, nullptr);
    kolv::run_dialogue();
}

}  // namespace test_support
