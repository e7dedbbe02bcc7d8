// Console state shared inside the layer: the console lines, standard error,
// the pending line end and the exit status. A failure to write standard
// output comes back as a condition (label "write" or "flush"); the caller
// raises it.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "recordio/recordio.h"
#include "recordio/units.h"

namespace recordio {

// One list-directed console line of character items, joined with nothing
// between them.
UnitCondition put_console_line(std::initializer_list<std::string_view> items) noexcept;

// Writes the pending console line end before a text on standard error when
// both standard error and standard output are terminals.
UnitCondition finish_console_line_before_error_text() noexcept;

// Writes the pending console line end before a read when standard input and
// standard output are both terminals.
UnitCondition finish_console_line_before_read() noexcept;

// The end of the program's console: the pending line end, then a flush.
UnitCondition finish_console() noexcept;

// Raises exit_status to `level` if it is lower.
void raise_exit_status(std::int32_t level) noexcept;

// Writes one record (text and a line feed) to standard error. A failure to
// write there has nowhere to be reported: from the first one on, nothing
// more is written to standard error.
void write_error_record(std::string_view text) noexcept;

// Appends to the record being written to standard error without ending it.
void write_error_text(std::string_view text) noexcept;
void end_error_record() noexcept;
void flush_error_stream() noexcept;

// The next line of standard input as a record (its first 8192 characters);
// the whole line is consumed. A carriage return before the line feed is not
// part of it; Ctrl-Z ends redirected input, and at a terminal a line that
// begins with it. Reports end of file (-1) or a platform failure ("read").
UnitCondition next_console_record(RecordView& record) noexcept;

// How many console reads in a row the platform has failed.
int consecutive_console_read_failures() noexcept;

// Remembers the statement that started the end of the program; the first
// one counts.
void note_ending_place(Here here) noexcept;

// The program is ending: the place noted, from now on kept.
Here begin_ending() noexcept;

// Resets the console state; for tests that run statements in-process.
void reset_console_for_tests() noexcept;

}  // namespace recordio
