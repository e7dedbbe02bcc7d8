// The cost of kolv's work in-process, through the real units and
// statements: reading a 200-record flow file, and the whole job of reading,
// ranking and writing it.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "ranking/ranking.h"
#include "recordio/input_edit.h"
#include "recordio/output_edit.h"
#include "recordio/recordio.h"
#include "recordio/statement.h"

namespace {

constexpr const char* flow_name = "/tmp/kolv-bench.dat";  // names fit in 25 columns
constexpr const char* ranked_name = "/tmp/kolv-bench.KLV";
constexpr int records = 200;

std::string flow_record(int n) {
    char line[128];
    int at = std::snprintf(line, sizeof line, "    %4d", 1800 + n);
    for (int m = 0; m < 12; ++m) {
        const double value = (n * 37 + m * 11) % 9973 + (n % 7) * 0.13 + m * 0.01;
        at += std::snprintf(line + at, sizeof line - static_cast<std::size_t>(at), " %7.2f", value);
    }
    std::snprintf(line + at, sizeof line - static_cast<std::size_t>(at), "  99999.99\r\n");
    return line;
}

void write_flow_file() {
    std::FILE* file = std::fopen(flow_name, "wb");
    for (int n = 0; n < records; ++n) std::fputs(flow_record(n).c_str(), file);
    std::fclose(file);
}

std::string padded(const char* name) {
    std::string text = name;
    text.resize(25, ' ');
    return text;
}

kolv::year_table table;

void BM_ReadFlowFile(benchmark::State& state) {
    write_flow_file();
    const std::string name = padded(flow_name);
    for (auto _ : state) {
        recordio::open_unit({1, name, "OLD", {}}, recordio::Branches::error);
        kolv::read_flow_file(table);
        recordio::close_unit(1, recordio::Branches::none);
        benchmark::DoNotOptimize(table.record_count);
    }
    const auto per = benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert;
    state.counters["per_record"] = benchmark::Counter(records, per);
}
BENCHMARK(BM_ReadFlowFile);

void BM_WholeJob(benchmark::State& state) {
    write_flow_file();
    const std::string input = padded(flow_name);
    const std::string output = padded(ranked_name);
    for (auto _ : state) {
        recordio::open_unit({1, input, "OLD", {}}, recordio::Branches::error);
        recordio::open_unit({3, output, "UNKNOWN", "LIST"}, recordio::Branches::none);
        kolv::read_flow_file(table);
        kolv::rank_and_write(table);
        recordio::close_unit(1, recordio::Branches::none);
        recordio::close_unit(3, recordio::Branches::none);
    }
    const auto per = benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert;
    state.counters["per_ranked_line"] = benchmark::Counter(records, per);
}
BENCHMARK(BM_WholeJob);

// One flow record's editing alone, without the file: the walk of the format
// text and thirteen fields.
void BM_DecodeFlowRecord(benchmark::State& state) {
    const std::string line = flow_record(17).substr(0, 114);
    std::int16_t year = 0;
    float flows[12];
    recordio::InputItem items[13] = {recordio::input_item(year)};
    for (int m = 0; m < 12; ++m) items[m + 1] = recordio::input_item(flows[m]);
    recordio::DecodeResult result;
    for (auto _ : state) {
        recordio::decode_record(line, "(4X,I4,1X,12(F7.2,1X),F9.2)", items, result);
        benchmark::DoNotOptimize(flows);
    }
}
BENCHMARK(BM_DecodeFlowRecord);

// Ranked lines of eight kinds in turn, each month with one or two decimals
// as in a record of a large river whose spring floods pass 10000.0: the
// format walk of each kind and fourteen fields.
void BM_AssembleMixedRankedLines(benchmark::State& state) {
    constexpr const char* kinds[] = {
        "222222222222",
        "222211222222",
        "222221222222",
        "222221122222",
        "222211122222",
        "222212222222",
        "222111122222",
        "222211112222",
    };
    constexpr std::size_t kind_count = std::size(kinds);
    float flows[kind_count][kolv::months];
    char formats[kind_count][kolv::record_format_capacity];
    std::size_t lengths[kind_count];
    for (std::size_t k = 0; k < kind_count; ++k) {
        for (std::size_t m = 0; m < kolv::months; ++m) {
            flows[k][m] = kinds[k][m] == '1' ? 12345.6F : 2345.67F + static_cast<float>(m);
        }
        lengths[k] = kolv::compose_record_format(flows[k], formats[k]);
    }
    const std::int16_t year = 1950;
    static recordio::OutputRecord record;
    std::size_t k = 0;
    for (auto _ : state) {
        recordio::OutputItem items[1 + kolv::months + 1] = {recordio::output_item(year)};
        for (std::size_t m = 0; m < kolv::months; ++m) items[1 + m] = recordio::output_item(flows[k][m]);
        items[1 + kolv::months] = recordio::output_item(99999.99F);
        recordio::assemble_record(std::string_view(formats[k], lengths[k]), items, record);
        benchmark::DoNotOptimize(record.buffer);
        k = (k + 3) % kind_count;
    }
}
BENCHMARK(BM_AssembleMixedRankedLines);

// Ranked lines of every mix of one and two decimals, far more kinds than the
// transcripts' table has slots, a new mix on every line.
void BM_AssembleEveryMixOfDecimals(benchmark::State& state) {
    constexpr std::size_t mixes = std::size_t{1} << kolv::months;
    static float flows[mixes][kolv::months];
    static char formats[mixes][kolv::record_format_capacity];
    static std::size_t lengths[mixes];
    for (std::size_t mix = 0; mix < mixes; ++mix) {
        for (std::size_t m = 0; m < kolv::months; ++m) {
            flows[mix][m] = (mix >> m & 1U) != 0 ? 12345.6F : 2345.67F + static_cast<float>(m);
        }
        lengths[mix] = kolv::compose_record_format(flows[mix], formats[mix]);
    }
    const std::int16_t year = 1950;
    static recordio::OutputRecord record;
    std::size_t mix = 0;
    for (auto _ : state) {
        recordio::OutputItem items[1 + kolv::months + 1] = {recordio::output_item(year)};
        for (std::size_t m = 0; m < kolv::months; ++m) items[1 + m] = recordio::output_item(flows[mix][m]);
        items[1 + kolv::months] = recordio::output_item(99999.99F);
        recordio::assemble_record(std::string_view(formats[mix], lengths[mix]), items, record);
        benchmark::DoNotOptimize(record.buffer);
        mix = (mix + 2731) % mixes;  // odd: every mix in turn
    }
}
BENCHMARK(BM_AssembleEveryMixOfDecimals);

void BM_EditRealOutputF72(benchmark::State& state) {
    char field[7];
    float value = 1234.5678F;
    for (auto _ : state) {
        recordio::edit_real_output(value, 2, field);
        benchmark::DoNotOptimize(field);
        value = value + 0.01F;
        if (value > 9000.0F) value = 0.5F;
    }
}
BENCHMARK(BM_EditRealOutputF72);

// Months of several magnitudes in random order, as in compare.sh's
// generated workload: the text's length changes from field to field.
std::vector<float> mixed_months() {
    std::vector<float> values(4096);
    std::uint32_t seed = 1992;
    for (float& value : values) {
        seed = seed * 1103515245U + 12345U;
        const auto fraction = static_cast<double>(seed >> 8) / 16777216.0;
        const double magnitude = (seed & 3U) == 0 ? 10.0 : ((seed & 3U) == 1 ? 100.0 : 1000.0);
        value = static_cast<float>(fraction * magnitude);
    }
    return values;
}

void BM_EditRealOutputMixedF72(benchmark::State& state) {
    const std::vector<float> values = mixed_months();
    char field[7];
    std::size_t n = 0;
    for (auto _ : state) {
        recordio::edit_real_output(values[n], 2, field);
        benchmark::DoNotOptimize(field);
        n = (n + 1) % values.size();
    }
}
BENCHMARK(BM_EditRealOutputMixedF72);

void BM_DecimalDigitsMixedF72(benchmark::State& state) {
    const std::vector<float> values = mixed_months();
    recordio::DecimalDigits digits;
    std::size_t n = 0;
    for (auto _ : state) {
        if (!recordio::to_decimal_digits_fast_path(values[n], 2, digits))
            digits = recordio::to_decimal_digits(values[n], 2);
        benchmark::DoNotOptimize(digits);
        n = (n + 1) % values.size();
    }
}
BENCHMARK(BM_DecimalDigitsMixedF72);

// The same months written as kolv writes them and read back.
void BM_ReadRealFieldMixedF72(benchmark::State& state) {
    const std::vector<float> values = mixed_months();
    std::vector<std::array<char, 7>> fields(values.size());
    for (std::size_t n = 0; n < values.size(); ++n) recordio::edit_real_output(values[n], 2, fields[n]);
    float value = 0.0F;
    std::size_t n = 0;
    for (auto _ : state) {
        recordio::read_real_field(std::string_view(fields[n].data(), 7), 2, value);
        benchmark::DoNotOptimize(value);
        n = (n + 1) % fields.size();
    }
}
BENCHMARK(BM_ReadRealFieldMixedF72);

// The layout of the mixed months' digits by the fast path and by the
// reference: the reference's loops end at a different column each time.
template <bool fast>
void BM_LayOutMixedF72(benchmark::State& state) {
    const std::vector<float> values = mixed_months();
    std::vector<recordio::DecimalDigits> digits(values.size());
    for (std::size_t n = 0; n < values.size(); ++n) digits[n] = recordio::to_decimal_digits(values[n], 2);
    char field[7];
    std::size_t n = 0;
    for (auto _ : state) {
        if (!fast || !recordio::lay_out_number_fast_path(digits[n], false, 2, field)) {
            recordio::lay_out_number(digits[n], false, 2, field);
        }
        benchmark::DoNotOptimize(field);
        n = (n + 1) % digits.size();
    }
}
BENCHMARK(BM_LayOutMixedF72<true>)->Name("BM_LayOutMixedF72/fast_path");
BENCHMARK(BM_LayOutMixedF72<false>)->Name("BM_LayOutMixedF72/reference");

// The decimal digits of a month by the fast path and by the reference, for
// the values of BM_EditRealOutputF72.
template <bool fast>
void BM_DecimalDigitsF72(benchmark::State& state) {
    float value = 1234.5678F;
    recordio::DecimalDigits digits;
    for (auto _ : state) {
        if (!fast || !recordio::to_decimal_digits_fast_path(value, 2, digits)) {
            digits = recordio::to_decimal_digits(value, 2);
        }
        benchmark::DoNotOptimize(digits);
        value = value + 0.01F;
        if (value > 9000.0F) value = 0.5F;
    }
}
BENCHMARK(BM_DecimalDigitsF72<true>)->Name("BM_DecimalDigitsF72/fast_path");
BENCHMARK(BM_DecimalDigitsF72<false>)->Name("BM_DecimalDigitsF72/reference");

// A month field as kolv writes it, by the fast path and by the reference.
template <bool fast>
void BM_ReadRealFieldF72(benchmark::State& state) {
    float value = 0.0F;
    std::string_view field = "1234.57";
    for (auto _ : state) {
        // The field is hidden from the optimiser: a constant field would be
        // converted once, at compile time.
        benchmark::DoNotOptimize(field);
        if (!fast || !recordio::read_real_field_fast_path(field, 2, value)) {
            recordio::read_real_field_reference(field, 2, value);
        }
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_ReadRealFieldF72<true>)->Name("BM_ReadRealFieldF72/fast_path");
BENCHMARK(BM_ReadRealFieldF72<false>)->Name("BM_ReadRealFieldF72/reference");

// The ranking's scans for a table of 200 distinct totals, every one found as
// the ranking finds them: lowest first, each entry then no longer pending.
template <bool fast>
void BM_RankingScan200(benchmark::State& state) {
    static kolv::year_table scanned;
    scanned.record_count = kolv::max_years;
    float sorted[kolv::max_years];
    for (std::int32_t n = 0; n < kolv::max_years; ++n) {
        scanned.totals[n] = static_cast<float>((n * 7919) % 211);
        sorted[n] = scanned.totals[n];
    }
    kolv::ssort(sorted, kolv::max_years);
    for (auto _ : state) {
        for (std::int32_t n = 0; n < kolv::max_years; ++n) scanned.pending[n] = 1;
        for (const float total : sorted) {
            const std::int32_t j = fast ? kolv::first_pending_with_total_fast_path(scanned, total)
                                        : kolv::first_pending_with_total(scanned, total);
            scanned.pending[j] = 0;
        }
        benchmark::DoNotOptimize(scanned.pending);
    }
    state.SetItemsProcessed(state.iterations() * kolv::max_years);
}
BENCHMARK(BM_RankingScan200<true>)->Name("BM_RankingScan200/fast_path");
BENCHMARK(BM_RankingScan200<false>)->Name("BM_RankingScan200/reference");

}  // namespace
