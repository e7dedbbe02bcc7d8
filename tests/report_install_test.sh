#!/bin/sh
# `cmake --install` puts kolv-report and its manual page beside kolv's.
# Usage: report_install_test.sh CMAKE BUILD_DIR SOURCE_DIR
set -u
cmake=$1 build=$2 source=$3

fail() { echo "FAIL: $*" >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kolv-report-install.XXXXXX") || fail "no temporary folder"
trap 'rm -rf "$scratch"' EXIT INT TERM

"$cmake" --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log" >&2; fail "cmake --install failed"; }
[ -x "$scratch/prefix/bin/kolv-report" ] || fail "bin/kolv-report missing or not executable"
gzip -dc "$scratch/prefix/share/man/man1/kolv-report.1.gz" 2>/dev/null | cmp -s "$source/man/kolv-report.1" - ||
    fail "share/man/man1/kolv-report.1.gz missing or not a compressed copy of man/kolv-report.1"
"$scratch/prefix/bin/kolv-report" --version >/dev/null || fail "the installed kolv-report does not run"
echo "kolv-report installed"
