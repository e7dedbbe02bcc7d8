#!/bin/sh
# `cmake --install` puts kolv-import and its manual page beside kolv's, and
# the installed program reads a daily CSV into a flow file.
# Usage: import_install_test.sh CMAKE BUILD_DIR SOURCE_DIR
set -u
cmake=$1 build=$2 source=$3
scratch_name=kolv-import-install
# shellcheck source=tests/install/fresh_install.sh
. "$source/tests/install/fresh_install.sh"

[ -x "$prefix/bin/kolv-import" ] || fail "bin/kolv-import missing or not executable"
gzip -dc "$prefix/share/man/man1/kolv-import.1.gz" 2>/dev/null | cmp -s "$source/man/kolv-import.1" - ||
    fail "share/man/man1/kolv-import.1.gz missing or not a compressed copy of man/kolv-import.1"
"$prefix/bin/kolv-import" --version >/dev/null || fail "the installed kolv-import does not run"
{
    echo "date,flow"
    for month in 01 02 03 04 05 06 07 08 09 10 11 12; do
        for day in 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31; do
            echo "2001-$month-$day,1.5"
        done
    done
} >"$scratch/daily.csv"
# Days past a month's end do not parse: only January, March, May, July,
# August, October and December have a 31st, so keep the real days.
grep -v -e '-02-29' -e '-02-30' -e '-02-31' -e '-04-31' -e '-06-31' -e '-09-31' -e '-11-31' "$scratch/daily.csv" >"$scratch/days.csv"
"$prefix/bin/kolv-import" -f csv --unit-in m3/s -o "$scratch/flow.dat" "$scratch/days.csv" 2>"$scratch/err" ||
    { cat "$scratch/err" >&2; fail "the installed kolv-import did not read a daily CSV"; }
printf '    2001    1.50    1.50    1.50    1.50    1.50    1.50    1.50    1.50    1.50    1.50    1.50    1.50     18.00\r\n' |
    cmp -s - "$scratch/flow.dat" || fail "the installed kolv-import wrote another flow file"
echo "kolv-import installed"
