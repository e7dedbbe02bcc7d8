// The unit table, the first use of a file, and the framing of records.
//
// A unit holds one 8192-byte block of its file. Reading slides the block
// forward from the record being read, so a record may cross any number of
// block boundaries; writing fills the block and writes it out only when it is
// full, when the unit is closed or when the program ends. Only the bytes of
// records ever leave the buffer, so it is never cleared between blocks.
//
// A file that can be positioned is read and written at offsets; one that
// cannot (a FIFO, a pipe, a terminal) is read and written in order and never
// cut. A file written while another unit has it open for reading (a flow
// file that is its own ranked file) is written to a new file beside it that
// replaces it at the close, so that a failure part-way leaves it whole.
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

// The paths of a file being replaced and of its new file, by slot of the
// table. Apart from the units, which start with values other than zero, so
// that they take no room in the program's file and no page until used.
struct ReplacementPaths {
    char replaced[platform::path_capacity] = {};  // symbolic links followed
    char created[platform::path_capacity] = {};
};
constinit ReplacementPaths replacement_paths[max_file_units];

ReplacementPaths& paths_of(const Unit& unit) {
    return replacement_paths[static_cast<std::size_t>(&unit - std::begin(unit_table))];
}

constexpr std::string_view label_create_file = "CreateFile";
constexpr std::string_view label_read_file = "ReadFile";
constexpr std::string_view label_write_file = "WriteFile";
constexpr std::string_view label_set_file_pointer = "SetFilePointer";
constexpr std::string_view label_set_end_of_file = "SetEndOfFile";
constexpr std::string_view label_close_handle = "CloseHandle";
constexpr std::string_view label_open = "open";
constexpr std::string_view label_lock_file = "LockFile";
constexpr std::string_view label_set_attributes = "SetFileAttributes";
constexpr std::string_view label_move_file = "MoveFile";
constexpr std::string_view label_flush_file = "FlushFileBuffers";
constexpr std::string_view label_delete_file = "DeleteFile";

// What the statement that puts a unit in use is about to do.
enum class Direction : std::uint8_t { reading, writing };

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

// Anything but a regular file (a FIFO, a device, a pipe named by
// /dev/stdin) is opened for the one direction it is used in: a FIFO opened
// for both would be its own writer and never end.
UnitCondition open_for(Unit& unit, Direction direction) {
    const bool reading = direction == Direction::reading;
    const platform::Result opened =
        platform::open_file(platform_name(unit), reading ? platform::Access::read_only : platform::Access::write_only);
    if (opened.failed()) return platform_failure(opened.error, label_create_file);
    unit.handle = static_cast<int>(opened.value);
    unit.writable = !reading;
    return {};
}

// Reading and writing, else reading only, else writing only.
UnitCondition open_regular_file(Unit& unit) {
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
    return {};
}

// A descriptor the process holds: a copy of it, read in order from where it
// stands, so that closing the unit leaves the descriptor open.
UnitCondition use_given_handle(Unit& unit) {
    const platform::Result copied = platform::copy_handle(unit.given_handle);
    if (copied.failed()) return platform_failure(copied.error, label_create_file);
    unit.handle = static_cast<int>(copied.value);
    unit.writable = false;
    const platform::HandleStatus status = platform::handle_status(unit.handle);
    unit.device = status.device;
    unit.in_order = true;
    unit.file_device = status.identity.device;
    unit.file_inode = status.identity.inode;
    return {};
}

// Opens the file and notes what it is: its kind, whether it can be
// positioned (else it is read and written in order), and which file it is.
UnitCondition open_platform_file(Unit& unit, Direction direction) {
    if (unit.given_handle >= 0) return use_given_handle(unit);
    const UnitCondition opened = unit.is_regular ? open_regular_file(unit) : open_for(unit, direction);
    if (!opened.ok()) return opened;
    const platform::HandleStatus status = platform::handle_status(unit.handle);
    unit.device = status.device;
    unit.in_order = !status.positionable;
    if (unit.writable && status.grants_no_write && !unit.in_order) reopen_read_only(unit);
    unit.file_device = status.identity.device;
    unit.file_inode = status.identity.inode;
    unit.replaced_mode = status.mode;
    unit.replaced_owner = status.owner;
    unit.replaced_group = status.group;
    return {};
}

