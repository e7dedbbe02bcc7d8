// The files a run will write, checked against the flow files it reads and
// against each other before anything is opened, so that no output ever
// replaces an input or another output.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kolv::report {

enum class OutputKind : std::uint8_t { report, chart, monthly_chart, duration_chart, ranked, page };

// One file the run will write. Small, since a run plans one or two per
// flow file: the path is formed when it is needed.
struct PlannedOutput {
    OutputKind kind = OutputKind::report;
    const char* name = nullptr;  // the report and the page: their path; a chart or a ranked file: its flow file
};

// DIR/STEM.svg ("stdin" for standard input), DIR/STEM-monthly.svg with a
// suffix, and STEM.KLV beside the flow file.
std::string chart_file_path(const char* folder, std::string_view flow_path, std::string_view suffix = {});
std::string ranked_file_path(std::string_view flow_path);

std::string output_path(const PlannedOutput& output, const char* chart_folder);

// False when an output would replace a flow file (the same device and
// inode) or another output (that, or the same name in the same folder):
// `subject` is then the output's path and `message` names both. A flow file
// "-" is what descriptor 0 is.
bool outputs_are_apart(std::span<const PlannedOutput> outputs,
                       const char* chart_folder,
                       std::span<char* const> flow_files,
                       std::string& subject,
                       std::string& message);

}  // namespace kolv::report
