// Walking a format text descriptor by descriptor.
//
// The subset: nX, Iw, Fw.d, Aw, A, groups r(...) and (...), repeat counts
// before I, F and A, at most 30 open levels. Blanks are ignored everywhere,
// letters may be of either case, and a comma between two items may be left
// out. The walk is lazy: a statement asks for descriptors only until its last
// item has one, so nothing after that descriptor is examined.
//
//   "(4X,I4,1X,12(F7.2,1X),F9.2)"  -> move 4, I4, move 1, F7.2, move 1, F7.2, ...
//   "(A25)"                        -> A25, exhausted
//   "(2I3)"                        -> I3, I3, exhausted
//
// A text that breaks the rules never occurs in kolv; the walk reports it as
// `malformed` (and keeps reporting it) instead of reading outside the text.
//
// Statements walk each text once. The steps next_descriptor hands out for a
// text (its transcript) are kept in a small table, and a statement on a text
// of the same shape replays them: that is the fast path, and next_descriptor
// the reference. Texts of one shape differ at most in the d of Fw.d
// descriptors whose d is a single digit ("F7.1" and "F7.2", never "F7.12"):
// the walk goes the same way through both, so the transcript notes where
// each such d stands and the replay takes it from the statement's own text.
// Past the end of the transcript, for a text too long for the table, or with
// KOLV_FAST_PATHS=OFF, the statement takes its steps from the reference. A
// replayed step is the reference's own step, so no byte, condition or exit
// status depends on which of the two handed it out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "recordio/recordio.h"

