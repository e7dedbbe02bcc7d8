// The command: options, then each flow file in turn, the report written as
// it goes. A file that cannot be read is named on standard error and the
// next one is read; the exit status says whether any failed.
#include <fcntl.h>
#include <getopt.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <span>
#include <vector>

#include "recordio/recordio.h"
#include "report/fit_report.h"
#include "report/html.h"
#include "report/monthly.h"
#include "report/output_paths.h"
#include "report/report.h"
#include "report/run.h"
#include "report/temporaries.h"
#include "report/writing.h"

namespace kolv::report {
namespace {

// Returned when the run itself went wrong somewhere: an unreadable flow file, a failed write,
// colliding outputs, or a finding that --strict does not accept. Bad options end with status_usage
// instead, so a script can tell the two apart.
constexpr int status_failed = 1;
constexpr int status_usage = 2;

// Goes to standard error after a usage error and to standard output ahead of help_text, so it
// carries its own newline.
constexpr std::string_view usage_line = "usage: kolv-report [OPTIONS] FLOW_FILE...\n";

// The defaults stated here are not set by the parsers below, so a changed default has to be
// changed in this text as well. The same holds for the accepted names, which are spelled out again
// in the parsers and name tables.
constexpr std::string_view help_text =
    "Reports how dependable each ranked year of a monthly flow file is.\n"
    "\n"
    "  -p, --plotting-position NAME|A  weibull (default), blom, cunnane, gringorten,\n"
    "                                  hazen, or a number a with 0 <= a < 1\n"
    "  -d, --dependability LIST        percentages, default 50,75,90\n"
    "  -y, --year-start MONTH          1-12, default 1; 10 gives water years\n"
    "                                  October-September\n"
    "  -f, --format text|csv|json      default text\n"
    "      --svg DIR                   one chart per flow file: DIR/STEM.svg (DIR is\n"
    "                                  made when missing)\n"
    "      --html FILE                 one page for the whole run: every file's\n"
    "                                  summary, tables, screening and chart\n"
    "      --chart-scale normal|gumbel|linear\n"
    "                                  the charts' probability axis, default normal\n"
    "      --log                       the charts' values on a logarithmic axis\n"
    "      --station TEXT              the station's name for a chart's title, one\n"
    "                                  per flow file in order; default its stem\n"
    "  -k, --ranked                    also write each flow file's ranked file,\n"
    "                                  STEM.KLV beside it\n"
    "  -o, --output FILE               default standard output\n"
    "      --strict                    exit status 1 when screening finds anything\n"
    "      --monthly                   each month's dependable flows and statistics\n"
    "      --monthly-keep-flagged      keep the months screening flags in them\n"
    "      --duration                  the flow-duration curve of all months\n"
    "      --duration-by-month         and one curve per month\n"
    "      --allow KIND[,KIND...]      finding kinds --strict accepts\n"
    "      --unit TEXT                 the flows' unit, carried into every output\n"
    "      --annual sum|mean           the annual value ranked: the total (default,\n"
    "                                  kolv's) or the day-weighted mean\n"
    "      --from YEAR, --to YEAR      the first and the last year used\n"
    "      --exclude LIST              years and ranges left out: 1976,1988-1990\n"
    "      --exclude-flagged           leave out years a finding makes wrong\n"
    "      --csv-table years|dependable|summary|monthly|duration|fit\n"
    "                                  the table of the CSV, default years\n"
    "      --csv-dialect comma|semicolon  semicolon: \";\" and decimal commas\n"
    "      --fit LIST                  fit distributions to the annual series: nor\n"
    "                                  ln2 ln3 gam pe3 lp3 gum gev glo gpa wei exp\n"
    "                                  kap wak, or all\n"
    "      --method lmom|mom|mle       L-moments (default), moments or likelihood\n"
    "      --series total|min-month|max-month\n"
    "                                  the annual value fitted, default total\n"
    "      --return-periods LIST       default 2,5,10,20,50,100 (years)\n"
    "      --ci PERCENT                two-sided intervals, default 90\n"
    "      --bootstrap N               parametric bootstrap replicates, default 1000\n"
    "      --seed N                    the bootstrap's seed, default 1\n"
    "      --skew station|weighted|G   pe3 and lp3 by moments, default station\n"
    "      --regional-skew G           the regional skew weighted in\n"
    "      --regional-skew-mse M       its mean-square error, default 0.302\n"
    "      --low-outliers grubbs-beck|none\n"
    "                                  lp3 by moments: Grubbs-Beck (default) or none\n"
    "  -h, --help                      this text\n"
    "  -V, --version                   the version\n"
    "\n"
    "A FLOW_FILE of \"-\" is standard input. Each flow file is screened for\n"
    "blank and cut-off months, missing-value markers, repeated, copied and\n"
    "missing years and hand-edited totals; the findings follow its summary.\n";

// Best effort, for messages and help: a failure is dropped, since there is nowhere left to report
// it. The report itself goes through put, and charts through write_whole, which both tell the
// caller.
void write_all(int handle, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = write(handle, bytes.data(), bytes.size());
        // A signal that arrives before any byte is written is no failure; the same bytes are tried
        // again.
        if (put < 0 && errno == EINTR) continue;
        // A result of 0 also ends the loop, which would otherwise spin without progress.
        if (put <= 0) return;
        // A write may take fewer bytes than asked, so only the part taken is dropped and the rest
        // goes round again.
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
}

// Names and texts shown as the report shows names: no control character
// reaches the terminal.
void say(std::string_view name, std::string_view text) {
    // The line is put together first and handed over in one piece, so its parts are not spread
    // over several writes.
    std::string line("kolv-report: ");
    append_shown(name, line);
    line.append(": ");
    append_shown(text, line);
    line.append("\n");
    write_all(STDERR_FILENO, line);
}

// Does not return, and the parsers rely on that: they go on as if the value were good after
// calling it. It is called only while options are parsed, before any output is opened, so a
// mistyped command leaves existing files as they were.
[[noreturn]] void usage_error(std::string_view problem) {
    if (!problem.empty()) write_all(STDERR_FILENO, std::string("kolv-report: ").append(shown(problem)).append("\n"));
    write_all(STDERR_FILENO, usage_line);
    std::exit(status_usage);
}

// --- options

// A finite number; one too small for a double is still one (a subnormal,
// or 0), and -0 is 0.
bool parse_number(const char* text, double& value) {
    // Needed because strtod on empty text leaves `end` at the terminator, which would pass the
    // test below as a complete number 0.
    if (*text == '\0') return false;
    char* end = nullptr;
    value = std::strtod(text, &end);
    // The comparison holds for -0 too, and the assignment then drops its sign, so "-0" is not
    // shown or stored as a negative zero.
    if (value == 0.0) value = 0.0;
    // The whole text must be used up: "50%" stops at the percent sign and is refused. "inf", "nan"
    // and an overflow such as "1e999" are read by strtod but are not finite. `value` has been
    // written even when the result is false.
    return *end == '\0' && std::isfinite(value);
}

void parse_position(const char* text, PlottingPosition& position) {
    // Names are tried first; only text that is no formula's name is read as a number.
    if (named_plotting_position(text, position)) return;
    double a = 0.0;
    // The range includes 0 and excludes 1, so "0.44" is taken and "1" is refused.
    if (!parse_number(text, a) || !(a >= 0.0 && a < 1.0)) {
        usage_error(std::string("plotting position must be a formula's name or a number 0 <= a < 1: ").append(text));
    }
    position = {"custom", a};
}

void parse_levels(const char* text, Options& options) {
    // Starts the list afresh, so the first -d replaces the defaults and a later -d replaces an
    // earlier one instead of adding to it.
    options.level_count = 0;
    std::string_view rest(text);
    for (;;) {
        const std::size_t comma = rest.find(',');
        // A copy, because parse_number needs a terminated string and the view runs on into the
        // next levels. When there is no comma, substr takes the rest. An empty piece, as in
        // "50,,90" or "50,", fails as a number.
        const std::string piece(rest.substr(0, comma));
        double level = 0.0;
        if (!parse_number(piece.c_str(), level) || level < 0.0 || level > 100.0) {
            usage_error(std::string("a dependability level must be a percentage from 0 to 100: ").append(piece));
        }
        // Tested before the store, since the levels sit in an array of max_levels: the 64th is
        // stored and the 65th is refused. Levels keep the order they were given in, and repeats
        // are kept.
        if (options.level_count == max_levels) usage_error("at most 64 dependability levels");
        options.levels[options.level_count++] = level;
        if (comma == std::string_view::npos) return;
        rest.remove_prefix(comma + 1);
    }
}

void parse_year_start(const char* text, Options& options) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older value would look
    // like an error here.
    errno = 0;
    const long month = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || errno != 0 || month < 1 || month > 12) {
        usage_error(std::string("the year start must be a month from 1 to 12: ").append(text));
    }
    options.year_start = static_cast<std::int32_t>(month);
}

