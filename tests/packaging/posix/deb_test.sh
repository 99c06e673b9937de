#!/usr/bin/env bash
# Builds the .deb from a copy of the working tree, checks it with lintian and
# its metadata with the validators, reads the hardening of the program in it,
# then installs it into a throwaway root with an empty dpkg database, runs the
# installed program there, purges it and checks that nothing is left.
#   bash deb_test.sh SOURCE_DIR VERSION
# Exits 77 (skipped) when a tool is missing, unless CI=true.
source "$(dirname "$0")/package_support.sh"
source_dir=$1 version=$2
# dpkg runs ldconfig and start-stop-daemon from the system folders, which an
# ordinary user's PATH on Debian leaves out.
export PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin
need_tools git cmake dpkg dpkg-deb dpkg-shlibdeps dpkg-parsechangelog file rsvg-convert lintian \
  appstreamcli desktop-file-validate man readelf
need_checkout "$source_dir"

tree=$WORK/src
copy_sources "$source_dir" "$tree"
build_package "$tree" "$source_dir"
deb=$tree/dist/tintwell_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no package at $deb: $(ls "$tree/dist")"

# Info tags stay out; every error or warning fails.
report=$(lintian --fail-on error,warning "$deb" 2>&1) || fail "lintian: $report"
echo "lintian: no errors or warnings"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = tintwell ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
# GTK is only opened for the error box, so it may only be recommended.
[[ "$(field Depends)" =~ ^libc6\ \(\>=\ [0-9.]+\)$ ]] || fail "Depends is '$(field Depends)', not just libc6"
[ "$(field Recommends)" = libgtk-3-0 ] || fail "Recommends is '$(field Recommends)'"
# The description names the dialog's title and its message as the program sets them.
program_string() { sed -n "s/^constexpr const char\* $1 = \"\(.*\)\";\$/\1/p" "$tree/app/tintwell.cpp"; }
caption=$(program_string kCaption) message=$(program_string kMessage)
[ -n "$caption" ] && [ -n "$message" ] || fail "app/tintwell.cpp sets no kCaption or kMessage to compare with"
description=$(field Description | tr -s ' \n' '  ')
[[ $description == *"titled '$caption' that shows '$message'"* ]] ||
  fail "the description should say the dialog is titled '$caption' and shows '$message'; it says: $description"

bash "$(dirname "$0")/../../app/posix/hardening_test.sh" "$tree/build-pkg/app/tintwell" "$tree"
bash "$(dirname "$0")/../../app/posix/hardening_test.sh" "$tree/build-pkg/convert/tintwell-convert" "$tree" \
  --run _ZN9converter12RunConverterERNS_6SystemE

# The throwaway root, with the files dpkg needs to start from an empty database.
root=$WORK/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
: >"$root/var/lib/dpkg/available"
dpkg_root() {
  dpkg --root="$root" --force-not-root --force-depends --log="$WORK/dpkg.log" "$@" >>"$WORK/dpkg.out" 2>&1 ||
    fail "dpkg $*: $(cat "$WORK/dpkg.out")"
}
# dpkg's own bookkeeping files come and go; everything else must be as before.
tree_list() { (cd "$root" && find . -path ./var/lib/dpkg -prune -o -print | LC_ALL=C sort); }
host_before=$(dpkg-query -W -f '${Package} ${Status}\n' tintwell 2>&1 || true)
tree_list >"$WORK/before"

dpkg_root --install "$deb"
[ "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f '${Status} ${Version}' tintwell)" = \
  "install ok installed $version" ] || fail "not installed in the root: $(cat "$WORK/dpkg.out")"

icons=usr/share/icons/hicolor
sizes=(16 32 48 64 128 256)
expected=(usr/bin/tintwell usr/bin/tintwell-check usr/bin/tintwell-convert usr/share/applications/org.tintwell.Tintwell.desktop
  usr/share/doc/tintwell/changelog.gz usr/share/doc/tintwell/copyright
  $icons/scalable/apps/org.tintwell.Tintwell.svg usr/share/man/man1/tintwell.1.gz usr/share/man/man1/tintwell-check.1.gz
  usr/share/man/man1/tintwell-convert.1.gz
  usr/share/metainfo/org.tintwell.Tintwell.metainfo.xml)
