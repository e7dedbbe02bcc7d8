// The unit table and the framing of records in files, used by the
// statements. Each function reports its condition as a value; the outcome
// rule is applied by the statement that called it.
#pragma once

#include <cstdint>
#include <string_view>

#include "recordio/recordio.h"

namespace recordio {

// The condition a unit operation met: `code` 0, -1 (end of file), 1 with
// the platform's error number and operation label, or a layer condition.
struct UnitCondition {
    std::int32_t code = 0;
    int error_number = 0;
    std::string_view label;
    constexpr bool ok() const { return code == 0; }
};

// A record as read: its first characters (at most unit_buffer_size), and
// whether the record goes on past that window.
struct RecordView {
    std::string_view characters;
    bool goes_on = false;
};

// --- names
// The name normalised: trailing blanks removed, NUL-terminated in `out`.
enum class NameKind : std::uint8_t { none, valid, invalid };
NameKind normalise_name(std::string_view typed, char (&out)[file_name_length + 1]) noexcept;

// --- the table
Unit* find_unit(std::int32_t number) noexcept;  // connected units only

UnitCondition connect_unit(const OpenRequest& request) noexcept;
UnitCondition connect_unit_at_path(std::int32_t number, const char* path, std::string_view status) noexcept;
UnitCondition connect_unit_on_handle(std::int32_t number, int handle) noexcept;
UnitCondition disconnect_unit(Unit& unit) noexcept;

// --- records
// A byte-order mark (EF BB BF) at the very start of a file is not part of
// its first record.
UnitCondition next_record(Unit& unit, RecordView& record) noexcept;
UnitCondition skip_record_rest(Unit& unit) noexcept;
UnitCondition put_record(Unit& unit, std::string_view characters) noexcept;

// Closes every file unit in increasing unit order; stops at the first one
// that fails, which is then no longer connected, and reports it in
// `failed_unit`. After a diagnostic (`abandon_replacements`), a file being
// replaced keeps its old contents: what was written may be only part of it.
UnitCondition close_all_units(std::int32_t& failed_unit, bool abandon_replacements = false) noexcept;

}  // namespace recordio
