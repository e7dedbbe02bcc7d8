// kolv-import: daily values as an agency publishes them, made into a flow
// file of complete calendar years with exact decimal arithmetic.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kolv_import {

// Sums and products of decimal texts need more than 64 bits: a month of
// 12-decimal values times an exact unit factor.
__extension__ using Wide = __int128;

// A decimal text as an integer of its last decimal: 12.50 is {1250, 2}.
struct Decimal {
    std::int64_t digits = 0;
    int scale = 0;
};

// A bad input: the message names the file and, where there is one, the line.
struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Date {
    int year = 0;
    int month = 0;
    int day = 0;
    friend auto operator<=>(const Date&, const Date&) = default;
};

// One row of daily values as read: a value, or why there is none.
struct Day {
    Date date;
    std::optional<Decimal> value;
    std::string no_value;  // the code that stood for the value ("" for an empty field)
    std::string flag;      // the quality code as published
    long line = 0;         // where it was read, for messages
};

struct Station {
    std::string id;
    std::string unit;  // as stated by the file, in the names of unit_table; "" when not stated
    std::vector<Day> days;
};

// What the user asked for on the command line.
struct Options {
    std::string format = "auto";
    std::string station;
    std::string output;
    std::string unit_in;
    std::string unit_out;
    std::string monthly = "mean";
    int allowed_missing = 0;
    std::vector<std::string> missing;
    std::vector<std::string> flags_missing;
    std::string report;
    // --format csv
    std::string date_column = "1";
    std::string value_column = "2";
    std::string date_format = "%Y-%m-%d";
    std::string separator = ",";
    char decimal = '.';
    std::string encoding = "utf-8";
};

// The file as read: its text (or, for a database, nothing) and its name.
struct Source {
    std::filesystem::path path;
    std::string bytes;
};

// A format: its name, whether a file looks like it, and how to read it.
struct Format {
    std::string_view name;
    bool (*detect)(const Source&);
    std::vector<Station> (*read)(const Source&, const Options&);
};
const std::vector<Format>& format_table();
const Format* find_format(std::string_view name);

// Decimal texts and exact arithmetic (decimal.cpp).
std::optional<Decimal> parse_decimal(std::string_view text, char point = '.');
Wide power_of_ten(int n);
Wide checked_multiply(Wide a, Wide b);
Wide round_half_away(Wide numerator, Wide denominator);
std::string decimal_text(Wide digits, int scale);
bool decimal_equal(const Decimal& a, const Decimal& b);

// Units: each as an exact multiple of one base (m3/s for rates).
struct Unit {
    std::string_view name;
    std::int64_t numerator;
    std::int64_t denominator;
    bool depth;
};
const Unit* find_unit(std::string_view name);
const std::vector<Unit>& unit_table();

// Dates (dates.cpp).
int days_in_month(int year, int month);
std::string date_text(const Date& date);
// Reads `text` under a format of %Y %y %m %d %H %M %S and literal characters;
// a time left after the date is allowed when the format has none.
std::optional<Date> parse_date(std::string_view text, std::string_view format);

// Text helpers shared by the readers (text.cpp).
std::vector<std::string_view> split_lines(std::string_view bytes);
std::vector<std::string> split_fields(std::string_view line, std::string_view separator);
std::string_view trim(std::string_view text);
std::string unquote(std::string_view field);
std::string latin1_to_utf8(std::string_view text);
std::string quoted(std::string_view text);
// Appends `item` to a list, after `separator` unless the list is empty.
void append_listed(std::string& list, std::string_view separator, std::string_view item);
std::string location(const Source& source, long line);
// The value of one field: a number, an empty field, a no-value code of the
// format or of --missing; anything else is a bad input on `line`.
Day value_day(const Source& source,
              long line,
              std::string_view text,
              const std::vector<std::string_view>& format_codes,
              const Options& options,
              char point = '.');
std::string unit_from_text(std::string_view text);

// Readers with more to them than a table row (csv.cpp, hydat.cpp).
std::vector<Station> read_csv(const Source& source, const Options& options);
std::vector<Station> read_hydat(const Source& source, const Options& options);
bool looks_like_sqlite(const Source& source);

// Months and years (monthly.cpp).
struct MonthValue {
    Wide numerator = 0;  // the month's value, exactly, as numerator / denominator
    Wide denominator = 1;
};
struct Year {
    int year = 0;
    std::vector<MonthValue> months;  // twelve, when the year is complete
    std::string left_out;            // why, when it is not
};
struct Aggregation {
    std::vector<Year> kept;
    std::vector<Year> left_out;
    std::map<std::string, long> flags_kept;  // days of the kept years by quality code
    long days_left_out_by_flag = 0;
};
Aggregation aggregate(const Station& station, const Options& options, const Unit& in, const Unit& out);
// One flow-file line: the year, twelve fields, the total; CR LF added by the caller.
std::string flow_line(const Source& source, const Year& year);

int run(int argc, char** argv);

}  // namespace kolv_import
