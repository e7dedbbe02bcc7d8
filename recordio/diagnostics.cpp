// Run-time diagnostics: one message line built from an upper-case template
// by the case rule, the record lines of 173, the location report, then the
// end of the program.
#include "recordio/diagnostics.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "recordio/console.h"
#include "recordio/platform.h"
#include "recordio/units.h"

namespace recordio {
namespace {

// Templates. {WORD} keeps its case; every other letter becomes lower case,
// then the first character of the text upper case. Inserts: %U unit, %C the
// invalid character (kept), %T the field (lower case), %D the platform's
// description (lower case), %L the operation label (kept), %N the error number.
struct DiagnosticText {
    std::int32_t number;
    // Becomes the program's exit status through raise_exit_status, which keeps the highest level
    // raised so far.
    std::int32_t level;
    const char* text;
};

// Searched from the top by number, so the order of the rows carries no meaning as long as each
// number appears once.
constexpr DiagnosticText diagnostic_texts[] = {
    {21, 12, "AN ENDFILE RECORD WAS DETECTED IN A {READ} STATEMENT (UNIT=%U)."},
    {22, 12, "%D (%L, ERRNO=%N, UNIT=%U)."},
    {72, 8, "AN {I/O} STATEMENT CANNOT BE EXECUTED FOR A DIRECTORY (UNIT=%U)."},
    {102, 8, "THE VALUE OF THE {FILE} SPECIFIER IN AN {OPEN} STATEMENT IS INVALID (UNIT=%U)."},
    {103, 8, "THE VALUE OF THE {FILE} SPECIFIER IN AN {INQUIRE} STATEMENT IS INVALID."},
    {105, 8, "THE VALUE OF THE {STATUS} SPECIFIER IN AN {OPEN} STATEMENT DOES NOT MATCH THE FILE STATUS (UNIT=%U)."},
    {171, 8, "INTEGER NUMBER (%T)IS OUT OF RANGE (UNIT=%U)."},
    {173, 4, "INVALID DECIMAL CHARACTER %C WAS DETECTED (UNIT=%U)."},
    {176, 8, "REAL NUMBER (%T)IS OUT OF RANGE (UNIT=%U)."},
    {condition::format_text, 8, "THE FORMAT TEXT HAS NO DESCRIPTOR FOR AN ITEM OR IS INVALID (UNIT=%U)."},
    {condition::record_too_long, 8, "THE RECORD IS LONGER THAN THE RECORD CAPACITY (UNIT=%U)."},
};

// A console stream has no platform description worth showing: a fixed text
// names the operation instead.
constexpr const char* console_stream_text = "STANDARD OUTPUT COULD NOT BE WRITTEN (%L, UNIT=%U).";

const DiagnosticText* find_text(std::int32_t number) {
    const auto* const end = std::end(diagnostic_texts);
    const auto* const found = std::find_if(
        std::begin(diagnostic_texts), end, [number](const DiagnosticText& entry) { return entry.number == number; });
    return found == end ? nullptr : found;
}

// Plain ASCII arithmetic, independent of the locale: bytes outside A to Z pass through unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A bounded text being built; whatever does not fit is dropped.
class MessageBuilder {
public:
    MessageBuilder(char* out, std::size_t capacity) : out_(out), capacity_(capacity) {}

