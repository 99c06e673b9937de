#!/usr/bin/env bash
# Counts the instructions of the floor program (the least a run can do) and
# of two tintwell runs under callgrind, each writing into a fresh HOME: one
# with no user-dirs.dirs, one with the file xdg-user-dirs-update writes
# (bench/user-dirs.dirs, the English one), as most desktops have. Prints the
# counts and each run's ratio to the floor.
#
#   bash bench/run.sh [--max-ratio R] [--max-ratio-user-dirs R2] [path/to/tintwell]
#
# The program defaults to build/app/tintwell. With --max-ratio the script
# fails when the run without the file costs more than R times the floor,
# and with --max-ratio-user-dirs when the run with it costs more than R2
# times (R as well when only --max-ratio is given). Without valgrind it
# exits 77 (skipped), or fails when CI=true.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

max_ratio=
max_ratio_user_dirs=
while [ $# -gt 0 ]; do
  case $1 in
    --max-ratio) max_ratio=$2; shift 2 ;;
    --max-ratio-user-dirs) max_ratio_user_dirs=$2; shift 2 ;;
    -h | --help) sed -n '2,15s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) break ;;
  esac
done
tintwell=${1:-$here/../build/app/tintwell}

source "$here/../scripts/common.sh"
FAIL_CONTEXT=bench

[ -x "$tintwell" ] || fail "no program at $tintwell; build it with: cmake -B build && cmake --build build"
valgrind=$(command -v valgrind) || missing_prerequisite "valgrind is missing (Debian: apt-get install valgrind)"
need_proc "valgrind reads /proc/self/maps before it runs anything"
cc=${CC:-cc}
command -v "$cc" >/dev/null || fail "no C compiler '$cc' to build the floor"

work=$(mktemp -d "${TMPDIR:-/tmp}/tintwell-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$cc" -O2 -std=c11 -o "$work/floor-program" "$here/floor.c"

# Prints the instructions one run of program $2 executes, with
# HOME=$work/home-$1 and, when $3 is given, that file as its
# ~/.config/user-dirs.dirs.
count() {
  local name=$1 program=$2 user_dirs=${3:-}
  local home=$work/home-$name
  mkdir -p "$home/Desktop"
  if [ -n "$user_dirs" ]; then
    mkdir -p "$home/.config"
    cp "$user_dirs" "$home/.config/user-dirs.dirs"
  fi
  local status=0
  env -i HOME="$home" "$valgrind" --tool=callgrind \
    --callgrind-out-file="$work/$name.callgrind" --log-file="$work/$name.log" \
    "$program" >"$work/$name.stdout" 2>"$work/$name.stderr" || status=$?
  # valgrind says why it could not start on stderr, before its log is open.
  if [ "$status" -ne 0 ]; then
    local log="none was written"
    [ ! -f "$work/$name.log" ] || log=$(cat "$work/$name.log")
    fail "$name exited $status under valgrind, not 0; its stderr: $(cat "$work/$name.stderr"); valgrind's log: $log"
  fi
  if [ -s "$work/$name.stdout" ] || [ -s "$work/$name.stderr" ]; then
    fail "$name printed: $(cat "$work/$name.stdout" "$work/$name.stderr")"
  fi
  local collected
  collected=$(sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p' "$work/$name.log")
  [ -n "$collected" ] || fail "no instruction count in callgrind's log for $name"
  echo "$collected"
}

floor=$(count floor "$work/floor-program")
bare=$(count tintwell "$tintwell")
standard=$(count tintwell-user-dirs "$tintwell" "$here/user-dirs.dirs")

# The comparison is fair only when both wrote the same bytes.
for run in tintwell tintwell-user-dirs; do
  for file in newpal.pal result.txt; do
    cmp -s "$work/home-floor/Desktop/$file" "$work/home-$run/Desktop/$file" ||
      fail "$run's $file differs from the floor's"
  done
done

ratio() { awk -v p="$1" -v f="$floor" 'BEGIN { printf "%.2f", p / f }'; }
printf 'floor:                      %10d instructions\n' "$floor"
printf 'tintwell:                   %10d instructions\n' "$bare"
printf 'tintwell, user-dirs.dirs:   %10d instructions\n' "$standard"
printf 'ratio:                      %10s (tintwell / floor)\n' "$(ratio "$bare")"
printf 'ratio, user-dirs.dirs:      %10s (tintwell / floor)\n' "$(ratio "$standard")"

# Fails when the run that counted $1 instructions costs more than $2 times the floor.
within_budget() {
  [ -n "$2" ] || return 0
  if awk -v p="$1" -v f="$floor" -v m="$2" 'BEGIN { exit !(p > m * f) }'; then
    fail "tintwell$3 costs $(ratio "$1") times the floor, over the budget of $2"
  fi
}
within_budget "$bare" "$max_ratio" ""
within_budget "$standard" "${max_ratio_user_dirs:-$max_ratio}" " with user-dirs.dirs"
