#!/usr/bin/env bash
# Counts the instructions of one tintwell run and of the floor program (the
# least a run can do) under callgrind, each writing into a fresh HOME, and
# prints both counts and their ratio.
#
#   bash bench/run.sh [--max-ratio R] [path/to/tintwell]
#
# The program defaults to build/app/tintwell. With --max-ratio the script
# fails when tintwell costs more than R times the floor. Without valgrind it
# exits 77 (skipped), or fails when CI=true.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

max_ratio=
while [ $# -gt 0 ]; do
  case $1 in
    --max-ratio) max_ratio=$2; shift 2 ;;
    -h | --help) sed -n '2,11s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) break ;;
  esac
done
tintwell=${1:-$here/../build/app/tintwell}

source "$here/../scripts/common.sh"
FAIL_CONTEXT=bench

[ -x "$tintwell" ] || fail "no program at $tintwell; build it with: cmake -B build && cmake --build build"
valgrind=$(command -v valgrind) || missing_prerequisite "valgrind is missing (Debian: apt-get install valgrind)"
cc=${CC:-cc}
command -v "$cc" >/dev/null || fail "no C compiler '$cc' to build the floor"

work=$(mktemp -d "${TMPDIR:-/tmp}/tintwell-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$cc" -O2 -std=c11 -o "$work/floor-program" "$here/floor.c"

# Prints the instructions one run of program $2 executes, with HOME=$work/$1.
count() {
  local name=$1 program=$2
  local home=$work/home-$name
  mkdir -p "$home/Desktop"
  env -i HOME="$home" "$valgrind" --tool=callgrind \
    --callgrind-out-file="$work/$name.callgrind" --log-file="$work/$name.log" \
    "$program" >"$work/$name.stdout" 2>"$work/$name.stderr" ||
    fail "$name exited $? under valgrind (log: $(cat "$work/$name.log"))"
  if [ -s "$work/$name.stdout" ] || [ -s "$work/$name.stderr" ]; then
    fail "$name printed: $(cat "$work/$name.stdout" "$work/$name.stderr")"
  fi
  local collected
  collected=$(sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p' "$work/$name.log")
  [ -n "$collected" ] || fail "no instruction count in callgrind's log for $name"
  echo "$collected"
}

floor=$(count floor "$work/floor-program")
program=$(count tintwell "$tintwell")

# The comparison is fair only when both wrote the same bytes.
for file in newpal.pal result.txt; do
  cmp -s "$work/home-floor/Desktop/$file" "$work/home-tintwell/Desktop/$file" ||
    fail "tintwell's $file differs from the floor's"
done

ratio=$(awk -v p="$program" -v f="$floor" 'BEGIN { printf "%.2f", p / f }')
printf 'floor:    %10d instructions\n' "$floor"
printf 'tintwell: %10d instructions\n' "$program"
printf 'ratio:    %10s (tintwell / floor)\n' "$ratio"

if [ -n "$max_ratio" ] &&
  awk -v p="$program" -v f="$floor" -v m="$max_ratio" 'BEGIN { exit !(p > m * f) }'; then
  fail "tintwell costs $ratio times the floor, over the budget of $max_ratio"
fi