// Another unit has the same file in use.
bool file_in_use_elsewhere(const Unit& unit) {
    return std::any_of(std::begin(unit_table), std::end(unit_table), [&unit](const Unit& other) {
        return &other != &unit && other.state == UnitState::in_use && other.file_device == unit.file_device &&
               other.file_inode == unit.file_inode;
    });
}

// A signal that ends the run while a file is being replaced leaves the
// original as it was; the new file goes too.
void remove_new_files() noexcept {
    for (const Unit& unit : unit_table) {
        if (unit.state == UnitState::in_use && unit.replacing) platform::remove_file(paths_of(unit).created);
    }
}

// The file stays open, locked and untouched; the records go to a new file
// beside it.
UnitCondition begin_replacement(Unit& unit) {
    platform::on_termination_signal(remove_new_files);
    // A name that is a symbolic link: the file it leads to is replaced.
    ReplacementPaths& paths = paths_of(unit);
    platform::resolve_name(platform_name(unit), paths.replaced);
    const platform::Result created = platform::create_file_beside(paths.replaced, paths.created);
    if (created.failed()) return platform_failure(created.error, label_create_file);
    unit.replaced_handle = unit.handle;
    unit.handle = static_cast<int>(created.value);
    unit.replacing = true;
    return {};
}

// A file written at positions is held under an exclusive lock from its first
// use to its close, so that two runs writing it do not interleave.
UnitCondition prepare_for_writing(Unit& unit) {
    if (unit.in_order) return {};
    if (const platform::Result locked = platform::lock_file(unit.handle); locked.failed()) {
        return platform_failure(locked.error, label_lock_file);
    }
    if (unit.device == DeviceKind::regular_file && unit.writable && file_in_use_elsewhere(unit)) {
        return begin_replacement(unit);
    }
    return {};
}

void release_handles(Unit& unit) {
    if (unit.handle >= 0) platform::close_file(unit.handle);
    if (unit.replaced_handle >= 0) platform::close_file(unit.replaced_handle);
    unit.handle = -1;
    unit.replaced_handle = -1;
}

UnitCondition begin_use(Unit& unit, Direction direction) {
    if (unit.is_directory) return layer_condition(condition::directory);
    unit.in_order = false;
    unit.replacing = false;
    unit.replaced_handle = -1;
    if (const UnitCondition opened = open_platform_file(unit, direction); !opened.ok()) {
        if (unit.handle >= 0) release_handles(unit);
        return opened;
    }
    if (direction == Direction::writing) {
        if (const UnitCondition prepared = prepare_for_writing(unit); !prepared.ok()) {
            release_handles(unit);
            return prepared;
        }
    }
    unit.block_offset = 0;
    unit.position = 0;
    unit.written_end = 0;
    unit.filled = 0;
    unit.at_end = false;
    unit.state = UnitState::in_use;
    return {};
}

UnitCondition ensure_in_use(Unit& unit, Direction direction) {
    return unit.state == UnitState::in_use ? UnitCondition{} : begin_use(unit, direction);
}

// --- writing

UnitCondition write_buffered_bytes(Unit& unit) {
    const auto count = static_cast<std::size_t>(unit.position - unit.block_offset);
    if (count == 0) return {};
    const platform::Result put = unit.in_order ? platform::write_stream(unit.handle, unit.buffer, count)
                                               : platform::write_at(unit.handle, unit.buffer, count, unit.block_offset);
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
    char* const into = unit.buffer + unit.filled;
    const std::size_t room = unit_buffer_size - unit.filled;
    const platform::Result got = unit.in_order
                                     ? platform::read_stream(unit.handle, into, room)
                                     : platform::read_at(unit.handle, into, room, unit.block_offset + unit.filled);
    if (got.failed()) return platform_failure(got.error, label_read_file);
    if (got.value == 0) unit.at_end = true;
    unit.filled += static_cast<std::uint32_t>(got.value);
    return {};
}

