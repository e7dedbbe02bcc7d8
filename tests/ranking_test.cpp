// The utility's own logic: the ranked file's name, the annual totals, ssort,
// the ranking with ties, infinities and NaN, and the format of a line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "ranking/ranking.h"
#include "recordio/output_edit.h"
#include "recordio/platform.h"
#include "recordio/units.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace {

// Names are fixed fields of name_length characters filled with blanks and have no terminating
// null. The typed text is padded or cut to that length first, and the result is built with an
// explicit length so that its trailing blanks are compared too.
std::string output_name_of(std::string typed) {
    typed.resize(kolv::name_length, ' ');
    char input[kolv::name_length];
    char output[kolv::name_length];
    std::memcpy(input, typed.data(), kolv::name_length);
    kolv::derive_output_name(input, output);
    return {output, kolv::name_length};
}

TEST(OutputName, EveryPlaceOfTheFirstPoint) {
    struct Row {
        const char* typed;
        const char* ranked;
    };
    // The name is everything before the first point, plus .KLV, cut at 25 columns. With the point
    // in column 22, 21 characters and .KLV fill the field; in column 23 only .KL fits, and in
    // column 25 only the point. A point in a folder name counts as well, so old.set\flow.dat gives
    // old.KLV. With no point, nothing stands before .KLV.
    const Row rows[] = {
        {"", ".KLV                     "},
        {"flow", ".KLV                     "},
        {"..\\flow.dat", ".KLV                     "},
        {".hidden", ".KLV                     "},
        {"f.dat", "f.KLV                    "},
        {"flow.dat", "flow.KLV                 "},
        {"old.set\\flow.dat", "old.KLV                  "},
        {"flow.a.b", "flow.KLV                 "},
        {"flow.KLV", "flow.KLV                 "},
        {"abcdefghijklmnopqrst.dat", "abcdefghijklmnopqrst.KLV "},   // point in column 21
        {"abcdefghijklmnopqrstu.dat", "abcdefghijklmnopqrstu.KLV"},  // 22: exactly 25
        {"abcdefghijklmnopqrstuv.da", "abcdefghijklmnopqrstuv.KL"},  // 23
        {"abcdefghijklmnopqrstuvw.d", "abcdefghijklmnopqrstuvw.K"},  // 24
        {"abcdefghijklmnopqrstuvwx.", "abcdefghijklmnopqrstuvwx."},  // 25: equals the input
        {"abcdefghijklmnopqrstuvwxy", ".KLV                     "},  // no point in 25 columns
        {"  flow.dat", "  flow.KLV               "},
    };
    for (const Row& row : rows) EXPECT_EQ(output_name_of(row.typed), row.ranked) << row.typed;
}

// The array is passed by reference with its size, so the compiler refuses one that does not hold
// exactly twelve months. The array stays filled after the call.
float twelve_of(float value, float (&flows)[kolv::months]) {
    for (float& flow : flows) flow = value;
    return kolv::annual_total(flows);
}

// Edits the total as the ranked file shows it, in nine columns with two decimals. The field has no
// terminating null, so the string takes its length from the array.
std::string total_field(float total) {
    char field[9];
    recordio::edit_real_output(total, 2, field);
    return {field, sizeof field};
}

TEST(AnnualTotal, DoubleSumRoundedOnce) {
    float flows[kolv::months];
    EXPECT_EQ(total_field(twelve_of(2048.12F, flows)), " 24577.44");
    float running = 0.0F;
    // This loop stores a float at each step. Near 24577 neighbouring floats are about 0.002 apart,
    // so the small errors add up until the second decimal changes.
    for (int i = 0; i < 12; ++i) running = running + 2048.12F;
    EXPECT_EQ(total_field(running), " 24577.45") << "a 32-bit running sum rounds twelve times";

    float tenths[kolv::months];
    float one_point_two[kolv::months] = {1.20F};
    // Twelve months of 0.10 and one month of 1.20 must give the very same float, otherwise the two
    // years would not tie in the ranking. The equality is exact on purpose; a tolerance would hide
    // the difference that matters.
    EXPECT_EQ(twelve_of(0.10F, tenths), kolv::annual_total(one_point_two));
}

