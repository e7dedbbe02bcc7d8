// One line of the ranked file: the year, the twelve monthly values and the
// total, in the flow file's columns.
#include "ranking/ranking.h"
#include "recordio/recordio.h"

namespace kolv {
namespace {

constexpr std::int32_t ranked_unit = 3;

// A 7-column field holds 9999.99 with two decimals and 99999.9 with one.
constexpr float precision_threshold = 10000.0F;

class FormatText {
public:
    explicit FormatText(char (&out)[record_format_capacity]) : out_(out) {}
    void append(std::string_view piece) {
        for (const char c : piece) out_[length_++] = c;
    }
    void append(char c) { out_[length_++] = c; }
    std::size_t length() const { return length_; }

private:
    char (&out_)[record_format_capacity];
    std::size_t length_ = 0;
};

}  // namespace

std::size_t compose_record_format(const float (&flows)[months], char (&format)[record_format_capacity]) noexcept {
    // Step 1: one or two decimals per month. A NaN is not "<=": one decimal,
    // which writes it the same way.
    char precision_digits[months];
    for (std::size_t k = 0; k < months; ++k) precision_digits[k] = flows[k] <= precision_threshold ? '2' : '1';
    // Step 2: the text, one group per month.
    FormatText text(format);
    text.append("(4X,I4,1X,");
    for (std::size_t k = 0; k < months; ++k) {
        text.append("(F7.");
        text.append(precision_digits[k]);
        text.append(",1X)");
        if (k + 1 < months) text.append(',');
    }
    text.append(",F9.2)");
    return text.length();
}

void write_ranked_line(const year_table& table, std::int32_t index, float total, Here called_from) {
    const recordio::RoutineScope scope(called_from);
    static char record_format[record_format_capacity];
    const std::size_t length = compose_record_format(table.flows[index], record_format);
    recordio::OutputItem items[1 + months + 1] = {recordio::output_item(table.years[index])};
    for (std::size_t k = 0; k < months; ++k) items[1 + k] = recordio::output_item(table.flows[index][k]);
    items[1 + months] = recordio::output_item(total);
    recordio::write_formatted(ranked_unit, std::string_view(record_format, length), items);
}

}  // namespace kolv
