#include "support/files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace test_support {
namespace {

// Tests type names of files in these folders as absolute paths: the folder
// leaves room for a slash and seven characters within the 25 columns.
constexpr std::size_t longest_folder = 25 - 8;
constexpr std::size_t shortest_folder_name = 8;  // "/k" and six random characters

std::string temporary_root() {
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir == nullptr || *tmpdir == '\0') return "/tmp";
    std::string root = tmpdir;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (root.size() + shortest_folder_name > longest_folder) return "/tmp";
    return root;
}

// The folder's name shows up to four characters of `name`, as many as fit.
std::string folder_pattern(std::string_view name) {
    const std::string root = temporary_root();
    const std::size_t room = longest_folder - shortest_folder_name - root.size();
    return root + "/k" + std::string(name.substr(0, std::min<std::size_t>(4, room))) + "XXXXXX";
}

// The folders made in this process during the running test. A death test's
// child inherits the list but never reaches the end of the test, so only the
// process that made a folder removes it.
struct MadeFolder {
    std::filesystem::path path;
    pid_t maker;
};
std::vector<MadeFolder> made_folders;

void remove_made_folders() {
    for (const MadeFolder& folder : made_folders) {
        if (folder.maker != getpid()) continue;
        std::error_code ignored;
        std::filesystem::remove_all(folder.path, ignored);
    }
    made_folders.clear();
}

class FolderRemover : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { remove_made_folders(); }
};

void remove_at_test_end(const std::filesystem::path& folder) {
    static const bool listening = [] {
        ::testing::UnitTest::GetInstance()->listeners().Append(new FolderRemover);  // owned by GoogleTest
        return true;
    }();
    static_cast<void>(listening);
    made_folders.push_back({folder, getpid()});
}

}  // namespace

std::filesystem::path fresh_folder(std::string_view name) {
    std::string pattern = folder_pattern(name);
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
    remove_at_test_end(pattern);
    return pattern;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::set<std::string> names_in(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename());
    }
    return names;
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

}  // namespace test_support
