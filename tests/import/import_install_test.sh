#!/bin/sh
# `cmake --install` puts kolv-import and its manual page beside kolv's, and
# the installed program reads a daily CSV into a flow file.
# Usage: import_install_test.sh CMAKE BUILD_DIR SOURCE_DIR
set -u
cmake=$1 build=$2 source=$3
scratch_name=kolv-import-install
# shellcheck source=tests/install/fresh_install.sh
. "$source/tests/install/fresh_install.sh"

installed_program kolv-import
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
