/*
 * Screens the records of a flow file for doubtful data and writes the findings as text or JSON.
 * One Screening carries all the state: begin_screening resets it, screen_record runs the checks on
 * one record, finish_screening adds what only the whole file can show, and the queries and writers
 * read it afterwards. Records must be passed in file order, numbered from 1, because the checks
 * use the running count s.records as the index of the current one. Each list has a fixed capacity,
 * and findings beyond it are only counted. for_each_kind ties every list to its label, JSON key
 * and writing functions.
 */
#include "report/screening.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>

#include "ranking/ranking.h"
#include "recordio/input_edit.h"
#include "recordio/output_edit.h"

namespace kolv::report {
namespace {

// The flow file's columns, counted from 1.
constexpr std::size_t month_width = 7;
// The end of December's field; a record at least this long has all twelve months, which is what
// screen_length tests.
constexpr std::size_t last_month_column = 104;
// The total takes columns 106 to 114, after one column that belongs to no field.
constexpr std::size_t total_column = 106;
constexpr std::size_t total_width = 9;
// Only a filler: it is also a value a year could have, so screen_year asks whether s.records is 0
// and never compares with this.
constexpr std::int16_t no_year_yet = std::numeric_limits<std::int16_t>::min();

// Months are counted from 1 and lie eight columns apart, seven of them the field: January is 10 to
// 16, February 18 to 24, December 98 to 104.
constexpr std::size_t first_column_of_month(std::size_t month) { return 10 + 8 * (month - 1); }
constexpr std::size_t last_column_of_month(std::size_t month) { return first_column_of_month(month) + month_width - 1; }

// Resets the counts only. Old items stay in the array, but no reader goes past `listed`.
template <typename Finding>
void clear(FindingList<Finding>& list) noexcept {
    list.listed = 0;
    list.not_listed = 0;
}

// Keeps the first screening_list_capacity findings and only counts the rest, so listed +
// not_listed is the full number and nothing is allocated while records are read.
template <typename Finding>
void note(FindingList<Finding>& list, const Finding& finding) noexcept {
    if (list.listed < screening_list_capacity) {
        list.items[list.listed] = finding;
        ++list.listed;
    } else {
        ++list.not_listed;
    }
}

// Kinds found in a record are kept for the first records only: a flow file
// has no more than those.
void mark_record(Screening& s, std::int32_t number, FindingKind kind) noexcept {
    // The range test also swallows number 0, which screen_year passes when first_record_of no
    // longer knows the earlier record.
    if (number >= 1 && number <= screening_list_capacity) s.record_kinds[number - 1] |= kind_bit(kind);
}

// Counts unlisted findings too: missing years can be added to not_listed directly, without passing
// through note.
template <typename Finding>
bool any(const FindingList<Finding>& list) noexcept {
    return list.listed + list.not_listed > 0;
}

// The w columns of a field that starts at `column`, as the reading saw
// them: in the record where they all stand in it, else copied into `padded`
// and completed with blanks.
std::string_view field_of(std::string_view text, std::size_t column, std::size_t width, char* padded) noexcept {
    // `padded` must hold `width` characters and outlive the view returned, which may point into
    // it. With a record of 20 characters, February starts at index 17: three characters are copied
    // and four blanks complete the field. A field wholly past the end comes back blank.
    const std::size_t start = column - 1;
    if (start + width <= text.size()) return text.substr(start, width);
    std::memset(padded, ' ', width);
    if (start < text.size()) std::memcpy(padded, text.data() + start, text.size() - start);
    return {padded, width};
}

// Trims the blanks at both ends and cuts what does not fit in FieldText; a blank field gives
// length 0. Anything outside printable ASCII becomes '?', so that a stray byte can neither upset a
// terminal nor make nlohmann::json throw on invalid UTF-8 when the text is dumped.
FieldText field_text_of(std::string_view field) noexcept {
    FieldText text{};
    const std::size_t first = field.find_first_not_of(' ');
    if (first == std::string_view::npos) return text;
    const std::size_t last = field.find_last_not_of(' ');
    for (std::size_t i = first; i <= last && text.length < sizeof text.characters; ++i) {
        const char c = field[i];
        text.characters[text.length] = c >= ' ' && c <= '~' ? c : '?';
        ++text.length;
    }
    return text;
}

// Above the highest negative sentinel only 9999.99 is one: most months stop
// at the first comparison.
constexpr float highest_negative_sentinel = -9.99F;
constexpr float positive_sentinel = 9999.99F;
// Checks the shortcut in sentinel_index against the table at compile time. A sentinel of -1 added
// to the table would lie above -9.99 without being 9999.99, so the shortcut would pass over it
// silently; this makes the build fail instead.
constexpr bool every_sentinel_is_caught() noexcept {
    for (const Sentinel& sentinel : screening_sentinels) {
        if (sentinel.value > highest_negative_sentinel && sentinel.value != positive_sentinel) return false;
    }
    return true;
}
static_assert(every_sentinel_is_caught());

// Gives the position in screening_sentinels, or -1 for none. The comparisons are exact, so a value
// matches only if it was rounded to the same 32-bit float as the table's. NaN gets past the
// shortcut but equals no entry, and so gives -1 as well.
std::int8_t sentinel_index(float value) noexcept {
    if (value > highest_negative_sentinel && value != positive_sentinel) return -1;
    for (std::size_t i = 0; i < std::size(screening_sentinels); ++i) {
        if (value == screening_sentinels[i].value) return static_cast<std::int8_t>(i);
    }
    return -1;
}

bool all_blank(std::string_view field) noexcept { return field.find_first_not_of(' ') == std::string_view::npos; }

// Without a point kolv takes a field's last two digits as decimals, so a
// sentinel written that way is read as a hundredth of it: -99.99, -9.99,
// -0.99, -0.9999, -0.0999 or 99.9999.
bool may_be_sentinel_without_point(float value_read) noexcept {
    return value_read < 0.0F || (value_read > 99.99F && value_read < 100.0F);
}

// A field is a sentinel when the number written in it is one, or when the
// value kolv read from it is: "   -999" is written as -999 and read as
// -9.99, "-99900" is read as -999.00.
std::int8_t sentinel_of(std::string_view field, float value_read) noexcept {
    // The cheap test on the value comes first, so that an ordinary month is not read a second
    // time. A field with a point needs no second reading, since the point already fixed its
    // decimals.
    if (may_be_sentinel_without_point(value_read) && field.find('.') == std::string_view::npos) {
        float as_written = 0.0F;
        // Reads the field again with no implied decimals, which gives the number as written. Its
        // match is returned before value_read is looked at, so "   -999" is reported as -999 even
        // though -9.99 may be a sentinel too. A field that cannot be read this way falls back to
        // the value kolv has.
        if (recordio::read_real_field(field, 0, as_written).code == 0) {
            const std::int8_t written = sentinel_index(as_written);
            if (written >= 0) return written;
        }
    }
    return sentinel_index(value_read);
}

// Bit 0 stands for January and bit 11 for December, so January and March together are 5. Records
// past the capacity have no place in the array and are skipped. Setting a bit twice does no harm,
// which matters for a month that is both negative and cut off.
void flag_month(Screening& s, const ScreenedRecord& record, std::size_t month) noexcept {
    if (record.number < 1 || record.number > screening_list_capacity) return;
    std::uint16_t& flags = s.flagged_months[record.number - 1];
    flags = static_cast<std::uint16_t>(flags | (1U << (month - 1)));
}

// Sorts each month into blank, sentinel, negative or unremarkable, testing in that order so that a
// month gets at most one of these findings. Blank months are gathered into one finding for the
// record, while sentinels and negatives get one finding for each month.
void screen_months(Screening& s, const ScreenedRecord& record) noexcept {
    BlankMonths blank{record.number, record.year, 0};
    for (std::size_t month = 1; month <= months; ++month) {
        char padded[month_width];
        const std::string_view field = field_of(record.text, first_column_of_month(month), month_width, padded);
        const float value = (*record.flows)[month - 1];
        // A field that the record's end cuts off is completed with blanks by field_of and could
        // pass for a blank one. Such months belong to screen_length, so only a field that stands
        // whole in the record may count as blank here.
        const bool whole = record.text.size() >= last_column_of_month(month);
        if (value == 0.0F && whole && all_blank(field)) {  // a blank field reads as 0
            blank.months = static_cast<std::uint16_t>(blank.months | (1U << (month - 1)));
            flag_month(s, record, month);
            continue;
        }
        const std::int8_t sentinel = sentinel_of(field, value);
        // A positive sentinel must go on although it is not negative. Writing the test as !(value
        // < 0) also lets NaN leave here without a finding.
        if (sentinel < 0 && !(value < 0.0F)) continue;
        flag_month(s, record, month);
        const MonthFinding finding{
            record.number, record.year, static_cast<std::int8_t>(month), sentinel, field_text_of(field)};
        note(sentinel >= 0 ? s.sentinel_months : s.negative_months, finding);
        mark_record(s, record.number, sentinel >= 0 ? FindingKind::sentinel_months : FindingKind::negative_months);
    }
    if (blank.months != 0) {
        note(s.blank_months, blank);
        mark_record(s, record.number, FindingKind::blank_months);
    }
}

// Finds the first month whose field is not complete and flags it and all later ones. With 20
// characters January (to column 16) is whole and February (to 24) is not, so first_cut_month is 2
// and February to December are flagged.
void screen_length(Screening& s, const ScreenedRecord& record) noexcept {
    if (record.text.size() >= last_month_column) return;
    // The search needs no bound of its own: the text is shorter than December's last column, so it
    // stops at month 12 at the latest. The length also fits in 16 bits for that reason.
    std::size_t month = 1;
    while (last_column_of_month(month) <= record.text.size()) ++month;
    for (std::size_t cut = month; cut <= months; ++cut) flag_month(s, record, cut);
    note(s.short_records,
         ShortRecord{record.number,
                     record.year,
                     static_cast<std::int16_t>(record.text.size()),
                     static_cast<std::int8_t>(month)});
    mark_record(s, record.number, FindingKind::short_records);
}

// Moves the 16-bit year range to 0 to 65535, so that negative years have a bit too. Year 1990
// becomes 34758, which is bit 6 of word 543 in years_seen.
std::size_t year_bit(std::int16_t year) noexcept { return static_cast<std::size_t>(std::int32_t{year} + 32768); }

bool seen(const Screening& s, std::int16_t year) noexcept {
    const std::size_t bit = year_bit(year);
    return (s.years_seen[bit / 64] >> (bit % 64) & 1U) != 0;
}

void mark_seen(Screening& s, std::int16_t year) noexcept {
    const std::size_t bit = year_bit(year);
    s.years_seen[bit / 64] |= std::uint64_t{1} << (bit % 64);
}

// Looks through the years of the records before the current one, as far as they were kept, and
// gives a 1-based record number. 0 means that the year's first record lies past the capacity; the
// writers then leave out "first at".
std::int32_t first_record_of(const Screening& s, std::int16_t year) noexcept {
    const std::int32_t kept = s.records < screening_list_capacity ? s.records : screening_list_capacity;
    for (std::int32_t i = 0; i < kept; ++i) {
        if (s.first_years[i] == year) return i + 1;
    }
    return 0;
}

// Needs the state as the earlier records left it: the year is looked up before it is marked as
// seen, and compared with previous_year before that is replaced. Done the other way round, every
// year would count as repeated and none as out of order.
void screen_year(Screening& s, const ScreenedRecord& record) noexcept {
    const std::int16_t year = record.year;
    if (seen(s, year)) {
        const std::int32_t first = first_record_of(s, year);
        note(s.repeated_years, RepeatedYear{record.number, year, first});
        mark_record(s, record.number, FindingKind::repeated_years);
        mark_record(s, first, FindingKind::repeated_years);
    }
    // Only the record just before counts: in 1990, 1985, 1986 the year 1985 is out of order and
    // 1986 is not. An equal year is a repeat, not a break in the order. The record gets no mark,
    // so find_ranked_look can clear this list without leaving a mark behind.
    if (s.records > 0 && year < s.previous_year) {
        note(s.out_of_order_years, YearOutOfOrder{record.number, year, s.previous_year});
    }
    mark_seen(s, year);
    if (s.records < screening_list_capacity) s.first_years[s.records] = year;
    // The first record sets both bounds whatever its year, since the values from begin_screening
    // are fillers.
    if (s.records == 0 || year < s.lowest_year) s.lowest_year = year;
    if (s.records == 0 || year > s.highest_year) s.highest_year = year;
    s.previous_year = year;
}

// The distance between two 32-bit floats next to x.
double unit_in_last_place(float x) noexcept {
    const float magnitude = std::fabs(x);
    // The bits of a non-negative float, taken as an integer, grow in step with its value, so
    // adding 1 gives the next larger float. The sign is removed first so that the distance comes
    // out positive.
    const float next = std::bit_cast<float>(std::bit_cast<std::uint32_t>(magnitude) + 1U);  // x is finite
    const double ulp = static_cast<double>(next) - static_cast<double>(magnitude);
    return ulp;
}

// Whether the total column's value differs from the computed total by more
// than 0.01. The file's total is the decimal sum of the months as written;
// kolv's is the sum of the months as 32-bit floats, rounded to one, and the
// column is read into one too: their difference may exceed 0.01 by up to a
// unit in the last place of each month, of the total and of the column (a
// month of 10000 carries 0.001 of it, a total of 100000 0.008), so only
// what lies beyond that is a difference in the numbers written.
bool total_differs(float column, float computed, const float (&flows)[months]) noexcept {
    // Two NaN totals agree, and so do two equal infinities. Both cases must be settled here,
    // because the arithmetic below would give NaN for them and unit_in_last_place needs finite
    // input.
    if (std::isnan(column) || std::isnan(computed)) return std::isnan(column) != std::isnan(computed);
    if (std::isinf(column) || std::isinf(computed)) return column != computed;
    const double difference = std::fabs(static_cast<double>(column) - static_cast<double>(computed));
    double allowance = 0.01;
    // Most totals should be settled here without the loop over the months, as the allowance can
    // only grow. For twelve months of 10000 it reaches 0.01 + 12 * 0.00098 + 2 * 0.0078, about
    // 0.037: a gap of 0.031 passes and one of 0.039 is a difference.
    if (difference <= allowance) return false;
    for (const float flow : flows) allowance += unit_in_last_place(flow);
    allowance += unit_in_last_place(column);
    allowance += unit_in_last_place(computed);
    return difference > allowance;
}

// The computed total is tested for zero even when the line has no total column. A column that is
// missing or blank is no finding, since there is nothing to compare; one cut short by the record's
// end is completed with blanks and read as it stands.
void screen_total(Screening& s, const ScreenedRecord& record) noexcept {
    const float computed = annual_total(*record.flows);
    if (computed == 0.0F) note(s.zero_totals, YearOfRecord{record.number, record.year});
    if (record.text.size() < total_column) return;
    char padded[total_width];
    const std::string_view field = field_of(record.text, total_column, total_width, padded);
    if (all_blank(field)) return;
    float column = 0.0F;
    // Two implied decimals, so a column without a point is taken in hundredths: "12345" is 123.45.
    if (recordio::read_real_field(field, 2, column).code != 0) {
        note(s.unreadable_total_columns, TotalColumn{record.number, record.year, field_text_of(field), computed});
    } else if (total_differs(column, computed, *record.flows)) {
        note(s.total_column_mismatches, TotalColumn{record.number, record.year, field_text_of(field), computed});
        mark_record(s, record.number, FindingKind::total_column_mismatches);
    }
}

// A line of a CRLF file has 114 columns and its carriage return; one that
// goes on past a carriage return to more than that was cut there.
constexpr std::uint64_t longest_line_with_its_return = 115;

// A `rest` of 1 is just the carriage return of a CRLF line. Three lines of 114 columns that end in
// a carriage return alone arrive as a text of 114 and a rest of 231, and the length of 345 is
// reported. A line of 100 columns with ten stray characters after its return comes to 111 and is
// let pass.
void screen_line_ends(Screening& s, const ScreenedRecord& record) noexcept {
    const std::uint64_t length = record.text.size() + record.rest;
    if (record.rest < 2 || length <= longest_line_with_its_return) return;
    note(s.carriage_return_lines, CarriageReturnLine{record.number, record.year, static_cast<std::int64_t>(length)});
    mark_record(s, record.number, FindingKind::carriage_return_lines);
}

// Whether the totals in file order never fall, NaN only at the end, as in a
// ranked file; and whether they rise at least once.
void follow_totals(Screening& s, const ScreenedRecord& record) noexcept {
    const float total = annual_total(*record.flows);
    if (s.records > 0) {
        const bool was_nan = std::isnan(s.previous_total);
        const bool is_nan = std::isnan(total);
        // Equal neighbours are allowed, and so is NaN after NaN. A number after a NaN breaks the
        // order, which is what keeps NaN at the end.
        if ((was_nan && !is_nan) || (!was_nan && !is_nan && total < s.previous_total)) s.totals_never_fall = false;
        // Kept apart from the test above because a file whose totals are all equal never falls
        // either, yet shows no ranking.
        if (!was_nan && !is_nan && total > s.previous_total) s.totals_rose = true;
    }
    s.previous_total = total;
}

// The size is taken from the member itself, so the hash and the wrap-around in screen_copy follow
// any change to the array.
constexpr std::size_t copy_slot_count = std::size(Screening{}.copy_slots);

std::size_t slot_of(const float (&flows)[months]) noexcept {
    // FNV-1a over the bits of the twelve months.
    std::uint64_t hash = 14695981039346656037U;
    for (const float flow : flows) {
        hash = (hash ^ std::bit_cast<std::uint32_t>(flow)) * 1099511628211U;
    }
    // Multiplication carries differences towards the high bits, so the slot is taken from the
    // upper half of the hash.
    return static_cast<std::size_t>(hash >> 32) % copy_slot_count;
}

// Twelve equal months (a dry year of zeros, a year filled in with one
// estimate) carry no pattern that a copy could be told by.
bool all_months_equal(const float (&flows)[months]) noexcept {
    for (const float flow : flows) {
        if (std::memcmp(&flow, &flows[0], sizeof flow) != 0) return false;
    }
    return true;
}

// Looks the twelve months up in a hash table with linear probing, whose slots hold 1-based record
// numbers and 0 for a free one. A copy is not entered itself: if records 3, 8 and 9 have the same
// months under different years, both 8 and 9 are reported against record 3.
void screen_copy(Screening& s, const ScreenedRecord& record) noexcept {
    // Records past the capacity are neither stored nor compared, as kept_flows has no place for
    // them.
    if (s.records >= screening_list_capacity) return;
    const float(&flows)[months] = *record.flows;
    std::memcpy(s.kept_flows[s.records], flows, sizeof flows);
    if (all_months_equal(flows)) return;
    // Ends only at a free slot or a match, so copy_slots must have at least
    // screening_list_capacity slots. With fewer, a full table would be searched for ever.
    for (std::size_t slot = slot_of(flows);; slot = (slot + 1) % copy_slot_count) {
        const std::int32_t kept = s.copy_slots[slot];
        if (kept == 0) {
            s.copy_slots[slot] = static_cast<std::int16_t>(s.records + 1);
            return;
        }
        // Different months can share a slot, so the months themselves decide and the search moves
        // on when they differ.
        if (std::memcmp(s.kept_flows[kept - 1], flows, sizeof flows) != 0) continue;
        const std::int16_t first_year = s.first_years[kept - 1];
        if (first_year == record.year) return;  // a repeated year, found as one
        note(s.copied_years, CopiedYear{record.number, record.year, kept, first_year});
        mark_record(s, record.number, FindingKind::copied_years);
        mark_record(s, kept, FindingKind::copied_years);
        return;
    }
}

bool ends_with(std::string_view text, std::string_view end) noexcept {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// A ranked file given for a flow file: its out-of-order years are one
// finding, not a list.
void find_ranked_look(Screening& s, std::string_view name) noexcept {
    // Counted before the list is cleared below, because the finding itself reports the number.
    const std::int32_t out_of_order = s.out_of_order_years.listed + s.out_of_order_years.not_listed;
    const bool by_totals = out_of_order > 0 && s.totals_never_fall && s.totals_rose;
    const bool by_name = ends_with(name, ".KLV");
    if (!by_totals && !by_name) return;
    note(s.looks_ranked, LooksRanked{by_totals, by_name, out_of_order});
    // Only the totals explain the broken year order. When the name alone matches, the years out of
    // order stay listed.
    if (by_totals) clear(s.out_of_order_years);
}

// Walks from the lowest to the highest year and joins neighbouring gaps into ranges. With 1990,
// 1993, 1994 and 1996 it notes 1991-1992 and 1995 and counts 3. The year is held in 32 bits
// because stepping past a highest year of 32767 would not fit in 16.
void find_missing_years(Screening& s) noexcept {
    s.missing_year_count = 0;
    if (s.records == 0) return;
    std::int32_t year = s.lowest_year;
    while (year <= s.highest_year) {
        if (seen(s, static_cast<std::int16_t>(year))) {
            ++year;
            continue;
        }
        const std::int32_t first = year;
        while (!seen(s, static_cast<std::int16_t>(year))) ++year;  // the highest year is seen
        const std::int32_t count = year - first;
        s.missing_year_count += count;
        if (s.missing_years.listed < screening_list_capacity) {
            note(s.missing_years, YearRange{static_cast<std::int16_t>(first), static_cast<std::int16_t>(year - 1)});
        } else {
            // Adds the years of the range, not 1 as note would, so the line for those not listed
            // counts missing years.
            s.missing_years.not_listed += count;
        }
    }
}

// ---------------------------------------------------------------- text

constexpr std::size_t text_width = 80;
constexpr std::string_view continuation = "      ";
constexpr const char* month_names[months] = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The 24 characters have room for any 64-bit number, which needs 20 at most with its sign.
// to_chars writes no terminator, hence the append up to its end pointer.
void append_number(std::string& out, std::int64_t value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

// The view points into `text`, which must outlive it.
std::string_view view_of(const FieldText& text) { return {text.characters, text.length}; }

// The total as the ranked file writes it, without its leading blanks.
std::string total_text(float total) {
    char characters[total_width];
    recordio::edit_real_output(total, 2, std::span<char>{characters, total_width});
    const FieldText text = field_text_of({characters, total_width});
    // Copied into a string because a view would point into a local that ends here.
    return std::string{view_of(text)};
}

// Months of a bit set: runs of three or more as "Jan-Mar", others one by one.
void append_months(std::string& out, std::uint32_t bits) {
    bool first = true;
    std::size_t month = 1;
    while (month <= months) {
        if ((bits >> (month - 1) & 1U) == 0) {
            ++month;
            continue;
        }
        std::size_t last = month;
        while (last < months && (bits >> last & 1U) != 0) ++last;
        if (!first) out += ", ";
        first = false;
        out += month_names[month - 1];
        if (last - month >= 2) {
            out += '-';
            out += month_names[last - 1];
        } else if (last > month) {
            out += ", ";
            out += month_names[last - 1];
        }
        month = last + 1;
    }
}

// One finding's line; a longer one is broken at its last blank that fits
// and continued, indented, on the next.
void append_line(std::string& out, std::string_view line) {
    std::string_view rest = line;
    bool continued = false;
    while (true) {
        const std::size_t room = continued ? text_width - continuation.size() : text_width;
        if (continued) out += continuation;
        if (rest.size() <= room) break;
        // A blank at index `room` itself still serves, because the part before it is then exactly
        // as wide as allowed.
        std::size_t cut = rest.rfind(' ', room);
        // With no blank to break at, the text is cut at the full width; a cut of 0 would put out
        // an empty line.
        if (cut == std::string_view::npos || cut == 0) cut = room;
        std::string_view head = rest.substr(0, cut);
        while (!head.empty() && head.back() == ' ') head.remove_suffix(1);
        out += head;
        out += '\n';
        rest.remove_prefix(cut);
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        continued = true;
    }
    out += rest;
    out += '\n';
}

void append_record(std::string& line, std::int32_t record) {
    line += "record ";
    append_number(line, record);
}

template <typename Finding>
void append_not_listed(std::string& out, const FindingList<Finding>& list, std::string_view kind) {
    if (list.not_listed == 0) return;
    std::string line = "  ... and ";
    append_number(line, list.not_listed);
    line += " more ";
    line += kind;
    append_line(out, line);
}

// The months a short record cut off: first_cut_month to December.
std::uint32_t cut_months(const ShortRecord& f) {
    // Shifting right and back left clears the months before the cut. For first_cut_month 11 that
    // is 0xFFF >> 10 = 3, then 3 << 10 = 0xC00, November and December. The month must be 1 to 12,
    // as screen_length makes it.
    return (0xFFFU >> (f.first_cut_month - 1)) << (f.first_cut_month - 1);
}

// What follows a finding's label on its line.
void describe_blank_months(std::string& line, const BlankMonths& f) {
    append_number(line, f.year);
    line += ' ';
    append_months(line, f.months);
    line += " (read as 0; ";
    append_record(line, f.record);
    line += ')';
}

void describe_short_record(std::string& line, const ShortRecord& f) {
    append_number(line, f.year);
    line += " ends at column ";
    append_number(line, f.length);
    line += ", ";
    append_months(line, cut_months(f));
    line += " cut off (";
    append_record(line, f.record);
    line += ')';
}

// Serves negative and sentinel months alike; the label in for_each_kind tells them apart. The
// field is shown as written, not as the number read from it.
void describe_month(std::string& line, const MonthFinding& f) {
    append_number(line, f.year);
    line += ' ';
    line += month_names[f.month - 1];
    line += ' ';
    line += view_of(f.text);
    line += " (";
    append_record(line, f.record);
    line += ')';
}

void describe_repeated_year(std::string& line, const RepeatedYear& f) {
    append_number(line, f.year);
    line += " (";
    append_record(line, f.record);
    // 0 says that the first record was no longer kept, so there is no number to give.
    if (f.first_record > 0) {
        line += ", first at ";
        append_record(line, f.first_record);
    }
    line += ')';
}

void describe_copied_year(std::string& line, const CopiedYear& f) {
    append_number(line, f.year);
    line += " has the months of ";
    append_number(line, f.first_year);
    line += " (";
    append_record(line, f.record);
    line += ", first at ";
    append_record(line, f.first_record);
    line += ')';
}

void describe_looks_ranked(std::string& line, const LooksRanked& f) {
    if (f.by_totals) {
        line += "its years are in the order of their totals (";
        append_number(line, f.out_of_order);
        line += f.out_of_order == 1 ? " year out of order)" : " years out of order)";
    } else {
        line += "its name ends in .KLV";
    }
    if (f.by_totals && f.by_name) line += " and its name ends in .KLV";
}

void describe_year_out_of_order(std::string& line, const YearOutOfOrder& f) {
    append_number(line, f.year);
    line += " after ";
    append_number(line, f.previous_year);
    line += " (";
    append_record(line, f.record);
    line += ')';
}

void describe_missing_years(std::string& line, const YearRange& f) {
    append_number(line, f.first);
    // A single year stands alone, as "1995"; a range gets its number of years, as "1991-1992 (2)".
    if (f.last > f.first) {
        line += '-';
        append_number(line, f.last);
        line += " (";
        append_number(line, std::int32_t{f.last} - f.first + 1);
        line += ')';
    }
}

void describe_zero_total(std::string& line, const YearOfRecord& f) {
    append_number(line, f.year);
    line += " (";
    append_record(line, f.record);
    line += ')';
}

void describe_total_column_mismatch(std::string& line, const TotalColumn& f) {
    append_number(line, f.year);
    line += " column ";
    line += view_of(f.column);
    line += ", computed ";
    line += total_text(f.computed);
    line += " (";
    append_record(line, f.record);
    line += ')';
}

void describe_unreadable_total_column(std::string& line, const TotalColumn& f) {
    append_number(line, f.year);
    line += " \"";
    line += view_of(f.column);
    line += "\" (";
    append_record(line, f.record);
    line += ')';
}

void describe_carriage_return_line(std::string& line, const CarriageReturnLine& f) {
    append_number(line, f.year);
    line += " (";
    append_record(line, f.record);
    line += ") runs on past a carriage return to ";
    append_number(line, f.length);
    line += " columns: the line ends are probably CR only";
}

// ---------------------------------------------------------------- JSON

template <typename Finding>
nlohmann::json record_and_year(const Finding& f) {
    // Each inner pair begins with a string, so nlohmann::json makes an object of them and not an
    // array.
    return nlohmann::json{{"record", f.record}, {"year", f.year}};
}

// Gives month numbers counted from 1, not bit positions: bits 0 and 2 become [1, 3].
nlohmann::json months_of(std::uint32_t bits) {
    nlohmann::json list = nlohmann::json::array();
    for (std::size_t month = 1; month <= months; ++month) {
        if ((bits >> (month - 1) & 1U) != 0) list.push_back(month);
    }
    return list;
}

// A finding's entries in its kind's array.
void add_blank_months(nlohmann::json& array, const BlankMonths& f) {
    nlohmann::json item = record_and_year(f);
    item["months"] = months_of(f.months);
    array.push_back(std::move(item));
}

void add_short_record(nlohmann::json& array, const ShortRecord& f) {
    nlohmann::json item = record_and_year(f);
    item["length"] = f.length;
    item["months"] = months_of(cut_months(f));
    array.push_back(std::move(item));
}

void add_month(nlohmann::json& array, const MonthFinding& f) {
    nlohmann::json item = record_and_year(f);
    item["month"] = f.month;
    item["text"] = view_of(f.text);
    // Negative months carry -1 here, which must not be used as an index; their entries simply have
    // no "sentinel" key.
    if (f.sentinel >= 0) item["sentinel"] = screening_sentinels[f.sentinel].text;
    array.push_back(std::move(item));
}

void add_repeated_year(nlohmann::json& array, const RepeatedYear& f) {
    nlohmann::json item = record_and_year(f);
    if (f.first_record > 0) item["first_record"] = f.first_record;
    array.push_back(std::move(item));
}

void add_copied_year(nlohmann::json& array, const CopiedYear& f) {
    nlohmann::json item = record_and_year(f);
    item["first_record"] = f.first_record;
    item["first_year"] = f.first_year;
    array.push_back(std::move(item));
}

void add_looks_ranked(nlohmann::json& array, const LooksRanked& f) {
    array.push_back(
        nlohmann::json{{"by_totals", f.by_totals}, {"by_name", f.by_name}, {"out_of_order_years", f.out_of_order}});
}

void add_year_out_of_order(nlohmann::json& array, const YearOutOfOrder& f) {
    nlohmann::json item = record_and_year(f);
    item["previous_year"] = f.previous_year;
    array.push_back(std::move(item));
}

// Every missing year, one by one.
void add_missing_years(nlohmann::json& array, const YearRange& f) {
    // One listed range can add many entries, so this array may be longer than the list: 1991-1992
    // adds two.
    for (std::int32_t year = f.first; year <= f.last; ++year) array.push_back(year);
}

void add_zero_total(nlohmann::json& array, const YearOfRecord& f) { array.push_back(record_and_year(f)); }

void add_total_column_mismatch(nlohmann::json& array, const TotalColumn& f) {
    nlohmann::json item = record_and_year(f);
    item["column"] = view_of(f.column);
    item["computed"] = total_text(f.computed);
    array.push_back(std::move(item));
}

void add_unreadable_total_column(nlohmann::json& array, const TotalColumn& f) {
    nlohmann::json item = record_and_year(f);
    item["column"] = view_of(f.column);
    array.push_back(std::move(item));
}

void add_carriage_return_line(nlohmann::json& array, const CarriageReturnLine& f) {
    nlohmann::json item = record_and_year(f);
    item["length"] = f.length;
    array.push_back(std::move(item));
}

// ---------------------------------------------------------------- kinds

// How one kind of finding is written: its array in JSON, the label of its
// lines in text and what the line for those not listed counts.
template <typename Finding>
struct Kind {
    // The key, label and not_listed texts differ because scripts read the first and people the
    // others. `describe` appends to a line already begun, and `add` may push more than one entry.
    const char* key;
    std::string_view label;
    std::string_view not_listed;
    void (*describe)(std::string& line, const Finding& f);
    void (*add)(nlohmann::json& array, const Finding& f);
};

// Calls visit(list, kind) for every kind, in the order the text lists them.
template <typename S, typename Visit>
void for_each_kind(S& s, Visit visit) {
    // This order must stay that of FindingKind and kind_names, because found_kinds takes the
    // position of a visit as the bit number. A new list has to be added here as well: otherwise
    // begin_screening would not clear it and neither output would show it. S is a template
    // parameter so that the same table serves a const Screening and one being reset.
    visit(s.blank_months,
          Kind<BlankMonths>{"blank_months",
                            "blank month fields",
                            "records with blank month fields",
                            describe_blank_months,
                            add_blank_months});
    visit(s.short_records,
          Kind<ShortRecord>{"short_records", "short record", "short records", describe_short_record, add_short_record});
    visit(s.negative_months,
          Kind<MonthFinding>{"negative_months", "negative month", "negative months", describe_month, add_month});
    visit(s.sentinel_months,
          Kind<MonthFinding>{"sentinel_months", "sentinel month", "sentinel months", describe_month, add_month});
    visit(s.repeated_years,
          Kind<RepeatedYear>{
              "repeated_years", "repeated year", "repeated years", describe_repeated_year, add_repeated_year});
    visit(s.copied_years,
          Kind<CopiedYear>{"copied_years", "copied year", "copied years", describe_copied_year, add_copied_year});
    visit(s.out_of_order_years,
          Kind<YearOutOfOrder>{"out_of_order_years",
                               "year out of order",
                               "years out of order",
                               describe_year_out_of_order,
                               add_year_out_of_order});
    visit(s.looks_ranked,
          Kind<LooksRanked>{"looks_ranked",
                            "looks like a ranked file",
                            "ranked-file findings",
                            describe_looks_ranked,
                            add_looks_ranked});
    visit(
        s.missing_years,
        Kind<YearRange>{"missing_years", "missing years", "missing years", describe_missing_years, add_missing_years});
    visit(s.zero_totals,
          Kind<YearOfRecord>{"zero_totals", "zero total", "zero totals", describe_zero_total, add_zero_total});
    visit(s.total_column_mismatches,
          Kind<TotalColumn>{"total_column_mismatches",
                            "total column differs",
                            "total columns that differ",
                            describe_total_column_mismatch,
                            add_total_column_mismatch});
    visit(s.unreadable_total_columns,
          Kind<TotalColumn>{"unreadable_total_columns",
                            "total column not a number",
                            "total columns that are not a number",
                            describe_unreadable_total_column,
                            add_unreadable_total_column});
    visit(s.carriage_return_lines,
          Kind<CarriageReturnLine>{"carriage_return_lines",
                                   "line ends",
                                   "records cut at a carriage return",
                                   describe_carriage_return_line,
                                   add_carriage_return_line});
}

// The list's own finding type picks the matching `describe`, so a list paired with another type's
// Kind does not compile.
template <typename Finding>
void write_kind_text(const FindingList<Finding>& list, const Kind<Finding>& kind, std::string& out) {
    for (std::int32_t i = 0; i < list.listed; ++i) {
        std::string line = "  ";
        line += kind.label;
        line += ": ";
        kind.describe(line, list.items[i]);
        append_line(out, line);
    }
    append_not_listed(out, list, kind.not_listed);
}

// A kind without findings gives an empty array, not null, so a script can loop over it without a
// test.
template <typename Finding>
nlohmann::json kind_json(const FindingList<Finding>& list, const Kind<Finding>& kind) {
    nlohmann::json array = nlohmann::json::array();
    for (std::int32_t i = 0; i < list.listed; ++i) kind.add(array, list.items[i]);
    return array;
}

// The names a script uses, in FindingKind's order.
constexpr std::string_view kind_names[finding_kind_count] = {
    "blank-months",
    "short-records",
    "negative-months",
    "sentinel-months",
    "repeated-years",
    "copied-years",
    "out-of-order-years",
    "looks-ranked",
    "missing-years",
    "zero-totals",
    "total-column-mismatches",
    "unreadable-total-columns",
    "carriage-return-lines",
};

}  // namespace

// `kind` must be one of the enumerators, since it is used as an index unchecked.
std::string_view finding_kind_name(FindingKind kind) noexcept { return kind_names[static_cast<std::size_t>(kind)]; }

// The name must match exactly, case included. When none does, `kind` keeps the value it had.
bool finding_kind_named(std::string_view name, FindingKind& kind) noexcept {
    for (std::size_t k = 0; k < std::size(kind_names); ++k) {
        if (kind_names[k] != name) continue;
        kind = static_cast<FindingKind>(k);
        return true;
    }
    return false;
}

// Must run before the first screen_record of each file. first_years and kept_flows are left as
// they are: they are read only for records that s.records or a filled copy slot vouches for, and
// both start again at 0.
void begin_screening(Screening& s) noexcept {
    for_each_kind(s, [](auto& list, const auto&) { clear(list); });
    s.missing_year_count = 0;
    s.incomplete_water_year_count = 0;
    std::memset(s.record_kinds, 0, sizeof s.record_kinds);
    std::memset(s.flagged_months, 0, sizeof s.flagged_months);
    std::memset(s.copy_slots, 0, sizeof s.copy_slots);
    s.previous_total = 0.0F;
    s.totals_never_fall = true;
    s.totals_rose = false;
    std::memset(s.years_seen, 0, sizeof s.years_seen);
    s.records = 0;
    s.previous_year = no_year_yet;
    s.lowest_year = no_year_yet;
    s.highest_year = no_year_yet;
}

// The count goes up last because the checks before it take s.records as the number of earlier
// records: it is the index under which this record's year and months are stored, and 0 tells them
// that there is nothing yet to compare with.
void screen_record(Screening& s, const ScreenedRecord& record) noexcept {
    screen_months(s, record);
    screen_length(s, record);
    screen_copy(s, record);
    screen_year(s, record);
    screen_total(s, record);
    follow_totals(s, record);
    screen_line_ends(s, record);
    ++s.records;
}

// Call once, after the last record: the gaps between years and the ranked look depend on the whole
// file, and a second call would add their findings again.
void finish_screening(Screening& s,
                      std::string_view name,
                      const std::int16_t* incomplete_water_years,
                      std::int32_t incomplete_count) noexcept {
    find_missing_years(s);
    find_ranked_look(s, name);
    // No more years than this are copied, which is the room s.incomplete_water_years must offer.
    constexpr std::int32_t room = 2 * screening_list_capacity;
    const std::int32_t kept = std::min(incomplete_count, room);
    std::copy(incomplete_water_years, incomplete_water_years + kept, s.incomplete_water_years);
    s.incomplete_water_year_count = kept;
}

// Bit k stands for the k-th kind visited. Findings that were only counted set it too, and years
// out of order that find_ranked_look cleared do not.
KindSet found_kinds(const Screening& s) noexcept {
    KindSet found = 0;
    std::size_t k = 0;
    for_each_kind(s, [&](const auto& list, const auto&) {
        if (any(list)) found |= KindSet{1} << k;
        ++k;
    });
    return found;
}

KindSet kinds_of_record(const Screening& s, std::int32_t number) noexcept {
    // 0 is also the answer for a record past the capacity, where it means that nothing was kept,
    // not that nothing was found.
    if (number < 1 || number > screening_list_capacity) return 0;
    return s.record_kinds[number - 1];
}

// Months that are blank, negative, sentinel or cut off, with January in bit 0. As with
// kinds_of_record, a record past the capacity gives 0 whatever was found in it.
std::uint16_t flagged_months(const Screening& s, std::int32_t record) noexcept {
    if (record < 1 || record > screening_list_capacity) return 0;
    return s.flagged_months[record - 1];
}

// Incomplete water years are not a kind, so they do not count here, and the text can say "no
// findings" and still give their number below.
bool has_findings(const Screening& s) noexcept {
    bool found = false;
    for_each_kind(s, [&found](const auto& list, const auto&) { found = found || any(list); });
    return found;
}

void write_screening_text(const Screening& s, std::string& out) {
    out += "Screening\n";
    if (!has_findings(s)) {
        out += "  no findings\n";
    } else {
        for_each_kind(s, [&out](const auto& list, const auto& kind) { write_kind_text(list, kind, out); });
    }
    if (s.incomplete_water_year_count > 0) {
        std::string line = "  incomplete water years: ";
        append_number(line, s.incomplete_water_year_count);
        line += " (left out of the ranking)";
        append_line(out, line);
    }
}

nlohmann::json screening_json(const Screening& s) {
    nlohmann::json section = nlohmann::json::object();
    nlohmann::json not_listed = nlohmann::json::object();
    for_each_kind(s, [&](const auto& list, const auto& kind) {
        section[kind.key] = kind_json(list, kind);
        // Every kind has its entry even at 0, so a script can tell a complete array from one that
        // was cut at the capacity.
        not_listed[kind.key] = list.not_listed;
    });
    nlohmann::json incomplete = nlohmann::json::array();
    for (std::int32_t k = 0; k < s.incomplete_water_year_count; ++k) incomplete.push_back(s.incomplete_water_years[k]);
    section["incomplete_water_years"] = std::move(incomplete);
    section["incomplete_water_year_count"] = s.incomplete_water_year_count;
    section["not_listed"] = std::move(not_listed);
    return section;
}

}  // namespace kolv::report
