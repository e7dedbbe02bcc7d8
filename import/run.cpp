// The command: options, each file through its format's reader, the months,
// the flow file written through a temporary name, and what was left out.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "import/daily.h"

namespace kolv_import {

namespace {

// Goes to standard output for --help and to standard error after a usage error. The names listed
// here repeat the choices in setters(), so a new format or option has to be added in both places.
constexpr std::string_view usage_text =
    "usage: kolv-import [OPTIONS] FILE...\n"
    "  -f, --format auto|usgs-rdb|hydat|wsc-csv|grdc|camels-us|ea-csv|csv   default auto (from the content)\n"
    "  -s, --station ID         the station, for a HYDAT database or a file holding several\n"
    "  -o, --output FILE        the flow file (default: STATION.dat here; \"-\" standard output)\n"
    "      --unit-in U          the daily values' unit when the file does not state it: m3/s, l/s, cfs, mm\n"
    "      --unit-out U         default: the unit read; conversions exact\n"
    "      --monthly mean|sum   mean of the daily values (default) or their sum (depths such as mm)\n"
    "      --allowed-missing N  days a month may lack and still count (default 0)\n"
    "      --missing LIST       values that mean \"no value\", such as -999,-1\n"
    "      --flags-missing LIST quality codes whose values are left out, such as P\n"
    "      --report FILE        what was kept and left out, as JSON\n"
    "  for --format csv: --date-column, --value-column (name or number), --date-format (such as %Y-%m-%d),\n"
    "                    --separator (, ; tab whitespace), --decimal (. or ,), --encoding (utf-8 or latin-1)\n"
    "  -h, --help               show this and exit\n"
    "  -V, --version            show the version and exit\n";

// Thrown for a wrong command line; run answers it with the usage text and status 2, before any
// file is read. Trouble with a file is an InputError instead and gives status 1.
struct UsageError {
    std::string message;
};

// Drops empty items: "-999, -1," gives "-999" and "-1".
std::vector<std::string> comma_list(std::string_view text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    // A comma at the end leaves start equal to the size, which yields one more, empty item; after
    // the last item start is size + 1 and the loop ends.
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view item = trim(text.substr(start, end - start));
        if (!item.empty()) items.emplace_back(item);
        start = end + 1;
    }
    return items;
}

// Returns the value only if it matches a name exactly, capitals included; otherwise the error
// lists the names allowed.
std::string choice(std::string_view option, std::string_view value, const std::vector<std::string_view>& allowed) {
    for (std::string_view name : allowed)
        if (name == value) return std::string(value);
    std::string list;
    for (std::string_view name : allowed) append_listed(list, ", ", name);
    throw UsageError{std::string(option) + " expects one of " + list + ", not " + quoted(value)};
}

// Brings the spellings down to four names, so later code compares only with those. A tab may come
// as the word, as the character itself, or as a backslash and a t that the shell left alone.
std::string separator_name(std::string_view value) {
    if (value == "tab" || value == "\t" || value == "\\t") return "tab";
    if (value == "whitespace" || value == "space" || value == " ") return "whitespace";
    if (value == "," || value == ";") return std::string(value);
    throw UsageError{"--separator expects , ; tab or whitespace, not " + quoted(value)};
}

// Refusing unknown units here lets units_of use what find_unit returns for --unit-in and
// --unit-out without a further test.
std::string unit_name(std::string_view option, std::string_view value) {
    if (find_unit(value) == nullptr)
        throw UsageError{std::string(option) + " expects m3/s, l/s, cfs or mm, not " + quoted(value)};
    return std::string(value);
}

int count_of(std::string_view option, std::string_view value) {
    // At most two characters, digits only, so std::stoi below can neither fail nor overflow; signs
    // and blanks are refused as well. What is left to catch is 31 to 99.
    if (value.empty() || value.size() > 2 || value.find_first_not_of("0123456789") != std::string_view::npos)
        throw UsageError{std::string(option) + " expects a number of days from 0 to 30, not " + quoted(value)};
    const int count = std::stoi(std::string(value));
    if (count > 30)
        throw UsageError{std::string(option) + " expects a number of days from 0 to 30, not " + quoted(value)};
    return count;
}

// A short_name of 0 means the option has only its long form. `set` is a plain function pointer, so
// the lambdas in the table cannot capture anything; they throw UsageError for a value they refuse.
struct Setter {
    std::string_view long_name;
    char short_name;
    void (*set)(Options&, std::string_view);
};

// Every option that takes a value, and where it goes.
const std::vector<Setter>& setters() {
    // Built once, at the first call, and kept until the program ends, so the pointers find_setter
    // hands out stay valid.
    static const std::vector<Setter> table = {
        {"--format",
         'f',
         [](Options& o, std::string_view v) {
             o.format =
                 choice("--format", v, {"auto", "usgs-rdb", "hydat", "wsc-csv", "grdc", "camels-us", "ea-csv", "csv"});
         }},
        {"--station", 's', [](Options& o, std::string_view v) { o.station = v; }},
        {"--output", 'o', [](Options& o, std::string_view v) { o.output = v; }},
        {"--unit-in", 0, [](Options& o, std::string_view v) { o.unit_in = unit_name("--unit-in", v); }},
        {"--unit-out", 0, [](Options& o, std::string_view v) { o.unit_out = unit_name("--unit-out", v); }},
        {"--monthly",
         0,
         [](Options& o, std::string_view v) {
             o.monthly = choice("--monthly", v, {"mean", "sum"});
         }},
        {"--allowed-missing",
         0,
         [](Options& o, std::string_view v) { o.allowed_missing = count_of("--allowed-missing", v); }},
        {"--missing", 0, [](Options& o, std::string_view v) { o.missing = comma_list(v); }},
        {"--flags-missing", 0, [](Options& o, std::string_view v) { o.flags_missing = comma_list(v); }},
        {"--report", 0, [](Options& o, std::string_view v) { o.report = v; }},
        {"--date-column", 0, [](Options& o, std::string_view v) { o.date_column = v; }},
        {"--value-column", 0, [](Options& o, std::string_view v) { o.value_column = v; }},
        {"--date-format", 0, [](Options& o, std::string_view v) { o.date_format = v; }},
        {"--separator", 0, [](Options& o, std::string_view v) { o.separator = separator_name(v); }},
        {"--decimal",
         0,
         [](Options& o, std::string_view v) {
             // The choice is a single character by now, so front() takes the whole of it.
             o.decimal = choice("--decimal", v, {".", ","}).front();
         }},
        {"--encoding",
         0,
         [](Options& o, std::string_view v) {
             // Two other common spellings are stored as "latin-1", the one name later code has to
             // know.
             o.encoding =
                 v == "latin1" || v == "iso-8859-1" ? "latin-1" : choice("--encoding", v, {"utf-8", "latin-1"});
         }},
    };
    return table;
}

// Matches a whole argument only: "-f" is found, "-fcsv" is not and ends as an unknown option.
// Returns null if nothing matches.
const Setter* find_setter(std::string_view argument) {
    for (const Setter& setter : setters())
        if (argument == setter.long_name ||
            (argument.size() == 2 && argument[0] == '-' && argument[1] == setter.short_name && setter.short_name))
            return &setter;
    return nullptr;
}

struct Command {
    Options options;
    std::vector<std::string> files;
    bool help = false;
    bool version = false;
};

// Reads the arguments from left to right; options and files may be mixed, and an option given
// twice keeps its last value. Rules that involve several options are checked after the loop, when
// their order no longer matters.
Command parse_command(int argc, char** argv) {
    Command command;
    bool only_files = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        // A lone "-" and an empty argument count as file names, as does whatever follows "--".
        if (only_files || argument == "-" || argument.empty() || argument.front() != '-') {
            command.files.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            only_files = true;
            continue;
        }
        if (argument == "-h" || argument == "--help") {
            command.help = true;
            continue;
        }
        if (argument == "-V" || argument == "--version") {
            command.version = true;
            continue;
        }
        // Stays unset unless the argument holds "=", so "--station=" passes an empty value while
        // "--station" takes the next argument.
        std::optional<std::string_view> value;
        const std::size_t equals = argument.find('=');
        // Only long options may carry their value after "="; the split is at the first one, so the
        // value may hold others.
        if (argument.starts_with("--") && equals != std::string_view::npos) {
            value = argument.substr(equals + 1);
            argument = argument.substr(0, equals);
        }
        const Setter* setter = find_setter(argument);
        if (setter == nullptr) throw UsageError{"unknown option " + quoted(argument)};
        if (!value) {
            if (i + 1 >= argc) throw UsageError{std::string(argument) + " needs a value"};
            // The next argument is taken whatever it looks like, which lets "--missing -999" work
            // although the value starts with a dash.
            value = argv[++i];
        }
        setter->set(command.options, *value);
    }
    // Leaves before the checks below, so --help and --version need no FILE.
    if (command.help || command.version) return command;
    if (command.files.empty()) throw UsageError{"no FILE named"};
    if (command.files.size() > 1 && !command.options.output.empty())
        throw UsageError{"--output names one flow file, for one FILE"};
    // A mean can bear a missing day because it divides by the days used; a sum would just come out
    // too small.
    if (command.options.monthly == "sum" && command.options.allowed_missing > 0)
        throw UsageError{"--allowed-missing with --monthly sum would write a sum short of the missing days"};
    // With a comma for both, "1,5" could be one value or two fields.
    if (command.options.decimal == ',' && command.options.separator == ",")
        throw UsageError{"--decimal , needs another --separator than ,"};
    return command;
}

