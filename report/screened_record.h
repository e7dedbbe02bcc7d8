// One record of a flow file as it was read, for the checks that look at
// records before anyone trusts their ranking.
#pragma once

#include <cstdint>
#include <string_view>

namespace kolv::report {
// What screening is told of one record, in file order.
struct ScreenedRecord {
    std::int32_t number;       // 1-based record number in the flow file
    std::string_view text;     // the record's characters as read, without the line end
    std::int16_t year;         // as kolv decoded it
    const float (*flows)[12];  // as kolv decoded them (pointer to the twelve months)
    std::uint64_t rest = 0;    // bytes of its line after the record, before the line feed (its carriage return first)
};
}  // namespace kolv::report
