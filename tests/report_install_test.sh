#!/bin/sh
# `cmake --install` puts kolv-report and its manual page beside kolv's.
# Usage: report_install_test.sh CMAKE BUILD_DIR SOURCE_DIR
set -u
cmake=$1 build=$2 source=$3
scratch_name=kolv-report-install
# shellcheck source=tests/install/fresh_install.sh
. "$source/tests/install/fresh_install.sh"

installed_program kolv-report
echo "kolv-report installed"
