#include "recordio/format.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

namespace recordio {
namespace {

// What a character of a format text can start. Separators are the blank and
// the comma; letters are matched in either case. The data letters come last,
// in the order of descriptor_rules.
enum class CharClass : std::uint8_t { other, separator, digit, x, open, close, i, f, a };

// The data descriptors: the letter handed to the editing and what may follow it.
struct DescriptorRule {
    char kind;
    bool width_optional;  // A may stand alone: the item's length is used
    bool has_digits;      // F: a point and the digits after it follow the width
    std::uint32_t least_width;
    std::uint32_t most_width;
};
constexpr DescriptorRule descriptor_rules[] = {
    // kind  width optional  point and digits  widths
    {'I', false, false, 1, 255},
    {'F', false, true, 0, 255},
    {'A', true, false, 1, 65000},
};
constexpr std::uint32_t max_f_digits = 255;

constexpr const DescriptorRule& rule_for(CharClass letter) noexcept {
    return descriptor_rules[static_cast<unsigned>(letter) - static_cast<unsigned>(CharClass::i)];
}

// Limits of the counts.
constexpr std::uint32_t max_move = 32760;
constexpr std::uint32_t max_repeat = 32767;

// A number read saturates here: above every limit, far from overflow.
constexpr std::uint32_t number_ceiling = 1'000'000;

struct ClassTable {
    CharClass of[256];
};

constexpr ClassTable make_class_table() noexcept {
    ClassTable table{};
    table.of[static_cast<unsigned char>(' ')] = CharClass::separator;
    table.of[static_cast<unsigned char>(',')] = CharClass::separator;
    for (char c = '0'; c <= '9'; ++c) table.of[static_cast<unsigned char>(c)] = CharClass::digit;
    table.of[static_cast<unsigned char>('(')] = CharClass::open;
    table.of[static_cast<unsigned char>(')')] = CharClass::close;
    const struct {
        char upper;
        char lower;
        CharClass letter;
    } letters[] = {
        {'X', 'x', CharClass::x},
        {'I', 'i', CharClass::i},
        {'F', 'f', CharClass::f},
        {'A', 'a', CharClass::a},
    };
    for (const auto& letter : letters) {
        table.of[static_cast<unsigned char>(letter.upper)] = letter.letter;
        table.of[static_cast<unsigned char>(letter.lower)] = letter.letter;
    }
    return table;
}

constexpr ClassTable char_classes = make_class_table();

constexpr CharClass class_of(char c) noexcept { return char_classes.of[static_cast<unsigned char>(c)]; }
constexpr bool is_blank(char c) noexcept { return c == ' '; }
constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// A repeat count stands only before a group or a data descriptor.
constexpr bool may_follow_repeat(CharClass next) noexcept {
    return next == CharClass::open || next == CharClass::i || next == CharClass::f || next == CharClass::a;
}

std::size_t skip_blanks(std::string_view text, std::size_t pos) noexcept {
    while (pos < text.size() && is_blank(text[pos])) ++pos;
    return pos;
}

// The class of the character at pos; past the end of the text, other.
CharClass class_at(std::string_view text, std::size_t pos) noexcept {
    return pos < text.size() ? class_of(text[pos]) : CharClass::other;
}

bool point_at(std::string_view text, std::size_t pos) noexcept { return pos < text.size() && text[pos] == '.'; }

struct Number {
    std::uint32_t value;
    std::size_t end;  // the first non-blank after the digits
};

// A run of digits with blanks among them; pos is at its first digit.
Number read_number(std::string_view text, std::size_t pos) noexcept {
    auto value = static_cast<std::uint32_t>(text[pos] - '0');
    ++pos;
    while (pos < text.size()) {
        const char c = text[pos];
        if (is_digit(c)) {
            const auto digit = static_cast<std::uint32_t>(c - '0');
            value = value >= number_ceiling ? number_ceiling : value * 10 + digit;
        } else if (!is_blank(c)) {
            break;
        }
        ++pos;
    }
    return {value, pos};
}

// Reads what follows the letter at pos: the width, and for F the point and
// the digits. pos is left just after the descriptor; d_at is where d stands
// when it is a single digit (no_lone_d otherwise).
bool read_data_descriptor(std::string_view text,
                          std::size_t& pos,
                          const DescriptorRule& rule,
                          EditDescriptor& out,
                          std::uint32_t& d_at) noexcept {
    out = EditDescriptor{rule.kind, true, 0, 0};
    d_at = no_lone_d;
    pos = skip_blanks(text, pos + 1);
    if (class_at(text, pos) != CharClass::digit) {
        out.has_width = false;
        return rule.width_optional;
    }
    const Number w = read_number(text, pos);
    pos = w.end;
    if (w.value < rule.least_width || w.value > rule.most_width) return false;
    out.w = static_cast<std::uint16_t>(w.value);  // within the rule's limits
    if (!rule.has_digits) return true;

    if (!point_at(text, pos)) return false;
    pos = skip_blanks(text, pos + 1);
    if (class_at(text, pos) != CharClass::digit) return false;
    const Number d = read_number(text, pos);
    // Only blanks after the first digit: d is that digit alone.
    if (skip_blanks(text, pos + 1) == d.end) d_at = static_cast<std::uint32_t>(pos);
    pos = d.end;
    if (d.value > max_f_digits) return false;
    out.d = static_cast<std::uint8_t>(d.value);
    return true;
}

// Counts of moves are at most 32760 when a move is handed out.
FormatStep move_step(std::uint32_t columns) noexcept {
    return {FormatStepKind::move, static_cast<std::uint16_t>(columns), {}};
}
FormatStep edit_step(const EditDescriptor& edit) noexcept { return {FormatStepKind::edit, 0, edit}; }

FormatStep malformed_step(FormatScanner& scanner) noexcept {
    scanner.depth = 0;
    return {FormatStepKind::malformed, 0, {}};
}

// Step 5: opens a level walked count times, whose first item is at restart.
// False when 30 levels are open already.
bool open_level(FormatScanner& scanner, std::uint32_t count, std::size_t restart) noexcept {
    if (scanner.depth >= max_format_levels) return false;
    scanner.levels[scanner.depth] = FormatLevel{static_cast<std::int32_t>(count), static_cast<std::uint32_t>(restart)};
    ++scanner.depth;
    return true;
}

// Step 6: the ")" at pos ends a pass through a level above 1. Returns where
// the walk goes on: the level's restart position while its count lasts, else
// just after the ")". walked_from is the lowest position this call has walked
// from: a pass that lies wholly above it handed nothing out, and so would
// every further pass, so the group is closed at once instead of being walked
// its count times.
std::size_t close_level(FormatScanner& scanner, std::size_t pos, std::size_t& walked_from) noexcept {
    FormatLevel& level = scanner.levels[scanner.depth - 1];
    --level.count;
    if (level.count > 0 && level.restart < walked_from) {
        walked_from = level.restart;
        return level.restart;
    }
    --scanner.depth;
    return pos + 1;
}

}  // namespace

FormatScanner start_format(std::string_view text) noexcept {
    FormatScanner scanner;
    scanner.text = text;
    const std::size_t pos = skip_blanks(text, 0);
    // Restart positions are 32-bit; no real text comes near that length.
    if (class_at(text, pos) != CharClass::open || text.size() > std::numeric_limits<std::uint32_t>::max()) {
        // No level open: malformed. The levels beyond depth are never read.
        // cppcheck-suppress [uninitvar, uninitStructMember]
        return scanner;
    }
    scanner.position = pos + 1;
    scanner.levels[0] = FormatLevel{0, static_cast<std::uint32_t>(pos + 1)};
    scanner.depth = 1;
    // cppcheck-suppress [uninitvar, uninitStructMember]
    return scanner;
}

FormatStep next_descriptor(FormatScanner& scanner) noexcept {
    if (is_malformed(scanner)) return malformed_step(scanner);

    // Step 1: the current descriptor is handed out again while its count lasts.
    if (scanner.current_remaining > 0) {
        --scanner.current_remaining;
        return edit_step(scanner.current);
    }

    // Steps 2 to 8 examine the text from the position onward until a step
    // is handed out. walked_from is where Step 6 tells a pass that handed
    // nothing out.
    const std::string_view text = scanner.text;
    std::size_t pos = scanner.position;
    std::size_t walked_from = pos;
    for (;;) {
        if (pos >= text.size()) return malformed_step(scanner);
        const CharClass c = class_of(text[pos]);
        switch (c) {
        case CharClass::separator: {
            // Step 2: blanks and commas separate items.
            ++pos;
            continue;
        }
        case CharClass::digit: {
            // Step 3: a number is the count of an X or a repeat count.
            const Number n = read_number(text, pos);
            pos = n.end;
            const CharClass next = class_at(text, pos);
            if (next == CharClass::x) {
                if (n.value < 1 || n.value > max_move) return malformed_step(scanner);
                scanner.position = pos + 1;
                return move_step(n.value);
            }
            if (n.value < 1 || n.value > max_repeat || !may_follow_repeat(next)) return malformed_step(scanner);
            scanner.repeat = n.value;
            continue;
        }
        case CharClass::x: {
            // Step 4: a move of one column.
            scanner.position = pos + 1;
            return move_step(1);
        }
        case CharClass::open: {
            // Step 5: open a level.
            if (!open_level(scanner, scanner.repeat != 0 ? scanner.repeat : 1, pos + 1)) {
                return malformed_step(scanner);
            }
            scanner.repeat = 0;
            ++pos;
            continue;
        }
        case CharClass::close: {
            // Step 7: the closing parenthesis of level 1 ends the text.
            if (scanner.depth == 1) {
                scanner.position = pos;
                return {FormatStepKind::exhausted, 0, {}};
            }
            // Step 6: walk the group again or close it.
            pos = close_level(scanner, pos, walked_from);
            continue;
        }
        case CharClass::i:
        case CharClass::f:
        case CharClass::a: {
            // Step 8: a data descriptor, handed out its repeat count times.
            if (!read_data_descriptor(text, pos, rule_for(c), scanner.current, scanner.current_d_at)) {
                return malformed_step(scanner);
            }
            const std::uint32_t count = scanner.repeat != 0 ? scanner.repeat : 1;
            scanner.current_remaining = count - 1;
            scanner.repeat = 0;
            scanner.position = pos;
            return edit_step(scanner.current);
        }
        case CharClass::other: break;
        }
        return malformed_step(scanner);
    }
}

// --- transcripts

namespace {

// A run's shapes: the file name's, the flow record's and the ranked line's,
// whatever the line's mix of one and two decimals. More shapes than slots
// take turns and are walked again.
constexpr std::size_t transcript_slots = 16;

struct TranscriptTable {
    Transcript slots[transcript_slots];
    std::size_t next_to_fill = 0;   // slots are filled in turn, the oldest replaced first
    std::uint64_t generations = 0;  // generations handed out so far
    std::uint64_t steps_walked = 0;
    Transcript* last_found = nullptr;  // the slot of the statement before
};

constinit TranscriptTable transcripts;

// The transcript of every text that has none: it holds no step.
constinit Transcript no_transcript{};

// A byte other than 0 in each place of the word that holds no digit: the
// high half of a digit is 3, the low half at most 9 (9 + 6 stays below 16).
constexpr std::uint64_t not_digits(std::uint64_t word) noexcept {
    constexpr std::uint64_t ones = 0x0101'0101'0101'0101U;
    const std::uint64_t high = (word ^ (0x30U * ones)) & (0xF0U * ones);
    const std::uint64_t low = ((word & (0x0FU * ones)) + 0x06U * ones) & (0x10U * ones);
    return high | low;
}

// The bytes of the text's word `n` that are not of the slot's shape: any
// byte but the slot's own, or other than a digit where the slot has a lone d.
std::uint64_t off_shape(const Transcript& slot, std::size_t n, std::uint64_t word) noexcept {
    std::uint64_t slot_word = 0;
    std::memcpy(&slot_word, slot.text + n * sizeof slot_word, sizeof slot_word);
    const std::uint64_t lone_d = slot.lone_d_bytes[n];
    const std::uint64_t changed = word ^ slot_word;
    if ((changed & lone_d) == 0) return changed;
    return (changed & ~lone_d) | (not_digits(word) & lone_d);
}

// The text is of the slot's shape: the slot's bytes, with any digit where
// the slot has a lone d. Its last word is padded with zeros, as the slot's
// text is.
bool holds_shape(const Transcript& slot, std::string_view text) noexcept {
    if (slot.generation == 0 || slot.length != text.size()) return false;
    constexpr std::size_t word_size = sizeof(std::uint64_t);
    const std::size_t whole = text.size() / word_size;
    std::uint64_t differs = 0;
    for (std::size_t n = 0; n < whole; ++n) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + n * word_size, word_size);
        differs |= off_shape(slot, n, word);
    }
    if (const std::size_t rest = text.size() % word_size; rest != 0) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + whole * word_size, rest);
        differs |= off_shape(slot, whole, word);
    }
    return differs == 0;
}