    void kept(std::string_view text) {
        for (const char c : text) put(c);
    }
    void lowered(std::string_view text) {
        for (const char c : text) put(lower(c));
    }
    void number(std::int64_t value) {
        char digits[24];
        std::size_t count = 0;
        const bool negative = value < 0;
        // Negating the lowest 64-bit value directly would overflow. Adding 1 first keeps the
        // negation in range, and the 1 is put back in unsigned arithmetic: for -5, -(-5 + 1) is 4,
        // then 4 + 1 gives 5.
        auto magnitude = negative ? static_cast<std::uint64_t>(-(value + 1)) + 1 : static_cast<std::uint64_t>(value);
        // The digits come out lowest first and are written back in reverse. Testing at the bottom
        // lets 0 yield one digit instead of an empty text.
        do {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (negative) put('-');
        while (count > 0) put(digits[--count]);
    }
    // Units 0 to 9 are written with a blank before the digit: "(unit= 5)".
    void unit(std::int32_t value) {
        if (value >= 0 && value <= 9) put(' ');
        number(value);
    }
    // Applies the last part of the case rule and ends the text with a null that the returned
    // length does not count. A text that starts with a blank or a parenthesis is left as it is.
    // The capacity must be at least 1.
    std::size_t finish() {
        if (length_ > 0) out_[0] = upper(out_[0]);
        out_[length_] = '\0';
        return length_;
    }

private:
    void put(char c) {
        // Holds one place back for the null that finish writes: a capacity of 96 takes at most 95
        // characters.
        if (length_ + 1 < capacity_) out_[length_++] = c;
    }
    char* out_;
    std::size_t capacity_;
    std::size_t length_ = 0;
};

// Copies the template piece by piece, replacing inserts with values from the diagnostic. Templates
// must be well formed: each "{" needs a later "}", and each "%" a letter after it. "AN {I/O}
// STATEMENT" gives "an I/O statement", and finish then raises the first letter.
void expand_template(const char* text, const Diagnostic& d, MessageBuilder& message) {
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '{') {
            const char* close = std::strchr(p, '}');
            message.kept(std::string_view(p + 1, static_cast<std::size_t>(close - p - 1)));
            p = close;
        } else if (*p == '%') {
            ++p;
            switch (*p) {
            case 'U': message.unit(d.unit); break;
            case 'C': message.kept(std::string_view(&d.character, 1)); break;
            case 'T': message.lowered(d.field); break;
            case 'L': message.kept(d.label); break;
            case 'N': message.number(d.error_number); break;
            case 'D': {
                char description[256];
                platform::describe_error(d.error_number, description, sizeof description);
                message.lowered(description);
                break;
            }
            default: break;
            }
        } else {
            message.lowered(std::string_view(p, 1));
        }
    }
}

// --- the location report

constexpr int max_routine_depth = 32;
// The call places of the routines now active, outermost first. Only the first 32 are stored, while
// routine_depth goes on counting beyond that.
Here routine_calls[max_routine_depth];
int routine_depth = 0;

std::string_view file_base_name(const Here& place) {
    std::string_view path = place.file;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return path;
    path.remove_prefix(slash + 1);
    return path;
}

// The leads passed in begin with a blank, so the capitalising in finish changes nothing here.
void write_place(std::string_view lead, const Here& place) {
    char line[512];
    MessageBuilder text(line, sizeof line);
    text.kept(lead);
    text.kept(place.function);
    text.kept(" (");
    text.kept(file_base_name(place));
    text.kept(":");
    text.number(place.line);
    text.kept(")");
    const std::size_t length = text.finish();
    write_error_record(std::string_view(line, length));
}

void write_location_report(const Here& here) {
    write_place(" Error occurs at ", here);
    // Innermost call first. At a depth of 35 the walk starts at slot 31, so the three deepest
    // calls are missing from the report.
    for (int frame = std::min(routine_depth, max_routine_depth) - 1; frame >= 0; --frame) {
        write_place(" Called from ", routine_calls[frame]);
    }
}

void write_record_lines(const Diagnostic& d) {
    char line[96];
    MessageBuilder position(line, sizeof line);
    position.kept("(the relative position causing an error in a record = ");
    position.number(d.column);
    position.kept(" )");
    const std::size_t length = position.finish();
    write_error_record(std::string_view(line, length));
    // The window the editing saw, which holds the invalid character; an
    // endless record is not copied to the end.
    write_error_text(d.record);
    if (d.record_goes_on) write_error_text(record_goes_on_mark);
    end_error_record();
    // The blanks place the mark under the record line just written: with a column of 4, four
    // blanks precede the "?", which lands under the fifth character.
    for (std::uint32_t i = 0; i < d.column; ++i) write_error_text(" ");
    write_error_record("?");
}

}  // namespace

// An unknown number gives 0, which cannot raise the exit status.
std::int32_t diagnostic_level(std::int32_t number) noexcept {
    const DiagnosticText* entry = find_text(number);
    return entry == nullptr ? 0 : entry->level;
}

