// The annual total of a year whose months hold infinities and NaNs, as bits:
// which NaN comes out is decided by the code, not by the machine or the
// compiler's choice of operand order.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

#include "ranking/ranking.h"

namespace {

constexpr std::uint32_t positive_nan = 0x7FC00000;
constexpr std::uint32_t negative_nan = 0xFFC00000;
constexpr std::uint32_t payload_nan = 0x7FC01234;
constexpr std::uint32_t default_nan = 0xFFC00000;  // the double 0xFFF8000000000000, rounded
constexpr std::uint32_t positive_infinity = 0x7F800000;
constexpr std::uint32_t negative_infinity = 0xFF800000;
constexpr std::uint32_t one = 0x3F800000;

struct Row {
    const char* label;
    std::uint32_t months[3];  // months 1, 6 and 12; the others 0.0
    std::uint32_t total;
};

TEST(AnnualTotal, NotANumberAndInfinitiesAsBits) {
    const Row rows[] = {
        {"NaN then -NaN: the first stays", {positive_nan, negative_nan, one}, positive_nan},
        {"-NaN then NaN: the first stays", {negative_nan, positive_nan, one}, negative_nan},
        {"a NaN's payload stays", {one, payload_nan, negative_nan}, payload_nan},
        {"infinity then NaN: the NaN", {positive_infinity, negative_nan, one}, negative_nan},
        {"NaN then infinity: the NaN", {positive_nan, negative_infinity, one}, positive_nan},
        {"infinity and minus infinity: the default NaN", {positive_infinity, one, negative_infinity}, default_nan},
        {"minus infinity and infinity: the default NaN", {negative_infinity, positive_infinity, one}, default_nan},
        {"the default NaN stays before a later NaN", {positive_infinity, negative_infinity, positive_nan}, default_nan},
        {"infinities of one sign", {positive_infinity, one, positive_infinity}, positive_infinity},
        {"minus infinities", {negative_infinity, negative_infinity, one}, negative_infinity},
        {"finite months", {one, one, one}, 0x40400000},
    };
    for (const Row& row : rows) {
        float flows[kolv::months] = {};
        flows[0] = std::bit_cast<float>(row.months[0]);
        flows[5] = std::bit_cast<float>(row.months[1]);
        flows[11] = std::bit_cast<float>(row.months[2]);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(kolv::annual_total(flows)), row.total) << row.label;
    }
}

}  // namespace
