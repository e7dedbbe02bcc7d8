#!/usr/bin/env bash
# kolv against the floor on one workload, interleaved A B A B in one run:
# 500 flow files of 200 records, the names piped into one process.
#   bench/compare.sh [ROUNDS]
# Prints CPU time, peak resident size, instructions per ranked line (callgrind)
# and start-up against a statically linked C program that does nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}

cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
bin=build/bench
kolv=$PWD/$bin/ranking/kolv
floor=$PWD/$bin/bench/kolv_floor
measure=$PWD/$bin/bench/kolv_measure

work=$(mktemp -d /tmp/kolv-compare-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Both programs run from fresh copies side by side: the resident size of a
# static program counts the pages of its file that are in the page cache
# around each page it touches, so a binary linked a while ago would look
# smaller than one linked just now.
cp "$kolv" ./kolv; cp "$floor" ./floor
kolv=$work/kolv; floor=$work/floor

# Step 1: the workload. Records in fixed columns, values of several magnitudes.
awk 'BEGIN {
  srand(1992)
  for (f = 0; f < 500; f++) {
    name = sprintf("f%03d.dat", f)
    for (n = 0; n < 200; n++) {
      line = sprintf("    %4d", 1800 + n); total = 0
      for (m = 0; m < 12; m++) { v = rand() * 10 ^ (1 + int(rand() * 3)); total += v; line = line sprintf(" %7.2f", v) }
      printf "%s %9.2f\r\n", line, total > name
    }
    close(name)
    names = names name "\n"
  }
  printf "%s\n", names > "names"
  printf "\n" > "none"
}'
head -n 25 names > names25; echo >> names25
printf 'int main(void) { return 0; }\n' > nothing.c
cc -O2 -static -o nothing nothing.c

cpu_of() { "$measure" "$@" 2>&1 >/dev/null | sed -n 's/.*cpu_seconds=\([0-9.]*\).*/\1/p'; }
rss_of() { "$measure" "$@" 2>&1 >/dev/null | sed -n 's/.*max_rss_kib=\([0-9]*\).*/\1/p'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Step 2: the batch, interleaved.
: > kolv.cpu; : > floor.cpu
for _ in $(seq "$rounds"); do
  cpu_of "$kolv" < names >> kolv.cpu
  cpu_of "$floor" < names >> floor.cpu
done
kolv_cpu=$(median < kolv.cpu); floor_cpu=$(median < floor.cpu)

# Step 3: peak resident size for 10 files and for the batch, the median of
# the rounds (a first run can fault in more pages than the ones after it).
head -n 10 names > names10; echo >> names10
rss_median() { for _ in $(seq "$rounds"); do rss_of "$1" < "$2"; done | median; }
kolv_rss10=$(rss_median "$kolv" names10); kolv_rss=$(rss_median "$kolv" names)
floor_rss=$(rss_median "$floor" names)

# Step 4: start-up (banner, an empty line, exit) against doing nothing,
# interleaved in rounds of 100 runs, wall time from fork to exit.
wall_of() { sed -n 's/.*wall_us=\([0-9.]*\).*/\1/p'; }
: > kolv.start; : > nothing.start
for _ in $(seq 5); do
  "$measure" --repeat 100 --input none "$kolv" 2>&1 >/dev/null | wall_of >> kolv.start
  "$measure" --repeat 100 ./nothing 2>&1 >/dev/null | wall_of >> nothing.start
done
kolv_start=$(median < kolv.start); nothing_start=$(median < nothing.start)

# Step 5: instructions per ranked line, start-up excluded.
count() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null | sed -n 's/.*Collected : //p'; }
with25=$(count "$kolv" < names25); with0=$(count "$kolv" < none)
start_ir=$with0; nothing_ir=$(count ./nothing)

awk -v kc="$kolv_cpu" -v fc="$floor_cpu" -v kr10="$kolv_rss10" -v kr="$kolv_rss" -v fr="$floor_rss" \
    -v ks="$kolv_start" -v ns="$nothing_start" -v w25="$with25" -v w0="$with0" -v si="$start_ir" -v ni="$nothing_ir" \
    -v rounds="$rounds" 'BEGIN {
  printf "batch: 500 files x 200 records, median of %d interleaved runs\n", rounds
  printf "  CPU time        kolv %.3f s   floor %.3f s   ratio %.2f   (target <= 4)\n", kc, fc, kc / fc
  printf "  peak RSS        kolv %d KiB (10 files: %d KiB)   floor %d KiB   ratio %.2f   (target <= 1.2)\n", kr, kr10, fr, kr / fr
  printf "instructions per ranked line (callgrind, 25 files minus none): %.0f   (target <= 5000)\n", (w25 - w0) / 5000
  printf "start-up (banner, empty line, exit): %.0f us against %.0f us for a static C program that does nothing, ratio %.2f   (target <= 1.5)\n", ks, ns, ks / ns
  printf "  instructions    kolv %d   nothing %d\n", si, ni
}'