// Number 0 stands for a program's own text, which goes through the case rule without inserts:
// braces and percent signs in it are ordinary characters. The console case is tested before the
// table because 22 has a row there too.
std::size_t compose_message(const Diagnostic& d, char* out, std::size_t capacity) noexcept {
    MessageBuilder message(out, capacity);
    if (d.number == 0) {
        message.lowered(d.text);
    } else if (d.number == 22 && d.console_stream) {
        expand_template(console_stream_text, d, message);
    } else if (const DiagnosticText* entry = find_text(d.number)) {
        expand_template(entry->text, d, message);
    }
    return message.finish();
}

[[noreturn]] void raise_diagnostic(const Diagnostic& d, Here here) {
    // Raised before anything is written, so the level still counts if one of the next steps fails
    // and ends the program from there.
    raise_exit_status(d.number == 0 ? d.level : diagnostic_level(d.number));
    note_ending_place(here);
    // Ends a prompt still open on the terminal so that the message starts on its own line. The
    // pending mark is cleared before the write is tried, so the nested diagnostic does not fail
    // here again.
    if (const UnitCondition ended = finish_console_line_before_error_text(); !ended.ok()) {
        raise_console_stream_failure(ended.label, here);
    }
    char message[1024];
    const std::size_t length = compose_message(d, message, sizeof message);
    write_error_record(std::string_view(message, length));
    if (d.number == condition::invalid_character) write_record_lines(d);
    write_location_report(here);
    end_program();
}

namespace {

Diagnostic platform_failure(std::int32_t unit, std::string_view label, int error_number) {
    Diagnostic failure;
    failure.number = 22;
    failure.unit = unit;
    failure.label = label;
    failure.error_number = error_number;
    return failure;
}

}  // namespace

[[noreturn]] void raise_platform_failure(std::int32_t unit, std::string_view label, int error_number, Here here) {
    raise_diagnostic(platform_failure(unit, label, error_number), here);
}

// The error number is left at 0 because the fixed text chosen by console_stream has no insert for
// it.
[[noreturn]] void raise_console_stream_failure(std::string_view operation, Here here) {
    Diagnostic failure = platform_failure(console_output_unit, operation, 0);
    failure.console_stream = true;
    raise_diagnostic(failure, here);
}

// Relies on a default number of 0, which makes raise_diagnostic take this level and
// compose_message this text.
[[noreturn]] void raise_program_diagnostic(std::int32_t level, std::string_view text, Here here) {
    Diagnostic own;
    own.level = level;
    own.text = text;
    raise_diagnostic(own, here);
}

// --- the end of the program

[[noreturn]] void stop_program(Here here) {
    note_ending_place(here);
    end_program();
}

// The text is written exactly as given, without the case rule or a location report, and the exit
// status stays as it was.
[[noreturn]] void stop_program(std::string_view text, Here here) {
    note_ending_place(here);
    if (const UnitCondition ended = finish_console_line_before_error_text(); !ended.ok()) {
        raise_console_stream_failure(ended.label, here);
    }
    write_error_record(text);
    end_program();
}

// A failure met while ending is reported like any other; the program then
// ends again from where it was, so every unit is still closed once.
[[noreturn]] void end_program() {
    // The first place noted is the one kept, so failures met during the ending are reported at the
    // statement that began it.
    const Here here = begin_ending();
    for (;;) {
        std::int32_t failed_unit = 0;
        // The status is read anew on each call: after a failed close has raised it, the nested
        // ending passes true here.
        const UnitCondition closed = close_all_units(failed_unit, exit_status() != 0);
        if (closed.ok()) break;
        raise_platform_failure(failed_unit, closed.label, closed.error_number, here);
    }
    // Comes after the units, since a failed close may still need the console. A failed write marks
    // standard output as broken, so the nested ending finds nothing left to write and gets past
    // this point.
    if (const UnitCondition finished = finish_console(); !finished.ok()) {
        raise_console_stream_failure(finished.label, here);
    }
    flush_error_stream();
    // Read last, so that it includes the level of every failure met while ending.
    platform::exit_process(exit_status());
}

// The depth grows even when the place is not stored, which keeps it in step with the destructor.
// Scopes must end in the reverse order of their creation, as local objects do.
RoutineScope::RoutineScope(Here called_from) noexcept {
    if (routine_depth < max_routine_depth) routine_calls[routine_depth] = called_from;
    ++routine_depth;
}

RoutineScope::~RoutineScope() { --routine_depth; }

}  // namespace recordio
