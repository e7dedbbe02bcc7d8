/*
 * Hands the command line to run, whose result becomes the exit status.
 */
#include "import/daily.h"

int main(int argc, char** argv) { return kolv_import::run(argc, argv); }