TEST(AnnualTotal, SpecialValues) {
    const float inf = std::numeric_limits<float>::infinity();
    float flows[kolv::months] = {};
    // Compared as bits, because -0.0 == 0.0 is true and an ordinary comparison could not tell the
    // two zeros apart.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(kolv::annual_total(flows)), 0U) << "+0.0, never -0.0";
    flows[0] = -0.0F;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(kolv::annual_total(flows)), 0U);
    flows[3] = inf;
    EXPECT_EQ(kolv::annual_total(flows), inf);
    flows[5] = -inf;
    EXPECT_TRUE(std::isnan(kolv::annual_total(flows)));
    float big[kolv::months];
    // The sum is 3.6e39, which a double holds but a float does not. It becomes infinite only when
    // it is rounded to the float total.
    EXPECT_EQ(twelve_of(3.0e38F, big), inf) << "a finite sum beyond the float range";
}

TEST(Ssort, FirstGapIsTheLargestPowerOfTwoNotAboveTheCount) {
    EXPECT_EQ(kolv::ssort_first_gap(0), 1);
    // For 200 entries the first gap is 128, and for 8191 it is 4096. A count of zero has no such
    // power, so the check above fixes its gap at 1.
    for (std::int32_t n = 1; n <= 8191; ++n) {
        std::int32_t largest = 1;
        while (largest * 2 <= n) largest *= 2;
        ASSERT_EQ(kolv::ssort_first_gap(n), largest) << n;
    }
}

TEST(Ssort, SortsAscendingInPlace) {
    float three[] = {2.0F, 3.0F, 1.0F};
    kolv::ssort(three, 3);
    EXPECT_EQ(std::vector<float>(three, three + 3), (std::vector<float>{1.0F, 2.0F, 3.0F}));

    float untouched[] = {5.0F, 4.0F};
    // With a count of 0 or 1 there is nothing to exchange. The array holds two entries in the
    // wrong order, so an access beyond the count would show.
    kolv::ssort(untouched, 0);
    kolv::ssort(untouched, 1);
    EXPECT_EQ(std::vector<float>(untouched, untouched + 2), (std::vector<float>{5.0F, 4.0F}));

    std::vector<float> many;
    // 211 is prime and does not divide 7919, so the 200 values are all different and well mixed,
    // and the same in each run. They lie between -100 and 110, which leaves the two infinities set
    // below at the ends of the sorted order.
    for (int i = 0; i < 200; ++i) many.push_back(static_cast<float>((i * 7919) % 211) - 100.0F);
    many[17] = -std::numeric_limits<float>::infinity();
    many[18] = std::numeric_limits<float>::infinity();
    std::vector<float> expected = many;
    std::sort(expected.begin(), expected.end());
    kolv::ssort(many.data(), 200);
    EXPECT_EQ(many, expected);
}

