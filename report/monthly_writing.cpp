// The monthly sections as text, CSV and JSON. Flows are written with two
// decimals as the annual table's totals, the CV with three; JSON gives the
// numbers the text shows.
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "report/monthly.h"
#include "report/writing.h"

namespace kolv::report {
namespace {

using json = nlohmann::ordered_json;

constexpr const char* short_month_names[months] = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

constexpr int flow_decimals = 2;
constexpr int cv_decimals = 3;
constexpr std::int32_t levels_per_block = 7;
constexpr std::int32_t months_per_block = 6;

// `value` with `decimals` decimals, as printf's "%.*f".
std::string fixed(double value, int decimals) {
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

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

json shown_flow(const Dependable& point) { return point.inside ? shown(point.total, flow_decimals) : json(nullptr); }

// --- text

void write_monthly_heading(const MonthlyReport& monthly, const Options& options, std::string& out) {
    out.append("\nMonthly dependable flows (the flow reached or exceeded in at least q % of the\n");
    out.append("years of each month; P as the annual table's, linear in P between ranks)\n");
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
        out.append("\n             N");
        for (std::size_t k = first; k < first + months_per_block; ++k) {
            append_right(std::to_string(curves[k].n), 10, out);
        }
        out.push_back('\n');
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

constexpr std::string_view row_end = "\r\n";

void append_csv_name(std::string_view text, std::string& out) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(text);
        return;
    }
    out.push_back('"');
    for (const char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

void write_month_row(std::string_view name, const MonthStatistics& month, std::int32_t level_count, std::string& out) {
    append_csv_name(name, out);
    append_format(out,
                  ",%s,%d,%d,%d",
                  month_names[month.calendar_month - 1],
                  static_cast<int>(month.n),
                  static_cast<int>(month.flagged_left_out),
                  static_cast<int>(month.not_numbers));
    const bool any = month.n > 0;
    out.append(",").append(any ? fixed(month.mean, flow_decimals) : "");
    out.append(",").append(month.has_sd ? fixed(month.sd, flow_decimals) : "");
    out.append(",").append(month.has_cv ? fixed(month.cv, cv_decimals) : "");
    out.append(",").append(any ? fixed(month.minimum, flow_decimals) : "");
    out.append(",").append(any ? std::to_string(month.minimum_year) : "");
    out.append(",").append(any ? fixed(month.maximum, flow_decimals) : "");
    out.append(",").append(any ? std::to_string(month.maximum_year) : "");
    for (std::int32_t q = 0; q < level_count; ++q) {
        const Dependable& level = month.dependable[q];
        out.append(",").append(level.inside ? fixed(level.total, flow_decimals) : "");
    }
    out.append(row_end);
}

void write_curve_rows(std::string_view name, const DurationCurve& curve, std::string& out) {
    for (std::int32_t k = 0; k < curve.point_count; ++k) {
        const Dependable& point = curve.points[k];
        char level[32];
        format_level(point.level, level);
        append_csv_name(name, out);
        append_format(out,
                      ",%s,%d,%d,%s,%s",
                      curve.calendar_month == 0 ? "all" : month_names[curve.calendar_month - 1],
                      static_cast<int>(curve.n),
                      static_cast<int>(curve.flagged_left_out),
                      level,
                      point.inside ? fixed(point.total, flow_decimals).c_str() : "");
        out.append(row_end);
    }
}

// --- JSON

json month_object(const MonthStatistics& month) {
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

void write_monthly_text(const MonthlyReport& monthly, const Options& options, std::string& out) {
    if (monthly.monthly) {
        write_monthly_heading(monthly, options, out);
        write_statistics_rows(monthly.table, out);
        write_dependable_rows(monthly.table, options, out);
    }
    if (monthly.duration) {
        out.append("\nFlow duration (the flow reached or exceeded in q % of the months)\n");
        write_curve(monthly.curve, out);
        if (monthly.duration_by_month) write_month_curves(monthly, out);
    }
}

void write_monthly_csv_header(const Options& options, std::string& out) {
    if (options.csv_table == CsvTable::duration) {
        out.append("file,curve,n,flagged_left_out,exceedance_percent,flow").append(row_end);
        return;
    }
    out.append(
        "file,month,n,flagged_left_out,not_numbers_left_out,mean,sd,cv,minimum,minimum_year,maximum,maximum_year");
    for (std::int32_t q = 0; q < options.level_count; ++q) {
        char level[32];
        format_level(options.levels[q], level);
        out.append(",dependable_").append(level);
    }
    out.append(row_end);
}

void write_monthly_csv(const FileReport& report, const Options& options, std::string& out) {
    if (report.monthly == nullptr) return;
    const MonthlyReport& monthly = *report.monthly;
    if (options.csv_table == CsvTable::monthly) {
        for (const MonthStatistics& month : monthly.table.each) {
            write_month_row(report.name, month, options.level_count, out);
        }
        return;
    }
    write_curve_rows(report.name, monthly.curve, out);
    if (!monthly.duration_by_month) return;
    for (const DurationCurve& curve : monthly.month_curves) write_curve_rows(report.name, curve, out);
}

void add_monthly_json(const MonthlyReport& monthly, const Options& options, nlohmann::ordered_json& file) {
    if (monthly.monthly) {
        json months_array = json::array();
        for (const MonthStatistics& month : monthly.table.each) months_array.push_back(month_object(month));
        file["monthly"] = {
            {"keep_flagged", options.keep_flagged},
            {"flagged_kept", monthly.table.flagged_kept},
            {"flagged_left_out", monthly.table.flagged_left_out},
            {"months", std::move(months_array)},
        };
    }
    if (monthly.duration) {
        json duration = {{"all", curve_object(monthly.curve)}};
        if (monthly.duration_by_month) {
            json curves = json::array();
            for (const DurationCurve& curve : monthly.month_curves) curves.push_back(curve_object(curve));
            duration["months"] = std::move(curves);
        }
        file["duration"] = std::move(duration);
    }
}

}  // namespace kolv::report
