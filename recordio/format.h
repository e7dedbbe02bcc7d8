// Walking a format text descriptor by descriptor.
//
// The subset: nX, Iw, Fw.d, Aw, A, groups r(...) and (...), repeat counts
// before I, F and A, at most 30 open levels. Blanks are ignored everywhere,
// letters may be of either case, and a comma between two items may be left
// out. The walk is lazy: a statement asks for descriptors only until its last
// item has one, so nothing after that descriptor is examined.
//
// Examples of next_descriptor (one call per arrow):
//   "(4X,I4,1X,12(F7.2,1X),F9.2)"  -> move 4, I4, move 1, F7.2, move 1, F7.2, ...
//   "(A25)"                        -> A25, exhausted
//   "(2I3)"                        -> I3, I3, exhausted
//   "(F7.2,1X)(F7.2,1X)" inside a level walks like "(F7.2,1X),(F7.2,1X)".
// and of next_edit_descriptor, as a statement of three items walks:
//   "(4X,I4,1X,12(F7.2,1X))"       -> I4 at column 4, F7.2 at 9, F7.2 at 17
//
// Every statement walks its text from the beginning. A group of one F
// descriptor and one move, "(F7.2,1X)", is read whole in one step, its move
// applied before the next item, and its later passes hand out the same
// descriptor and move without reading it again.
//
// A text that breaks the rules never occurs in kolv; the walk reports it as
// `malformed` (and keeps reporting it) instead of reading outside the text.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "recordio/recordio.h"