// The block scan must find the entry the plain scan finds: tables of 0 to 200
// entries of few distinct totals (ties, both zeros, infinities, NaN), every
// pending pattern on the way to none, each total still pending asked for.
TEST(FirstPendingWithTotal, FastPathFindsTheEntryThePlainScanFinds) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {1.0F, 2.0F, 0.0F, -0.0F, 3.0F, inf, -inf, nan, 1.0e-45F, 24577.44F};
    static kolv::year_table table;
    unsigned seed = 1992;
    const auto next = [&seed] {
        // A fixed seed and wrapping unsigned arithmetic repeat the same tables in each run, so a
        // failure can be reproduced. The shift drops the low bits, which repeat after short
        // periods in this kind of generator.
        seed = seed * 1103515245U + 12345U;
        return seed >> 16;
    };
    for (std::int32_t count = 0; count <= kolv::max_years; ++count) {
        for (int round = 0; round < 3; ++round) {
            // Between one and ten of the values are used. With one, the whole table is a single
            // tie; with few, the first match often lies behind entries that have already left.
            const unsigned distinct = 1 + next() % 10;
            for (std::int32_t n = 0; n < count; ++n) {
                table.totals[n] = values[next() % distinct];
                table.pending[n] = 1;
            }
            table.record_count = count;
            // Entries leave in a random order; before each leaves, every
            // total still pending is looked for.
            for (std::int32_t left = 0; left < count; ++left) {
                for (unsigned v = 0; v < distinct; ++v) {
                    const float total = values[v];
                    bool is_pending = false;
                    for (std::int32_t n = 0; n < count; ++n) {
                        // Nothing equals NaN, so a NaN total is never asked for, although its
                        // entries stay in the table for the scans to pass over. The two zeros are
                        // equal, so asking for 0.0 may rightly find an entry that holds -0.0.
                        is_pending |= table.pending[n] == 1 && table.totals[n] == total;
                    }
                    // Both scans are compared only for a total that is still pending. This test
                    // says nothing about their result for any other total.
                    if (!is_pending) continue;
                    ASSERT_EQ(kolv::first_pending_with_total_fast_path(table, total),
                              kolv::first_pending_with_total(table, total))
                        << count << " entries, total " << total << ", " << left << " gone";
                }
                // Starts at a random place and steps forward, wrapping at the end, to the next
                // pending entry. Fewer than count entries have left at this point, so the search
                // ends.
                std::int32_t leaving = static_cast<std::int32_t>(next() % static_cast<unsigned>(count));
                while (table.pending[leaving] != 1) leaving = (leaving + 1) % count;
                table.pending[leaving] = 0;
            }
        }
    }
}

// Ranking through the real unit 3, into a file in a temporary folder.
class Ranking : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = test_support::fresh_folder("rank");
        name_ = (folder_ / "r.KLV").string();
        table_ = {};
    }

    // Puts the whole total in January and zero in the other months, so the printed months agree
    // with the total. The pending marks are not set here. A test can start a new table by setting
    // record_count to 0 and adding again from the first place.
    void add(std::int16_t year, float total) {
        const std::int32_t n = table_.record_count++;
        table_.years[n] = year;
        for (float& flow : table_.flows[n]) flow = 0.0F;
        table_.flows[n][0] = total;
        table_.totals[n] = total;
    }

    // The ranking writes to unit 3, so the unit must be connected before the call. It is
    // disconnected before anyone reads the file, which also frees the unit for tests that rank
    // more than once.
    void rank() {
        const recordio::UnitCondition opened = recordio::connect_unit({3, name_, "UNKNOWN", "LIST"});
        EXPECT_TRUE(opened.ok());
        kolv::rank_and_write(table_);
        EXPECT_TRUE(recordio::disconnect_unit(*recordio::find_unit(3)).ok());
    }

    // The years of the ranked file, in file order.
    std::vector<int> ranked_years() {
        rank();
        const std::string bytes = test_support::read_file(name_);
        EXPECT_EQ(bytes.size() % 116, 0U);
        std::vector<int> years;
        // A line takes 116 bytes, 114 characters and CR LF. The year stands right-aligned in
        // columns 5 to 8, and stoi skips the blanks before a short year such as 5.
        for (std::size_t at = 0; at < bytes.size(); at += 116) {
            EXPECT_EQ(bytes.substr(at + 114, 2), "\r\n");
            years.push_back(std::stoi(bytes.substr(at + 4, 4)));
        }
        return years;
    }

    fs::path folder_;
    std::string name_;
    kolv::year_table table_;
};

TEST_F(Ranking, LowestTotalFirstTiesInInputOrder) {
    add(1, 30.0F);
    add(2, 10.0F);
    add(3, 20.0F);
    add(4, 10.0F);
    add(5, -5.0F);
    add(6, 0.0F);
    EXPECT_EQ(ranked_years(), (std::vector<int>{5, 6, 2, 4, 3, 1}));
}