// Reads errno, so it has to be called before another system call can change it.
std::string error_text() { return std::strerror(errno); }

// Returns the whole file in `bytes`, except for a SQLite database, where only the first 16 bytes
// are there and the reader has to go by the path.
Source read_source(const std::string& name) {
    Source source{name, ""};
    std::ifstream in(name, std::ios::binary);
    if (!in) throw InputError("kolv-import: " + name + ": cannot read: " + error_text());
    // A database is read by SQLite, not into memory: HYDAT is over a gigabyte.
    char magic[16] = {};
    // A file shorter than 16 bytes is no error here; gcount tells how many bytes arrived, and only
    // those are kept.
    in.read(magic, sizeof magic);
    source.bytes.assign(magic, static_cast<std::size_t>(in.gcount()));
    if (looks_like_sqlite(source)) return source;
    std::ostringstream rest;
    // Continues after the bytes already taken, so the two parts joined below make up the file.
    rest << in.rdbuf();
    // On some systems a folder opens like a file and fails only when read, hence the question here
    // and its own message.
    if (in.bad() || std::filesystem::is_directory(name))
        throw InputError("kolv-import: " + name +
                         ": cannot read: " + (std::filesystem::is_directory(name) ? "it is a folder" : error_text()));
    source.bytes += rest.str();
    return source;
}

