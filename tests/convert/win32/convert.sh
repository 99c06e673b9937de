#!/usr/bin/env bash
# tintwell-convert.exe: what the exe is for a clean Windows, and under Wine
# what a Windows user sees. A few conversions, each read back; names no
# code page holds; a loss refused; standard input and output; the JSON;
# lines ending in CR LF; lost output as exit status 2.
# Usage: convert.sh CONVERTER_EXE VERSION
source "$(dirname "$0")/../../support/win32/harness.sh"
source "$(dirname "$0")/../../support/win32/exe_checks.sh"
converter=$(realpath "$1")
version=${2:?usage: convert.sh CONVERTER_EXE VERSION}
# The exe itself, as tintwell-check.exe is; and the output is renamed into
# place by the handle of the folder held, never by a path.
begin_console_exe_test convert "$converter" "$version" cmp python3
pe_check "no file moved or removed by path" lacks '^kernel32\.dll (MoveFileW|MoveFileExW|DeleteFileW)$' \
  "$PE/imports.txt"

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

# Runs the converter in the files' folder; as run_console_exe says, with OUT_TO.
convert() { run_console_exe "$converter" "$files" "$@"; }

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
