// Runs the built kolv as a separate process on real files, the way a user
// or a script does: standard input from a pipe, a file, a directory or
// nothing; output to pipes, a file or a pseudo-terminal.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/files.h"

namespace test_support {

enum class Input { pipe, file, directory, closed };
enum class Output { pipe, file, closed, broken_pipe };  // broken_pipe: nobody reads

struct Run {
    std::string out;  // standard output, byte for byte
    std::string err;  // standard error
    int status = -1;  // exit status, or -1 when killed by a signal
    int signal = 0;
};

struct Options {
    Input input = Input::pipe;
    Output output = Output::pipe;
    std::vector<std::string> arguments;  // after the program name
};

// kolv in `folder`, fed `input`.
Run run_kolv(const std::filesystem::path& folder, std::string_view input, Options options = {});

// kolv at a pseudo-terminal: standard input and output are the terminal,
// with output processing and echo off so that the bytes kolv writes are seen
// as written. Standard error goes to the terminal too when `error_at_terminal`,
// else to a pipe (captured in `err`).
Run run_kolv_at_terminal(const std::filesystem::path& folder, std::string_view typed, bool error_at_terminal = false);

// The console transcript of kolv's banner, as redirected output shows it.
std::string banner_lines();

}  // namespace test_support
