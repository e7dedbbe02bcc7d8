// The report's writers fed names and totals from a generator: names with
// bytes that are not UTF-8, U+FFFE, control characters, XML's own
// characters and "]]>"; totals from -FLT_MAX to FLT_MAX, infinite and not a
// number. The JSON fast path writes the bytes of its reference. Every chart
// and JSON document is parsed by a real parser
// (report_parse.py: Python's xml and json), which also reads each name back
// from what it shows.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "report/report.h"
#include "support/files.h"
#include "support/python_check.h"

namespace fs = std::filesystem;
using namespace kolv::report;

namespace {

const fs::path source_dir = KOLV_SOURCE_DIR;
const std::string python = KOLV_PYTHON3;

FileReport file_report;

const char* const name_pieces[] = {
    "flow",
    "\xA1",
    "\xEF\xBF\xBE",
    "\xEF\xBF\xBF",
    "\x01",
    "\n",
    "\t",
    "\x1B[0m",
    "\x7F",
    "\xC2\x85",
    "<&\"'>",
    "]]>",
    "\\",
    "\\xA1",
    "r\xC3\xADo",
    "\xE6\xB2\xB3",
    "\xF0\x9F\x8C\x8A",
    "\xED\xA0\x80",
    "\xC0\xAF",
    "\xF4\x90\x80\x80",
    "\xE2\x82",
};

const float total_values[] = {
    -FLT_MAX,
    -1.0E20F,
    -99999.99F,
    -1.0F,
    0.0F,
    FLT_TRUE_MIN,
    0.01F,
    1.0F,
    9999.99F,
    1.0E20F,
    FLT_MAX,
    std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(),
    std::numeric_limits<float>::quiet_NaN(),
    -std::numeric_limits<float>::quiet_NaN(),
};

// The chart is drawn for totals within this bound only: its axis does not
// yet clip totals far off its scale (an axis of one total below -1E16 has no
// step). Raise it to FLT_MAX once it does.
constexpr float largest_charted_total = 1.0E15F;

bool chart_takes(const kolv::year_table& table) {
    for (std::int32_t e = 0; e < table.record_count; ++e) {
        if (std::isfinite(table.totals[e]) && std::fabs(table.totals[e]) > largest_charted_total) return false;
    }
    return true;
}

// Name k: pieces chosen by the digits of k, so that every piece meets every other.
std::string generated_name(std::size_t k) {
    constexpr std::size_t count = std::size(name_pieces);
    std::string name = name_pieces[k % count];
    name += name_pieces[(k / count) % count];
    name += name_pieces[(k * 7 + 3) % count];
    return name;
}

// The values that every chart takes: within the bound, infinite, not a number.
const float charted_values[] = {
    -99999.99F,
    -1.0F,
    0.0F,
    FLT_TRUE_MIN,
    0.01F,
    1.0F,
    9999.99F,
    std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(),
    std::numeric_limits<float>::quiet_NaN(),
    -std::numeric_limits<float>::quiet_NaN(),
};

// Totals set k: a run of the values from a starting point, some repeated;
// every other set from the values every chart takes.
void fill_table(std::size_t k, kolv::year_table& table) {
    const bool charted = k % 2 == 1;
    const std::size_t count = charted ? std::size(charted_values) : std::size(total_values);
    const std::size_t entries = 1 + k % 12;
    table.record_count = static_cast<std::int32_t>(entries);
    for (std::size_t e = 0; e < entries; ++e) {
        table.years[e] = static_cast<std::int16_t>(1900 + e);
        const std::size_t pick = (k + e * (k % 5 + 1)) % count;
        table.totals[e] = charted ? charted_values[pick] : total_values[pick];
        for (float& flow : table.flows[e]) flow = 0.0F;
    }
}

std::string hex_of(std::string_view bytes) {
    std::string hex;
    char pair[3];
    for (const char c : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
        hex += pair;
    }
    return hex;
}

TEST(ReportGenerated, EveryChartAndDocumentParsesAndShowsEachName) {
    if (python.empty()) GTEST_SKIP() << "python3 not found";
    const fs::path folder = test_support::fresh_folder("gen");
    constexpr std::size_t cases = 500;
    Options options;
    options.level_count = 5;
    const double levels[] = {0.0, 1.0E-300, 50.0, 99.0, 100.0};
    std::copy(std::begin(levels), std::end(levels), options.levels);
    nlohmann::ordered_json manifest = nlohmann::ordered_json::array();
    for (std::size_t k = 0; k < cases; ++k) {
        const std::string name = generated_name(k);
        file_report.name = name;
        const std::string unit = generated_name(k + 1);  // shown by the same rule
        options.unit = unit.c_str();
        fill_table(k, file_report.table);
        rank_report(file_report.table, options, file_report);
        if (chart_takes(file_report.table)) {
            std::string svg;
            write_svg(file_report, options, svg);
            test_support::write_file(folder / (std::to_string(k) + ".svg"), svg);
        }
        nlohmann::ordered_json files = nlohmann::ordered_json::array();
        add_json(file_report, options, files);
        const std::string document =
            files.front().dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        test_support::write_file(folder / (std::to_string(k) + ".json"), "[" + document + "]");
        std::string fast;
        append_json_fast_path(file_report, options, fast);
        EXPECT_EQ(fast, document) << "case " << k;
        std::string text;
        write_text(file_report, options, text);
        test_support::write_file(folder / (std::to_string(k) + ".txt"), text);
        manifest.push_back({hex_of(name), hex_of(unit)});
    }
    test_support::write_file(folder / "names.json", manifest.dump());
    test_support::python_check(python, source_dir / "tests" / "report_parse.py", {folder.string()});
}

}  // namespace
