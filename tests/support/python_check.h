// Checks of a built program's outputs by a Python script of the tests
// (standard library only), and the gauge records the checks run on.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

// The published gauge records beside the checkout, by file name.
inline constexpr std::array<const char*, 6> gauge_records = {
    "cauquenes.dat", "columbia.dat", "merced.dat", "ngaruroro.dat", "ray.dat", "stjohn.dat"};

struct ScriptRun {
    int code = -1;       // exit status, or -1 when it did not exit
    std::string output;  // standard output and error together
};

// Runs `python` on `script` with `arguments`, each quoted for the shell.
ScriptRun run_python(const std::string& python,
                     const std::filesystem::path& script,
                     const std::vector<std::string>& arguments);

// Fails the running test unless the script exits 0; skips it when there is
// no python3 or the script exits 77 (it cannot check here). What the script
// wrote goes to `output` when it is given.
void python_check(const std::string& python,
                  const std::filesystem::path& script,
                  const std::vector<std::string>& arguments,
                  std::string* output = nullptr);

}  // namespace test_support
