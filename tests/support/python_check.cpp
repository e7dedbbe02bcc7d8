/*
 * Runs a Python script through the shell and turns its exit status into a test result. run_python
 * builds the command line, collects everything the script prints and decodes the status;
 * python_check maps that to a pass, a skip or a failure.
 */
#include "support/python_check.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

namespace test_support {

namespace {

// A single quote cannot be escaped inside single quotes, so each one closes the string, adds \'
// and reopens it: it's becomes 'it'\''s'.
std::string quoted(const std::string& argument) {
    std::string quoted = "'";
    for (const char c : argument) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

ScriptRun run_python(const std::string& python,
                     const std::filesystem::path& script,
                     const std::vector<std::string>& arguments) {
    std::string command = python + " " + quoted(script.string());
    for (const std::string& argument : arguments) command += " " + quoted(argument);
    command += " 2>&1";
    ScriptRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        run.output = "popen failed: " + command;
        return run;
    }
    char chunk[512];
    while (const std::size_t got = fread(chunk, 1, sizeof chunk, pipe)) run.output.append(chunk, got);
    const int status = pclose(pipe);
    // The pipe must be read to its end before pclose, which waits for the shell and yields this
    // status.
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

void python_check(const std::string& python,
                  const std::filesystem::path& script,
                  const std::vector<std::string>& arguments,
                  std::string* output) {
    // GTEST_SKIP returns from this function only; the caller runs on, with `output` untouched here
    // but already filled when the script exits 77.
    if (python.empty()) GTEST_SKIP() << "python3 not found";
    const ScriptRun run = run_python(python, script, arguments);
    if (output != nullptr) *output = run.output;
    if (run.code == 77) GTEST_SKIP() << run.output;
    EXPECT_EQ(run.code, 0) << run.output;
}

}  // namespace test_support
