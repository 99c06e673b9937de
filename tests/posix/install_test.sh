#!/usr/bin/env bash
# Installs the build into a prefix, and into a DESTDIR staging tree, under a
# temporary folder; checks that the program and its desktop entry are there
# and that the installed program runs.
#   bash install_test.sh CMAKE BUILD_DIR SOURCE_ENTRY
set -euo pipefail
cmake=$1 build=$2 source_entry=$3

fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tintwell-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Checks the tree installed under $1.
check_tree() {
  local root=$1
  [ -f "$root/bin/tintwell" ] && [ -x "$root/bin/tintwell" ] || fail "no executable $root/bin/tintwell"
  local entry=$root/share/applications/tintwell.desktop
  [ -f "$entry" ] || fail "no desktop entry at $entry"
  cmp -s "$entry" "$source_entry" || fail "$entry differs from $source_entry"

  local home=$work/home
  rm -rf "$home" && mkdir -p "$home/Desktop"
  env -i HOME="$home" PATH=/usr/bin:/bin "$root/bin/tintwell" >"$work/out" 2>&1 ||
    fail "the installed program exited $?"
  [ ! -s "$work/out" ] || fail "the installed program printed: $(cat "$work/out")"
  [ -s "$home/Desktop/newpal.pal" ] && [ -s "$home/Desktop/result.txt" ] ||
    fail "the installed program wrote no files"
}

"$cmake" --install "$build" --prefix "$work/prefix" >"$work/log" 2>&1 ||
  fail "cmake --install --prefix: $(cat "$work/log")"
check_tree "$work/prefix"
echo "installed under a prefix: ok"

# A prefix inside the temporary folder too, so an ignored DESTDIR stays there.
DESTDIR="$work/stage" "$cmake" --install "$build" --prefix "$work/usr" >"$work/log" 2>&1 ||
  fail "DESTDIR cmake --install: $(cat "$work/log")"
[ ! -e "$work/usr" ] || fail "DESTDIR was ignored: files went to $work/usr"
check_tree "$work/stage$work/usr"
echo "installed under DESTDIR: ok"
