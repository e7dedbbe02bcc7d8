// Walking a format text descriptor by descriptor.
//
// The subset: nX, Iw, Fw.d, Aw, A, groups r(...) and (...), repeat counts
// before I, F and A, at most 30 open levels. Blanks are ignored everywhere,
// letters may be of either case, and a comma between two items may be left
// out. The walk is lazy: a statement calls next_descriptor only until its last
// item has its descriptor, so nothing after that descriptor is examined.
//
// Examples (one call per arrow):
//   "(4X,I4,1X,12(F7.2,1X),F9.2)"  -> move 4, I4, move 1, F7.2, move 1, F7.2, ...
//   "(A25)"                        -> A25, exhausted
//   "(2I3)"                        -> I3, I3, exhausted
//   "(F7.2,1X)(F7.2,1X)" inside a level walks like "(F7.2,1X),(F7.2,1X)".
//
// A text that breaks the rules never occurs in kolv; the walk reports it as
// `malformed` (and keeps reporting it) instead of reading outside the text.
#pragma once

#include "recordio/recordio.h"

namespace recordio {

// A scanner positioned just after the opening "(" with level 1 open. Leading
// blanks are skipped; a text without "(" gives a scanner that is malformed.
FormatScanner start_format(std::string_view text) noexcept;

// The next step of the walk: a move, a data descriptor, the end of the text
// (the closing parenthesis of level 1) or malformed.
FormatStep next_descriptor(FormatScanner& scanner) noexcept;

}  // namespace recordio
