/*
 * Starts the recordio layer with the command line before the dialogue uses it.
 */
#include "ranking/ranking.h"
#include "recordio/recordio.h"

int main(int argc, char** argv) {
    recordio::start_up(argc, argv);
    kolv::run_dialogue();
}
