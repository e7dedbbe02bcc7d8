// The kind of device behind a descriptor, as the platform reports it and the
// units and the console use it. Its own header so that the platform and the
// chief header can both reach it without reaching each other.
#pragma once

#include <cstdint>

namespace recordio {

enum class DeviceKind : std::uint8_t { regular_file, terminal, pipe, other };

}  // namespace recordio