void parse_format(const char* text, Options& options) {
    const std::string_view name(text);
    if (name == "text") {
        options.format = Format::text;
    } else if (name == "csv") {
        options.format = Format::csv;
    } else if (name == "json") {
        options.format = Format::json;
    } else {
        usage_error(std::string("the format must be text, csv or json: ").append(text));
    }
}

void parse_chart_scale(const char* text, Options& options) {
    const std::string_view name(text);
    if (name == "normal") {
        options.chart_scale = ChartScale::normal;
    } else if (name == "gumbel") {
        options.chart_scale = ChartScale::gumbel;
    } else if (name == "linear") {
        options.chart_scale = ChartScale::linear;
    } else {
        usage_error(std::string("the chart scale must be normal, gumbel or linear: ").append(text));
    }
}

// An option that takes a value at most once, and not an empty one.
const char* once(const char* option, bool& given, const char* text) {
    // Repetition is tested before emptiness. The text is handed back unchanged, so the call can be
    // nested inside the parser of the value and both checks run before it.
    if (given) usage_error(std::string(option).append(" is given more than once"));
    given = true;
    if (*text == '\0') usage_error(std::string(option).append(" needs a value"));
    return text;
}

// One of the names in `names`, as its index.
template <std::size_t count>
std::size_t choice(const char* option, const char* text, const std::string_view (&names)[count]) {
    // Names must match exactly: no abbreviation and no other case is accepted. Callers cast the
    // index to an enum, so the order of `names` carries meaning.
    for (std::size_t k = 0; k < count; ++k) {
        if (names[k] == text) return k;
    }
    std::string problem = std::string(option).append(" must be ");
    // Joins the names as a sentence would: "sum or mean" for two, and "years, dependable, summary,
    // monthly, duration or fit" for six.
    for (std::size_t k = 0; k < count; ++k)
        problem.append(k == 0 ? "" : k + 1 == count ? " or " : ", ").append(names[k]);
    usage_error(problem.append(": ").append(text));
}

