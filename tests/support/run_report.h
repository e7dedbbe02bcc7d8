// Runs the built kolv-report (or kolv) as a separate process in a folder,
// with arguments, standard input from a file, /dev/null or closed, and
// standard output to a file, closed, or a pseudo-terminal.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

enum class ReportInput { none, file, pipe, socket, closed };
enum class ReportOutput { file, closed, terminal, broken_pipe };  // broken_pipe: a pipe nobody reads

struct ReportRun {
    std::string out;
    std::string err;
    int status = -1;    // exit status, or -1 when killed by a signal
    long peak_kib = 0;  // the peak resident size
};

struct ReportOptions {
    ReportInput input = ReportInput::none;
    std::filesystem::path input_file;  // for ReportInput::file, and the bytes sent down a pipe or a socket
    long input_offset = 0;             // where ReportInput::file stands when the program starts
    ReportOutput output = ReportOutput::file;
    int user = -1;  // a user and group id to run as (the caller must be root), else the caller's
};

ReportRun run_program(const std::filesystem::path& program,
                      const std::filesystem::path& folder,
                      const std::vector<std::string>& arguments,
                      const ReportOptions& options = {});

}  // namespace test_support
