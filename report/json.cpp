// The report as one JSON document: an array with one object per file.
#include <nlohmann/json.hpp>

#include "report/report.h"
#include "report/writing.h"

namespace kolv::report {
namespace {

using json = nlohmann::ordered_json;

// A total as its field shows it: the number, or null for Inf, NaN and a
// field of asterisks.
json total_value(const char (&field)[total_field_width]) {
    const std::optional<double> value = value_of_field(field);
    return value ? json(*value) : json(nullptr);
}

json total_value(double total) {
    char field[total_field_width];
    edit_ranked_total(static_cast<float>(total), field);
    return total_value(field);
}

json finite_or_null(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

json year_object(const RankedYear& year) {
    return {
        {"m", year.m},
        {"year", year.year},
        {"total", total_value(year.total_text)},
        {"total_text", trimmed_field(year.total_text)},
        {"exceedance_percent", finite_or_null(year.exceedance)},
        {"non_exceedance_percent", finite_or_null(non_exceedance_percent(year.exceedance))},
        {"return_period_years", finite_or_null(return_period_years(year.exceedance))},
        {"ranked_line", year.line},
    };
}

json dependable_object(const FileReport& report, const Dependable& level) {
    json object = {
        {"level_percent", level.level}, {"year", nullptr}, {"total", nullptr}, {"inside_record", level.inside}};
    if (level.has_year) object["year"] = report.years[level.m - 1].year;
    if (level.inside) object["total"] = total_value(level.total);
    return object;
}

json summary_object(const FileReport& report) {
    if (report.n == 0) return {{"mean", nullptr}, {"median", nullptr}, {"driest", nullptr}, {"wettest", nullptr}};
    const RankedYear& driest = report.years[report.summary.driest];
    const RankedYear& wettest = report.years[report.summary.wettest];
    return {
        {"mean", total_value(report.summary.mean)},
        {"median", total_value(report.summary.median)},
        {"driest", {{"year", driest.year}, {"total", total_value(driest.total_text)}}},
        {"wettest", {{"year", wettest.year}, {"total", total_value(wettest.total_text)}}},
    };
}

json years_array(const std::int16_t* years, std::int32_t count) {
    json array = json::array();
    for (std::int32_t k = 0; k < count; ++k) array.push_back(years[k]);
    return array;
}

}  // namespace

void add_json(const FileReport& report, const Options& options, const RecordHook& hook, nlohmann::ordered_json& files) {
    json file = {
        {"name", shown(report.name)},
        {"n", report.n},
        {"formula", options.position.name},
        {"a", options.position.a},
        {"year_start", options.year_start},
    };
    json years = json::array();
    for (std::int32_t k = 0; k < report.n; ++k) years.push_back(year_object(report.years[k]));
    file["years"] = std::move(years);
    json dependable = json::array();
    for (std::int32_t q = 0; q < report.dependable_count; ++q) {
        dependable.push_back(dependable_object(report, report.dependable[q]));
    }
    file["dependable"] = std::move(dependable);
    file["summary"] = summary_object(report);
    file["incomplete_water_years"] = years_array(report.incomplete, report.incomplete_count);
    file["nan_years"] = years_array(report.nan_years, report.nan_count);
    if (hook.write_json != nullptr) {
        nlohmann::json section = nlohmann::json::object();
        hook.write_json(hook.context, section);
        file["screening"] = json(section);
    }
    files.push_back(std::move(file));
}

}  // namespace kolv::report
