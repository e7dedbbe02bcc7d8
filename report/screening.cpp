#include "report/screening.h"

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
constexpr std::size_t last_month_column = 104;
constexpr std::size_t total_column = 106;
constexpr std::size_t total_width = 9;
constexpr std::int16_t no_year_yet = std::numeric_limits<std::int16_t>::min();

constexpr std::size_t first_column_of_month(std::size_t month) { return 10 + 8 * (month - 1); }
constexpr std::size_t last_column_of_month(std::size_t month) { return first_column_of_month(month) + month_width - 1; }

template <typename Finding>
void clear(FindingList<Finding>& list) noexcept {
    list.listed = 0;
    list.not_listed = 0;
}

template <typename Finding>
void note(FindingList<Finding>& list, const Finding& finding) noexcept {
    if (list.listed < screening_list_capacity) {
        list.items[list.listed] = finding;
        ++list.listed;
    } else {
        ++list.not_listed;
    }
}

template <typename Finding>
bool any(const FindingList<Finding>& list) noexcept {
    return list.listed + list.not_listed > 0;
}

// The w columns of a field that starts at `column`, as the reading saw
// them: in the record where they all stand in it, else copied into `padded`
// and completed with blanks.
std::string_view field_of(std::string_view text, std::size_t column, std::size_t width, char* padded) noexcept {
    const std::size_t start = column - 1;
    if (start + width <= text.size()) return text.substr(start, width);
    std::memset(padded, ' ', width);
    if (start < text.size()) std::memcpy(padded, text.data() + start, text.size() - start);
    return {padded, width};
}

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
constexpr bool every_sentinel_is_caught() noexcept {
    for (const Sentinel& sentinel : screening_sentinels) {
        if (sentinel.value > highest_negative_sentinel && sentinel.value != positive_sentinel) return false;
    }
    return true;
}
static_assert(every_sentinel_is_caught());

std::int8_t sentinel_index(float value) noexcept {
    if (value > highest_negative_sentinel && value != positive_sentinel) return -1;
    for (std::size_t i = 0; i < std::size(screening_sentinels); ++i) {
        if (value == screening_sentinels[i].value) return static_cast<std::int8_t>(i);
    }
    return -1;
}

bool all_blank(std::string_view field) noexcept {
    return field.find_first_not_of(' ') == std::string_view::npos;
}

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
    if (may_be_sentinel_without_point(value_read) && field.find('.') == std::string_view::npos) {
        float as_written = 0.0F;
        if (recordio::read_real_field(field, 0, as_written).code == 0) {
            const std::int8_t written = sentinel_index(as_written);
            if (written >= 0) return written;
        }
    }
    return sentinel_index(value_read);
}

void screen_months(Screening& s, const ScreenedRecord& record) noexcept {
    BlankMonths blank{record.number, record.year, 0};
    for (std::size_t month = 1; month <= months; ++month) {
        char padded[month_width];
        const std::string_view field = field_of(record.text, first_column_of_month(month), month_width, padded);
        const float value = (*record.flows)[month - 1];
        const bool whole = record.text.size() >= last_column_of_month(month);
        if (value == 0.0F && whole && all_blank(field)) {  // a blank field reads as 0
            blank.months = static_cast<std::uint16_t>(blank.months | (1U << (month - 1)));
            continue;
        }
        const std::int8_t sentinel = sentinel_of(field, value);
        if (sentinel < 0 && !(value < 0.0F)) continue;
        const MonthFinding finding{record.number, record.year, static_cast<std::int8_t>(month), sentinel,
                                   field_text_of(field)};
        note(sentinel >= 0 ? s.sentinel_months : s.negative_months, finding);
    }
    if (blank.months != 0) note(s.blank_months, blank);
}

void screen_length(Screening& s, const ScreenedRecord& record) noexcept {
    if (record.text.size() >= last_month_column) return;
    std::size_t month = 1;
    while (last_column_of_month(month) <= record.text.size()) ++month;
    note(s.short_records, ShortRecord{record.number, record.year, static_cast<std::int16_t>(record.text.size()),
                                      static_cast<std::int8_t>(month)});
}

