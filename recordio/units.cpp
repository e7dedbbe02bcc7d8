// The unit table, the first use of a file, and the framing of records.
//
// A unit holds one 8192-byte block of its file. Reading slides the block
// forward from the record being read, so a record may cross any number of
// block boundaries; writing fills the block and writes it out only when it is
// full, when the unit is closed or when the program ends. Only the bytes of
// records ever leave the buffer, so it is never cleared between blocks.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "recordio/platform.h"
#include "recordio/units.h"

namespace recordio {
namespace {

// Each flow file needs two units at once; a few more leave room for other
// callers of the layer.
constexpr std::size_t max_file_units = 6;
constinit Unit unit_table[max_file_units];

constexpr std::string_view label_create_file = "CreateFile";
constexpr std::string_view label_read_file = "ReadFile";
constexpr std::string_view label_write_file = "WriteFile";
constexpr std::string_view label_set_file_pointer = "SetFilePointer";
constexpr std::string_view label_set_end_of_file = "SetEndOfFile";
constexpr std::string_view label_close_handle = "CloseHandle";
constexpr std::string_view label_open = "open";

constexpr UnitCondition layer_condition(std::int32_t code) { return {code, 0, {}}; }
constexpr UnitCondition platform_failure(int error, std::string_view label) {
    return {condition::platform, error, label};
}
constexpr UnitCondition end_of_file_reached{condition::end_of_file, 0, {}};

bool same_status(std::string_view given, std::string_view wanted) {
    const std::size_t last = given.find_last_not_of(' ');
    const std::string_view trimmed =
        last == std::string_view::npos ? std::string_view{} : std::string_view(given.data(), last + 1);
    return std::equal(trimmed.begin(), trimmed.end(), wanted.begin(), wanted.end(), [](char a, char b) {
        return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
    });
}

enum class Status : std::uint8_t { old_file, new_file, unknown_file, invalid };

Status parse_status(std::string_view status) {
    if (same_status(status, "OLD")) return Status::old_file;
    if (same_status(status, "NEW")) return Status::new_file;
    if (same_status(status, "UNKNOWN")) return Status::unknown_file;
    return Status::invalid;
}

bool is_connected(const Unit& unit) { return unit.state != UnitState::not_connected; }

template <typename Wanted>
Unit* first_unit_where(Wanted wanted) {
    Unit* const end = std::end(unit_table);
    Unit* const found = std::find_if(std::begin(unit_table), end, wanted);
    return found == end ? nullptr : found;
}

Unit* free_slot() {
    return first_unit_where([](const Unit& unit) { return !is_connected(unit); });
}

// --- first use

const char* platform_name(const Unit& unit) { return unit.path != nullptr ? unit.path : unit.name; }

// A file the permission bits make read-only is used for reading only, also
// by a caller whom they would not stop.
void reopen_read_only(Unit& unit) {
    const platform::Result read_only = platform::open_file(platform_name(unit), platform::Access::read_only);
    if (read_only.failed()) return;
    platform::close_file(unit.handle);
    unit.handle = static_cast<int>(read_only.value);
    unit.writable = false;
}

// Reading and writing, else reading only, else writing only.
UnitCondition open_platform_file(Unit& unit) {
    platform::Result opened = platform::open_file(platform_name(unit), platform::Access::read_write);
    const int refusal = opened.error;
    unit.writable = true;
    if (opened.failed()) {
        opened = platform::open_file(platform_name(unit), platform::Access::read_only);
        unit.writable = false;
    }
    if (opened.failed()) {
        opened = platform::open_file(platform_name(unit), platform::Access::write_only);
        unit.writable = true;
    }
    if (opened.failed()) return platform_failure(refusal, label_create_file);
    unit.handle = static_cast<int>(opened.value);
    const platform::HandleStatus status = platform::handle_status(unit.handle);
    unit.device = status.device;
    if (unit.writable && status.grants_no_write) reopen_read_only(unit);
    return {};
}

UnitCondition begin_use(Unit& unit) {
    if (unit.is_directory) return layer_condition(condition::directory);
    if (const UnitCondition opened = open_platform_file(unit); !opened.ok()) return opened;
    unit.block_offset = 0;
    unit.position = 0;
    unit.written_end = 0;
    unit.filled = 0;
    unit.at_end = false;
    unit.state = UnitState::in_use;
    return {};
}

UnitCondition ensure_in_use(Unit& unit) { return unit.state == UnitState::in_use ? UnitCondition{} : begin_use(unit); }

// --- writing

UnitCondition write_buffered_bytes(Unit& unit) {
    const auto count = static_cast<std::size_t>(unit.position - unit.block_offset);
    if (count == 0) return {};
    const platform::Result put = platform::write_at(unit.handle, unit.buffer, count, unit.block_offset);
    if (put.failed()) {
        unit.failed = true;
        return platform_failure(put.error, label_write_file);
    }
    unit.block_offset = unit.position;
    return {};
}

UnitCondition append_bytes(Unit& unit, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto used = static_cast<std::size_t>(unit.position - unit.block_offset);
        const std::size_t room = unit_buffer_size - used;
        const std::size_t part = std::min(room, bytes.size());
        std::memcpy(unit.buffer + used, bytes.data(), part);
        unit.position += part;
        bytes.remove_prefix(part);
        if (part == room) {
            if (const UnitCondition flushed = write_buffered_bytes(unit); !flushed.ok()) return flushed;
        }
    }
    return {};
}

// A record and its terminator. Most records fit in the block's room with
// room to spare and are copied in one piece; the rest go byte run by byte
// run, writing each block as it fills.
UnitCondition append_record(Unit& unit, std::string_view characters) {
    constexpr std::string_view terminator = "\r\n";
    const auto used = static_cast<std::size_t>(unit.position - unit.block_offset);
    if (characters.size() + terminator.size() < unit_buffer_size - used) {
        char* const out = unit.buffer + used;
        std::memcpy(out, characters.data(), characters.size());
        std::memcpy(out + characters.size(), terminator.data(), terminator.size());
        unit.position += characters.size() + terminator.size();
        return {};
    }
    if (const UnitCondition put = append_bytes(unit, characters); !put.ok()) return put;
    return append_bytes(unit, terminator);
}

// Records written after records read (or the other way round) continue at
// the position: the block is taken up afresh from there.
UnitCondition turn_to_writing(Unit& unit) {
    if (unit.last == LastStatement::write) return {};
    unit.block_offset = unit.position;
    unit.filled = 0;
    return {};
}

UnitCondition turn_to_reading(Unit& unit) {
    if (unit.last != LastStatement::write) return {};
    if (const UnitCondition flushed = write_buffered_bytes(unit); !flushed.ok()) return flushed;
    unit.block_offset = unit.position;
    unit.filled = 0;
    unit.at_end = false;
    return {};
}

// --- reading

std::size_t buffer_index(const Unit& unit) { return static_cast<std::size_t>(unit.position - unit.block_offset); }

// Moves the unread bytes to the front of the buffer and reads more after
// them. Sets at_end when the platform reports the end of the file.
UnitCondition fill_buffer(Unit& unit) {
    const std::size_t start = buffer_index(unit);
    if (start > 0) {
        std::memmove(unit.buffer, unit.buffer + start, unit.filled - start);
        unit.filled -= static_cast<std::uint32_t>(start);
        unit.block_offset = unit.position;
    }
    const platform::Result got = platform::read_at(
        unit.handle, unit.buffer + unit.filled, unit_buffer_size - unit.filled, unit.block_offset + unit.filled);
    if (got.failed()) return platform_failure(got.error, label_read_file);
    if (got.value == 0) unit.at_end = true;
    unit.filled += static_cast<std::uint32_t>(got.value);
    return {};
}

// Index of the first carriage return or line feed in [from, to), or `to`.
std::size_t find_terminator(const char* bytes, std::size_t from, std::size_t to) {
    const void* line_feed = std::memchr(bytes + from, '\n', to - from);
    const std::size_t limit =
        line_feed == nullptr ? to : static_cast<std::size_t>(static_cast<const char*>(line_feed) - bytes);
    const void* carriage_return = std::memchr(bytes + from, '\r', limit - from);
    return carriage_return == nullptr ? limit
                                      : static_cast<std::size_t>(static_cast<const char*>(carriage_return) - bytes);
}

}  // namespace

