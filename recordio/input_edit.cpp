#include "recordio/input_edit.h"

namespace recordio {

FieldCondition read_integer_field(std::string_view /*field*/, std::int16_t& /*value*/) noexcept { return {173, 0}; }
FieldCondition read_real_field(std::string_view /*field*/, std::uint32_t /*d*/, float& /*value*/) noexcept { return {173, 0}; }
std::int32_t convert_digit_buffer(const DigitBuffer& /*buffer*/, float& /*value*/) noexcept { return 176; }
void read_character_field(std::string_view /*present*/, std::uint32_t /*w*/, std::span<char> /*item*/) noexcept {}

}  // namespace recordio
