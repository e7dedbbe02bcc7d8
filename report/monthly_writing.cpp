// The monthly sections as text, CSV and JSON. Flows are written with two
// decimals as the annual table's totals, the CV with three; JSON gives the
// numbers the text shows.
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "report/csv_fields.h"
#include "report/monthly.h"
#include "report/writing.h"

namespace kolv::report {
namespace {

using json = nlohmann::ordered_json;

constexpr const char* short_month_names[months] = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

constexpr int flow_decimals = 2;
constexpr int cv_decimals = 3;
// Seven columns of 10 after the 7 characters of the month column make a row of 77.
constexpr std::int32_t levels_per_block = 7;
// Has to divide the twelve months evenly, since write_month_curves does not bound its inner loops.
// Six columns of 10 after a first one of 14 make 74 characters.
constexpr std::int32_t months_per_block = 6;

// `value` with `decimals` decimals, as printf's "%.*f".
std::string fixed(double value, int decimals) {
    // Room for the largest finite double: it has 309 digits before the point, and a sign, the
    // point and three decimals bring it to 314 characters.
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Pads on the left: 12.50 in a width of 10 gets five spaces. A longer text is written whole and
// pushes the rest of the row to the right; the test also keeps the unsigned subtraction from
// wrapping.
void append_right(std::string_view text, std::size_t width, std::string& out) {
    if (width > text.size()) out.append(width - text.size(), ' ');
    out.append(text);
}

std::string flow_text(const Dependable& point) { return point.inside ? fixed(point.total, flow_decimals) : "-"; }

std::string level_heading(double level) {
    char percent[32];
    format_level(level, percent);
    return std::string(percent).append(" %");
}

// The number as the text shows it.
json shown(double value, int decimals) { return json(std::strtod(fixed(value, decimals).c_str(), nullptr)); }

// A total of 12.346 is printed as 12.35 and read back as the number 12.35, so the rounding is the
// text's. A point that is not inside becomes null where the text has a hyphen.
json shown_flow(const Dependable& point) { return point.inside ? shown(point.total, flow_decimals) : json(nullptr); }

// --- text

// The years the study uses, when it leaves some out, and the unit, as the
// annual table's heading says them.
void write_study_lines(const FileReport& report, const Options& options, std::string& out) {
    // The file's total is rebuilt from the two counts: 30 records used and 2 left out read as 30
    // of the file's 32. With none left out there is no such line.
    if (report.left_out_count > 0) {
        append_format(out,
                      "  years used: %d of the file's %d, as the annual table's\n",
                      static_cast<int>(report.study.record_count),
                      static_cast<int>(report.study.record_count + report.left_out_count));
    }
    append_unit_line(options.unit, "  ", out);
}

void write_monthly_heading(const FileReport& report,
                           const MonthlyReport& monthly,
                           const Options& options,
                           std::string& out) {
    out.append("\nMonthly dependable flows (the flow reached or exceeded in at least q % of the\n");
    out.append("years of each month; P as the annual table's, linear in P between ranks)\n");
    write_study_lines(report, options, out);
    if (options.year_start > 1) {
        append_format(out, "  months of the water year from %s\n", month_names[options.year_start - 1]);
    }
    if (options.keep_flagged) {
        append_format(out, "  flagged months kept: %d\n", static_cast<int>(monthly.table.flagged_kept));
    } else {
        append_format(out,
                      "  flagged months (blank, cut off, sentinel, negative) left out: %d\n",
                      static_cast<int>(monthly.table.flagged_left_out));
    }
}

void write_statistics_rows(const MonthlyTable& table, std::string& out) {
    out.append("\n  month    N  out      mean        sd      CV       min  year       max  year\n");
    for (const MonthStatistics& month : table.each) {
        append_format(out,
                      "  %-5s%4d %4d",
                      short_month_names[month.calendar_month - 1],
                      static_cast<int>(month.n),
                      static_cast<int>(month.flagged_left_out + month.not_numbers));
        if (month.n == 0) {
            // The hyphens keep the widths used for the numbers below: 10, 10, 8, 10, 6, 10 and 6,
            // a year being two spaces and four digits. A width changed there has to be changed
            // here as well.
            out.append("         -         -       -         -     -         -     -\n");
            continue;
        }
        append_right(fixed(month.mean, flow_decimals), 10, out);
        append_right(month.has_sd ? fixed(month.sd, flow_decimals) : "-", 10, out);
        append_right(month.has_cv ? fixed(month.cv, cv_decimals) : "-", 8, out);
        append_right(fixed(month.minimum, flow_decimals), 10, out);
        append_format(out, "  %4d", static_cast<int>(month.minimum_year));
        append_right(fixed(month.maximum, flow_decimals), 10, out);
        append_format(out, "  %4d\n", static_cast<int>(month.maximum_year));
    }
}

// The levels in blocks of seven, so that a row fits 80 columns.
void write_dependable_rows(const MonthlyTable& table, const Options& options, std::string& out) {
    // Nine levels give a block of seven and a block of two, each with its own month column. q
    // indexes both options.levels and month.dependable, so the two must hold the levels in the
    // same order.
    for (std::int32_t first = 0; first < options.level_count; first += levels_per_block) {
        const std::int32_t last = std::min(options.level_count, first + levels_per_block);
        out.append("\n  month");
        for (std::int32_t q = first; q < last; ++q) append_right(level_heading(options.levels[q]), 10, out);
        out.push_back('\n');
        for (const MonthStatistics& month : table.each) {
            append_format(out, "  %-5s", short_month_names[month.calendar_month - 1]);
            for (std::int32_t q = first; q < last; ++q) append_right(flow_text(month.dependable[q]), 10, out);
            out.push_back('\n');
        }
    }
}

void write_curve_heading(const DurationCurve& curve, std::string_view what, std::string& out) {
    append_format(out,
                  "\n  %.*s: N = %d, flagged left out %d, not a number %d\n",
                  static_cast<int>(what.size()),
                  what.data(),
                  static_cast<int>(curve.n),
                  static_cast<int>(curve.flagged_left_out),
                  static_cast<int>(curve.not_numbers));
}

void write_curve(const DurationCurve& curve, std::string& out) {
    write_curve_heading(curve, "all months", out);
    out.append("  exceedance %      flow\n");
    for (std::int32_t k = 0; k < curve.point_count; ++k) {
        // 14 is the length of the first heading with its leading spaces, and 10 that of the
        // second, so the columns line up only while headings and widths change together.
        append_right(level_heading(curve.points[k].level), 14, out);
        append_right(flow_text(curve.points[k]), 10, out);
        out.push_back('\n');
    }
}

// Six months to a block, one row per exceedance.
void write_month_curves(const MonthlyReport& monthly, std::string& out) {
    const DurationCurve(&curves)[months] = monthly.month_curves;
    out.append("\n  each month\n");
    for (std::size_t first = 0; first < months; first += months_per_block) {
        out.append("  exceedance %");
        for (std::size_t k = first; k < first + months_per_block; ++k) {
            append_right(short_month_names[curves[k].calendar_month - 1], 10, out);
        }
        // The counts have a row of their own because N can differ from month to month; the letter
        // stands at the right edge of the 14-character first column.
        out.append("\n             N");
        for (std::size_t k = first; k < first + months_per_block; ++k) {
            append_right(std::to_string(curves[k].n), 10, out);
        }
        out.push_back('\n');
        // The first month gives the number of rows and their levels in both blocks, so all twelve
        // curves must have the same points in the same order.
        for (std::int32_t p = 0; p < curves[0].point_count; ++p) {
            append_right(level_heading(curves[0].points[p].level), 14, out);
            for (std::size_t k = first; k < first + months_per_block; ++k) {
                append_right(flow_text(curves[k].points[p]), 10, out);
            }
            out.push_back('\n');
        }
    }
}

// --- CSV

void append_flow(bool has, double value, int decimals, const Dialect& dialect, std::string& out) {
    // The separator is written even without a value: the field is then empty and the later ones
    // stay in their columns.
    separate(dialect, out);
    if (has) append_numeral(fixed(value, decimals), dialect, out);
}

// The fields follow the names in write_monthly_csv_header one for one, from file to left_out, so a
// change in either has to be made in both.
void write_month_row(const FileReport& report,
                     const MonthStatistics& month,
                     const Options& options,
                     const Dialect& dialect,
                     std::string& out) {
    append_text(report.name, dialect, out);
    separate(dialect, out);
    out.append(month_names[month.calendar_month - 1]);
    // append_whole and append_flow are called here without a separate() in front, while
    // append_text and a plain append after the first field each have one. A new field has to
    // follow the same pattern to keep the columns apart.
    append_whole(month.n, dialect, out);
    append_whole(month.flagged_left_out, dialect, out);
    append_whole(month.not_numbers, dialect, out);
    const bool any = month.n > 0;
    append_flow(any, month.mean, flow_decimals, dialect, out);
    append_flow(month.has_sd, month.sd, flow_decimals, dialect, out);
    append_flow(month.has_cv, month.cv, cv_decimals, dialect, out);
    append_flow(any, month.minimum, flow_decimals, dialect, out);
    separate(dialect, out);
    if (any) out.append(std::to_string(month.minimum_year));
    append_flow(any, month.maximum, flow_decimals, dialect, out);
    separate(dialect, out);
    if (any) out.append(std::to_string(month.maximum_year));
    // Gives as many fields as the header has dependable_ names, since both loops run to
    // options.level_count; a level that is not inside leaves its field empty.
    for (std::int32_t q = 0; q < options.level_count; ++q) {
        const Dependable& level = month.dependable[q];
        append_flow(level.inside, level.total, flow_decimals, dialect, out);
    }
    separate(dialect, out);
    append_text(left_out_text(report), dialect, out);
    end_row(options, dialect, out);
}

void write_curve_rows(const FileReport& report,
                      const DurationCurve& curve,
                      const Options& options,
                      const Dialect& dialect,
                      std::string& out) {
    // One row per exceedance, with the file, the curve and the counts repeated so that a row can
    // be read on its own. A curve without points adds no rows.
    for (std::int32_t k = 0; k < curve.point_count; ++k) {
        const Dependable& point = curve.points[k];
        char level[32];
        format_level(point.level, level);
        append_text(report.name, dialect, out);
        separate(dialect, out);
        // calendar_month is 0 for the curve over all months and counts from 1 for a single month.
        // It has to be tested before it serves as an index, as 0 - 1 would read before the array.
        out.append(curve.calendar_month == 0 ? "all" : month_names[curve.calendar_month - 1]);
        append_whole(curve.n, dialect, out);
        append_whole(curve.flagged_left_out, dialect, out);
        separate(dialect, out);
        append_numeral(level, dialect, out);
        append_flow(point.inside, point.total, flow_decimals, dialect, out);
        separate(dialect, out);
        append_text(left_out_text(report), dialect, out);
        end_row(options, dialect, out);
    }
}

// --- JSON

json month_object(const MonthStatistics& month) {
    // The minimum and maximum start as null to hold their places: ordered_json keeps keys in the
    // order of insertion, so filling them in below does not move them, and a month without values
    // keeps the nulls.
    json object = {
        {"month", month.calendar_month},
        {"name", month_names[month.calendar_month - 1]},
        {"n", month.n},
        {"flagged_left_out", month.flagged_left_out},
        {"not_numbers_left_out", month.not_numbers},
        {"mean", month.n > 0 ? shown(month.mean, flow_decimals) : json(nullptr)},
        {"sd", month.has_sd ? shown(month.sd, flow_decimals) : json(nullptr)},
        {"cv", month.has_cv ? shown(month.cv, cv_decimals) : json(nullptr)},
        {"minimum", nullptr},
        {"maximum", nullptr},
    };
    if (month.n > 0) {
        object["minimum"] = {{"flow", shown(month.minimum, flow_decimals)}, {"year", month.minimum_year}};
        object["maximum"] = {{"flow", shown(month.maximum, flow_decimals)}, {"year", month.maximum_year}};
    }
    json dependable = json::array();
    for (std::int32_t q = 0; q < month.level_count; ++q) {
        const Dependable& level = month.dependable[q];
        dependable.push_back(
            {{"level_percent", level.level}, {"flow", shown_flow(level)}, {"inside_record", level.inside}});
    }
    object["dependable"] = std::move(dependable);
    return object;
}

json curve_object(const DurationCurve& curve) {
    json points = json::array();
    for (std::int32_t k = 0; k < curve.point_count; ++k) {
        const Dependable& point = curve.points[k];
        points.push_back({{"exceedance_percent", point.level}, {"flow", shown_flow(point)}});
    }
    json object = json::object();
    // The curve over all months has neither a month nor a name key, so a reader can tell it from
    // the others by their absence.
    if (curve.calendar_month > 0) {
        object["month"] = curve.calendar_month;
        object["name"] = month_names[curve.calendar_month - 1];
    }
    object["n"] = curve.n;
    object["flagged_left_out"] = curve.flagged_left_out;
    object["not_numbers_left_out"] = curve.not_numbers;
    object["points"] = std::move(points);
    return object;
}

}  // namespace

void write_monthly_text(const FileReport& report,
                        const MonthlyReport& monthly,
                        const Options& options,
                        std::string& out) {
    // The two sections are independent: either, both or neither may be written. Each repeats the
    // study lines, since it may be the only one in the report.
    if (monthly.monthly) {
        write_monthly_heading(report, monthly, options, out);
        write_statistics_rows(monthly.table, out);
        write_dependable_rows(monthly.table, options, out);
    }
    if (monthly.duration) {
        out.append("\nFlow duration (the flow reached or exceeded in q % of the months)\n");
        write_study_lines(report, options, out);
        write_curve(monthly.curve, out);
        if (monthly.duration_by_month) write_month_curves(monthly, out);
    }
}

void write_monthly_csv_header(const Options& options, std::string& out) {
    const Dialect dialect = dialect_of(options);
    // The rows of this table come from write_curve_rows, so the names must keep its order. The
    // count of values that are not numbers is not among its columns.
    if (options.csv_table == CsvTable::duration) {
        append_header("file,curve,n,flagged_left_out,exceedance_percent,flow,left_out", dialect, out);
        return;
    }
    std::string names =
        "file,month,n,flagged_left_out,not_numbers_left_out,mean,sd,cv,minimum,minimum_year,maximum,maximum_year";
    // One column per level, named with the level as format_level writes it, in the order in which
    // write_month_row gives the flows.
    for (std::int32_t q = 0; q < options.level_count; ++q) {
        char level[32];
        format_level(options.levels[q], level);
        names.append(",dependable_").append(level);
    }
    append_header(names.append(",left_out"), dialect, out);
}

void write_monthly_csv(const FileReport& report, const Options& options, std::string& out) {
    // A file without monthly results gives no rows; the header is written by its own function and
    // does not depend on this.
    if (report.monthly == nullptr) return;
    const MonthlyReport& monthly = *report.monthly;
    const Dialect dialect = dialect_of(options);
    if (options.csv_table == CsvTable::monthly) {
        for (const MonthStatistics& month : monthly.table.each) write_month_row(report, month, options, dialect, out);
        return;
    }
    // The curve over all months comes first, then one curve per month when those were computed,
    // all with the same columns and told apart by the curve field.
    write_curve_rows(report, monthly.curve, options, dialect, out);
    if (!monthly.duration_by_month) return;
    for (const DurationCurve& curve : monthly.month_curves) write_curve_rows(report, curve, options, dialect, out);
}

void add_monthly_json(const FileReport& report,
                      const MonthlyReport& monthly,
                      const Options& options,
                      nlohmann::ordered_json& file) {
    // The unit and the years used, as the annual tables' meta has them.
    const json unit = options.unit != nullptr ? json(shown(options.unit)) : json(nullptr);
    const std::int32_t years_used = report.study.record_count;
    if (monthly.monthly) {
        json months_array = json::array();
        for (const MonthStatistics& month : monthly.table.each) months_array.push_back(month_object(month));
        // The key is set only when the section was computed, so a section that was not is absent
        // from the file's object, not null.
        file["monthly"] = {
            {"unit", unit},
            {"years_used", years_used},
            {"keep_flagged", options.keep_flagged},
            {"flagged_kept", monthly.table.flagged_kept},
            {"flagged_left_out", monthly.table.flagged_left_out},
            {"months", std::move(months_array)},
        };
    }
    if (monthly.duration) {
        json duration = {{"unit", unit}, {"years_used", years_used}, {"all", curve_object(monthly.curve)}};
        if (monthly.duration_by_month) {
            json curves = json::array();
            for (const DurationCurve& curve : monthly.month_curves) curves.push_back(curve_object(curve));
            duration["months"] = std::move(curves);
        }
        file["duration"] = std::move(duration);
    }
}

}  // namespace kolv::report
