#!/bin/sh
# `cmake --install` puts kolv-report and its manual page beside kolv's.
# Usage: report_install_test.sh CMAKE BUILD_DIR SOURCE_DIR
set -u
cmake=$1 build=$2 source=$3
scratch_name=kolv-report-install
# shellcheck source=tests/install/fresh_install.sh
. "$source/tests/install/fresh_install.sh"

[ -x "$prefix/bin/kolv-report" ] || fail "bin/kolv-report missing or not executable"
gzip -dc "$prefix/share/man/man1/kolv-report.1.gz" 2>/dev/null | cmp -s "$source/man/kolv-report.1" - ||
    fail "share/man/man1/kolv-report.1.gz missing or not a compressed copy of man/kolv-report.1"
"$prefix/bin/kolv-report" --version >/dev/null || fail "the installed kolv-report does not run"
echo "kolv-report installed"