namespace recordio {

// A scanner positioned just after the opening "(" with level 1 open. Leading
// blanks are skipped; a text without "(" gives a scanner that is malformed.
FormatScanner start_format(std::string_view text) noexcept;

// The next step of the walk: a move, a data descriptor, the end of the text
// (the closing parenthesis of level 1) or malformed.
FormatStep next_descriptor(FormatScanner& scanner) noexcept;

// The next data descriptor, for a statement's next item: each move before it
// is added to `column` as it comes. False when the text is exhausted or
// malformed first (the moves up to there are added all the same). Exactly
// what calling next_descriptor until it returns anything but a move gives,
// with the scanner left in the same state.
[[gnu::always_inline]] inline bool next_edit_descriptor(FormatScanner& scanner,
                                                        std::size_t& column,
                                                        EditDescriptor& edit) noexcept;

namespace format_walk {

// One step of the walk from `pos` on by every rule: numbers with blanks,
// repeat counts, limits, malformed texts and the end of the text.
// `walked_from` is the lowest position walked from since the last step was
// handed out.
FormatStep walk_by_every_rule(FormatScanner& scanner, std::size_t pos, std::size_t walked_from) noexcept;

// The digit's value; above 9 for any other character.
constexpr std::uint32_t digit_value(char c) noexcept {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(c)) - std::uint32_t{'0'};
}

// A character after the digits of a number that ends it: neither a digit nor
// a blank (blanks inside a number are ignored).
constexpr bool ends_number(char c) noexcept { return digit_value(c) > 9 && c != ' '; }

constexpr bool is_x(char c) noexcept { return c == 'X' || c == 'x'; }

// A data descriptor in its plain shape at p: the letter, a width of one or
// two digits (at least `least`) and for F a point and one digit, with no blank
// among them and a character after them that ends the number. Returns the
// position after the descriptor, or nullptr for any other shape.
//   "I4,"   -> I4      "F7.2,"  -> F7.2      "A25)"  -> A25
// "Fd.d", an F descriptor with one digit each side of the point, and the
// character after it, from one word of eight characters: the width's digit,
// the point and the last digit are checked at once. Returns the position
// after the descriptor, or nullptr for any other shape.
inline const char* read_usual_real(const char* p, EditDescriptor& out) noexcept {
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    // Characters 1 to 3 against "0.0": 0 to 9, 0, 0 to 9 when the shape holds
    // (the digits are the only characters that differ from "0" in the low
    // four bits alone, and only the point matches "." entirely).
    const std::uint64_t x = word ^ 0x302E'3000U;
    if ((x & 0xF0FF'F000U) != 0 || ((x + 0x0600'0600U) & 0xF000'F000U) != 0) return nullptr;
    if (!ends_number(p[4])) return nullptr;
    out = EditDescriptor{
        'F', true, static_cast<std::uint16_t>((x >> 8) & 0xFF), static_cast<std::uint8_t>((x >> 24) & 0xFF)};
    return p + 4;
}

// "(Fd.d,nX)" at `open`: the eight characters after the "(" from one word,
// the letters in either case, n from 1 to 9. True with the group's
// descriptor and move.
//   "(F7.2,1X)" -> F7.2 and move 1      "(F7.2,1X,I2)", "(F7.2, 1X)" -> false
inline bool read_field_group(const char* open, const char* end, EditDescriptor& edit, std::uint16_t& move) noexcept {
    if constexpr (std::endian::native != std::endian::little) return false;
    if (end - open < 9) return false;
    std::uint64_t word = 0;
    std::memcpy(&word, open + 1, sizeof word);
    // The lower-case bit set on the two letters, then the characters against
    // "f0.0,0x)": the digits differ from "0" in the low four bits alone.
    const std::uint64_t x = (word | 0x0020'0000'0000'0020U) ^ 0x2978'302C'302E'3066U;
    if ((x & 0xFFFF'F0FF'F0FF'F0FFU) != 0 || ((x + 0x0000'0600'0600'0600U) & 0x0000'F000'F000'F000U) != 0) {
        return false;
    }
    move = static_cast<std::uint16_t>((x >> 40) & 0xFF);
    edit = EditDescriptor{
        'F', true, static_cast<std::uint16_t>((x >> 8) & 0xFF), static_cast<std::uint8_t>((x >> 24) & 0xFF)};
    return move != 0;
}

template <char kind>
inline const char* read_plain_descriptor(const char* p, const char* end, EditDescriptor& out) noexcept {
    constexpr bool has_digits = kind == 'F';
    if constexpr (has_digits && std::endian::native == std::endian::little) {
        if (end - p >= 8) {
            if (const char* after = read_usual_real(p, out); after != nullptr) return after;
        }
    }
    constexpr std::uint32_t least = kind == 'F' ? 0 : 1;
    // The shortest shape and the character after it: "I4," or "F7.2,".
    constexpr std::ptrdiff_t shortest = has_digits ? 5 : 3;
    const std::ptrdiff_t left = end - p;
    if (left < shortest) return nullptr;
    std::uint32_t w = digit_value(p[1]);
    if (w > 9) return nullptr;
    p += 2;
    if (const std::uint32_t second = digit_value(*p); second <= 9) {
        if (left < shortest + 1) return nullptr;
        w = w * 10 + second;
        ++p;
    }
    if (w < least) return nullptr;
    std::uint32_t d = 0;
    if constexpr (has_digits) {
        d = digit_value(p[1]);
        if (p[0] != '.' || d > 9) return nullptr;
        p += 2;
    }
    if (!ends_number(*p)) return nullptr;
    out = EditDescriptor{kind, true, static_cast<std::uint16_t>(w), static_cast<std::uint8_t>(d)};
    return p;
}

// The plain walk's place: the next character, the lowest position walked
// from since a step was last handed out (a group whose pass lies wholly
// above it handed nothing out, and so would every further pass, so it is
// closed at once), and where that step ended (the position a malformed text
// leaves the scanner at).
struct PlainCursor {
    const char* p;
    const char* walked_from;
    const char* handed_out_to;
};

// Step 5 for a group of `count` walks whose first item is at `restart`.
[[gnu::always_inline]] inline bool open_plain_level(FormatScanner& scanner,
                                                    std::uint32_t count,
                                                    std::uint32_t restart) noexcept {
    if (scanner.depth >= max_format_levels) return false;
    scanner.levels[scanner.depth++] = FormatLevel{static_cast<std::int32_t>(count), restart};
    return true;
}

// Steps 5 and 6 for a group "(Fd.d,nX)" walked `count` times, its "(" at
// `open`: its descriptor is handed out with the move and the passes left
// noted in the scanner, which then stands after the group's ")".
[[gnu::always_inline]] inline bool take_field_group(
    FormatScanner& scanner, const char* begin, const char* open, const char* end, std::uint32_t count) noexcept {
    FieldGroup& group = scanner.group;
    if (scanner.depth >= max_format_levels || !read_field_group(open, end, group.edit, group.move)) return false;
    group.passes_left = static_cast<std::uint16_t>(count - 1);
    scanner.position = static_cast<std::size_t>(open + 9 - begin);
    return true;
}

// Step 6 for a level above 1, at its ")": the walk goes on at the restart
// position while the count lasts, else after the ")" with the level closed.
[[gnu::always_inline]] inline void close_plain_level(FormatScanner& scanner,
                                                     const char* begin,
                                                     PlainCursor& at) noexcept {
    FormatLevel& level = scanner.levels[scanner.depth - 1];
    --level.count;
    const char* const restart = begin + level.restart;
    if (level.count > 0 && restart < at.walked_from) {
        at.walked_from = restart;
        at.p = restart;
        return;
    }
    --scanner.depth;
    ++at.p;
}

// Steps 2 to 8 over the plain shapes: ",", "(", ")" above level 1, "nX" with
// one digit n, a count of one or two digits just before "(", and the plain
// data descriptors; a statement takes a group "(Fd.d,nX)" whole (a walk
// whose moves end it never does). A move is added to `column`, and
// ends the walk when moves_end_walk. From the first character of any other
// shape on, the walk goes by every rule. No repeat count is pending when a
// walk starts: a count is read and used within the call that reads it.
//   "4X,I4,1X,12(F7.2,1X),F9.2)" -> move 4, then I4 (a move ends the walk: move 4)
template <bool moves_end_walk>
[[gnu::always_inline]] inline FormatStep walk_plain(FormatScanner& scanner, std::size_t& column) noexcept {
    const char* const begin = scanner.text.data();
    const char* const end = begin + scanner.text.size();
    PlainCursor at{begin + scanner.position, begin + scanner.position, begin + scanner.position};
    FieldGroup& group = scanner.group;
    if (!moves_end_walk && group.move != 0) {
        // The move of the group in hand, then its next pass or what follows
        // its ")" (where the move ended the walk stood just before it).
        column += group.move;
        if (group.passes_left != 0) {
            --group.passes_left;
            return {FormatStepKind::edit, 0, group.edit};
        }
        group.move = 0;
        // Groups side by side, as in a line of months: the next one at once.
        if (end - at.p >= 10 && at.p[0] == ',' && at.p[1] == '(' &&
            take_field_group(scanner, begin, at.p + 1, end, 1)) {
            return {FormatStepKind::edit, 0, group.edit};
        }
        at.walked_from = at.p - 1;
        at.handed_out_to = at.p - 1;
    }
    for (;;) {
        const char* p = at.p;
        const char* after = nullptr;
        EditDescriptor edit;
        // Step 2: a comma before the item (a second one goes by every rule).
        if (p != end && *p == ',') p = ++at.p;
        if (p == end) {
            // The end of the text goes by every rule.
        } else if (const std::uint32_t n = digit_value(*p); n <= 9) {
            // Steps 3 and 4: "nX", or a count just before a group.
            if (end - p >= 2 && is_x(p[1]) && n != 0) {
                at.p = p + 2;
                at.walked_from = at.p;
                at.handed_out_to = at.p;
                if constexpr (moves_end_walk) {
                    scanner.position = static_cast<std::size_t>(at.p - begin);
                    return {FormatStepKind::move, static_cast<std::uint16_t>(n), {}};
                }
                column += n;
                // A move most often ends a group: its ")" is taken at once.
                if (at.p != end && *at.p == ')' && scanner.depth > 1) close_plain_level(scanner, begin, at);
                continue;
            }
            const char* open = p + 1;
            std::uint32_t count = n;
            if (end - p >= 3 && digit_value(*open) <= 9) {
                count = count * 10 + digit_value(*open);
                ++open;
            }
            if (n != 0 && open != end && *open == '(') {
                if (!moves_end_walk && take_field_group(scanner, begin, open, end, count)) {
                    return {FormatStepKind::edit, 0, group.edit};
                }
                if (open_plain_level(scanner, count, static_cast<std::uint32_t>(open + 1 - begin))) {
                    at.p = open + 1;
                    continue;
                }
            }
        } else if (*p == '(') {
            // Step 5. A group's first item is most often an F descriptor:
            // it is read at once, and with a move after it the whole group.
            if (!moves_end_walk && take_field_group(scanner, begin, p, end, 1)) {
                return {FormatStepKind::edit, 0, group.edit};
            }
            if (open_plain_level(scanner, 1, static_cast<std::uint32_t>(p + 1 - begin))) {
                const char* const first = ++at.p;
                if (first == end || (*first | 0x20) != 'f') continue;
                after = read_plain_descriptor<'F'>(first, end, edit);
                if (after == nullptr) continue;
            }
        } else if (*p == ')') {
            // Step 6; the closing parenthesis of level 1 (Step 7) goes by every rule.
            if (scanner.depth > 1) {
                close_plain_level(scanner, begin, at);
                continue;
            }
        } else {
            // Step 8. Setting the lower-case bit matches a letter of either case.
            const char letter = static_cast<char>(*p | 0x20);
            if (letter == 'f') {
                after = read_plain_descriptor<'F'>(p, end, edit);
            } else if (letter == 'i') {
                after = read_plain_descriptor<'I'>(p, end, edit);
            } else if (letter == 'a') {
                after = read_plain_descriptor<'A'>(p, end, edit);
            }
        }
        if (after != nullptr) {
            // A descriptor read here is handed out once: no repeat count.
            scanner.position = static_cast<std::size_t>(after - begin);
            return {FormatStepKind::edit, 0, edit};
        }

        // Any other shape: the rest of this step by every rule.
        scanner.position = static_cast<std::size_t>(at.handed_out_to - begin);
        const FormatStep step = walk_by_every_rule(
            scanner, static_cast<std::size_t>(p - begin), static_cast<std::size_t>(at.walked_from - begin));
        if (moves_end_walk || step.kind != FormatStepKind::move) return step;
        column += step.columns;
        at.p = begin + scanner.position;
        at.walked_from = at.p;
        at.handed_out_to = at.p;
    }
}

}  // namespace format_walk

[[gnu::always_inline]] inline bool next_edit_descriptor(FormatScanner& scanner,
                                                        std::size_t& column,
                                                        EditDescriptor& edit) noexcept {
    if (scanner.by_steps) {
        // Rare shapes: a step at a time.
        for (;;) {
            const FormatStep step = next_descriptor(scanner);
            if (step.kind != FormatStepKind::move) {
                edit = step.edit;
                return step.kind == FormatStepKind::edit;
            }
            column += step.columns;
            if (!scanner.by_steps) break;
        }
    }
    const FormatStep step = format_walk::walk_plain<false>(scanner, column);
    edit = step.edit;
    return step.kind == FormatStepKind::edit;
}

}  // namespace recordio
