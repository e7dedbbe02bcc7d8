// The statements of the layer: each one does its work through the units and
// the editing, which report conditions as values, and applies the outcome
// rule at its edge.
#include <algorithm>
#include <cstring>

#include "recordio/console.h"
#include "recordio/diagnostics.h"
#include "recordio/format.h"
#include "recordio/input_edit.h"
#include "recordio/output_edit.h"
#include "recordio/platform.h"
#include "recordio/statement.h"
#include "recordio/units.h"

namespace recordio {
namespace {

// The diagnostic a caught condition would have raised, kept for a caller
// that reports it in its own way and goes on.
struct Caught {
    // The code the caller saw, which for a platform failure is 1 while the diagnostic's own number
    // is 22.
    std::int32_t code = 0;
    Diagnostic diagnostic;
    char field[256] = {};
    char record[unit_buffer_size] = {};
};
// One slot for the whole program: each error handed to a branch overwrites the one before. An end
// of file handed to its branch leaves it untouched.
constinit Caught caught;

// Cuts the text at the capacity and writes no terminator, so the returned view carries the length.
// The view points into `storage` and lasts as long as that does. An empty text skips the copy, as
// its data pointer may be null.
template <std::size_t capacity>
std::string_view keep_copy(std::string_view text, char (&storage)[capacity]) {
    const std::size_t length = std::min(text.size(), capacity);
    if (length > 0) std::memcpy(storage, text.data(), length);
    return {storage, length};
}

// Copying the diagnostic copies only its views, so the field and the record are then redirected to
// the copies held in `caught`. Without that, describe_caught_condition would read buffers that
// later statements have reused.
void note_caught(const Diagnostic& diagnostic, std::int32_t code) {
    caught.code = code;
    caught.diagnostic = diagnostic;
    // The texts point into storage of the statement: keep copies.
    caught.diagnostic.field = keep_copy(diagnostic.field, caught.field);
    caught.diagnostic.record = keep_copy(diagnostic.record, caught.record);
}

// The record the last read statement on a file unit read. A copy: the
// unit's buffer may move on while the statement skips the terminator.
struct LastRecord {
    // -1 marks that no record is held; last_record_text compares against it.
    std::int32_t unit = -1;
    std::size_t length = 0;
    char characters[unit_buffer_size] = {};
};
constinit LastRecord last_record;
bool keeping_record_texts = false;

void note_record_read(std::int32_t unit, std::string_view characters) {
    last_record.unit = unit;
    last_record.length = keep_copy(characters, last_record.characters).size();
}

// The outcome rule: a declared branch gets the condition as an outcome;
// anything else ends the program with the diagnostic prepared for it.
IoOutcome apply_outcome_rule(const UnitCondition& met, Diagnostic diagnostic, Branches branches, Here here) {
    // The order of the tests carries the rule. An end of file is settled first and looks only at
    // its own branch, so with just the error branch declared it still ends the program with 21.
    // What remains is a platform failure or a numbered condition, and both look only at the error
    // branch.
    if (met.ok()) return io_completed;
    if (met.code == condition::end_of_file) {
        if (declares(branches, Branches::end_of_file)) return io_end_of_file;
        diagnostic.number = 21;
        raise_diagnostic(diagnostic, here);
    }
    // Only here do the two numbers part: the diagnostic becomes 22 and the outcome below still
    // returns met.code, which is 1. Condition 173, by contrast, is 173 in both.
    if (met.code == condition::platform) {
        diagnostic.number = 22;
        diagnostic.label = met.label;
        diagnostic.error_number = met.error_number;
    } else {
        diagnostic.number = met.code;
    }
    if (declares(branches, Branches::error)) {
        note_caught(diagnostic, met.code);
        return {IoKind::error, met.code};
    }
    // raise_diagnostic does not return, which is why no outcome follows it.
    raise_diagnostic(diagnostic, here);
}

Diagnostic on_unit(std::int32_t unit) {
    Diagnostic diagnostic;
    diagnostic.unit = unit;
    return diagnostic;
}

// A statement on a unit that is not connected: the platform has no file for it.
UnitCondition not_connected(std::string_view label) {
    // Built as a platform condition, so a read or write on an unconnected unit follows the same
    // path as a failed system call: code 1 with an error branch, diagnostic 22 without.
    return {condition::platform, platform::bad_handle_error(), label};
}

// --- input editing

// The field's w characters; columns beyond the record are blanks.
std::string_view field_at(std::string_view record, std::size_t start, std::uint32_t w, char (&padded)[256]) {
    // A field wholly inside the record is viewed in place. Otherwise the view points into
    // `padded`, which the caller must keep alive while it uses the field.
    if (start + w <= record.size()) return {record.data() + start, w};
    // With a record of 10 characters, start 8 and w 5, two characters are present and three blanks
    // follow. A start at or past the end gives a field of blanks alone.
    const std::size_t present = start < record.size() ? record.size() - start : 0;
    if (present > 0) std::memcpy(padded, record.data() + start, present);
    std::memset(padded + present, ' ', w - present);
    return std::string_view(padded, w);
}

// The descriptor letter that edits an item of each type; a character item
// has none on output.
constexpr char input_kinds[] = {'I', 'F', 'A'};
// No descriptor has the letter '\0', so a character item in an output list ends in condition 58.
constexpr char output_kinds[] = {'I', 'F', '\0'};
// Both tables are indexed by the value of ItemType; reordering the enumeration would pair items
// with the wrong letters.
static_assert(static_cast<int>(ItemType::int16) == 0 && static_cast<int>(ItemType::float32) == 1 &&
              static_cast<int>(ItemType::characters) == 2);

constexpr char input_kind_of(ItemType type) { return input_kinds[static_cast<std::size_t>(type)]; }
constexpr char output_kind_of(ItemType type) { return output_kinds[static_cast<std::size_t>(type)]; }

void note_field(DecodeResult& result, std::string_view field) {
    // Keeps at most 255 characters; field_length marks the end, since no terminator is written.
    result.field_length = static_cast<std::uint32_t>(std::min(field.size(), sizeof result.field - 1));
    std::memcpy(result.field, field.data(), result.field_length);
}

// 173 notes the invalid character and its column; 171 and 176 the field.
void note_condition(DecodeResult& result, FieldCondition met, std::string_view field, std::size_t position) {
    // Columns are counted from 0 here: a field at position 10 whose third character is invalid
    // (offset 2) gives column 12. describe_caught_condition adds the 1 that makes it 13. For a
    // range condition the column is that of the field's start.
    result.code = met.code;
    if (met.code == condition::invalid_character) {
        result.column = static_cast<std::uint32_t>(position + met.offset);
        result.character = field[met.offset];
    } else {
        result.column = static_cast<std::uint32_t>(position);
        note_field(result, field);
    }
}

// The characters of an A field that stand in the record.
std::string_view present_part(std::string_view record, std::size_t start, std::size_t w) {
    // Nothing is padded here: the caller passes the full width on separately.
    if (start >= record.size()) return {};
    return {record.data() + start, std::min(w, record.size() - start)};
}

}  // namespace

// Each item takes the next data descriptor of the walk, whose letter must suit the item's type.
// The loop itself only adds field widths to `position`; the moves between fields come through
// next_edit_descriptor, which is handed `position` for that.
void decode_record(std::string_view record,
                   std::string_view format,
                   std::span<const InputItem> items,
                   DecodeResult& result,
                   bool window_full) noexcept {
    // The field text is filled only with a condition that needs it.
    result.code = 0;
    // The column, the character and the bytes of the field keep what an earlier call left, because
    // the caller reuses one result. They mean something only beside a code that sets them.
    result.field_length = 0;
    StatementWalk walk = start_statement_walk(format);
    ItemReplay replay = items_to_replay(walk);
    std::size_t position = 0;
    for (std::size_t n = 0; n < items.size(); ++n) {
        const InputItem& item = items[n];
        EditDescriptor edit;
        if (!next_edit_descriptor(walk, replay, position, edit) || edit.kind != input_kind_of(item.type)) {
            result.code = condition::format_text;
            result.items_edited = n;
            return;
        }
        const std::size_t width = edit.has_width ? edit.w : item.length;
        // A field may end exactly at the last character given. With 100 characters, position 96
        // and width 4 passes, while width 5 gives 66.
        if (window_full && position + width > record.size()) {
            result.code = condition::record_too_long;
            result.items_edited = n;
            return;
        }
        if (item.type == ItemType::characters) {
            // A character field raises no condition.
            read_character_field(present_part(record, position, width),
                                 static_cast<std::uint32_t>(width),
                                 std::span<char>(static_cast<char*>(item.target), item.length));
        } else {
            // Declared outside the edit call because `field` may point into it until
            // note_condition has copied what it needs.
            char padded[256];
            const std::string_view field = field_at(record, position, edit.w, padded);
            const FieldCondition met = item.type == ItemType::int16
                                           ? read_integer_field(field, *static_cast<std::int16_t*>(item.target))
                                           : read_real_field(field, edit.d, *static_cast<float*>(item.target));
            if (met.code != 0) {
                note_condition(result, met, field, position);
                result.items_edited = n;
                return;
            }
        }
        position += width;
    }
    result.items_edited = items.size();
}

// --- output editing

std::int32_t assemble_record(std::string_view format,
                             std::span<const OutputItem> items,
                             OutputRecord& record) noexcept {
    // Blanks just the columns the previous record may have filled: all of them on the first call,
    // 20 after a record of 20 columns. This relies on everything beyond `written` being blank
    // already.
    std::memset(record.buffer, ' ', record.written);
    // Kept in locals: the editing writes through character pointers, which
    // could otherwise alias the record's own fields.
    std::size_t position = 0;
    std::size_t last_column = 0;
    std::int32_t met = 0;
    StatementWalk walk = start_statement_walk(format);
    ItemReplay replay = items_to_replay(walk);
    for (const OutputItem& item : items) {
        EditDescriptor edit;
        // Output has only integers under I and reals under F.
        if (!next_edit_descriptor(walk, replay, position, edit) || edit.kind != output_kind_of(item.type)) {
            // Leaves the loop instead of returning, so that `written` below still covers the
            // fields already laid out and the next call blanks them.
            met = condition::format_text;
            break;
        }
        const std::size_t end = position + edit.w;
        // Tested before anything is edited, so a field that does not fit leaves no characters
        // behind. A field ending exactly at the capacity is accepted.
        if (end > output_record_capacity) {
            met = condition::record_too_long;
            break;
        }
        const std::span<char> field(record.buffer + position, edit.w);
        if (item.type == ItemType::int16) {
            edit_integer_output(item.integer, field);
        } else {
            edit_real_output(item.real, edit.d, field);
        }
        position = end;
        // Only fields lengthen the record. Under I4,3X,I4 the fields end at 4 and 11, so the
        // length is 11 and the three columns between them stay blank.
        last_column = std::max(last_column, end);
    }
    record.last_column = last_column;
    record.written = last_column;
    return met;
}

// --- statements

void start_up(int /*argc*/, char** /*argv*/) {
    platform::prepare_process();
    platform::set_floating_point_environment();
}

bool file_exists(std::string_view name, Here here) {
    char normalised[file_name_length + 1];
    switch (normalise_name(name, normalised)) {
    // A blank name is answered without asking the platform.
    case NameKind::none: return false;
    case NameKind::invalid: {
        Diagnostic invalid;
        invalid.number = condition::inquire_name;
        // Does not return, so control never runs on into the valid case.
        raise_diagnostic(invalid, here);
    }
    case NameKind::valid: break;
    }
    return platform::entry_status(normalised).exists;
}

// The three open statements share one shape: the connection reports its condition as a value, and
// the rule decides between outcome and diagnostic. The diagnostic is prepared even on success and
// then dropped.
IoOutcome open_unit(const OpenRequest& request, Branches branches, Here here) {
    return apply_outcome_rule(connect_unit(request), on_unit(request.unit), branches, here);
}

IoOutcome open_unit_at_path(
    std::int32_t unit, const char* path, std::string_view status, Branches branches, Here here) {
    return apply_outcome_rule(connect_unit_at_path(unit, path, status), on_unit(unit), branches, here);
}

IoOutcome open_unit_on_handle(std::int32_t unit, int handle, Branches branches, Here here) {
    return apply_outcome_rule(connect_unit_on_handle(unit, handle), on_unit(unit), branches, here);
}

IoOutcome close_unit(std::int32_t unit, Branches branches, Here here) {
    Unit* connected = find_unit(unit);
    // Closing a unit that is not connected counts as completed, unlike reading or writing one.
    if (connected == nullptr) return io_completed;
    return apply_outcome_rule(disconnect_unit(*connected), on_unit(unit), branches, here);
}

// Fetches a record from the console or a file unit, edits the items from it, then skips what is
// left of the line. `file` stays null for the console, and the later steps use that to leave out
// what concerns files alone.
IoOutcome read_formatted(
    std::int32_t unit, std::string_view format, std::span<const InputItem> items, Branches branches, Here here) {
    RecordView record;
    Unit* file = nullptr;
    UnitCondition got;
    if (unit == console_input_unit) {
        // A failure to finish the pending console line ends the program whatever branches were
        // declared.
        if (const UnitCondition ended = finish_console_line_before_read(); !ended.ok()) {
            raise_console_stream_failure(ended.label, here);
        }
        got = next_console_record(record);
        // A console that fails every read would be prompted for ever.
        if (got.code == condition::platform && consecutive_console_read_failures() >= 3) branches = Branches::none;
    } else {
        file = find_unit(unit);
        got = file == nullptr ? not_connected("ReadFile") : next_record(*file, record);
    }
    if (!got.ok()) return apply_outcome_rule(got, on_unit(unit), branches, here);
    // Noted before the editing, so the text is also available when one of its fields fails.
    if (file != nullptr && keeping_record_texts) note_record_read(unit, record.characters);

    // Static, so its buffer is not cleared for every record. The diagnostic's field view points
    // into it, and note_caught copies that before the next read overwrites it.
    static constinit DecodeResult decoded;
    decode_record(record.characters, format, items, decoded, record.goes_on);
    if (decoded.code != 0) {
        Diagnostic diagnostic = on_unit(unit);
        diagnostic.character = decoded.character;
        diagnostic.column = decoded.column;
        diagnostic.record = record.characters;
        diagnostic.record_goes_on = record.goes_on;
        diagnostic.field = std::string_view(decoded.field, decoded.field_length);
        return apply_outcome_rule({decoded.code, 0, {}}, diagnostic, branches, here);
    }
    if (file != nullptr) {
        // A failure here fails the statement although every item already has its new value.
        if (const UnitCondition skipped = skip_record_rest(*file); !skipped.ok()) {
            return apply_outcome_rule(skipped, on_unit(unit), branches, here);
        }
    }
    return io_completed;
}

void write_formatted(std::int32_t unit, std::string_view format, std::span<const OutputItem> items, Here here) {
    // With no branch declared only a completed statement comes back, so the outcome can be
    // ignored.
    write_formatted(unit, format, items, Branches::none, here);
}

IoOutcome write_formatted(
    std::int32_t unit, std::string_view format, std::span<const OutputItem> items, Branches branches, Here here) {
    // Must persist between calls: assemble_record relies on its `written` to know which columns to
    // blank.
    static constinit OutputRecord record;
    Unit* file = find_unit(unit);
    if (file == nullptr) return apply_outcome_rule(not_connected("WriteFile"), on_unit(unit), branches, here);
    // A record that cannot be laid out is never handed to the unit, not even the fields that were
    // ready.
    if (const std::int32_t met = assemble_record(format, items, record); met != 0) {
        return apply_outcome_rule({met, 0, {}}, on_unit(unit), branches, here);
    }
    const UnitCondition put = put_record(*file, std::string_view(record.buffer, record.last_column));
    return apply_outcome_rule(put, on_unit(unit), branches, here);
}

void keep_record_texts(bool keep) {
    keeping_record_texts = keep;
    // Switching either way forgets the record held, so no text from before the call can be
    // returned.
    last_record.unit = -1;
}

std::string_view last_record_text(std::int32_t unit) {
    if (last_record.unit != unit) return {};
    return {last_record.characters, last_record.length};
}

std::uint64_t last_record_rest_skipped(std::int32_t unit) {
    const Unit* file = find_unit(unit);
    // Read from the unit itself, so it works whether or not record texts are kept; an unconnected
    // unit gives 0.
    return file == nullptr ? 0 : file->rest_skipped;
}

void describe_caught_condition(CaughtCondition& described) {
    described.code = caught.code;
    const Diagnostic& diagnostic = caught.diagnostic;
    // Turns the column counted from 0 into one counted from 1, leaving 0 free to mean that no
    // field was at fault.
    described.column = is_field_condition(caught.code) ? diagnostic.column + 1 : 0;
    described.length = compose_message(diagnostic, described.message, sizeof described.message);
}

void write_console_line(std::initializer_list<std::string_view> items, Here here) {
    if (const UnitCondition put = put_console_line(items); !put.ok()) raise_console_stream_failure(put.label, here);
}

IoOutcome read_console_line(std::span<char> target, Branches branches, Here here) {
    const InputItem item = input_item(target);
    // Goes through the general read, so the console's branch handling and its limit of three
    // failures apply here too.
    return read_formatted(console_input_unit, "(A25)", std::span<const InputItem>(&item, 1), branches, here);
}

}  // namespace recordio
