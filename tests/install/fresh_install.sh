# Sourced by the install tests, with $cmake, $build and $scratch_name set:
# installs the build tree into $prefix, a fresh folder under $scratch that is
# removed when the test ends, and defines fail.
# shellcheck shell=sh disable=SC2154,SC2034

fail() { echo "FAIL: $*" >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/$scratch_name.XXXXXX") || fail "no temporary folder"
trap 'rm -rf "$scratch"' EXIT INT TERM

"$cmake" --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log" >&2; fail "cmake --install failed"; }
prefix=$scratch/prefix
