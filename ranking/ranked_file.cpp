// One line of the ranked file: the year, the twelve monthly values and the
// total, in the flow file's columns.
#include <cstring>

#include "ranking/ranking.h"
#include "recordio/recordio.h"
#include "recordio/statement.h"

namespace kolv {
namespace {

// A 7-column field holds 9999.99 with two decimals and 99999.9 with one.
constexpr float precision_threshold = 10000.0F;

// The text of a line: "(4X,I4,1X,", twelve groups "(F7.d,1X)" separated by
// commas, ",F9.2)". It is composed once, at compile time, with a placeholder
// for each month's digit and the place of that digit noted; a line's text is
// this one with its twelve digits put in.
struct FormatTemplate {
    char text[record_format_capacity] = {};
    std::size_t length = 0;
    std::size_t digit_at[months] = {};

    constexpr void append(std::string_view piece) {
        for (const char c : piece) text[length++] = c;
    }
};

constexpr FormatTemplate compose_template() {
    FormatTemplate composed;
    composed.append("(4X,I4,1X,");
    for (std::size_t k = 0; k < months; ++k) {
        composed.append("(F7.");
        composed.digit_at[k] = composed.length;
        composed.append("?");
        composed.append(",1X)");
        if (k + 1 < months) composed.append(",");
    }
    composed.append(",F9.2)");
    return composed;
}

constexpr FormatTemplate record_template = compose_template();
static_assert(record_template.length == 135 && record_template.length <= record_format_capacity);

}  // namespace

std::size_t compose_record_format(const float (&flows)[months], char (&format)[record_format_capacity]) noexcept {
    // Step 1: one or two decimals per month. A NaN is not "<=": one decimal,
    // which writes it the same way.
    char precision_digits[months];
    for (std::size_t k = 0; k < months; ++k) precision_digits[k] = flows[k] <= precision_threshold ? '2' : '1';
    // Step 2: the text, one group per month.
    std::memcpy(format, record_template.text, record_template.length);
    for (std::size_t k = 0; k < months; ++k) format[record_template.digit_at[k]] = precision_digits[k];
    return record_template.length;
}

void write_ranked_line(const year_table& table, std::int32_t index, float total, Here called_from) {
    write_ranked_line(table, index, total, recordio::Branches::none, called_from);
}

recordio::IoOutcome write_ranked_line(
    const year_table& table, std::int32_t index, float total, recordio::Branches branches, Here called_from) {
    const recordio::RoutineScope scope(called_from);
    static char record_format[record_format_capacity];
    const std::size_t length = compose_record_format(table.flows[index], record_format);
    recordio::OutputItem items[1 + months + 1] = {recordio::output_item(table.years[index])};
    for (std::size_t k = 0; k < months; ++k) items[1 + k] = recordio::output_item(table.flows[index][k]);
    items[1 + months] = recordio::output_item(total);
    return recordio::write_formatted(ranked_file_unit, std::string_view(record_format, length), items, branches);
}

void edit_ranked_total(float total, char (&text)[total_field_width]) noexcept {
    // The line's last descriptor, alone.
    static constinit recordio::OutputRecord record;
    const recordio::OutputItem item = recordio::output_item(total);
    recordio::assemble_record("(F9.2)", std::span<const recordio::OutputItem>(&item, 1), record);
    std::memcpy(text, record.buffer, total_field_width);
}

}  // namespace kolv
