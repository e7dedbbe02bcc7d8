// Arbitrary bytes as a format text. The first byte gives the number of
// items (1 to 16, low four bits), whether their types follow the descriptors
// or are mixed up (bit 4), and where the item values start in their tables
// (top three bits); the rest is the text.
//
// Checked: the walk stays inside the text and its limits, ends (calls are
// bounded), and once exhausted or malformed stays so; blanks inserted
// anywhere and letters in upper case change no step; a statement's walk,
// replayed from the text's transcript, hands out the walk's own steps, and
// so does one of a text with other digits after its points, step by step
// and item by item as the statements take them;
// assemble_record and decode_record lay their fields out where the walk
// says, report 58 for a missing or mismatched descriptor and 66 past the
// record capacity, never write outside their buffers, and edit each field
// as the rules say.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "recordio/format.h"
#include "recordio/statement.h"

namespace {

using recordio::EditDescriptor;
using recordio::FormatStep;
using recordio::FormatStepKind;
using recordio::ItemType;

// Enough for every text the corpus grows to; a walk longer than this is not
// handed to assemble_record or decode_record, whose own walks are unbounded.
constexpr std::size_t max_calls = 4096;
constexpr std::size_t capacity = recordio::output_record_capacity;

bool is_terminal(const FormatStep& step) {
    return step.kind == FormatStepKind::exhausted || step.kind == FormatStepKind::malformed;
}

void check_step(const FormatStep& step, const recordio::FormatScanner& scanner, std::string_view text) {
    FUZZ_CHECK(scanner.position <= text.size());
    if (!recordio::is_malformed(scanner)) {
        FUZZ_CHECK(scanner.depth >= 1 && scanner.depth <= recordio::max_format_levels);
        FUZZ_CHECK(scanner.current_remaining < 32767);
    }
    switch (step.kind) {
    case FormatStepKind::move: FUZZ_CHECK(step.columns >= 1 && step.columns <= 32760); break;
    case FormatStepKind::edit: {
        const EditDescriptor& e = step.edit;
        if (e.kind == 'I') {
            FUZZ_CHECK(e.has_width && e.w >= 1 && e.w <= 255 && e.d == 0);
        } else if (e.kind == 'F') {
            FUZZ_CHECK(e.has_width && e.w <= 255 && e.d <= 255);
        } else {
            FUZZ_CHECK(e.kind == 'A' && e.d == 0);
            FUZZ_CHECK(e.has_width ? (e.w >= 1 && e.w <= 65000) : e.w == 0);
        }
        break;
    }
    case FormatStepKind::exhausted: FUZZ_CHECK(!recordio::is_malformed(scanner)); break;
    case FormatStepKind::malformed: FUZZ_CHECK(recordio::is_malformed(scanner)); break;
    }
}

struct Walk {
    std::vector<FormatStep> steps;
    bool ended = false;  // reached exhausted or malformed within the bound
};

Walk walk(std::string_view text) {
    Walk result;
    recordio::FormatScanner scanner = recordio::start_format(text);
    for (std::size_t call = 0; call < max_calls; ++call) {
        const FormatStep step = recordio::next_descriptor(scanner);
        check_step(step, scanner, text);
        result.steps.push_back(step);
        if (is_terminal(step)) {
            for (int again = 0; again < 3; ++again) FUZZ_CHECK(recordio::next_descriptor(scanner) == step);
            result.ended = true;
            break;
        }
    }
    return result;
}

// A statement's walk of `calls` steps, replayed from the text's transcript
// as far as it goes: the walk's own steps, and after its end the end again.
void check_replay(std::string_view text, const Walk& reference, std::size_t calls) {
    recordio::StatementWalk statement = recordio::start_statement_walk(text);
    const std::size_t steps = std::min(calls, reference.steps.size());
    for (std::size_t step = 0; step < steps; ++step)
        FUZZ_CHECK(recordio::next_statement_step(statement) == reference.steps[step]);
    if (reference.ended && steps == reference.steps.size()) {
        for (int again = 0; again < 2; ++again)
            FUZZ_CHECK(recordio::next_statement_step(statement) == reference.steps.back());
    }
}

// The text with other digits after each point: mostly a text of the same
// shape (the d of an F differs), sometimes another shape.
std::string other_digits_after_points(std::string_view text) {
    std::string out(text);
    for (std::size_t at = 1; at < out.size(); ++at) {
        if (out[at - 1] == '.' && out[at] >= '0' && out[at] <= '9')
            out[at] = static_cast<char>('0' + (out[at] - '0' + 7) % 10);
    }
    return out;
}

std::string upper_case(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

std::string blanks_between(std::string_view text) {
    std::string out(" ");
    for (const char c : text) {
        out += c;
        out += ' ';
    }
    return out;
}

// What the walk hands item i: the columns moved before its descriptor, and
// the descriptor (none when the walk ends first).
struct ItemPlan {
    bool has_edit = false;
    std::size_t moves = 0;
    EditDescriptor edit{};
};

std::vector<ItemPlan> plan_items(const Walk& w, std::size_t items) {
    std::vector<ItemPlan> plans(items);
    std::size_t step = 0;
    for (ItemPlan& plan : plans) {
        while (step < w.steps.size() && w.steps[step].kind == FormatStepKind::move)
            plan.moves += w.steps[step++].columns;
        if (step == w.steps.size() || is_terminal(w.steps[step])) break;
        plan.has_edit = true;
        plan.edit = w.steps[step++].edit;
    }
    return plans;
}

// True when the statements may be handed the walk: it gets to the last
// item's descriptor, or ends, within the bound.
bool statements_may_walk(const Walk& w, const std::vector<ItemPlan>& plans) { return w.ended || plans.back().has_edit; }

// A statement's descriptors as assemble_record and decode_record take them,
// the transcript's items at once: for each item the columns moved before
// its descriptor and the descriptor, as the walk hands them out.
void check_item_replay(std::string_view text, const std::vector<ItemPlan>& plans) {
    recordio::StatementWalk statement = recordio::start_statement_walk(text);
    recordio::ItemReplay replay = recordio::items_to_replay(statement);
    for (const ItemPlan& plan : plans) {
        std::size_t column = 0;
        EditDescriptor edit;
        const bool edited = recordio::next_edit_descriptor(statement, replay, column, edit);
        FUZZ_CHECK(edited == plan.has_edit);
        FUZZ_CHECK(column == plan.moves);
        if (!edited) return;
        FUZZ_CHECK(edit == plan.edit);
    }
}

bool matches(ItemType type, char kind) {
    return (type == ItemType::int16 && kind == 'I') || (type == ItemType::float32 && kind == 'F') ||
           (type == ItemType::characters && kind == 'A');
}

ItemType natural_type(const ItemPlan& plan) {
    if (!plan.has_edit) return ItemType::int16;
    switch (plan.edit.kind) {
    case 'I': return ItemType::int16;
    case 'F': return ItemType::float32;
    default: return ItemType::characters;
    }
}

ItemType mixed_type(std::size_t i, unsigned shift) {
    constexpr ItemType types[] = {ItemType::int16, ItemType::float32, ItemType::characters};
    return types[(i + shift) % 3];
}

constexpr std::int16_t integer_values[] = {
    0, 1, -1, 9, 10, -9, 99, 999, -999, 1000, 9999, 10000, -1000, 32767, -32768, 1987};

constexpr std::uint32_t real_values[] = {
    0x00000000U,
    0x80000000U,
    0x3F000000U /* 0.5 */,
    0xBF000000U /* -0.5 */,
    0x3E000000U /* 0.125 */,
    0x3EC00000U /* 0.375 */,
    0x461C3FFFU /* 9999.9990 */,
    0x461C4000U /* 10000 */,
    0x461C4100U /* 10000.25 */,
    0x449A522BU /* 1234.5677 */,
    0xBB83126FU /* -0.004 */,
    0x7F800000U,
    0xFF800000U,
    0x7FC00000U,
    0xFFFFFFFFU,
    0x00000001U,
    0x7F7FFFFFU,
    0xFF7FFFFFU,
    0x2EDBE6FFU /* 1e-10 */,
    0x47F12064U /* 123456.78 */,
    0x42AF4000U /* 87.625 */,
    0x3F7FBE77U /* 0.999 */,
    0xC479FF5CU /* -999.99 */,
    0x4B18967FU /* 9999999 */,
};

// --- output

void check_assembly(std::string_view text, const std::vector<ItemPlan>& plans, bool mixed, unsigned shift) {
    const std::size_t n = plans.size();
    std::vector<recordio::OutputItem> items(n);
    for (std::size_t i = 0; i < n; ++i) {
        ItemType type = mixed ? mixed_type(i, shift) : natural_type(plans[i]);
        // No output item holds characters; an A descriptor gets a real.
        if (type == ItemType::characters) type = ItemType::float32;
        if (type == ItemType::int16) {
            items[i] = recordio::output_item(integer_values[(i + shift) % std::size(integer_values)]);
        } else {
            items[i] = recordio::output_item(std::bit_cast<float>(real_values[(i + shift) % std::size(real_values)]));
        }
    }

    // Where the fields go, and what stops the record.
    struct Field {
        std::size_t start;
        std::size_t item;
    };
    std::vector<Field> fields;
    std::int32_t expected = 0;
    std::size_t position = 0;
    std::size_t last = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const ItemPlan& plan = plans[i];
        if (!plan.has_edit) {
            expected = 58;
            break;
        }
        position += plan.moves;
        if (!matches(items[i].type, plan.edit.kind) || !plan.edit.has_width) {
            expected = 58;
            break;
        }
        if (position + plan.edit.w > capacity) {
            expected = 66;
            break;
        }
        fields.push_back({position, i});
        position += plan.edit.w;
        last = std::max(last, position);
    }

    // On the heap, so that a write past the record is caught.
    static const std::unique_ptr<recordio::OutputRecord> record = std::make_unique<recordio::OutputRecord>();
    // Poisoned, and marked as holding anything, so that every blank the
    // record shows is one that assembling it wrote.
    std::memset(record->buffer, '#', sizeof record->buffer);
    record->written = sizeof record->buffer;
    const std::int32_t got = recordio::assemble_record(text, items, *record);
    FUZZ_CHECK(got == expected);
    FUZZ_CHECK(record->last_column == last);
    FUZZ_CHECK(record->last_column <= capacity);

    std::size_t column = 0;
    for (const Field& field : fields) {
        for (; column < field.start; ++column) FUZZ_CHECK(record->buffer[column] == ' ');
        const ItemPlan& plan = plans[field.item];
        const std::string_view written(record->buffer + field.start, plan.edit.w);
        const recordio::OutputItem& item = items[field.item];
        if (item.type == ItemType::int16) {
            FUZZ_CHECK(written == fuzz_support::integer_field(item.integer, plan.edit.w));
        } else {
            FUZZ_CHECK(fuzz_support::real_field_has_shape(written, item.real, plan.edit.d));
        }
        column = field.start + plan.edit.w;
    }
}

// --- input

// A flow record with the ranked total after it, and a few more fields.
constexpr std::string_view fixed_record =
    "    1987    1.50    2.25    0.00 10250.4   35.10    7.00   12.00    9.99    0.10    0.00    4.80    3.20  "
    "10326.34 -12 +5 1.5E2 INF -nan 9999999 1.E39 12,5 flow.dat\tTab";

constexpr std::size_t character_lengths[] = {25, 1, 7, 40, 3, 255, 80, 26};

std::string field_of(std::size_t start, std::size_t w) {
    std::string field(w, ' ');
    for (std::size_t i = 0; i < w && start + i < fixed_record.size(); ++i) field[i] = fixed_record[start + i];
    return field;
}

// The A transfer: the last len characters of the field, or its w characters
// and then blanks.
std::string character_value(std::size_t start, std::size_t w, std::size_t len) {
    const std::string field = field_of(start, w);
    if (w >= len) return field.substr(w - len);
    return field + std::string(len - w, ' ');
}

constexpr char fill = '\x01';
constexpr std::int16_t integer_sentinel = 0x5A5A;
constexpr std::uint32_t real_sentinel = 0x7FA5A5A5U;

void check_decoding(std::string_view text, const std::vector<ItemPlan>& plans, bool mixed, unsigned shift) {
    const std::size_t n = plans.size();
    // Each target on its own in the heap, exactly as long as the item.
    std::vector<std::unique_ptr<char[]>> storage(n);
    std::vector<recordio::InputItem> items(n);
    for (std::size_t i = 0; i < n; ++i) {
        const ItemType type = mixed ? mixed_type(i, shift) : natural_type(plans[i]);
        if (type == ItemType::int16) {
            storage[i] = std::make_unique<char[]>(sizeof(std::int16_t));
            std::memcpy(storage[i].get(), &integer_sentinel, sizeof integer_sentinel);
            items[i] = {type, storage[i].get(), 0};
        } else if (type == ItemType::float32) {
            storage[i] = std::make_unique<char[]>(sizeof(float));
            std::memcpy(storage[i].get(), &real_sentinel, sizeof real_sentinel);
            items[i] = {type, storage[i].get(), 0};
        } else {
            const std::size_t len = character_lengths[(i + shift) % std::size(character_lengths)];
            storage[i] = std::make_unique<char[]>(len);
            std::memset(storage[i].get(), fill, len);
            items[i] = {type, storage[i].get(), len};
        }
    }

    // Where each field starts, and the first item without a fitting descriptor.
    std::vector<std::size_t> starts(n, 0);
    std::vector<std::size_t> widths(n, 0);
    std::size_t mismatch = n;
    std::size_t position = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const ItemPlan& plan = plans[i];
        if (!plan.has_edit) {
            mismatch = i;
            break;
        }
        position += plan.moves;
        if (!matches(items[i].type, plan.edit.kind)) {
            mismatch = i;
            break;
        }
        starts[i] = position;
        widths[i] = plan.edit.has_width ? plan.edit.w : items[i].length;
        position += widths[i];
    }

