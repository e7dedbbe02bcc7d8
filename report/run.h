// The kolv-report command, from its arguments to its exit status.
#pragma once

#include "report/report.h"

namespace kolv::report {

// Exit status: 0, 1 when a file or the output failed (or, with --strict,
// when screening found anything in a file), 2 for a usage error
// (after the usage line on standard error).
int run(int argc, char** argv);

}  // namespace kolv::report