// Leaves `year` untouched when it returns false.
bool parse_year_text(std::string_view text, std::int16_t& year) {
    // Five characters hold every year from -9999 to 32767 and keep strtol well inside the range of
    // a long.
    if (text.empty() || text.size() > 5) return false;
    // Copied because the view may be a piece of a longer list and strtol needs a terminator.
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(copy.c_str(), &end, 10);
    if (*end != '\0' || errno != 0 || value < INT16_MIN || value > INT16_MAX) return false;
    // strtol alone would also accept leading blanks and a plus sign; this refuses " 1976" and
    // "+1976". A lone "-" has failed already, because strtol stops on it.
    if (copy.find_first_not_of("-0123456789") != std::string::npos) return false;
    year = static_cast<std::int16_t>(value);
    return true;
}

std::int16_t parse_year(const char* option, const char* text) {
    std::int16_t year = 0;
    if (!parse_year_text(text, year))
        usage_error(std::string(option).append(" must be a year, a whole number: ").append(text));
    return year;
}

// "1976,1988-1990": years and ranges of them, first to last.
void parse_exclusions(const std::string& option, const char* text, Options& options) {
    // Walks the list piece by piece; an empty piece is refused by parse_year_text, so a trailing
    // comma is an error.
    std::string_view rest(text);
    for (;;) {
        const std::size_t comma = rest.find(',');
        const std::string_view piece = rest.substr(0, comma);
        // The search starts at the second character so that a leading minus stays the sign of a
        // year. "1988-1990" splits at position 4, and "-5--3" splits at position 2 into -5 and -3.
        const std::size_t dash = piece.find('-', 1);
        YearSpan span;
        const bool read = dash == std::string_view::npos ? parse_year_text(piece, span.first)
                                                         : parse_year_text(piece.substr(0, dash), span.first) &&
                                                               parse_year_text(piece.substr(dash + 1), span.last);
        // A single year is kept as a range of one, so 1976 becomes 1976 to 1976 and later code has
        // one form to handle.
        if (dash == std::string_view::npos) span.last = span.first;
        // This test has to come before the comparison below: when a year cannot be read, span.last
        // may not have been filled in.
        if (!read) usage_error(option + " takes years and ranges such as 1976,1988-1990: " + std::string(piece));
        if (span.last < span.first) usage_error(option + ": a range runs backwards: " + std::string(piece));
        // Tested before the store, because the array has room for max_exclusions spans. A range
        // uses one place, however many years it covers.
        if (options.excluded_count == max_exclusions) usage_error(option + ": at most 64 years and ranges");
        options.excluded[options.excluded_count++] = span;
        if (comma == std::string_view::npos) return;
        rest.remove_prefix(comma + 1);
    }
}

void parse_allowed(const std::string& option, const char* text, Options& options) {
    std::string_view rest(text);
    for (;;) {
        const std::size_t comma = rest.find(',');
        const std::string_view piece = rest.substr(0, comma);
        FindingKind kind{};
        if (!finding_kind_named(piece, kind)) {
            usage_error(option + ": no finding kind is named " + std::string(piece));
        }
        // Each kind is one bit of a mask, so naming a kind twice changes nothing.
        options.allowed |= kind_bit(kind);
        if (comma == std::string_view::npos) return;
        rest.remove_prefix(comma + 1);
    }
}

// In these three tables a name's index is cast to Annual, CsvTable or CsvDialect, so the order
// must be that of the enumerators. A new name goes where its enumerator stands.
constexpr std::string_view annual_names[] = {"sum", "mean"};
constexpr std::string_view csv_table_names[] = {"years", "dependable", "summary", "monthly", "duration", "fit"};
constexpr std::string_view csv_dialect_names[] = {"comma", "semicolon"};

// Which of the options that may be given once have been.
struct Given {
    bool unit = false;
    bool annual = false;
    bool from = false;
    bool to = false;
    bool exclude = false;
    bool allow = false;
    bool csv_table = false;
    bool csv_dialect = false;
};

// Values for options without a short letter start at 256, above any character, so they cannot be
// taken for 'p' or 'k'. They must also differ from one another and from the fit options' values:
// is_fit_option and parse_study_option are asked before the switch in parse_options, and the first
// to recognise a value takes it.
constexpr int svg_option = 256;
constexpr int strict_option = 257;
constexpr int allow_option = 258;
constexpr int unit_option = 259;
constexpr int annual_option = 260;
constexpr int from_option = 261;
constexpr int to_option = 262;
constexpr int exclude_option = 263;
constexpr int exclude_flagged_option = 264;
constexpr int csv_table_option = 265;
constexpr int csv_dialect_option = 266;
constexpr int monthly_option = 267;
constexpr int keep_flagged_option = 268;
constexpr int duration_option = 269;
constexpr int duration_by_month_option = 270;
constexpr int html_option = 271;
constexpr int chart_scale_option = 272;
constexpr int log_option = 273;
constexpr int station_option = 274;