    static recordio::DecodeResult r;
    recordio::decode_record(fixed_record, text, items, r);
    FUZZ_CHECK(r.code == 0 || r.code == 58 || r.code == 171 || r.code == 173 || r.code == 176);
    if (r.code == 0) {
        FUZZ_CHECK(mismatch == n && r.items_edited == n);
    } else if (r.code == 58) {
        FUZZ_CHECK(r.items_edited == mismatch);
    } else {
        FUZZ_CHECK(r.items_edited < mismatch);
        const std::size_t failed = r.items_edited;
        const ItemType type = items[failed].type;
        if (r.code == 173) {
            FUZZ_CHECK(type == ItemType::int16 || type == ItemType::float32);
            FUZZ_CHECK(r.column >= starts[failed] && r.column < starts[failed] + widths[failed]);
            FUZZ_CHECK(r.character == (r.column < fixed_record.size() ? fixed_record[r.column] : ' '));
        } else {
            FUZZ_CHECK(type == (r.code == 171 ? ItemType::int16 : ItemType::float32));
            FUZZ_CHECK(std::string_view(r.field, r.field_length) == field_of(starts[failed], widths[failed]));
        }
    }

    for (std::size_t i = 0; i < n; ++i) {
        const char* target = storage[i].get();
        const bool edited = i < r.items_edited;
        if (items[i].type == ItemType::characters) {
            const std::string_view value(target, items[i].length);
            if (edited) {
                FUZZ_CHECK(value == character_value(starts[i], widths[i], items[i].length));
            } else {
                FUZZ_CHECK(value.find_first_not_of(fill) == std::string_view::npos);
            }
        } else if (items[i].type == ItemType::int16) {
            std::int16_t value = 0;
            std::memcpy(&value, target, sizeof value);
            if (!edited) FUZZ_CHECK(value == integer_sentinel);
        } else {
            std::uint32_t bits = 0;
            std::memcpy(&bits, target, sizeof bits);
            if (!edited) {
                FUZZ_CHECK(bits == real_sentinel);
                continue;
            }
            FUZZ_CHECK(bits != 0x80000000U);
            if (std::isnan(std::bit_cast<float>(bits))) FUZZ_CHECK(bits == 0x7FFFFFFFU || bits == 0xFFFFFFFFU);
            if (field_of(starts[i], widths[i]).find_first_not_of(' ') == std::string::npos) FUZZ_CHECK(bits == 0);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t n = 1 + (data[0] & 15U);
    const bool mixed = (data[0] & 16U) != 0;
    const unsigned shift = data[0] >> 5U;
    const std::string_view text = fuzz_support::bytes_of(data + 1, size - 1);

    const Walk reference = walk(text);
    // Letters of either case, blanks anywhere: the same walk.
    FUZZ_CHECK(walk(upper_case(text)).steps == reference.steps);
    FUZZ_CHECK(walk(blanks_between(text)).steps == reference.steps);

    // Replayed walks, short ones first, then the whole walk twice: the second
    // comes from the transcript as far as it holds.
    check_replay(text, reference, n);
    check_replay(text, reference, reference.steps.size());
    check_replay(text, reference, reference.steps.size());
    // A text of the same shape replays the transcript with its own digits.
    const std::string variant = other_digits_after_points(text);
    const Walk variant_reference = walk(variant);
    check_replay(variant, variant_reference, variant_reference.steps.size());
    check_replay(text, reference, reference.steps.size());

    // The statements walk until their last item has its descriptor; only a
    // walk known to get there (or to end) within the bound is handed to them.
    const std::vector<ItemPlan> plans = plan_items(reference, n);
    const std::vector<ItemPlan> variant_plans = plan_items(variant_reference, n);
    const bool text_walks = statements_may_walk(reference, plans);
    if (statements_may_walk(variant_reference, variant_plans)) {
        check_item_replay(variant, variant_plans);
        if (text_walks) check_item_replay(text, plans);  // after the variant, in either's slot
    }
    if (!text_walks) return 0;
    check_item_replay(text, plans);
    check_assembly(text, plans, mixed, shift);
    check_decoding(text, plans, mixed, shift);
    return 0;
}
