# Sourced by the install tests, with $cmake, $build and $scratch_name set:
# installs the build tree into $prefix, a fresh folder under $scratch that is
# removed when the test ends, and defines fail and installed_program.
# shellcheck shell=sh disable=SC2154,SC2034

fail() { echo "FAIL: $*" >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/$scratch_name.XXXXXX") || fail "no temporary folder"
trap 'rm -rf "$scratch"' EXIT INT TERM

"$cmake" --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log" >&2; fail "cmake --install failed"; }
prefix=$scratch/prefix

# The program NAME is installed, runs, and its manual page is a compressed
# copy of man/NAME.1 (needs $source).
installed_program() {
    [ -x "$prefix/bin/$1" ] || fail "bin/$1 missing or not executable"
    gzip -dc "$prefix/share/man/man1/$1.1.gz" 2>/dev/null | cmp -s "$source/man/$1.1" - ||
        fail "share/man/man1/$1.1.gz missing or not a compressed copy of man/$1.1"
    "$prefix/bin/$1" --version >/dev/null || fail "the installed $1 does not run"
}