// The text is the slot's own, byte for byte.
bool holds_text(const Transcript& slot, std::string_view text) noexcept {
    return slot.generation != 0 && slot.length == text.size() &&
           (text.empty() || std::memcmp(slot.text, text.data(), text.size()) == 0);
}

Transcript* find_transcript(std::string_view text) noexcept {
    Transcript* const end = std::end(transcripts.slots);
    Transcript* const found = std::find_if(
        std::begin(transcripts.slots), end, [text](const Transcript& slot) { return holds_shape(slot, text); });
    return found == end ? nullptr : found;
}

Transcript& begin_transcript(std::string_view text) noexcept {
    const std::size_t n = transcripts.next_to_fill;
    transcripts.next_to_fill = (n + 1) % transcript_slots;
    Transcript& slot = transcripts.slots[n];
    slot.generation = ++transcripts.generations;
    slot.length = text.size();
    std::memset(slot.text, 0, sizeof slot.text);
    if (!text.empty()) std::memcpy(slot.text, text.data(), text.size());
    std::memset(slot.lone_d_bytes, 0, sizeof slot.lone_d_bytes);
    slot.recorded = 0;
    slot.items = 0;
    slot.item_steps[0] = TranscriptItem{};
    return slot;
}

// Notes the step just walked as the transcript's next, with where its lone
// d stands: from now on texts of the shape may differ there. The d noted is
// the slot's text's, so that a statement on that text replays the steps as
// they are.
void record_step(Transcript& transcript, FormatStep step, const FormatScanner& scanner) noexcept {
    std::uint8_t d_at = step_has_no_lone_d;
    if (step.kind == FormatStepKind::edit && scanner.current_d_at != no_lone_d) {
        d_at = static_cast<std::uint8_t>(scanner.current_d_at);  // within the text, so within the capacity
        transcript.lone_d_bytes[d_at / 8] |= std::uint64_t{0xFF} << (8U * (d_at % 8U));
        step.edit.d = static_cast<std::uint8_t>(transcript.text[d_at] - '0');
    }
    transcript.steps[transcript.recorded] = step;
    transcript.d_at[transcript.recorded] = d_at;
    ++transcript.recorded;
    // The item ends with its first step that is not a move.
    TranscriptItem& item = transcript.item_steps[transcript.items];
    if (step.kind == FormatStepKind::move) {
        item.columns += step.columns;
        return;
    }
    item.next_step = static_cast<std::uint8_t>(transcript.recorded);
    item.d_at = d_at;
    item.step = step;
    ++transcript.items;
    if (transcript.items < transcript_step_capacity) {
        transcript.item_steps[transcript.items] = TranscriptItem{0, item.next_step, 0, step_has_no_lone_d, {}};
    }
}

}  // namespace

