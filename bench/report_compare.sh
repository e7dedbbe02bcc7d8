#!/usr/bin/env bash
# kolv-report against kolv, interleaved A B A B in one run.
#   bench/report_compare.sh [ROUNDS] [SCALE_ROUNDS]
# First 500 flow files of 200 records: kolv ranks them with the names piped
# into one process, kolv-report reports them as text in one process.
# Then 10,000 names of 200-record flow files (hard links to those 500), each
# output of kolv-report in turn (text, CSV, JSON, --ranked, --svg) beside
# kolv's ranking of the same names, and the peak resident size of each after
# 10 and after 10,000 files. Prints the medians and the ratios (target: at
# most 2 times kolv's CPU time, the peak resident size flat).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/workload.sh
rounds=${1:-5}
scale_rounds=${2:-3}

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

# --- 10,000 files: every output
mkdir many charts
for g in $(seq 0 19); do
  for f in f???.dat; do ln "$f" "many/g$(printf %02d "$g")${f#f}"; done
done
(cd many && ls > ../many.list)
(cd many && { cat ../many.list; echo; }) > many.names
head -10 many.list > few.list
(cd many && { cat ../few.list; echo; }) > few.names

outputs="text csv json ranked svg"
arguments_of() {
  case $1 in
    text) echo "" ;;
    csv) echo "-f csv" ;;
    json) echo "-f json" ;;
    ranked) echo "-k" ;;
    svg) echo "--svg ../charts" ;;
  esac
}
# One run in many/: "cpu max_rss" of kolv (names from FILE) or of kolv-report on the names of LIST.
kolv_run() { (cd many && "$measure" --input "../$1" ../kolv 2>&1 >/dev/null | sed -n 's/.*cpu_seconds=\([0-9.]*\) max_rss_kib=\([0-9]*\).*/\1 \2/p'); }
report_run() {
  local output=$1 list=$2
  # shellcheck disable=SC2046
  (cd many && xargs -a "../$list" -d '\n' "$measure" ../kolv-report $(arguments_of "$output") 2>&1 >/dev/null |
    sed -n 's/.*cpu_seconds=\([0-9.]*\) max_rss_kib=\([0-9]*\).*/\1 \2/p')
}

: > kolv.scale
for o in $outputs; do : > "$o.scale"; done
for _ in $(seq "$scale_rounds"); do
  kolv_run many.names >> kolv.scale
  for o in $outputs; do report_run "$o" many.list >> "$o.scale"; done
done
kolv_few=$(kolv_run few.names)
load=$(cut -d' ' -f1-3 /proc/loadavg)
printf "\n10,000 files x 200 records, median of %d interleaved rounds (load average %s)\n" "$scale_rounds" "$load"
kolv_scale_cpu=$(cut -d' ' -f1 kolv.scale | median)
printf "  %-10s CPU %7.3f s                peak resident size %6s KiB after 10 files, %6s KiB after 10,000\n" \
  kolv "$kolv_scale_cpu" "${kolv_few#* }" "$(cut -d' ' -f2 kolv.scale | median)"
for o in $outputs; do
  cpu=$(cut -d' ' -f1 "$o.scale" | median)
  few=$(report_run "$o" few.list)
  awk -v o="$o" -v c="$cpu" -v k="$kolv_scale_cpu" -v few="${few#* }" -v many="$(cut -d' ' -f2 "$o.scale" | median)" 'BEGIN {
    printf "  %-10s CPU %7.3f s  ratio %5.2f   peak resident size %6d KiB after 10 files, %6d KiB after 10,000\n", o, c, c / k, few, many
  }'
done
echo "  (target: each ratio at most 2, the peak resident size flat)"
