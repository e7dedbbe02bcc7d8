#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "recordio/format.h"

namespace recordio {
namespace {

// One step as a short word: "X4" a move, "I4" / "F7.2" / "A25" / "A" a
// descriptor, "end" exhausted, "bad" malformed.
std::string describe(const FormatStep& step) {
    switch (step.kind) {
    case FormatStepKind::move: return "X" + std::to_string(step.columns);
    case FormatStepKind::edit: {
        const EditDescriptor& e = step.edit;
        std::string word(1, e.kind);
        if (e.has_width) word += std::to_string(e.w);
        if (e.kind == 'F')
            word += "." + std::to_string(e.d);
        else if (e.d != 0)
            word += "?d" + std::to_string(e.d);
        return word;
    }
    case FormatStepKind::exhausted: return "end";
    case FormatStepKind::malformed: return "bad";
    }
    return "?";
}

void append(std::string& out, const std::string& word) {
    if (!out.empty()) out += ' ';
    out += word;
}

// The steps of a walk the way a statement with `items` items takes them:
// for each item, steps until a descriptor comes; stops early at "end" or
// "bad".
template <typename Walk, typename Next>
std::string walk_items(Walk& walker, Next next, int items) {
    std::string out;
    for (int item = 0; item < items; ++item) {
        for (int guard = 0;; ++guard) {
            if (guard == 100000) return out + " <no descriptor>";
            const FormatStep step = next(walker);
            append(out, describe(step));
            if (step.kind == FormatStepKind::edit) break;
            if (step.kind != FormatStepKind::move) return out;
        }
    }
    return out;
}

std::string reference_walk(std::string_view text, int items) {
    FormatScanner scanner = start_format(text);
    return walk_items(scanner, next_descriptor, items);
}

std::string statement_walk(std::string_view text, int items) {
    StatementWalk walk = start_statement_walk(text);
    return walk_items(walk, next_statement_step, items);
}

// Walks with next_edit_descriptor as a statement does, each field taking
// its width after its moves: "I4@4" is I4 starting at column index 4 (with
// `columns`, else "I4"); a walk that ends early gives "end@c" or "bad@c"
// with the column reached, and false.
bool edit_fields(StatementWalk& walk, int items, bool columns, std::string& out) {
    std::size_t column = 0;
    // The transcript's items at once, as the statements take them.
    ItemReplay replay = items_to_replay(walk);
    for (int item = 0; item < items; ++item) {
        EditDescriptor edit;
        const bool edited = next_edit_descriptor(walk, replay, column, edit);
        if (!edited) took_replayed_items(walk, replay);
        // A walk that has ended hands out its end again.
        std::string word = edited ? describe({FormatStepKind::edit, 0, edit})
                           : next_statement_step(walk).kind == FormatStepKind::malformed ? "bad"
                                                                                         : "end";
        if (columns) word += "@" + std::to_string(column);
        append(out, word);
        if (!edited) return false;
        column += edit.w;
    }
    took_replayed_items(walk, replay);
    return true;
}

// One statement's walk taken to its `items` descriptors, as the statements do.
std::string statement_fields(std::string_view text, int items) {
    StatementWalk walk = start_statement_walk(text);
    std::string out;
    edit_fields(walk, items, true, out);
    return out;
}

// The fields as the reference hands them out, written as edit_fields does.
std::string reference_fields(std::string_view text, int items) {
    FormatScanner scanner = start_format(text);
    std::string out;
    std::size_t column = 0;
    for (int item = 0; item < items; ++item) {
        FormatStep step = next_descriptor(scanner);
        while (step.kind == FormatStepKind::move) {
            column += step.columns;
            step = next_descriptor(scanner);
        }
        append(out, describe(step) + "@" + std::to_string(column));
        if (step.kind != FormatStepKind::edit) break;
        column += step.edit.w;
    }
    return out;
}

// A statement's walk hands out what the reference does for any number of
// items, step by step and field by field, whether its text's transcript is
// new, shorter or longer than the statement needs, or forgotten. Checked
// once for every text of these tests.
void expect_replay_like_walk(std::string_view text) {
    static std::set<std::string, std::less<>> checked;
    if (!checked.insert(std::string(text)).second) return;
    std::string walked[41];
    std::string fields_walked[41];
    // A walk that moves on and on without a descriptor is compared by steps
    // alone: a statement would not stop.
    bool ends = true;
    for (int items = 0; items <= 40; ++items) {
        walked[items] = reference_walk(text, items);
        ends = ends && walked[items].find("<no descriptor>") == std::string::npos;
        if (ends) fields_walked[items] = reference_fields(text, items);
    }
    const auto expect_both = [&](int items) {
        EXPECT_EQ(statement_walk(text, items), walked[items]) << "text \"" << text << "\", " << items << " items";
        if (ends) {
            EXPECT_EQ(statement_fields(text, items), fields_walked[items])
                << "text \"" << text << "\", " << items << " items";
        }
    };
    forget_transcripts();
    for (int items = 0; items <= 40; ++items) expect_both(items);
    for (int items = 40; items >= 0; --items) expect_both(items);
    forget_transcripts();
    for (int items = 40; items >= 0; --items) expect_both(items);
}

std::string walk(std::string_view text, int items) {
    expect_replay_like_walk(text);
    return reference_walk(text, items);
}

// Exactly `calls` calls of next_descriptor, whatever they return.
std::string steps(std::string_view text, int calls) {
    expect_replay_like_walk(text);
    FormatScanner scanner = start_format(text);
    std::string out;
    for (int call = 0; call < calls; ++call) append(out, describe(next_descriptor(scanner)));
    return out;
}

std::string repeated(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// The per-line text of the ranked file, as composed for twelve month digits.
std::string record_format(std::string_view digits) {
    std::string text = "(4X,I4,1X,";
    for (std::size_t k = 0; k < 12; ++k) {
        text += "(F7.";
        text += digits[k];
        text += ",1X)";
        if (k < 11) text += ",";
    }
    text += ",F9.2)";
    return text;
}

// The flow record text walked for its twelve months; F9.2 and the move after
// the twelfth F7.2 follow only when asked for.
const std::string twelve_months = "X4 I4 X1" + repeated(" F7.2 X1", 11) + " F7.2";

struct WalkRow {
    std::string text;
    int items;
    std::string expected;
};

void expect_walks(const std::vector<WalkRow>& rows) {
    for (const WalkRow& row : rows) {
        EXPECT_EQ(walk(row.text, row.items), row.expected) << "text \"" << row.text << "\", " << row.items << " items";
    }
}

TEST(FormatWalk, SystemTextsStopAtTheLastItem) {
    expect_walks({
        {"(A25)", 1, "A25"},
        {"(A25)", 2, "A25 end"},
        {"(4X,I4,1X,12(F7.2,1X),F9.2)", 13, twelve_months},
        {"(4X,I4,1X,12(F7.2,1X),F9.2)", 14, twelve_months + " X1 F9.2"},
        {"(4X,I4,1X,12(F7.2,1X),F9.2)", 15, twelve_months + " X1 F9.2 end"},
    });
}

TEST(FormatWalk, ComposedRecordFormatGivesEachMonthItsDigit) {
    const std::string all_two = twelve_months + " X1 F9.2";
    const std::string all_one = "X4 I4 X1" + repeated(" F7.1 X1", 12) + " F9.2";
    const std::string mixed = "X4 I4 X1 F7.2 X1 F7.2 X1 F7.2 X1 F7.1 X1" + repeated(" F7.2 X1", 8) + " F9.2";
    const std::string alternating = "X4 I4 X1" + repeated(" F7.1 X1 F7.2 X1", 6) + " F9.2";
    expect_walks({
        {record_format("222222222222"), 14, all_two},
        {record_format("111111111111"), 14, all_one},
        {record_format("222122222222"), 14, mixed},
        {record_format("121212121212"), 14, alternating},
        {record_format("222222222222"), 15, all_two + " end"},
        // Held in a longer character variable: the trailing blanks are never reached.
        {record_format("222222222222") + "          ", 14, all_two},
    });
}

TEST(FormatWalk, CommaBetweenGroupsIsOptional) {
    expect_walks({
        {"((F7.2,1X)(F7.2,1X))", 5, "F7.2 X1 F7.2 X1 end"},
        {"((F7.2,1X),(F7.2,1X))", 5, "F7.2 X1 F7.2 X1 end"},
        {"(4X I4,1X F7.2)", 2, "X4 I4 X1 F7.2"},
        {"(I4F7.2A3)", 3, "I4 F7.2 A3"},
        {"(,,I4,,)", 2, "I4 end"},
    });
}

TEST(FormatWalk, BlanksAreIgnoredEverywhere) {
    expect_walks({
        {"( 4X , I 4 )", 1, "X4 I4"},
        {"( 4X , I 4 )", 2, "X4 I4 end"},
        {"(F 7 . 2)", 1, "F7.2"},
        {"(F7 .2, F7. 2, F 1 2 . 1 0)", 3, "F7.2 F7.2 F12.10"},
        {"   (I4)", 1, "I4"},
        {"(1 2 X)", 2, "X12 end"},
        {"(1 2 ( A 3 ) )", 2, "A3 A3"},
        {"(3 I 2)", 4, "I2 I2 I2 end"},
        {"(A 2 5)", 1, "A25"},
        {"(4XI4 1XF7.2)", 2, "X4 I41 X1 F7.2"},  // blanks do not end a number
    });
}

TEST(FormatWalk, LowerCaseWalksLikeUpperCase) {
    expect_walks({
        {"(4x,i4,1x,12(f7.2,1x),f9.2)", 14, twelve_months + " X1 F9.2"},
        {"(a25)", 1, "A25"},
        {"(2a)", 3, "A A end"},
    });
}

TEST(FormatWalk, GroupsAndRepeatCounts) {
    expect_walks({
        {"((I4))", 2, "I4 end"},
        {"(2(I4,X))", 3, "I4 X1 I4 X1 end"},
        {"(3I2)", 4, "I2 I2 I2 end"},
        {"(2(3A1))", 7, "A1 A1 A1 A1 A1 A1 end"},
        {"(2(I1,2(F3.1)),A)", 7, "I1 F3.1 F3.1 I1 F3.1 F3.1 A"},
        {"(2(2(I1)X)I9)", 6, "I1 I1 X1 I1 I1 X1 I9 end"},
        {"(2(1X,2I3),I1)", 6, "X1 I3 I3 X1 I3 I3 I1 end"},
        {"(2(3I1))", 7, "I1 I1 I1 I1 I1 I1 end"},
        {"(12(F7.2,1X))", 12, "F7.2" + repeated(" X1 F7.2", 11)},
        {"(32767I1)", 3, "I1 I1 I1"},
    });
}

TEST(FormatWalk, XAloneMovesOneColumn) {
    expect_walks({
        {"(X)", 1, "X1 end"},
        {"(X,I1,x)", 2, "X1 I1 X1 end"},
        {"(XX3X)", 1, "X1 X1 X3 end"},
    });
}

TEST(FormatWalk, LeadingZerosAreIgnored) {
    expect_walks({
        {"(004X,I0004,F007.02,A00025)", 3, "X4 I4 F7.2 A25"},
        {"(0032767I1)", 2, "I1 I1"},
        {"(0002(I1))", 3, "I1 I1 end"},
    });
}

TEST(FormatWalk, NumbersAtAndBeyondTheirLimits) {
    expect_walks({
        {"(32760X)", 1, "X32760 end"},
        {"(32761X)", 1, "bad"},
        {"(0X)", 1, "bad"},
        {"(99999999999999999999X)", 1, "bad"},
        {"(I1,I255)", 2, "I1 I255"},
        {"(I0)", 1, "bad"},
        {"(I256)", 1, "bad"},
        {"(F0.0,F255.255)", 2, "F0.0 F255.255"},
        {"(F256.2)", 1, "bad"},
        {"(F7.256)", 1, "bad"},
        {"(A1,A65000)", 2, "A1 A65000"},
        {"(A0)", 1, "bad"},
        {"(A65001)", 1, "bad"},
        {"(A99999999999)", 1, "bad"},
        {"(32767(I1))", 2, "I1 I1"},
        {"(32768(I1))", 1, "bad"},
        {"(0(I1))", 1, "bad"},
        {"(32768I1)", 1, "bad"},
        {"(0I1)", 1, "bad"},
    });
}

TEST(FormatWalk, ThirtyLevelsAcceptedThirtyOneRejected) {
    const std::string thirty = repeated("(", 30) + "I1" + repeated(")", 30);
    const std::string thirty_one = repeated("(", 31) + "I1" + repeated(")", 31);
    const std::string thirty_with_counts = "(" + repeated("2(", 29) + "I1" + repeated(")", 30);
    const std::string thirty_twice =
        "(" + repeated("(", 29) + "I1" + repeated(")", 29) + repeated("(", 29) + "I2" + repeated(")", 30);
    expect_walks({
        {thirty, 2, "I1 end"},
        {thirty_one, 1, "bad"},
        {thirty_with_counts, 3, "I1 I1 I1"},
        {thirty_twice, 3, "I1 I2 end"},
    });
}

TEST(FormatWalk, MalformedTexts) {
    expect_walks({
        {"", 1, "bad"},       {"    ", 1, "bad"},      {"I4", 1, "bad"},           {"x(I4)", 1, "bad"},
        {"(I4", 2, "I4 bad"}, {"(4X", 1, "X4 bad"},    {"(2(I4)", 3, "I4 I4 bad"}, {"(F7.2(", 2, "F7.2 bad"},
        {"(3,I4)", 1, "bad"}, {"(3 ,I4)", 1, "bad"},   {"(3)", 1, "bad"},          {"(2(I4,3))", 2, "I4 bad"},
        {"(3", 1, "bad"},     {"(3.)", 1, "bad"},      {"(3X4)", 1, "X3 bad"},     {"(Q4)", 1, "bad"},
        {"(E7.2)", 1, "bad"}, {"(I4.2)", 2, "I4 bad"}, {"(-1X)", 1, "bad"},        {"(I)", 1, "bad"},
        {"(I,4)", 1, "bad"},  {"(F7)", 1, "bad"},      {"(F7.)", 1, "bad"},        {"(F7. )", 1, "bad"},
        {"(F.2)", 1, "bad"},  {"(F7,2)", 1, "bad"},    {"(F", 1, "bad"},
    });
}

TEST(FormatWalk, MalformedStaysMalformed) {
    const std::string rows[] = {"", "I4", "(Q)", "(3,I4)", "(I256)", "(I4"};
    for (const std::string& text : rows) {
        expect_replay_like_walk(text);
        FormatScanner scanner = start_format(text);
        FormatStep step = next_descriptor(scanner);
        while (step.kind == FormatStepKind::edit) step = next_descriptor(scanner);
        EXPECT_EQ(step.kind, FormatStepKind::malformed) << text;
        EXPECT_TRUE(is_malformed(scanner)) << text;
        for (int again = 0; again < 3; ++again) {
            EXPECT_EQ(next_descriptor(scanner).kind, FormatStepKind::malformed) << text;
        }
    }
    EXPECT_EQ(steps("(I4", 4), "I4 bad bad bad");
    EXPECT_EQ(steps("(3I4", 6), "I4 I4 I4 bad bad bad");
}

TEST(FormatWalk, ExhaustedAtLevelOneAndStaysSo) {
    EXPECT_EQ(steps("(I4)", 4), "I4 end end end");
    EXPECT_EQ(steps("(2I3)", 4), "I3 I3 end end");
    EXPECT_EQ(steps("()", 2), "end end");
    EXPECT_EQ(steps("( )", 1), "end");
}

TEST(FormatWalk, TextAfterLevelOneIsNeverExamined) {
    expect_walks({
        {"(I4) garbage", 1, "I4"},
        {"(I4) garbage", 2, "I4 end"},
        {"(I4))", 2, "I4 end"},
        {"(A25)(((((", 2, "A25 end"},
    });
    EXPECT_EQ(steps("(I4) garbage", 3), "I4 end end");
}

TEST(FormatWalk, NothingAfterTheLastDescriptorIsWalked) {
    // The junk would be malformed if it were reached.
    expect_walks({
        {"(I4,Q", 1, "I4"},
        {"(A25 ", 1, "A25"},
        {"(2(F7.2,1X),Q", 3, "F7.2 X1 F7.2 X1 bad"},
        {"(2(F7.2,1X),Q", 2, "F7.2 X1 F7.2"},
    });
}

TEST(FormatWalk, NeverReadsPastTheEndOfTheView) {
    // The view stops short of characters that would complete the text.
    const std::string_view backing = "(A25)(I4, F7.2)";
    expect_walks({
        {std::string(backing.substr(0, 4)), 2, "A25 bad"},
        {std::string(backing.substr(0, 2)), 2, "A bad"},
    });
    expect_replay_like_walk(backing.substr(5, 8));
    FormatScanner scanner = start_format(backing.substr(5, 8));  // "(I4, F7."
    EXPECT_EQ(describe(next_descriptor(scanner)), "I4");
    EXPECT_EQ(describe(next_descriptor(scanner)), "bad");
}

TEST(FormatWalk, EveryPrefixOfTheSystemTextsEndsMalformed) {
    // Each prefix sits in a block of exactly its length, so that the sanitizer
    // build catches any read past the view. It hands out what the whole text
    // does up to the cut, then reports malformed.
    const std::string texts[] = {"(4X,I4,1X,12(F7.2,1X),F9.2)", record_format("121212121212")};
    for (const std::string& text : texts) {
        const std::string whole = walk(text, 20);
        for (std::size_t length = 0; length < text.size(); ++length) {
            const auto block = std::make_unique<char[]>(length);
            if (length > 0) std::memcpy(block.get(), text.data(), length);
            const std::string cut = walk(std::string_view(block.get(), length), 20);
            const std::string_view prefix = std::string_view(text).substr(0, length);
            ASSERT_GE(cut.size(), 3U) << prefix;
            EXPECT_EQ(cut.substr(cut.size() - 3), "bad") << prefix;
            const std::string handed_out = cut.substr(0, cut.size() - 3);
            EXPECT_EQ(whole.compare(0, handed_out.size(), handed_out), 0) << prefix << ": " << cut;
        }
    }
}

TEST(FormatWalk, ShortAndLongNumbersInDescriptorsAndMoves) {
    // One- and two-digit widths and moves next to longer, zero-led and spaced ones.
    expect_walks({
        {"(I9,I99,I100,I099)", 4, "I9 I99 I100 I99"},
        {"(A1,A99,A100)", 3, "A1 A99 A100"},
        {"(F9.9,F99.9,F100.1,F7.25,F7.02)", 5, "F9.9 F99.9 F100.1 F7.25 F7.2"},
        {"(F0.0,F00.0,I01)", 3, "F0.0 F0.0 I1"},
        {"(I00)", 1, "bad"},
        {"(00X)", 1, "bad"},
        {"(9X,10X,09X)", 1, "X9 X10 X9 end"},
        {"(F7.2 1X)", 2, "F7.21 X1 end"},  // the blank does not end d
        {"(I4 ,F7.2 ,1X )", 3, "I4 F7.2 X1 end"},
        {"(2F7.2,2I4)", 5, "F7.2 F7.2 I4 I4 end"},
        {"(F7.2.)", 2, "F7.2 bad"},
        {"(f7.2,i4,a3,2x)", 4, "F7.2 I4 A3 X2 end"},
    });
}

TEST(FormatWalk, CharactersNextToDigitsAndPointInLongTexts) {
    // An F descriptor with eight or more characters from its letter on, where
    // each character of "7.2" is replaced by one next to it in the code table.
    const std::string tail = ",1X,1X,1X)";
    expect_walks({
        {"(F7.2" + tail, 2, "F7.2 X1 X1 X1 end"},
        {"(F:.2" + tail, 1, "bad"},
        {"(F/.2" + tail, 1, "bad"},
        {"(F7-2" + tail, 1, "bad"},
        {"(F7/2" + tail, 1, "bad"},
        {"(F7.:" + tail, 1, "bad"},
        {"(F7./" + tail, 1, "bad"},
        {"(F7.\xFA" + tail, 1, "bad"},
        {"(F\xC0.2" + tail, 1, "bad"},
        {"(F7.25" + tail, 2, "F7.25 X1 X1 X1 end"},
        {"(F7.2 5" + tail, 2, "F7.25 X1 X1 X1 end"},
        {"(F7 .2" + tail, 2, "F7.2 X1 X1 X1 end"},
        {"(F17.2" + tail, 2, "F17.2 X1 X1 X1 end"},
        {"(f9.0" + tail, 2, "F9.0 X1 X1 X1 end"},
    });
}

TEST(FormatWalk, GroupsWithoutDataTerminate) {
    const std::string deep_empty = "(" + repeated("32767(", 29) + repeated(")", 30);
    expect_walks({
        {"(())", 1, "end"},
        {"(5())", 1, "end"},
        {"(2(),I4)", 2, "I4 end"},
        {"(3(1X))", 1, "X1 X1 X1 end"},
        {"(2((),X))", 1, "X1 X1 end"},
        {"(32767(32767()))", 1, "end"},
        {"(2(3(,),I1,2()))", 3, "I1 I1 end"},
        {deep_empty, 1, "end"},
    });
    EXPECT_EQ(steps("(32767(32767(1X)))", 3), "X1 X1 X1");
    EXPECT_EQ(steps("(2(2(1X)))", 5), "X1 X1 X1 X1 end");
}

std::string fields(std::string_view text, int items) {
    expect_replay_like_walk(text);
    StatementWalk walk = start_statement_walk(text);
    std::string out;
    edit_fields(walk, items, true, out);
    return out;
}

std::string columns_of(std::string_view descriptor, std::size_t first, std::size_t step, std::size_t count) {
    std::string out;
    for (std::size_t k = 0; k < count; ++k)
        append(out, std::string(descriptor) + "@" + std::to_string(first + step * k));
    return out;
}

TEST(FormatEditWalk, FieldsOfTheSystemTextsStartWhereTheRecordsHaveThem) {
    // Year in columns 5-8, month k from column 10 + 8(k - 1), the total in 106-114.
    const std::string months = columns_of("F7.2", 9, 8, 12);
    const std::vector<WalkRow> rows = {
        {"(A25)", 1, "A25@0"},
        {"(4X,I4,1X,12(F7.2,1X),F9.2)", 13, "I4@4 " + months},
        {"(4X,I4,1X,12(F7.2,1X),F9.2)", 15, "I4@4 " + months + " F9.2@105 end@114"},
        {record_format("222222222222"), 14, "I4@4 " + months + " F9.2@105"},
        {record_format("111111111111"), 14, "I4@4 " + columns_of("F7.1", 9, 8, 12) + " F9.2@105"},
        {"(4x,i4,1x,12(f7.2,1x),f9.2)", 13, "I4@4 " + months},
    };
    for (const WalkRow& row : rows) EXPECT_EQ(fields(row.text, row.items), row.expected) << row.text;
}

TEST(FormatEditWalk, MovesBeforeTheEndAreAppliedAllTheSame) {
    const std::vector<WalkRow> rows = {
        {"(4X", 1, "bad@4"},
        {"(I4,2X)", 2, "I4@0 end@6"},
        {"(1X,2X,Q)", 1, "bad@3"},
        {"(3(1X))", 1, "end@3"},
        {"", 1, "bad@0"},
    };
    for (const WalkRow& row : rows) EXPECT_EQ(fields(row.text, row.items), row.expected) << row.text;
}

// A text with groups and the same text with the groups written out: both
// walks, by statement and step by step, hand out the same for any number
// of items.
struct GroupedText {
    std::string_view grouped;
    std::string_view written_out;
};

void expect_walks_like_written_out(std::initializer_list<GroupedText> rows) {
    for (const GroupedText& row : rows) {
        for (int items = 1; items <= 12; ++items) {
            EXPECT_EQ(fields(row.grouped, items), fields(row.written_out, items)) << row.grouped << ", " << items;
            EXPECT_EQ(walk(row.grouped, items), walk(row.written_out, items)) << row.grouped << ", " << items;
        }
    }
}

TEST(FormatEditWalk, RepeatedGroupWalksLikeItsPassesWrittenOut) {
    // Whatever the group holds: longer passes, inner groups, blanks, groups
    // of groups, groups side by side.
    expect_walks_like_written_out({
        {"(3(F7.2,1X),I2)", "(F7.2,1X,F7.2,1X,F7.2,1X,I2)"},
        {"(2(I1,I2,I3,I4,I5,I6,I7,I8,1X,I9),I3)", "(I1,I2,I3,I4,I5,I6,I7,I8,1X,I9,I1,I2,I3,I4,I5,I6,I7,I8,1X,I9,I3)"},
        {"(3(I1,(I2),1X),I3)", "(I1,I2,1X,I1,I2,1X,I1,I2,1X,I3)"},
        {"(3(I1, 2X),I3)", "(I1,2X,I1,2X,I1,2X,I3)"},
        {"(2(2(I1,1X),I2),I3)", "(I1,1X,I1,1X,I2,I1,1X,I1,1X,I2,I3)"},
        {"(2(I1)3(I2),I3)", "(I1,I1,I2,I2,I2,I3)"},
        {"(2(1X,I1,,2X),I3)", "(1X,I1,2X,1X,I1,2X,I3)"},
        {"(2(3I1,1X),I3)", "(I1,I1,I1,1X,I1,I1,I1,1X,I3)"},
    });
}

// The fields of a statement's first `items` items, then the steps that
// the statement's walk hands out from where it left off: a walk that
// changes from replay to walking mid-text goes on as if one of them had
// walked it all.
std::string fields_then_steps(std::string_view text, int items, int calls) {
    expect_replay_like_walk(text);
    StatementWalk walk = start_statement_walk(text);
    std::string out;
    if (!edit_fields(walk, items, false, out)) return out;
    for (int call = 0; call < calls; ++call) append(out, describe(next_statement_step(walk)));
    return out;
}

// Only the descriptors of `walk`, to compare with fields_then_steps.
std::string without_moves(const std::string& walked) {
    std::string out;
    std::size_t from = 0;
    while (from < walked.size()) {
        const std::size_t to = std::min(walked.find(' ', from), walked.size());
        const std::string word = walked.substr(from, to - from);
        if (word[0] != 'X') append(out, word);
        from = to + 1;
    }
    return out;
}

TEST(FormatEditWalk, GroupsOfAFieldAndAMoveWalkLikeWrittenOut) {
    // A group of one F descriptor and one move, the shape of a line of
    // months, alone, side by side, repeated, inside a repeated group, and in
    // shapes close to it that are walked character by character.
    expect_walks_like_written_out({
        {"((F7.2,1X),(f7.1,1x)(F9.2,9X),I2)", "(F7.2,1X,F7.1,1X,F9.2,9X,I2)"},
        {"(2(F7.2,1X)3(F7.1,2X),I2)", "(F7.2,1X,F7.2,1X,F7.1,2X,F7.1,2X,F7.1,2X,I2)"},
        {"(2(I1,3(F7.2,1X)),I3)", "(I1,F7.2,1X,F7.2,1X,F7.2,1X,I1,F7.2,1X,F7.2,1X,F7.2,1X,I3)"},
        {"(2((F7.2,1X),I1),I3)", "(F7.2,1X,I1,F7.2,1X,I1,I3)"},
        {"((F7.2,1X,I2),(F7.2, 1X),(F7.2,10X),I3)", "(F7.2,1X,I2,F7.2,1X,F7.2,10X,I3)"},
        {"((F0.0,1X),I1)", "(F0.0,1X,I1)"},
    });
    const std::vector<WalkRow> others = {
        {"((F7.2,0X))", 2, "F7.2@0 bad@7"},
        {"((F7.2,1X)", 2, "F7.2@0 bad@8"},
        {"((F7.2,1X", 2, "F7.2@0 bad@8"},
        {"(99(F1.1,1X),I2)", 101, "F1.1@0 " + columns_of("F1.1", 2, 2, 98) + " I2@198 end@200"},
    };
    for (const WalkRow& row : others) EXPECT_EQ(fields(row.text, row.items), row.expected) << row.text;
}

TEST(FormatEditWalk, StepsGoOnFromWhereAStatementLeftOff) {
    const std::string texts[] = {
        "(4X,I4,1X,12(F7.2,1X),F9.2)",
        record_format("212121212121"),
        "(2(I1,3(F7.2,1X)),I3)",
        "(" + repeated("(", 28) + "3(F7.2,1X)" + repeated(")", 28) + ",I2)",
        "(3(I1,2X),2(F7.2,1X)(F7.1,2X),A)",
    };
    for (const std::string& text : texts) {
        const std::string all = without_moves(walk(text, 40));
        for (int items = 0; items <= 16; ++items) {
            const std::string mixed = without_moves(fields_then_steps(text, items, 40));
            EXPECT_EQ(mixed.substr(0, all.size()), all) << text << ", " << items;
        }
    }
}

TEST(FormatDescriptor, FieldsHandedToTheEditing) {
    struct Row {
        std::string_view text;
        FormatStep expected;
    };
    const Row rows[] = {
        {"(i4)", {FormatStepKind::edit, 0, {'I', true, 4, 0}}},
        {"(f7.2)", {FormatStepKind::edit, 0, {'F', true, 7, 2}}},
        {"(F0.0)", {FormatStepKind::edit, 0, {'F', true, 0, 0}}},
        {"(a25)", {FormatStepKind::edit, 0, {'A', true, 25, 0}}},
        {"(a)", {FormatStepKind::edit, 0, {'A', false, 0, 0}}},
        {"(17x)", {FormatStepKind::move, 17, {}}},
        {"()", {FormatStepKind::exhausted, 0, {}}},
        {"(", {FormatStepKind::malformed, 0, {}}},
    };
    for (const Row& row : rows) {
        expect_replay_like_walk(row.text);
        FormatScanner scanner = start_format(row.text);
        EXPECT_EQ(next_descriptor(scanner), row.expected) << row.text;
    }
}

TEST(FormatDescriptor, StartOpensLevelOneAfterTheParenthesis) {
    const FormatScanner scanner = start_format("  (I4)");
    EXPECT_FALSE(is_malformed(scanner));
    EXPECT_EQ(scanner.depth, 1);
    EXPECT_EQ(scanner.position, 3U);
    EXPECT_EQ(scanner.repeat, 0U);
    EXPECT_EQ(scanner.current_remaining, 0U);
    EXPECT_TRUE(is_malformed(start_format("I4)")));
    EXPECT_TRUE(is_malformed(start_format("")));
}

// --- transcripts

// The month digits of the eight kinds of line of a long record of a large
// river: one decimal in the months of the spring flood above 10000.0.
constexpr std::string_view flood_years[] = {
    "222222222222",
    "222211222222",
    "222221222222",
    "222221122222",
    "222211122222",
    "222212222222",
    "222111122222",
    "222211112222",
};

TEST(FormatTranscript, EachShapeOfAMixedFileIsWalkedOnce) {
    // As a run goes: the file name, the flow records, then the ranked lines
    // in an order that mixes the kinds of line. The kinds differ only in
    // their months' d: one shape, walked once.
    const std::string flow_text = "(4X,I4,1X,12(F7.2,1X),F9.2)";
    std::string lines[std::size(flood_years)];
    const std::size_t once = 1 + 26 + 28;
    for (std::size_t k = 0; k < std::size(flood_years); ++k) lines[k] = record_format(flood_years[k]);
    const std::string expected_first = fields(lines[0], 14);
    forget_transcripts();
    for (int file = 0; file < 3; ++file) {
        EXPECT_EQ(statement_fields("(A25)", 1), "A25@0");
        for (int record = 0; record < 135; ++record) statement_fields(flow_text, 13);
        for (std::size_t line = 0; line < 135; ++line) {
            const std::size_t kind = (line * 5 + line / 7) % std::size(flood_years);
            const std::string got = statement_fields(lines[kind], 14);
            if (kind == 0) {
                EXPECT_EQ(got, expected_first);
            }
        }
    }
    if constexpr (fast_paths_enabled) {
        EXPECT_EQ(steps_walked_by_statements(), once);
    } else {
        EXPECT_EQ(steps_walked_by_statements(), 3 * (1 + 135 * 26 + 135 * 28));
    }
}

// A statement tries the transcript of the one before first: texts of one
// shape that differ in one digit, in runs and alternating, each walk as
// their own.
TEST(FormatTranscript, TextsThatDifferInOneDigitEachWalkAsTheirOwn) {
    const std::string texts[] = {
        record_format("222222222222"), record_format("222222222212"), record_format("122222222222")};
    std::string expected[std::size(texts)];
    std::string expected_fields[std::size(texts)];
    for (std::size_t k = 0; k < std::size(texts); ++k) {
        expected[k] = reference_walk(texts[k], 40);
        forget_transcripts();
        expected_fields[k] = statement_fields(texts[k], 14);
    }
    forget_transcripts();
    const std::size_t order[] = {0, 0, 1, 1, 0, 2, 1, 2, 2, 0, 1, 0};
    for (const std::size_t k : order) {
        EXPECT_EQ(statement_walk(texts[k], 40), expected[k]) << texts[k];
        EXPECT_EQ(statement_fields(texts[k], 14), expected_fields[k]) << texts[k];
    }
}

// Every mix of one and two decimals, in an order that never repeats a text
// soon: each line's fields are its own, and the shape is walked once.
TEST(FormatTranscript, EveryMixOfDecimalsIsReplayedFromOneTranscript) {
    constexpr unsigned mixes = 1U << 12U;
    std::vector<std::string> texts(mixes);
    std::vector<std::string> expected(mixes);
    for (unsigned mix = 0; mix < mixes; ++mix) {
        std::string digits(12, '2');
        for (unsigned k = 0; k < 12; ++k) {
            if ((mix >> k & 1U) != 0) digits[k] = '1';
        }
        texts[mix] = record_format(digits);
        expected[mix] = reference_fields(texts[mix], 14);
    }
    forget_transcripts();
    for (unsigned n = 0; n < mixes; ++n) {
        const unsigned mix = (n * 2731U) % mixes;  // 2731 is odd: every mix once
        ASSERT_EQ(statement_fields(texts[mix], 14), expected[mix]) << texts[mix];
    }
    EXPECT_EQ(steps_walked_by_statements(), fast_paths_enabled ? 28U : 28U * mixes);
}

// Only a d of one digit may differ within a shape: texts that differ in a
// width, a count, a d of two digits or a d with a blank in it each walk as
// their own, and so does one with something else in a lone d's place.
TEST(FormatTranscript, TextsThatDifferElsewhereThanALoneDAreShapesOfTheirOwn) {
    const struct {
        std::string_view first;
        std::string_view second;
        bool one_shape;
    } pairs[] = {
        {"(I4,F7.2,1X,F7.2)", "(I4,F7.1,1X,F7.0)", true},
        {"(I4,2F7.2)", "(I4,2F7.9)", true},
        {"(I4,F7. 2 ,F7.2)", "(I4,F7. 5 ,F7.2)", true},
        {"(I4,F7.2,1X,F7.2)", "(I4,F8.2,1X,F7.2)", false},
        {"(I4,F7.2,1X,F7.2)", "(I4,F7.2,2X,F7.2)", false},
        {"(I4,2F7.2)", "(I4,3F7.2)", false},
        {"(I4,2(F7.2,1X))", "(I4,3(F7.2,1X))", false},
        {"(I4,F7.12,F7.2)", "(I4,F7.13,F7.2)", false},
        {"(I4,F7.1 2,F7.2)", "(I4,F7.1 3,F7.2)", false},
        {"(I4,F7.2,F7.2)", "(I4,F7. ,F7.2)", false},
        {"(I4,F7.2,F7.2)", "(I4,F7.x,F7.2)", false},
        {"(I4,F7.2,F7.2)", "(I4,F7.22,F7.)", false},
        {"(I4,f7.2,F7.2)", "(I4,F7.2,F7.2)", false},
    };
    for (const auto& pair : pairs) {
        const std::string expected_first = reference_fields(pair.first, 3);
        const std::string expected_second = reference_fields(pair.second, 3);
        forget_transcripts();
        for (int round = 0; round < 3; ++round) {
            EXPECT_EQ(statement_fields(pair.first, 3), expected_first) << pair.first;
            EXPECT_EQ(statement_fields(pair.second, 3), expected_second) << pair.second;
        }
        const std::uint64_t once = steps_walked_by_statements();
        forget_transcripts();
        statement_fields(pair.first, 3);
        const std::uint64_t first_alone = steps_walked_by_statements();
        if constexpr (fast_paths_enabled) {
            EXPECT_EQ(once == first_alone, pair.one_shape) << pair.first << " and " << pair.second;
        }
        expect_replay_like_walk(pair.first);
        expect_replay_like_walk(pair.second);
    }
}

// Each pass of a group hands out its own step: whichever text of the shape
// walked a pass first, every text replays it with its own d.
TEST(FormatTranscript, EveryPassOfAGroupReplaysTheStatementsOwnDigits) {
    const std::string_view one = "(I4,3(F7.1,1X))";
    const std::string_view two = "(I4,3(F7.2,1X))";
    const struct {
        std::string_view text;
        int items;
    } statements[] = {{one, 2}, {two, 3}, {one, 4}, {two, 4}, {one, 4}, {two, 2}};
    forget_transcripts();
    for (const auto& statement : statements) {
        EXPECT_EQ(statement_fields(statement.text, statement.items), reference_fields(statement.text, statement.items))
            << statement.text << ", " << statement.items << " items";
    }
}

// A walk that began on one text of a shape goes on with its own digits
// while texts of the shape with other digits replay the transcript or
// lengthen it.
TEST(FormatTranscript, AWalkGoesOnWithItsOwnDigitsAmongOtherTextsOfItsShape) {
    const std::string twos = record_format("222222222222");
    const std::string ones = record_format("111111111111");
    const struct {
        std::string_view held_digits;
        int first_items;  // the twos' walk before the held one begins
    } cases[] = {{"121212121212", 14}, {"122222222222", 2}};
    for (const auto& row : cases) {
        const std::string held_text = record_format(row.held_digits);
        const std::string expected = reference_walk(held_text, 14);
        forget_transcripts();
        statement_walk(twos, row.first_items);
        StatementWalk held = start_statement_walk(held_text);
        std::string out = walk_items(held, next_statement_step, 2);
        EXPECT_EQ(statement_walk(twos, 14), reference_walk(twos, 14));
        EXPECT_EQ(statement_walk(ones, 14), reference_walk(ones, 14));
        out += " " + walk_items(held, next_statement_step, 12);
        EXPECT_EQ(out, expected) << held_text;
    }
}

// A walk that has gone on from the reference stays with it, even when a
// statement after it has lengthened the transcript past where it stands.
TEST(FormatTranscript, AWalkThatWalksGoesOnWalkingWhileAnotherLengthensTheTranscript) {
    const std::string text = record_format("212121212121");
    const std::string expected = reference_walk(text, 14);
    // By steps, and by fields as the statements take them.
    forget_transcripts();
    StatementWalk held = start_statement_walk(text);
    std::string out = walk_items(held, next_statement_step, 2);
    statement_walk(text, 6);
    out += " " + walk_items(held, next_statement_step, 12);
    EXPECT_EQ(out, expected);

    forget_transcripts();
    held = start_statement_walk(text);
    out.clear();
    edit_fields(held, 2, false, out);
    statement_fields(text, 6);
    edit_fields(held, 12, false, out);
    EXPECT_EQ(out, without_moves(expected));
}

TEST(FormatTranscript, MoreTextsThanTheTableHoldsWalkTheSame) {
    // Forty texts in turn, each pushing out the oldest transcript.
    std::vector<std::string> texts;
    std::vector<std::string> expected;
    for (int n = 0; n < 40; ++n) {
        texts.push_back("(" + std::to_string(n + 1) + "X,2(I" + std::to_string(n % 9 + 1) + ",1X),F9.2)");
        expected.push_back(fields(texts.back(), 4));
    }
    forget_transcripts();
    for (int round = 0; round < 3; ++round) {
        for (std::size_t n = 0; n < 40; ++n) EXPECT_EQ(statement_fields(texts[n], 4), expected[n]) << texts[n];
        for (std::size_t n = 40; n-- > 0; n -= n >= 2 ? 2 : n) {
            EXPECT_EQ(statement_fields(texts[n], 4), expected[n]) << texts[n];
        }
    }
}

TEST(FormatTranscript, AWalkWhoseTranscriptIsPushedOutGoesOn) {
    const std::string text = record_format("121212121212");
    const std::string expected = walk(text, 14);
    forget_transcripts();
    statement_walk(text, 3);
    StatementWalk held = start_statement_walk(text);
    std::string out = walk_items(held, next_statement_step, 2);
    // Every slot filled anew while the walk is half way.
    for (int n = 0; n < 40; ++n) statement_walk("(" + std::to_string(n + 1) + "X,I1)", 1);
    out += " " + walk_items(held, next_statement_step, 12);
    EXPECT_EQ(out, expected);
}

TEST(FormatTranscript, ATextTooLongForTheTableIsWalkedEachTime) {
    const std::string text = "(" + repeated("1X,", 60) + "I4)";
    ASSERT_GT(text.size(), transcript_text_capacity);
    const std::string expected = reference_walk(text, 1);
    forget_transcripts();
    for (int statement = 1; statement <= 3; ++statement) {
        EXPECT_EQ(statement_walk(text, 1), expected);
        EXPECT_EQ(steps_walked_by_statements(), 61U * static_cast<unsigned>(statement));
    }
}

TEST(FormatTranscript, ALongerWalkThanTheTranscriptHoldsGoesOnWalking) {
    // More steps than a transcript holds: the rest comes from the reference.
    const std::string text = "(99(I1,1X))";
    const std::string expected = reference_walk(text, 60);
    forget_transcripts();
    EXPECT_EQ(statement_walk(text, 60), expected);
    const std::uint64_t first = steps_walked_by_statements();
    EXPECT_EQ(first, 119U);
    EXPECT_EQ(statement_walk(text, 60), expected);
    if constexpr (fast_paths_enabled) {
        EXPECT_EQ(steps_walked_by_statements() - first, 119U - transcript_step_capacity);
    } else {
        EXPECT_EQ(steps_walked_by_statements() - first, 119U);
    }
}

}  // namespace
}  // namespace recordio
