// The agencies' formats, one reader each, and the table that names them.
#include <algorithm>
#include <cctype>
#include <set>

#include "import/daily.h"

namespace kolv_import {

namespace {

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool all_digits(std::string_view text, std::size_t count) {
    return text.size() == count && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Detection looks at the first 64 KiB at most, so a marker further down is not seen and the last
// line of the view may be cut short. The view points into the source's bytes and must not outlive
// them.
std::string_view head(const Source& source) { return std::string_view(source.bytes).substr(0, 65536); }

// Stations keep the order in which they first appear in the file. The reference is good until the
// next station is added, since push_back may move the vector; the readers use it at once to append
// a day and do not keep it.
Station& station_named(std::vector<Station>& stations, std::string_view id, std::string_view unit) {
    for (Station& station : stations)
        if (station.id == id) return station;
    stations.push_back({std::string(id), std::string(unit), {}});
    return stations.back();
}

// `shown` goes into the message alone, so it must be kept in step with `format` by hand. Formats
// without a time still accept one after the date, because parse_date allows it: 2000-01-31 00:00
// passes under %Y-%m-%d.
Date read_date(
    const Source& source, long line, std::string_view text, std::string_view format, std::string_view shown) {
    const std::optional<Date> date = parse_date(trim(text), format);
    if (!date)
        throw InputError(location(source, line) + "expected a date like " + std::string(shown) + ", found " +
                         quoted(trim(text)));
    return *date;
}

// ---- USGS NWIS RDB daily values ----

// Texts NWIS writes in place of a daily value: ice, equipment failure, and the rest of its legend.
const std::vector<std::string_view> rdb_codes = {
    "Ice", "Eqp", "***", "Bkw", "Dis", "Dry", "Fld", "Mnt", "Pr", "Rat", "Ssn", "Tst", "ZFl", "--"};

bool detect_rdb(const Source& source) {
    for (std::string_view line : split_lines(head(source))) {
        // Comments may come in any number before the column names; the first line that is not a
        // comment decides.
        if (starts_with(line, "#")) continue;
        return starts_with(line, "agency_cd\t");
    }
    return false;
}

// Column positions of one table in the file, where -1 means that the table has no such column. A
// file can hold several tables, and each column-name line makes a new block, so positions are not
// carried from one to the next.
struct RdbBlock {
    std::vector<std::string> names;
    int site = -1;
    int date = -1;
    int value = -1;
    int code = -1;
    std::string unit;
};

// The suffix is twelve characters long and something must stand before it: 12345_00060_00003
// matches, while the quality column 12345_00060_00003_cd does not, as it ends differently.
bool is_discharge_mean(std::string_view name) {
    return name == "dv_va" || (name.size() > 12 && name.substr(name.size() - 12) == "_00060_00003");
}

RdbBlock rdb_columns(std::string_view line, std::string unit) {
    RdbBlock block;
    block.unit = std::move(unit);
    block.names = split_fields(line, "tab");
    for (std::size_t i = 0; i < block.names.size(); ++i) {
        const std::string& name = block.names[i];
        const int column = static_cast<int>(i);
        if (name == "site_no") block.site = column;
        if (name == "datetime" || name == "dv_dt") block.date = column;
        // The first matching column wins when a table has several discharge series; later ones are
        // ignored.
        if (is_discharge_mean(name) && block.value < 0) block.value = column;
    }
    if (block.value >= 0) {
        // The quality column is found by name and not by position: dv_va pairs with dv_cd, any
        // other value column with its own name plus _cd. If there is none, `code` stays -1 and the
        // flags come out empty.
        const std::string code_name = block.names[static_cast<std::size_t>(block.value)] == "dv_va"
                                          ? "dv_cd"
                                          : block.names[static_cast<std::size_t>(block.value)] + "_cd";
        for (std::size_t i = 0; i < block.names.size(); ++i)
            if (block.names[i] == code_name) block.code = static_cast<int>(i);
    }
    return block;
}

// Each field must be a width and a type letter, such as 5s or 14n. One field that differs makes
// the whole line something else, so a data row is not swallowed as a format line.
bool is_format_line(std::string_view line) {
    for (const std::string& field : split_fields(line, "tab")) {
        if (field.size() < 2 ||
            !std::all_of(field.begin(), field.end() - 1, [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        if (std::string_view("sdn").find(field.back()) == std::string_view::npos) return false;
    }
    return true;
}

// A data row: an agency code (letters) and as many fields as the column names.
bool is_rdb_row(const std::vector<std::string>& fields, const RdbBlock& block) {
    // A row may have fewer fields than there are names, which is why later lookups check the
    // range. The empty test is needed because all_of is true for an empty agency code.
    if (fields.size() < 3 || fields.size() > block.names.size() || fields[0].empty()) return false;
    return std::all_of(fields[0].begin(), fields[0].end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Comments give the unit, the column-name line opens a block, the format line is skipped and rows
// follow under the block's positions; another column-name line starts this again. Text that is no
// row is tolerated at the end of the data, but not between rows.
std::vector<Station> read_rdb(const Source& source, const Options& options) {
    std::vector<Station> stations;
    std::set<std::string> without_discharge;
    const std::vector<std::string_view> lines = split_lines(source.bytes);
    std::string unit;
    std::optional<RdbBlock> block;
    long trailer = 0;  // the first line of text after the data, such as an error page
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const long number = static_cast<long>(i) + 1;
        if (line.empty()) continue;
        if (starts_with(line, "#")) {
            // Comments can describe other parameters too, so a unit is taken just from lines that
            // mention the discharge code or dv_va. A matching line without a unit leaves the
            // earlier one in place.
            const bool discharge =
                line.find("00060") != std::string_view::npos || line.find("dv_va") != std::string_view::npos;
            if (discharge && !unit_from_text(line).empty()) unit = unit_from_text(line);
            continue;
        }
        if (starts_with(line, "agency_cd\t")) {
            block = rdb_columns(line, unit);
            // The unit now belongs to this block. Clearing it keeps a later block, whose own
            // comments state no unit, from inheriting this one.
            unit.clear();
            if (i + 1 >= lines.size() || !is_format_line(lines[i + 1]))
                throw InputError(location(source, number + 1) +
                                 "expected the format line (such as 5s 15s 20d 14n 10s), found " +
                                 quoted(i + 1 < lines.size() ? lines[i + 1] : ""));
            // Steps over the format line, which was just checked and would otherwise be taken for
            // text after the data.
            ++i;
            continue;
        }
        if (!block)
            throw InputError(location(source, number) +
                             "expected # comments or the column names (agency_cd ...), found " + quoted(line));
        const std::vector<std::string> fields = split_fields(line, "tab");
        if (!is_rdb_row(fields, *block)) {
            // Line numbers start at 1, so 0 can mean that no such line was met. The first one is
            // kept, because it is what the message must point to if rows resume.
            if (trailer == 0) trailer = number;
            continue;
        }
        // A data row after foreign text means that the text interrupted the data rather than ended
        // it. The message quotes the interrupting line, not the good row that revealed it.
        if (trailer != 0)
            throw InputError(location(source, trailer) + "expected a data row (agency, site, date, values), found " +
                             quoted(lines[static_cast<std::size_t>(trailer - 1)]));
        const std::string site = block->site >= 0 && static_cast<std::size_t>(block->site) < fields.size()
                                     ? fields[static_cast<std::size_t>(block->site)]
                                     : "";
        // Rows of a table without discharge are passed over before their values are read, so the
        // other parameters cannot cause errors. The site is remembered for the check after the
        // loop.
        if (block->value < 0) {
            without_discharge.insert(site);
            continue;
        }
        // Gives an empty view for an absent column (-1) or a row that stops short, so a missing
        // value is handled as an empty field. The view points into `fields` and lasts for this
        // row.
        auto field = [&](int column) {
            return column >= 0 && static_cast<std::size_t>(column) < fields.size()
                       ? std::string_view(fields[static_cast<std::size_t>(column)])
                       : std::string_view();
        };
        // value_day builds the day and the date and flag are filled in afterwards, so when both
        // value and date are bad, the value is reported.
        Day day = value_day(source, number, field(block->value), rdb_codes, options);
        day.date = read_date(source, number, field(block->date), "%Y-%m-%d", "2000-01-31");
        day.flag = std::string(trim(field(block->code)));
        station_named(stations, site, block->unit).days.push_back(std::move(day));
    }
    for (const std::string& site : without_discharge) {
        // A site can have one table without discharge and another with it, so this is decided once
        // the whole file has been read. Sites the user did not ask for are dropped without a
        // message.
        const bool has_discharge =
            std::any_of(stations.begin(), stations.end(), [&](const Station& s) { return s.id == site; });
        if (site == options.station && !has_discharge)
            throw InputError("kolv-import: " + source.path.string() + ": station " + site +
                             " has no daily mean discharge here (no column ..._00060_00003)");
    }
    return stations;
}

// ---- CAMELS-US streamflow files ----

bool detect_camels(const Source& source) {
    const std::vector<std::string_view> lines = split_lines(head(source));
    if (lines.empty()) return false;
    const std::vector<std::string> fields = split_fields(lines.front(), "whitespace");
    // The widths do the telling: an eight-digit gauge, then year, month and day as 4, 2 and 2
    // digits, as in 01013500 1980 01 01. Eight digits include the leading zero, so a gauge that
    // lost it is not recognised.
    return (fields.size() == 5 || fields.size() == 6) && all_digits(fields[0], 8) && all_digits(fields[1], 4) &&
           all_digits(fields[2], 2) && all_digits(fields[3], 2);
}

std::vector<Station> read_camels(const Source& source, const Options& options) {
    std::vector<Station> stations;
    const std::vector<std::string_view> lines = split_lines(source.bytes);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const long number = static_cast<long>(i) + 1;
        if (trim(lines[i]).empty()) continue;
        const std::vector<std::string> fields = split_fields(lines[i], "whitespace");
        // There is no allowance for closing text here: a line that is not blank must be a row, or
        // the file is refused.
        if (fields.size() < 5 || fields.size() > 6 || !all_digits(fields[0], 8))
            throw InputError(location(source, number) + "expected gauge, year, month, day, flow and flag, found " +
                             quoted(lines[i]));
        Day day = value_day(source, number, fields[4], {"-999"}, options);
        // The three date fields are joined with hyphens so that read_date can parse them as one
        // text; the example in the message keeps the blanks of the file itself.
        day.date = read_date(source, number, fields[1] + "-" + fields[2] + "-" + fields[3], "%Y-%m-%d", "2000 01 31");
        if (fields.size() == 6) day.flag = fields[5];
        station_named(stations, fields[0], "cfs").days.push_back(std::move(day));
    }
    return stations;
}

// ---- GRDC day files ----

bool detect_grdc(const Source& source) {
    // Both marks must be within the head, since the agency's name alone could occur in other
    // files.
    const std::string_view text = head(source);
    return text.find("GRDC") != std::string_view::npos && text.find("# DATA") != std::string_view::npos;
}

// Cuts at the first colon, so a value that contains colons itself stays whole. A line without a
// colon gives an empty text.
std::string header_value(std::string_view line) {
    const std::size_t colon = line.find(':');
    return colon == std::string_view::npos ? "" : std::string(trim(line.substr(colon + 1)));
}

// The reader goes through three stages: header lines until # DATA, then one line of column names,
// then rows. `data` and `value_column` record the stage, and a line is handled by the first stage
// that is not finished.
std::vector<Station> read_grdc(const Source& source, const Options& options) {
    std::string id;
    std::string unit;
    int value_column = -1;
    int flag_column = -1;
    std::vector<Station> stations;
    const std::vector<std::string_view> lines = split_lines(source.bytes);
    bool data = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const long number = static_cast<long>(i) + 1;
        if (trim(line).empty()) continue;
        if (!data) {
            if (starts_with(line, "# GRDC-No.")) id = header_value(line);
            if (starts_with(line, "# Unit of measure")) unit = unit_from_text(line);
            if (starts_with(line, "# DATA")) data = true;
            continue;
        }
        const std::vector<std::string> fields = split_fields(line, ";");
        if (value_column < 0) {
            // The column names: "Value" since 2020, "Original; Calculated; Flag" before.
            for (std::size_t c = 0; c < fields.size(); ++c) {
                const std::string_view name = trim(fields[c]);
                // In the older layout Original is chosen over Calculated: the names
                // YYYY-MM-DD;hh:mm; Original; Calculated; Flag give value column 2 and flag column
                // 4. Names are trimmed first because a blank follows the separator.
                if (name == "Value" || name == "Original") value_column = static_cast<int>(c);
                if (name == "Flag") flag_column = static_cast<int>(c);
            }
            if (value_column < 0)
                throw InputError(location(source, number) +
                                 "expected the column names YYYY-MM-DD;hh:mm; Value, found " + quoted(line));
            continue;
        }
        if (fields.size() <= static_cast<std::size_t>(value_column))
            throw InputError(location(source, number) + "expected YYYY-MM-DD;hh:mm; value, found " + quoted(line));
        Day day = value_day(source, number, fields[static_cast<std::size_t>(value_column)], {"-999"}, options);
        day.date = read_date(source, number, fields[0], "%Y-%m-%d", "2000-01-31");
        if (flag_column >= 0 && static_cast<std::size_t>(flag_column) < fields.size())
            day.flag = std::string(trim(fields[static_cast<std::size_t>(flag_column)]));
        station_named(stations, id, unit).days.push_back(std::move(day));
    }
    // A file that has the # DATA line but no rows passes this check and gives an empty list.
    if (!data)
        throw InputError("kolv-import: " + source.path.string() +
                         ": expected a line # DATA before the values, found none");
    return stations;
}

// ---- Environment Agency exports ----

bool detect_ea(const Source& source) {
    const std::string_view text = head(source);
    // The newline in the search ties the column names to the start of a line. It covers exports
    // whose first line is not the station name.
    return starts_with(text, "Station name,") || text.find("\nTime stamp,Value") != std::string_view::npos;
}

// Header lines and column names share one branch, which ends when a Time stamp line has supplied
// the value column; from then on each line that is not blank must be a row.
std::vector<Station> read_ea(const Source& source, const Options& options) {
    std::string id;
    std::string unit;
    int value_column = -1;
    int state_column = -1;
    std::vector<Station> stations;
    const std::vector<std::string_view> lines = split_lines(source.bytes);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const long number = static_cast<long>(i) + 1;
        if (trim(line).empty()) continue;
        const std::vector<std::string> fields = split_fields(line, ",");
        if (value_column < 0) {
            if (fields.size() >= 2 && fields[0] == "Station number") id = fields[1];
            // The station number is preferred whichever comes first: it overwrites a name already
            // stored, while a name is stored just when `id` is still empty.
            if (fields.size() >= 2 && fields[0] == "Station name" && id.empty()) id = fields[1];
            if (fields.size() >= 2 && fields[0] == "Time series unit") unit = unit_from_text(fields[1]);
            if (fields[0] != "Time stamp") continue;
            for (std::size_t c = 0; c < fields.size(); ++c) {
                // Compared by prefix because the column name carries more text in brackets after
                // Value.
                if (starts_with(fields[c], "Value")) value_column = static_cast<int>(c);
                if (fields[c] == "State of value") state_column = static_cast<int>(c);
            }
            if (value_column < 0)
                throw InputError(location(source, number) + "expected a column Value[...] after Time stamp, found " +
                                 quoted(line));
            continue;
        }
        if (fields.size() <= static_cast<std::size_t>(value_column))
            throw InputError(location(source, number) + "expected a time stamp, a value and its state, found " +
                             quoted(line));
        Day day = value_day(source, number, fields[static_cast<std::size_t>(value_column)], {"---"}, options);
        // The time is part of the format here, so it is required and its ranges are checked, but
        // the day keeps the date alone: 31/01/2000 09:00:00 counts for 31 January.
        day.date = read_date(source, number, fields[0], "%d/%m/%Y %H:%M:%S", "31/01/2000 09:00:00");
        if (state_column >= 0 && static_cast<std::size_t>(state_column) < fields.size())
            day.flag = fields[static_cast<std::size_t>(state_column)];
        station_named(stations, id, unit).days.push_back(std::move(day));
    }
    if (value_column < 0)
        throw InputError("kolv-import: " + source.path.string() +
                         ": expected the column names Time stamp,Value[...], found none");
    return stations;
}

// ---- Water Survey of Canada CSV exports ----

// The columns of an export; R's write.csv puts a column of row names before them.
int wsc_offset(std::string_view first_line) {
    std::vector<std::string> names;
    for (const std::string& field : split_fields(first_line, ",")) names.emplace_back(trim(field));
    static const std::vector<std::string> wanted = {"ID", "PARAM", "Date", "Flow", "SYM"};
    // The size condition keeps std::equal from reading past the names: offset 1 is tried when
    // there are at least six of them.
    for (std::size_t offset = 0; offset < 2 && offset + wanted.size() <= names.size(); ++offset)
        if (std::equal(wanted.begin(), wanted.end(), names.begin() + static_cast<long>(offset)))
            return static_cast<int>(offset);
    return -1;
}

bool detect_wsc(const Source& source) {
    const std::vector<std::string_view> lines = split_lines(head(source));
    return !lines.empty() && wsc_offset(lines.front()) >= 0;
}

// A WSC station number: two digits, two letters, three digits (05BB001).
bool is_wsc_station(std::string_view id) {
    // The length is tested first, so the indexing and substr calls after it stay within the text.
    return id.size() == 7 && all_digits(id.substr(0, 2), 2) && std::isupper(static_cast<unsigned char>(id[2])) &&
           std::isupper(static_cast<unsigned char>(id[3])) && all_digits(id.substr(4), 3);
}

std::vector<Station> read_wsc(const Source& source, const Options& options) {
    std::vector<Station> stations;
    const std::vector<std::string_view> lines = split_lines(source.bytes);
    // When the first line lacks the wanted names, -1 becomes the largest size_t. No row is longer
    // than that, so each id is empty, no row is accepted and the list comes back empty.
    const auto offset = static_cast<std::size_t>(lines.empty() ? -1 : wsc_offset(lines.front()));
    long trailer = 0;  // the first row of the disclaimer that ends an export
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const long number = static_cast<long>(i) + 1;
        if (trim(lines[i]).empty()) continue;
        const std::vector<std::string> fields = split_fields(lines[i], ",");
        const std::string id(fields.size() > offset ? trim(fields[offset]) : "");
        // As in read_rdb, lines without a station number may close the file, and a valid row after
        // them turns the first of them into an error.
        if (!is_wsc_station(id)) {
            if (trailer == 0) trailer = number;
            continue;
        }
        if (trailer != 0)
            throw InputError(location(source, trailer) +
                             "expected a station number (such as 05BB001) in column ID, found " +
                             quoted(lines[static_cast<std::size_t>(trailer - 1)]));
        // Four fields from the offset on are enough, because SYM may be missing at the end of a
        // row. The check must come before PARAM and the value are indexed.
        if (fields.size() < offset + 4)
            throw InputError(location(source, number) + "expected ID,PARAM,Date,Flow,SYM, found " + quoted(lines[i]));
        if (trim(fields[offset + 1]) != "1") continue;  // 2 is a water level
        Day day = value_day(source, number, fields[offset + 3], {"NA"}, options);
        day.date = read_date(source, number, fields[offset + 2], "%Y/%m/%d", "2000/01/31");
        if (fields.size() > offset + 4) day.flag = std::string(trim(fields[offset + 4]));
        station_named(stations, id, "m3/s").days.push_back(std::move(day));
    }
    return stations;
}

// Gives the csv entry a detect function that can be called like the others, so a loop over the
// table needs no special case.
bool detect_never(const Source&) { return false; }

}  // namespace

// In the order auto tries them; csv is only ever named.
const std::vector<Format>& format_table() {
    static const std::vector<Format> formats = {
        {"hydat", looks_like_sqlite, read_hydat},
        {"usgs-rdb", detect_rdb, read_rdb},
        {"grdc", detect_grdc, read_grdc},
        {"ea-csv", detect_ea, read_ea},
        {"wsc-csv", detect_wsc, read_wsc},
        {"camels-us", detect_camels, read_camels},
        {"csv", detect_never, read_csv},
    };
    return formats;
}

// The name auto is not in the table and gives a null pointer just like an unknown name, so callers
// have to deal with it themselves. Other pointers lead into the static table and stay valid.
const Format* find_format(std::string_view name) {
    for (const Format& format : format_table())
        if (format.name == name) return &format;
    return nullptr;
}

}  // namespace kolv_import