namespace recordio {

// A scanner positioned just after the opening "(" with level 1 open. Leading
// blanks are skipped; a text without "(" gives a scanner that is malformed.
FormatScanner start_format(std::string_view text) noexcept;

// The next step of the walk: a move, a data descriptor, the end of the text
// (the closing parenthesis of level 1) or malformed.
FormatStep next_descriptor(FormatScanner& scanner) noexcept;

// True once the walk has met a malformed text: it has no level open.
constexpr bool is_malformed(const FormatScanner& scanner) noexcept { return scanner.depth == 0; }

// The steps next_descriptor handed out for one text, from its first on, and
// the same steps item by item: the moves before each descriptor summed.
inline constexpr std::size_t transcript_text_capacity = 160;
inline constexpr std::size_t transcript_step_capacity = 32;  // the ranked line takes 28
inline constexpr std::size_t transcript_text_words = transcript_text_capacity / 8;
inline constexpr std::uint8_t step_has_no_lone_d = 0xFF;
static_assert(transcript_text_capacity % 8 == 0 && transcript_text_capacity <= step_has_no_lone_d);

// The steps of one item: moves, then a step that is not a move.
struct TranscriptItem {
    std::uint32_t columns = 0;               // of the moves, summed
    std::uint8_t first_step = 0;             // the first of its steps
    std::uint8_t next_step = 0;              // the one after its last
    std::uint8_t d_at = step_has_no_lone_d;  // where its lone d stands
    FormatStep step{};                       // the descriptor, or the end of the text
};
static_assert(transcript_step_capacity <= 0xFF);

struct Transcript {
    std::uint64_t generation = 0;  // 0 while unused; new each time the slot is filled
    std::size_t length = 0;
    char text[transcript_text_capacity] = {};  // the first text of the shape, zeros after it
    // 0xFF in each byte where a text of the shape may hold any digit: a lone d.
    std::uint64_t lone_d_bytes[transcript_text_words] = {};
    std::uint32_t recorded = 0;  // steps held
    FormatStep steps[transcript_step_capacity] = {};
    std::uint8_t d_at[transcript_step_capacity] = {};  // where each step's lone d stands, or step_has_no_lone_d
    std::uint32_t items = 0;                           // items held: those whose steps are all held
    TranscriptItem item_steps[transcript_step_capacity] = {};
};

// One statement's walk: its text's transcript while it lasts (the fast
// path), then the reference.
struct StatementWalk {
    std::string_view text;
    Transcript* transcript = nullptr;  // never null: an empty one when the text has none
    std::uint64_t generation = 0;      // the transcript's when the statement began
    std::uint64_t taken = 0;           // steps handed out so far
    std::uint32_t items = 0;           // steps handed out that are not moves
    bool walking = false;              // `scanner` stands after the `taken` steps, and goes on
    bool own_digits = false;           // the lone d come from `text`, not from the steps
    FormatScanner scanner;
};

// The walk of a statement on `text`, with its transcript found or begun.
StatementWalk start_statement_walk(std::string_view text) noexcept;

// The step after `walk.taken`, from the reference, noted in the transcript
// when it is the transcript's next.
FormatStep walk_past_transcript(StatementWalk& walk) noexcept;

// True while the transcript is still the one of the statement's text.
inline bool replays(const StatementWalk& walk) noexcept { return walk.transcript->generation == walk.generation; }

// A walk that has gone on from the reference stays with it.
inline bool may_replay(const StatementWalk& walk) noexcept { return !walk.walking && replays(walk); }

// A replayed step with its lone d taken from the statement's text.
inline FormatStep with_own_digit(const StatementWalk& walk, FormatStep step, std::uint8_t d_at) noexcept {
    if (walk.own_digits && d_at != step_has_no_lone_d) step.edit.d = static_cast<std::uint8_t>(walk.text[d_at] - '0');
    return step;
}

// The statement's next step: what next_descriptor would hand out after the
// steps taken so far.
inline FormatStep next_statement_step(StatementWalk& walk) noexcept {
    if (!may_replay(walk) || walk.taken >= walk.transcript->recorded) return walk_past_transcript(walk);
    const std::uint64_t at = walk.taken++;
    const FormatStep step = with_own_digit(walk, walk.transcript->steps[at], walk.transcript->d_at[at]);
    if (step.kind != FormatStepKind::move) ++walk.items;
    return step;
}

// The transcript's items from where a walk stands, for a statement to take
// in turn without going through the walk: nothing else changes the
// transcript while the statement runs. The walk is told how many it took
// before it goes on.
struct ItemReplay {
    const TranscriptItem* first = nullptr;
    const TranscriptItem* next = nullptr;
    const TranscriptItem* end = nullptr;
};

inline ItemReplay items_to_replay(const StatementWalk& walk) noexcept {
    const Transcript& transcript = *walk.transcript;
    if (!may_replay(walk) || walk.items >= transcript.items) return {};
    const TranscriptItem* first = transcript.item_steps + walk.items;
    if (first->first_step != walk.taken) return {};
    return {first, first, transcript.item_steps + transcript.items};
}

inline void took_replayed_items(StatementWalk& walk, ItemReplay& replay) noexcept {
    if (replay.next == replay.first) return;
    walk.items += static_cast<std::uint32_t>(replay.next - replay.first);
    walk.taken = replay.next[-1].next_step;
    replay = {};
}

// The next data descriptor from the reference: each move before it is added
// to `column` as it comes. False when the text is exhausted or malformed
// first (the moves up to there are added all the same).
bool walk_to_edit_descriptor(StatementWalk& walk, std::size_t& column, EditDescriptor& edit) noexcept;

// A statement's next data descriptor, for its next item, with the moves
// before it added to `column`: from `replay` while it lasts, then from the
// reference.
inline bool next_edit_descriptor(StatementWalk& walk,
                                 ItemReplay& replay,
                                 std::size_t& column,
                                 EditDescriptor& edit) noexcept {
    if (replay.next != replay.end) {
        const TranscriptItem& item = *replay.next++;
        column += item.columns;
        const FormatStep step = with_own_digit(walk, item.step, item.d_at);
        edit = step.edit;
        return step.kind == FormatStepKind::edit;
    }
    took_replayed_items(walk, replay);
    return walk_to_edit_descriptor(walk, column, edit);
}

// For tests: forget every transcript, and count the steps that statements
// took from the reference since then.
void forget_transcripts() noexcept;
std::uint64_t steps_walked_by_statements() noexcept;

}  // namespace recordio
