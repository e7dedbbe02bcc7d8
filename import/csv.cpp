// Any delimited text of dates and values, described by the --format csv options.
#include <algorithm>

#include "import/daily.h"

namespace kolv_import {

namespace {

// Accepts ASCII digits only, so an empty text, a sign or a space makes the option a column name
// rather than a number.
bool is_number(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A column by its 1-based number, or by its name in the first line.
std::size_t column_index(const Source& source,
                         std::string_view wanted,
                         const std::vector<std::string>& names,
                         std::string_view option) {
    // Digits win over names: "3" gives index 2 even if some column is called "3". Only "0" falls
    // through and is looked up as a name.
    if (is_number(wanted)) {
        const auto number = std::stoul(std::string(wanted));
        if (number >= 1) return number - 1;
    }
    // With duplicate names the leftmost column is taken. The names are trimmed before comparing,
    // but the wanted text is not.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (trim(names[i]) == wanted) return i;
    std::string shown;
    for (const std::string& name : names) append_listed(shown, ", ", quoted(trim(name)));
    throw InputError("kolv-import: " + source.path.string() + ": line 1: expected a column named " + quoted(wanted) +
                     " (" + std::string(option) + "), found " + (names.empty() ? std::string("no names") : shown));
}

// Any encoding other than latin-1 passes through unchanged except for the mark, which would
// otherwise stick to the first field and spoil its name or date.
std::string decoded(const Source& source, const Options& options) {
    if (options.encoding == "latin-1") return latin1_to_utf8(source.bytes);
    std::string_view bytes = source.bytes;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);  // a byte-order mark
    return std::string(bytes);
}

}  // namespace

std::vector<Station> read_csv(const Source& source, const Options& options) {
    // The lines below are views, so this string has to outlive the loop.
    const std::string text = decoded(source, options);
    // There is one station, named after the file, and it is returned even if no row follows.
    std::vector<Station> stations = {{source.path.stem().string(), "", {}}};
    std::vector<std::string> names;
    bool first = true;
    std::size_t date_column = 0;
    std::size_t value_column = 0;
    const std::vector<std::string_view> lines = split_lines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Skipped lines count too, so error messages match the line numbers of the file.
        const long number = static_cast<long>(i) + 1;
        // The blank test comes first because front() needs a non-empty line. A '#' after leading
        // spaces does not start a comment.
        if (trim(lines[i]).empty() || lines[i].front() == '#') continue;
        const std::vector<std::string> fields = split_fields(lines[i], options.separator);
        if (first) {
            first = false;
            // A first line whose date column is no date and whose value column no
            // number names the columns; a bad first row is still a bad row.
            const bool by_number = is_number(options.date_column) && is_number(options.value_column);
            // A column "0" wraps round to the largest value, so the size test below makes the line
            // a header and "0" is then searched for as a name.
            const std::size_t date_guess = by_number ? std::stoul(options.date_column) - 1 : 0;
            const std::size_t value_guess = by_number ? std::stoul(options.value_column) - 1 : 0;
            // The size test must precede the indexing of fields. With columns 1 and 2, a bad date
            // beside a good number is data, and goes on to raise the date error below.
            const bool header = !by_number || std::max(date_guess, value_guess) >= fields.size() ||
                                (!parse_date(trim(fields[date_guess]), options.date_format) &&
                                 !parse_decimal(trim(fields[value_guess]), options.decimal));
            if (header) names = fields;
            date_column = column_index(source, options.date_column, names, "--date-column");
            value_column = column_index(source, options.value_column, names, "--value-column");
            if (header) continue;
        }
        // Columns 1 and 4 are indexes 0 and 3, so a row needs at least 4 fields; extra ones are
        // ignored.
        if (std::max(date_column, value_column) >= fields.size())
            throw InputError(location(source, number) + "expected at least " +
                             std::to_string(std::max(date_column, value_column) + 1) + " fields, found " +
                             std::to_string(fields.size()) + " in " + quoted(lines[i]));
        Day day = value_day(source, number, fields[value_column], {}, options, options.decimal);
        const std::optional<Date> date = parse_date(trim(fields[date_column]), options.date_format);
        if (!date)
            throw InputError(location(source, number) + "expected a date in the format " + options.date_format +
                             ", found " + quoted(trim(fields[date_column])));
        day.date = *date;
        // Days stay in file order, with repeated dates neither merged nor rejected here.
        stations.front().days.push_back(std::move(day));
    }
    return stations;
}

}  // namespace kolv_import
