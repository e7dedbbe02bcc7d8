// The dialogue run in-process, one level below the executable, so that a test
// can put a fault hook under the platform. Meant for the child of a death test.
#pragma once

#include <filesystem>

#include "recordio/platform.h"

namespace test_support {

// In `folder`: standard input from its file "typed", standard output to its
// file "console", `hook` under the platform, then start-up and the dialogue.
[[noreturn]] void run_dialogue_in(const std::filesystem::path& folder, recordio::platform::FaultHook hook);

}  // namespace test_support
