#!/usr/bin/env bash
# tintwell-convert.exe: what the exe is for a clean Windows, and under Wine
# what a Windows user sees. A few conversions, each read back; names no
# code page holds; a loss refused; standard input and output; the JSON;
# lines ending in CR LF; lost output as exit status 2.
# Usage: convert.sh CONVERTER_EXE VERSION
source "$(dirname "$0")/../../support/win32/harness.sh"
converter=$(realpath "$1")
version=${2:?usage: convert.sh CONVERTER_EXE VERSION}
begin_wine_test convert cmp python3 od xmllint x86_64-w64-mingw32-objdump x86_64-w64-mingw32-windres

# The exe itself: a console program whose entry takes UTF-16, opening files
# through the wide calls alone, importing system DLLs only, with its
# manifest and version information, ASLR, DEP and no link time.
pe_check() {  # description, then a command that must succeed
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else problem "$what"; fi
}
has() { grep -Eq -- "$1" "$2"; }
lacks() { ! grep -Eiq -- "$1" "$2"; }
only() { ! grep -Eivq -- "$1" "$2"; }
x86_64-w64-mingw32-objdump -p "$converter" >"$WORK/headers.txt"
awk '/DLL Name:/ { dll = tolower($3); print dll > "/dev/stderr"; next }
     dll != "" && NF >= 3 && $1 ~ /^[0-9a-f]+$/ { print dll, $NF }' "$WORK/headers.txt" >"$WORK/imports.txt" 2>"$WORK/dlls.txt"
pe_check "subsystem Windows console" has '^Subsystem[[:space:]]+00000003[[:space:]]+\(Windows CUI\)' "$WORK/headers.txt"
pe_check "only system DLLs" only '^(kernel32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$' "$WORK/dlls.txt"
pe_check "arguments in UTF-16 (__wgetmainargs)" has '^msvcrt\.dll __wgetmainargs$' "$WORK/imports.txt"
for call in CreateFileW WriteConsoleW WriteFile ReadFile; do
  pe_check "$call from kernel32" has "^kernel32\\.dll $call\$" "$WORK/imports.txt"
done
pe_check "no narrow file calls" lacks '^kernel32\.dll (CreateFileA|MoveFileA|MoveFileExA|GetFileAttributesA)$' \
  "$WORK/imports.txt"
# The output is renamed into place by the handle of the folder held, never by a path.
pe_check "no file moved or removed by path" lacks '^kernel32\.dll (MoveFileW|MoveFileExW|DeleteFileW)$' \
  "$WORK/imports.txt"
x86_64-w64-mingw32-windres -i "$converter" -O rc -o "$WORK/resources.rc" || problem "the exe's resources cannot be read"
awk '/^1 24 / { inside = 1; next }
     inside && /^END/ { exit }
     inside && /^  "/ { line = substr($0, 4, length($0) - 4); gsub(/""/, "\"", line); sub(/\\n$/, "", line); print line }' \
  "$WORK/resources.rc" >"$WORK/manifest.xml"
pe_check "manifest is well-formed XML" xmllint --noout "$WORK/manifest.xml"
manifest_has() { xmllint --xpath "$1" "$WORK/manifest.xml" >/dev/null 2>&1; }
pe_check "manifest: named tintwell-convert" manifest_has \
  "/*[local-name()='assembly']/*[local-name()='assemblyIdentity'][@name='tintwell-convert']"
pe_check "manifest: asInvoker" manifest_has "//*[local-name()='requestedExecutionLevel'][@level='asInvoker']"
pe_check "manifest: UTF-8 active code page" manifest_has "//*[local-name()='activeCodePage'][normalize-space(.)='UTF-8']"
IFS=. read -r major minor patch _ <<<"$version.0.0"
pe_check "FILEVERSION $major.$minor.$patch" has "^ FILEVERSION $major, $minor, $patch, 0$" "$WORK/resources.rc"
for value in 'ProductName", "tintwell' 'FileDescription", "tintwell-convert' 'OriginalFilename", "tintwell-convert.exe' \
  "ProductVersion\", \"$version" "FileVersion\", \"$version"; do
  pe_check "version string ${value%%\"*}" has "^ +VALUE \"$value\"$" "$WORK/resources.rc"
