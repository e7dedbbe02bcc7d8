// The check over all 2^32 float bit patterns, on every core. Slow: it runs
// only under the label exhaustive. Prints the figures of the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <thread>

#include "float_check.h"

namespace exhaustive {
namespace {

void print_figures(const Tally& tally, unsigned cores, double seconds) {
    std::cout << "patterns checked: " << tally.patterns << "\n"
              << "cores used: " << cores << "\n"
              << "wall time: " << seconds << " s\n";
    for (std::size_t k = 0; k < descriptor_count; ++k) {
        const DescriptorTally& counts = tally.per[k];
        // A half whose two neighbours lay out as the same text, asterisks for instance, is counted
        // neither as down nor as up.
        std::cout << descriptors[k].name << ": finite nonzero " << counts.finite_nonzero << ", zeros " << counts.zeros
                  << ", Inf/NaN " << counts.inf_nan << ", asterisks " << counts.asterisks << " (beyond nine digits "
                  << counts.beyond_nine_digits << "), halves written down " << counts.halfway_down << " / up "
                  << counts.halfway_up << ", read back " << counts.read_back << ", fast path " << counts.fast_path
                  << ", differences " << counts.difference_count << "\n";
    }
    // Lists at most kept_differences entries per descriptor, the expected carries among them,
    // while difference_count above is the full number.
    for (const Difference& difference : differences_of(tally)) std::cout << "  " << describe(difference) << "\n";
    std::cout << "other failures: " << tally.failure_count << std::endl;
}

// Passes only with exactly the expected differences: four carries under each two-decimal
// descriptor, F7.2 and F9.2, so eight in all. A carry that no longer appears fails the test too.
TEST(EveryFloat, MatchesReferenceExceptStepEightCarries) {
    const unsigned cores = worker_threads();
    const auto start = std::chrono::steady_clock::now();
    // With stride 1 the index is the bit pattern itself, so no extra patterns are needed.
    const Tally tally = check_patterns(PatternSet(1, {}), cores);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    // Printed before the expectations, so a failing run shows its figures too.
    print_figures(tally, cores, elapsed.count());

    // The count needs 64 bits: 2^32 would wrap to 0 in 32.
    EXPECT_EQ(tally.patterns, std::uint64_t{1} << 32);
    const std::vector<std::string> lines = findings(tally);
    EXPECT_TRUE(lines.empty()) << lines.size() << " findings";
    for (const std::string& line : lines) ADD_FAILURE() << line;
}

}  // namespace
}  // namespace exhaustive
