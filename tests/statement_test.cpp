// Records and items: the editing of a whole record under a format text, in
// and out, with the conditions it reports as values.
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "recordio/format.h"
#include "recordio/statement.h"

namespace {

// Fields by column: the year in 5-8, month m (from 0) in 10+8m to 16+8m, and the F9.2 total in
// 106-114, since 4+4+1+12*8+9 = 114.
constexpr std::string_view flow_format = "(4X,I4,1X,12(F7.2,1X),F9.2)";

// The items refer to this object's own year and flows, so a copied FlowItems would still decode
// into the original. There are thirteen items for fourteen descriptors, so the closing F9.2 finds
// no item.
struct FlowItems {
    std::int16_t year = -1;
    float flows[12] = {};
    recordio::InputItem items[13];
    FlowItems() {
        items[0] = recordio::input_item(year);
        for (int m = 0; m < 12; ++m) items[m + 1] = recordio::input_item(flows[m]);
    }
};

TEST(DecodeRecord, FlowRecordGivesThirteenItems) {
    FlowItems target;
    recordio::DecodeResult result;
    // The record ends at column 24, the last column of month 2. The ten months after it read as
    // blanks, give zero and still count as edited.
    recordio::decode_record("    1990    1.00    2.50", flow_format, target.items, result);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.items_edited, 13U);
    EXPECT_EQ(target.year, 1990);
    EXPECT_EQ(target.flows[0], 1.0F);
    EXPECT_EQ(target.flows[1], 2.5F);
    // Compared as bits because -0.0F == 0.0F would pass an ordinary comparison.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(target.flows[11]), 0U) << "beyond the record: +0.0";
}

TEST(DecodeRecord, ConditionStopsTheRecordWithItsColumn) {
    FlowItems target;
    // Month 3 lies just after the field that fails, so 7.0 shows whether decoding went on past it.
    target.flows[2] = 7.0F;
    recordio::DecodeResult result;
    recordio::decode_record("    1990    1.00    2.5?    3.00", flow_format, target.items, result);
    EXPECT_EQ(result.code, 173);
    // The column counts from 0: the '?' is the 24th character. The failing item is not among the
    // two edited.
    EXPECT_EQ(result.column, 23U);
    EXPECT_EQ(result.character, '?');
    EXPECT_EQ(result.items_edited, 2U);
    EXPECT_EQ(target.flows[0], 1.0F) << "items before the field keep their new values";
    EXPECT_EQ(target.flows[2], 7.0F) << "items after it keep their old ones";

    // The seven characters fill month 1's field, columns 10-16. The number is well formed but
    // beyond the range of a float, which has a condition of its own, 176.
    recordio::decode_record("    1990 1.0E+99", flow_format, target.items, result);
    EXPECT_EQ(result.code, 176);
    EXPECT_EQ(std::string_view(result.field, result.field_length), "1.0E+99");
}

TEST(DecodeRecord, FieldPastAWindowThatGoesOnIsNotBlanks) {
    FlowItems target;
    recordio::DecodeResult result;
    // The last argument says that the record continues beyond this text. Month 2's field starts at
    // column 18, past the 16 characters given, so it is reported as condition 66 where a complete
    // record would give zero.
    recordio::decode_record("    1990    1.00", flow_format, target.items, result, true);
    EXPECT_EQ(result.code, 66);
    EXPECT_EQ(result.items_edited, 2U) << "the year and month 1 stand in the window";
}

TEST(DecodeRecord, ItemOfTheWrongKindOrNoDescriptorIsCondition58) {
    FlowItems target;
    recordio::DecodeResult result;
    // The span holds only the year, an integer item, which F4.0 cannot edit.
    recordio::decode_record("1234", "(F4.0)", std::span(target.items, 1), result);
    EXPECT_EQ(result.code, 58);
    // The year takes the only descriptor, I4, and the second item, a float, is left without one
    // that suits it.
    recordio::decode_record("1234", "(I4)", std::span(target.items, 2), result);
    EXPECT_EQ(result.code, 58);
}

TEST(AssembleRecord, RankedLineHas114Columns) {
    // Month 4 has one decimal because 10250.40 needs eight columns and 10250.4 just fills the
    // seven.
    const std::string format =
        "(4X,I4,1X,(F7.2,1X),(F7.2,1X),(F7.2,1X),(F7.1,1X),(F7.2,1X),(F7.2,1X),(F7.2,1X),"
        "(F7.2,1X),(F7.2,1X),(F7.2,1X),(F7.2,1X),(F7.2,1X),F9.2)";
    const float flows[12] = {1.50F, 2.25F, 0.00F, 10250.40F, 35.10F, 7.00F, 12.00F, 9.99F, 0.10F, 0.00F, 4.80F, 3.20F};
    recordio::OutputItem items[14] = {recordio::output_item(std::int16_t{1987})};
    double total = 0.0;
    for (int m = 0; m < 12; ++m) {
        items[m + 1] = recordio::output_item(flows[m]);
        // Summed in double and rounded to float once, at the end, so that twelve float roundings
        // do not build up in the printed total.
        total = total + static_cast<double>(flows[m]);
    }
    items[13] = recordio::output_item(static_cast<float>(total));
    static recordio::OutputRecord record;
    ASSERT_EQ(recordio::assemble_record(format, items, record), 0);
    EXPECT_EQ(std::string_view(record.buffer, record.last_column),
              "    1987    1.50    2.25    0.00 10250.4   35.10    7.00   12.00    9.99    0.10    0.00    4.80    3.20"
              "  10326.34");
}

