#!/usr/bin/env bash
# tintwell-check.exe: what the exe is, and under Wine what a
# Windows user sees. One line per file ending in CR LF, with the reason's
# numbers and what a refused file looks like instead; warnings; names that
# no code page holds, judged as themselves; * and ? expanded; the JSON;
# standard input; lost output as exit status 2; --list writing the listing
# with its CR LF line ends untouched; usage errors.
# Usage: checker.sh CHECKER_EXE VERSION
source "$(dirname "$0")/../../support/win32/harness.sh"
source "$(dirname "$0")/../../support/win32/exe_checks.sh"
checker=$(realpath "$1")
version=${2:?usage: checker.sh CHECKER_EXE VERSION}
# The exe itself, as tintwell-convert.exe is; and it finds a wildcard's
# matches through the wide call.
begin_console_exe_test checker "$checker" "$version" cmp python3
pe_check "FindFirstFileExW from kernel32" has '^kernel32\.dll FindFirstFileExW$' "$PE/imports.txt"

files=$WORK/files
mkdir -p "$files"
expected_palette >"$files/good.pal"
expected_listing >"$WORK/expected.txt"
printf 'RIFX' >"$files/bad.pal"
# The version spoilt: 0x0200 in place of 0x0300.
expected_palette | sed '1s/^\(.\{21\}\)\x03/\1\x02/' >"$files/version.pal"
cmp -s "$files/good.pal" "$files/version.pal" && fail "the version was not spoilt"

# A palette of ENTRIES greys whose count field says COUNT, every entry's
# flags FLAGS, BEYOND bytes after the RIFF payload and a RIFF size of RIFF.
# Usage: palette_file ENTRIES [COUNT [FLAGS [BEYOND [RIFF]]]]
palette_file() {
  local entries=$1 count=${2:-$1} flags=${3:-0} beyond=${4:-0} riff=${5:-} data i
  data=$((4 + 4 * entries))
  printf RIFF
  le32 "${riff:-$((data + 12))}"
  printf 'PAL data'
  le32 "$data"
  bytes 0x00 0x03 $((count & 255)) $((count >> 8))
  for ((i = 0; i < entries; i++)); do bytes "$i" "$i" "$i" "$flags"; done
  for ((i = 0; i < beyond; i++)); do bytes 0; done
}

# Runs the checker in the folder $CWD (the files, by default); as
# run_console_exe says, with OUT_TO.
CWD=$files
check() { run_console_exe "$checker" "$CWD" "$@"; }

# Every line of the file ends in CR LF, and there is no other line end.
crlf_only() {
  local lines crlf
  lines=$(tr -cd '\n' <"$1" | wc -c)
  crlf=$(grep -c $'\r$' "$1" || true)
  [ "$lines" -gt 0 ] && [ "$lines" -eq "$crlf" ] && [ "$(tr -cd '\r' <"$1" | wc -c)" -eq "$lines" ]
}

check good.pal bad.pal version.pal missing.pal
[ "$CODE" -eq 1 ] || problem "exit code $CODE for a refused file"
expected="good.pal: ok, 256 colours
bad.pal: refused: not-riff: the file does not begin with \"RIFF\"; it looks like a RIFX file, a RIFF file with big-endian numbers
version.pal: refused: wrong-version: the palette version is not 0x0300: it is 0x0200
missing.pal: refused: unreadable: the file cannot be read: "
# The last line ends in the system's own words for a missing file.
[[ $OUT == "$expected"?* && $OUT != *$'\n'*$'\n'*$'\n'*$'\n'* ]] || problem "the verdicts were:
$OUT"
crlf_only "$RAW_OUT" || problem "the verdicts do not all end in CR LF: $(od -c "$RAW_OUT" | head -n 5)"
echo "four files, four verdicts in order, each ending in CR LF, exit code 1"

check good.pal good.pal
[ "$CODE" -eq 0 ] || problem "exit code $CODE when every file passed"

