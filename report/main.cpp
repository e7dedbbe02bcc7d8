/*
 * Hands the command line to run and returns its exit status.
 */
#include "report/run.h"

int main(int argc, char** argv) { return kolv::report::run(argc, argv); }
