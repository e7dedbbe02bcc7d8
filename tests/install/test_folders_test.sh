#!/bin/sh
# The tests make their folders under TMPDIR and remove them when they end:
# a run leaves TMPDIR as it found it, and a TMPDIR that is a file, not a
# folder, makes the tests that need a folder fail.
# Usage: test_folders_test.sh TEST_BINARY...
set -u

fail() { echo "FAIL: $*" >&2; exit 1; }

# Short: the tests type names of files in their folders within 25 columns,
# so a TMPDIR longer than nine characters is passed over for /tmp.
folder=$(mktemp -d /tmp/kXXX) || fail "no temporary folder"
file=$(mktemp /tmp/kXXX) || fail "no temporary file"
logs=$(mktemp -d) || fail "no folder for the logs"
trap 'rm -rf "$folder" "$file" "$logs"' EXIT INT TERM

for binary in "$@"; do
    name=${binary##*/}
    TMPDIR=$folder "$binary" >"$logs/$name.log" 2>&1 ||
        { tail -40 "$logs/$name.log" >&2; fail "$name failed with TMPDIR=$folder"; }
    left=$(ls -A "$folder")
    [ -z "$left" ] || fail "$name left in TMPDIR: $left"

    TMPDIR=$file "$binary" >"$logs/$name.file.log" 2>&1 &&
        fail "$name passed with TMPDIR a file: its folders are not under TMPDIR"
    grep -q "mkdtemp $file/" "$logs/$name.file.log" || fail "$name failed with TMPDIR a file, but not making a folder in it"
done
echo "test folders under TMPDIR, none left"
