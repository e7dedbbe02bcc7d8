#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "recordio/output_edit.h"

namespace recordio {
namespace {

// Rows are written as the fields read, with "·" for a blank.
std::string blanks(std::string_view row) {
    std::string out;
    for (std::size_t n = 0; n < row.size(); ++n) {
        if (row.compare(n, 2, "\xC2\xB7") == 0) {
            out += ' ';
            ++n;
        } else {
            out += row[n];
        }
    }
    return out;
}

float from_bits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

constexpr std::size_t guard = 8;
constexpr char untouched = '#';

// Edits into the middle of a guarded buffer and fails when anything outside
// the field changes or any column of the field is left unwritten.
template <typename Edit>
std::string guarded_field(std::size_t w, Edit edit) {
    std::array<char, 256 + 2 * guard> buffer{};
    buffer.fill(untouched);
    edit(std::span<char>(buffer).subspan(guard, w));
    for (std::size_t n = 0; n < buffer.size(); ++n) {
        const bool inside = n >= guard && n < guard + w;
        if (inside != (buffer[n] != untouched)) {
            ADD_FAILURE() << "column " << n << " of the guarded buffer, field width " << w;
        }
    }
    return std::string(buffer.data() + guard, w);
}

std::string real_field(float x, std::size_t w, std::uint32_t d) {
    return guarded_field(w, [&](std::span<char> field) { edit_real_output(x, d, field); });
}

std::string integer_field(std::int16_t v, std::size_t w) {
    return guarded_field(w, [&](std::span<char> field) { edit_integer_output(v, field); });
}

std::string digits_of(const DecimalDigits& digits) {
    return std::string(digits.digits, static_cast<std::size_t>(digits.count));
}

struct IntegerRow {
    std::int16_t value;
    std::size_t w;
    const char* field;
};

TEST(IntegerOutput, RightJustifiedOrAsterisks) {
    const IntegerRow rows[] = {
        {1987, 4, "1987"},     {0, 4, "···0"},     {-5, 4, "··-5"},       {-999, 4, "-999"},    {9999, 4, "9999"},
        {10000, 4, "****"},    {-1000, 4, "****"}, {-32768, 6, "-32768"}, {-32768, 5, "*****"}, {32767, 5, "32767"},
        {32767, 7, "··32767"}, {5, 1, "5"},        {-5, 1, "*"},          {-5, 2, "-5"},        {10, 1, "*"},
        {0, 1, "0"},           {7, 3, "··7"},      {-7, 3, "·-7"},        {0, 0, ""},
    };
    for (const IntegerRow& row : rows) {
        EXPECT_EQ(integer_field(row.value, row.w), blanks(row.field)) << row.value << " I" << row.w;
    }
}

struct RealRow {
    float value;
    std::size_t w;
    std::uint32_t d;
    const char* field;
};

void expect_fields(std::span<const RealRow> rows) {
    for (const RealRow& row : rows) {
        EXPECT_EQ(real_field(row.value, row.w, row.d), blanks(row.field))
            << std::hexfloat << row.value << " (bits " << std::hex << std::bit_cast<std::uint32_t>(row.value) << ") F"
            << std::dec << row.w << "." << row.d;
    }
}

constexpr float infinity = std::numeric_limits<float>::infinity();

TEST(RealOutput, FieldTable) {
    const RealRow rows[] = {
        {1234.5678F, 7, 2, "1234.57"},
        {12.345F, 7, 2, "··12.35"},
        {0.5F, 7, 2, "···0.50"},
        {0.01F, 7, 2, "···0.01"},
        {0.0F, 7, 2, "···0.00"},
        {-0.0F, 7, 2, "···0.00"},
        {0.0049F, 7, 2, "···0.00"},
        {-0.004F, 7, 2, "···0.00"},
        {-0.006F, 7, 2, "··-0.01"},
        {9999.99F, 7, 2, "9999.99"},
        {9999.995F, 7, 2, "*******"},
        {10000.0F, 7, 2, "*******"},
        {-999.99F, 7, 2, "-999.99"},
        {10000.001F, 7, 1, "10000.0"},
        {99999.9F, 7, 1, "99999.9"},
        {99999.95F, 7, 1, "*******"},
        {123456.78F, 9, 2, "123456.78"},
        {-99999.99F, 9, 2, "-99999.99"},
        {0.5F, 3, 2, ".50"},
        {-0.5F, 4, 2, "-.50"},
        {-0.5F, 5, 2, "-0.50"},
        {0.999F, 3, 2, "***"},
        {infinity, 9, 2, "Inf······"},
        {-infinity, 9, 2, "-Inf·····"},
        {std::numeric_limits<float>::quiet_NaN(), 7, 2, "NaN····"},
    };
    expect_fields(rows);
}

// Texts that reach into the columns before the last eight (eight digits, a
// sign before eight columns) and fields wider than sixteen columns.
TEST(RealOutput, LongTextsAndWideFields) {
    const RealRow rows[] = {
        {999999.94F, 9, 2, "999999.94"},
        {-999999.94F, 10, 2, "-999999.94"},
        {-999999.94F, 9, 2, "*********"},
        {12345678.0F, 9, 0, "12345678."},
        {-12345678.0F, 10, 0, "-12345678."},
        {-12345678.0F, 9, 0, "*********"},
        {9999999.0F, 9, 1, "9999999.0"},
        {-1234.5F, 8, 2, "-1234.50"},
        {0.25F, 9, 7, "0.2500000"},
        {0.25F, 8, 7, ".2500000"},
        {-0.25F, 9, 7, "-.2500000"},
        {-0.25F, 10, 7, "-0.2500000"},
        {1234.5F, 17, 2, "··········1234.50"},
        {-1234.5F, 16, 2, "········-1234.50"},
        {-0.5F, 17, 7, "·······-0.5000000"},
        {0.0F, 20, 1, "·················0.0"},
    };
    expect_fields(rows);
}

TEST(IntegerOutput, WideFields) {
    const IntegerRow rows[] = {
        {-32768, 10, "····-32768"},
        {-7, 9, "·······-7"},
        {1987, 8, "····1987"},
        {7, 17, "················7"},
        {-1, 20, "··················-1"},
    };
    for (const IntegerRow& row : rows) {
        EXPECT_EQ(integer_field(row.value, row.w), blanks(row.field)) << row.value << " I" << row.w;
    }
}

struct HalfwayRow {
    float value;
    std::size_t w;
    std::uint32_t d;
    const char* field;
    const char* digits;
    std::int32_t e;
};

// Exactly halfway values: an even last digit only when the sixteen-digit
// expansion shows the tie exactly, otherwise away from zero.
TEST(RealOutput, HalfwayRoundsEvenOnlyWhenExpansionShowsTie) {
    const HalfwayRow rows[] = {
        {0.125F, 5, 2, "·0.12", "12", 0},             // 1250000000000000: tie, 2 even
        {0.375F, 5, 2, "·0.38", "38", 0},             // 3750000000000000: tie, 7 odd
        {0.625F, 5, 2, "·0.62", "62", 0},             // 6250000000000000: tie, 2 even
        {10000.25F, 7, 1, "10000.2", "100002", 5},    // 1000024999999999 carried to a tie
        {10000.75F, 7, 1, "10000.8", "100008", 5},    // 1000075000000000: tie, 7 odd
        {40014.25F, 7, 1, "40014.3", "400143", 5},    // 4001425000000001: no tie
        {40014.75F, 7, 1, "40014.8", "400148", 5},    // 4001475000000000: tie, 7 odd
        {1234.125F, 9, 2, "··1234.12", "123412", 4},  // 1234124999999999 carried to a tie
        {6542.625F, 9, 2, "··6542.63", "654263", 4},  // 6542625000000001: no tie
        {87.625F, 9, 2, "····87.63", "8763", 2},      // 8762500000000002: no tie
        {867.25F, 7, 1, "··867.3", "8673", 3},        // 8672499999999999, no carry: no tie
        {801.625F, 7, 2, "·801.63", "80163", 3},      // 8016249999999999, no carry: no tie
        {848.5F, 5, 0, "·849.", "849", 3},            // 8484999999999999, no carry: no tie
    };
    for (const HalfwayRow& row : rows) {
        EXPECT_EQ(real_field(row.value, row.w, row.d), blanks(row.field)) << row.value;
        const DecimalDigits digits = to_decimal_digits(row.value, static_cast<std::int32_t>(row.d));
        EXPECT_EQ(digits_of(digits), row.digits) << row.value;
        EXPECT_EQ(digits.e, row.e) << row.value;
    }
}

struct NeighbourRow {
    double bound;  // a real decimal bound of a field
    float below;   // the float just under it
    float above;   // the float just over it
    std::size_t w;
    std::uint32_t d;
    const char* below_field;
    const char* above_field;
};

// The column limits of the ranked line, tested on the floats either side of
// each decimal bound.
TEST(RealOutput, FieldLimitsAtNeighbouringFloats) {
    const NeighbourRow rows[] = {
        {9999.995, 9999.994140625F, 9999.9951171875F, 7, 2, "9999.99", "*******"},
        {99999.95, 99999.9453125F, 99999.953125F, 7, 1, "99999.9", "*******"},
        {-999.995, -999.99505615234375F, -999.9949951171875F, 7, 2, "*******", "-999.99"},
        {999999.995, 999999.9375F, 1000000.0F, 9, 2, "999999.94", "*********"},
        {-99999.995, -100000.0F, -99999.9921875F, 9, 2, "*********", "-99999.99"},
    };
    for (const NeighbourRow& row : rows) {
        ASSERT_LT(static_cast<double>(row.below), row.bound);
        ASSERT_GT(static_cast<double>(row.above), row.bound);
        ASSERT_EQ(std::nextafter(row.below, infinity), row.above);
        EXPECT_EQ(real_field(row.below, row.w, row.d), blanks(row.below_field)) << row.bound;
        EXPECT_EQ(real_field(row.above, row.w, row.d), blanks(row.above_field)) << row.bound;
    }
}

TEST(RealOutput, TwoDecimalThresholdAndOneDecimalAbove) {
    const float above_threshold = std::nextafter(10000.0F, infinity);
    ASSERT_EQ(static_cast<double>(above_threshold), 10000.0009765625);
    const RealRow rows[] = {
        {10000.0F, 7, 2, "*******"},
        {above_threshold, 7, 1, "10000.0"},
        {std::nextafter(10000.0F, 0.0F), 7, 2, "*******"},
    };
    expect_fields(rows);
}

// Year 1987 of the ranked file: each monthly field and the total, which is
// accumulated in double from +0.0 and rounded once to float.
TEST(RealOutput, WorkedExampleLine) {
    const float flows[12] = {1.50F, 2.25F, 0.00F, 10250.40F, 35.10F, 7.00F, 12.00F, 9.99F, 0.10F, 0.00F, 4.80F, 3.20F};
    const std::uint32_t decimals[12] = {2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 2};
    const char* const fields[12] = {"···1.50",
                                    "···2.25",
                                    "···0.00",
                                    "10250.4",
                                    "··35.10",
                                    "···7.00",
                                    "··12.00",
                                    "···9.99",
                                    "···0.10",
                                    "···0.00",
                                    "···4.80",
                                    "···3.20"};
    double sum = +0.0;
    for (std::size_t k = 0; k < 12; ++k) {
        EXPECT_EQ(real_field(flows[k], 7, decimals[k]), blanks(fields[k])) << "month " << k + 1;
        sum = sum + static_cast<double>(flows[k]);
    }
    const auto total = static_cast<float>(sum);
    EXPECT_EQ(real_field(total, 9, 2), blanks("·10326.34"));
    EXPECT_EQ(integer_field(1987, 4), "1987");
}

// Just under a half unit, the tenth digit rounds to 10 in float32 and the
// produced digit is carried up.
TEST(RealOutput, StepEightCarryRoundsUp) {
    const RealRow rows[] = {
        {from_bits(0x3C75C28F), 7, 2, "···0.02"},
        {from_bits(0x3D6147AE), 7, 2, "···0.06"},
        {from_bits(0xBC75C28F), 7, 2, "··-0.02"},
        {from_bits(0xBD6147AE), 7, 2, "··-0.06"},
    };
    expect_fields(rows);
    EXPECT_LT(static_cast<double>(from_bits(0x3C75C28F)), 0.015);
    EXPECT_LT(static_cast<double>(from_bits(0x3D6147AE)), 0.055);
}

TEST(RealOutput, NegativeRoundingToZeroHasNoSign) {
    const RealRow rows[] = {
        {-0.004F, 7, 2, "···0.00"},
        {-0.004F, 3, 2, ".00"},  // no sign, so ".00" fits three columns
        {-0.004F, 2, 2, "**"},
        {-0.3F, 5, 0, "···0."},
        {-0.3F, 1, 0, "."},
        {-0.0049F, 4, 2, "0.00"},
        {-0.005F, 7, 2, "···0.00"},  // the float is just under 0.005 in magnitude
        {-0.0051F, 7, 2, "··-0.01"},
        {from_bits(0x80000001), 7, 2, "···0.00"},
        {-1e-30F, 9, 2, "·····0.00"},
    };
    expect_fields(rows);
}

TEST(RealOutput, SubnormalsAndExtremes) {
    const float smallest = from_bits(0x00000001);
    const float largest = std::numeric_limits<float>::max();
    const RealRow rows[] = {
        {smallest, 7, 2, "···0.00"},
        {from_bits(0x007FFFFF), 7, 2, "···0.00"},
        {largest, 9, 2, "*********"},
        {-largest, 9, 2, "*********"},
    };
    expect_fields(rows);
    EXPECT_EQ(real_field(largest, 39, 0), std::string(39, '*'));
    // Only nine digits are significant; the rest of the forty columns are zeros.
    EXPECT_EQ(real_field(largest, 40, 0), "340282347000000000000000000000000000000.");
    EXPECT_EQ(real_field(-largest, 42, 0), blanks("·-340282347000000000000000000000000000000."));
}

struct DigitsRow {
    float value;
    std::int32_t d;
    const char* digits;
    std::int32_t e;
};

// The binary exponent of subnormals is read through a scaled copy; an exponent
// misread there shows up as leading zeros or a wrong e.
TEST(DecimalDigits, SubnormalAndExtremeExponents) {
    const DigitsRow rows[] = {
        {from_bits(0x00000001), 53, "140129846", -44},
        {from_bits(0x00000001), 50, "140130", -44},
        {from_bits(0x00000001), 2, "", -44},
        {from_bits(0x007FFFFF), 46, "117549421", -37},
        {from_bits(0x00800000), 46, "117549435", -37},
        {from_bits(0x00000400), 47, "143493", -41},
        {std::numeric_limits<float>::max(), 0, "340282347", 39},
        {10000.25F, 1, "100002", 5},
        {40014.25F, 1, "400143", 5},
        {0.3F, 0, "", 0},
        {0.7F, 0, "1", 1},
        {9.96F, 1, "100", 2},
    };
    for (const DigitsRow& row : rows) {
        const DecimalDigits digits = to_decimal_digits(row.value, row.d);
        EXPECT_EQ(digits_of(digits), row.digits) << std::hexfloat << row.value << " d=" << row.d;
        EXPECT_EQ(digits.e, row.e) << std::hexfloat << row.value << " d=" << row.d;
    }
}

// Over every binade, both ends of the fraction and every d: at most nine
// digits, none outside 0..9, never a leading 0, and as many as e + d asks.
TEST(DecimalDigits, WellFormedForEveryBinadeAndDecimals) {
    const std::uint32_t fractions[] = {0x000000, 0x000001, 0x400000, 0x7FFFFE, 0x7FFFFF};
    for (std::uint32_t exponent = 0; exponent < 255; ++exponent) {
        for (const std::uint32_t fraction : fractions) {
            const std::uint32_t bits = exponent << 23 | fraction;
            if (bits == 0) continue;
            const float x = from_bits(bits);
            for (std::int32_t d = 0; d <= 255; ++d) {
                const DecimalDigits digits = to_decimal_digits(x, d);
                const std::int32_t wanted = std::max(0, std::min(9, digits.e + d));
                ASSERT_EQ(digits.count, wanted) << std::hex << bits << std::dec << " d=" << d;
                for (std::int32_t n = 0; n < digits.count; ++n) {
                    ASSERT_GE(digits.digits[n], n == 0 ? '1' : '0') << std::hex << bits;
                    ASSERT_LE(digits.digits[n], '9') << std::hex << bits;
                }
                const DecimalDigits negated = to_decimal_digits(-x, d);
                ASSERT_EQ(digits_of(negated), digits_of(digits));
                ASSERT_EQ(negated.e, digits.e);
            }
        }
    }
}

TEST(RealOutput, NoDecimals) {
    const RealRow rows[] = {
        {12.5F, 5, 0, "··12."},  // tie, 2 even
        {13.5F, 5, 0, "··14."},  // tie, 3 odd
        {1.5F, 5, 0, "···2."},
        {2.5F, 5, 0, "···2."},
        {0.5F, 5, 0, "···0."},  // tie at t = 0 with e = 0: kept
        {0.7F, 5, 0, "···1."},
        {-0.7F, 5, 0, "··-1."},
        {9999.0F, 5, 0, "9999."},
        {99999.0F, 5, 0, "*****"},
        {0.0F, 5, 0, "···0."},
        {-0.0F, 1, 0, "."},
    };
    expect_fields(rows);
}

TEST(RealOutput, NarrowWidths) {
    const RealRow rows[] = {
        {1.0F, 0, 0, ""},     {0.0F, 0, 2, ""},        {infinity, 0, 0, ""},     {5.0F, 1, 0, "*"},
        {0.3F, 1, 0, "."},    {0.0F, 1, 0, "."},       {0.0F, 1, 1, "*"},        {0.5F, 1, 1, "*"},
        {5.0F, 2, 0, "5."},   {0.5F, 2, 1, ".5"},      {-0.5F, 2, 1, "**"},      {0.0F, 2, 1, ".0"},
        {0.0F, 2, 0, "0."},   {-0.7F, 2, 0, "**"},     {0.5F, 3, 2, ".50"},      {-0.5F, 3, 1, "-.5"},
        {-0.5F, 3, 2, "***"}, {0.0F, 3, 2, ".00"},     {0.0F, 3, 3, "***"},      {1.0F, 3, 1, "1.0"},
        {10.0F, 3, 1, "***"}, {infinity, 3, 1, "Inf"}, {-infinity, 3, 1, "***"}, {infinity, 2, 0, "**"},
    };
    expect_fields(rows);
}

TEST(RealOutput, InfinityAndNaNLeftJustified) {
    const RealRow rows[] = {
        {infinity, 9, 2, "Inf······"},
        {-infinity, 4, 2, "-Inf"},
        {from_bits(0x7FC00000), 3, 2, "NaN"},
        {from_bits(0xFFC00000), 7, 2, "-NaN···"},
        {from_bits(0xFFC00000), 3, 2, "***"},
        {from_bits(0x7F800001), 7, 1, "NaN····"},  // signalling
        {from_bits(0xFFFFFFFF), 5, 0, "-NaN·"},
    };
    expect_fields(rows);
}

// Only nine digits are significant: longer texts are padded with zeros, and
// digits after the point take leading zeros for small values.
TEST(RealOutput, NineSignificantDigitsAndSmallValues) {
    const RealRow rows[] = {
        {123456.78F, 12, 5, "123456.78100"},
        {1.0F / 3.0F, 14, 12, "0.333333343000"},
        {0.5F, 20, 10, "········0.5000000000"},
        {0.001234F, 9, 6, "·0.001234"},
        {-0.001234F, 9, 6, "-0.001234"},
        {-0.001234F, 8, 6, "-.001234"},
        {-0.001234F, 7, 6, "*******"},
        {1e-5F, 9, 6, "·0.000010"},
        {5e-7F, 9, 6, "·0.000000"},  // the float is just under 5e-7
        {6e-7F, 9, 6, "·0.000001"},
        {4e-7F, 9, 6, "·0.000000"},
    };
    expect_fields(rows);
}

// Every width and number of decimals a format can ask for stays inside the
// field (guarded_field checks both sides and that every column is written).
TEST(RealOutput, StaysInsideFieldForEveryWidth) {
    const float values[] = {0.0F,
                            -0.0F,
                            1.0F,
                            -1.0F,
                            0.5F,
                            -0.004F,
                            1234.5678F,
                            -99999.99F,
                            from_bits(0x00000001),
                            -std::numeric_limits<float>::max(),
                            infinity,
                            from_bits(0xFFC00000)};
    for (const float x : values) {
        for (std::size_t w = 0; w <= 255; w += (w < 24 ? 1 : 29)) {
            for (std::uint32_t d = 0; d <= 255; d += (d < 24 ? 1 : 17)) {
                real_field(x, w, d);
            }
        }
    }
    EXPECT_EQ(real_field(1.0F, 255, 253), "1." + std::string(253, '0'));
    EXPECT_EQ(real_field(1.0F, 255, 254), std::string(255, '*'));
    EXPECT_EQ(real_field(0.0F, 255, 254), "." + std::string(254, '0'));
    EXPECT_EQ(real_field(0.0F, 255, 255), std::string(255, '*'));
}

// Where the fast path gives digits they are the reference's, for every d it
// takes and one beyond.
void expect_fast_path_as_reference(float x) {
    for (std::int32_t d = 0; d <= 8; ++d) {
        DecimalDigits fast;
        if (!to_decimal_digits_fast_path(x, d, fast)) continue;
        const DecimalDigits reference = to_decimal_digits(x, d);
        ASSERT_EQ(fast, reference) << std::hex << std::bit_cast<std::uint32_t>(x) << std::dec << " d=" << d << ": "
                                   << digits_of(fast) << " e=" << fast.e << ", reference " << digits_of(reference)
                                   << " e=" << reference.e;
    }
}

// Over a stride of all patterns (both signs, subnormals, Inf and NaN); the
// exhaustive run takes every pattern.
TEST(DecimalDigits, FastPathMatchesReferenceOverStride) {
    for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << 32); bits += 16411) {
        expect_fast_path_as_reference(from_bits(static_cast<std::uint32_t>(bits)));
    }
}

