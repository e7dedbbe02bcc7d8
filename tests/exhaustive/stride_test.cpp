// The output editing against the exact reference on every 256th float and
// the floats around the limits of the ranked fields; the same check runs
// over every float under the label exhaustive.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <thread>

#include "float_check.h"
#include "float_reference.h"
#include "recordio/input_edit.h"

namespace exhaustive {
namespace {

constexpr std::uint64_t stride = 256;

// A literal is rounded to the nearest float before its bits are taken, so the expected values
// describe that float and not the decimal as written.
std::uint32_t bits_of(float x) { return std::bit_cast<std::uint32_t>(x); }

// For a huge row `whole` and `remainder` are placeholders that are not compared.
struct ScaledRow {
    std::uint32_t bits;
    std::uint32_t d;
    bool huge;
    std::uint64_t whole;
    Remainder remainder;
};

// Worked for 0.125: m is 2^23 and E is -26, so m * 100 is shifted right by 26. The quotient is 12
// and the rest is 2^25, exactly half of 2^26, hence Remainder::half.
TEST(Reference, ScalesExactlyAndSeesHalves) {
    // The rows also sit on the branches of the scaling. The smallest subnormal has a shift of 149
    // and returns before any division. 0x4E7F'FFFF has E = 6 and gives (2^24 - 1) * 64 = 2^30 -
    // 64, the last value formed, while the next pattern has E = 7 and is huge.
    const ScaledRow rows[] = {
        {bits_of(0.125F), 2, false, 12, Remainder::half},
        {bits_of(0.375F), 2, false, 37, Remainder::half},
        {bits_of(10000.25F), 1, false, 100002, Remainder::half},
        {bits_of(0.5F), 2, false, 50, Remainder::none},
        {0x3C75'C28FU, 2, false, 1, Remainder::below_half},  // just under 0.015
        {0x3D61'47AEU, 2, false, 5, Remainder::below_half},  // just under 0.055
        {bits_of(1234.5678F), 2, false, 123456, Remainder::above_half},
        {bits_of(-0.006F), 2, false, 0, Remainder::above_half},
        {0x0000'0001U, 2, false, 0, Remainder::below_half},                                // the smallest subnormal
        {0x4E7F'FFFFU, 2, false, ((std::uint64_t{1} << 30) - 64) * 100, Remainder::none},  // just under 2^30
        {0x4E80'0000U, 2, true, 0, Remainder::none},                                       // 2^30
        {0x7F7F'FFFFU, 1, true, 0, Remainder::none},
    };
    for (const ScaledRow& row : rows) {
        const ScaledValue scaled = scale_by_power_of_ten(decompose(row.bits), row.d);
        EXPECT_EQ(scaled.huge, row.huge) << hex(row.bits);
        // The scaling returns as soon as it finds a huge value, leaving the other two members at
        // their defaults.
        if (!row.huge) {
            EXPECT_EQ(scaled.whole, row.whole) << hex(row.bits);
            EXPECT_EQ(scaled.remainder, row.remainder) << hex(row.bits);
        }
    }
}

// `units` counts steps of 10^-d, so 123457 with d = 2 stands for 1234.57. It plays no part in a
// huge row.
struct LayoutRow {
    bool negative;
    std::uint64_t units;
    bool huge;
    std::uint32_t w;
    std::uint32_t d;
    const char* text;
    bool beyond_nine_digits;
};

// The optional zero decides the narrow rows. For -0.50 with d = 2 the full form needs 1 + 2 + 2 =
// 5 columns; at w = 4 the zero is dropped and "-.50" fits, at w = 3 even that is too wide. A digit
// other than that zero is never dropped, so 1.00 in three columns becomes asterisks.
TEST(Reference, LaysOutFieldRules) {
    const LayoutRow rows[] = {
        {false, 123457, false, 7, 2, "1234.57", false},
        {true, 99999, false, 7, 2, "-999.99", false},
        {true, 100000, false, 7, 2, "*******", false},    // -1000.00 needs eight columns
        {false, 1000000, false, 7, 2, "*******", false},  // 10000.00
        {false, 999999, false, 7, 1, "99999.9", false},
        {true, 1, false, 7, 2, "  -0.01", false},
        {true, 0, false, 7, 2, "   0.00", false},  // rounds to zero: no sign
        {false, 50, false, 3, 2, ".50", false},    // no room for the 0
        {true, 50, false, 4, 2, "-.50", false},
        {true, 50, false, 3, 2, "***", false},
        {false, 100, false, 3, 2, "***", false},
        {false, 99999999, false, 9, 2, "999999.99", false},
        {false, 1000000000, false, 9, 2, "*********", true},  // ten digits
        {false, 0, true, 9, 2, "*********", true},
    };
    for (const LayoutRow& row : rows) {
        const Layout layout = lay_out_fixed(row.negative, row.units, row.huge, row.w, row.d);
        EXPECT_EQ(layout.text.view(), row.text) << row.units << " F" << row.w << "." << row.d;
        // The flag is set before the width is checked, so a field of asterisks can carry it too:
        // 1000000000 units at d = 2 have eight integer digits and two decimals, ten in all.
        EXPECT_EQ(layout.beyond_nine_digits, row.beyond_nine_digits) << row.units;
    }
    EXPECT_EQ(lay_out_zero(7, 2).view(), "   0.00");
    EXPECT_EQ(lay_out_zero(3, 2).view(), ".00");
    // Unlike numbers, these are padded on the right. The sign takes a column, so at w = 3 NaN fits
    // but -Inf does not.
    EXPECT_EQ(lay_out_special(0xFF80'0000U, 9).view(), "-Inf     ");
    EXPECT_EQ(lay_out_special(0xFFC0'0000U, 7).view(), "-NaN   ");
    EXPECT_EQ(lay_out_special(0x7F80'0001U, 3).view(), "NaN");
    EXPECT_EQ(lay_out_special(0xFF80'0000U, 3).view(), "***");
}

struct NearestRow {
    std::uint64_t numerator;
    std::uint64_t denominator;
    std::uint32_t bits;
};

// 16777217 is 8388608.5 in units of its last significand bit; the tie keeps the even 8388608.
// 16777219 is 8388609.5, and its odd quotient goes up to 8388610, which is 16777220.
TEST(Reference, NearestFloatTiesToEven) {
    const NearestRow rows[] = {
        {1, 100, bits_of(0.01F)},
        {1, 10, bits_of(0.1F)},
        {15, 1000, 0x3C75'C28FU},
        {55, 1000, 0x3D61'47AEU},
        {123457, 100, bits_of(1234.57F)},
        {999999, 100, bits_of(9999.99F)},
        {9999995, 1000, bits_of(9999.995F)},
        {999999, 10, bits_of(99999.9F)},
        {16777217, 1, bits_of(16777216.0F)},  // halfway: the even one below
        {16777219, 1, bits_of(16777220.0F)},  // halfway: the even one above
        {33554435, 2, bits_of(16777218.0F)},  // 16777217.5: above half
        {3, 4, bits_of(0.75F)},
    };
    for (const NearestRow& row : rows) {
        // Comparing the hex forms makes a failure print bit patterns.
        EXPECT_EQ(hex(nearest_float_bits(row.numerator, row.denominator)), hex(row.bits))
            << row.numerator << "/" << row.denominator;
    }
}

unsigned cores() { return worker_threads(); }

// Each finding becomes its own nonfatal failure, so one run lists them all.
void expect_clean(const Tally& tally) {
    const std::vector<std::string> lines = findings(tally);
    EXPECT_TRUE(lines.empty()) << lines.size() << " findings";
    for (const std::string& line : lines) ADD_FAILURE() << line;
}

// Every stride-th pattern plus the special ones: each field is the
// reference text (a half: either neighbour), except the step-8 carries.
TEST(EveryFloatStride, MatchesReferenceExceptStepEightCarries) {
    const PatternSet patterns(stride, special_patterns());
    const Tally tally = check_patterns(patterns, cores());
    // Without this count, patterns left unchecked could pass as patterns without findings.
    EXPECT_EQ(tally.patterns, patterns.size());
    expect_clean(tally);

    // The stride reaches every kind of field.
    for (std::size_t k = 0; k < descriptor_count; ++k) {
        // An empty counter would mean that the clean result says nothing about that kind of field.
        const DescriptorTally& counts = tally.per[k];
        EXPECT_GT(counts.halfway_down, 0U) << descriptors[k].name;
        EXPECT_GT(counts.halfway_up, 0U) << descriptors[k].name;
        EXPECT_GT(counts.asterisks, 0U) << descriptors[k].name;
        EXPECT_GT(counts.beyond_nine_digits, 0U) << descriptors[k].name;
        EXPECT_EQ(counts.zeros, 2U) << descriptors[k].name;
        // Checked in both directions: a descriptor marked for reading back must have been read,
        // and an unmarked one must not.
        EXPECT_EQ(counts.read_back > 0, read_back_descriptor[k]) << descriptors[k].name;
        EXPECT_GT(counts.fast_path, 0U) << descriptors[k].name;
    }
}

// Every text a month field can hold, read back as the flow file reads it.
TEST(EveryMonthText, ReadsBackAsNearestFloat) {
    for (const std::uint32_t d : {2U, 1U}) {
        std::uint64_t read = 0;
        for (std::uint64_t units = 0; units < 1000000; ++units) {
            for (const bool negative : {false, true}) {
                const Layout layout = lay_out_fixed(negative, units, false, 7, d);
                // Asterisks hold no number to read. Negatives drop out from 100000 units on, where
                // the sign makes an eighth column.
                if (layout.columns > 7) continue;
                const std::uint32_t sign = negative && units != 0 ? 0x8000'0000U : 0U;
                // Zero is kept apart because nearest_float_bits aborts on a numerator of 0. That
                // function yields positive floats only, so the sign bit is added here.
                const std::uint32_t expected = units == 0 ? 0U : nearest_float_bits(units, power_of_ten(d)) | sign;
                float value = 0.0F;
                const recordio::FieldCondition condition = recordio::read_real_field(layout.text.view(), 2, value);
                ++read;
                // Bits are compared because 0.0 and -0.0 are equal as floats.
                if (condition.code != 0 || std::bit_cast<std::uint32_t>(value) != expected) {
                    ADD_FAILURE() << "'" << layout.text.view() << "' read as "
                                  << hex(std::bit_cast<std::uint32_t>(value)) << " (condition " << condition.code
                                  << "), nearest " << hex(expected);
                    // The first mismatch ends the whole test, which could otherwise report over a
                    // million failures.
                    return;
                }
            }
        }
        // 0 to 9999.99 or 99999.9, and the negatives down to -999.99 or
        // -9999.9 (a negative zero is the same 0.00 again).
        EXPECT_EQ(read, 1000000U + 100000U) << "F7." << d;
    }
}

}  // namespace
}  // namespace exhaustive
