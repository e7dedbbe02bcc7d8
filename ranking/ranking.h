// kolv: ranks the years of a monthly streamflow file by their annual totals.
//
// The dialogue asks for flow files one after another; for each one the year
// table is filled from the file, the annual totals are ranked from the lowest
// to the highest, and the ranked file NAME.KLV is written line by line in the
// flow file's own columns. Everything lives in fixed storage for the whole
// run; nothing is allocated per file or per record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "recordio/recordio.h"

namespace kolv {

inline constexpr std::int32_t max_years = 200;
inline constexpr std::size_t months = 12;
inline constexpr std::size_t name_length = 25;

// One flow file, in input order. Entry n of the dialogue is index n - 1.
struct year_table {
    std::int16_t years[max_years];
    float flows[max_years][months];
    float totals[max_years];
    float sorted_totals[max_years];   // the totals that are numbers, ascending, from entry 1 on
    std::int16_t pending[max_years];  // 1 until the entry's ranked line is written
    std::int32_t record_count;        // entries filled from the current flow file
};

using Here = recordio::Here;

// The whole dialogue, from the banner to the stop. Never returns: the run
// ends through a stop or a diagnostic.
[[noreturn]] void run_dialogue(Here called_from = Here::current());

// The ranked file's name: the typed name up to its first ".", then ".KLV",
// cut or blank padded to 25 characters.
//   "flow.dat"            -> "flow.KLV" + 17 blanks
//   "flow" or "..\flow"   -> ".KLV" + 21 blanks
//   "old.set\flow.dat"    -> "old.KLV" + 18 blanks
void derive_output_name(const char (&input_name)[name_length], char (&output_name)[name_length]) noexcept;

// Reads every record of unit 1 into the table and computes the totals.
// More than max_years records end the run with a diagnostic.
void read_flow_file(year_table& table, Here called_from = Here::current());

// The units the flow file and the ranked file are read and written on.
inline constexpr std::int32_t flow_file_unit = 1;
inline constexpr std::int32_t ranked_file_unit = 3;

// What a flow file beyond the table is told: ranking only the first 200
// years would give a wrong ranking without a word.
static_assert(max_years == 200, "the text names the limit");
inline constexpr std::string_view too_many_records_text = "The flow file has more than 200 records (unit= 1).";

// Reads the next record of unit 1 into entry `index` with both branches
// declared, and on completion computes its total. For a caller that goes on
// after a bad record: the condition comes back instead of ending the run.
recordio::IoOutcome read_flow_entry(year_table& table, std::int32_t index, Here called_from = Here::current());

// The annual total: the double-precision sum of the twelve values from +0.0
// in month order, rounded once to a 32-bit float. A total that is not a
// number is the first NaN month's, or the default NaN (written -NaN) where
// infinities of opposite signs meet, whatever the compiler does.
float annual_total(const float (&flows)[months]) noexcept;

// Ranks the entries by total and writes one line per entry to unit 3,
// lowest total first, equal totals in input order, totals that are not a
// number last in input order.
void rank_and_write(year_table& table, Here called_from = Here::current());

// The same with the write statements' branches declared: the first line that
// fails ends the writing and its outcome comes back.
recordio::IoOutcome rank_and_write(year_table& table, recordio::Branches branches, Here called_from = Here::current());

// The order rank_and_write writes the entries in, without writing them:
// `order` receives the entry indices, lowest total first, equal totals in
// input order, totals that are not a number last in input order. Returns the
// number of entries whose total is a number (they come first); for those,
// sorted_totals[i] is the total that selected entry order[i], the one its
// line is written with (equal to the entry's own, but for the sign of a zero).
std::int32_t rank_entries(year_table& table, std::int32_t (&order)[max_years]) noexcept;

// The first entry, in input order, still pending with exactly this total;
// the total is a pending entry's (a number).
std::int32_t first_pending_with_total(const year_table& table, float total) noexcept;

// Fast path: the same entry as first_pending_with_total, for every table.
std::int32_t first_pending_with_total_fast_path(const year_table& table, float total) noexcept;

// Shell sort with gaps that are powers of two, ascending, in place.
void ssort(float* values, std::int32_t count) noexcept;

// Its first gap: 2 to the power trunc(float(ln N) / ln 2); 1 for N = 0.
std::int32_t ssort_first_gap(std::int32_t count) noexcept;

// The format text of one ranked line: one decimal for a month above 10000.0,
// two otherwise. Returns its length; `format` holds at least
// record_format_capacity characters.
inline constexpr std::size_t record_format_capacity = 136;
std::size_t compose_record_format(const float (&flows)[months], char (&format)[record_format_capacity]) noexcept;

// Writes the ranked line of entry `index` with the total that selected it.
void write_ranked_line(const year_table& table, std::int32_t index, float total, Here called_from = Here::current());

// The same with branches: a failure the error branch declares comes back.
recordio::IoOutcome write_ranked_line(const year_table& table,
                                      std::int32_t index,
                                      float total,
                                      recordio::Branches branches,
                                      Here called_from = Here::current());

// The total's field of a ranked line (columns 106-114), edited as the line
// edits it: nine characters, right-justified, asterisks when it does not fit.
inline constexpr std::size_t total_field_width = 9;
void edit_ranked_total(float total, char (&text)[total_field_width]) noexcept;

}  // namespace kolv