# Each neighbour, refusal with its numbers, and warning: NAME, then its bytes
# come from the function make_NAME, and the verdict that follows "NAME: ".
make_jasc() {
  local i
  printf 'JASC-PAL\r\n0100\r\n16\r\n'
  for ((i = 0; i < 16; i++)); do printf '%d %d %d\r\n' "$i" "$i" "$i"; done
}
make_gimp() { printf 'GIMP Palette\nName: Greys\n#\n  0   0   0\tBlack\n'; }
make_act() { head -c 768 /dev/zero | tr '\0' '\7'; }
make_aco() {
  bytes 0 1 0 3
  local i
  for ((i = 0; i < 3; i++)); do bytes 0 0 0 "$i" 0 0 0 0 0 0; done
}
make_ase() { printf 'ASEF\0\1\0\0\0\0\0\0'; }
riff_with() {  # ID FORM CHUNK: its sizes right, 16 bytes in the chunk
  printf '%s' "$1"
  if [ "$1" = RIFX ]; then bytes 0 0 0 28; else le32 28; fi
  printf '%s%s' "$2" "$3"
  if [ "$1" = RIFX ]; then bytes 0 0 0 16; else le32 16; fi
  printf 'AAAAAAAAAAAAAAAA'
}
make_rifx() { riff_with RIFX 'PAL ' data; }
make_wave() { riff_with RIFF WAVE 'fmt '; }
make_list() { riff_with RIFF 'PAL ' LIST; }
make_count() { palette_file 16 15; }
make_whole() { palette_file 16 16 0 0 88; }
make_one() { palette_file 1; }
make_flags() { palette_file 4 4 1; }
make_beyond() { palette_file 4 4 0 3; }
not_riff='refused: not-riff: the file does not begin with "RIFF"; '
cases=(
  jasc "${not_riff}it is a sound JASC-PAL palette of 16 colours, which tintwell-convert makes a RIFF palette of"
  gimp "${not_riff}it is a sound GIMP palette of 1 colour, which tintwell-convert makes a RIFF palette of"
  act "${not_riff}it is a sound Adobe colour table of 256 colours, which tintwell-convert makes a RIFF palette of"
  aco "${not_riff}it looks like an Adobe swatch file (.aco) of 3 colours"
  ase "${not_riff}it looks like an Adobe swatch exchange file (.ase)"
  rifx "${not_riff}it looks like a RIFX file, a RIFF file with big-endian numbers, of form \"PAL \""
  wave 'refused: not-palette: the RIFF form type is not "PAL ": it is "WAVE"; it looks like WAVE audio'
  list 'refused: no-data-chunk: the form type is not followed by the "data" chunk: the first chunk is "LIST"; it looks like a RIFF palette with details about the file (a LIST chunk) before its data'
  count 'refused: count-mismatch: the entry count does not match the size of the data chunk: the count field says 15, the data chunk holds 16 entries'
  whole 'refused: truncated: the file ends before its RIFF size or its data chunk says: with its RIFF size the file claims 96 bytes, 88 are present; the palette record itself is whole'
  one 'ok, 1 colour; warning: few-entries: it has 1 entry, which some programs refuse or drop'
  flags 'ok, 4 colours; warning: flags-set: 4 entries have flags set: 4 PC_RESERVED (1), which are colours all the same'
  beyond 'ok, 4 colours; warning: trailing-data: 3 bytes follow the data chunk, which some programs read as more colours'
)
for ((c = 0; c < ${#cases[@]}; c += 2)); do
  name=${cases[c]} verdict=${cases[c + 1]}
  "make_$name" >"$files/$name.pal"
  check "$name.pal"
  want=1
  [[ $verdict == ok* ]] && want=0
  [ "$OUT" = "$name.pal: $verdict" ] || problem "$name.pal: the verdict was: $OUT"
  [ "$CODE" -eq "$want" ] || problem "$name.pal: exit code $CODE, not $want"
done
echo "$((${#cases[@]} / 2)) neighbours, refusals and warnings, each with its verdict"

# Names no ANSI code page holds are judged as themselves: the bad "ł.pal"
# beside the good "l.pal" it used to be mapped to, a Cyrillic name, and
# full-width dashes that are a file's name, not an option.
make_jasc >"$files/ł.pal"
expected_palette >"$files/l.pal"
expected_palette >"$files/ы.pal"
expected_palette >"$files/x＼y.pal"
check ł.pal l.pal ы.pal x＼y.pal －－list
expected="ł.pal: ${not_riff}it is a sound JASC-PAL palette of 16 colours, which tintwell-convert makes a RIFF palette of
l.pal: ok, 256 colours
ы.pal: ok, 256 colours
x＼y.pal: ok, 256 colours
－－list: refused: unreadable: the file cannot be read: "
[[ $OUT == "$expected"?* && $OUT != *$'\n'*$'\n'*$'\n'*$'\n'*$'\n'* ]] || problem "the names' verdicts were:
$OUT"
[ "$CODE" -eq 1 ] || problem "exit code $CODE for the names"
echo "ł.pal, l.pal, ы.pal, x＼y.pal and －－list judged as themselves"

# Wildcards, expanded by the exe in the order a folder listing shows them,
# whatever the case; the folder given is kept; no match is the name itself.
wild=$files/wild
mkdir -p "$wild"
expected_palette >"$wild/b.pal"
expected_palette >"$wild/A.pal"
make_gimp >"$wild/c.pal"
printf 'not a palette' >"$wild/notes.txt"
CWD=$files
check 'wild\*.pal'
expected="wild\\A.pal: ok, 256 colours
wild\\b.pal: ok, 256 colours
wild\\c.pal: ${not_riff}it is a sound GIMP palette of 1 colour, which tintwell-convert makes a RIFF palette of"
[ "$OUT" = "$expected" ] || problem "wild\\*.pal gave:
$OUT"
[ "$CODE" -eq 1 ] || problem "exit code $CODE for wild\\*.pal"
CWD=$wild
check '?.pal'
[ "$(cut -d: -f1 <<<"$OUT" | tr '\n' ' ')" = "A.pal b.pal c.pal " ] || problem "?.pal gave:
$OUT"
check '*.none'
[[ $OUT == "*.none: refused: unreadable: the file cannot be read: "?* ]] || problem "*.none gave: $OUT"
[ "$CODE" -eq 1 ] || problem "exit code $CODE for a wildcard that matches nothing"
check --list 'A*'
cmp -s "$RAW_OUT" "$WORK/expected.txt" || problem "--list A* did not list A.pal"
check --list '*.pal'
[ "$CODE" -eq 2 ] || problem "--list of three files exited $CODE"
[[ $ERR == "tintwell-check: --list takes one file, and *.pal matches 3"$'\n'"usage: "* ]] ||
  problem "--list of three files said: $ERR"
CWD=$files
echo "wildcards expanded and sorted; no match refused as given; --list of a wildcard"

# Matches whose names end in a dot or a blank, which a plain path loses:
# each is checked as itself, not as "tail" beside it, and shown as found.
odd=$files/odd
mkdir -p "$odd"
expected_palette >"$odd/tail."
expected_palette >"$odd/sp "
make_gimp >"$odd/tail"
check 'odd\*'
expected="odd\\sp : ok, 256 colours
odd\\tail: ${not_riff}it is a sound GIMP palette of 1 colour, which tintwell-convert makes a RIFF palette of
odd\\tail.: ok, 256 colours"
[ "$OUT" = "$expected" ] || problem "odd\\* gave:
$OUT"
echo "names ending in a dot or a blank checked as themselves"

# The JSON, read by a JSON parser: names as themselves, fields in order.
check --json good.pal ł.pal ы.pal one.pal
[ "$CODE" -eq 1 ] || problem "--json exited $CODE"
json=$(python3 -c '
import json, sys
doc = json.loads(open(sys.argv[1], "rb").read().decode("utf-8"))
for item in doc:
    assert list(item) == ["file", "ok", "colours", "reason", "message", "warnings", "format", "sound",
                          "format_colours", "facts"], list(item)
    assert list(item["facts"]) == ["file_size", "riff_size", "data_size", "count_field", "entries",
                                   "trailing_bytes"], item["facts"]
    print(item["file"], item["ok"], item["colours"], item["reason"], item["format"], item["sound"],
          item["format_colours"], [w["code"] for w in item["warnings"]])
' "$RAW_OUT") || problem "the JSON did not parse: $(cat "$RAW_OUT")"
expected="good.pal True 256 None None None None []
ł.pal False None not-riff jasc-pal True 16 []
ы.pal True 256 None None None None []
one.pal True 1 None None None None ['few-entries']"
[ "$json" = "$expected" ] || problem "the JSON read as:
$json"
crlf_only "$RAW_OUT" || problem "the JSON's lines do not all end in CR LF"
echo "the JSON parses, names and fields as expected"

# What other programs show, after each verdict, and in the JSON; a sound
# JASC-PAL palette said to be one. The exit status is the verdicts'.
make_jasc_sound() { printf 'JASC-PAL\r\n0100\r\n2\r\n255 0 0\r\n0 0 255\r\n'; }
make_jasc_sound >"$files/jasc.pal"
check --readers good.pal jasc.pal
[ "$CODE" -eq 1 ] || problem "--readers exited $CODE"
expected="good.pal: ok, 256 colours; warning: misread: GIMP 2.10-3.0 shows 255 colours, Krita 5 shows 1 colour
  GIMP 2.10-3.0: 255 colours, entry 0 lost, the rest one index low
  Krita 5: 1 colour (the count read big-endian)
  GrafX2 2.8: same 256 colours
  AnyPalette.js 0.6-0.7: same 256 colours
  PixiEditor: same 256 colours
  Aseprite 1.3: refused (reads .pal as JASC-PAL)
  Cyotek palette library: same 256 colours
jasc.pal: ${not_riff}it is a sound JASC-PAL palette of 2 colours, which tintwell-convert makes a RIFF palette of"
[ "$OUT" = "$expected" ] || problem "--readers gave:
$OUT"
crlf_only "$RAW_OUT" || problem "the --readers lines do not all end in CR LF"
check --json --readers good.pal jasc.pal
json=$(python3 -c '
import json, sys
doc = json.loads(open(sys.argv[1], "rb").read().decode("utf-8"))
for item in doc:
    print(item["file"], item["sound"], item["format_colours"],
          [(r["reader"], r["taken"], r["colours"], r["first_difference"]) for r in item["readers"]])
' "$RAW_OUT") || problem "the --readers JSON did not parse: $(cat "$RAW_OUT")"
expected="good.pal None None [('GIMP', 'taken', 255, 0), ('Krita', 'taken', 1, None), ('GrafX2', 'taken', 256, None), ('AnyPalette.js', 'taken', 256, None), ('PixiEditor', 'taken', 256, None), ('Aseprite', 'refused', None, None), ('Cyotek palette library', 'taken', 256, None)]
jasc.pal True 2 []"
[ "$json" = "$expected" ] || problem "the --readers JSON read as:
$json"
echo "--readers lines and JSON, the misread warning, a sound JASC-PAL palette"

# Standard input for "-", and options after the files.
CODE=0
(cd "$files" && timeout 120 wine "$checker" - <good.pal >"$WORK/out" 2>"$WORK/err") || CODE=$?
[ "$(tr -d '\r' <"$WORK/out")" = "-: ok, 256 colours" ] && [ "$CODE" -eq 0 ] ||
  problem "- read from good.pal gave ($CODE): $(cat "$WORK/out")"
check good.pal --list
cmp -s "$RAW_OUT" "$WORK/expected.txt" || problem "good.pal --list did not write the listing"
check -V
[ "$OUT" = "tintwell-check $version" ] || problem "-V printed: $OUT"
echo "standard input, options after the files, -V"

check --list good.pal
[ "$CODE" -eq 0 ] || problem "--list exited $CODE"
cmp "$RAW_OUT" "$WORK/expected.txt" || problem "--list did not write the listing byte for byte"
echo "--list wrote the listing byte for byte, CR LF included"

check --list version.pal
[ "$CODE" -eq 1 ] || problem "--list of a refused file exited $CODE"
[ ! -s "$RAW_OUT" ] || problem "--list of a refused file wrote to stdout"
[ "$ERR" = "version.pal: refused: wrong-version: the palette version is not 0x0300: it is 0x0200" ] ||
  problem "--list of a refused file said: $ERR"

check --frobnicate good.pal
[ "$CODE" -eq 2 ] || problem "an unknown option gave exit code $CODE"
[ "$ERR" = "tintwell-check: unknown option --frobnicate
usage: tintwell-check [--list | [--json] [--readers]] [--] FILE...
Try 'tintwell-check --help' for more information." ] || problem "the usage error said: $ERR"
echo "refused --list and a usage error: exit codes 1 and 2"

# Output that cannot be written is an error, for everything written there.
for OUT_TO in full closed; do
  for args in "good.pal" "bad.pal" "--list good.pal" "--json good.pal" "--help" "-h" "--version" "-V"; do
    # shellcheck disable=SC2086 # the words of $args are the arguments
    check $args
    [ "$CODE" -eq 2 ] || problem "$args to a $OUT_TO stdout exited $CODE"
    [[ $ERR == "tintwell-check: could not write to standard output: "?* && $ERR != *$'\n'* ]] ||
      problem "$args to a $OUT_TO stdout said: $ERR"
  done
done
OUT_TO=
echo "lost output exits 2 with one line, to a full disk and to a closed stdout"

check_problems "in the checker under Wine; see $WORK"