// --station, in the order given: the k-th names the k-th flow file.
std::vector<const char*> stations;

// The options of a study and of its CSV, `option` named as it was typed;
// false for any other.
bool parse_study_option(int chosen, const std::string& option, const char* text, Given& given, Options& options) {
    // Includes the dashes, as in "--annual", so messages name the option in the form the user
    // gave. It points into `option` and is used only during this call.
    const char* name = option.c_str();
    switch (chosen) {
    case allow_option: parse_allowed(option, once(name, given.allow, text), options); return true;
    case unit_option: options.unit = once(name, given.unit, text); return true;
    case annual_option:
        options.annual = static_cast<Annual>(choice(name, once(name, given.annual, text), annual_names));
        return true;
    case from_option:
        options.from = parse_year(name, once(name, given.from, text));
        // The flag, not the value, says that a limit was given, since 0 is itself a year that
        // parse_year accepts.
        options.has_from = true;
        return true;
    case to_option:
        options.to = parse_year(name, once(name, given.to, text));
        options.has_to = true;
        return true;
    case exclude_option: parse_exclusions(option, once(name, given.exclude, text), options); return true;
    case csv_table_option:
        options.csv_table = static_cast<CsvTable>(choice(name, once(name, given.csv_table, text), csv_table_names));
        // A monthly table asks for its section.
        if (options.csv_table == CsvTable::monthly) options.monthly = true;
        // Asking for the duration table turns its computation on too, so --duration need not be
        // given as well.
        if (options.csv_table == CsvTable::duration) options.duration = true;
        return true;
    case csv_dialect_option:
        options.csv_dialect =
            static_cast<CsvDialect>(choice(name, once(name, given.csv_dialect, text), csv_dialect_names));
        return true;
    default: return false;
    }
}

