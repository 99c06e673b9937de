#!/usr/bin/env bash
# tintwell-check.exe under Wine: one line per file with its verdict, exit 1
# when any is refused, a usage error 2, and --list writing the listing with
# its CR LF line ends untouched. Usage: checker.sh CHECKER_EXE
source "$(dirname "$0")/harness.sh"
checker=$(realpath "$1")
begin_wine_test checker cmp

files=$WORK/files
mkdir -p "$files"
expected_palette >"$files/good.pal"
expected_listing >"$WORK/expected.txt"
printf 'RIFX' >"$files/bad.pal"
# The version spoilt: 0x0200 in place of 0x0300.
expected_palette | sed '1s/^\(.\{21\}\)\x03/\1\x02/' >"$files/version.pal"
cmp -s "$files/good.pal" "$files/version.pal" && fail "the version was not spoilt"

# Runs the checker in the files' folder; sets CODE, OUT and ERR.
check() {
  run_wine "$WORK/out" "$WORK/err" env -C "$files" timeout 120 wine "$checker" "$@"
  CODE=$WINE_CODE
  [ "$CODE" -ne 124 ] || fail "the checker did not end within 120 s"
  OUT=$(tr -d '\r' <"$WORK/out")
  ERR=$(tr -d '\r' <"$WORK/err")
}

check good.pal bad.pal version.pal missing.pal
[ "$CODE" -eq 1 ] || fail "exit code $CODE for a refused file"
expected="good.pal: ok, 256 colours
bad.pal: refused: not-riff: the file does not begin with \"RIFF\"
version.pal: refused: wrong-version: the palette version is not 0x0300
missing.pal: refused: unreadable: the file cannot be opened, or is not a regular file"
[ "$OUT" = "$expected" ] || fail "the verdicts were:
$OUT"
echo "four files, four verdicts in order, exit code 1"

check good.pal good.pal
[ "$CODE" -eq 0 ] || fail "exit code $CODE when every file passed"

check --list good.pal
[ "$CODE" -eq 0 ] || fail "--list exited $CODE"
cmp "$WORK/out" "$WORK/expected.txt" || fail "--list did not write the listing byte for byte"
echo "--list wrote the listing byte for byte, CR LF included"

check --list version.pal
[ "$CODE" -eq 1 ] || fail "--list of a refused file exited $CODE"
[ ! -s "$WORK/out" ] || fail "--list of a refused file wrote to stdout"
[ "$ERR" = "version.pal: refused: wrong-version: the palette version is not 0x0300" ] ||
  fail "--list of a refused file said: $ERR"

check --frobnicate good.pal
[ "$CODE" -eq 2 ] || fail "an unknown option gave exit code $CODE"
[[ $ERR == *"usage: tintwell-check [--list] [--] FILE..."* ]] || fail "no usage line: $ERR"
echo "refused --list and a usage error: exit codes 1 and 2"
