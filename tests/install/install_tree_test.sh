#!/bin/sh
# `cmake --install` into a fresh prefix puts the program, the manual page,
# the user's guide and the sample flow file where a Unix tool keeps them.
# Usage: install_tree_test.sh CMAKE BUILD_DIR SOURCE_DIR
set -u
cmake=$1 build=$2 source=$3

fail() { echo "FAIL: $*" >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kolv-install.XXXXXX") || fail "no temporary folder"
trap 'rm -rf "$scratch"' EXIT INT TERM

"$cmake" --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log" >&2; fail "cmake --install failed"; }

[ -x "$scratch/prefix/bin/kolv" ] || fail "bin/kolv missing or not executable"
for pair in man/kolv.1:share/man/man1/kolv.1 \
            README.md:share/doc/kolv/README.md \
            examples/flow.dat:share/doc/kolv/examples/flow.dat; do
    from=${pair%%:*} to=${pair#*:}
    cmp -s "$source/$from" "$scratch/prefix/$to" || fail "$to missing or not a copy of $from"
done
echo "install tree complete"
