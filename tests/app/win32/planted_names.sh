#!/usr/bin/env bash
# Links, a user's own file and a folder planted at the temporary names older
# builds wrote (newpal.pal.tmp, result.txt.tmp), and links at the outputs
# themselves. Wine follows a Unix symlink on create+truncate, even a dangling
# one. Every run must succeed without the box, leave both files exact and
# regular, leave what was planted at a temporary name as it was, and change
# nothing outside the desktop. Usage: planted_names.sh EXE
source "$(dirname "$0")/../../support/win32/harness.sh"
exe=$(realpath "$1")
begin_wine_test planted_names cmp md5sum
export WINEDEBUG=-all,trace+dialog
expected_palette >"$WORK/expected.pal"
expected_listing >"$WORK/expected.txt"
desk=$HOME/Desktop
# Hard links need a folder on the desktop's file system. Symbolic links lead
# to another one where there is one: Wine moves a link's target into place,
# which fails across file systems, so what a dangling link made stays there.
near=$WORK/outside
far=$WORK/far
remove_far() { rm -rf "$far"; }
if [ -d /dev/shm ] && [ -w /dev/shm ] && [ "$(stat -c %d /dev/shm)" != "$(stat -c %d "$WORK")" ]; then
  far=$(mktemp -d /dev/shm/tintwell-planted.XXXXXX)
  EXIT_HOOK=remove_far
else
  echo "note: no second file system at /dev/shm; symbolic links stay on the desktop's"
fi
# One wineserver for all runs, so each starts in about a second; cleanup ends it.
start_persistent_wineserver

# What a name is: type, inode and size, and its link target, bytes or entries.
state_of() {
  local path=$1
  stat -c '%F %i %s' -- "$path"
  if [ -L "$path" ]; then readlink -- "$path"
  elif [ -f "$path" ]; then md5sum <"$path"
  elif [ -d "$path" ]; then ls -A -- "$path"
  fi
}
# Everything outside the desktop that a link can lead to.
outside_state() {
  local dir
  for dir in "$near" "$far"; do
    (cd "$dir" && find . -printf '%p %y %i %s %l\n' | sort && find . -type f -exec md5sum {} + | sort)
  done
}

check_box_trace "$exe"

# name, then what is planted there: symlink and hardlink lead to a file
# outside, dangling to a name outside that does not exist, sibling to the
# other output.
cases=()
for name in newpal.pal.tmp result.txt.tmp; do
  for kind in symlink dangling hardlink file folder sibling; do cases+=("$name $kind"); done
done
for name in newpal.pal result.txt; do
  for kind in symlink dangling hardlink; do cases+=("$name $kind"); done
done

# Every case runs; each problem is named, and the test fails at the end.
for case in "${cases[@]}"; do
  read -r name kind <<<"$case"
  what="$kind at $name"
  find "$desk" -mindepth 1 -delete
  rm -rf "$near" "${far:?}"/*
  mkdir -p "$near" "$far"
  for dir in "$near" "$far"; do
    printf 'a file of the user outside the desktop\n%.0s' {1..50} >"$dir/victim"
  done
  other=result.txt
  [ "${name%%.*}" = newpal ] || other=newpal.pal
  case $kind in
    symlink) ln -s "$far/victim" "$desk/$name" ;;
    dangling) ln -s "$far/absent" "$desk/$name" ;;
    hardlink) ln "$near/victim" "$desk/$name" ;;
    file) printf "the user's own %s\n" "$name" >"$desk/$name" ;;
    folder) mkdir "$desk/$name" ;;
    sibling) printf 'older contents\n' >"$desk/$other" && ln -s "$desk/$other" "$desk/$name" ;;
  esac
  planted=$(state_of "$desk/$name")
  before=$(outside_state)
  found=$PROBLEMS

  run_exe_headless "$exe" "$WORK"
  [ "$RUN_CODE" -eq 0 ] || problem "$what: exit code $RUN_CODE"
  ! box_shown "$WORK/run.err" || problem "$what: the box was shown"
  for output in newpal.pal result.txt; do
    if [ -L "$desk/$output" ] || [ ! -f "$desk/$output" ]; then
      problem "$what: $output is not a regular file"
    else
      cmp -s "$WORK/expected.${output##*.}" "$desk/$output" || problem "$what: $output differs"
    fi
  done
  [ "$(outside_state)" = "$before" ] || problem "$what: the files outside the desktop changed"
  expected='newpal.pal result.txt '
  if [ "${name%.tmp}" != "$name" ]; then
    [ "$(state_of "$desk/$name")" = "$planted" ] || problem "$what: the planted $name changed"
    expected=$(printf '%s\n' newpal.pal result.txt "$name" | LC_ALL=C sort | tr '\n' ' ')
  fi
  listing=$(ls -A "$desk" | LC_ALL=C sort | tr '\n' ' ')
  [ "$listing" = "$expected" ] || problem "$what: the desktop holds $listing"
  [ "$PROBLEMS" -ne "$found" ] || echo "$what: both files exact, nothing else changed"
done
check_problems "in ${#cases[@]} cases"
