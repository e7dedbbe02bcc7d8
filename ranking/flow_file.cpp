// Reading a flow file into the year table: one record per year, a year and
// twelve monthly values in fixed columns, until the end of the file.
#include <bit>
#include <cmath>

#include "ranking/ranking.h"
#include "recordio/recordio.h"

namespace kolv {
namespace {

// Columns 1-4 and the blank after each field are not read; the total in
// columns 106-114 is never reached, since the 13 items end the walk first.
constexpr std::string_view flow_record_format = "(4X,I4,1X,12(F7.2,1X),F9.2)";

// Where a record goes: its entry, or a scratch entry for a record beyond the
// table, which is read only to be reported.
struct RecordTargets {
    std::int16_t* year;
    float* flows;
};

recordio::IoOutcome read_flow_record(RecordTargets targets, recordio::Branches branches, Here here) {
    recordio::InputItem items[1 + months] = {recordio::input_item(*targets.year)};
    for (std::size_t k = 0; k < months; ++k) items[1 + k] = recordio::input_item(targets.flows[k]);
    return recordio::read_formatted(flow_file_unit, flow_record_format, items, branches, here);
}

// kolv's own reading: only the end of the file is handled, anything else
// ends the run with its diagnostic. False at the end of the file.
bool read_record_to_the_end(RecordTargets targets, Here here) {
    return read_flow_record(targets, recordio::Branches::end_of_file, here).kind != recordio::IoKind::end_of_file;
}

// Ranking only the first 200 years would give a wrong ranking without a word.
[[noreturn]] void report_too_many_records(Here here) {
    recordio::raise_program_diagnostic(8, too_many_records_text, here);
}

// The NaN of an addition of two infinities of opposite signs, fixed here:
// IEEE 754 leaves its sign to the machine.
constexpr double default_nan = std::bit_cast<double>(std::uint64_t{0xFFF8000000000000});

// Which NaN a sum of months is. IEEE 754 leaves open which NaN an addition
// involving NaNs gives, and a compiler may swap the operands, so it is
// decided here, month by month: a NaN month makes the sum that month's NaN,
// infinities of opposite signs make it default_nan, and once a NaN the sum
// stays that NaN.
double decided_nan(const float (&flows)[months]) {
    double sum = +0.0;
    for (const float value : flows) {
        const auto month = static_cast<double>(value);
        if (std::isnan(month)) return month;
        if (std::isinf(sum) && std::isinf(month) && std::signbit(sum) != std::signbit(month)) return default_nan;
        sum = sum + month;
    }
    return sum;
}

}  // namespace

float annual_total(const float (&flows)[months]) noexcept {
    double sum = +0.0;
    for (const float value : flows) {
        const auto month = static_cast<double>(value);
        sum = sum + month;
    }
    // A sum that is not a number met one on the way, and only which one is
    // left to decide.
    if (std::isnan(sum)) sum = decided_nan(flows);
    return static_cast<float>(sum);
}

void read_flow_file(year_table& table, Here called_from) {
    const recordio::RoutineScope scope(called_from);
    std::int32_t count = 0;
    for (;;) {
        if (count == max_years) {
            static std::int16_t scratch_year;
            static float scratch_flows[months];
            if (read_record_to_the_end({&scratch_year, scratch_flows}, Here::current())) {
                report_too_many_records(Here::current());
            }
            break;
        }
        if (!read_record_to_the_end({&table.years[count], table.flows[count]}, Here::current())) break;
        table.totals[count] = annual_total(table.flows[count]);
        ++count;
    }
    table.record_count = count;
}

recordio::IoOutcome read_flow_entry(year_table& table, std::int32_t index, Here called_from) {
    const recordio::RoutineScope scope(called_from);
    const recordio::IoOutcome outcome =
        read_flow_record({&table.years[index], table.flows[index]}, recordio::Branches::both, Here::current());
    if (outcome.kind == recordio::IoKind::completed) table.totals[index] = annual_total(table.flows[index]);
    return outcome;
}

}  // namespace kolv
