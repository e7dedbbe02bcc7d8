// Pieces of the formatted statements that tests reach directly.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "recordio/recordio.h"

namespace recordio {

inline constexpr std::size_t output_record_capacity = unit_buffer_size;

// The record being assembled by one write statement. Its buffer is all
// blanks when a record starts: only the columns the previous record wrote are
// blanked again, so the columns a move passes over need no work.
struct OutputRecord {
    char buffer[output_record_capacity] = {};
    std::size_t last_column = 0;                   // columns written so far (the record's length)
    std::size_t written = output_record_capacity;  // columns that may not be blank; at first, all
};

// Lays out the items under `format` into `record`. Returns 0, or the
// condition met (58: no descriptor for an item or a descriptor of the wrong
// kind; 66: the record would exceed its capacity).
std::int32_t assemble_record(std::string_view format, std::span<const OutputItem> items, OutputRecord& record) noexcept;

}  // namespace recordio

namespace recordio {

// What editing one input record met.
struct DecodeResult {
    std::int32_t code = 0;         // 0, 58, 66, 171, 173 or 176
    std::size_t items_edited = 0;  // items assigned before the condition
    std::uint32_t column = 0;      // 173: characters of the record before the invalid one
    char character = ' ';          // 173: the invalid character
    char field[256] = {};          // 171, 176: the field's w characters
    std::uint32_t field_length = 0;
};

// Edits the items from `record` under `format`, in order. Columns beyond
// the record read as blanks. Stops at the first condition; the items edited
// before it keep their new values. When `window_full`, the record goes on
// beyond the characters given, and a field that reaches past them is
// condition 66 rather than a field of blanks that are not there.
void decode_record(std::string_view record,
                   std::string_view format,
                   std::span<const InputItem> items,
                   DecodeResult& result,
                   bool window_full = false) noexcept;

}  // namespace recordio
