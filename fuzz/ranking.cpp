// Arbitrary bytes as a year table, ranked and written to unit 3 as the
// dialogue does, then read back from the file.
//
// Each entry takes 50 bytes: a mode byte, a selector byte and twelve 4-byte
// monthly values (bit patterns, or with bit 2 of the mode byte hundredths of
// a small integer). The total is, by the low two bits of the mode: the
// annual total of the months, a raw bit pattern, one of a few special
// values (zeros, infinities, NaNs, extremes), or the previous entry's total.
// Bytes beyond the entries give the length of old contents left in the
// ranked file before it is opened. The year of entry i is i, so that the
// year field of a line names its entry.
//
// Checked: one 114-column line ended by CR LF per entry and nothing else
// (old contents cut, or kept when nothing is written); every entry written
// once; the lines in ascending order of total with ties in input order, and
// NaN totals last in input order; the year and the special values in their
// fields, blank separator columns, one or two decimals per month.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "ranking/ranking.h"
#include "recordio/units.h"

namespace {

constexpr std::size_t entry_bytes = 50;
constexpr std::size_t line_length = 114;
constexpr std::int32_t ranked_unit = 3;

constexpr std::uint32_t special_totals[] = {
    0x00000000U,
    0x80000000U,
    0x3F800000U,
    0xBF800000U,
    0x7F800000U,
    0xFF800000U,
    0x7FC00000U,
    0xFFFFFFFFU,
    0x7FFFFFFFU,
    0x7F800001U,
    0x00000001U,
    0x7F7FFFFFU,
    0xFF7FFFFFU,
    0x461C4000U,
    0x49742400U,
    0x42C80000U,
};

kolv::year_table table;

float month_value(const std::uint8_t* bytes, bool hundredths) {
    const std::uint32_t bits = fuzz_support::load32(bytes);
    if (!hundredths) return std::bit_cast<float>(bits);
    const auto cents = static_cast<std::int32_t>(bits % 4000001U) - 2000000;
    return static_cast<float>(cents) / 100.0F;
}

void fill_table(const std::uint8_t* data, std::int32_t count) {
    table.record_count = count;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = data + static_cast<std::size_t>(i) * entry_bytes;
        const std::uint8_t mode = entry[0];
        table.years[i] = static_cast<std::int16_t>(i);
        for (std::size_t k = 0; k < kolv::months; ++k)
            table.flows[i][k] = month_value(entry + 2 + 4 * k, (mode & 4U) != 0);
        switch (mode & 3U) {
        case 0: table.totals[i] = kolv::annual_total(table.flows[i]); break;
        case 1: table.totals[i] = std::bit_cast<float>(fuzz_support::load32(entry + 2)); break;
        case 2: table.totals[i] = std::bit_cast<float>(special_totals[entry[1] % std::size(special_totals)]); break;
        default:
            table.totals[i] = i > 0 ? table.totals[i - 1] : std::bit_cast<float>(special_totals[entry[1] % 16U]);
            break;
        }
        table.pending[i] = 7;
    }
}

// Ascending, ties in input order, then the NaNs in input order.
std::vector<std::int32_t> expected_order(std::int32_t count) {
    std::vector<std::int32_t> numbers;
    std::vector<std::int32_t> nans;
    for (std::int32_t i = 0; i < count; ++i) (std::isnan(table.totals[i]) ? nans : numbers).push_back(i);
    std::stable_sort(numbers.begin(), numbers.end(), [](std::int32_t a, std::int32_t b) {
        return table.totals[a] < table.totals[b];
    });
    numbers.insert(numbers.end(), nans.begin(), nans.end());
    return numbers;
}

std::string old_contents(std::size_t length) {
    std::string bytes(length, 'J');
    for (std::size_t i = 49; i < length; i += 50) bytes[i] = '\n';
    return bytes;
}

void check_line(std::string_view line, std::int32_t entry) {
    FUZZ_CHECK(line.substr(0, 4) == "    ");
    FUZZ_CHECK(line.substr(4, 4) == fuzz_support::integer_field(table.years[entry], 4));
    for (std::size_t k = 0; k < kolv::months; ++k) {
        FUZZ_CHECK(line[8 + 8 * k] == ' ');
        const float value = table.flows[entry][k];
        const std::uint32_t digits = value <= 10000.0F ? 2 : 1;
        FUZZ_CHECK(fuzz_support::real_field_has_shape(line.substr(9 + 8 * k, 7), value, digits));
    }
    FUZZ_CHECK(line[104] == ' ');
    FUZZ_CHECK(fuzz_support::real_field_has_shape(line.substr(105, 9), table.totals[entry], 2));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto count = static_cast<std::int32_t>(std::min<std::size_t>(size / entry_bytes, kolv::max_years));
    fill_table(data, count);
    const std::size_t rest = size - static_cast<std::size_t>(count) * entry_bytes;
    const std::string old = old_contents(rest == 0 ? 0 : data[size - 1] * std::size_t{61});

    const std::string& path = fuzz_support::scratch_path("rank");
    fuzz_support::write_whole_file(path, old);
    FUZZ_CHECK(recordio::connect_unit({ranked_unit, path, "UNKNOWN", "LIST"}).ok());
    kolv::rank_and_write(table);
    recordio::Unit* unit = recordio::find_unit(ranked_unit);
    FUZZ_CHECK(unit != nullptr);
    FUZZ_CHECK(recordio::disconnect_unit(*unit).ok());

    for (std::int32_t i = 0; i < count; ++i) FUZZ_CHECK(table.pending[i] == 0);
    const std::string written = fuzz_support::read_whole_file(path);
    if (count == 0) {
        FUZZ_CHECK(written == old);
        return 0;
    }
    FUZZ_CHECK(written.size() == static_cast<std::size_t>(count) * (line_length + 2));

    const std::vector<std::int32_t> order = expected_order(count);
    std::vector<bool> seen(static_cast<std::size_t>(count), false);
    float previous = -INFINITY;
    for (std::size_t n = 0; n < order.size(); ++n) {
        const std::string_view line = std::string_view(written).substr(n * (line_length + 2), line_length + 2);
        FUZZ_CHECK(line.substr(line_length) == "\r\n");
        // The year field names the entry.
        const std::string_view year = line.substr(4, 4);
        const std::size_t digits = year.find_first_not_of(' ');
        FUZZ_CHECK(digits != std::string_view::npos);
        std::int32_t entry = 0;
        for (const char c : year.substr(digits)) {
            FUZZ_CHECK(fuzz_support::is_digit(c));
            entry = entry * 10 + (c - '0');
        }
        FUZZ_CHECK(entry < count && !seen[static_cast<std::size_t>(entry)]);
        seen[static_cast<std::size_t>(entry)] = true;
        const float total = table.totals[entry];
        if (!std::isnan(total)) {
            FUZZ_CHECK(!(total < previous));
            previous = total;
        }
        FUZZ_CHECK(entry == order[n]);
        check_line(line.substr(0, line_length), entry);
    }
    return 0;
}
