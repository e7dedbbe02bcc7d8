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

// What else of the world kolv runs in, when a test makes it hostile.
struct Surroundings {
    long file_size_limit = -1;  // bytes, as `ulimit -f` sets it; -1 for none
    // Standard input and output pipes made non-blocking (the output pipe
    // holds one page), and nothing fed or collected for the first
    // `delay_ms`, so that kolv meets EAGAIN.
    bool non_blocking = false;
    int delay_ms = 0;
    // Standard error to this file (a symlink to /dev/full, say) instead of a
    // pipe; `err` stays empty.
    std::string error_path;
};

// kolv in `folder`, fed `input`.
Run run_kolv(const std::filesystem::path& folder,
             std::string_view input,
             Options options = {},
             const Surroundings& surroundings = {});

// kolv at a pseudo-terminal: standard input and output are the terminal,
// with output processing and echo off so that the bytes kolv writes are seen
// as written. Standard error goes to the terminal too when `error_at_terminal`,
// else to a pipe (captured in `err`).
Run run_kolv_at_terminal(const std::filesystem::path& folder, std::string_view typed, bool error_at_terminal = false);

// Several kolv processes at once in `folder`, each fed its own input from a
// file; standard output and standard error are collected. Returns when all
// have ended, their runs in the order of `inputs`.
std::vector<Run> run_kolv_together(const std::filesystem::path& folder, const std::vector<std::string>& inputs);

// The console transcript of kolv's banner, as redirected output shows it.
std::string banner_lines();

}  // namespace test_support