// With a null third field getopt_long returns the fourth, which is the value the parsers switch
// on. The fit options' names are taken from fit_option_names by index, so that array's order has
// to agree with the values paired here. The row of nulls ends the table both for getopt_long and
// for value_not_taken.
const option long_options[] = {
    {"plotting-position", required_argument, nullptr, 'p'},
    {"dependability", required_argument, nullptr, 'd'},
    {"year-start", required_argument, nullptr, 'y'},
    {"format", required_argument, nullptr, 'f'},
    {"svg", required_argument, nullptr, svg_option},
    {"ranked", no_argument, nullptr, 'k'},
    {"output", required_argument, nullptr, 'o'},
    {"strict", no_argument, nullptr, strict_option},
    {"allow", required_argument, nullptr, allow_option},
    {"unit", required_argument, nullptr, unit_option},
    {"annual", required_argument, nullptr, annual_option},
    {"from", required_argument, nullptr, from_option},
    {"to", required_argument, nullptr, to_option},
    {"exclude", required_argument, nullptr, exclude_option},
    {"exclude-flagged", no_argument, nullptr, exclude_flagged_option},
    {"csv-table", required_argument, nullptr, csv_table_option},
    {"csv-dialect", required_argument, nullptr, csv_dialect_option},
    {"monthly", no_argument, nullptr, monthly_option},
    {"monthly-keep-flagged", no_argument, nullptr, keep_flagged_option},
    {"duration", no_argument, nullptr, duration_option},
    {"duration-by-month", no_argument, nullptr, duration_by_month_option},
    {"html", required_argument, nullptr, html_option},
    {"chart-scale", required_argument, nullptr, chart_scale_option},
    {"log", no_argument, nullptr, log_option},
    {"station", required_argument, nullptr, station_option},
    {fit_option_names[0], required_argument, nullptr, fit_option_fit},
    {fit_option_names[1], required_argument, nullptr, fit_option_method},
    {fit_option_names[2], required_argument, nullptr, fit_option_series},
    {fit_option_names[3], required_argument, nullptr, fit_option_return_periods},
    {fit_option_names[4], required_argument, nullptr, fit_option_ci},
    {fit_option_names[5], required_argument, nullptr, fit_option_bootstrap},
    {fit_option_names[6], required_argument, nullptr, fit_option_seed},
    {fit_option_names[7], required_argument, nullptr, fit_option_skew},
    {fit_option_names[8], required_argument, nullptr, fit_option_regional_skew},
    {fit_option_names[9], required_argument, nullptr, fit_option_regional_skew_mse},
    {fit_option_names[10], required_argument, nullptr, fit_option_low_outliers},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// Filled option by option in parse_options. It lives at namespace scope because options.fit points
// to it for the rest of the run.
FitRequest fit_request;

// The option as it was typed: a long one whole (with any value given it),
// a short one as its letter. It is the first argument from `before` that is
// an option: getopt skips the flow files before it and moves them only later.
std::string typed_option(char** argv, int before, int letter) {
    // For "a.flw --ann=mean" with `before` at a.flw, the loop steps over the file and stops at
    // "--ann=mean". A lone "-" is standard input, not an option, and is stepped over too.
    int at = before;
    while (argv[at] != nullptr && (argv[at][0] != '-' || argv[at][1] == '\0')) ++at;
    // When the arguments run out, the empty text falls through to the short form made from
    // `letter`.
    const std::string_view argument = argv[at] != nullptr ? argv[at] : "";
    if (argument.rfind("--", 0) == 0) return std::string(argument);
    // The letter comes from getopt rather than from the argument because short options can be run
    // together: in "-kd" the argument alone does not say which one is meant.
    return std::string("-").append(1, static_cast<char>(letter));
}

// A long option that takes no value, given one ("--ranked=yes").
bool value_not_taken(std::string_view typed) {
    // Looks for the '=' that separates a long option from its value; without one, no value was
    // attached and the answer is false.
    const std::size_t equals = typed.find('=');
    if (typed.rfind("--", 0) != 0 || equals == std::string_view::npos) return false;
    const std::string_view name = typed.substr(2, equals - 2);
    for (const option* o = long_options; o->name != nullptr; ++o) {
        // Compared as a prefix because getopt_long accepts abbreviated long names: "--rank=yes"
        // gives "rank", which begins "ranked".
        if (o->has_arg == no_argument && std::string_view(o->name).rfind(name, 0) == 0) return true;
    }
    return false;
}

std::string unknown_option(const std::string& typed) {
    // getopt_long reports a value attached to a flag with the same code as an unknown name, so the
    // typed text is examined to choose the right message.
    if (value_not_taken(typed)) return typed.substr(0, typed.find('=')) + " takes no value: " + typed;
    return "unknown option: " + typed;
}

// The option as it was typed, without a value given it.
std::string option_name(char** argv, int before, int letter) {
    const std::string typed = typed_option(argv, before, letter);
    // "--ann=mean" gives "--ann". Without an '=' find returns npos and substr keeps the whole
    // text.
    return typed.substr(0, typed.find('='));
}

// A folder or file name: an empty one names nothing.
const char* named(const char* text, const std::string& typed) {
    if (*text == '\0') usage_error(typed.substr(0, typed.find('=')) + " needs a name, not an empty one");
    // The pointer is returned as it came, into the command line, so the Options fields set from it
    // need no copy.
    return text;
}

// The options; returns the index of the first flow file.
int parse_options(int argc, char** argv, Options& options) {
    // Silences getopt's own messages, so that errors reach the user only through usage_error.
    opterr = 0;
    // Covers the options that go through once. Others given twice, such as -y, -f or -o, simply
    // take the last value, while each --station adds a name.
    Given seen;
    std::string problem;
    for (;;) {
        // Saved before the call because getopt_long moves optind past the option, and typed_option
        // needs the place where the search began.
        const int before = optind;
        // The leading colon makes a missing value come back as ':' instead of '?', which is what
        // lets the two messages below differ.
        const int chosen = getopt_long(argc, argv, ":p:d:y:f:ko:hV", long_options, nullptr);
        if (chosen == -1) break;
        // Fit options are handled first and gathered in fit_request; whether they agree with one
        // another is tested only after the loop, because they may come in any order.
        if (is_fit_option(chosen)) {
            if (!parse_fit_option(chosen, optarg, fit_request, problem)) usage_error(problem);
            continue;
        }
        if (parse_study_option(chosen, option_name(argv, before, chosen), optarg, seen, options)) continue;
        switch (chosen) {
        case 'p': parse_position(optarg, options.position); break;
        case 'd': parse_levels(optarg, options); break;
        case 'y': parse_year_start(optarg, options); break;
        case 'f': parse_format(optarg, options); break;
        case svg_option: options.svg_folder = named(optarg, typed_option(argv, before, chosen)); break;
        case 'k': options.ranked = true; break;
        case 'o': options.output = named(optarg, typed_option(argv, before, chosen)); break;
        case strict_option: options.strict = true; break;
        case html_option: options.html = named(optarg, typed_option(argv, before, chosen)); break;
        case chart_scale_option: parse_chart_scale(optarg, options); break;
        case log_option: options.log_axis = true; break;
        case station_option: stations.push_back(named(optarg, typed_option(argv, before, chosen))); break;
        case exclude_flagged_option: options.exclude_flagged = true; break;
        case monthly_option: options.monthly = true; break;
        case keep_flagged_option: options.keep_flagged = true; break;
        case duration_option: options.duration = true; break;
        case duration_by_month_option: options.duration_by_month = true; break;
        case 'h': write_all(STDOUT_FILENO, std::string(usage_line).append(help_text)); std::exit(0);
        case 'V': write_all(STDOUT_FILENO, "kolv-report " KOLV_VERSION "\n"); std::exit(0);
        case ':': usage_error("missing value: " + typed_option(argv, before, optopt)); break;
        // Reached for the '?' of an unknown or ambiguous option and for a flag given a value;
        // unknown_option tells the last case from the others.
        default: usage_error(unknown_option(typed_option(argv, before, optopt)));
        }
    }
    if (!check_fit_options(fit_request, options.csv_table == CsvTable::fit, problem)) usage_error(problem);
    // options.fit stays null when no distribution is asked for, and analyse_fits then does
    // nothing.
    if (!fit_request.distributions.empty()) options.fit = &fit_request;
    if (options.has_from && options.has_to && options.from > options.to) usage_error("--from is after --to");
    // By now getopt_long has moved the options ahead of the flow files, so argv from optind to
    // argc holds just the files, in the order given.
    if (optind >= argc) usage_error("no flow file named");
    // Comparing with a string_view compares the text; comparing two char pointers would compare
    // addresses.
    if (std::count(argv + optind, argv + argc, std::string_view("-")) > 1) {
        usage_error("standard input (\"-\") can be named only once");
    }
    if (stations.size() > static_cast<std::size_t>(argc - optind)) usage_error("more station names than flow files");
    return optind;
}

// --- output

// The report's destination. A failed write is said once; the files are
// still read, so that charts and ranked files are written.
struct Output {
    int handle = STDOUT_FILENO;
    std::string name = "standard output";
    bool failed = false;
    // A reader that went away (`| head -1`) ends a run that writes nothing
    // else, without a word; one that writes charts or ranked files goes on.
    bool ends_at_closed_reader = true;
    bool reader_gone = false;
};

// Once `failed` is set every later call does nothing, so callers need not test it and the error is
// said just once.
void put(Output& output, std::string_view bytes) {
    while (!output.failed && !bytes.empty()) {
        const ssize_t put = write(output.handle, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) {
            // EPIPE means that nobody reads the pipe any more. It is seen here only while SIGPIPE
            // does not end the process. In that case nothing is said if the run may stop, but
            // `failed` is still set, so the exit status is 1.
            output.reader_gone = errno == EPIPE && output.ends_at_closed_reader;
            if (!output.reader_gone) say(output.name, std::strerror(errno));
            output.failed = true;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
}

bool open_output(const Options& options, Output& output) {
    if (options.output == nullptr) return true;
    output.name = options.output;
    // O_TRUNC empties an existing file at once, which is why outputs_apart has to run first. The
    // report is written in place, unlike the charts, so an interrupted run leaves the part written
    // so far. O_NOCTTY keeps a terminal named here from becoming the controlling one.
    output.handle = open(options.output, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (output.handle < 0) {
        say(output.name, std::strerror(errno));
        return false;
    }
    return true;
}

void close_output(Output& output) {
    // Standard output was not opened here and is left open.
    if (output.handle == STDOUT_FILENO) return;
    // Some file systems report a failed write only at close, so the result counts as a write
    // error. If a write has failed already, its message stands and no second one is given.
    if (close(output.handle) != 0 && !output.failed) {
        say(output.name, std::strerror(errno));
        output.failed = true;
    }
}

// --- charts

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // The slash is kept, so "charts/a.svg" gives "charts/" and a name can be appended directly. A
    // bare "a.svg" gives an empty text, meaning the current folder.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Like write_all but with a result. On false errno holds the reason, except when write returned 0,
// which sets none; write_chart allows for that.
bool write_whole(int handle, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = write(handle, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

// The charts' folder, made when it is missing (not its parents). False
// with `message` when it cannot be.
bool make_chart_folder(const char* folder, std::string& message) {
    // EEXIST counts as success, so a folder kept from an earlier run is used again.
    if (mkdir(folder, 0777) == 0 || errno == EEXIST) return true;
    message = std::strerror(errno);
    return false;
}

// Written to a temporary name beside it and renamed, so that no half chart
// is ever left.
bool write_chart(const std::string& path, std::string_view bytes, std::string& message) {
    std::string temporary;
    // The temporary goes in the target's own folder because rename works only within one file
    // system.
    const int handle = make_temporary(folder_of(path), temporary);
    if (handle < 0) {
        message = std::strerror(errno);
        return false;
    }
    // Gives the file the permissions that an ordinary open would: with a creation mask of 022,
    // 0666 becomes 0644. The result is ignored, since a chart with other permissions is still a
    // whole chart.
    static_cast<void>(fchmod(handle, 0666 & ~creation_mask()));
    bool written = write_whole(handle, bytes);
    // errno is read straight after the write, before close can change it. A value of 0 would give
    // a message that says success, so EIO stands in.
    if (!written) message = std::strerror(errno == 0 ? EIO : errno);
    // The handle is closed whether or not the write worked. A close error counts only when nothing
    // failed earlier, so the first reason is the one reported.
    if (close(handle) != 0 && written) {
        message = std::strerror(errno);
        written = false;
    }
    // Comes after a successful close, so the final name is replaced only by a file that was
    // written in full; until then an older chart stays in place.
    if (written && rename(temporary.c_str(), path.c_str()) != 0) {
        message = std::strerror(errno);
        written = false;
    }
    // Any failure after the temporary was made ends here, with `message` already set, so unlink
    // may change errno freely.
    if (!written) unlink(temporary.c_str());
    // Follows both the rename and the unlink, because until then the temporary name is still this
    // run's to remove.
    release_temporary();
    return written;
}

// --- the run

// Every file the run will write, checked before any is opened.
bool outputs_apart(const Options& options, std::span<char* const> files) {
    // Builds the list from the options alone, without touching the disk, so it has to name the
    // same outputs that report_one and write_page go on to write. A new kind of output needs an
    // entry here too.
    std::vector<PlannedOutput> outputs;
    if (options.output != nullptr) outputs.push_back({OutputKind::report, options.output});
    if (options.html != nullptr) outputs.push_back({OutputKind::page, options.html});
    // Either option leads to the same single duration chart, so it is listed once when both are
    // given.
    const bool duration = options.duration || options.duration_by_month;
    for (char* const file : files) {
        if (options.svg_folder != nullptr) outputs.push_back({OutputKind::chart, file});
        if (options.svg_folder != nullptr && options.monthly) outputs.push_back({OutputKind::monthly_chart, file});
        if (options.svg_folder != nullptr && duration) outputs.push_back({OutputKind::duration_chart, file});
        // Standard input has no folder or stem to put a ranked file beside, so none is planned for
        // "-".
        if (options.ranked && std::string_view(file) != "-") outputs.push_back({OutputKind::ranked, file});
    }
    std::string subject;
    std::string message;
    if (outputs_are_apart(outputs, options.svg_folder, files, subject, message)) return true;
    say(subject, message);
    return false;
}

// Standard streams that were closed at the start: opened on /dev/null by
// the start-up, a write to one must still fail as on a closed stream.
bool closed_at_start(int handle) { return fcntl(handle, F_GETFD) == -1 && errno == EBADF; }

struct Run {
    bool input_closed = false;
    Options options;
    Output output;
    // One buffer for all outputs in turn: the report, then each chart, and at the end the page.
    // Its content must be written out before the next user clears it.
    std::string text;
    std::string object;                                              // the JSON object of the file being written
    nlohmann::ordered_json files = nlohmann::ordered_json::array();  // the same, by the reference
    // Counts the elements written, not the files read. A file that fails adds none, so the commas
    // and brackets stay right.
    std::int64_t json_elements = 0;
    // Gathers the sections and failures of all files in memory until write_page, so unlike the
    // JSON it grows with the number of files.
    HtmlPage page;
    // report.fits points here, so the fits of one file last until the next file is analysed.
    FrequencyAnalysis analysis;
    bool chart_folder_made = false;
    int file_index = 0;  // of the flow file being reported, from 0
    // Starts at 0 and is only ever set to status_failed, so a later good file cannot hide an
    // earlier failure.
    int status = 0;
};

// Reused for each flow file in turn, so a field that report_file does not set still holds the
// previous file's value; analyse_fits clears `fits` for this reason.
FileReport file_report;

// Each file's object is written as soon as it is complete, laid out as the
// element of the run's array that it is, so that memory stays flat.
void append_json_element(Run& run, const FileReport& report) {
    run.object.clear();
    // Two ways to the same text: one writes it directly, the other builds a JSON value and dumps
    // it. A change to the report's JSON has to be made in both.
    if (recordio::fast_paths_enabled) {
        append_json_fast_path(report, run.options, run.object);
    } else {
        run.files.clear();
        add_json(report, run.options, run.files);
        // The array was cleared first, so front is this file's object. The replace handler puts
        // U+FFFD where a text is not valid UTF-8; the default one would throw.
        run.object = run.files.front().dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    }
    // The first element opens the array and each later one first closes the line before it with a
    // comma. The closing bracket is written by run after the last file.
    run.text.append(run.json_elements == 0 ? "[\n  " : ",\n  ");
    std::string_view rest = run.object;
    // Adds two spaces after each line break, because the object was laid out as if it stood alone.
    // A member indented by 2 ends up at 4 and the closing brace at 2, as in a dump of the whole
    // array.
    for (std::size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
        run.text.append(rest.substr(0, end + 1)).append("  ");
        rest.remove_prefix(end + 1);
    }
    run.text.append(rest);
    ++run.json_elements;
}

// DIR/STEM-monthly.svg and DIR/STEM-duration.svg beside the annual chart.
void write_monthly_charts(Run& run, const FileReport& report, const char* path) {
    struct MonthlyChart {
        bool wanted;
        std::string_view suffix;
        void (*write)(const FileReport&, const Options&, std::string&);
    };
    const MonthlyChart charts[] = {
        {run.options.monthly, "-monthly", write_monthly_svg},
        {report.monthly != nullptr && report.monthly->duration, "-duration", write_duration_svg},
    };
    for (const MonthlyChart& chart : charts) {
        // The monthly chart is wanted by option alone, so this null test is what protects the
        // writers when the report has no monthly part.
        if (!chart.wanted || report.monthly == nullptr) continue;
        const std::string chart_file = chart_file_path(run.options.svg_folder, path, chart.suffix);
        // The annual chart has been written by now, so the shared buffer is free again.
        run.text.clear();
        chart.write(report, run.options, run.text);
        std::string message;
        // A chart that fails marks the run, but the other one is still tried.
        if (!write_chart(chart_file, run.text, message)) {
            say(chart_file, message);
            run.status = status_failed;
        }
    }
}

// The fits, when an output of this run shows them: a CSV table other than
// the fits' has no place for them; the chart and the page draw the curve.
void analyse_fits(Run& run, FileReport& report) {
    // The report object is shared between files, so the last file's fits must not be seen when
    // this one gets none.
    report.fits = nullptr;
    const Options& options = run.options;
    if (options.fit == nullptr) return;
    const bool charted = options.svg_folder != nullptr || options.html != nullptr;
    // With a chart or a page wanted the fits are computed even though the CSV does not show them.
    if (options.format == Format::csv && options.csv_table != CsvTable::fit && !charted) return;
    run.analysis = analyse_report(report, options, *options.fit);
    // The curve serves only the drawings, so a run without them is spared the work.
    if (charted) add_recommended_curve(run.analysis, *options.fit);
    report.fits = &run.analysis;
}

void report_one(Run& run, const char* path) {
    FileReport& report = file_report;
    // The start-up may have put /dev/null on the closed descriptor, which would read as an empty
    // file; the closed stream is reported instead.
    if (run.input_closed && std::string_view(path) == "-") {
        say(path, std::strerror(EBADF));
        run.status = status_failed;
        return;
    }
    // Taken before the file is read, so one that report_file refuses still uses up its --station
    // name and the next keeps its own.
    const auto index = static_cast<std::size_t>(run.file_index++);
    if (!report_file(path, run.options, report)) {
        say(path, report.message);
        if (run.options.html != nullptr) add_html_failure(path, report.message, run.page);
        run.status = status_failed;
        return;
    }
    report.station = index < stations.size() ? std::string_view(stations[index]) : std::string_view();
    // A strict failure changes only the exit status; the report and the charts of this file are
    // still written.
    if (fails_strict(report, run.options)) run.status = status_failed;
    if (run.options.monthly || run.options.duration || run.options.duration_by_month) {
        report_monthly(report, run.options);
    }
    run.text.clear();
    analyse_fits(run, report);
    switch (run.options.format) {
    case Format::text:
        write_text(report, run.options, run.text);
        run.text.push_back('\n');
        break;
    case Format::csv: write_csv(report, run.options, run.text); break;
    case Format::json: append_json_element(run, report); break;
    }
    // The report leaves before any chart is drawn, because the charts reuse run.text. After a
    // failed write this does nothing, and the steps below still run.
    put(run.output, run.text);
    std::string message;
    if (run.options.html != nullptr) add_html_section(report, run.options, run.page);
    // The folder is made only when a first file has been read, so a run in which no file can be
    // read leaves no empty folder behind.
    if (run.options.svg_folder != nullptr && !run.chart_folder_made) {
        run.chart_folder_made = make_chart_folder(run.options.svg_folder, message);
        if (!run.chart_folder_made) {
            say(run.options.svg_folder, message);
            run.status = status_failed;
            // With the folder gone from the options, later files skip their charts, and
            // analyse_fits no longer computes fits for the sake of a chart.
            run.options.svg_folder = nullptr;  // said once, not for every file
        }
    }
    if (run.options.svg_folder != nullptr && run.chart_folder_made) {
        const std::string chart = chart_file_path(run.options.svg_folder, path);
        run.text.clear();
        write_svg(report, run.options, run.text);
        if (!write_chart(chart, run.text, message)) {
            say(chart, message);
            run.status = status_failed;
        }
        write_monthly_charts(run, report, path);
    }
    if (run.options.ranked && !write_ranked_file(path, report, message)) {
        say(path, message);
        run.status = status_failed;
    }
}

// Runs once, after the last file, and also when files failed, since add_html_failure has put them
// on the page. It goes through write_chart, so a page from an earlier run is replaced only by a
// complete one.
void write_page(Run& run) {
    std::string message;
    run.text.clear();
    write_html_page(run.page, run.text);
    if (!write_chart(run.options.html, run.text, message)) {
        say(run.options.html, message);
        run.status = status_failed;
    }
}

}  // namespace

int run(int argc, char** argv) {
    const bool input_closed = closed_at_start(STDIN_FILENO);
    const bool output_closed = closed_at_start(STDOUT_FILENO);
    recordio::start_up(argc, argv);
    // By default this signal ends the process when a file passes the size limit. Ignored, it lets
    // write fail with EFBIG, which is then reported like any other write error.
    static_cast<void>(signal(SIGXFSZ, SIG_IGN));
    // Static, so that what points into it, such as report.fits to run.analysis, stays valid until
    // the process ends.
    static Run run;
    run.input_closed = input_closed;
    const int first = parse_options(argc, argv, run.options);
    // Has to come before open_output, which empties its file.
    if (!outputs_apart(run.options, std::span<char* const>(argv + first, argv + argc))) return status_failed;
    if (!open_output(run.options, run.output)) return status_failed;
    // The page and the charts are still written when the reader goes away.
    run.output.ends_at_closed_reader =
        run.options.svg_folder == nullptr && !run.options.ranked && run.options.html == nullptr;
    // Matters only when the report goes to standard output. Setting `failed` keeps put from
    // writing to /dev/null as if all were well, while charts, page and ranked files are still
    // made.
    if (output_closed && run.options.output == nullptr) {
        say(run.output.name, std::strerror(EBADF));
        run.output.failed = true;
    }
    // The header is written once, ahead of all files, so their rows form one table.
    if (run.options.format == Format::csv) {
        run.text.clear();
        write_csv_header(run.options, run.text);
        put(run.output, run.text);
    }
    for (int k = first; k < argc && !run.output.reader_gone; ++k) report_one(run, argv[k]);
    // The brackets depend on the count because append_json_element opens the array with its first
    // element. When no file could be read the output is "[]", which is still valid JSON.
    if (run.options.format == Format::json) put(run.output, run.json_elements == 0 ? "[]\n" : "\n]\n");
    if (run.options.html != nullptr) write_page(run);
    // Closed before the status is settled, because close_output can itself set `failed`.
    close_output(run.output);
    if (run.output.failed) run.status = status_failed;
    return run.status;
}

}  // namespace kolv::report
