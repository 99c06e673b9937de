#!/usr/bin/env bash
# A missing or dangling Desktop link makes SHGetSpecialFolderPathA fail: the
# box says "Loading Failed!" and, beneath it, which folder does not exist, as
# the debug string does, and nothing is written at the root of the current
# drive. A desktop whose name holds a bidi override, a zero-width space and
# a tab, which would reorder, hide or break the box's text, cannot be
# reached, and the box shows them escaped.
# Usage: no_desktop.sh EXE DEBUG_OUTPUT
source "$(dirname "$0")/../../support/win32/harness.sh"
exe=$(realpath "$1")
# The run goes under the debug_output helper, which reads its line.
DEBUG_OUTPUT=$(realpath "$2")
begin_wine_test no_desktop Xvfb xdotool import identify convert tesseract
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
shell_folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer'
# case: link state, then the folder the exe starts in
for case in missing dangling named; do
  rm -f "$DESKTOP"
  cwd=$WINEPREFIX/drive_c
  desktop="C:\\users\\$user\\Desktop"
  # The line quotes it as any name; the box shows it as the line spells the
  # escapes, the trace doubling each backslash.
  quoted=$desktop shown=${desktop//\\/\\\\} ending='does not exist.'
  if [ "$case" = dangling ]; then
    ln -s "$WORK/no-such-folder" "$DESKTOP"
    [ -L "$DESKTOP" ] || fail "no dangling link made"
    cwd=$WORK
  elif [ "$case" = named ]; then
    desktop="C:\\users\\$user\\Desk"$'\u202e'"top"$'\u200b'" gone"$'\t'"now"
    quoted="'C:\\users\\$user\\Desk'\$'\\u202e''top'\$'\\u200b'' gone'\$'\\t''now'"
    shown="C:\\\\users\\\\$user\\\\Desk\\\\u202etop\\\\u200b gone\\\\x09now"
    # No file name may hold a control character: Wine's words for that.
    ending='cannot be reached: Invalid name.'
    for key in "User Shell Folders" "Shell Folders"; do
      run_wine "$WORK/reg.out" "$WORK/reg.err" env -u DISPLAY wine reg add "$shell_folders\\$key" /v Desktop /d "$desktop" /f
      [ "$WINE_CODE" -eq 0 ] || fail "could not point $key\\Desktop at $desktop: $(cat "$WORK/reg.out")"
    done
  fi
  [ ! -e "$DESKTOP" ] || fail "$case Desktop link: $DESKTOP still leads somewhere"
  start_exe "$exe" "$cwd"
  wait_for_window tintwell 90
  echo "$case desktop: box in window $WIN"
  screenshot_box "no_desktop_$case"
  check_box_text "$WORK/run.err" "The desktop folder $shown $ending" "The desktop" "${ending%%[:.]*}"
  close_box_and_wait
  [ "$RUN_CODE" -eq 0 ] || fail "$case desktop: exit code $RUN_CODE after the box"
  check_failure_line "The desktop folder $quoted $ending"
  remove_strays || fail "$case desktop: the exe wrote at a drive root"
  [ -z "$(ls -A "$HOME/Desktop")" ] || fail "$case desktop: files on the Unix desktop"
  echo "$case desktop: exit code 0, nothing written"
done
