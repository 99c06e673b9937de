#!/usr/bin/env bash
# Counts, under callgrind, the instructions of tintwell-check and of the C
# floor (bench/checker_floor.c: the same system calls, the checks and a
# line per file, no more) on 10,000 small palette files and on 1,000 files
# of 65,535 entries, of tintwell-check --readers on the small files against
# the checker without it, and of tintwell-check --version, its start-up,
# against tintwell's whole run counted as bench/run.sh counts it. Prints the
# counts and the ratios.
#
#   bash bench/checker_run.sh [--max-ratio R] [--max-ratio-small R2] [--max-readers-ratio R3]
#                             [--start-within-run] path/to/tintwell-check [path/to/tintwell]
#
# With --max-ratio the script fails when the checker costs more than R
# times the floor on the large files, and on the small ones too unless
# --max-ratio-small gives them R2; with --max-readers-ratio when --readers
# costs more than R3 times the plain check on the small files; with
# --start-within-run when --version costs more than tintwell's whole run
# (which needs the second path). Without valgrind it exits 77 (skipped),
# or fails when CI=true.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

max_ratio=
max_ratio_small=
max_readers_ratio=
start_within_run=
while [ $# -gt 0 ]; do
  case $1 in
    --max-ratio) max_ratio=$2; shift 2 ;;
    --max-ratio-small) max_ratio_small=$2; shift 2 ;;
    --max-readers-ratio) max_readers_ratio=$2; shift 2 ;;
    --start-within-run) start_within_run=1; shift ;;
    -h | --help) sed -n '2,21s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) break ;;
  esac
done
checker=$(realpath "${1:-$here/../build/checker/tintwell-check}")
tintwell=${2:+$(realpath "$2")}

source "$here/../scripts/common.sh"
FAIL_CONTEXT="checker bench"

[ -x "$checker" ] || fail "no checker at $checker; build the ci preset first"
[ -z "$start_within_run" ] || [ -x "$tintwell" ] || fail "--start-within-run needs the path of tintwell"
valgrind=$(command -v valgrind) || missing_prerequisite "valgrind is missing (Debian: apt-get install valgrind)"
cc=${CC:-cc}
command -v "$cc" >/dev/null || fail "no C compiler '$cc' to build the floor"

work=$(mktemp -d "${TMPDIR:-/tmp}/tintwell-checker-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Built as the programs are (cmake/build-flags-posix.cmake, the ci preset's
# optimisation): a fair floor pays for the same hardening.
"$cc" -O2 -std=c11 -fstack-protector-strong -fstack-clash-protection -fcf-protection -Wformat \
  -Werror=format-security -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fPIE -pie -Wl,-z,relro -Wl,-z,now \
  -o "$work/floor" "$here/checker_floor.c"

# A palette file of $1 black entries.
le32() {
  local v=$1
  printf "\\$(printf %03o $((v & 255)))\\$(printf %03o $((v >> 8 & 255)))"
  printf "\\$(printf %03o $((v >> 16 & 255)))\\$(printf %03o $((v >> 24 & 255)))"
}
palette() {
  local entries=$1 data=$((4 + 4 * $1))
  printf RIFF
  le32 $((data + 12))
  printf 'PAL data'
  le32 "$data"
  printf '\0\3'
  printf "\\$(printf %03o $((entries & 255)))\\$(printf %03o $((entries >> 8)))"
  head -c $((4 * entries)) /dev/zero
}
palette 16 >"$work/small.pal"
palette 65535 >"$work/large.pal"

# Prints the instructions of one run, in $work, of "$@" as the command;
# its output goes to $work/$name.out.
count() {
  local name=$1
  shift
  (cd "$work" && env -i "$valgrind" --tool=callgrind --callgrind-out-file="$work/$name.callgrind" \
    --log-file="$work/$name.log" "$@" >"$work/$name.out" 2>"$work/$name.err") ||
    fail "$name exited $? under valgrind: $(cat "$work/$name.err")"
  local collected
  collected=$(sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p' "$work/$name.log")
  [ -n "$collected" ] || fail "no instruction count in callgrind's log for $name"
  echo "$collected"
}

# The same name again and again: each is opened and read afresh.
files() {
  local i
  for ((i = 0; i < $1; i++)); do echo "$2"; done
}
mapfile -t small < <(files 10000 small.pal)
mapfile -t large < <(files 1000 large.pal)

ratio() { awk -v p="$1" -v f="$2" 'BEGIN { printf "%.3f", p / f }'; }
status=0
for set in small large; do
  declare -n names=$set
  floor=$(count "floor-$set" "$work/floor" "${names[@]}")
  checked=$(count "checker-$set" "$checker" "${names[@]}")
  # The comparison is fair only when both said the same.
  cmp -s "$work/floor-$set.out" "$work/checker-$set.out" ||
    fail "the checker's lines on the $set files differ from the floor's: $(diff "$work/floor-$set.out" \
      "$work/checker-$set.out" | head -n 4)"
  printf '%-6s floor:     %12d instructions\n' "$set" "$floor"
  printf '%-6s checker:   %12d instructions, %s times the floor\n' "$set" "$checked" "$(ratio "$checked" "$floor")"
  budget=$max_ratio
  [ "$set" = large ] || budget=${max_ratio_small:-$max_ratio}
  if [ -n "$budget" ] && awk -v p="$checked" -v f="$floor" -v m="$budget" 'BEGIN { exit !(p > m * f) }'; then
    echo "FAIL: on the $set files the checker costs $(ratio "$checked" "$floor") times the floor, over $budget" >&2
    status=1
  fi
done

# --readers on the same small files: a line a program under each verdict.
plain=$(count "plain-small" "$checker" "${small[@]}")
readers=$(count "readers-small" "$checker" --readers "${small[@]}")
[ "$(grep -c '^  ' "$work/readers-small.out")" -gt 0 ] || fail "--readers wrote no program's line"
printf 'small  --readers:  %12d instructions, %s times the plain check\n' "$readers" "$(ratio "$readers" "$plain")"
if [ -n "$max_readers_ratio" ] &&
  awk -v p="$readers" -v f="$plain" -v m="$max_readers_ratio" 'BEGIN { exit !(p > m * f) }'; then
  echo "FAIL: --readers costs $(ratio "$readers" "$plain") times the plain check, over $max_readers_ratio" >&2
  status=1
fi

start=$(count version "$checker" --version)
printf 'start:  --version: %12d instructions\n' "$start"
if [ -n "$tintwell" ]; then
  mkdir -p "$work/home/Desktop"
  run=$(cd "$work" && env -i HOME="$work/home" "$valgrind" --tool=callgrind \
    --callgrind-out-file="$work/tintwell.callgrind" --log-file="$work/tintwell.log" "$tintwell" &&
    sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p' "$work/tintwell.log")
  [ -n "$run" ] || fail "no instruction count for tintwell's run"
  printf 'tintwell, its whole run: %6d instructions\n' "$run"
  if [ -n "$start_within_run" ] && [ "$start" -gt "$run" ]; then
    echo "FAIL: tintwell-check --version costs $start instructions, more than tintwell's whole run ($run)" >&2
    status=1
  fi
fi
exit "$status"