// The first format whose detect accepts the content wins, so the order of the table matters for
// content that more than one would accept. A name given with --format has passed the choice in
// setters(); a name added there needs its entry in the table too.
const Format& format_of(const Source& source, const Options& options) {
    if (options.format != "auto") return *find_format(options.format);
    for (const Format& format : format_table())
        if (format.detect(source)) return format;
    throw InputError("kolv-import: " + source.path.string() +
                     ": cannot tell the format from the content; name it with --format (usgs-rdb, hydat, wsc-csv, "
                     "grdc, camels-us, ea-csv or csv)");
}

// Takes the stations by value so that the chosen one can be moved out with its days. Without
// --station the file must hold exactly one; with it the id must match exactly, even if there is
// only one station.
Station select_station(const Source& source, std::vector<Station> stations, const Options& options) {
    std::string list;
    // Put together first because two of the errors below name the stations to choose from.
    for (const Station& station : stations) append_listed(list, ", ", station.id);
    if (options.station.empty()) {
        if (stations.size() == 1) return std::move(stations.front());
        if (stations.empty())
            throw InputError("kolv-import: " + source.path.string() + ": expected daily values, found none");
        throw InputError("kolv-import: " + source.path.string() + ": expected one station, found " +
                         std::to_string(stations.size()) + " (" + list + "): choose one with --station");
    }
    for (Station& station : stations)
        if (station.id == options.station) return std::move(station);
    throw InputError("kolv-import: " + source.path.string() + ": station " + options.station +
                     " is not in the file (it holds " + (list.empty() ? std::string("no daily values") : list) + ")");
}

// Makes sure of what aggregate relies on: at least one day, and dates that strictly ascend. Gaps
// between dates are fine here; aggregate counts them.
void check_dates(const Source& source, const Station& station) {
    if (station.days.empty())
        throw InputError("kolv-import: " + source.path.string() + ": expected daily values, found none");
    for (std::size_t i = 1; i < station.days.size(); ++i) {
        const Day& before = station.days[i - 1];
        const Day& day = station.days[i];
        if (day.date > before.date) continue;
        throw InputError(location(source, day.line) + "expected a date after " + date_text(before.date) + ", found " +
                         date_text(day.date) + (day.date == before.date ? " again" : " (the dates go backwards)"));
    }
}

// Both point to units that find_unit returned; nothing here owns them.
struct UnitChoice {
    const Unit* in;
    const Unit* out;
};

