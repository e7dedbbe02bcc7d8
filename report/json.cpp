// The report as one JSON document: an array with one object per file.
#include <nlohmann/json.hpp>

#include "report/fit_report.h"
#include "report/monthly.h"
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
        {"dry_return_period_years", finite_or_null(dry_return_period_years(year.exceedance))},
        {"ranked_line", year.line},
    };
}

// The year of rank m with its own total; `total` is the one interpolated at q.
json dependable_object(const Dependable& level) {
    json object = {
        {"level_percent", level.level},
        {"year", nullptr},
        {"total", nullptr},
        {"inside_record", level.inside},
        {"m", nullptr},
        {"exceedance_percent", nullptr},
        {"year_total", nullptr},
    };
    if (level.has_year) {
        object["year"] = level.year;
        object["m"] = level.m;
        object["exceedance_percent"] = level.exceedance;
        object["year_total"] = total_value(static_cast<double>(level.year_total));
    }
    if (level.inside) object["total"] = total_value(level.total);
    return object;
}

json summary_object(const FileReport& report) {
    if (report.n == 0) {
        return {{"mean", nullptr},
                {"median", nullptr},
                {"driest", nullptr},
                {"wettest", nullptr},
                {"sd", nullptr},
                {"cv", nullptr},
                {"skew", nullptr},
                {"lag1", nullptr},
                {"first_year", nullptr},
                {"last_year", nullptr},
                {"span_years", nullptr}};
    }
    const Summary& summary = report.summary;
    const RankedYear& driest = report.years[summary.driest];
    const RankedYear& wettest = report.years[summary.wettest];
    return {
        {"mean", total_value(summary.mean)},
        {"median", total_value(summary.median)},
        {"driest", {{"year", driest.year}, {"total", total_value(driest.total_text)}}},
        {"wettest", {{"year", wettest.year}, {"total", total_value(wettest.total_text)}}},
        {"sd", finite_or_null(summary.sd)},
        {"cv", finite_or_null(summary.cv)},
        {"skew", finite_or_null(summary.skew)},
        {"lag1", finite_or_null(summary.lag1)},
        {"first_year", summary.first_year},
        {"last_year", summary.last_year},
        {"span_years", std::int32_t{summary.last_year} - std::int32_t{summary.first_year} + 1},
    };
}

json left_out_array(const FileReport& report) {
    json array = json::array();
    for (std::int32_t k = 0; k < report.left_out_count; ++k) {
        const LeftOut& left = report.left_out[k];
        json entry = {{"year", left.year}, {"reason", left_out_reason_name(left)}};
        if (left.reason == LeftOutReason::flagged) entry["record"] = left.record;
        entry["total"] = total_value(static_cast<double>(left.total));
        array.push_back(std::move(entry));
    }
    return array;
}

json meta_object(const FileReport& report, const Options& options) {
    return {
        {"version", KOLV_VERSION},
        {"unit", options.unit != nullptr ? json(options.unit) : json(nullptr)},
        {"annual", annual_name(options.annual)},
        {"formula", options.position.name},
        {"a", options.position.a},
        {"year_start", options.year_start},
        {"from", options.has_from ? json(options.from) : json(nullptr)},
        {"to", options.has_to ? json(options.to) : json(nullptr)},
        {"left_out", left_out_array(report)},
    };
}

json years_array(const std::int16_t* years, std::int32_t count) {
    json array = json::array();
    for (std::int32_t k = 0; k < count; ++k) array.push_back(years[k]);
    return array;
}

}  // namespace

void add_json(const FileReport& report, const Options& options, nlohmann::ordered_json& files) {
    json file = {
        {"name", report.name},
        {"n", report.n},
        {"formula", options.position.name},
        {"a", options.position.a},
        {"year_start", options.year_start},
        {"meta", meta_object(report, options)},
    };
    json years = json::array();
    for (std::int32_t k = 0; k < report.n; ++k) years.push_back(year_object(report.years[k]));
    file["years"] = std::move(years);
    json dependable = json::array();
    for (std::int32_t q = 0; q < report.dependable_count; ++q) {
        dependable.push_back(dependable_object(report.dependable[q]));
    }
    file["dependable"] = std::move(dependable);
    file["summary"] = summary_object(report);
    file["incomplete_water_years"] = years_array(report.incomplete, report.incomplete_count);
    file["nan_years"] = years_array(report.nan_years, report.nan_count);
    if (report.monthly != nullptr) add_monthly_json(report, *report.monthly, options, file);
    if (report.fits != nullptr) add_fit_json(*report.fits, options, file);
    file["screening"] = json(screening_json(report.screening));
    files.push_back(std::move(file));
}

}  // namespace kolv::report
