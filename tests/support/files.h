// Temporary folders and whole-file reads and writes for tests.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace test_support {

// A fresh empty folder with a short path (names of files in it must fit in
// 25 columns).
std::filesystem::path fresh_folder(std::string_view name);
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace test_support
