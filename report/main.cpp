#include "report/run.h"

int main(int argc, char** argv) {
    // The checks that look at each record as it is read go here.
    const kolv::report::RecordHook hook{};
    return kolv::report::run(argc, argv, hook);
}
