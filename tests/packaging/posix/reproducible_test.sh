#!/usr/bin/env bash
# Builds the .deb twice from copies of the working tree in two folders of
# different paths, both at the commit's time, and checks that the program
# and the package come out byte for byte the same.
#   bash reproducible_test.sh SOURCE_DIR VERSION
# Exits 77 (skipped) when a tool is missing, unless CI=true.
source "$(dirname "$0")/package_support.sh"
source_dir=$1 version=$2
need_tools git cmake dpkg dpkg-deb dpkg-shlibdeps file rsvg-convert
need_checkout "$source_dir"

first=$WORK/a/src second=$WORK/other-build-folder/tintwell-$version
copy_sources "$source_dir" "$first"
copy_sources "$source_dir" "$second"
# The second checkout's files are newer, as in a clone made later.
find "$second" -exec touch {} +
for tree in "$first" "$second"; do build_package "$tree" "$source_dir"; done

deb=dist/tintwell_${version}_$(dpkg --print-architecture).deb
cmp "$first/build-pkg/app/tintwell" "$second/build-pkg/app/tintwell" || fail "tintwell differs between the builds"
if ! cmp "$first/$deb" "$second/$deb"; then
  dpkg-deb --contents "$first/$deb" >"$WORK/first-contents"
  dpkg-deb --contents "$second/$deb" >"$WORK/second-contents"
  same_lines "the .deb differs between the builds; its contents" "$WORK/first-contents" "$WORK/second-contents"
  fail "the .deb differs between the builds, though it holds the same files, sizes and times"
fi
echo "tintwell ($(stat -c %s "$first/build-pkg/app/tintwell") bytes) and $(basename "$deb") ($(stat -c %s "$first/$deb") bytes): the same from both folders"