std::size_t year_bit(std::int16_t year) noexcept { return static_cast<std::size_t>(std::int32_t{year} + 32768); }

bool seen(const Screening& s, std::int16_t year) noexcept {
    const std::size_t bit = year_bit(year);
    return (s.years_seen[bit / 64] >> (bit % 64) & 1U) != 0;
}

void mark_seen(Screening& s, std::int16_t year) noexcept {
    const std::size_t bit = year_bit(year);
    s.years_seen[bit / 64] |= std::uint64_t{1} << (bit % 64);
}

std::int32_t first_record_of(const Screening& s, std::int16_t year) noexcept {
    const std::int32_t kept = s.records < screening_list_capacity ? s.records : screening_list_capacity;
    for (std::int32_t i = 0; i < kept; ++i) {
        if (s.first_years[i] == year) return i + 1;
    }
    return 0;
}

void screen_year(Screening& s, const ScreenedRecord& record) noexcept {
    const std::int16_t year = record.year;
    if (seen(s, year)) note(s.repeated_years, RepeatedYear{record.number, year, first_record_of(s, year)});
    if (s.records > 0 && year < s.previous_year) {
        note(s.out_of_order_years, YearOutOfOrder{record.number, year, s.previous_year});
    }
    mark_seen(s, year);
    if (s.records < screening_list_capacity) s.first_years[s.records] = year;
    if (s.records == 0 || year < s.lowest_year) s.lowest_year = year;
    if (s.records == 0 || year > s.highest_year) s.highest_year = year;
    s.previous_year = year;
}

// The distance between two 32-bit floats next to x.
double unit_in_last_place(float x) noexcept {
    const float magnitude = std::fabs(x);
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
    if (std::isnan(column) || std::isnan(computed)) return std::isnan(column) != std::isnan(computed);
    if (std::isinf(column) || std::isinf(computed)) return column != computed;
    const double difference = std::fabs(static_cast<double>(column) - static_cast<double>(computed));
    double allowance = 0.01;
    if (difference <= allowance) return false;
    for (const float flow : flows) allowance += unit_in_last_place(flow);
    allowance += unit_in_last_place(column);
    allowance += unit_in_last_place(computed);
    return difference > allowance;
}

void screen_total(Screening& s, const ScreenedRecord& record) noexcept {
    const float computed = annual_total(*record.flows);
    if (computed == 0.0F) note(s.zero_totals, YearOfRecord{record.number, record.year});
    if (record.text.size() < total_column) return;
    char padded[total_width];
    const std::string_view field = field_of(record.text, total_column, total_width, padded);
    if (all_blank(field)) return;
    float column = 0.0F;
    if (recordio::read_real_field(field, 2, column).code != 0) {
        note(s.unreadable_total_columns, TotalColumn{record.number, record.year, field_text_of(field), computed});
    } else if (total_differs(column, computed, *record.flows)) {
        note(s.total_column_mismatches, TotalColumn{record.number, record.year, field_text_of(field), computed});
    }
}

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
            s.missing_years.not_listed += count;
        }
    }
}

// ---------------------------------------------------------------- text

