// The report as one JSON document: an array with one object per file. The
// years of a file, most of its object, have a fast path that writes them as
// the library would, without building their objects.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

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

// Edits the total into its field and reads the number back, so the value given is the one the text
// report would show, rounding included, and not the full double.
json total_value(double total) {
    char field[total_field_width];
    edit_ranked_total(static_cast<float>(total), field);
    return total_value(field);
}

// JSON has no way to write an infinity or NaN, so both become null.
json finite_or_null(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

// The members and their order must stay the same as in append_year, which writes this object by
// hand; a change to one needs the same change in the other.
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
    // Every member is set here, mostly to null, because the ordered object keeps members in the
    // order they first appear. The assignments below then replace values without moving them, and
    // a reader finds the same keys at every level.
    json object = {
        {"level_percent", level.level},
        {"year", nullptr},
        {"total", nullptr},
        {"inside_record", level.inside},
        {"m", nullptr},
        {"exceedance_percent", nullptr},
        {"year_total", nullptr},
    };
    // Independent of the inside flag tested below: one governs the year of rank m and its figures,
    // the other the interpolated total.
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
    // Without a ranked year the indices of the driest and wettest have nothing to point at. The
    // keys are all kept, as null, so the shape of the summary changes only in that those two are
    // no longer objects.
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
        // Only a flagged year carries a record number. It is added before the total, so where
        // present it stands between the reason and the total.
        if (left.reason == LeftOutReason::flagged) entry["record"] = left.record;
        entry["total"] = total_value(static_cast<double>(left.total));
        array.push_back(std::move(entry));
    }
    return array;
}

