#include "recordio/output_edit.h"

namespace recordio {

DecimalDigits to_decimal_digits(float /*x*/, std::int32_t /*d*/) noexcept { return {}; }
void edit_real_output(float /*x*/, std::uint32_t /*d*/, std::span<char> field) noexcept {
    for (char& c : field) c = '*';
}
void edit_integer_output(std::int16_t /*v*/, std::span<char> field) noexcept {
    for (char& c : field) c = '*';
}

}  // namespace recordio
