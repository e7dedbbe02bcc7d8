#!/usr/bin/env bash
# kolv against the floor, interleaved A B A B in one run, on two workloads
# with the names piped into one process:
#   generated  500 flow files of 200 records, values of several magnitudes
#   columbia   500 copies of ../shared/realdata/columbia.dat (135 records,
#              months above and below 10000.0); skipped when it is absent
#   mixed      500 flow files of 200 records, each month above or below
#              10000.0 at random: nearly every ranked line has another mix
#              of one and two decimals than the line before
#   bench/compare.sh [ROUNDS]
#   KOLV_FAST_PATHS=OFF bench/compare.sh   the same with every fast path off
#   KOLV_BEFORE=path/to/kolv bench/compare.sh   also another kolv (the code
#              before a change, built with the bench preset), interleaved
#              A B C in the same rounds
# Prints CPU time, peak resident size, instructions per ranked line
# (callgrind, for information) and start-up against a statically linked C
# program that does nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/workload.sh
rounds=${1:-5}
fast_paths=${KOLV_FAST_PATHS:-ON}
realdata=$PWD/../shared/realdata

bin=build/bench
[ "$fast_paths" = ON ] || bin=build/bench-reference
cmake --preset bench -B "$bin" -DKOLV_FAST_PATHS="$fast_paths" >/dev/null
cmake --build "$bin" >/dev/null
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
before=
if [ -n "${KOLV_BEFORE:-}" ]; then cp "$KOLV_BEFORE" ./before; before=$work/before; fi

# Step 1: the workloads, each a folder of flow files and a list of their
# names ending in an empty line. Records in fixed columns.
generate_workload generated
workloads=generated
if [ -f "$realdata/columbia.dat" ]; then
  mkdir columbia
  for f in $(seq -f 'c%03g.dat' 0 499); do cp "$realdata/columbia.dat" "columbia/$f"; echo "$f"; done > columbia/names
  echo >> columbia/names
  workloads="$workloads columbia"
fi
generate_mixed_workload mixed
workloads="$workloads mixed"
printf '\n' > none
printf 'int main(void) { return 0; }\n' > nothing.c
cc -O2 -static -o nothing nothing.c

rss_of() { "$measure" "$@" 2>&1 >/dev/null | sed -n 's/.*max_rss_kib=\([0-9]*\).*/\1/p'; }
rss_median() { for _ in $(seq "$rounds"); do rss_of "$1" < "$2"; done | median; }
count() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null | sed -n 's/.*Collected : //p'; }
with0=$(count "$kolv" < none)

echo "fast paths: $fast_paths"
for workload in $workloads; do
  (
    cd "$workload"
    lines=$(sed '/^$/d' names | xargs cat | awk 'NF { n++ } END { print n }')
    # Step 2: the batch, interleaved.
    : > kolv.cpu; : > floor.cpu; : > before.cpu
    for _ in $(seq "$rounds"); do
      cpu_of "$kolv" < names >> kolv.cpu
      cpu_of "$floor" < names >> floor.cpu
      if [ -n "$before" ]; then cpu_of "$before" < names >> before.cpu; fi
    done
    kolv_cpu=$(median < kolv.cpu); floor_cpu=$(median < floor.cpu)

    # Step 3: peak resident size for 10 files and for the batch, the median
    # of the rounds (a first run can fault in more pages than the ones after it).
    head -n 10 names > names10; echo >> names10
    kolv_rss10=$(rss_median "$kolv" names10); kolv_rss=$(rss_median "$kolv" names)
    floor_rss=$(rss_median "$floor" names)

    # Step 4: instructions per ranked line for 25 files, start-up excluded.
    head -n 25 names > names25; echo >> names25
    lines25=$(head -n 25 names | sed '/^$/d' | xargs cat | awk 'NF { n++ } END { print n }')
    with25=$(count "$kolv" < names25)
    # The same ranked files: a change of speed changes no byte.
    if [ -n "$before" ]; then
      mkdir -p by_kolv by_before
      rm -f ./*.KLV; "$kolv" < names > /dev/null; mv ./*.KLV by_kolv/
      "$before" < names > /dev/null; mv ./*.KLV by_before/
      diff -rq by_kolv by_before > /dev/null || echo "$workload: the ranked files differ from those of $KOLV_BEFORE"
    fi

    awk -v name="$workload" -v lines="$lines" -v kc="$kolv_cpu" -v fc="$floor_cpu" -v kr10="$kolv_rss10" \
        -v kr="$kolv_rss" -v fr="$floor_rss" -v w25="$with25" -v w0="$with0" -v l25="$lines25" -v rounds="$rounds" 'BEGIN {
      printf "%s: 500 files, %d ranked lines, median of %d interleaved runs\n", name, lines, rounds
      printf "  CPU time        kolv %.3f s   floor %.3f s   ratio %.2f   (target <= 1.5)\n", kc, fc, kc / fc
      printf "  peak RSS        kolv %d KiB (10 files: %d KiB)   floor %d KiB   ratio %.2f   (target <= 1.2)\n", kr, kr10, fr, kr / fr
      printf "  instructions per ranked line (callgrind, 25 files minus none): %.0f\n", (w25 - w0) / l25
    }'
    if [ -n "$before" ]; then
      before_cpu=$(median < before.cpu)
      before25=$(count "$before" < names25); before0=$(count "$before" < ../none)
      awk -v kc="$kolv_cpu" -v bc="$before_cpu" -v fc="$floor_cpu" -v w25="$with25" -v w0="$with0" \
          -v b25="$before25" -v b0="$before0" -v l25="$lines25" 'BEGIN {
        printf "  before          CPU %.3f s   ratio to the floor %.2f   kolv / before %.2f\n", bc, bc / fc, kc / bc
        printf "                  instructions per ranked line %.0f   kolv / before %.3f\n", (b25 - b0) / l25, (w25 - w0) / (b25 - b0)
      }'
    fi
  )
done

# Step 5: start-up (banner, an empty line, exit) against doing nothing,
# interleaved in rounds of 100 runs, wall time from fork to exit.
wall_of() { sed -n 's/.*wall_us=\([0-9.]*\).*/\1/p'; }
: > kolv.start; : > nothing.start
for _ in $(seq 5); do
  "$measure" --repeat 100 --input none "$kolv" 2>&1 >/dev/null | wall_of >> kolv.start
  "$measure" --repeat 100 ./nothing 2>&1 >/dev/null | wall_of >> nothing.start
done
kolv_start=$(median < kolv.start); nothing_start=$(median < nothing.start)
nothing_ir=$(count ./nothing)

awk -v ks="$kolv_start" -v ns="$nothing_start" -v si="$with0" -v ni="$nothing_ir" 'BEGIN {
  printf "start-up (banner, empty line, exit): %.0f us against %.0f us for a static C program that does nothing, ratio %.2f   (target <= 1.5)\n", ks, ns, ks / ns
  printf "  instructions    kolv %d   nothing %d\n", si, ni
}'
