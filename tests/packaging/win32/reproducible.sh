#!/usr/bin/env bash
# Two copies of the source tree in folders of different lengths, each built at
# its own time: the exe, the installer and the zip come out byte for byte the
# same. Usage: reproducible.sh SOURCE_DIR
source "$(dirname "$0")/../../support/win32/harness.sh"
source_dir=$(realpath "$1")
need_tools git tar cmp sed cmake x86_64-w64-mingw32-g++-posix wixl msibuild msiinfo zip zipinfo unzip \
  rsvg-convert icotool
# wixl runs with the clock frozen by libfaketime, as packaging/windows/package.cmake finds it.
compgen -G '/usr/lib/*/faketime/libfaketime.so.1' >/dev/null || compgen -G '/usr/lib/faketime/libfaketime.so.1' >/dev/null ||
  missing_prerequisite "no libfaketime.so.1 (Debian: libfaketime); scripts/test installs it"
make_work_dir reproducible

# The copies have no history of their own, so the commit time comes from here.
if ! SOURCE_DATE_EPOCH=$(source_date_epoch "$source_dir"); then
  missing_prerequisite "$source_dir is not a git checkout, so it has no commit time"
  exit "$SKIP_CODE"
fi
export SOURCE_DATE_EPOCH
artefacts=(app/tintwell.exe package/tintwell-*-x64.msi package/tintwell-*-win64.zip)
trees=("$WORK/one/src" "$WORK/a-second-and-longer-folder/tintwell-source")
for tree in "${trees[@]}"; do
  mkdir -p "$tree"
  # The working tree's files as they are, tracked or new, without build folders.
  (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
    tar --null --ignore-failed-read -T - -cf -) | tar -xf - -C "$tree"
  start=$SECONDS
  cmake -S "$tree" -B "$tree/build" -DCMAKE_TOOLCHAIN_FILE="$tree/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >"$WORK/configure.log" 2>&1 ||
    { tail -n 20 "$WORK/configure.log" >&2; fail "configuring $tree"; }
  cmake --build "$tree/build" -j 4 --target tintwell tintwell_msi tintwell_zip >"$WORK/build.log" 2>&1 ||
    { tail -n 20 "$WORK/build.log" >&2; fail "building $tree"; }
  echo "built $tree in $((SECONDS - start)) s"
done

different=0
for artefact in "${artefacts[@]}"; do
  first=$(echo "${trees[0]}"/build/$artefact) second=$(echo "${trees[1]}"/build/$artefact)
  [ -f "$first" ] && [ -f "$second" ] || fail "$artefact was not built"
  if cmp -s "$first" "$second"; then
    echo "ok: $(basename "$first") ($(stat -c %s "$first") bytes) is the same in both"
  else
    echo "FAIL: $(basename "$first") differs in $(cmp -l "$first" "$second" | wc -l) bytes" >&2
    different=$((different + 1))
  fi
done

# Same bytes could still carry the build's time or owner: the archives carry the commit's time only.
zip=$(echo "${trees[0]}"/build/package/tintwell-*-win64.zip)
members=$(zipinfo -1 "$zip" | tr '\n' ' ')
[ "$members" = "LICENSE.txt README.txt tintwell-check.exe tintwell-convert.exe tintwell.exe " ] ||
  fail "the zip holds $members"
# The users' guide and the licence, kept with LFs, go out with CR LF line ends.
for text in packaging/windows/README.txt:README.txt LICENSE:LICENSE.txt; do
  source_text=${text%%:*} member=${text#*:}
  sed 's/$/\r/' "$source_dir/$source_text" >"$WORK/$member.crlf"
  unzip -p "$zip" "$member" >"$WORK/$member.zipped" || fail "cannot read $member from the zip"
  cmp -s "$WORK/$member.crlf" "$WORK/$member.zipped" || fail "the zip's $member is not $source_text with CR LF line ends"
done
times=$(TZ=UTC zipinfo -T -l "$zip" | awk '/^-/ { print $8 }' | sort -u)
# DOS times count in steps of 2 s; zip rounds up.
[ "$times" = "$(TZ=UTC date -d "@$(((SOURCE_DATE_EPOCH + 1) / 2 * 2))" +%Y%m%d.%H%M%S)" ] || fail "zip member times $times"
extra=$(zipinfo -v "$zip" | grep -E 'length of extra field: [1-9]' || true)
[ -z "$extra" ] || fail "zip members carry extra fields (times, owners): $extra"
msi=$(echo "${trees[0]}"/build/package/tintwell-*-x64.msi)
created=$(msiinfo suminfo "$msi" | sed -n 's/^Created: //p')
[ "$(date -d "$created" +%s)" -eq "$SOURCE_DATE_EPOCH" ] || fail "the installer was made at $created"
echo "ok: zip members $members at $times UTC, no extra fields, README.txt and LICENSE.txt with CR LF; installer made at $created"

[ "$different" -eq 0 ] || fail "$different artefact(s) differ between the two builds; see $WORK"
