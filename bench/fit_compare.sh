#!/usr/bin/env bash
# kolv-report --fit gev --method mle against scipy's genextreme.fit on the
# same 1000 flow files of 100 years, interleaved A B A B in one run.
#   bench/fit_compare.sh [ROUNDS]
# Prints the median CPU time per series of each and their ratio (target: kolv-report
# at least 20 times faster). kolv-report's time is the whole run: reading,
# ranking, the fit, its measures and quantiles, and the JSON written.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/workload.sh
rounds=${1:-3}
python=/usr/bin/python3

cmake --preset bench >/dev/null
cmake --build --preset bench --target kolv-report kolv_measure >/dev/null
measure=$PWD/build/bench/bench/kolv_measure
report=$PWD/build/bench/report/kolv-report

work=$(mktemp -d /tmp/kolv-fit-compare-XXXXXX)
trap 'rm -rf "$work"' EXIT
"$python" bench/fit_compare.py generate "$work"

: > "$work/report.cpu"; : > "$work/scipy.cpu"
for _ in $(seq "$rounds"); do
  (cd "$work" && cpu_of "$report" --fit gev --method mle --bootstrap 0 -f json g????.dat) >> "$work/report.cpu"
  "$python" bench/fit_compare.py scipy "$work" >> "$work/scipy.cpu"
done
report_cpu=$(median < "$work/report.cpu"); scipy_cpu=$(median < "$work/scipy.cpu")

awk -v k="$report_cpu" -v s="$scipy_cpu" -v rounds="$rounds" 'BEGIN {
  printf "GEV by maximum likelihood, 1000 series of 100 years, median of %d interleaved runs\n", rounds
  printf "  CPU per series   kolv-report %.3f ms   scipy %.3f ms   scipy / kolv-report %.1f   (target >= 20)\n", k, s, s / k
}'