Unit* find_unit(std::int32_t number) noexcept {
    return first_unit_where([number](const Unit& unit) { return is_connected(unit) && unit.number == number; });
}

namespace {

// The opening once the name is known: `name` as normalised, or a path of
// any length that the platform is given in its place.
UnitCondition connect_named(std::int32_t number, const char* name, const char* path, std::string_view status_text) {
    const char* const opened_name = path != nullptr ? path : name;
    // One connection per number: a unit opened again is closed first.
    if (Unit* connected = find_unit(number)) {
        if (const UnitCondition closed = disconnect_unit(*connected); !closed.ok()) return closed;
    }
    Unit* unit = free_slot();
    if (unit == nullptr) return platform_failure(platform::too_many_files_error(), label_open);

    const platform::EntryStatus entry = platform::entry_status(opened_name);
    Status status = parse_status(status_text);
    if (status == Status::unknown_file) status = entry.exists ? Status::old_file : Status::new_file;
    if (status == Status::invalid || (status == Status::old_file) != entry.exists) {
        return layer_condition(condition::status_mismatch);
    }
    if (status == Status::new_file) {
        if (const platform::Result created = platform::create_empty_file(opened_name); created.failed()) {
            return platform_failure(created.error, label_open);
        }
    }
    unit->number = number;
    std::memcpy(unit->name, name, std::strlen(name) + 1);
    unit->path = path;
    unit->is_directory = entry.directory;
    unit->writable = false;
    unit->failed = false;
    unit->handle = -1;
    unit->last = LastStatement::open;
    unit->state = UnitState::connected;
    return {};
}

}  // namespace

UnitCondition connect_unit(const OpenRequest& request) noexcept {
    char name[file_name_length + 1];
    if (normalise_name(request.name, name) != NameKind::valid) return layer_condition(condition::open_name);
    return connect_named(request.unit, name, nullptr, request.status);
}

