// The Water Survey of Canada's HYDAT database: table DLY_FLOWS, one row per
// station and month with FLOW1..FLOW31 and their symbols.
#include <sqlite3.h>

#include <charconv>
#include <memory>

#include "import/daily.h"

namespace kolv_import {

namespace {

// One deleter serves both handle types, chosen by the pointer's type. sqlite3_close refuses a
// connection with unfinalized statements, so a Statement must be destroyed before its Database;
// declaring the database first ensures this.
struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, Closer>;
using Statement = std::unique_ptr<sqlite3_stmt, Closer>;

std::string where(const Source& source) { return "kolv-import: " + source.path.string() + ": "; }

Database open_database(const Source& source) {
    sqlite3* db = nullptr;
    const int status = sqlite3_open_v2(source.path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    // SQLite usually hands back a handle even when opening fails, and it must still be closed.
    // Taking ownership before the status check covers the throw as well.
    Database owned(db);
    if (status != SQLITE_OK) throw InputError(where(source) + "cannot open the database: " + sqlite3_errstr(status));
    return owned;
}

// A missing table or column shows up here, when the SQL is compiled, which is why the message
// describes the expected table. A failed prepare leaves a null statement, so nothing needs
// finalizing.
Statement prepare(const Source& source, sqlite3* db, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        throw InputError(where(source) +
                         "expected a HYDAT table DLY_FLOWS (STATION_NUMBER, YEAR, MONTH, FLOW1.., FLOW_SYMBOL1..): " +
                         sqlite3_errmsg(db));
    return Statement(statement);
}

// NULL becomes an empty text. The result is a copy because SQLite's own buffer does not outlast
// the next step or finalize.
std::string column_text(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text == nullptr ? "" : reinterpret_cast<const char*>(text);
}

std::vector<std::string> station_numbers(const Source& source, sqlite3* db) {
    const Statement statement = prepare(source, db, "SELECT DISTINCT STATION_NUMBER FROM DLY_FLOWS ORDER BY 1");
    std::vector<std::string> numbers;
    while (sqlite3_step(statement.get()) == SQLITE_ROW) numbers.push_back(column_text(statement.get(), 0));
    return numbers;
}

std::string chosen_station(const Source& source, const Options& options, const std::vector<std::string>& numbers) {
    // A station named by the user is not compared with the list; if the table does not have it,
    // read_hydat finds no rows and returns an empty list. Without a name, an empty table is an
    // error just as several stations are.
    if (!options.station.empty()) return options.station;
    if (numbers.size() == 1) return numbers.front();
    std::string list;
    for (const std::string& number : numbers) append_listed(list, ", ", number);
    throw InputError(where(source) + "expected one station, found " + std::to_string(numbers.size()) + " (" + list +
                     "): choose one with --station");
}

// HYDAT keeps its daily values as single-precision numbers: the shortest
// decimal that gives back that float is the published figure.
std::string float_text(double stored) {
    // Narrowing to float must come first: 0.1 stored in single precision reads back as the double
    // 0.10000000149..., and to_chars on the float gives 0.1 again. Fixed notation avoids
    // exponents, which parse_decimal does not accept.
    const auto value = static_cast<float>(stored);
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return std::string(text, result.ptr);
}

Day hydat_day(const Source& source, sqlite3_stmt* statement, int column, long row, const Options& options) {
    // The type is asked before the text is fetched, since sqlite3_column_text may convert the
    // value and leave the type undefined.
    const int type = sqlite3_column_type(statement, column);
    const std::string text = type == SQLITE_NULL    ? ""
                             : type == SQLITE_FLOAT ? float_text(sqlite3_column_double(statement, column))
                                                    : column_text(statement, column);
    Day day = value_day(source, row, text, {}, options);
    day.flag = column_text(statement, column + 1);
    return day;
}

}  // namespace

bool looks_like_sqlite(const Source& source) {
    // The length is given because the header ends in a zero byte, at which a plain literal would
    // stop after 15 characters.
    return source.bytes.starts_with(std::string_view("SQLite format 3\0", 16));
}

std::vector<Station> read_hydat(const Source& source, const Options& options) {
    const Database db = open_database(source);
    const std::string station = chosen_station(source, options, station_numbers(source, db.get()));
    std::string sql = "SELECT YEAR, MONTH";
    // The columns alternate, so with YEAR at 0 and MONTH at 1, day d has its flow at 2d and its
    // symbol at 2d + 1: day 31 is at 62 and 63.
    for (int day = 1; day <= 31; ++day) sql += ", FLOW" + std::to_string(day) + ", FLOW_SYMBOL" + std::to_string(day);
    sql += " FROM DLY_FLOWS WHERE STATION_NUMBER = ?1 ORDER BY YEAR, MONTH";
    const Statement statement = prepare(source, db.get(), sql);
    sqlite3_bind_text(statement.get(), 1, station.c_str(), -1, SQLITE_TRANSIENT);
    std::vector<Station> stations;
    long row = 0;
    int status = 0;
    while ((status = sqlite3_step(statement.get())) == SQLITE_ROW) {
        // The station is added with its first row, so a station without rows leaves the list
        // empty.
        if (stations.empty()) stations.push_back({station, "m3/s", {}});
        ++row;
        const int year = sqlite3_column_int(statement.get(), 0);
        const int month = sqlite3_column_int(statement.get(), 1);
        // This must precede days_in_month, which uses the month as an array index.
        if (year < 1 || year > 9999 || month < 1 || month > 12)
            throw InputError(location(source, row) + "expected a YEAR and a MONTH from 1 to 12, found " +
                             std::to_string(year) + " and " + std::to_string(month));
        // The table has 31 columns for every month; those past the month's end are not read, so
        // February 1999 yields 28 days and no missing ones.
        for (int d = 1; d <= days_in_month(year, month); ++d) {
            Day day = hydat_day(source, statement.get(), 2 * d, row, options);
            day.date = {year, month, d};
            stations.front().days.push_back(std::move(day));
        }
    }
    // The loop also ends on a read error, and this check keeps a partly read station from being
    // returned as complete.
    if (status != SQLITE_DONE) throw InputError(where(source) + "cannot read DLY_FLOWS: " + sqlite3_errmsg(db.get()));
    return stations;
}

}  // namespace kolv_import