// Repeats the choices the report was made with. A unit, first year or last year that was not given
// is null, which keeps it distinct from an empty text or a year 0.
json meta_object(const FileReport& report, const Options& options) {
    return {
        {"version", KOLV_VERSION},
        {"unit", options.unit != nullptr ? json(shown(options.unit)) : json(nullptr)},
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

// With with_years false the years member is still put in its place, as null, for
// append_json_fast_path to find and replace; moving it to the front or leaving it out would break
// that search.
json file_object(const FileReport& report, const Options& options, bool with_years) {
    json file = {
        {"name", shown(report.name)},
        {"n", report.n},
        {"formula", options.position.name},
        {"a", options.position.a},
        {"year_start", options.year_start},
        {"meta", meta_object(report, options)},
    };
    json years = json::array();
    if (with_years) {
        for (std::int32_t k = 0; k < report.n; ++k) years.push_back(year_object(report.years[k]));
        file["years"] = std::move(years);
    } else {
        file["years"] = nullptr;
    }
    json dependable = json::array();
    for (std::int32_t q = 0; q < report.dependable_count; ++q) {
        dependable.push_back(dependable_object(report.dependable[q]));
    }
    file["dependable"] = std::move(dependable);
    file["summary"] = summary_object(report);
    file["incomplete_water_years"] = years_array(report.incomplete, report.incomplete_count);
    file["nan_years"] = years_array(report.nan_years, report.nan_count);
    // Monthly figures and fits are added only when they were worked out; otherwise nothing is
    // added for them, not even a null.
    if (report.monthly != nullptr) add_monthly_json(report, *report.monthly, options, file);
    if (report.fits != nullptr) add_fit_json(*report.fits, options, file);
    file["screening"] = json(screening_json(report.screening));
    return file;
}

// --- the years, written as the JSON library lays them out

void append_integer(std::int32_t value, std::string& out) {
    // The longest value, -2147483648, takes 11 characters, so the conversion cannot run out of
    // room and its error code needs no test.
    char digits[16];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
    // The conversion writes no terminating zero, so the length comes from the returned end.
    out.append(digits, static_cast<std::size_t>(written.ptr - digits));
}

// A double as the library writes one: its shortest digits, or null.
void append_double(std::optional<double> value, std::string& out) {
    if (!value || !std::isfinite(*value)) {
        out.append("null");
        return;
    }
    char digits[64];
    // The library's own conversion, from its internal namespace, so that both paths give the same
    // digits: 5 is written as 5.0. It accepts only finite values, hence the test above, and should
    // be checked again when the library is updated.
    const char* end = nlohmann::detail::to_chars(digits, digits + sizeof digits, *value);
    out.append(digits, static_cast<std::size_t>(end - digits));
}

std::optional<double> finite(double value) {
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// Starts with a bare value because append_year has already written the exceedance's key. The six
// spaces are the depth of a year's members: file, array, year, at two each.
void append_probability_members(double exceedance, std::string& out) {
    append_double(finite(exceedance), out);
    out.append(",\n      \"non_exceedance_percent\": ");
    append_double(finite(non_exceedance_percent(exceedance)), out);
    out.append(",\n      \"return_period_years\": ");
    append_double(finite(return_period_years(exceedance)), out);
    out.append(",\n      \"dry_return_period_years\": ");
    append_double(finite(dry_return_period_years(exceedance)), out);
}

// The four members that follow from a year's exceedance alone, kept by rank:
// the files of a run mostly have the same N, hence the same exceedances.
struct ProbabilityText {
    // Compared as bits, not as a number, because a NaN is never equal to itself and would be
    // formatted anew each time.
    std::uint64_t exceedance_bits = 0;
    // Needed beside the bits, since all bits zero is also a genuine exceedance of 0.0 and would
    // match a slot not yet filled.
    bool known = false;
    std::string text;
};

// The kept texts last for the whole run and are changed without a lock, so calls must stay on one
// thread.
void append_probabilities(double exceedance, std::int32_t m, std::string& out) {
    static ProbabilityText kept[max_years + 1];
    // Ranks from 1 to max_years each have a slot of their own; the remainder keeps any other rank
    // within the table.
    ProbabilityText& slot = kept[static_cast<std::size_t>(m) % std::size(kept)];
    const auto bits = std::bit_cast<std::uint64_t>(exceedance);
    // The rank only picks the slot; the exceedance decides whether its text holds. When a file
    // with another N gives rank 5 a different exceedance, the slot is rewritten, so sharing a slot
    // costs time but never gives a wrong text.
    if (!slot.known || slot.exceedance_bits != bits) {
        slot.text.clear();
        append_probability_members(exceedance, slot.text);
        slot.exceedance_bits = bits;
        slot.known = true;
    }
    out.append(slot.text);
}

// Writes by hand what year_object would give when dumped with an indent of two, down to the spaces
// and line ends.
void append_year(const RankedYear& year, std::string& out) {
    out.append("    {\n      \"m\": ");
    append_integer(year.m, out);
    out.append(",\n      \"year\": ");
    append_integer(year.year, out);
    out.append(",\n      \"total\": ");
    // The same reading of the field as total_value makes, so Inf, NaN and asterisks become null
    // here as well.
    append_double(value_of_field(year.total_text), out);
    // The field's text is digits, a sign, a point, Inf, NaN or asterisks: nothing to escape.
    out.append(",\n      \"total_text\": \"").append(trimmed_field(year.total_text));
    out.append("\",\n      \"exceedance_percent\": ");
    append_probabilities(year.exceedance, year.m, out);
    out.append(",\n      \"ranked_line\": ");
    append_integer(year.line, out);
    out.append("\n    }");
}

void append_years(const FileReport& report, std::string& out) {
    // The library writes an empty array as two brackets with nothing between, not over two lines.
    if (report.n == 0) {
        out.append("[]");
        return;
    }
    out.append("[\n");
    for (std::int32_t k = 0; k < report.n; ++k) {
        // The separator goes before each year but the first, so that none trails the last one.
        if (k > 0) out.append(",\n");
        append_year(report.years[k], out);
    }
    out.append("\n  ]");
}

}  // namespace

// The plain path: the whole object is built, years included, and added to the caller's array.
void add_json(const FileReport& report, const Options& options, nlohmann::ordered_json& files) {
    files.push_back(file_object(report, options, true));
}

// Appends one object that starts at the left margin, with no comma or enclosing bracket; those are
// left to the caller.
void append_json_fast_path(const FileReport& report, const Options& options, std::string& out) {
    // Bytes that are not valid UTF-8 become the replacement character; under the library's default
    // handling the dump would throw.
    const std::string object = file_object(report, options, false).dump(2, ' ', false, json::error_handler_t::replace);
    // Only the object's own members stand at two spaces after a line end:
    // no string holds a raw line end.
    constexpr std::string_view placeholder = "\n  \"years\": null";
    // Always found, as file_object with false sets years to null and puts other members ahead of
    // it, so a line end and two spaces come before the key.
    const std::size_t at = object.find(placeholder);
    // Copies up to and including the key, its colon and space; the 4 taken off is the length of
    // "null", in whose place the years go.
    out.append(object, 0, at + placeholder.size() - 4);
    append_years(report, out);
    // Continues just after the null, beginning with the comma before the next member.
    out.append(object, at + placeholder.size());
}

}  // namespace kolv::report
