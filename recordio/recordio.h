// recordio: the record I/O layer beneath kolv.
//
// Units and files, console lines, format texts, formatted input and output
// editing, numbered diagnostics and the end of the program. Everything here is
// plain fixed-size data and free functions; nothing allocates.
//
// The outcome rule. Every statement (open_unit, close_unit, file_exists,
// read_formatted, write_formatted, read_console_line, write_console_line)
// declares the branches it handles itself. A condition with a declared branch
// comes back as an IoOutcome and writes nothing; any other condition never
// returns: the program ends with the condition's numbered diagnostic on
// standard error and the diagnostic's level as exit status. An error branch
// does not catch the end of a file and an end-of-file branch catches no error.
//
// Every statement takes the place of the call (Here), so that the
// diagnostic's location report names the statement that failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "recordio/device_kind.h"

#ifndef KOLV_FAST_PATHS
#define KOLV_FAST_PATHS 1
#endif

namespace recordio {

// False in a build with KOLV_FAST_PATHS=OFF: every fast path then gives way
// to the reference beside it, so that the suite can run on the references alone.
inline constexpr bool fast_paths_enabled = KOLV_FAST_PATHS != 0;

// ---------------------------------------------------------------------------
// Outcomes and conditions

enum class IoKind : std::uint8_t { completed, end_of_file, error };

// The outcome of a statement that declared at least one branch.
// code: 0 for completed, -1 for end_of_file, otherwise the condition number.
struct IoOutcome {
    IoKind kind = IoKind::completed;
    std::int32_t code = 0;
    friend constexpr bool operator==(IoOutcome, IoOutcome) = default;
};

inline constexpr IoOutcome io_completed{IoKind::completed, 0};
inline constexpr IoOutcome io_end_of_file{IoKind::end_of_file, -1};

// Which conditions a statement handles itself.
enum class Branches : std::uint8_t { none = 0, end_of_file = 1, error = 2, both = 3 };

constexpr bool declares(Branches declared, Branches wanted) {
    return (static_cast<unsigned>(declared) & static_cast<unsigned>(wanted)) != 0;
}

// Condition numbers; the same number is the IoOutcome code when a branch
// catches the condition and the diagnostic number when none does (but for
// platform failures: code 1, diagnostic 22).
namespace condition {
inline constexpr std::int32_t none = 0;
inline constexpr std::int32_t end_of_file = -1;
inline constexpr std::int32_t platform = 1;
inline constexpr std::int32_t directory = 72;
inline constexpr std::int32_t open_name = 102;
inline constexpr std::int32_t inquire_name = 103;
inline constexpr std::int32_t status_mismatch = 105;
inline constexpr std::int32_t integer_range = 171;
inline constexpr std::int32_t invalid_character = 173;
inline constexpr std::int32_t real_range = 176;
// Never met by kolv's own statements, whose texts and records always fit:
inline constexpr std::int32_t format_text = 58;      // no descriptor for an item, or a malformed text
inline constexpr std::int32_t record_too_long = 66;  // an output record beyond the record capacity
}  // namespace condition

// The conditions of one field of a record, which a diagnostic places by its column.
constexpr bool is_field_condition(std::int32_t code) {
    return code == condition::invalid_character || code == condition::real_range || code == condition::integer_range;
}

// ---------------------------------------------------------------------------
// Format texts

// A data edit descriptor as the walk hands it to the editing. Narrow
// fields keep a whole step small enough to come back in registers.
struct EditDescriptor {
    char kind = 0;          // 'I', 'F' or 'A', upper case whatever the text's case
    bool has_width = true;  // false only for A written without a width
    std::uint16_t w = 0;    // field width in columns, at most 65000
    std::uint8_t d = 0;     // digits after the point (F only), at most 255
    friend constexpr bool operator==(EditDescriptor, EditDescriptor) = default;
};

enum class FormatStepKind : std::uint8_t {
    move,       // an X: move `columns` to the right
    edit,       // `edit` is the next item's descriptor
    exhausted,  // the closing parenthesis of level 1 was reached
    malformed,  // the text breaks the format rules (never one of kolv's texts)
};

struct FormatStep {
    FormatStepKind kind = FormatStepKind::malformed;
    std::uint16_t columns = 0;  // a move: at most 32760
    EditDescriptor edit{};
    friend constexpr bool operator==(FormatStep, FormatStep) = default;
};
static_assert(sizeof(FormatStep) <= 16, "a step comes back in two registers");

inline constexpr int max_format_levels = 30;

// The place of a descriptor's d that is not a single digit of the text.
inline constexpr std::uint32_t no_lone_d = 0xFFFF'FFFF;

// One open group of the walk.
struct FormatLevel {
    std::int32_t count;     // walks still to go (level 1 has none)
    std::uint32_t restart;  // index just after the group's "("
};

// The state of one walk through a format text; one per statement. A walk
// that met a malformed text has no level open.
struct FormatScanner {
    std::string_view text;
    std::size_t position = 0;                // index of the next character to examine
    FormatLevel levels[max_format_levels];   // only the first `depth` are ever read
    int depth = 0;                           // levels open; level 1 is levels[0]
    std::uint32_t repeat = 0;                // repeat count just read; 0 when none is pending
    EditDescriptor current{};                // the last data descriptor read
    std::uint32_t current_remaining = 0;     // times it may still be handed out
    std::uint32_t current_d_at = no_lone_d;  // index of the current descriptor's d when it is one digit alone
};

// ---------------------------------------------------------------------------
// Units

inline constexpr std::size_t unit_buffer_size = 8192;
inline constexpr std::size_t file_name_length = 25;

enum class UnitState : std::uint8_t { not_connected, connected, in_use };
enum class LastStatement : std::uint8_t { none, open, read, write };

// The connection of a unit number to a file.
struct Unit {
    std::int32_t number = -1;
    UnitState state = UnitState::not_connected;
    char name[file_name_length + 1] = {};   // normalised at the opening, NUL-terminated
    const char* path = nullptr;             // a name of any length (open_unit_at_path), opened in place of name
    bool is_directory = false;              // noted at the opening
    bool is_regular = false;                // noted at the opening: a regular file
    DeviceKind device = DeviceKind::other;  // fixed at the first use
    bool writable = false;                  // opened for writing as well as reading
    int handle = -1;                        // the platform's descriptor while in use
    int given_handle = -1;  // a descriptor held by the process (open_unit_on_handle), read in place of a file
    std::uint32_t rest_skipped =
        0;  // bytes of the last record's line skipped after it, before its line feed (at most 2^32 - 1)
    std::uint64_t block_offset = 0;  // file offset of the buffer's first byte
    std::uint64_t position = 0;      // file offset of the next byte to read or write
    std::uint64_t written_end = 0;   // offset just after the last record written
    std::uint32_t filled = 0;        // bytes of the file held in the buffer (reading)
    LastStatement last = LastStatement::none;
    bool at_end = false;    // the platform reported the end while filling
    bool failed = false;    // a write failed: nothing more is written or cut
    bool in_order = false;  // the file cannot be positioned: read and written in order, never cut
    // Which file the unit uses (device and inode), noted at the first use.
    std::uint64_t file_device = 0;
    std::uint64_t file_inode = 0;
    // A file written while another unit reads it is written to a new file
    // beside it, which replaces it (with its permission bits) when the unit
    // is closed; until then the original is held open, locked, and untouched.
    bool replacing = false;
    int replaced_handle = -1;
    unsigned replaced_mode = 0;
    unsigned replaced_owner = 0;
    unsigned replaced_group = 0;
    // One byte past the block: enough to see whether a record that fills
    // the block ends right after it.
    char buffer[unit_buffer_size + 1] = {};
};

// Unit numbers of the console and the error stream.
inline constexpr std::int32_t error_unit = 0;
inline constexpr std::int32_t console_input_unit = 5;
inline constexpr std::int32_t console_output_unit = 6;

// What open_unit is given.
struct OpenRequest {
    std::int32_t unit = 0;
    std::string_view name;                // as typed: 25 characters, blank padded
    std::string_view status = "UNKNOWN";  // "OLD", "NEW" or "UNKNOWN"
    std::string_view carriage_control;    // empty or "LIST"
};

// ---------------------------------------------------------------------------
// Items of formatted statements

enum class ItemType : std::uint8_t { int16, float32, characters };

// A read target: storage that belongs to the caller.
struct InputItem {
    ItemType type = ItemType::int16;
    void* target = nullptr;
    std::size_t length = 0;  // characters only
};

constexpr InputItem input_item(std::int16_t& target) { return {ItemType::int16, &target, 0}; }
constexpr InputItem input_item(float& target) { return {ItemType::float32, &target, 0}; }
constexpr InputItem input_item(std::span<char> target) { return {ItemType::characters, target.data(), target.size()}; }

// A value to write.
struct OutputItem {
    ItemType type = ItemType::int16;
    std::int16_t integer = 0;
    float real = 0.0F;
};

constexpr OutputItem output_item(std::int16_t value) { return {ItemType::int16, value, 0.0F}; }
constexpr OutputItem output_item(float value) { return {ItemType::float32, 0, value}; }

// The place of a statement in the program's source: the routine, the file
// and the line. Taken at the call by a default argument, like
// std::source_location, which not every compiler kolv builds with provides.
struct Here {
    const char* file = "";
    const char* function = "";
    std::uint32_t line = 0;
    static constexpr Here current(const char* file = __builtin_FILE(),
                                  const char* function = __builtin_FUNCTION(),
                                  std::uint32_t line = __builtin_LINE()) noexcept {
        return {file, function, line};
    }
};

// ---------------------------------------------------------------------------
// Statements. Each one applies the outcome rule at its edge.

// Start-up: fixes the floating-point environment and the layer's settings.
// The arguments are ignored: the utility takes no options.
void start_up(int argc, char** argv);

// One list-directed console line of character items, joined with nothing
// between them. A write failure ends the program (diagnostic 22, unit 6).
void write_console_line(std::initializer_list<std::string_view> items, Here here = Here::current());

// Reads one console line into `target` under "(A25)": its first
// target.size() characters, blank padded. The end of console input ends the
// program (diagnostic 21). A platform failure returns error code 1 when the
// error branch is declared; three failures in a row end the program with
// diagnostic 22 on unit 5 (a persistent failure would otherwise loop for ever).
IoOutcome read_console_line(std::span<char> target, Branches branches, Here here = Here::current());

// True when an entry of that name exists, of any kind. All blanks: false.
// An invalid name ends the program with diagnostic 103 (no branch).
bool file_exists(std::string_view name, Here here = Here::current());

// Connects a unit to a named file; the file itself is opened at the first use.
IoOutcome open_unit(const OpenRequest& request, Branches branches, Here here = Here::current());

// Connects a unit to a file named by a path of any length, taken as it
// stands: no column rules, no blanks removed. The path must stay valid while
// the unit is connected. Status and conditions as open_unit's.
IoOutcome open_unit_at_path(
    std::int32_t unit, const char* path, std::string_view status, Branches branches, Here here = Here::current());

// Connects a unit, for reading, to a descriptor the process holds open
// (standard input): a copy of it is read in order from where it stands, and
// closing the unit leaves the descriptor itself open.
IoOutcome open_unit_on_handle(std::int32_t unit, int handle, Branches branches, Here here = Here::current());

// Writes what is buffered, cuts a written file after its last record and
// releases the unit.
IoOutcome close_unit(std::int32_t unit, Branches branches, Here here = Here::current());

// Reads one record under `format` into the items, in order.
IoOutcome read_formatted(std::int32_t unit,
                         std::string_view format,
                         std::span<const InputItem> items,
                         Branches branches,
                         Here here = Here::current());

// Writes one record under `format`; declares no branch.
void write_formatted(std::int32_t unit,
                     std::string_view format,
                     std::span<const OutputItem> items,
                     Here here = Here::current());

// The same with branches: a failure the error branch declares comes back.
IoOutcome write_formatted(std::int32_t unit,
                          std::string_view format,
                          std::span<const OutputItem> items,
                          Branches branches,
                          Here here = Here::current());

// The characters of the record that the last read statement on `unit` read
// (at most unit_buffer_size, without the terminator); valid until the next
// statement on that unit. Empty when none was read, or when read statements
// were not asked to keep them: keeping costs a copy of every record.
void keep_record_texts(bool keep);
std::string_view last_record_text(std::int32_t unit);
// How many bytes of its line, before the line feed, followed the last record
// read on `unit` and were skipped: more than its carriage return only when
// a carriage return not followed by a line feed ended the record.
std::uint64_t last_record_rest_skipped(std::int32_t unit);

// What the condition last caught by a declared error branch would have said
// as a diagnostic: its message line, case rule applied (no record lines, no
// location), and for a field that failed the column from 1 of the invalid
// character (173) or of the field (171, 176), else 0.
struct CaughtCondition {
    std::int32_t code = 0;
    std::uint32_t column = 0;
    char message[1024] = {};
    std::size_t length = 0;
    std::string_view text() const { return {message, length}; }
};
void describe_caught_condition(CaughtCondition& described);

// Ends the program with exit status 0, writing `text` to standard error
// first when one is given.
[[noreturn]] void stop_program(Here here = Here::current());
[[noreturn]] void stop_program(std::string_view text, Here here = Here::current());

// Closes every file unit, finishes the console and ends the process with
// exit_status.
[[noreturn]] void end_program();

// The exit status so far: 0, or the level of the diagnostic raised.
std::int32_t exit_status();

// A diagnostic of the utility's own: `text` (case rule applied) on standard
// error with the location report, `level` raised into the exit status, and
// the end of the program.
[[noreturn]] void raise_program_diagnostic(std::int32_t level, std::string_view text, Here here = Here::current());

// ---------------------------------------------------------------------------
// Location report. A routine of the utility opens a RoutineScope with the
// place it was called from, so that a diagnostic can name the statement that
// failed and every routine on the way to it. Fixed depth; nothing allocates.

class RoutineScope {
public:
    explicit RoutineScope(Here called_from) noexcept;
    ~RoutineScope();
    RoutineScope(const RoutineScope&) = delete;
    RoutineScope& operator=(const RoutineScope&) = delete;
};

}  // namespace recordio
