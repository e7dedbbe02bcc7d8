// Temporary folders and whole-file reads and writes for tests.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace test_support {

// A fresh empty folder under $TMPDIR (under /tmp when it is unset, or too
// long for a file name in the folder to fit in kolv's 25 columns), removed
// with everything in it when the running test ends. Its name shows the first
// characters of `name`.
std::filesystem::path fresh_folder(std::string_view name);
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace test_support
