// Screening of a flow file: what a careful hydrologist checks before trusting
// its ranking. A blank month field, a short line and a missing-value sentinel
// all read as plausible numbers and move a year towards the dry end; gaps,
// repeats, copied years and hand-edited totals say the record was put
// together by hand, and totals in rising order say it is a ranked file.
// Screening only looks: it never changes a value, a total or a rank.
//
// Use, per flow file: begin_screening, screen_record for each record in file
// order, finish_screening; the Screening is then a plain value that says
// what was found, in which records, and how to write it.
// Findings live in fixed storage; each kind keeps the first
// screening_list_capacity findings in file order and counts the rest.
//
// The text section, for a file with a blank field, a sentinel and a gap:
//   Screening
//     blank month fields: 1987 Mar, Apr (read as 0; record 3)
//     sentinel month: 1989 Jun -999.00 (record 5)
//     missing years: 1990-1991
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "report/screened_record.h"

namespace kolv::report {

inline constexpr std::int32_t screening_list_capacity = 200;

// The kinds of finding, in the order the text lists them. A script names
// them to --allow by the JSON key with hyphens: "missing-years".
enum class FindingKind : std::uint8_t {
    blank_months,
    short_records,
    negative_months,
    sentinel_months,
    repeated_years,
    copied_years,
    out_of_order_years,
    looks_ranked,
    missing_years,
    zero_totals,
    total_column_mismatches,
    unreadable_total_columns,
    carriage_return_lines,
};
inline constexpr std::int32_t finding_kind_count = 13;

// A set of kinds: kind k is bit k.
using KindSet = std::uint32_t;
constexpr KindSet kind_bit(FindingKind kind) noexcept { return KindSet{1} << static_cast<unsigned>(kind); }

// "missing-years" for FindingKind::missing_years; false for no kind's name.
std::string_view finding_kind_name(FindingKind kind) noexcept;
bool finding_kind_named(std::string_view name, FindingKind& kind) noexcept;

// The first findings of one kind, in file order, and how many did not fit.
template <typename Finding>
struct FindingList {
    Finding items[screening_list_capacity];
    std::int32_t listed;
    std::int32_t not_listed;
};

// A field's text as written, blanks at both ends removed; bytes that are not
// printable ASCII are shown as "?", so that neither a terminal nor JSON sees
// them raw.
struct FieldText {
    char characters[9];
    std::uint8_t length;
};

// Month k is bit k - 1.
struct BlankMonths {
    std::int32_t record;
    std::int16_t year;
    std::uint16_t months;
};

// A record shorter than 104 columns: months first_cut_month..12 did not stand
// whole in it and were read as blanks where they were missing.
struct ShortRecord {
    std::int32_t record;
    std::int16_t year;
    std::int16_t length;
    std::int8_t first_cut_month;
};

// One month of one record; `sentinel` indexes screening_sentinels, or is -1.
struct MonthFinding {
    std::int32_t record;
    std::int16_t year;
    std::int8_t month;
    std::int8_t sentinel;
    FieldText text;
};

struct RepeatedYear {
    std::int32_t record;
    std::int16_t year;
    std::int32_t first_record;  // 0 when it lies beyond the records kept for this (past kolv's 200)
};

// A record whose twelve months are those of an earlier record of another year.
struct CopiedYear {
    std::int32_t record;
    std::int16_t year;
    std::int32_t first_record;
    std::int16_t first_year;
};

// A file that looks like a ranked file rather than a flow file: its totals
// rise with its records while its years do not, or its name ends in .KLV.
struct LooksRanked {
    bool by_totals;
    bool by_name;
    std::int32_t out_of_order;  // records whose year is below the one before
};

struct YearOutOfOrder {
    std::int32_t record;
    std::int16_t year;
    std::int16_t previous_year;  // the year of the record before it
};

struct YearRange {
    std::int16_t first;
    std::int16_t last;
};

struct YearOfRecord {
    std::int32_t record;
    std::int16_t year;
};

// Columns 106-114 of a record; `computed` is kolv's total of its months.
struct TotalColumn {
    std::int32_t record;
    std::int16_t year;
    FieldText column;
    float computed;
};

// A record whose line runs on past a carriage return to more than 115
// columns: kolv reads the record up to the carriage return and skips the
// rest of the line, so a file with CR-only line ends reads as one record.
struct CarriageReturnLine {
    std::int32_t record;
    std::int16_t year;
    std::int64_t length;  // the line's columns, carriage returns counted
};

// The missing-value sentinels, as a hydrologist writes them.
struct Sentinel {
    const char* text;
    float value;
};
inline constexpr Sentinel screening_sentinels[] = {
    {"-9999", -9999.0F},
    {"-999", -999.0F},
    {"-99.99", -99.99F},
    {"-99", -99.0F},
    {"-9.99", -9.99F},
    {"9999.99", 9999.99F},
};

struct Screening {
    FindingList<BlankMonths> blank_months;
    FindingList<ShortRecord> short_records;
    FindingList<MonthFinding> negative_months;  // sentinels are listed as sentinels only
    FindingList<MonthFinding> sentinel_months;
    FindingList<RepeatedYear> repeated_years;
    FindingList<CopiedYear> copied_years;
    FindingList<YearOutOfOrder> out_of_order_years;  // empty when the order of totals explains them
    FindingList<LooksRanked> looks_ranked;
    FindingList<YearRange> missing_years;  // not_listed counts years, not ranges
    std::int32_t missing_year_count;
    FindingList<YearOfRecord> zero_totals;
    FindingList<TotalColumn> total_column_mismatches;
    FindingList<TotalColumn> unreadable_total_columns;
    FindingList<CarriageReturnLine> carriage_return_lines;
    std::int16_t incomplete_water_years[2 * screening_list_capacity];  // left out by the report, ascending
    std::int32_t incomplete_water_year_count;