TEST_F(Ranking, AscendingDescendingAndAllEqual) {
    for (std::int16_t y = 1; y <= 7; ++y) add(y, static_cast<float>(y));
    EXPECT_EQ(ranked_years(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    table_.record_count = 0;
    for (std::int16_t y = 1; y <= 7; ++y) add(y, static_cast<float>(10 - y));
    EXPECT_EQ(ranked_years(), (std::vector<int>{7, 6, 5, 4, 3, 2, 1}));
    table_.record_count = 0;
    for (std::int16_t y = 1; y <= 9; ++y) add(y, 4.0F);
    EXPECT_EQ(ranked_years(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST_F(Ranking, LastBitDifferenceIsNotATie) {
    // The larger total is the next float after 100, and both print as 100.00. It is added first,
    // so treating the two as a tie would give the order 1, 2 and fail.
    add(1, std::nextafter(100.0F, 200.0F));
    add(2, 100.0F);
    EXPECT_EQ(ranked_years(), (std::vector<int>{2, 1}));
}

TEST_F(Ranking, InfinitiesRankAtTheEndsAndTie) {
    const float inf = std::numeric_limits<float>::infinity();
    add(1, inf);
    add(2, 5.0F);
    add(3, -inf);
    add(4, inf);
    EXPECT_EQ(ranked_years(), (std::vector<int>{3, 2, 1, 4}));
}

TEST_F(Ranking, NotANumberTotalsComeLastInInputOrder) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    add(1, nan);
    add(2, 7.0F);
    // The sign of a NaN must not affect its place: year 3 stays between 1 and 5, in input order.
    add(3, -nan);
    add(4, 1.0F);
    add(5, nan);
    EXPECT_EQ(ranked_years(), (std::vector<int>{4, 2, 1, 3, 5}));
}

TEST_F(Ranking, NoRecordsWritesNothing) {
    test_support::write_file(name_, "kept\r\n");
    rank();
    EXPECT_EQ(test_support::read_file(name_), "kept\r\n");
}

TEST(RecordFormat, OneDecimalOnlyAboveTheThreshold) {
    const float inf = std::numeric_limits<float>::infinity();
    float flows[kolv::months] = {
        1.50F, 2.25F, 0.00F, 10250.40F, 35.10F, 7.00F, 12.00F, 9.99F, 0.10F, 0.00F, 4.80F, 3.20F};
    char format[kolv::record_format_capacity];
    std::size_t length = kolv::compose_record_format(flows, format);
    EXPECT_EQ(std::string(format, length),
              "(4X,I4,1X,(F7.2,1X),(F7.2,1X),(F7.2,1X),(F7.1,1X),(F7.2,1X),(F7.2,1X),(F7.2,1X),"
              "(F7.2,1X),(F7.2,1X),(F7.2,1X),(F7.2,1X),(F7.2,1X),F9.2)");
    const float months[] = {
        10000.0F, std::nextafter(10000.0F, inf), -20000.0F, inf, -inf, std::numeric_limits<float>::quiet_NaN()};
    // Exactly 10000.0 keeps two decimals and the next float above it gets one. The comparison
    // takes the sign into account, so -20000.0 and -inf keep two. NaN gets one, so a rewritten
    // condition must still send NaN the same way as a value above the threshold.
    const char digits[] = {'2', '1', '2', '1', '2', '1'};
    for (std::size_t i = 0; i < std::size(months); ++i) {
        for (float& flow : flows) flow = months[i];
        length = kolv::compose_record_format(flows, format);
        ASSERT_EQ(length, 135U);
        // The opening part of the format takes 10 characters and each month takes 10 more, with
        // the decimals digit at offset 4 of its group. With the 5 characters for the total this
        // makes 10 + 120 + 5 = 135.
        for (std::size_t k = 0; k < kolv::months; ++k) EXPECT_EQ(format[10 + 10 * k + 4], digits[i]) << months[i];
    }
}

}  // namespace
