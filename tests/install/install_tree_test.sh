#!/bin/sh
# `cmake --install` into a fresh prefix puts the program, the manual pages
# (compressed), the user guide, the sample flow file, the copyright and the
# changelog where a Unix tool keeps them.
# Usage: install_tree_test.sh CMAKE BUILD_DIR SOURCE_DIR
set -u
cmake=$1 build=$2 source=$3
scratch_name=kolv-install
# shellcheck source=tests/install/fresh_install.sh
. "$source/tests/install/fresh_install.sh"

[ -x "$prefix/bin/kolv" ] || fail "bin/kolv missing or not executable"
for page in "$source"/man/*.[1-9]; do
    name=${page##*/}
    installed=$prefix/share/man/man${name##*.}/$name.gz
    [ -f "$installed" ] || fail "${installed#"$prefix"/} missing"
    gzip -dc "$installed" | cmp -s "$page" - || fail "${installed#"$prefix"/} is not man/$name compressed"
done
doc=$prefix/share/doc/kolv
gzip -dc "$doc/user-guide.md.gz" | cmp -s "$source/docs/user-guide.md" - ||
    fail "share/doc/kolv/user-guide.md.gz missing or not docs/user-guide.md compressed"
cmp -s "$source/examples/flow.dat" "$doc/examples/flow.dat" || fail "share/doc/kolv/examples/flow.dat missing or changed"
grep -q '^License: Expat$' "$doc/copyright" || fail "share/doc/kolv/copyright names no licence"
gzip -dc "$doc/changelog.Debian.gz" | grep -q '^kolv (' || fail "share/doc/kolv/changelog.Debian.gz missing"
[ ! -e "$doc/README.md" ] || fail "the developers' README is installed"
echo "install tree complete"