// The scanner is started only when the reference is needed: until then
// its levels are never read.
StatementWalk start_statement_walk(std::string_view text) noexcept {
    StatementWalk walk;
    walk.text = text;
    walk.transcript = &no_transcript;
    // cppcheck-suppress [uninitvar, uninitStructMember]
    if (!fast_paths_enabled || text.size() > transcript_text_capacity) return walk;
    // Statements mostly come in runs on one text, or at least one shape:
    // the slot of the one before is tried first. A text other than the
    // slot's own takes its lone d from itself.
    Transcript* transcript = transcripts.last_found;
    walk.own_digits = transcript == nullptr || !holds_text(*transcript, text);
    if (walk.own_digits && (transcript == nullptr || !holds_shape(*transcript, text))) {
        transcript = find_transcript(text);
        if (transcript == nullptr) {
            transcript = &begin_transcript(text);
            walk.own_digits = false;
        }
        transcripts.last_found = transcript;
    }
    walk.transcript = transcript;
    walk.generation = transcript->generation;
    // cppcheck-suppress [uninitvar, uninitStructMember]
    return walk;
}

FormatStep walk_past_transcript(StatementWalk& walk) noexcept {
    if (!walk.walking) {
        // The reference, brought to where the replay stopped.
        walk.scanner = start_format(walk.text);
        for (std::uint64_t step = 0; step < walk.taken; ++step) next_descriptor(walk.scanner);
        walk.walking = true;
    }
    const FormatStep step = next_descriptor(walk.scanner);
    ++transcripts.steps_walked;
    // The empty transcript stands for none and is never written.
    if (walk.transcript != &no_transcript && replays(walk) && walk.transcript->recorded == walk.taken &&
        walk.transcript->recorded < transcript_step_capacity) {
        record_step(*walk.transcript, step, walk.scanner);
    }
    ++walk.taken;
    if (step.kind != FormatStepKind::move) ++walk.items;
    return step;
}

bool walk_to_edit_descriptor(StatementWalk& walk, std::size_t& column, EditDescriptor& edit) noexcept {
    FormatStep step = walk_past_transcript(walk);
    while (step.kind == FormatStepKind::move) {
        column += step.columns;
        step = walk_past_transcript(walk);
    }
    edit = step.edit;
    return step.kind == FormatStepKind::edit;
}

void forget_transcripts() noexcept {
    // Generations go on counting, so that a walk begun before is not taken
    // for one of the slots filled after.
    for (Transcript& slot : transcripts.slots) slot.generation = 0;
    transcripts.next_to_fill = 0;
    transcripts.steps_walked = 0;
}

std::uint64_t steps_walked_by_statements() noexcept { return transcripts.steps_walked; }

}  // namespace recordio