UnitCondition connect_unit_at_path(std::int32_t number, const char* path, std::string_view status) noexcept {
    return connect_named(number, "", path, status);
}

UnitCondition disconnect_unit(Unit& unit) noexcept {
    UnitCondition first_failure{};
    const auto note = [&first_failure](const UnitCondition& c) {
        if (first_failure.ok() && !c.ok()) first_failure = c;
    };
    if (unit.state == UnitState::in_use) {
        const bool written = unit.last == LastStatement::write && !unit.failed;
        if (written) note(write_buffered_bytes(unit));
        if (written && first_failure.ok() && unit.device == DeviceKind::regular_file && unit.writable) {
            const platform::Result size = platform::file_size(unit.handle);
            if (size.failed()) {
                note(platform_failure(size.error, label_set_file_pointer));
            } else if (static_cast<std::uint64_t>(size.value) > unit.written_end) {
                const platform::Result cut = platform::cut_file(unit.handle, unit.written_end);
                if (cut.failed()) note(platform_failure(cut.error, label_set_end_of_file));
            }
        }
        const platform::Result closed = platform::close_file(unit.handle);
        if (closed.failed()) note(platform_failure(closed.error, label_close_handle));
    }
    unit.state = UnitState::not_connected;
    unit.handle = -1;
    unit.number = -1;
    return first_failure;
}

UnitCondition next_record(Unit& unit, RecordView& record) noexcept {
    if (const UnitCondition used = ensure_in_use(unit); !used.ok()) return used;
    if (const UnitCondition turned = turn_to_reading(unit); !turned.ok()) return turned;
    unit.last = LastStatement::read;
    for (;;) {
        const std::size_t start = buffer_index(unit);
        const std::size_t end = find_terminator(unit.buffer, start, unit.filled);
        const bool window_full = start == 0 && unit.filled == unit_buffer_size;
        if (end < unit.filled || unit.at_end || window_full) {
            if (start == unit.filled && unit.at_end) return end_of_file_reached;
            record.characters = std::string_view(unit.buffer + start, end - start);
            record.truncated = end == unit.filled && !unit.at_end;
            unit.position = unit.block_offset + end;
            return {};
        }
        if (const UnitCondition filled = fill_buffer(unit); !filled.ok()) return filled;
    }
}

UnitCondition skip_record_rest(Unit& unit) noexcept {
    // The usual case: the record was read to its end and its terminator,
    // a line feed or a carriage return and a line feed, is in the buffer.
    const std::size_t at = buffer_index(unit);
    const char* const rest = unit.buffer + at;
    const std::size_t left = unit.filled - at;
    if (left >= 1 && rest[0] == '\n') {
        unit.position += 1;
        return {};
    }
    if (left >= 2 && rest[0] == '\r' && rest[1] == '\n') {
        unit.position += 2;
        return {};
    }
    for (;;) {
        const std::size_t start = buffer_index(unit);
        const void* line_feed = std::memchr(unit.buffer + start, '\n', unit.filled - start);
        if (line_feed != nullptr) {
            const auto index = static_cast<std::size_t>(static_cast<const char*>(line_feed) - unit.buffer);
            unit.position = unit.block_offset + index + 1;
            return {};
        }
        unit.position = unit.block_offset + unit.filled;
        if (unit.at_end) return {};
        if (const UnitCondition filled = fill_buffer(unit); !filled.ok()) return filled;
    }
}

UnitCondition copy_record_rest(Unit& unit, void (*sink)(std::string_view) noexcept) noexcept {
    for (;;) {
        const std::size_t start = buffer_index(unit);
        const std::size_t end = find_terminator(unit.buffer, start, unit.filled);
        if (end > start) sink(std::string_view(unit.buffer + start, end - start));
        unit.position = unit.block_offset + end;
        if (end < unit.filled || unit.at_end) return {};
        if (const UnitCondition filled = fill_buffer(unit); !filled.ok()) return filled;
    }
}

UnitCondition put_record(Unit& unit, std::string_view characters) noexcept {
    if (const UnitCondition used = ensure_in_use(unit); !used.ok()) return used;
    if (const UnitCondition turned = turn_to_writing(unit); !turned.ok()) return turned;
    unit.last = LastStatement::write;
    if (const UnitCondition put = append_record(unit, characters); !put.ok()) return put;
    unit.written_end = unit.position;
    return {};
}

UnitCondition close_all_units(std::int32_t& failed_unit) noexcept {
    // Not connected sorts after every connected unit; among connected ones,
    // the lower number first.
    const auto before = [](const Unit& a, const Unit& b) {
        if (is_connected(a) != is_connected(b)) return is_connected(a);
        return a.number < b.number;
    };
    for (;;) {
        Unit* const lowest = std::min_element(std::begin(unit_table), std::end(unit_table), before);
        if (!is_connected(*lowest)) return {};
        failed_unit = lowest->number;
        if (const UnitCondition closed = disconnect_unit(*lowest); !closed.ok()) return closed;
    }
}

}  // namespace recordio
