// Console state shared inside the layer: the pending line end, the exit
// status and the end sequence.
#pragma once

#include <cstdint>

#include "recordio/recordio.h"
#include "recordio/units.h"

namespace recordio {

// Writes the pending console line end before a text on standard error when
// both standard error and standard output are terminals.
void finish_console_line_before_error_text() noexcept;

// Raises exit_status to `level` if it is lower.
void raise_exit_status(std::int32_t level) noexcept;

// Writes one record (text and a line feed) to standard error. A failure to
// write there has nowhere to be reported and is ignored.
void write_error_record(std::string_view text) noexcept;

// Appends to the record being written to standard error without ending it.
void write_error_text(std::string_view text) noexcept;
void end_error_record() noexcept;

// The next line of standard input as a record (its first 8192 characters);
// the whole line is consumed. A carriage return before the line feed is not
// part of it; Ctrl-Z ends redirected input, and at a terminal a line that
// begins with it. Reports end of file (-1) or a platform failure ("read").
UnitCondition next_console_record(RecordView& record, Here here) noexcept;

// How many console reads in a row the platform has failed.
int consecutive_console_read_failures() noexcept;

// Remembers the statement that started the end of the program; the first
// one counts.
void note_ending_place(Here here) noexcept;

// Resets the console state; for tests that run statements in-process.
void reset_console_for_tests() noexcept;

}  // namespace recordio