// A record that fills the window: the byte after it tells whether it ends
// there. It is read into the byte beyond the block.
UnitCondition look_past_window(Unit& unit) {
    char* const into = unit.buffer + unit.filled;
    const platform::Result got = unit.in_order
                                     ? platform::read_stream(unit.handle, into, 1)
                                     : platform::read_at(unit.handle, into, 1, unit.block_offset + unit.filled);
    if (got.failed()) return platform_failure(got.error, label_read_file);
    if (got.value == 0) unit.at_end = true;
    unit.filled += static_cast<std::uint32_t>(got.value);
    return {};
}

bool is_terminator(char c) { return c == '\r' || c == '\n'; }

// A byte-order mark stands only before the first record of a file.
UnitCondition skip_byte_order_mark(Unit& unit) {
    constexpr std::string_view mark = "\xEF\xBB\xBF";
    while (unit.filled < mark.size() && !unit.at_end) {
        if (const UnitCondition filled = fill_buffer(unit); !filled.ok()) return filled;
    }
    if (unit.filled >= mark.size() && std::string_view(unit.buffer, mark.size()) == mark) unit.position = mark.size();
    return {};
}

std::uint32_t skipped_count(std::uint64_t bytes) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, UINT32_MAX));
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

// A unit just connected: not open on the platform until its first
// statement, nothing written, no failure.
void mark_connected(Unit& unit) noexcept {
    unit.writable = false;
    unit.failed = false;
    unit.handle = -1;
    unit.last = LastStatement::open;
    unit.state = UnitState::connected;
}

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
    unit->given_handle = -1;
    unit->is_directory = entry.directory;
    // A file created here is a regular one.
    unit->is_regular = entry.regular || status == Status::new_file;
    mark_connected(*unit);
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

UnitCondition connect_unit_on_handle(std::int32_t number, int handle) noexcept {
    if (Unit* connected = find_unit(number)) {
        if (const UnitCondition closed = disconnect_unit(*connected); !closed.ok()) return closed;
    }
    Unit* unit = free_slot();
    if (unit == nullptr) return platform_failure(platform::too_many_files_error(), label_open);
    const platform::HandleStatus status = platform::handle_status(handle);
    unit->number = number;
    unit->name[0] = '\0';
    unit->path = nullptr;
    unit->given_handle = handle;
    unit->is_directory = status.directory;
    unit->is_regular = status.device == DeviceKind::regular_file;
    mark_connected(*unit);
    return {};
}

namespace {

// The new file takes the place of the one it replaces, with its owner (when
// the process may give it away; else it is the process's) and permission
// bits, once its bytes are on the disk; on any failure it is removed and the
// original stays as it was.
UnitCondition finish_replacement(Unit& unit, bool written_whole) {
    UnitCondition met{};
    bool keep = written_whole;
    if (keep) {
        static_cast<void>(platform::set_owner(unit.handle, unit.replaced_owner, unit.replaced_group));
        if (const platform::Result mode = platform::set_mode(unit.handle, unit.replaced_mode); mode.failed()) {
            met = platform_failure(mode.error, label_set_attributes);
            keep = false;
        }
    }
    if (keep) {
        if (const platform::Result synced = platform::sync_file(unit.handle); synced.failed()) {
            met = platform_failure(synced.error, label_flush_file);
            keep = false;
        }
    }
    const platform::Result closed = platform::close_file(unit.handle);
    unit.handle = -1;
    if (keep && closed.failed()) {
        met = platform_failure(closed.error, label_close_handle);
        keep = false;
    }
    if (keep) {
        if (const platform::Result moved = platform::rename_file(paths_of(unit).created, paths_of(unit).replaced);
            moved.failed()) {
            met = platform_failure(moved.error, label_move_file);
            keep = false;
        }
    }
    if (!keep) {
        const platform::Result removed = platform::remove_file(paths_of(unit).created);
        if (met.ok() && removed.failed()) met = platform_failure(removed.error, label_delete_file);
    }
    unit.replacing = false;
    return met;
}

UnitCondition close_unit_file(Unit& unit, bool abandon_replacement) {
    UnitCondition first_failure{};
    const auto note = [&first_failure](const UnitCondition& c) {
        if (first_failure.ok() && !c.ok()) first_failure = c;
    };
    if (unit.state == UnitState::in_use) {
        const bool written = unit.last == LastStatement::write && !unit.failed;
        if (written) note(write_buffered_bytes(unit));
        const bool cut_here = unit.device == DeviceKind::regular_file && unit.writable && !unit.in_order;
        if (written && first_failure.ok() && cut_here && !unit.replacing) {
            const platform::Result size = platform::file_size(unit.handle);
            if (size.failed()) {
                note(platform_failure(size.error, label_set_file_pointer));
            } else if (static_cast<std::uint64_t>(size.value) > unit.written_end) {
                const platform::Result cut = platform::cut_file(unit.handle, unit.written_end);
                if (cut.failed()) note(platform_failure(cut.error, label_set_end_of_file));
            }
        }
        if (unit.replacing) note(finish_replacement(unit, written && first_failure.ok() && !abandon_replacement));
        if (unit.handle >= 0) {
            const platform::Result closed = platform::close_file(unit.handle);
            if (closed.failed()) note(platform_failure(closed.error, label_close_handle));
        }
        // Closing the file replaced releases its lock, after it has been replaced.
        if (unit.replaced_handle >= 0) {
            const platform::Result closed = platform::close_file(unit.replaced_handle);
            if (closed.failed()) note(platform_failure(closed.error, label_close_handle));
        }
    }
    unit.state = UnitState::not_connected;
    unit.handle = -1;
    unit.replaced_handle = -1;
    unit.number = -1;
    return first_failure;
}

}  // namespace