    // The kinds found in each of the first records, for a report that
    // leaves out the years whose values are wrong.
    KindSet record_kinds[screening_list_capacity];
    // The months of each of the first records found blank, cut off, sentinel
    // or negative, for the monthly tables: bit k - 1 for month k.
    std::uint16_t flagged_months[screening_list_capacity];

    // What the next record is compared with.
    std::uint64_t years_seen[65536 / 64];               // bit y + 32768
    std::int16_t first_years[screening_list_capacity];  // the years of the first records, in file order
    std::int32_t records;
    std::int16_t previous_year;
    std::int16_t lowest_year;
    std::int16_t highest_year;
    // Whether the totals so far never fell (NaN only at the end) and rose once.
    float previous_total;
    bool totals_never_fall;
    bool totals_rose;
    // The months of the first records, found again by a hash of their bits.
    float kept_flows[screening_list_capacity][12];
    std::int16_t copy_slots[512];  // record index + 1, 0 for none
};

void begin_screening(Screening& s) noexcept;

// Blank and cut-off month fields, negative and sentinel months, repeated,
// copied and out-of-order years, a zero total, a total column that
// disagrees with the computed total or is not a number, a line that runs
// on past a carriage return.
void screen_record(Screening& s, const ScreenedRecord& record) noexcept;

// The gaps between the lowest and the highest year, whether the file looks
// like a ranked file (by its order or by `name`), and the water years the
// report left out (none without --year-start).
void finish_screening(Screening& s,
                      std::string_view name,
                      const std::int16_t* incomplete_water_years,
                      std::int32_t incomplete_count) noexcept;

// The kinds found anywhere in the file, and in record `number` (1-based).
KindSet found_kinds(const Screening& s) noexcept;
KindSet kinds_of_record(const Screening& s, std::int32_t number) noexcept;

// The months of record `record` (1-based) that a finding names: blank, cut
// off by a short record, a sentinel, negative. Bit k - 1 is month k; 0 for
// a record beyond the table.
std::uint16_t flagged_months(const Screening& s, std::int32_t record) noexcept;

// Whether any finding was made. The incomplete water years alone are not a
// finding: the two ends of every record cut one off, and those cut by a gap
// come with the gap.
bool has_findings(const Screening& s) noexcept;

// The text section: "Screening", then one line per finding grouped by kind,
// or "  no findings"; no line is wider than 80 columns. Appends to `out`.
void write_screening_text(const Screening& s, std::string& out);

// One array per kind, the incomplete water years and their count, and how
// many findings of each kind were not listed.
nlohmann::json screening_json(const Screening& s);

}  // namespace kolv::report
