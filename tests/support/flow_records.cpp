/*
 * Builds fixed-column record text by padding on the left, with the integer form passing through
 * the text form.
 */
#include "support/flow_records.h"

namespace test_support {

std::string right_justified(std::string_view text, std::size_t width) {
    // The test comes before the subtraction because an unsigned difference would wrap for a longer
    // text.
    std::string field(text.size() < width ? width - text.size() : 0, ' ');
    field += text;
    return field;
}

std::string flow_record(std::string_view year, const std::vector<std::string>& months) {
    std::string line = "    " + right_justified(year, 4);
    for (const std::string& month : months) line += " " + right_justified(month, 7);
    return line;
}

std::string flow_record(int year, const std::vector<std::string>& months) {
    return flow_record(std::to_string(year), months);
}

}  // namespace test_support
