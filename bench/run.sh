#!/usr/bin/env bash
# Counts under callgrind the instructions of tintwell's success run against
# bench/safe_floor.c, a C program that keeps the same promises the plainest
# way, built with the same hardening flags (cmake/build-flags-posix.cmake).
# Each program runs in a fresh HOME twice: with no user-dirs.dirs, and with
# the file xdg-user-dirs-update writes (bench/user-dirs.dirs, the English
# one), as most desktops have. Prints the counts and each run's ratio to the
# safe floor's run of the same HOME, and for comparison the ratio to
# bench/floor.c, which only writes the same bytes. Then each run's minor page
# faults and peak RSS (bench/footprint.c, where it links statically), its
# system calls (strace -f -c, where strace runs), and each program's dynamic
# imports.
#
#   bash bench/run.sh [--max-ratio R] [--max-ratio-user-dirs R2]
#                     [--max-footprint-ratio F] [path/to/tintwell]
#
# The program defaults to build/app/tintwell. With --max-ratio the script
# fails when the run without the file costs more than R times the safe
# floor's, and with --max-ratio-user-dirs when the run with it costs more
# than R2 times (R as well when only --max-ratio is given); with
# --max-footprint-ratio when a run's page faults or peak RSS pass F times
# the safe floor's. Without valgrind it exits 77 (skipped), or fails when
# CI=true; so does --max-footprint-ratio without a static C library.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

max_ratio=
max_ratio_user_dirs=
max_footprint_ratio=
while [ $# -gt 0 ]; do
  case $1 in
    --max-ratio) max_ratio=$2; shift 2 ;;
    --max-ratio-user-dirs) max_ratio_user_dirs=$2; shift 2 ;;
    --max-footprint-ratio) max_footprint_ratio=$2; shift 2 ;;
    -h | --help) sed -n '2,23s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) break ;;
  esac
done
tintwell=${1:-$here/../build/app/tintwell}

source "$here/../scripts/common.sh"
FAIL_CONTEXT=bench

[ -x "$tintwell" ] || fail "no program at $tintwell; build it with: cmake -B build && cmake --build build"
valgrind=$(command -v valgrind) || missing_prerequisite "valgrind is missing (Debian: apt-get install valgrind)"
need_proc "valgrind reads /proc/self/maps before it runs anything"
strace_works=
if command -v strace >/dev/null && strace -f -c -o /dev/null true 2>/dev/null; then strace_works=1; fi
cc=${CC:-cc}
command -v "$cc" >/dev/null || fail "no C compiler '$cc' to build the floors"

