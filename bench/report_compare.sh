#!/usr/bin/env bash
# kolv-report against kolv on one workload, interleaved A B A B in one run:
# 500 flow files of 200 records; kolv ranks them with the names piped into
# one process, kolv-report reports them as text in one process.
#   bench/report_compare.sh [ROUNDS]
# Prints the median CPU time of each and their ratio (target: at most 2).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/workload.sh
rounds=${1:-5}

cmake --preset bench >/dev/null
cmake --build --preset bench --target kolv kolv-report kolv_measure >/dev/null
bin=build/bench
measure=$PWD/$bin/bench/kolv_measure

work=$(mktemp -d /tmp/kolv-report-compare-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$OLDPWD/$bin/ranking/kolv" ./kolv; cp "$OLDPWD/$bin/report/kolv-report" ./kolv-report

generate_workload .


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