for size in "${sizes[@]}"; do expected+=("$icons/${size}x$size/apps/org.tintwell.Tintwell.png"); done
printf '%s\n' "${expected[@]}" | LC_ALL=C sort >"$WORK/expected-files"
(cd "$root" && find usr -type f -o -type l | LC_ALL=C sort) >"$WORK/installed-files"
same_lines "the installed files" "$WORK/expected-files" "$WORK/installed-files"

# Each PNG is as large as its folder says (width and height in the IHDR chunk).
for size in "${sizes[@]}"; do
  png=$root/$icons/${size}x$size/apps/org.tintwell.Tintwell.png
  read -r width height <<<"$(od -An -tu1 -j16 -N8 "$png" |
    awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }')"
  [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "$png is no PNG"
  [ "$width $height" = "$size $size" ] || fail "$png is ${width}x$height, not ${size}x$size"
done

metainfo=$root/usr/share/metainfo/org.tintwell.Tintwell.metainfo.xml
# Infos count too (a missing launchable is only one); pedantic notes do not.
for check in validate validate-tree; do
  target=$metainfo
  # The tree check also finds the desktop entry the metainfo launches.
  [ "$check" = validate-tree ] && target=$root
  report=$(appstreamcli "$check" --no-net "$target" 2>&1) || fail "appstreamcli $check: $report"
  ! grep -Eq '^[IWE]: ' <<<"$report" || fail "appstreamcli $check: $report"
done
grep -q "<release version=\"$version\" date=\"[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\"" \
  "$metainfo" || fail "the metainfo has no release $version"
report=$(desktop-file-validate "$root/usr/share/applications/org.tintwell.Tintwell.desktop" 2>&1) &&
  [ -z "$report" ] || fail "desktop-file-validate: $report"
for page in tintwell tintwell-check tintwell-convert; do
  report=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null) &&
    [ -z "$report" ] || fail "man --warnings on $page.1: $report"
done
zcat "$root/usr/share/doc/tintwell/changelog.gz" >"$WORK/changelog"
changelog_version=$(dpkg-parsechangelog -l "$WORK/changelog" -S Version)
[ "$changelog_version" = "$version" ] || fail "the changelog's version is '$changelog_version'"
echo "appstreamcli validate and validate-tree, desktop-file-validate, man --warnings, changelog: ok"

home=$WORK/home
mkdir -p "$home/Desktop"
env -i HOME="$home" PATH=/usr/bin:/bin "$root/usr/bin/tintwell" >"$WORK/run.out" 2>&1 ||
  fail "the installed program exited $?: $(cat "$WORK/run.out")"
[ ! -s "$WORK/run.out" ] || fail "the installed program printed: $(cat "$WORK/run.out")"
expected_palette >"$WORK/expected.pal"
expected_listing >"$WORK/expected.txt"
cmp "$WORK/expected.pal" "$home/Desktop/newpal.pal" || fail "newpal.pal differs"
cmp "$WORK/expected.txt" "$home/Desktop/result.txt" || fail "result.txt differs"
[ "$(ls -A "$home/Desktop" | tr '\n' ' ')" = "newpal.pal result.txt " ] ||
  fail "the desktop holds: $(ls -A "$home/Desktop")"
echo "installed program: exit 0, newpal.pal and result.txt as expected"

dpkg_root --purge tintwell
tree_list >"$WORK/after"
diff "$WORK/before" "$WORK/after" >"$WORK/left.diff" || fail "left behind in the root: $(cat "$WORK/left.diff")"
[ -z "$(dpkg-query --admindir="$root/var/lib/dpkg" -W tintwell 2>/dev/null)" ] || fail "dpkg still lists tintwell"
compgen -G "$root/var/lib/dpkg/info/tintwell.*" >/dev/null && fail "dpkg's info files for tintwell remain"
[ "$(dpkg-query -W -f '${Package} ${Status}\n' tintwell 2>&1 || true)" = "$host_before" ] ||
  fail "the machine's own dpkg database changed"
echo "purged: nothing left in the root"
