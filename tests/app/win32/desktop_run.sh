#!/usr/bin/env bash
# A normal run in a fresh prefix: both files on the Wine desktop, byte for
# byte, the manifest accepted, no box (as Wine's dialog trace shows), exit
# code 0. Usage: desktop_run.sh EXE
source "$(dirname "$0")/../../support/win32/harness.sh"
exe=$(realpath "$1")
begin_wine_test desktop_run cmp

[ -L "$DESKTOP" ] || fail "the prefix's Desktop is not a link to the Unix desktop"
[ "$(realpath "$DESKTOP")" = "$(realpath "$HOME/Desktop")" ] || fail "Desktop links to $(readlink "$DESKTOP")"
expected_palette >"$WORK/expected.pal"
# Wine reports here whatever its loader cannot read in the exe's manifest,
# and the dialog trace shows any box the exe makes.
export WINEDEBUG=-all,err+actctx,trace+dialog
check_box_trace "$exe"
expected_listing >"$WORK/expected.txt"
# The attributes are read the way they are checked below, so the check could
# see a hidden file: attrib here shows one that it was asked to hide.
: >"$WORK/hidden"
hidden_path="Z:${WORK//\//\\}\\hidden"
(unset DISPLAY WAYLAND_DISPLAY && timeout 60 wine cmd /c attrib +h "$hidden_path") >/dev/null 2>&1 ||
  fail "attrib +h did not run"
letters=$(attrib_letters "$hidden_path") || exit 1
[[ $letters == *H* ]] || fail "attrib shows a file it hid as \"$letters\", not hidden"
desktop_win="C:\\users\\$(basename "$USER_DIR")\\Desktop"

# Twice: the second run replaces the first run's files.
for round in first second; do
  [ "$round" = first ] || printf 'older and longer contents than the new files have\n%.0s' {1..200} |
    tee "$HOME/Desktop/newpal.pal" >"$HOME/Desktop/result.txt"
  run_exe_headless "$exe" "$WORK"
  [ "$RUN_CODE" -eq 0 ] || fail "$round run: exit code $RUN_CODE"
  ! grep -F 'err:actctx' "$WORK/run.err" || fail "$round run: Wine could not read the manifest"
  ! box_shown "$WORK/run.err" || fail "$round run: the box was shown"
  cmp "$WORK/expected.pal" "$DESKTOP/newpal.pal" || fail "$round run: newpal.pal differs"
  cmp "$WORK/expected.txt" "$DESKTOP/result.txt" || fail "$round run: result.txt differs"
  listing=$(ls -A "$HOME/Desktop" | tr '\n' ' ')
  [ "$listing" = "newpal.pal result.txt " ] || fail "$round run: the desktop holds $listing"
  # Ordinary files, as a user expects to find on the desktop: archive at most, never hidden.
  shown=
  for file in newpal.pal result.txt; do
    letters=$(attrib_letters "$desktop_win\\$file") || exit 1
    [[ $letters =~ ^A?$ ]] || fail "$round run: attrib shows $file as \"$letters\", not an ordinary file"
    shown+=" $file \"$letters\""
  done
  echo "$round run: exit code 0, newpal.pal ($(stat -c %s "$DESKTOP/newpal.pal") bytes) and result.txt ($(stat -c %s "$DESKTOP/result.txt") bytes) as expected"
  echo "$round run: attributes as attrib shows them:$shown"
done