// A ranked line replayed from the transcript of another mix of decimals is
// the line the walk of its own text lays out, for every mix, each one after
// a line of another mix.
TEST(AssembleRecord, EveryMixOfDecimalsGivesTheLineOfItsOwnText) {
    // Bit k of `mix` picks the decimals of month k: mix 5 has bits 0 and 2 set, so the first and
    // third months get F7.1 and the rest F7.2.
    const auto ranked_text = [](unsigned mix) {
        std::string text = "(4X,I4,1X,";
        for (unsigned k = 0; k < 12; ++k) {
            text += (mix >> k & 1U) != 0 ? "(F7.1,1X)" : "(F7.2,1X)";
            if (k < 11) text += ",";
        }
        return text + ",F9.2)";
    };
    static recordio::OutputRecord record;
    std::string previous_text = ranked_text(0);
    for (unsigned n = 0; n < 4096; ++n) {
        // 2731 is odd, so multiplying modulo 4096 reaches every mix exactly once, and neighbours
        // differ in many bits: 0, 2731, 1366 and so on.
        const unsigned mix = (n * 2731U) % 4096U;
        const std::string text = ranked_text(mix);
        recordio::OutputItem items[14] = {recordio::output_item(std::int16_t{1900})};
        for (unsigned k = 0; k < 12; ++k) {
            // Both values fill all seven columns, 12345.6 under F7.1 and 1234.56 to 1245.56 under
            // F7.2. Adding k makes the F7.2 months differ, so a swapped month shows.
            items[k + 1] = recordio::output_item((mix >> k & 1U) != 0 ? 12345.6F : 1234.56F + static_cast<float>(k));
        }
        items[13] = recordio::output_item(99999.99F);
        // Its own text walked afresh, then after a line of another mix, whole
        // or its first months only.
        recordio::forget_transcripts();
        ASSERT_EQ(recordio::assemble_record(text, items, record), 0);
        // A copy, because the next two calls write over the same record.
        const std::string walked(record.buffer, record.last_column);
        recordio::forget_transcripts();
        // The items suit this mix and not the previous text, so 12345.6 can meet F7.2, where it
        // needs eight columns; the call must still return 0. Odd rounds pass three items: the year
        // and two months.
        ASSERT_EQ(recordio::assemble_record(previous_text, std::span(items, n % 2 == 0 ? 14 : 3), record), 0);
        ASSERT_EQ(recordio::assemble_record(text, items, record), 0);
        ASSERT_EQ(std::string_view(record.buffer, record.last_column), walked) << text;
        previous_text = text;
    }
}

TEST(AssembleRecord, ColumnsAMovePassesOverAreBlankInEveryRecord) {
    static recordio::OutputRecord record;
    const recordio::OutputItem first[2] = {recordio::output_item(std::int16_t{1234}),
                                           recordio::output_item(std::int16_t{5678})};
    ASSERT_EQ(recordio::assemble_record("(I4,I4)", first, record), 0);
    const recordio::OutputItem second[1] = {recordio::output_item(std::int16_t{9})};
    // The first record left digits in columns 1-8. This one moves over 1-5 and writes 6-7, so any
    // digit kept from before would show, and last_column must fall from 8 to 7.
    ASSERT_EQ(recordio::assemble_record("(5X,I2)", second, record), 0);
    EXPECT_EQ(std::string_view(record.buffer, record.last_column), "      9");
}

TEST(AssembleRecord, CharacterItemHasNoOutputEditing) {
    static recordio::OutputRecord record;
    // Built by hand to set the type directly. Even A5, a character descriptor, does not make the
    // item acceptable for output.
    const recordio::OutputItem items[1] = {{recordio::ItemType::characters, 0, 1.0F}};
    EXPECT_EQ(recordio::assemble_record("(A5)", items, record), 58);
}

TEST(AssembleRecord, RecordBeyondItsCapacityIsCondition66) {
    static recordio::OutputRecord record;
    const recordio::OutputItem items[3] = {
        recordio::output_item(1.0F), recordio::output_item(2.0F), recordio::output_item(3.0F)};
    // The third field would end at column 8195: 5+8000+5+180+5.
    EXPECT_EQ(recordio::assemble_record("(F5.1,8000X,F5.1,180X,F5.1)", items, record), 66);
}

}  // namespace