// The unit stated in the file comes first and --unit-in only fills in when there is none. If both
// are there they must agree, so --unit-in cannot relabel values.
UnitChoice units_of(const Source& source, const Station& station, const Options& options) {
    const std::string where = "kolv-import: " + source.path.string() + ": ";
    std::string in = station.unit;
    if (in.empty()) in = options.unit_in;
    if (in.empty())
        throw InputError(
            where + "the file does not state the unit of its values; name it with --unit-in (m3/s, l/s, cfs or mm)");
    if (!options.unit_in.empty() && options.unit_in != in)
        throw InputError(where + "the file states its values in " + in + ", not in " + options.unit_in +
                         " (--unit-in)");
    const Unit* in_unit = find_unit(in);
    // Without --unit-out both pointers are the same, and month_value's factor reduces to 1/1.
    const Unit* out_unit = options.unit_out.empty() ? in_unit : find_unit(options.unit_out);
    // Depths convert only to depths and rates only to rates; the message names whichever of the
    // two is the rate.
    if (in_unit->depth != out_unit->depth)
        throw InputError(where + "a depth (mm) and a rate (" +
                         std::string(in_unit->depth ? out_unit->name : in_unit->name) +
                         ") do not convert without the catchment's area");
    return {in_unit, out_unit};
}

// Text the output may not replace: an input file, under any of its names.
void check_not_input(const std::filesystem::path& output, const std::vector<std::string>& inputs) {
    std::error_code error;
    // Compares the files themselves, not their names, so a link to an input is caught too. With
    // the error argument a failed comparison, as for an output that does not exist yet, gives
    // false instead of throwing.
    for (const std::string& input : inputs)
        if (std::filesystem::equivalent(output, input, error))
            throw InputError("kolv-import: " + output.string() + ": is an input file; name another with --output");
}

// mkstemp makes a private file; a flow file is as readable as any other the user makes.
void fchmod_default(const std::string& name) {
    // The mask can only be read by setting another, so it is put back at once. A mask of 022 gives
    // 0666 & ~022 = 0644.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(name.c_str(), static_cast<mode_t>(0666 & ~mask));
}

// Written under a temporary name in the same folder, then renamed: an
// existing file is replaced only by a complete one.
void write_atomically(const std::filesystem::path& path, const std::string& bytes) {
    // Standard output has no name to rename, so the bytes go out directly; the flush brings a
    // write error to light before the test.
    if (path == "-") {
        std::cout.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::cout.flush();
        if (!std::cout) throw InputError("kolv-import: standard output: cannot write: " + error_text());
        return;
    }
    // mkstemp replaces the six X in place, so `name` must be a string of its own; afterwards it
    // holds the real temporary name. Staying in the target's folder keeps the rename within one
    // file system.
    std::string name = path.string() + ".XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) throw InputError("kolv-import: " + path.string() + ": cannot write: " + error_text());
    std::size_t written = 0;
    while (written < bytes.size()) {
        // write may take fewer bytes than offered, so the loop goes on from where it stopped; a
        // call interrupted by a signal is simply repeated.
        const ssize_t count = write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        written += static_cast<std::size_t>(count);
    }
    // close may change errno, so the value left by write is kept first.
    const int saved = errno;
    // Some file systems report a failed write only on closing, so the result of close counts as
    // well.
    const bool closed = close(fd) == 0;
    if (written < bytes.size() || !closed) {
        errno = written < bytes.size() ? saved : errno;
        // Taken before unlink, which may set errno itself; the same holds after a failed rename
        // below.
        const std::string reason = error_text();
        unlink(name.c_str());
        throw InputError("kolv-import: " + path.string() + ": cannot write: " + reason);
    }
    // Done before the rename, so the file has its final permissions as soon as it appears under
    // its own name.
    fchmod_default(name);
    if (std::rename(name.c_str(), path.c_str()) != 0) {
        const std::string reason = error_text();
        unlink(name.c_str());
        throw InputError("kolv-import: " + path.string() + ": cannot write: " + reason);
    }
}

// Without --output the station's id makes the name, in the current folder. Slashes, backslashes
// and blanks become underscores, so an id cannot point to another folder: "01 23/4" gives
// "01_23_4.dat".
std::string output_path(const Station& station, const Options& options) {
    if (!options.output.empty()) return options.output;
    std::string name = station.id.empty() ? "station" : station.id;
    for (char& c : name)
        if (c == '/' || c == '\\' || c == ' ') c = '_';
    return name + ".dat";
}

// Gives text such as "A 365, P 12", in the order of the flags.
std::string flags_text(const std::map<std::string, long>& flags) {
    std::string text;
    for (const auto& [flag, count] : flags) append_listed(text, ", ", flag + " " + std::to_string(count));
    return text;
}

