// Temporary folders, whole-file reads and writes, and what a folder or a
// text holds, for tests.
#pragma once

#include <filesystem>
#include <set>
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

// The names of the entries in `folder`.
std::set<std::string> names_in(const std::filesystem::path& folder);

// `text` up to its first newline.
std::string first_line(const std::string& text);

}  // namespace test_support
