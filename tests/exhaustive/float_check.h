// The check of the output editing (and of reading its fields back) over a
// set of 32-bit float bit patterns, split over threads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace exhaustive {

struct Descriptor {
    std::uint32_t w;
    std::uint32_t d;
    const char* name;
};

// The F descriptors the ranked file is written with.
inline constexpr std::array<Descriptor, 3> descriptors{{{7, 2, "F7.2"}, {7, 1, "F7.1"}, {9, 2, "F9.2"}}};
inline constexpr std::size_t descriptor_count = descriptors.size();

// A written field that is not the reference text (for a halfway value: is
// neither neighbour).
struct Difference {
    std::size_t descriptor = 0;
    std::uint32_t bits = 0;
    std::string written;
    std::string reference;  // for a halfway value, both neighbours
    friend bool operator==(const Difference&, const Difference&) = default;
};

// Anything else that went wrong: columns outside the field touched, a
// nine-digit field that fits, a read-back that is not the nearest float, a
// fast path that does not give what to_decimal_digits or the reference of F
// input give.
struct Failure {
    std::uint32_t bits = 0;
    std::string what;
};

struct DescriptorTally {
    std::uint64_t finite_nonzero = 0;
    std::uint64_t zeros = 0;
    std::uint64_t inf_nan = 0;
    std::uint64_t asterisks = 0;           // nonzero finite values that overflow
    std::uint64_t beyond_nine_digits = 0;  // of which need more than nine digits
    std::uint64_t halfway_down = 0;        // exact halves written as the lower neighbour
    std::uint64_t halfway_up = 0;
    std::uint64_t read_back = 0;  // fields read back under F7.2
    std::uint64_t fast_path = 0;  // nonzero finite values whose digits the fast path gave
    std::uint64_t difference_count = 0;
    std::vector<Difference> differences;  // the first kept_differences
};

struct Tally {
    static constexpr std::size_t kept_failures = 64;
    static constexpr std::size_t kept_differences = 64;

    std::uint64_t patterns = 0;
    std::array<DescriptorTally, descriptor_count> per{};
    std::uint64_t failure_count = 0;
    std::vector<Failure> failures;  // the first kept_failures

    void fail(std::uint32_t bits, std::string what);
    void differ(std::size_t descriptor, Difference difference);
    void merge(Tally&& other);
};

// Which descriptors' fields are read back, as the flow file's F7.2 reads
// them: the month fields (F7.2, F7.1). The total's F9.2 is never read.
inline constexpr std::array<bool, descriptor_count> read_back_descriptor{true, true, false};

// The implied decimals of the flow file's month fields.
inline constexpr std::uint32_t read_decimals = 2;

// Edits the pattern with every descriptor, compares with the reference and
// reads the fields back; where the fast path gives the digits, compares
// them with to_decimal_digits.
void check_pattern(std::uint32_t bits, Tally& tally);

// Every stride-th pattern from 0, and then each of `extra` (those already
// among the strided ones are dropped).
class PatternSet {
public:
    PatternSet(std::uint64_t stride, std::vector<std::uint32_t> extra);
    std::uint64_t size() const { return strided_ + extra_.size(); }
    std::uint32_t at(std::uint64_t index) const;

private:
    std::uint64_t stride_;
    std::uint64_t strided_;
    std::vector<std::uint32_t> extra_;
};

// The threads a check runs on: KOLV_TEST_THREADS when set, else the
// processors CTest gave the test (KOLV_CTEST_PROCESSORS), else every core.
unsigned worker_threads();

// The check of every pattern of the set, on `threads` threads.
Tally check_patterns(const PatternSet& patterns, unsigned threads);

// The floats nearest to the limits of the ranked fields, the step-8 carries,
// halfway values, zero, the subnormals and Inf/NaN, with their neighbours.
std::vector<std::uint32_t> special_patterns();

// The differences the conversion is known to make: its step-8 carry writes
// the floats just under 0.015 and 0.055 (either sign) with the upper digit.
std::vector<Difference> expected_differences();

// The differences found, all descriptors, ordered by descriptor and pattern.
std::vector<Difference> differences_of(const Tally& tally);

// Empty when the tally found exactly the expected differences and nothing
// else went wrong; otherwise one line per finding.
std::vector<std::string> findings(const Tally& tally);

std::string describe(const Difference& difference);
std::string hex(std::uint32_t bits);

}  // namespace exhaustive
