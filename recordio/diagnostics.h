// Numbered run-time diagnostics: the texts, the case rule, the location
// report, and the end of the program that follows.
//
// raise_diagnostic is where every unhandled condition ends up: it raises the
// exit status to the diagnostic's level, writes the message (for 173 also the
// three record lines) and the location report to standard error, and runs the
// end sequence. It never returns.
#pragma once

#include <cstdint>
#include <string_view>

#include "recordio/recordio.h"

namespace recordio {

// What a diagnostic says. Only the fields its number uses are read.
struct Diagnostic {
    std::int32_t number = 0;  // 21, 22, 72, 102, 103, 105, 171, 173, 176; 0 for `text`
    std::int32_t unit = -1;   // -1 when the text names no unit
    // 22: the platform's error number and the label of the failed operation.
    // A console stream failure (write or flush of standard output) carries a
    // fixed text in place of the platform's description.
    int error_number = 0;
    std::string_view label;
    bool console_stream = false;
    // 173: the invalid character, the record and the characters before it.
    char character = ' ';
    std::string_view record;
    std::uint32_t column = 0;
    bool record_goes_on = false;  // the record is longer than `record`, the window the editing saw
    // 171 and 176: the field's characters.
    std::string_view field;
    // number 0: a diagnostic of the utility's own (raise_program_diagnostic).
    std::int32_t level = 0;
    std::string_view text;
};

// The level of a numbered diagnostic (4, 8 or 12); 0 for an unknown number.
std::int32_t diagnostic_level(std::int32_t number) noexcept;

// The message line of a diagnostic, case rule applied, NUL-terminated in
// `out`; returns its length. Exposed so that tests can pin every text.
std::size_t compose_message(const Diagnostic& diagnostic, char* out, std::size_t capacity) noexcept;

[[noreturn]] void raise_diagnostic(const Diagnostic& diagnostic, Here here);

// Diagnostic 22 for a failed platform call on a unit.
[[noreturn]] void raise_platform_failure(std::int32_t unit, std::string_view label, int error_number, Here here);

// Diagnostic 22 for standard output: a fixed text naming the operation.
[[noreturn]] void raise_console_stream_failure(std::string_view operation, Here here);

// The mark written after the echo of a record that goes on past its window.
inline constexpr std::string_view record_goes_on_mark = "[...]";

}  // namespace recordio
