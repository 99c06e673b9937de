#!/usr/bin/env bash
# Installs the build into a prefix, and into a DESTDIR staging tree, under a
# temporary folder; checks that the runtime files are there, that the
# installed program runs, and that the runtime component holds exactly them.
#   bash install_test.sh CMAKE BUILD_DIR SOURCE_DIR icons|no-icons GZIP_SUFFIX
set -euo pipefail
cmake=$1 build=$2 source_dir=$3 icons=$4 gz=${5:-}

source "$(dirname "${BASH_SOURCE[0]}")/../../support/shell_support.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/tintwell-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

id=org.tintwell.Tintwell
runtime_files=(bin/tintwell bin/tintwell-check bin/tintwell-convert share/applications/$id.desktop share/icons/hicolor/scalable/apps/$id.svg
  share/metainfo/$id.metainfo.xml share/man/man1/tintwell.1$gz share/man/man1/tintwell-check.1$gz share/man/man1/tintwell-convert.1$gz
  share/doc/tintwell/copyright share/doc/tintwell/changelog$gz)
if [ "$icons" = icons ]; then
  for size in 16 32 48 64 128 256; do runtime_files+=("share/icons/hicolor/${size}x$size/apps/$id.png"); done
fi

# Checks the tree installed under $1.
check_tree() {
  local root=$1 file
  [ -f "$root/bin/tintwell" ] && [ -x "$root/bin/tintwell" ] || fail "no executable $root/bin/tintwell"
  for file in "${runtime_files[@]}"; do
    [ -f "$root/$file" ] && [ -s "$root/$file" ] || fail "no $file under $root"
  done
  cmp -s "$root/share/applications/$id.desktop" "$source_dir/packaging/linux/$id.desktop" ||
    fail "the installed desktop entry differs from the source"
  cmp -s "$root/share/icons/hicolor/scalable/apps/$id.svg" "$source_dir/data/$id.svg" ||
    fail "the installed scalable icon differs from the source"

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

# The package is made of the runtime component: it must hold these files and no others.
"$cmake" --install "$build" --prefix "$work/runtime" --component tintwell_runtime >"$work/log" 2>&1 ||
  fail "cmake --install --component tintwell_runtime: $(cat "$work/log")"
printf '%s\n' "${runtime_files[@]}" | LC_ALL=C sort >"$work/expected-files"
(cd "$work/runtime" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort) >"$work/installed-files"
same_lines "the runtime component's files" "$work/expected-files" "$work/installed-files"
echo "runtime component: the ${#runtime_files[@]} expected files"
