// A flow file of arbitrary bytes, read record by record through the unit's
// framing and edited under the flow record format, as the flow file reading
// does, but with the conditions taken as values instead of ending the run.
//
// Checked: the records are those the framing rules give (a record ends at the
// first carriage return or line feed, the rest of its line is skipped); every
// record yields all 13 items or exactly one condition (171 cannot occur in
// an I4 field, 58 not for this fixed text); the condition's diagnostic text
// names the right character or field; columns after 104 change nothing.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "recordio/diagnostics.h"
#include "recordio/statement.h"
#include "recordio/units.h"

namespace {

using fuzz_support::bytes_of;

constexpr std::string_view flow_format = "(4X,I4,1X,12(F7.2,1X),F9.2)";
constexpr std::size_t item_count = 13;
constexpr std::size_t last_read_column = 104;
constexpr std::size_t window = recordio::unit_buffer_size;

// Values the editing never stores: a field that keeps them was not assigned.
constexpr std::int16_t year_sentinel = 0x5A5A;
constexpr std::uint32_t flow_sentinel = 0x7FA5A5A5U;

struct FlowItems {
    std::int16_t year = year_sentinel;
    float flows[12];
    FlowItems() {
        for (float& f : flows) f = std::bit_cast<float>(flow_sentinel);
    }
};

struct Decoded {
    recordio::DecodeResult result;
    FlowItems items;
};

void decode(std::string_view record, Decoded& out) {
    out.items = FlowItems{};
    recordio::InputItem items[item_count];
    items[0] = recordio::input_item(out.items.year);
    for (std::size_t k = 0; k < 12; ++k) items[1 + k] = recordio::input_item(out.items.flows[k]);
    recordio::decode_record(record, flow_format, items, out.result);
}

// Item k's field: the year in columns 5-8, month k in 10 + 8(k - 1) to 16 + 8(k - 1).
std::size_t field_start(std::size_t item) { return item == 0 ? 4 : 9 + 8 * (item - 1); }
std::size_t field_width(std::size_t item) { return item == 0 ? 4 : 7; }

std::string padded_field(std::string_view record, std::size_t item) {
    std::string field(field_width(item), ' ');
    for (std::size_t i = 0; i < field.size(); ++i) {
        const std::size_t column = field_start(item) + i;
        if (column < record.size()) field[i] = record[column];
    }
    return field;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string message_of(const recordio::Diagnostic& diagnostic) {
    char text[1024];
    const std::size_t length = recordio::compose_message(diagnostic, text, sizeof text);
    FUZZ_CHECK(length < sizeof text && text[length] == '\0');
    return std::string(text, length);
}

// The diagnostic read_formatted would raise for this condition.
void check_diagnostic(std::string_view record, const recordio::DecodeResult& r) {
    recordio::Diagnostic diagnostic;
    diagnostic.number = r.code;
    diagnostic.unit = 1;
    diagnostic.character = r.character;
    diagnostic.column = r.column;
    diagnostic.record = record;
    diagnostic.field = std::string_view(r.field, r.field_length);
    const std::string message = message_of(diagnostic);
    if (r.code == 173) {
        FUZZ_CHECK(message == std::string("Invalid decimal character ") + r.character + " was detected (unit= 1).");
    } else {
        FUZZ_CHECK(message == "Real number (" + lowered(diagnostic.field) + ")is out of range (unit= 1).");
    }
}

void check_values(std::string_view record, const Decoded& d) {
    const recordio::DecodeResult& r = d.result;
    if (r.items_edited > 0) {
        FUZZ_CHECK(d.items.year >= -999 && d.items.year <= 9999);
    } else {
        FUZZ_CHECK(d.items.year == year_sentinel);
    }
    for (std::size_t k = 0; k < 12; ++k) {
        const auto bits = std::bit_cast<std::uint32_t>(d.items.flows[k]);
        if (k + 1 >= r.items_edited) {
            // Not reached, or the field that failed: never assigned.
            FUZZ_CHECK(bits == flow_sentinel);
            continue;
        }
        // A negative zero never comes out of F editing, and the only NaNs
        // are those the letters NAN give.
        FUZZ_CHECK(bits != 0x80000000U);
        if (std::isnan(d.items.flows[k])) FUZZ_CHECK(bits == 0x7FFFFFFFU || bits == 0xFFFFFFFFU);
        if (padded_field(record, k + 1).find_first_not_of(' ') == std::string::npos) FUZZ_CHECK(bits == 0);
    }
}

void check_record(std::string_view record) {
    static Decoded d;
    decode(record, d);
    const recordio::DecodeResult& r = d.result;
    FUZZ_CHECK(r.code == 0 || r.code == 173 || r.code == 176);
    if (r.code == 0) {
        FUZZ_CHECK(r.items_edited == item_count);
    } else {
        FUZZ_CHECK(r.items_edited < item_count);
        const std::size_t failed = r.items_edited;
        if (r.code == 173) {
            FUZZ_CHECK(r.column >= field_start(failed) && r.column < field_start(failed) + field_width(failed));
            // A column past the record is a blank of the padding (INF cut short).
            FUZZ_CHECK(r.character == (r.column < record.size() ? record[r.column] : ' '));
        } else {
            FUZZ_CHECK(failed >= 1);  // only a value field is out of range
            FUZZ_CHECK(std::string_view(r.field, r.field_length) == padded_field(record, failed));
        }
        check_diagnostic(record, r);
    }
    check_values(record, d);

    // Columns after 104 are never examined; missing columns read as blanks.
    std::string canonical(record.substr(0, std::min(record.size(), last_read_column)));
    canonical.resize(last_read_column + 16, ' ');
    static Decoded c;
    decode(canonical, c);
    FUZZ_CHECK(c.result.code == r.code && c.result.items_edited == r.items_edited);
    FUZZ_CHECK(c.result.column == r.column && c.result.character == r.character);
    FUZZ_CHECK(c.result.field_length == r.field_length && std::memcmp(c.result.field, r.field, r.field_length) == 0);
    FUZZ_CHECK(c.items.year == d.items.year);
    FUZZ_CHECK(std::memcmp(c.items.flows, d.items.flows, sizeof d.items.flows) == 0);
}

// The framing rules, as a reference: a record ends at the first carriage
// return or line feed; the next one starts after the next line feed.
class ReferenceFraming {
public:
    // A byte-order mark at the very start is not part of the first record.
    explicit ReferenceFraming(std::string_view bytes)
        : bytes_(bytes), position_(bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0) {}
    bool next(std::string_view& record) {
        if (position_ >= bytes_.size()) return false;
        std::size_t end = bytes_.find_first_of("\r\n", position_);
        if (end == std::string_view::npos) end = bytes_.size();
        record = bytes_.substr(position_, end - position_);
        const std::size_t line_feed = bytes_.find('\n', end);
        position_ = line_feed == std::string_view::npos ? bytes_.size() : line_feed + 1;
        return true;
    }

private:
    std::string_view bytes_;
    std::size_t position_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = bytes_of(data, size);
    const std::string& path = fuzz_support::scratch_path("flow");
    fuzz_support::write_whole_file(path, bytes);

    FUZZ_CHECK(recordio::connect_unit({1, path, "OLD", {}}).ok());
    recordio::Unit* unit = recordio::find_unit(1);
    FUZZ_CHECK(unit != nullptr);

    ReferenceFraming reference(bytes);
    for (std::size_t n = 0;; ++n) {
        FUZZ_CHECK(n <= size);
        recordio::RecordView record;
        const recordio::UnitCondition got = recordio::next_record(*unit, record);
        std::string_view expected;
        const bool has_record = reference.next(expected);
        if (got.code == recordio::condition::end_of_file) {
            FUZZ_CHECK(!has_record);
            // The end stays the end.
            FUZZ_CHECK(recordio::next_record(*unit, record).code == recordio::condition::end_of_file);
            break;
        }
        FUZZ_CHECK(got.ok());
        FUZZ_CHECK(has_record);
        FUZZ_CHECK(record.characters == expected.substr(0, std::min(expected.size(), window)));
        FUZZ_CHECK(record.goes_on == (expected.size() > window));
        check_record(record.characters);
        FUZZ_CHECK(recordio::skip_record_rest(*unit).ok());
    }
    FUZZ_CHECK(recordio::disconnect_unit(*unit).ok());
    FUZZ_CHECK(recordio::find_unit(1) == nullptr);
    return 0;
}