UnitCondition disconnect_unit(Unit& unit) noexcept { return close_unit_file(unit, false); }

UnitCondition next_record(Unit& unit, RecordView& record) noexcept {
    if (const UnitCondition used = ensure_in_use(unit, Direction::reading); !used.ok()) return used;
    if (const UnitCondition turned = turn_to_reading(unit); !turned.ok()) return turned;
    const bool first_read = unit.last == LastStatement::open;
    unit.last = LastStatement::read;
    if (first_read) {
        if (const UnitCondition skipped = skip_byte_order_mark(unit); !skipped.ok()) return skipped;
    }
    for (;;) {
        const std::size_t start = buffer_index(unit);
        const std::size_t end = find_terminator(unit.buffer, start, unit.filled);
        const bool window_full = start == 0 && unit.filled == unit_buffer_size;
        if (end < unit.filled || unit.at_end || window_full) {
            if (start == unit.filled && unit.at_end) return end_of_file_reached;
            if (window_full && end == unit.filled && !unit.at_end) {
                if (const UnitCondition looked = look_past_window(unit); !looked.ok()) return looked;
            }
            record.characters = std::string_view(unit.buffer + start, end - start);
            record.goes_on = end == unit.filled ? !unit.at_end : !is_terminator(unit.buffer[end]);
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
    unit.rest_skipped = 0;
    if (left >= 1 && rest[0] == '\n') {
        unit.position += 1;
        return {};
    }
    if (left >= 2 && rest[0] == '\r' && rest[1] == '\n') {
        unit.position += 2;
        return {};
    }
    const std::uint64_t record_end = unit.position;
    for (;;) {
        const std::size_t start = buffer_index(unit);
        const void* line_feed = std::memchr(unit.buffer + start, '\n', unit.filled - start);
        if (line_feed != nullptr) {
            const auto index = static_cast<std::size_t>(static_cast<const char*>(line_feed) - unit.buffer);
            unit.position = unit.block_offset + index + 1;
            unit.rest_skipped = skipped_count(unit.position - 1 - record_end);
            return {};
        }
        unit.position = unit.block_offset + unit.filled;
        unit.rest_skipped = skipped_count(unit.position - record_end);
        if (unit.at_end) return {};
        if (const UnitCondition filled = fill_buffer(unit); !filled.ok()) return filled;
    }
}

UnitCondition put_record(Unit& unit, std::string_view characters) noexcept {
    if (const UnitCondition used = ensure_in_use(unit, Direction::writing); !used.ok()) return used;
    if (const UnitCondition turned = turn_to_writing(unit); !turned.ok()) return turned;
    unit.last = LastStatement::write;
    if (const UnitCondition put = append_record(unit, characters); !put.ok()) return put;
    unit.written_end = unit.position;
    return {};
}

UnitCondition close_all_units(std::int32_t& failed_unit, bool abandon_replacements) noexcept {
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
        if (const UnitCondition closed = close_unit_file(*lowest, abandon_replacements); !closed.ok()) return closed;
    }
}

}  // namespace recordio