done
awk '/^DllCharacteristics/ { inside = 1; next } inside && /^[[:space:]]+[A-Z_]+$/ { print $1; next } { inside = 0 }' \
  "$WORK/headers.txt" >"$WORK/dll_characteristics.txt"
for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
  pe_check "DllCharacteristics has $flag" has "^$flag\$" "$WORK/dll_characteristics.txt"
done
pe_offset=$(od -An -t u4 -j 60 -N 4 "$converter" | tr -d ' ')
stamp=$(od -An -t u4 -j $((pe_offset + 8)) -N 4 "$converter" | tr -d ' ')
pe_check "no link time in the COFF header (TimeDateStamp $stamp)" test "$stamp" -eq 0

files=$WORK/files
mkdir -p "$files"
# Four greys and a red, as a GIMP palette and as the RIFF palette it makes.
printf 'GIMP Palette\nName: Five\n#\n  0   0   0\n 64  64  64\n128 128 128\n255 255 255\n255   0   0\n' >"$files/five.gpl"
{
  printf RIFF
  le32 36
  printf 'PAL data'
  le32 24
  bytes 0x00 0x03 5 0
  bytes 0 0 0 0 64 64 64 0 128 128 128 0 255 255 255 0 255 0 0 0
} >"$WORK/five.pal"
printf '000000\n404040\n808080\nffffff\nff0000\n' >"$WORK/five.hex"

# Runs the converter in the files' folder with its standard output sent to
# OUT_TO (a file, by default); sets CODE, OUT (CR removed), RAW_OUT and ERR.
OUT_TO=
convert() {
  RAW_OUT=$WORK/out
  rm -f "$RAW_OUT"
  case $OUT_TO in
    full) run_wine /dev/full "$WORK/err" env -C "$files" LC_ALL=C.UTF-8 timeout 120 wine "$converter" "$@" ;;
    closed)
      WINE_CODE=0
      (cd "$files" && LC_ALL=C.UTF-8 timeout 120 wine "$converter" "$@" >&- 2>"$WORK/err") || WINE_CODE=$?
      ;;
    *) run_wine "$RAW_OUT" "$WORK/err" env -C "$files" LC_ALL=C.UTF-8 timeout 120 wine "$converter" "$@" ;;
  esac
  CODE=$WINE_CODE
  [ "$CODE" -ne 124 ] || fail "the converter did not end within 120 s"
  touch "$RAW_OUT"
  OUT=$(tr -d '\r' <"$RAW_OUT")
  ERR=$(tr -d '\r' <"$WORK/err")
}

convert five.gpl five.pal
[ "$CODE" -eq 0 ] || problem "five.gpl to five.pal exited $CODE: $OUT $ERR"
[ "$OUT" = "five.gpl -> five.pal: 5 colours; note: title: the palette's title is left out: a RIFF palette holds none" ] ||
  problem "five.gpl to five.pal said: $OUT"
cmp -s "$WORK/five.pal" "$files/five.pal" || problem "five.pal is not the RIFF palette of the five colours"
[ "$(tail -c 2 "$RAW_OUT" | od -An -c | tr -d ' ')" = '\r\n' ] || problem "the line does not end in CR LF"
convert five.pal five.hex
[ "$CODE" -eq 0 ] && cmp -s "$WORK/five.hex" "$files/five.hex" || problem "five.pal to five.hex: $CODE $OUT"
convert five.hex five.act
convert five.act back.pal
cmp -s "$WORK/five.pal" "$files/back.pal" || problem "the RIFF palette did not come back byte for byte through .hex and .act"
echo "five.gpl -> five.pal -> five.hex -> five.act -> back.pal, byte for byte"

# Names no ANSI code page holds, read and written as themselves.
cp "$files/five.gpl" "$files/ł.gpl"
convert ł.gpl ы.pal
[ "$CODE" -eq 0 ] && [ "$OUT" = "ł.gpl -> ы.pal: 5 colours; note: title: the palette's title is left out: a RIFF palette holds none" ] ||
  problem "ł.gpl to ы.pal ($CODE): $OUT"
