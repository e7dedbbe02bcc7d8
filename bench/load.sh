#!/usr/bin/env bash
# One kolv process fed 10,000 names of 200-record flow files in one standard
# input stream: every ranked file must be correct, memory must stay constant
# and no descriptor may stay open between files.
#   bench/load.sh [FILES]
set -euo pipefail
cd "$(dirname "$0")/.."
files=${1:-10000}

cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
kolv=$PWD/build/bench/ranking/kolv
measure=$PWD/build/bench/bench/kolv_measure

work=$(mktemp -d /tmp/kolv-load-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A fresh copy, as in compare.sh: the resident size of a static program
# counts the pages of its file already in the page cache around each page it
# touches, so the two runs below must find the file in the same state.
cp "$kolv" ./kolv
kolv=$work/kolv

# 100 distinct flow files, and their ranked files from separate runs.
mkdir sources
awk 'BEGIN {
  srand(2026)
  for (f = 0; f < 100; f++) {
    name = sprintf("sources/s%02d.dat", f)
    for (n = 0; n < 200; n++) {
      line = sprintf("    %4d", 1800 + n)
      for (m = 0; m < 12; m++) line = line sprintf(" %7.2f", rand() * 10 ^ (1 + int(rand() * 3)))
      printf "%s\r\n", line > name
    }
    close(name)
  }
}'
(cd sources && { for f in s*.dat; do echo "$f"; done; echo; } | "$kolv" > /dev/null)

# The batch: 10,000 names, each a link to one of the sources.
for ((i = 0; i < files; i++)); do ln -s "sources/s$(printf %02d $((i % 100))).dat" "$(printf d%05d.dat "$i")"; done
{ for ((i = 0; i < files; i++)); do printf 'd%05d.dat\n' "$i"; done; } > names
head -n 10 names > names10; echo >> names10

rss_of() { "$measure" --input "$1" "$kolv" 2>&1 >/dev/null | sed -n 's/.*max_rss_kib=\([0-9]*\).*/\1/p'; }
rss10=$(rss_of names10)

# The long run, held open after its last name so that its descriptors can be seen.
mkfifo feed
"$measure" "$kolv" < feed > /dev/null 2> measured & runner=$!
exec 3> feed
descriptors() { ls "/proc/$1/fd" | sort -n | tr '\n' ' '; }
until pid=$(pgrep -n -f "^$kolv\$"); do sleep 0.1; done
sleep 0.5
before=$(descriptors "$pid")  # whatever it inherited, before its first file
cat names >&3
last=$(printf d%05d.KLV $((files - 1)))
until [ -s "$last" ] && [ "$(stat -c %s "$last")" -eq $((200 * 116)) ]; do sleep 0.2; done
sleep 0.5
open_fds=$(descriptors "$pid")
echo >&3
exec 3>&-
wait "$runner"
rss_all=$(sed -n 's/.*max_rss_kib=\([0-9]*\).*/\1/p' measured)

wrong=0
for ((i = 0; i < files; i++)); do
  cmp -s "$(printf d%05d.KLV "$i")" "sources/s$(printf %02d $((i % 100))).KLV" || wrong=$((wrong + 1))
done
echo "files ranked: $files   wrong: $wrong"
echo "peak RSS: $rss10 KiB after 10 files, $rss_all KiB after $files files"
echo "descriptors open before the first file: $before; after the last: $open_fds"
[ "$wrong" -eq 0 ] && [ "$open_fds" = "$before" ]
