// Ranking the annual totals: a sorted copy of the totals, then for each
// sorted total the first entry still pending with exactly that total.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "ranking/ranking.h"
#include "recordio/recordio.h"

namespace kolv {
// The largest power of two not above N for every table size kolv can have.
std::int32_t ssort_first_gap(std::int32_t count) noexcept {
    if (count <= 0) return 1;
    const double log_count = std::log(static_cast<double>(count));
    const auto log_count_single = static_cast<float>(log_count);
    const double log_two = std::log(2.0);
    const double quotient = static_cast<double>(log_count_single) / log_two;
    const auto power = static_cast<std::int32_t>(quotient);
    return std::int32_t{1} << power;
}

namespace {

// Inserts element k + g into the chain k, k - g, k - 2g, ... before it.
// Indices count from 1.
void insert_with_gap(float* values, std::int32_t k, std::int32_t gap) {
    std::int32_t upper = k + gap;
    std::int32_t lower = k;
    for (;;) {
        const float above = values[upper - 1];
        const float below = values[lower - 1];
        if (above > below) return;
        values[upper - 1] = below;
        values[lower - 1] = above;
        upper = lower;
        lower -= gap;
        if (lower < 1) return;
    }
}

}  // namespace

// Step 3.1: the first entry, in input order, still pending with exactly
// this total. Every sorted total is a copy of a pending entry's, so there
// is always one.
std::int32_t first_pending_with_total(const year_table& table, float total) noexcept {
    std::int32_t j = 0;
    while (j < table.record_count && !(table.totals[j] == total && table.pending[j] == 1)) ++j;
    assert(j < table.record_count);
    return j;
}

namespace {

// Almost every entry is ruled out by its total alone, so the fast path
// compares the totals a block at a time and looks entry by entry only into
// a block that holds the total.
constexpr std::int32_t block_entries = 16;
using FourTotals = float __attribute__((vector_size(16)));
using FourVerdicts = std::int32_t __attribute__((vector_size(16)));

bool block_holds_total(const float* block, float total) noexcept {
    FourVerdicts equal{};
    for (std::int32_t part = 0; part < block_entries; part += 4) {
        FourTotals four;
        std::memcpy(&four, block + part, sizeof four);
        equal |= four == total;
    }
    std::uint64_t words[2];
    std::memcpy(words, &equal, sizeof words);
    return (words[0] | words[1]) != 0;
}

}  // namespace

std::int32_t first_pending_with_total_fast_path(const year_table& table, float total) noexcept {
    const std::int32_t count = table.record_count;
    std::int32_t j = 0;
    while (j < count) {
        while (j + block_entries <= count && !block_holds_total(table.totals + j, total)) j += block_entries;
        const std::int32_t block_end = std::min(j + block_entries, count);
        for (; j < block_end; ++j) {
            if (table.totals[j] == total && table.pending[j] == 1) return j;
        }
    }
    assert(j < count);
    return j;
}

void ssort(float* values, std::int32_t count) noexcept {
    // Step 1: the first gap from the logarithms.
    std::int32_t gap = ssort_first_gap(count);
    while (gap >= 1) {
        // Step 2: one pass with this gap.
        for (std::int32_t k = 1; k <= count - gap; ++k) insert_with_gap(values, k, gap);
        // Step 3: halve the gap.
        gap /= 2;
    }
}

void rank_and_write(year_table& table, Here called_from) {
    rank_and_write(table, recordio::Branches::none, called_from);
}

recordio::IoOutcome rank_and_write(year_table& table, recordio::Branches branches, Here called_from) {
    const recordio::RoutineScope scope(called_from);
    static std::int32_t order[max_years];
    const std::int32_t numbers = rank_entries(table, order);
    for (std::int32_t i = 0; i < table.record_count; ++i) {
        const std::int32_t j = order[i];
        const float total = i < numbers ? table.sorted_totals[i] : table.totals[j];
        const recordio::IoOutcome written = write_ranked_line(table, j, total, branches);
        if (written.kind != recordio::IoKind::completed) return written;
    }
    return recordio::io_completed;
}

std::int32_t rank_entries(year_table& table, std::int32_t (&order)[max_years]) noexcept {
    // A total that is not a number equals nothing, not even itself: it is
    // kept out of the sort and its year written after all others, in input
    // order, so that no year is silently lost.
    std::int32_t numbers = 0;
    for (std::int32_t n = 0; n < table.record_count; ++n) {
        table.pending[n] = 1;
        if (!std::isnan(table.totals[n])) table.sorted_totals[numbers++] = table.totals[n];
    }
    ssort(table.sorted_totals, numbers);
    for (std::int32_t i = 0; i < numbers; ++i) {
        const float total = table.sorted_totals[i];
        const std::int32_t j = recordio::fast_paths_enabled ? first_pending_with_total_fast_path(table, total)
                                                            : first_pending_with_total(table, total);
        order[i] = j;
        table.pending[j] = 0;
    }
    std::int32_t position = numbers;
    for (std::int32_t n = 0; n < table.record_count; ++n) {
        if (table.pending[n] == 0) continue;
        order[position++] = n;
        table.pending[n] = 0;
    }
    return numbers;
}

}  // namespace kolv