// It takes the usual fields and leaves the halves and the rest to the reference.
TEST(DecimalDigits, FastPathTakesUsualValuesOnly) {
    struct Row {
        float value;
        std::int32_t d;
        bool taken;
    };
    const Row rows[] = {
        {1234.5678F, 2, true},
        {12.34F, 2, true},
        {10250.4F, 1, true},
        {123456.78F, 2, true},
        {0.125F, 2, false},  // exactly halfway
        {10000.25F, 1, false},
        {0.004F, 2, false},  // rounds to zero
        {1234.5678F, 8, false},
        {1e8F, 0, false},  // nine digits
        {std::numeric_limits<float>::infinity(), 2, false},
        {std::numeric_limits<float>::quiet_NaN(), 2, false},
    };
    for (const Row& row : rows) {
        DecimalDigits digits;
        EXPECT_EQ(to_decimal_digits_fast_path(row.value, row.d, digits), row.taken) << row.value << " d=" << row.d;
    }
}

// The layout fast path writes what the reference layout writes, over every
// shape of text it can meet: digit strings of 1 to 9 digits, exponents
// around every whole part it takes, every d and w up to beyond its limits,
// both signs.
TEST(LayOutNumber, FastPathAsReferenceForEveryShape) {
    std::size_t taken = 0;
    for (std::int32_t count = 1; count <= 9; ++count) {
        DecimalDigits digits;
        for (std::int32_t n = 0; n < count; ++n) digits.digits[n] = static_cast<char>('9' - n);
        digits.count = count;
        for (std::int32_t e = -3; e <= 10; ++e) {
            digits.e = e;
            for (std::size_t d = 0; d <= 9; ++d) {
                for (std::size_t w = 0; w <= 18; ++w) {
                    for (const bool negative : {false, true}) {
                        bool took = false;
                        const std::string fast = guarded_field(w, [&](std::span<char> field) {
                            took = lay_out_number_fast_path(digits, negative, d, field);
                            if (!took) std::fill(field.begin(), field.end(), '?');
                        });
                        if (!took) continue;
                        ++taken;
                        const std::string reference = guarded_field(
                            w, [&](std::span<char> field) { lay_out_number(digits, negative, d, field); });
                        ASSERT_EQ(fast, reference) << digits_of(digits) << " e=" << e << " F" << w << "." << d
                                                   << (negative ? " negative" : "");
                    }
                }
            }
        }
    }
    EXPECT_GT(taken, 0U);
}