work=$(mktemp -d "${TMPDIR:-/tmp}/tintwell-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$cc" -O2 -std=c11 -o "$work/floor" "$here/floor.c"
# The hardening tintwell is built with, each group where the compiler takes
# it, as cmake/build-flags-posix.cmake adds them.
hardening=(-O2 -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fPIE)
for flags in -fstack-protector-strong -fstack-clash-protection -fcf-protection \
  "-Wformat -Werror=format-security" -pie "-Wl,-z,relro" "-Wl,-z,now"; do
  # shellcheck disable=SC2086,SC2206 # a group is split into its flags
  if echo 'int main(void) { return 0; }' | "$cc" $flags -x c -o "$work/probe" - 2>/dev/null; then
    hardening+=($flags)
  fi
done
"$cc" -std=c11 "${hardening[@]}" -o "$work/safe_floor" "$here/safe_floor.c"
# Linked statically, so that it holds next to nothing the child would count.
footprint_built=
if "$cc" -O2 -std=c11 -static -o "$work/footprint" "$here/footprint.c" 2>"$work/footprint.log"; then
  footprint_built=1
elif [ -n "$max_footprint_ratio" ]; then
  missing_prerequisite "no static C library to link bench/footprint.c with (Debian: libc6-dev)"
else
  echo "page faults and peak RSS not measured: bench/footprint.c does not link statically" >&2
fi

# Makes a fresh HOME for run $1 and prints it; with $2, that file is its
# ~/.config/user-dirs.dirs.
fresh_home() {
  local home=$work/home-$1
  rm -rf "$home"
  mkdir -p "$home/Desktop"
  if [ -n "${2:-}" ]; then
    mkdir -p "$home/.config"
    cp "$2" "$home/.config/user-dirs.dirs"
  fi
  echo "$home"
}

# Runs program $2 as run $1 with a fresh HOME (user-dirs.dirs $3 when given)
# under the command that follows, its output in $work/$1.*; fails when it
# fails or prints anything.
run_in_home() {
  local name=$1 program=$2 user_dirs=$3
  shift 3
  local home
  home=$(fresh_home "$name" "$user_dirs")
  local status=0
  env -i HOME="$home" "$@" "$program" >"$work/$name.stdout" 2>"$work/$name.stderr" || status=$?
  # valgrind says why it could not start on stderr, before its log is open.
  if [ "$status" -ne 0 ]; then
    local log="none was written"
    [ ! -f "$work/$name.log" ] || log=$(cat "$work/$name.log")
    fail "$name exited $status under $1, not 0; its stderr: $(cat "$work/$name.stderr"); the log: $log"
  fi
  if [ -s "$work/$name.stdout" ] || [ -s "$work/$name.stderr" ]; then
    fail "$name printed: $(cat "$work/$name.stdout" "$work/$name.stderr")"
  fi
}

# Prints the instructions one run executes: run_in_home's arguments.
count() {
  run_in_home "$1" "$2" "$3" "$valgrind" --tool=callgrind \
    --callgrind-out-file="$work/$1.callgrind" --log-file="$work/$1.log"
  local collected
  collected=$(sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p' "$work/$1.log")
  [ -n "$collected" ] || fail "no instruction count in callgrind's log for $1"
  echo "$collected"
}

standard=$here/user-dirs.dirs
floor=$(count floor "$work/floor" "")
safe=$(count safe_floor "$work/safe_floor" "")
safe_dirs=$(count safe_floor-user-dirs "$work/safe_floor" "$standard")
bare=$(count tintwell "$tintwell" "")
dirs=$(count tintwell-user-dirs "$tintwell" "$standard")

# The comparison is fair only when all wrote the same bytes.
for run in safe_floor safe_floor-user-dirs tintwell tintwell-user-dirs; do
  for file in newpal.pal result.txt; do
    cmp -s "$work/home-floor/Desktop/$file" "$work/home-$run/Desktop/$file" ||
      fail "$run's $file differs from the floor's"
  done
done

ratio() { awk -v p="$1" -v f="$2" 'BEGIN { printf "%.3f", p / f }'; }
printf '%-34s %10d instructions\n' "floor (the bytes alone):" "$floor" \
  "safe floor:" "$safe" "safe floor, user-dirs.dirs:" "$safe_dirs" \
  "tintwell:" "$bare" "tintwell, user-dirs.dirs:" "$dirs"
printf '%-34s %10s (tintwell / safe floor)\n' "ratio:" "$(ratio "$bare" "$safe")" \
  "ratio, user-dirs.dirs:" "$(ratio "$dirs" "$safe_dirs")"
printf '%-34s %10s (tintwell / floor, for comparison)\n' "ratio to the floor:" "$(ratio "$bare" "$floor")" \
  "ratio to the floor, user-dirs.dirs:" "$(ratio "$dirs" "$floor")"

# Where the footprint launcher was built: "FAULTS KIB" of each RUN=PROGRAM
# given after the user-dirs.dirs $1 (none when empty), one line each, each
# the median of 5 runs, the programs taking turns so that a change in the
# machine's load meets all alike: now and then a run maps some 130 KiB
# fewer or more of the C library, with what the page cache holds.
footprints() {
  local user_dirs=$1 i pair run home
  shift
  for i in 1 2 3 4 5; do
    for pair in "$@"; do
      run=${pair%%=*}
      home=$(fresh_home "$run" "$user_dirs")
      "$work/footprint" HOME="$home" "${pair#*=}" >>"$work/$run.footprint" 2>"$work/$run.stderr" ||
        fail "$run exited $? under bench/footprint.c: $(cat "$work/$run.stderr")"
      [ ! -s "$work/$run.stderr" ] || fail "$run printed: $(cat "$work/$run.stderr")"
    done
  done
  for pair in "$@"; do
    run=${pair%%=*}
    echo "$(cut -d' ' -f1 "$work/$run.footprint" | sort -n | sed -n 3p)" \
      "$(cut -d' ' -f2 "$work/$run.footprint" | sort -n | sed -n 3p)"
  done
}

# Where strace is: the system calls of one run, run_in_home's first three arguments.
system_calls() {
  run_in_home "$1" "$2" "$3" strace -f -c -o "$work/$1.strace"
  awk '$NF == "total" { print $4 }' "$work/$1.strace"
}

imports() { nm -D --undefined-only "$1" | awk '{ sub(/@.*/, "", $NF); print $NF }' | sort -u | wc -l; }

over_footprint=
for kind in "" -user-dirs; do
  user_dirs=
  [ -z "$kind" ] || user_dirs=$standard
  label="tintwell${kind:+, user-dirs.dirs}:"
  if [ -n "$footprint_built" ]; then
    {
      read -r floor_faults floor_kib
      read -r safe_faults safe_kib
      read -r faults kib
    } < <(footprints "$user_dirs" "floor$kind=$work/floor" "safe_floor$kind=$work/safe_floor" \
      "tintwell$kind=$tintwell")
    printf '%-34s %10s page faults, %5s KiB peak RSS; ratios %s, %s (tintwell / safe floor)\n' \
      "$label" "$faults" "$kib" "$(ratio "$faults" "$safe_faults")" "$(ratio "$kib" "$safe_kib")"
    printf '%-34s %10s page faults, %5s KiB peak RSS; the floor: %s, %s KiB\n' \
      "safe floor${kind:+, user-dirs.dirs}:" "$safe_faults" "$safe_kib" "$floor_faults" "$floor_kib"
    if [ -n "$max_footprint_ratio" ] &&
      awk -v a="$faults" -v b="$safe_faults" -v c="$kib" -v d="$safe_kib" -v m="$max_footprint_ratio" \
        'BEGIN { exit !(a > m * b || c > m * d) }'; then
      over_footprint+=" tintwell${kind}"
    fi
  fi
  if [ -n "$strace_works" ]; then
    printf '%-34s %10s system calls; the safe floor: %s, the floor: %s\n' "$label" \
      "$(system_calls "tintwell$kind" "$tintwell" "$user_dirs")" \
      "$(system_calls "safe_floor$kind" "$work/safe_floor" "$user_dirs")" \
      "$(system_calls "floor$kind" "$work/floor" "$user_dirs")"
  fi
done
if command -v nm >/dev/null; then
  printf '%-34s %10s imports; the safe floor: %s, the floor: %s\n' "tintwell:" "$(imports "$tintwell")" \
    "$(imports "$work/safe_floor")" "$(imports "$work/floor")"
fi

# Fails when the run that counted $1 instructions costs more than $3 times $2.
within_budget() {
  [ -n "$3" ] || return 0
  if awk -v p="$1" -v f="$2" -v m="$3" 'BEGIN { exit !(p > m * f) }'; then
    fail "tintwell$4 costs $(ratio "$1" "$2") times the safe floor, over the budget of $3"
  fi
}
within_budget "$bare" "$safe" "$max_ratio" ""
within_budget "$dirs" "$safe_dirs" "${max_ratio_user_dirs:-$max_ratio}" " with user-dirs.dirs"
[ -z "$over_footprint" ] ||
  fail "page faults or peak RSS over $max_footprint_ratio times the safe floor's:$over_footprint"