cmp -s "$WORK/five.pal" "$files/ы.pal" || problem "ы.pal is not the RIFF palette of the five colours"
echo "ł.gpl -> ы.pal by their UTF-16 names"

# A loss refused, the old file kept; --lossy names it.
printf 'GIMP Palette\n1 2 3 red\n' >"$files/named.gpl"
printf 'old' >"$files/named.hex"
convert named.gpl named.hex
[ "$CODE" -eq 1 ] && [ "$OUT" = "named.gpl -> named.hex: refused: names: 1 colour has a name: a Lospec hex palette holds no names" ] ||
  problem "the loss ($CODE): $OUT"
[ "$(cat "$files/named.hex")" = old ] || problem "a refused conversion touched named.hex"
convert --lossy named.gpl named.hex
[ "$CODE" -eq 0 ] && [ "$(cat "$files/named.hex")" = 010203 ] || problem "--lossy ($CODE): $OUT"

# --for picks the format a program reads right where the name leaves it open.
convert --for gimp five.pal for-gimp
[ "$CODE" -eq 0 ] && [ "$OUT" = "five.pal -> for-gimp: 5 colours; note: for: gimp-palette, which GIMP 2.10-3.0 and Krita 5 read right (a RIFF palette loses its entry 0 in GIMP)" ] ||
  problem "--for gimp ($CODE): $OUT"
[ "$(head -n 2 "$files/for-gimp")" = "$(printf 'GIMP Palette\nName: for-gimp')" ] || problem "--for gimp wrote: $(head -c 80 "$files/for-gimp")"
convert --for gimp --to riff-palette five.gpl for-gimp.pal
[ "$CODE" -eq 1 ] && [ ! -e "$files/for-gimp.pal" ] || problem "--for gimp --to riff-palette ($CODE): $OUT"
echo "--for gimp writes a GIMP palette, and refuses a RIFF one"

# Standard input and output, and the JSON.
CODE=0
(cd "$files" && timeout 120 wine "$converter" --to lospec-hex - - <five.gpl >"$WORK/stdout" 2>"$WORK/stderr") || CODE=$?
[ "$CODE" -eq 0 ] && cmp -s "$WORK/five.hex" "$WORK/stdout" || problem "- to - ($CODE): $(cat "$WORK/stdout" "$WORK/stderr")"
[ "$(tr -d '\r' <"$WORK/stderr")" = "- -> -: 5 colours; note: title: the palette's title is left out: a Lospec hex palette holds none" ] ||
  problem "- to - said on stderr: $(cat "$WORK/stderr")"
convert --json ł.gpl named.act
json=$(python3 -c '
import json, sys
doc = json.loads(open(sys.argv[1], "rb").read().decode("utf-8"))
print(list(doc), doc["input"], doc["output_format"], doc["colours"], doc["ok"])
' "$RAW_OUT") || problem "the JSON did not parse: $(cat "$RAW_OUT")"
[ "$json" = "['input', 'output', 'input_format', 'output_format', 'colours', 'ok', 'reason', 'message', 'losses', 'notes', 'repairs', 'for'] ł.gpl adobe-act 5 True" ] ||
  problem "the JSON read as: $json"
echo "a loss refused and taken, standard input and output, the JSON"

# Output that cannot be written is an error.
for OUT_TO in full closed; do
  for args in "five.gpl again.pal" "--help" "-V"; do
    # shellcheck disable=SC2086 # the words of $args are the arguments
    convert $args
    [ "$CODE" -eq 2 ] || problem "$args to a $OUT_TO stdout exited $CODE"
    [[ $ERR == *"tintwell-convert: could not write to standard output: "?* ]] || problem "$args to a $OUT_TO stdout said: $ERR"
  done
done
OUT_TO=
convert -V
[ "$OUT" = "tintwell-convert $version" ] || problem "-V printed: $OUT"
echo "lost output exits 2; -V prints the version"

check_problems "in the converter under Wine; see $WORK"
