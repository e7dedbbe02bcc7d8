#!/bin/sh
# The Debian package built with cpack holds kolv, its manual pages and its
# documentation under /usr, names its run-time dependencies, and the kolv
# extracted from it ranks the sample flow file as the build tree's does.
# When lintian is installed, it finds nothing to report above info but the
# builder's address.
# Usage: debian_package_test.sh CMAKE CPACK BUILD_DIR SOURCE_DIR BUILT_KOLV
set -u
cmake=$1 cpack=$2 build=$3 source=$4 built_kolv=$5

fail() { echo "FAIL: $*" >&2; exit 1; }

command -v dpkg-deb >/dev/null 2>&1 || { echo "dpkg-deb not installed: skipped"; exit 77; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kolv-package.XXXXXX") || fail "no temporary folder"
trap 'rm -rf "$scratch"' EXIT INT TERM

# cpack packages what is built; it does not build.
"$cmake" --build "$build" >"$scratch/build.log" 2>&1 ||
    { cat "$scratch/build.log" >&2; fail "building failed"; }
"$cpack" --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }

set -- "$scratch"/out/kolv_*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "expected one kolv_*.deb, found: $*"
deb=$1

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kolv ] || fail "Package is '$(field Package)'"
[ "$(field Section)" = science ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
# Every shared library the program needs has its package named.
depends=$(field Depends)
case $depends in
*libc6*) ;;
*) fail "Depends does not name libc6: '$depends'" ;;
esac
if command -v readelf >/dev/null 2>&1 && readelf -d "$built_kolv" | grep -q 'NEEDED.*libstdc++'; then
    case $depends in
    *libstdc++6*) ;;
    *) fail "kolv needs libstdc++ but Depends does not name libstdc++6: '$depends'" ;;
    esac
fi

root=$scratch/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
[ -x "$root/usr/bin/kolv" ] || fail "usr/bin/kolv missing or not executable"
for page in "$source"/man/*.[1-9]; do
    name=${page##*/}
    gzip -dc "$root/usr/share/man/man${name##*.}/$name.gz" | cmp -s "$page" - ||
        fail "usr/share/man/man${name##*.}/$name.gz missing or not man/$name compressed"
done
for file in copyright changelog.Debian.gz user-guide.md.gz examples/flow.dat; do
    [ -f "$root/usr/share/doc/kolv/$file" ] || fail "usr/share/doc/kolv/$file missing"
done

# The maintainer's address is whoever configured the build (DEBEMAIL, git);
# on a machine without one it may not be a mail domain. CI runs lintian
# with nothing suppressed.
if command -v lintian >/dev/null 2>&1; then
    lintian --no-cfg --fail-on error,warning \
        --suppress-tags bogus-mail-host,bogus-mail-host-in-debian-changelog,root-in-contact \
        "$deb" >"$scratch/lintian.log" 2>&1 ||
        { cat "$scratch/lintian.log" >&2; fail "lintian reports the above"; }
fi

# The packaged kolv, then the build tree's, each on its own copy.
rank() {
    mkdir "$scratch/$1" && cp "$source/examples/flow.dat" "$scratch/$1/" || fail "cannot set up $1"
    (cd "$scratch/$1" && printf 'flow.dat\n\n' | "$2" >stdout 2>stderr)
}
rank packaged "$root/usr/bin/kolv"
status=$?
[ $status -eq 0 ] || { cat "$scratch/packaged/stderr" >&2; fail "packaged kolv ended with status $status"; }
[ -s "$scratch/packaged/stderr" ] && { cat "$scratch/packaged/stderr" >&2; fail "packaged kolv wrote to standard error"; }
[ -f "$scratch/packaged/flow.KLV" ] || fail "flow.KLV not created"
lines=$(wc -l <"$scratch/packaged/flow.KLV")
[ "$lines" -eq 40 ] || fail "flow.KLV has $lines lines, expected 40"

rank built "$built_kolv" || fail "the build tree's kolv failed"
cmp -s "$scratch/built/flow.KLV" "$scratch/packaged/flow.KLV" ||
    fail "packaged kolv ranks differently from the build tree's"
cmp -s "$scratch/built/stdout" "$scratch/packaged/stdout" ||
    fail "packaged kolv's dialogue differs from the build tree's"
echo "package $(basename "$deb") complete"