// It takes the fields of a ranked line.
TEST(LayOutNumber, FastPathTakesRankedFields) {
    const DecimalDigits month{{'1', '2', '3', '4', '5', '7'}, 6, 4};
    const DecimalDigits total{{'1', '0', '3', '2', '6', '3', '4'}, 7, 5};
    char field[9];
    EXPECT_TRUE(lay_out_number_fast_path(month, false, 2, std::span<char>(field, 7)));
    EXPECT_EQ(std::string(field, 7), "1234.57");
    EXPECT_TRUE(lay_out_number_fast_path(total, false, 2, std::span<char>(field, 9)));
    EXPECT_EQ(std::string(field, 9), " 10326.34");
    EXPECT_TRUE(lay_out_number_fast_path(month, true, 2, std::span<char>(field, 8)));
    EXPECT_EQ(std::string(field, 8), "-1234.57");
}

// Near the edges of the fast path: halves and their neighbours (the window),
// the known step-8 carries, powers of ten and the 1e8 limit.
TEST(DecimalDigits, FastPathMatchesReferenceAtItsEdges) {
    const float centres[] = {0.125F,
                             0.375F,
                             10000.25F,
                             40014.25F,
                             1234.125F,
                             87.625F,
                             0.5F,
                             2.5F,
                             0.05F,
                             0.005F,
                             9999.995F,
                             99999.95F,
                             999999.94F,
                             1000000.0F,
                             1e7F,
                             1e8F,
                             99999.99F,
                             0.1F,
                             1.0F,
                             10.0F,
                             1e-10F,
                             1e-3F,
                             5e-7F,
                             6e-7F,
                             from_bits(0x3C75C28F),
                             from_bits(0x3D6147AE),
                             9.5F,
                             0.95F,
                             12345.65F,
                             3.0517578e-5F};
    for (const float centre : centres) {
        float below = centre;
        float above = centre;
        for (int step = 0; step < 64; ++step) {
            expect_fast_path_as_reference(below);
            expect_fast_path_as_reference(above);
            expect_fast_path_as_reference(-above);
            below = std::nextafter(below, 0.0F);
            above = std::nextafter(above, infinity);
        }
    }
}

}  // namespace
}  // namespace recordio
