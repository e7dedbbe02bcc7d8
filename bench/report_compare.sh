#!/usr/bin/env bash
# kolv-report against kolv on one workload, interleaved A B A B in one run:
# 500 flow files of 200 records; kolv ranks them with the names piped into
# one process, kolv-report reports them as text in one process.
#   bench/report_compare.sh [ROUNDS]
# Prints the median CPU time of each and their ratio (target: at most 2).
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}

cmake --preset bench >/dev/null
cmake --build --preset bench --target kolv kolv-report kolv_measure >/dev/null
bin=build/bench
measure=$PWD/$bin/bench/kolv_measure

work=$(mktemp -d /tmp/kolv-report-compare-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$OLDPWD/$bin/ranking/kolv" ./kolv; cp "$OLDPWD/$bin/report/kolv-report" ./kolv-report

# The workload of bench/compare.sh: fixed columns, values of several magnitudes.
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
}'

cpu_of() { "$measure" "$@" 2>&1 >/dev/null | sed -n 's/.*cpu_seconds=\([0-9.]*\).*/\1/p'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: > kolv.cpu; : > report.cpu
for _ in $(seq "$rounds"); do
  cpu_of ./kolv < names >> kolv.cpu
  cpu_of ./kolv-report f???.dat >> report.cpu
done
kolv_cpu=$(median < kolv.cpu); report_cpu=$(median < report.cpu)

awk -v k="$kolv_cpu" -v r="$report_cpu" -v rounds="$rounds" 'BEGIN {
  printf "500 files x 200 records, median of %d interleaved runs\n", rounds
  printf "  CPU time   kolv (ranking) %.3f s   kolv-report (text) %.3f s   ratio %.2f   (target <= 2)\n", k, r, r / k
}'
