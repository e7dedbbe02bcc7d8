// Screening of flow files: each kind of finding on small records, in text
// and JSON, the limits of the fixed lists, and the published gauge records.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "recordio/input_edit.h"
#include "report/screening.h"
#include "support/files.h"
#include "support/flow_records.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace kolv::report {
namespace {

// A record as a flow file holds it: the year right-justified in columns
// 5-8, each month's text right-justified in its seven columns, the total's
// in 106-114.
std::string record_of(int year, std::vector<std::string> months, const std::string& total) {
    // A shorter list is filled up with empty texts, which become blank fields: five months given
    // leave June to December blank. Tests use this to build records without naming all twelve
    // months.
    months.resize(12);
    // The added blank is column 105, which separates December's field, ending at column 104, from
    // the nine columns of the total. An empty total leaves those nine columns blank.
    return test_support::flow_record(year, months) + " " + test_support::right_justified(total, 9);
}

// The months add up to 85.45 and no two of them are equal, so this year on its own raises no
// finding.
const std::vector<std::string> ordinary_months = {
    "12.40", "10.85", "9.60", "7.25", "5.10", "3.95", "2.80", "2.15", "3.40", "6.75", "9.90", "11.30"};
// This must stay the sum of the months above. If a month is changed there, the tests that pass
// this text as the total column would report a differing total.
const std::string ordinary_total = "85.45";

// Hundredths as a field's text: 1130 is "11.30".
std::string hundredths_text(int hundredths) {
    // The two decimals are taken digit by digit so that a zero in the tenths is kept: 1205 gives
    // "12", "0" and "5", hence "12.05". The argument must not be negative, because the remainders
    // would then bring minus signs of their own.
    return std::to_string(hundredths / 100) + "." + std::to_string(hundredths % 100 / 10) +
           std::to_string(hundredths % 10);
}

// The ordinary months with December raised by the year's last three digits
// in hundredths: no two years of a file are copies of each other, and the
// totals rise with the years.
std::string ordinary_record(int year) {
    // The remainder of a negative year is negative in C++, so 1000 is added before the second
    // remainder: -999 gives -999, then 1. The raise lies between 0 and 999, which means that it
    // starts again at a round thousand: 1999 gives 999 and 2000 gives 0.
    const int raise = (year % 1000 + 1000) % 1000;
    std::vector<std::string> months = ordinary_months;
    // December and the total are raised by the same amount, so the total column still agrees with
    // the months. For 1990 the raise is 990: December becomes 2120, "21.20", and the total 9535,
    // "95.35".
    months[11] = hundredths_text(1130 + raise);
    return record_of(year, months, hundredths_text(8545 + raise));
}

// Months count from 1, so month 0 is not allowed. The list is taken and returned by value, which
// leaves the shared ordinary months untouched and lets calls be nested to change several months.
// The total is not adjusted: the caller has to pass the one that fits the changed months.
std::vector<std::string> with_month(std::vector<std::string> months, std::size_t month, std::string text) {
    months[month - 1] = std::move(text);
    return months;
}

// The columns a field covers, completed with blanks past the record's end.
std::string field_at(std::string_view line, std::size_t column, std::size_t width) {
    // Columns count from 1. The field starts out all blank and is overwritten as far as the line
    // reaches, so an empty line yields four blanks for the year, which is read as 0.
    std::string field(width, ' ');
    for (std::size_t i = 0; i < width && column - 1 + i < line.size(); ++i) field[i] = line[column - 1 + i];
    return field;
}

// The records of a file as kolv decodes them.
struct DecodedFile {
    // The three lists run in parallel: index i is the same record in each. The screening is handed
    // pointers into them, so a DecodedFile has to stay alive and unchanged while its records are
    // screened.
    std::vector<std::string> lines;
    std::vector<std::int16_t> years;
    std::vector<std::array<float, 12>> flows;
};

// Reading errors are reported with EXPECT and not ASSERT, because an ASSERT can be used only in a
// function that returns nothing. A bad field therefore fails the test, but the decoding goes on to
// the end.
DecodedFile decode(std::vector<std::string> lines) {
    DecodedFile file;
    file.lines = std::move(lines);
    for (const std::string& line : file.lines) {
        std::int16_t year = 0;
        EXPECT_EQ(recordio::read_integer_field(field_at(line, 5, 4), year).code, 0) << line;
        std::array<float, 12> flows{};
        for (std::size_t k = 0; k < 12; ++k) {
            // Month k starts at column 10 + 8k and is seven columns wide: January covers 10-16 and
            // December 98-104. The 2 is the number of decimals taken for a text without a point,
            // so "8545" is read as 85.45.
            EXPECT_EQ(recordio::read_real_field(field_at(line, 10 + 8 * k, 7), 2, flows[k]).code, 0) << line;
        }
        file.years.push_back(year);
        file.flows.push_back(flows);
    }
    return file;
}

// An empty line within the file is kept as an empty record, so that record numbers stay equal to
// line numbers. A newline at the very end adds no record, and empty input gives no lines.
std::vector<std::string> lines_of(const std::string& bytes) {
    std::vector<std::string> lines;
    std::istringstream in(bytes);
    std::string line;
    while (std::getline(in, line)) {
        // Files with CR LF line ends keep the CR after getline. Left in place, it would count as
        // one more column of the record and change where the record ends.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Runs the full sequence on a fresh object: begin, then the records in file order, then finish.
// The order of the records matters, since repeats, copies and years out of order are judged
// against the records before.
std::unique_ptr<Screening> screen(const std::vector<std::string>& lines,
                                  const std::vector<std::int16_t>& incomplete = {},
                                  std::string_view name = "flow.dat") {
    // The decoded file ends with this function while the screening is returned. The callers can
    // therefore use only what the screening holds itself, not the lines or flows passed to it.
    const DecodedFile file = decode(lines);
    auto s = std::make_unique<Screening>();
    begin_screening(*s);
    for (std::size_t i = 0; i < file.lines.size(); ++i) {
        using Months = const float(*)[12];
        // Record numbers count from 1, hence i + 1. The cast turns a pointer to the first of
        // twelve floats into a pointer to an array of twelve, which is the form in which the
        // record takes its months.
        const ScreenedRecord record{static_cast<std::int32_t>(i + 1),
                                    file.lines[i],
                                    file.years[i],
                                    reinterpret_cast<Months>(file.flows[i].data())};
        screen_record(*s, record);
    }
    // The file's name and the incomplete years reach the screening only here, after the last
    // record. With no incomplete years the count is 0, and the pointer may then be null.
    finish_screening(*s, name, incomplete.data(), static_cast<std::int32_t>(incomplete.size()));
    return s;
}

std::string text_of(const Screening& s) {
    std::string out;
    write_screening_text(s, out);
    return out;
}

// The JSON object with only its non-empty arrays and the counts that are not 0.
json findings_in(const Screening& s) {
    // The object is kept in a variable because items() only refers to it: looping over the items
    // of a temporary would leave the references dangling.
    const json all = screening_json(s);
    json found = json::object();
    for (const auto& [key, value] : all.items()) {
        if (value.is_array() && !value.empty()) found[key] = value;
        // Top-level counts are kept when they are not 0. A string or a truth value at the top
        // level would be dropped without notice, so a new entry of that type needs a branch of its
        // own here.
        if (value.is_number() && value != 0) found[key] = value;
        if (value.is_object()) {
            for (const auto& [kind, count] : value.items()) {
                // The entry for the key is created by the first count that is not 0. An object
                // such as not_listed with nothing but zeros thus leaves no trace, and a row
                // expecting "{}" also proves that no list ran over.
                if (count != 0) found[key][kind] = count;
            }
        }
    }
    return found;
}

// ------------------------------------------------------------ each kind alone

struct KindRow {
    const char* what;
    std::vector<std::string> lines;
    const char* text;  // the section's lines after its heading
    const char* json;  // the non-empty parts of the object
};

TEST(Screening, EachKindInTextAndJson) {
    // Totals are fitted to the changed months so that no second kind appears: blank March and
    // April take 9.60 + 7.25 from 85.45 and leave 68.60. The sentinel row keeps 85.45 on purpose,
    // and its computed total is 85.45 - 3.95 - 999.00 = -917.50. In the row cut at column 37,
    // April covers columns 34-40: a month that is partly present counts as cut off.
    const KindRow rows[] = {
        {"a clean record", {ordinary_record(1990), ordinary_record(1991)}, "  no findings\n", "{}"},
        {"a file without records", {}, "  no findings\n", "{}"},
        // Dry months written 0.00, 0, .0 or -0.00 are measured values.
        {"zero written as zero",
         {record_of(
             1990,
             with_month(with_month(with_month(with_month(ordinary_months, 6, "0.00"), 7, "0"), 8, ".0"), 9, "-0.00"),
             "73.15")},
         "  no findings\n",
         "{}"},
        {"two blank month fields",
         {ordinary_record(1986), record_of(1987, with_month(with_month(ordinary_months, 3, ""), 4, ""), "68.60")},
         "  blank month fields: 1987 Mar, Apr (read as 0; record 2)\n",
         R"({"blank_months":[{"record":2,"year":1987,"months":[3,4]}]})"},
        {"a record ending inside April",
         {ordinary_record(1988).substr(0, 37)},
         "  short record: 1988 ends at column 37, Apr-Dec cut off (record 1)\n",
         R"({"short_records":[{"record":1,"year":1988,"length":37,"months":[4,5,6,7,8,9,10,11,12]}]})"},
        {"an empty record",
         {""},
         "  short record: 0 ends at column 0, Jan-Dec cut off (record 1)\n"
         "  zero total: 0 (record 1)\n",
         R"({"short_records":[{"record":1,"year":0,"length":0,"months":[1,2,3,4,5,6,7,8,9,10,11,12]}],)"
         R"("zero_totals":[{"record":1,"year":0}]})"},
        {"a negative month",
         {record_of(1993, with_month(ordinary_months, 8, "-2.15"), "81.15")},
         "  negative month: 1993 Aug -2.15 (record 1)\n",
         R"({"negative_months":[{"record":1,"year":1993,"month":8,"text":"-2.15"}]})"},
        {"a sentinel, whose total column then differs",
         {record_of(1989, with_month(ordinary_months, 6, "-999.00"), "85.45")},
         "  sentinel month: 1989 Jun -999.00 (record 1)\n"
         "  total column differs: 1989 column 85.45, computed -917.50 (record 1)\n",
         R"({"sentinel_months":[{"record":1,"year":1989,"month":6,"text":"-999.00","sentinel":"-999"}],)"
         R"("total_column_mismatches":[{"record":1,"year":1989,"column":"85.45","computed":"-917.50"}]})"},
        {"a repeated year",
         {ordinary_record(1989), ordinary_record(1989)},
         "  repeated year: 1989 (record 2, first at record 1)\n",
         R"({"repeated_years":[{"record":2,"year":1989,"first_record":1}]})"},
        {"a year out of order",
         {ordinary_record(1990), ordinary_record(1992), ordinary_record(1991)},
         "  year out of order: 1991 after 1992 (record 3)\n",
         R"({"out_of_order_years":[{"record":3,"year":1991,"previous_year":1992}]})"},
        {"a year back in the file is a repeat and out of order",
         {ordinary_record(1990), ordinary_record(1991), ordinary_record(1990)},
         "  repeated year: 1990 (record 3, first at record 1)\n"
         "  year out of order: 1990 after 1991 (record 3)\n",
         R"({"repeated_years":[{"record":3,"year":1990,"first_record":1}],)"
         R"("out_of_order_years":[{"record":3,"year":1990,"previous_year":1991}]})"},
        {"gaps of one and two years",
         {ordinary_record(1990), ordinary_record(1993), ordinary_record(1995)},
         "  missing years: 1991-1992 (2)\n"
         "  missing years: 1994\n",
         R"({"missing_years":[1991,1992,1994]})"},
        {"gaps between the lowest and the highest year, in any order",
         {ordinary_record(1995), ordinary_record(1992)},
         "  year out of order: 1992 after 1995 (record 2)\n"
         "  missing years: 1993-1994 (2)\n",
         R"({"out_of_order_years":[{"record":2,"year":1992,"previous_year":1995}],"missing_years":[1993,1994]})"},
        {"a dry year",
         {record_of(1976, std::vector<std::string>(12, "0.00"), "0.00")},
         "  zero total: 1976 (record 1)\n",
         R"({"zero_totals":[{"record":1,"year":1976}]})"},
        {"a hand-edited total",
         {record_of(1986, ordinary_months, "90.00")},
         "  total column differs: 1986 column 90.00, computed 85.45 (record 1)\n",
         R"({"total_column_mismatches":[{"record":1,"year":1986,"column":"90.00","computed":"85.45"}]})"},
        {"a total column that is not a number",
         {record_of(1994, ordinary_months, "85,45")},
         "  total column not a number: 1994 \"85,45\" (record 1)\n",
         R"({"unreadable_total_columns":[{"record":1,"year":1994,"column":"85,45"}]})"},
    };
    // Text, JSON and has_findings are three views of one screening and have to agree. The expected
    // truth value is taken from the row's text, so a new row needs no further field for it.
    for (const KindRow& row : rows) {
        const auto s = screen(row.lines);
        EXPECT_EQ(text_of(*s), std::string("Screening\n") + row.text) << row.what;
        EXPECT_EQ(findings_in(*s), json::parse(row.json)) << row.what;
        EXPECT_EQ(has_findings(*s), std::string_view(row.text) != "  no findings\n") << row.what;
    }
}

// The months of two years that are the same are a copy; a repeat of the
// same year is a repeated year only; twelve equal months are no pattern.
TEST(Screening, CopiedYears) {
    // January raised from 12.40 to 20.00 adds 7.60, hence the total 93.05 in the row below. This
    // year keeps the copy from standing directly after its original.
    const std::vector<std::string> other = with_month(ordinary_months, 1, "20.00");
    // Built with the plain months and not with ordinary_record, which would give 1992 a December
    // of its own and so no copy.
    const std::string copy_of_1990 = record_of(1992, ordinary_months, ordinary_total);
    // The row with "12.4" for "12.40" shows that the months are compared by the numbers read and
    // not by their texts. Its total stays right for the same reason.
    const KindRow rows[] = {
        {"a year with another's months",
         {record_of(1990, ordinary_months, ordinary_total), record_of(1991, other, "93.05"), copy_of_1990},
         "  copied year: 1992 has the months of 1990 (record 3, first at record 1)\n",
         R"({"copied_years":[{"record":3,"year":1992,"first_record":1,"first_year":1990}]})"},
        {"the same months written otherwise",
         {record_of(1990, ordinary_months, ordinary_total),
          record_of(1991, with_month(ordinary_months, 1, "12.4"), ordinary_total)},
         "  copied year: 1991 has the months of 1990 (record 2, first at record 1)\n",
         R"({"copied_years":[{"record":2,"year":1991,"first_record":1,"first_year":1990}]})"},
        {"a repeated year is not also a copy",
         {record_of(1990, ordinary_months, ordinary_total), record_of(1990, ordinary_months, ordinary_total)},
         "  repeated year: 1990 (record 2, first at record 1)\n",
         R"({"repeated_years":[{"record":2,"year":1990,"first_record":1}]})"},
        {"twelve equal months",
         {record_of(1990, std::vector<std::string>(12, "3.00"), "36.00"),
          record_of(1991, std::vector<std::string>(12, "3.00"), "36.00")},
         "  no findings\n",
         "{}"},
    };
    for (const KindRow& row : rows) {
        const auto s = screen(row.lines);
        EXPECT_EQ(text_of(*s), std::string("Screening\n") + row.text) << row.what;
        EXPECT_EQ(findings_in(*s), json::parse(row.json)) << row.what;
    }
    // Both records carry the kind, for --exclude-flagged.
    const auto s = screen(rows[0].lines);
    // The first record can be known as one half of a copy only once the third has been screened.
    // The comparison is for the exact set, so any further kind on the record would fail as well.
    EXPECT_EQ(kinds_of_record(*s, 1), kind_bit(FindingKind::copied_years));
    EXPECT_EQ(kinds_of_record(*s, 2), KindSet{0});
    EXPECT_EQ(kinds_of_record(*s, 3), kind_bit(FindingKind::copied_years));
    EXPECT_EQ(found_kinds(*s), kind_bit(FindingKind::copied_years));
}

// A ranked file's years follow its totals: one line, not a list of years out
// of order. Years out of order with totals that do not rise stay a list.
TEST(Screening, AFileThatLooksRanked) {
    // The ordinary months without January add up to 73.05, so the total passed must be January
    // plus 73.05: 1.00 goes with 74.05. A wrong pair would add a finding about the total column.
    const auto with_total = [](int year, const std::string& january, const std::string& total) {
        return record_of(year, with_month(ordinary_months, 1, january), total);
    };
    // The totals rise from 74.05 to 76.05 while the years run 1992, 1990, 1991. Just one year
    // stands below the one before it, 1990, which is the count of 1 in the expected text. No year
    // between 1990 and 1992 is absent, so no gap is reported.
    const std::vector<std::string> ranked = {
        with_total(1992, "1.00", "74.05"), with_total(1990, "2.00", "75.05"), with_total(1991, "3.00", "76.05")};
    struct Row {
        const char* what;
        std::vector<std::string> lines;
        const char* name;
        const char* text;
        const char* json;
    };
    // In the last row the second year has 1.00 less in January and 1.00 more in February. Its
    // total is the same 76.05, but its months differ, so it is not a copy. Equal totals do not
    // count as rising, and the year stays in the ordinary list.
    const Row rows[] = {
        {"totals rising, years not",
         ranked,
         "flow.dat",
         "  looks like a ranked file: its years are in the order of their totals (1 year\n"
         "      out of order)\n",
         R"({"looks_ranked":[{"by_totals":true,"by_name":false,"out_of_order_years":1}]})"},
        {"and its name",
         ranked,
         "data/flow.KLV",
         "  looks like a ranked file: its years are in the order of their totals (1 year\n"
         "      out of order) and its name ends in .KLV\n",
         R"({"looks_ranked":[{"by_totals":true,"by_name":true,"out_of_order_years":1}]})"},
        {"its name alone",
         {with_total(1990, "1.00", "74.05"), with_total(1991, "2.00", "75.05")},
         "flow.KLV",
         "  looks like a ranked file: its name ends in .KLV\n",
         R"({"looks_ranked":[{"by_totals":false,"by_name":true,"out_of_order_years":0}]})"},
        {"totals falling",
         {with_total(1992, "3.00", "76.05"), with_total(1990, "2.00", "75.05")},
         "flow.dat",
         "  year out of order: 1990 after 1992 (record 2)\n  missing years: 1991\n",
         R"({"out_of_order_years":[{"record":2,"year":1990,"previous_year":1992}],"missing_years":[1991]})"},
        {"totals equal",
         {with_total(1992, "3.00", "76.05"),
          record_of(1991, with_month(with_month(ordinary_months, 1, "2.00"), 2, "11.85"), "76.05")},
         "flow.dat",
         "  year out of order: 1991 after 1992 (record 2)\n",
         R"({"out_of_order_years":[{"record":2,"year":1991,"previous_year":1992}]})"},
    };
    for (const Row& row : rows) {
        const auto s = screen(row.lines, {}, row.name);
        EXPECT_EQ(text_of(*s), std::string("Screening\n") + row.text) << row.what;
        EXPECT_EQ(findings_in(*s), json::parse(row.json)) << row.what;
    }
    // Looking ranked takes the place of the years out of order: the set holds that one kind and
    // not both. With falling totals, the same kind of disorder is reported as such, together with
    // the gap at 1991.
    EXPECT_EQ(found_kinds(*screen(ranked)), kind_bit(FindingKind::looks_ranked));
    EXPECT_EQ(found_kinds(*screen({with_total(1992, "3.00", "76.05"), with_total(1990, "2.00", "75.05")})),
              kind_bit(FindingKind::out_of_order_years) | kind_bit(FindingKind::missing_years));
}

TEST(Screening, KindNamesForScripts) {
    for (std::int32_t k = 0; k < finding_kind_count; ++k) {
        const auto kind = static_cast<FindingKind>(k);
        FindingKind named{};
        // This has to be an ASSERT: if the name is not found, the comparison after it would say
        // nothing about the kind. Going from kind to name and back also shows that no two kinds
        // share a name.
        ASSERT_TRUE(finding_kind_named(finding_kind_name(kind), named)) << k;
        EXPECT_EQ(named, kind);
        // The JSON key with hyphens.
        std::string key(finding_kind_name(kind));
        // Names for scripts use hyphens and JSON keys underscores, with no other difference: a
        // name "missing-years" goes with the key "missing_years". A new kind has to keep to this
        // in both places.
        for (char& c : key) c = c == '-' ? '_' : c;
        EXPECT_TRUE(screening_json(*screen({})).contains(key)) << key;
    }
    FindingKind kind{};
    // The JSON spelling with an underscore is not accepted as a name, and neither is an empty
    // text.
    EXPECT_FALSE(finding_kind_named("missing_years", kind));
    EXPECT_FALSE(finding_kind_named("", kind));
}

TEST(Screening, EveryKindIsInTheJsonEvenWhenEmpty) {
    const json object = screening_json(*screen({ordinary_record(1990)}));
    // Readers of the JSON can rely on a key being there without testing for it. The keys are
    // written out here, so renaming one shows up as a failure.
    for (const char* kind : {"blank_months",
                             "short_records",
                             "negative_months",
                             "sentinel_months",
                             "repeated_years",
                             "copied_years",
                             "out_of_order_years",
                             "looks_ranked",
                             "missing_years",
                             "zero_totals",
                             "total_column_mismatches",
                             "unreadable_total_columns"}) {
        // The object is const, and looking up an absent key with [] in a const object is
        // undefined. The ASSERT stops the test before that can happen.
        ASSERT_TRUE(object.contains(kind)) << kind;
        EXPECT_EQ(object[kind], json::array()) << kind;
        EXPECT_EQ(object["not_listed"][kind], 0) << kind;
    }
    // Incomplete water years are checked apart from the kinds above: they have a list and a count
    // of their own.
    EXPECT_EQ(object["incomplete_water_years"], json::array());
    EXPECT_EQ(object["incomplete_water_year_count"], 0);
}

// ------------------------------------------------------------ month fields

TEST(Screening, WhereARecordEndsDecidesBetweenBlankAndShort) {
    struct Row {
        std::size_t length;
        std::int32_t short_from;  // first month cut off, 0 for a record that is not short
        std::uint16_t blank;      // months read from blank columns that all stand in the record
    };
    // Month m ends at column 8 + 8m: January at 16, April at 40, November at 96, December at 104.
    // A month counts as present only with its last column, so length 15 cuts off from January and
    // 16 from February. From 104 on nothing is cut, since the total column plays no part in this.
    const Row rows[] = {
        {0, 1, 0},
        {8, 1, 0},
        {15, 1, 0},
        {16, 2, 0},
        {17, 2, 0},
        {40, 5, 0},
        {96, 12, 0},
        {103, 12, 0},
        {104, 0, 0},
        {105, 0, 0},
        {114, 0, 0},
    };
    for (const Row& row : rows) {
        const auto s = screen({ordinary_record(1990).substr(0, row.length)});
        if (row.short_from == 0) {
            EXPECT_EQ(s->short_records.listed, 0) << row.length;
        } else {
            ASSERT_EQ(s->short_records.listed, 1) << row.length;
            EXPECT_EQ(s->short_records.items[0].first_cut_month, row.short_from) << row.length;
            EXPECT_EQ(s->short_records.items[0].length, static_cast<std::int16_t>(row.length));
        }
        EXPECT_EQ(s->blank_months.listed, 0) << row.length;
    }
    // A record padded with blanks to its full length has blank fields, not a short end.
    const auto padded = screen({"    1990" + std::string(106, ' ')});
    ASSERT_EQ(padded->blank_months.listed, 1);
    // The months are a set of bits, one for each month, and 0xFFF has all twelve set. The eight
    // columns of the year and 106 blanks make the full 114, so no field is cut off.
    EXPECT_EQ(padded->blank_months.items[0].months, 0xFFF);
    EXPECT_EQ(padded->short_records.listed, 0);
}

TEST(Screening, MonthNamesAndRunsInTheBlankList) {
    struct Row {
        std::vector<std::size_t> blank;
        const char* named;
    };
    // Three or more months in a row are joined by a hyphen, while two in a row are named one by
    // one: Jan, Feb but Jan-Mar. The longer row mixes both forms in one list.
    const Row rows[] = {
        {{1}, "Jan"},
        {{12}, "Dec"},
        {{1, 2}, "Jan, Feb"},
        {{1, 2, 3}, "Jan-Mar"},
        {{1, 3, 5, 7, 9, 11}, "Jan, Mar, May, Jul, Sep, Nov"},
        {{2, 3, 4, 5, 7, 8, 10, 11, 12}, "Feb-May, Jul, Aug, Oct-Dec"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, "Jan-Dec"},
    };
    for (const Row& row : rows) {
        std::vector<std::string> months = ordinary_months;
        for (const std::size_t month : row.blank) months[month - 1] = "";
        // The total column is left blank, so nothing is compared with the lower sum of the
        // remaining months and no second line appears.
        const auto s = screen({record_of(1987, months, "")});
        // With all twelve months blank the computed total is 0, which is a finding of its own.
        // That row alone therefore expects a second line.
        EXPECT_EQ(text_of(*s),
                  "Screening\n  blank month fields: 1987 " + std::string(row.named) + " (read as 0; record 1)\n" +
                      (row.blank.size() == 12 ? "  zero total: 1987 (record 1)\n" : ""));
    }
}

// A field is a sentinel when the number written in it, or the value kolv
// read from it, is one of the missing-value markers.
TEST(Screening, SentinelsAsWrittenAndAsRead) {
    struct Row {
        const char* field;
        const char* sentinel;  // nullptr: not a sentinel
        bool negative;         // listed as a negative month instead
    };
    // Without a point a field is read with two decimals, so "-999" is read as -9.99. That is a
    // marker too, but -999 is expected: the number as written goes first. "-99900" and "999999"
    // are no markers as written and match through the values read, -999.00 and 9999.99. "-99"
    // counts as written, whereas "-0.99", the same value when read, is merely negative.
    const Row rows[] = {
        {"-999.00", "-999", false},   {"-999.0", "-999", false},     {"-999", "-999", false},
        {" -99.99", "-99.99", false}, {"-99.99", "-99.99", false},   {"-9999", "-9999", false},
        {"-9999.0", "-9999", false},  {"-99", "-99", false},         {"-99.0", "-99", false},
        {"-9.99", "-9.99", false},    {"9999.99", "9999.99", false}, {"-99900", "-999", false},
        {"-9.99E2", "-999", false},   {"- 999", "-999", false},      {"-0999.0", "-999", false},
        {"-998.99", nullptr, true},   {"-999.01", nullptr, true},    {"-99.9", nullptr, true},
        {"-0.99", nullptr, true},     {"-9", nullptr, true},         {"-INF", nullptr, true},
        {"9999.98", nullptr, false},  {"999.99", nullptr, false},    {"999999", "9999.99", false},
        {"99.99", nullptr, false},    {"NAN", nullptr, false},       {"-NAN", nullptr, false},
    };
    for (const Row& row : rows) {
        const auto s = screen({record_of(1991, with_month(ordinary_months, 6, row.field), "")});
        // The screening shows a field without its leading blanks, so they are taken off the
        // expected text too, as for " -99.99".
        const std::string text = std::string(row.field).substr(std::string(row.field).find_first_not_of(' '));
        if (row.sentinel != nullptr) {
            ASSERT_EQ(s->sentinel_months.listed, 1) << row.field;
            // The finding stores an index into the table of sentinels, not a text. The texts are
            // compared by content, since comparing the two pointers would prove nothing.
            EXPECT_STREQ(screening_sentinels[s->sentinel_months.items[0].sentinel].text, row.sentinel) << row.field;
            EXPECT_EQ(text_of(*s), "Screening\n  sentinel month: 1991 Jun " + text + " (record 1)\n") << row.field;
        } else {
            EXPECT_EQ(s->sentinel_months.listed, 0) << row.field;
        }
        // A sentinel below zero must not be listed as a negative month as well. Minus infinity
        // counts as negative, but a NaN does not, whatever its sign.
        EXPECT_EQ(s->negative_months.listed, row.negative ? 1 : 0) << row.field;
    }
}

// The sentinels' values are those the field editing gives for their texts.
TEST(Screening, SentinelValuesAreTheFieldEditingsOwn) {
    for (const Sentinel& sentinel : screening_sentinels) {
        float read = 0.0F;
        // Zero decimals are asked for here, so that a text without a point such as "-999" keeps
        // its written value and does not become -9.99.
        ASSERT_EQ(recordio::read_real_field(sentinel.text, 0, read).code, 0) << sentinel.text;
        // The bits are compared, not the values within some tolerance. A number such as -99.99 has
        // no exact binary form, so the table must hold the very float that reading the text
        // produces.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(read), std::bit_cast<std::uint32_t>(sentinel.value)) << sentinel.text;
    }
}

// ------------------------------------------------------------ the total column

TEST(Screening, TotalColumnAgainstTheComputedTotal) {
    const std::vector<std::string> large(12, "8765.43");  // 105185.16 in all
    struct Row {
        const char* what;
        std::vector<std::string> months;
        std::string line_end;  // columns 106 on, or "cut" for a record ending at 104
        int expected;          // 0 nothing, 1 differs, 2 not a number
    };
    // For ordinary months one cent of difference is accepted and two cents are not. Near 105185
    // neighbouring floats are 1/128 apart, about 0.008, so more is allowed there: three cents pass
    // and ten do not. A column that can be read but is not finite is compared like a number, and
    // NaN agrees with NaN.
    const Row rows[] = {
        {"right", ordinary_months, "    85.45", 0},
        {"right, without a point", ordinary_months, "     8545", 0},
        {"right, left-justified", ordinary_months, "85.45    ", 0},
        {"one cent off", ordinary_months, "    85.46", 0},
        {"two cents off", ordinary_months, "    85.47", 1},
        {"two cents low", ordinary_months, "    85.43", 1},
        {"hand-edited", ordinary_months, "    90.00", 1},
        {"blank", ordinary_months, "         ", 0},
        {"missing", ordinary_months, "", 0},
        {"record ends at 104", ordinary_months, "cut", 0},
        {"the column's first columns only", ordinary_months, "    8", 1},  // 0.08
        {"large months, right", large, "105185.16", 0},
        {"large months, three cents off", large, "105185.19", 0},  // within what 32-bit storage carries
        {"large months, ten cents off", large, "105185.26", 1},
        {"large months, a dollar off", large, "105184.16", 1},
        {"a comma", ordinary_months, "    85,45", 2},
        {"asterisks", ordinary_months, "*********", 2},
        {"a word", ordinary_months, "  missing", 2},
        {"beyond single precision", ordinary_months, "   1.E39 ", 2},
        {"NAN against a number", ordinary_months, "      NAN", 1},
        {"INF against a number", ordinary_months, "      INF", 1},
        {"NAN against a NAN month", with_month(ordinary_months, 1, "NAN"), "      NAN", 0},
        {"a number against a NAN month", with_month(ordinary_months, 1, "NAN"), "    85.45", 1},
        {"INF against an INF month", with_month(ordinary_months, 1, "INF"), "      INF", 0},
        {"-INF against an INF month", with_month(ordinary_months, 1, "INF"), "     -INF", 1},
    };
    for (const Row& row : rows) {
        // Keeps the twelve months and the separating blank, so that what is added next begins at
        // column 106. An empty line end gives a record of 105 columns, which differs from the
        // "cut" one of 104.
        std::string line = record_of(1990, row.months, "").substr(0, 105);
        if (row.line_end == "cut") {
            line.resize(104);
        } else {
            line += row.line_end;
        }
        const auto s = screen({line});
        // Both lists are checked for each row, so a column that cannot be read must not also be
        // reported as differing.
        EXPECT_EQ(s->total_column_mismatches.listed, row.expected == 1 ? 1 : 0) << row.what;
        EXPECT_EQ(s->unreadable_total_columns.listed, row.expected == 2 ? 1 : 0) << row.what;
    }
}

TEST(Screening, ComputedTotalIsWrittenAsTheRankedFileWritesIt) {
    struct Row {
        std::vector<std::string> months;
        const char* computed;
    };
    // The column "1.00" differs from all four totals, so that there is an entry to read the
    // computed text from. In the last row the sum is 1199998.80, ten characters for a field of
    // nine, and asterisks stand in its place.
    const Row rows[] = {
        {std::vector<std::string>(12, "2048.12"), "24577.44"},  // the double sum rounded once
        {with_month(ordinary_months, 1, "NAN"), "NaN"},
        {with_month(ordinary_months, 1, "-INF"), "-Inf"},
        {std::vector<std::string>(12, "99999.9"), "*********"},
    };
    for (const Row& row : rows) {
        const auto s = screen({record_of(1990, row.months, "1.00")});
        EXPECT_EQ(screening_json(*s)["total_column_mismatches"][0]["computed"], row.computed);
    }
}

TEST(Screening, BytesThatAreNotPrintableAreShownAsQuestionMarks) {
    std::string line = record_of(1990, ordinary_months, "");
    line.resize(105);
    // The literal is split because a hex escape takes in all hex digits that follow: written in
    // one piece, the 4 and 5 would become part of the escape.
    line +=
        "85\xE9"
        "45\t\x1B";
    const auto s = screen({line});
    ASSERT_EQ(s->unreadable_total_columns.listed, 1);
    // One question mark stands for one byte, so the text keeps its length of seven: the byte E9,
    // the tab and the escape are replaced, and the digits stay.
    EXPECT_EQ(text_of(*s), "Screening\n  total column not a number: 1990 \"85?45??\" (record 1)\n");
    // The JSON library throws when it dumps a string that is not valid UTF-8, and a lone E9 byte
    // is not. The replacement must therefore be made before the text enters the object.
    EXPECT_EQ(screening_json(*s).dump(), screening_json(*s).dump());  // dumps without a throw
    EXPECT_EQ(screening_json(*s)["unreadable_total_columns"][0]["column"], "85?45??");
}

// ------------------------------------------------------------ limits and layout

TEST(Screening, ListsStopAtTheirCapacityAndCountTheRest) {
    std::vector<std::string> lines;
    // The years run from 1700 to 2198 in steps of two, which gives 250 blank Januaries and 249
    // single missing years between them. Without January the months add up to 73.05.
    for (int i = 0; i < 250; ++i) lines.push_back(record_of(1700 + 2 * i, with_month(ordinary_months, 1, ""), "73.05"));
    const auto s = screen(lines);
    EXPECT_EQ(s->blank_months.listed, screening_list_capacity);
    EXPECT_EQ(s->blank_months.not_listed, 250 - screening_list_capacity);
    EXPECT_EQ(s->missing_years.listed, screening_list_capacity);
    EXPECT_EQ(s->missing_years.not_listed, 249 - screening_list_capacity);
    // The count of missing years covers all of them, while the list stops at its capacity: 200
    // listed and 49 not listed make 249.
    EXPECT_EQ(s->missing_year_count, 249);
    const std::string text = text_of(*s);
    EXPECT_NE(text.find("\n  ... and 50 more records with blank month fields\n"), std::string::npos);
    EXPECT_NE(text.find("\n  ... and 49 more missing years\n"), std::string::npos);
    // Record 200 is the year 1700 + 2 * 199 = 2098, the last one listed. The year 2100 is record
    // 201 and must appear only in the count of the rest.
    EXPECT_NE(text.find("\n  blank month fields: 2098 Jan (read as 0; record 200)\n"), std::string::npos);
    EXPECT_EQ(text.find("2100 Jan"), std::string::npos);
    const json object = screening_json(*s);
    EXPECT_EQ(object["blank_months"].size(), 200U);
    EXPECT_EQ(object["not_listed"]["blank_months"], 50);
    EXPECT_EQ(object["missing_years"].size(), 200U);
    EXPECT_EQ(object["not_listed"]["missing_years"], 49);
}

TEST(Screening, ARepeatBeyondTheKeptRecordsStillCounts) {
    std::vector<std::string> lines;
    // The year 2000 becomes record 201, one more than the 200 whose numbers are kept, and then
    // comes again as record 202.
    for (int i = 0; i < 201; ++i) lines.push_back(ordinary_record(1800 + i));
    lines.push_back(ordinary_record(2000));
    const auto s = screen(lines);
    ASSERT_EQ(s->repeated_years.listed, 1);
    // A first record of 0 means that the repeat was noticed but the number of the earlier record
    // is not known. The text then leaves out the words "first at record".
    EXPECT_EQ(s->repeated_years.items[0].first_record, 0);
    EXPECT_EQ(text_of(*s), "Screening\n  repeated year: 2000 (record 202)\n");
}

TEST(Screening, EveryLineFitsEightyColumns) {
    // The widest texts each kind can write: a four-column negative year,
    // three-digit record numbers, months that form no runs.
    std::vector<std::string> lines;
    // These 99 records are there to make the following ones record 100 and beyond, with three
    // digits.
    for (int i = 0; i < 99; ++i) lines.push_back(ordinary_record(9000 + i));
    lines.push_back(record_of(-999, {"", "", "3.00", "", "", "6.00", "", "", "9.00", "", "", "12.00"}, "-999999.9"));
    // Five months are given and record_of leaves the other seven blank. One record thus brings a
    // sentinel, negative months and blank months together, next to a total that fills all nine
    // columns.
    lines.push_back(record_of(-999, {"-9.99E2", "-1.E-30", "-99999", "-INF", "-NAN"}, "999999.99"));
    lines.push_back(ordinary_record(-999).substr(0, 103));
    lines.push_back(ordinary_record(9999));
    lines.push_back(record_of(-998, ordinary_months, "1.2.3.4.5"));
    const auto s = screen(lines, std::vector<std::int16_t>(400, 1990));
    const std::string text = text_of(*s);
    std::istringstream in(text);
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        EXPECT_LE(line.size(), 80U) << line;
        ++count;
    }
    // Without this the test would also pass on an almost empty text, as the check of the widths
    // runs once for each line found.
    EXPECT_GT(count, 8);
}

TEST(Screening, ALongLineIsContinuedAfterAComma) {
    // Twelve blank months in pairs: "Jan, Feb, Apr, May, ..." is the widest month list.
    const auto s =
        screen({record_of(1987, {"", "", "3.00", "", "", "6.00", "", "", "9.00", "", "", "12.00"}, "30.00")});
    // The finished finding is changed in place, because no test file could have so many records.
    // The number has ten digits and still fits in 32 bits. In one piece the line would be 96
    // columns wide.
    s->blank_months.items[0].record = 2000000000;
    // The line is broken where a part ends, here after the semicolon, and goes on with six blanks
    // of indent. The first part is 77 columns wide.
    EXPECT_EQ(text_of(*s),
              "Screening\n"
              "  blank month fields: 1987 Jan, Feb, Apr, May, Jul, Aug, Oct, Nov (read as 0;\n"
              "      record 2000000000)\n");
}

TEST(Screening, IncompleteWaterYearsAreCountedButAreNoFinding) {
    // The file holds no 1992, yet both years are counted: the list is taken as it is given and is
    // not compared with the records.
    const auto s = screen({ordinary_record(1990), ordinary_record(1991)}, {1990, 1992});
    EXPECT_FALSE(has_findings(*s));
    // The count stands after "no findings" and does not replace it. A caller that relies on
    // has_findings will not notice incomplete years.
    EXPECT_EQ(text_of(*s), "Screening\n  no findings\n  incomplete water years: 2 (left out of the ranking)\n");
    EXPECT_EQ(screening_json(*s)["incomplete_water_years"], json({1990, 1992}));
    EXPECT_EQ(screening_json(*s)["incomplete_water_year_count"], 2);
}

TEST(Screening, EachFileStartsAfresh) {
    // The first file leaves a repeated year, a year out of order and a short record behind, so
    // that there is something for the next start to clear.
    auto s = screen({ordinary_record(1990), ordinary_record(1990), ordinary_record(1980).substr(0, 50)});
    ASSERT_TRUE(has_findings(*s));
    // The same object is used again. If begin_screening left the earlier years in place, the 1990
    // screened next would be reported as a repeat.
    begin_screening(*s);
    const DecodedFile file = decode({ordinary_record(1990)});
    using Months = const float(*)[12];
    screen_record(*s, {1, file.lines[0], file.years[0], reinterpret_cast<Months>(file.flows[0].data())});
    finish_screening(*s, "flow.dat", nullptr, 0);
    EXPECT_EQ(text_of(*s), "Screening\n  no findings\n");
}

// ------------------------------------------------------------ files

// suspect.txt and suspect.json beside the fixture hold its section and its object.
TEST(Screening, TheSuspectFixture) {
    const fs::path fixtures = KOLV_SCREENING_FIXTURES;
    const auto s = screen(lines_of(test_support::read_file(fixtures / "suspect.dat")));
    EXPECT_EQ(text_of(*s), test_support::read_file(fixtures / "suspect.txt"));
    // The JSON is compared after parsing, so indentation and the order of the keys in the fixture
    // do not matter. The text above has to agree byte for byte.
    EXPECT_EQ(screening_json(*s), json::parse(test_support::read_file(fixtures / "suspect.json")));
}

// The example of the header and of the manual page.
TEST(Screening, TheDocumentedExample) {
    // The record of 1989 has a blank total column. With a number in it, the sentinel would also
    // bring a line about a differing total, as the years are otherwise fitted to their months.
    const auto s = screen({ordinary_record(1985),
                           ordinary_record(1986),
                           record_of(1987, with_month(with_month(ordinary_months, 3, ""), 4, ""), "68.60"),
                           ordinary_record(1988),
                           record_of(1989, with_month(ordinary_months, 6, "-999.00"), ""),
                           ordinary_record(1992)});
    EXPECT_EQ(text_of(*s),
              "Screening\n"
              "  blank month fields: 1987 Mar, Apr (read as 0; record 3)\n"
              "  sentinel month: 1989 Jun -999.00 (record 5)\n"
              "  missing years: 1990-1991 (2)\n");
}

struct GaugeRow {
    const char* file;
    std::size_t records;
    std::vector<std::int32_t> missing;
};

TEST(Screening, PublishedGaugeRecords) {
    const fs::path folder = KOLV_REALDATA_DIR;
    // The gauge records are optional: without SOURCES.md in the folder the test is skipped and
    // does not fail.
    if (!fs::exists(folder / "SOURCES.md")) GTEST_SKIP() << "no gauge records at " << folder;
    const GaugeRow rows[] = {
        {"columbia.dat", 135, {}},
        {"merced.dat", 98, {}},
        {"stjohn.dat", 88, {}},
        {"ngaruroro.dat", 30, {1966, 1978, 1979, 1983, 1984, 1987, 1988}},
        {"cauquenes.dat",
         23,
         {1981, 1982, 1983, 1984, 1986, 1991, 1992, 1995, 1998, 2006, 2008, 2009, 2011, 2014, 2015, 2017}},
        {"ray.dat", 28, {1982, 1985, 1987, 1988, 1989, 1990, 1992}},
    };
    for (const GaugeRow& row : rows) {
        const std::vector<std::string> lines = lines_of(test_support::read_file(folder / row.file));
        // The number of records is checked first, so that a shortened file is not mistaken for one
        // with other missing years.
        ASSERT_EQ(lines.size(), row.records) << row.file;
        const auto s = screen(lines);
        // Only the dropped years: no blank, cut, negative or sentinel month,
        // and every total column agrees with the computed total.
        json expected = json::object();
        // The key is added only when years are missing, because findings_in leaves out empty
        // arrays and an expected empty list would not match.
        if (!row.missing.empty()) expected["missing_years"] = row.missing;
        EXPECT_EQ(findings_in(*s), expected) << row.file;
        EXPECT_EQ(s->missing_year_count, static_cast<std::int32_t>(row.missing.size())) << row.file;
    }
}

TEST(Screening, RayDryMonthsAreMeasuredZeros) {
    const fs::path folder = KOLV_REALDATA_DIR;
    if (!fs::exists(folder / "ray.dat")) GTEST_SKIP() << "no gauge records at " << folder;
    const DecodedFile file = decode(lines_of(test_support::read_file(folder / "ray.dat")));
    int zero_months = 0;
    for (const auto& flows : file.flows) {
        // Comparing exactly with 0 is right here, as a field of zeros is read as exactly 0, and a
        // negative zero compares equal as well.
        for (const float flow : flows) zero_months += flow == 0.0F ? 1 : 0;
    }
    EXPECT_EQ(zero_months, 19);
    const auto s = screen(file.lines);
    // None of these counts can be negative, so a sum of 0 means that all four lists are empty: the
    // 19 zeros are taken as measured and not as blank.
    EXPECT_EQ(s->blank_months.listed + s->zero_totals.listed + s->negative_months.listed + s->sentinel_months.listed,
              0);
}

}  // namespace
}  // namespace kolv::report
