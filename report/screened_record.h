// One record of a flow file as it was read, for the checks that look at
// records before anyone trusts their ranking.
#pragma once

#include <cstdint>
#include <string_view>

namespace kolv::report {
struct ScreenedRecord {
    std::int32_t number;          // 1-based record number in the flow file
    std::string_view text;        // the record's characters as read, without the line end
    std::int16_t year;            // as kolv decoded it
    const float (*flows)[12];     // as kolv decoded them
};
}  // namespace kolv::report