constexpr std::size_t text_width = 80;
constexpr std::string_view continuation = "      ";
constexpr const char* month_names[months] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void append_number(std::string& out, std::int64_t value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

std::string_view view_of(const FieldText& text) { return {text.characters, text.length}; }

// The total as the ranked file writes it, without its leading blanks.
std::string total_text(float total) {
    char characters[total_width];
    recordio::edit_real_output(total, 2, std::span<char>{characters, total_width});
    const FieldText text = field_text_of({characters, total_width});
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
        std::size_t cut = rest.rfind(' ', room);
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

void write_blank_months(const Screening& s, std::string& out) {
    for (std::int32_t i = 0; i < s.blank_months.listed; ++i) {
        const BlankMonths& f = s.blank_months.items[i];
        std::string line = "  blank month fields: ";
        append_number(line, f.year);
        line += ' ';
        append_months(line, f.months);
        line += " (read as 0; ";
        append_record(line, f.record);
        line += ')';
        append_line(out, line);
    }
    append_not_listed(out, s.blank_months, "records with blank month fields");
}

void write_short_records(const Screening& s, std::string& out) {
    for (std::int32_t i = 0; i < s.short_records.listed; ++i) {
        const ShortRecord& f = s.short_records.items[i];
        std::string line = "  short record: ";
        append_number(line, f.year);
        line += " ends at column ";
        append_number(line, f.length);
        line += ", ";
        const std::uint32_t cut = (0xFFFU >> (f.first_cut_month - 1)) << (f.first_cut_month - 1);
        append_months(line, cut);
        line += " cut off (";
        append_record(line, f.record);
        line += ')';
        append_line(out, line);
    }
    append_not_listed(out, s.short_records, "short records");
}

void write_month_findings(const FindingList<MonthFinding>& list, std::string_view kind, std::string& out) {
    for (std::int32_t i = 0; i < list.listed; ++i) {
        const MonthFinding& f = list.items[i];
        std::string line = "  ";
        line += kind;
        line += ": ";
        append_number(line, f.year);
        line += ' ';
        line += month_names[f.month - 1];
        line += ' ';
        line += view_of(f.text);
        line += " (";
        append_record(line, f.record);
        line += ')';
        append_line(out, line);
    }
}

void write_years(const Screening& s, std::string& out) {
    for (std::int32_t i = 0; i < s.repeated_years.listed; ++i) {
        const RepeatedYear& f = s.repeated_years.items[i];
        std::string line = "  repeated year: ";
        append_number(line, f.year);
        line += " (";
        append_record(line, f.record);
        if (f.first_record > 0) {
            line += ", first at ";
            append_record(line, f.first_record);
        }
        line += ')';
        append_line(out, line);
    }
    append_not_listed(out, s.repeated_years, "repeated years");
    for (std::int32_t i = 0; i < s.out_of_order_years.listed; ++i) {
        const YearOutOfOrder& f = s.out_of_order_years.items[i];
        std::string line = "  year out of order: ";
        append_number(line, f.year);
        line += " after ";
        append_number(line, f.previous_year);
        line += " (";
        append_record(line, f.record);
        line += ')';
        append_line(out, line);
    }
    append_not_listed(out, s.out_of_order_years, "years out of order");
    for (std::int32_t i = 0; i < s.missing_years.listed; ++i) {
        const YearRange& f = s.missing_years.items[i];
        std::string line = "  missing years: ";
        append_number(line, f.first);
        if (f.last > f.first) {
            line += '-';
            append_number(line, f.last);
            line += " (";
            append_number(line, std::int32_t{f.last} - f.first + 1);
            line += ')';
        }
        append_line(out, line);
    }
    append_not_listed(out, s.missing_years, "missing years");
}

void write_totals(const Screening& s, std::string& out) {
    for (std::int32_t i = 0; i < s.zero_totals.listed; ++i) {
        const YearOfRecord& f = s.zero_totals.items[i];
        std::string line = "  zero total: ";
        append_number(line, f.year);
        line += " (";
        append_record(line, f.record);
        line += ')';
        append_line(out, line);
    }
    append_not_listed(out, s.zero_totals, "zero totals");
    for (std::int32_t i = 0; i < s.total_column_mismatches.listed; ++i) {
        const TotalColumn& f = s.total_column_mismatches.items[i];
        std::string line = "  total column differs: ";
        append_number(line, f.year);
        line += " column ";
        line += view_of(f.column);
        line += ", computed ";
        line += total_text(f.computed);
        line += " (";
        append_record(line, f.record);
        line += ')';
        append_line(out, line);
    }
    append_not_listed(out, s.total_column_mismatches, "total columns that differ");
    for (std::int32_t i = 0; i < s.unreadable_total_columns.listed; ++i) {
        const TotalColumn& f = s.unreadable_total_columns.items[i];
        std::string line = "  total column not a number: ";
        append_number(line, f.year);
        line += " \"";
        line += view_of(f.column);
        line += "\" (";
        append_record(line, f.record);
        line += ')';
        append_line(out, line);
    }
    append_not_listed(out, s.unreadable_total_columns, "total columns that are not a number");
}

// ---------------------------------------------------------------- JSON

template <typename Finding>
nlohmann::json record_and_year(const Finding& f) {
    return nlohmann::json{{"record", f.record}, {"year", f.year}};
}

nlohmann::json months_of(std::uint32_t bits) {
    nlohmann::json list = nlohmann::json::array();
    for (std::size_t month = 1; month <= months; ++month) {
        if ((bits >> (month - 1) & 1U) != 0) list.push_back(month);
    }
    return list;
}

nlohmann::json month_findings_json(const FindingList<MonthFinding>& list) {
    nlohmann::json array = nlohmann::json::array();
    for (std::int32_t i = 0; i < list.listed; ++i) {
        const MonthFinding& f = list.items[i];
        nlohmann::json item = record_and_year(f);
        item["month"] = f.month;
        item["text"] = view_of(f.text);
        if (f.sentinel >= 0) item["sentinel"] = screening_sentinels[f.sentinel].text;
        array.push_back(std::move(item));
    }
    return array;
}

}  // namespace

void begin_screening(Screening& s) noexcept {
    clear(s.blank_months);
    clear(s.short_records);
    clear(s.negative_months);
    clear(s.sentinel_months);
    clear(s.repeated_years);
    clear(s.out_of_order_years);
    clear(s.missing_years);
    s.missing_year_count = 0;
    clear(s.zero_totals);
    clear(s.total_column_mismatches);
    clear(s.unreadable_total_columns);
    s.incomplete_water_years = 0;
    std::memset(s.years_seen, 0, sizeof s.years_seen);
    s.records = 0;
    s.previous_year = no_year_yet;
    s.lowest_year = no_year_yet;
    s.highest_year = no_year_yet;
}

void screen_record(Screening& s, const ScreenedRecord& record) noexcept {
    screen_months(s, record);
    screen_length(s, record);
    screen_year(s, record);
    screen_total(s, record);
    ++s.records;
}

void finish_screening(Screening& s, std::int32_t incomplete_water_years) noexcept {
    find_missing_years(s);
    s.incomplete_water_years = incomplete_water_years;
}

bool has_findings(const Screening& s) noexcept {
    return any(s.blank_months) || any(s.short_records) || any(s.negative_months) || any(s.sentinel_months) ||
           any(s.repeated_years) || any(s.out_of_order_years) || any(s.missing_years) || any(s.zero_totals) ||
           any(s.total_column_mismatches) || any(s.unreadable_total_columns);
}

void write_screening_text(const Screening& s, std::string& out) {
    out += "Screening\n";
    if (!has_findings(s)) {
        out += "  no findings\n";
    } else {
        write_blank_months(s, out);
        write_short_records(s, out);
        write_month_findings(s.negative_months, "negative month", out);
        append_not_listed(out, s.negative_months, "negative months");
        write_month_findings(s.sentinel_months, "sentinel month", out);
        append_not_listed(out, s.sentinel_months, "sentinel months");
        write_years(s, out);
        write_totals(s, out);
    }
    if (s.incomplete_water_years > 0) {
        std::string line = "  incomplete water years: ";
        append_number(line, s.incomplete_water_years);
        line += " (left out of the ranking)";
        append_line(out, line);
    }
}

nlohmann::json screening_json(const Screening& s) {
    nlohmann::json blank = nlohmann::json::array();
    for (std::int32_t i = 0; i < s.blank_months.listed; ++i) {
        const BlankMonths& f = s.blank_months.items[i];
        nlohmann::json item = record_and_year(f);
        item["months"] = months_of(f.months);
        blank.push_back(std::move(item));
    }
    nlohmann::json cut = nlohmann::json::array();
    for (std::int32_t i = 0; i < s.short_records.listed; ++i) {
        const ShortRecord& f = s.short_records.items[i];
        nlohmann::json item = record_and_year(f);
        item["length"] = f.length;
        item["months"] = months_of((0xFFFU >> (f.first_cut_month - 1)) << (f.first_cut_month - 1));
        cut.push_back(std::move(item));
    }
    nlohmann::json repeated = nlohmann::json::array();
    for (std::int32_t i = 0; i < s.repeated_years.listed; ++i) {
        const RepeatedYear& f = s.repeated_years.items[i];
        nlohmann::json item = record_and_year(f);
        if (f.first_record > 0) item["first_record"] = f.first_record;
        repeated.push_back(std::move(item));
    }
    nlohmann::json out_of_order = nlohmann::json::array();
    for (std::int32_t i = 0; i < s.out_of_order_years.listed; ++i) {
        const YearOutOfOrder& f = s.out_of_order_years.items[i];
        nlohmann::json item = record_and_year(f);
        item["previous_year"] = f.previous_year;
        out_of_order.push_back(std::move(item));
    }
    nlohmann::json missing = nlohmann::json::array();
    for (std::int32_t i = 0; i < s.missing_years.listed; ++i) {
        for (std::int32_t year = s.missing_years.items[i].first; year <= s.missing_years.items[i].last; ++year) {
            missing.push_back(year);
        }
    }
    nlohmann::json zero = nlohmann::json::array();
    for (std::int32_t i = 0; i < s.zero_totals.listed; ++i) zero.push_back(record_and_year(s.zero_totals.items[i]));
    nlohmann::json mismatches = nlohmann::json::array();
    for (std::int32_t i = 0; i < s.total_column_mismatches.listed; ++i) {
        const TotalColumn& f = s.total_column_mismatches.items[i];
        nlohmann::json item = record_and_year(f);
        item["column"] = view_of(f.column);
        item["computed"] = total_text(f.computed);
        mismatches.push_back(std::move(item));
    }
    nlohmann::json unreadable = nlohmann::json::array();
    for (std::int32_t i = 0; i < s.unreadable_total_columns.listed; ++i) {
        const TotalColumn& f = s.unreadable_total_columns.items[i];
        nlohmann::json item = record_and_year(f);
        item["column"] = view_of(f.column);
        unreadable.push_back(std::move(item));
    }
    const nlohmann::json not_listed{
        {"blank_months", s.blank_months.not_listed},
        {"short_records", s.short_records.not_listed},
        {"negative_months", s.negative_months.not_listed},
        {"sentinel_months", s.sentinel_months.not_listed},
        {"repeated_years", s.repeated_years.not_listed},
        {"out_of_order_years", s.out_of_order_years.not_listed},
        {"missing_years", s.missing_years.not_listed},
        {"zero_totals", s.zero_totals.not_listed},
        {"total_column_mismatches", s.total_column_mismatches.not_listed},
        {"unreadable_total_columns", s.unreadable_total_columns.not_listed},
    };
    return nlohmann::json{
        {"blank_months", std::move(blank)},
        {"short_records", std::move(cut)},
        {"negative_months", month_findings_json(s.negative_months)},
        {"sentinel_months", month_findings_json(s.sentinel_months)},
        {"repeated_years", std::move(repeated)},
        {"out_of_order_years", std::move(out_of_order)},
        {"missing_years", std::move(missing)},
        {"zero_totals", std::move(zero)},
        {"total_column_mismatches", std::move(mismatches)},
        {"unreadable_total_columns", std::move(unreadable)},
        {"incomplete_water_years", s.incomplete_water_years},
        {"not_listed", not_listed},
    };
}

}  // namespace kolv::report
