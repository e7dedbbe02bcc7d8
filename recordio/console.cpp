// The console: list-directed lines to standard output, lines read from
// standard input, standard error, and the end of the program.
//
// A console line's line end is never written with the line: it stays
// pending until the next line, a read at a terminal, a text on a terminal's
// standard error, or the end of the program. So a prompt stays on its line
// while the user types, and the last line is ended when the program ends.
//
// Like the units, the console reports a failure as a value; the statements
// and the end sequence decide what it means.
#include <algorithm>
#include <cstring>

#include "recordio/console.h"
#include "recordio/platform.h"
#include "recordio/units.h"

namespace recordio {
namespace {

constexpr std::size_t console_line_capacity = 8192;
constexpr std::size_t input_piece = 8191;
constexpr char ctrl_z = '\x1A';

struct StandardStream {
    int handle = 0;
    bool connected = false;
    DeviceKind device = DeviceKind::other;
};

struct ConsoleState {
    StandardStream input{platform::standard_input};
    StandardStream output{platform::standard_output};
    StandardStream error{platform::standard_error};
    bool line_end_pending = false;
    std::int32_t exit_status = 0;
    int consecutive_read_failures = 0;
    bool input_ended = false;  // end of input or a Ctrl-Z: nothing more is read
    bool output_broken = false;
    bool error_broken = false;  // a write to standard error failed: nothing more is written there
    std::size_t output_used = 0;
    std::size_t input_begin = 0;
    std::size_t input_end = 0;
    std::size_t error_used = 0;
    bool ending = false;
    Here ending_here{};
};

constinit ConsoleState console;
char output_buffer[console_line_capacity];
char input_buffer[input_piece];
char input_record[console_line_capacity];
char error_buffer[4096];

// A standard unit is connected on its first use, which fixes its device kind.
DeviceKind device_of(StandardStream& stream) {
    if (!stream.connected) {
        stream.device = platform::device_kind(stream.handle);
        stream.connected = true;
    }
    return stream.device;
}

bool output_is_terminal() { return device_of(console.output) == DeviceKind::terminal; }

// A failed write breaks the stream: what is left of it is dropped, and the
// failure is reported once.
UnitCondition output_failure(int error, std::string_view operation) {
    console.output_broken = true;
    console.output_used = 0;
    return {condition::platform, error, operation};
}

UnitCondition flush_output(std::string_view operation) {
    if (console.output_used == 0 || console.output_broken) return {};
    const platform::Result put = platform::write_stream(console.output.handle, output_buffer, console.output_used);
    console.output_used = 0;
    return put.failed() ? output_failure(put.error, operation) : UnitCondition{};
}

// A terminal gets every byte at once; anything else is buffered like any
// stream and flushed when the buffer is full or the program ends.
UnitCondition emit_output(const char* bytes, std::size_t count) {
    if (console.output_broken) return {};
    if (output_is_terminal()) {
        const platform::Result put = platform::write_stream(console.output.handle, bytes, count);
        return put.failed() ? output_failure(put.error, "write") : UnitCondition{};
    }
    while (count > 0) {
        const std::size_t part = std::min(count, sizeof output_buffer - console.output_used);
        std::memcpy(output_buffer + console.output_used, bytes, part);
        console.output_used += part;
        bytes += part;
        count -= part;
        if (console.output_used == sizeof output_buffer) {
            if (const UnitCondition flushed = flush_output("write"); !flushed.ok()) return flushed;
        }
    }
    return {};
}

UnitCondition write_pending_line_end() {
    if (!console.line_end_pending) return {};
    console.line_end_pending = false;
    return emit_output("\n", 1);
}

void flush_error_text() {
    if (console.error_used == 0) return;
    if (!console.error_broken &&
        platform::write_stream(console.error.handle, error_buffer, console.error_used).failed()) {
        console.error_broken = true;
    }
    console.error_used = 0;
}

// The next byte of standard input, read a piece at a time.
struct NextByte {
    enum Kind : std::uint8_t { byte, end, failure } kind;
    char value;
    int error;
};

NextByte take_input_byte() {
    if (console.input_begin == console.input_end) {
        const platform::Result got = platform::read_stream(console.input.handle, input_buffer, input_piece);
        if (got.failed()) return {NextByte::failure, 0, got.error};
        if (got.value == 0) return {NextByte::end, 0, 0};
        console.input_begin = 0;
        console.input_end = static_cast<std::size_t>(got.value);
    }
    return {NextByte::byte, input_buffer[console.input_begin++], 0};
}

}  // namespace

// --- output

UnitCondition put_console_line(std::initializer_list<std::string_view> items) noexcept {
    // Column 1 is the carriage-control column: a blank, never shown.
    static char record[console_line_capacity];
    std::size_t length = 1;
    for (const std::string_view item : items) {
        const std::size_t part = std::min(item.size(), console_line_capacity - length);
        std::memcpy(record + length, item.data(), part);
        length += part;
    }
    // The control blank becomes the previous line's pending line end, or a
    // carriage return at a terminal; redirected output gets neither.
    const bool terminal = output_is_terminal();
    const bool has_prefix = console.line_end_pending || terminal;
    record[0] = console.line_end_pending ? '\n' : '\r';
    console.line_end_pending = true;
    return has_prefix ? emit_output(record, length) : emit_output(record + 1, length - 1);
}

UnitCondition finish_console_line_before_error_text() noexcept {
    if (device_of(console.error) == DeviceKind::terminal && output_is_terminal()) return write_pending_line_end();
    return {};
}

UnitCondition finish_console() noexcept {
    if (const UnitCondition ended = write_pending_line_end(); !ended.ok()) return ended;
    return flush_output("flush");
}

// --- input

UnitCondition finish_console_line_before_read() noexcept {
    if (console.input_ended) return {};
    if (device_of(console.input) == DeviceKind::terminal && output_is_terminal()) return write_pending_line_end();
    return {};
}

UnitCondition next_console_record(RecordView& record) noexcept {
    if (console.input_ended) return {condition::end_of_file, 0, {}};
    const bool input_terminal = device_of(console.input) == DeviceKind::terminal;

    std::size_t length = 0;  // characters of the line, however many
    bool any = false;
    bool last_was_carriage_return = false;
    bool ended_by_line_feed = false;
    for (;;) {
        const NextByte next = take_input_byte();
        if (next.kind == NextByte::failure) {
            ++console.consecutive_read_failures;
            return {condition::platform, next.error, "read"};
        }
        const char byte = next.value;
        if (next.kind == NextByte::end) {
            console.input_ended = true;
            break;
        }
        if (byte == '\n') {
            ended_by_line_feed = true;
            break;
        }
        // Ctrl-Z ends redirected input wherever it stands; at a terminal
        // only at the start of a line.
        if (byte == ctrl_z && (!input_terminal || !any)) {
            console.input_ended = true;
            console.input_begin = console.input_end;
            break;
        }
        if (length < console_line_capacity) input_record[length] = byte;
        ++length;
        any = true;
        last_was_carriage_return = byte == '\r';
    }
    if (!any && !ended_by_line_feed) return {condition::end_of_file, 0, {}};
    if (ended_by_line_feed && last_was_carriage_return) --length;
    console.consecutive_read_failures = 0;
    record.characters = std::string_view(input_record, std::min(length, console_line_capacity));
    record.goes_on = length > console_line_capacity;
    return {};
}

int consecutive_console_read_failures() noexcept { return console.consecutive_read_failures; }

// --- standard error

void write_error_text(std::string_view text) noexcept {
    while (!text.empty() && !console.error_broken) {
        const std::size_t part = std::min(text.size(), sizeof error_buffer - console.error_used);
        std::memcpy(error_buffer + console.error_used, text.data(), part);
        console.error_used += part;
        text.remove_prefix(part);
        if (console.error_used == sizeof error_buffer) flush_error_text();
    }
}

void end_error_record() noexcept {
    write_error_text("\n");
    flush_error_text();
}

void write_error_record(std::string_view text) noexcept {
    write_error_text(text);
    end_error_record();
}

// --- status

void raise_exit_status(std::int32_t level) noexcept { console.exit_status = std::max(console.exit_status, level); }

std::int32_t exit_status() { return console.exit_status; }

void note_ending_place(Here here) noexcept {
    if (!console.ending) console.ending_here = here;
    console.ending = true;
}

Here begin_ending() noexcept {
    console.ending = true;
    return console.ending_here;
}

void flush_error_stream() noexcept { flush_error_text(); }

void reset_console_for_tests() noexcept { console = ConsoleState{}; }

}  // namespace recordio
