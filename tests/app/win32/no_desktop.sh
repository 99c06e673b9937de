#!/usr/bin/env bash
# A missing or dangling Desktop link makes SHGetSpecialFolderPathA fail: the
# box says "Loading Failed!", the debug string names the missing folder, and
# nothing is written at the root of the current drive. Usage: no_desktop.sh EXE DEBUG_OUTPUT
source "$(dirname "$0")/../../support/win32/harness.sh"
exe=$(realpath "$1")
# The run goes under the debug_output helper, which reads its line.
DEBUG_OUTPUT=$(realpath "$2")
begin_wine_test no_desktop Xvfb xdotool import identify
user=$(basename "$USER_DIR")
# The failure's debug string, and the texts of the box's windows.
export WINEDEBUG=-all,trace+win

# Without the check, "\newpal.pal" lands at the root of the current drive:
# drive_c when started there, the Unix root when started from a Unix folder.
roots=("$WINEPREFIX/drive_c" /)
# The outputs and their temporary files: hidden ones now, the old fixed ones too.
patterns=(newpal.pal result.txt '.newpal.pal.*' '.result.txt.*' newpal.pal.tmp result.txt.tmp)
# Every path at a drive root that one of the patterns names.
strays() {
  local root pattern path
  for root in "${roots[@]}"; do
    for pattern in "${patterns[@]}"; do
      for path in "${root%/}"/$pattern; do
        [ -e "$path" ] || [ -L "$path" ] && echo "$path"
      done
    done
  done
  return 0
}
before=$(strays)
[ -z "$before" ] || fail "$before exists before the run; cannot tell what the exe writes"
# Removes only what this run put there, and names it.
remove_strays() {
  local found path
  found=$(strays)
  [ -z "$found" ] && return 0
  while IFS= read -r path; do rm -rf "$path"; done <<<"$found"
  echo "FAIL: written at a drive root:" $found >&2
  return 1
}
# Even a run that fails early must leave nothing at the Unix root.
EXIT_HOOK=remove_strays

start_xvfb
# case: link state, then the folder the exe starts in
for case in missing dangling; do
  rm -f "$DESKTOP"
  if [ "$case" = missing ]; then
    cwd=$WINEPREFIX/drive_c
  else
    ln -s "$WORK/no-such-folder" "$DESKTOP"
    [ -L "$DESKTOP" ] || fail "no dangling link made"
    cwd=$WORK
  fi
  [ ! -e "$DESKTOP" ] || fail "$case Desktop link: $DESKTOP still leads somewhere"
  start_exe "$exe" "$cwd"
  wait_for_window tintwell 90
  echo "$case Desktop link: box in window $WIN"
  screenshot_box "no_desktop_$case"
  close_box_and_wait
  [ "$RUN_CODE" -eq 0 ] || fail "$case Desktop link: exit code $RUN_CODE after the box"
  check_failure_line "The desktop folder C:\\users\\$user\\Desktop does not exist."
  check_box_text "$WORK/run.err" "The desktop folder"
  remove_strays || fail "$case Desktop link: the exe wrote at a drive root"
  [ -z "$(ls -A "$HOME/Desktop")" ] || fail "$case Desktop link: files on the Unix desktop"
  echo "$case Desktop link: exit code 0, nothing written"
done