// One FILE to one flow file; the entry of --report tells what became of it.
void import_file(const std::string& name, const Command& command, nlohmann::json& entry) {
    const Options& options = command.options;
    entry["file"] = name;
    const Source source = read_source(name);
    const Format& format = format_of(source, options);
    entry["format"] = format.name;
    const Station station = select_station(source, format.read(source, options), options);
    entry["station"] = station.id;
    // Has to come before aggregate, which takes the order of the dates for granted.
    check_dates(source, station);
    const UnitChoice units = units_of(source, station, options);
    entry["unit_in"] = units.in->name;
    entry["unit_out"] = units.out->name;
    entry["monthly"] = options.monthly;
    const Aggregation aggregation = aggregate(station, options, *units.in, *units.out);
    // Reported before the test for no kept year, so that the reasons are seen even when nothing is
    // written.
    for (const Year& year : aggregation.left_out) {
        // The key starts out as null and push_back turns it into an array, so a file without such
        // years has no "years_left_out" at all.
        entry["years_left_out"].push_back({{"year", year.year}, {"why", year.left_out}});
        std::cerr << "kolv-import: " << name << ": left out " << year.year << ": " << year.left_out << "\n";
    }
    if (aggregation.kept.empty())
        throw InputError("kolv-import: " + name + ": station " + station.id +
                         " has no complete calendar year: nothing written");
    // The lines are gathered in memory first; if flow_line throws for a late year, no output has
    // been touched.
    std::string bytes;
    for (const Year& year : aggregation.kept) {
        bytes += flow_line(source, year) + "\r\n";
        entry["years_written"].push_back(year.year);
    }
    const std::filesystem::path output = output_path(station, options);
    // Both names are checked before the first write, so a --report that names an input stops the
    // import before the flow file appears.
    if (output != "-") check_not_input(output, command.files);
    if (!options.report.empty()) check_not_input(options.report, command.files);
    write_atomically(output, bytes);
    // Set only after the write succeeded, so an entry with an error has no "output".
    entry["output"] = output.string();
    entry["quality_codes_kept"] = aggregation.flags_kept;
    // Messages go to standard error, which keeps them out of the flow lines when the output is
    // "-".
    std::cerr << "kolv-import: " << name << ": station " << station.id << " (" << format.name
              << "): " << aggregation.kept.size() << (aggregation.kept.size() == 1 ? " year " : " years ")
              << aggregation.kept.front().year << "-" << aggregation.kept.back().year << ", monthly " << options.monthly
              << " in " << units.out->name << (units.in != units.out ? " from " + std::string(units.in->name) : "")
              << ", written to " << (output == "-" ? std::string("standard output") : output.string()) << "; "
              << aggregation.left_out.size() << " left out\n";
    // kolv's table holds 200 years: say so rather than let the ranking stop.
    if (aggregation.kept.size() > 200)
        std::cerr << "kolv-import: " << name << ": note: kolv ranks at most 200 years; this file has "
                  << aggregation.kept.size() << "\n";
    if (!aggregation.flags_kept.empty())
        std::cerr << "kolv-import: " << name
                  << ": quality codes of the days kept: " << flags_text(aggregation.flags_kept) << "\n";
}

}  // namespace

// Returns 2 for a wrong command line, 1 if a file or the report failed, and 0 otherwise.
int run(int argc, char** argv) {
    Command command;
    try {
        command = parse_command(argc, argv);
    } catch (const UsageError& error) {
        std::cerr << "kolv-import: " << error.message << "\n" << usage_text;
        return 2;
    }
    // parse_command skips its last checks for --help and --version, so both must be answered
    // before the files are used.
    if (command.help) {
        std::cout << usage_text;
        return 0;
    }
    if (command.version) {
        std::cout << "kolv-import " << KOLV_VERSION << "\n";
        return 0;
    }
    int status = 0;
    nlohmann::json report = nlohmann::json::array();
    // An InputError ends only its own file: it is printed and recorded, and the next file follows.
    // The status stays 1 even if later files succeed.
    for (const std::string& name : command.files) {
        nlohmann::json entry = nlohmann::json::object();
        try {
            import_file(name, command, entry);
        } catch (const InputError& error) {
            std::cerr << error.what() << "\n";
            entry["error"] = error.what();
            status = 1;
        }
        report.push_back(std::move(entry));
    }
    // Written after the last file and also when some failed, since their entries carry the error.
    if (!command.options.report.empty()) {
        try {
            // Checked again because import_file may have failed before it reached its own check.
            check_not_input(command.options.report, command.files);
            write_atomically(command.options.report, report.dump(2) + "\n");
        } catch (const InputError& error) {
            std::cerr << error.what() << "\n";
            status = 1;
        }
    }
    return status;
}

}  // namespace kolv_import
