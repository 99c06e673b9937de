#!/usr/bin/env bash
# A normal run in a fresh prefix: both files on the Wine desktop, byte for
# byte, the manifest accepted, no box, exit code 0. Usage: desktop_run.sh EXE
source "$(dirname "$0")/harness.sh"
exe=$(realpath "$1")
need_tools wine wineboot wineserver timeout cmp
make_work_dir desktop_run
make_prefix

[ -L "$DESKTOP" ] || fail "the prefix's Desktop is not a link to the Unix desktop"
[ "$(realpath "$DESKTOP")" = "$(realpath "$HOME/Desktop")" ] || fail "Desktop links to $(readlink "$DESKTOP")"
expected_palette >"$WORK/expected.pal"
# Wine reports here whatever its loader cannot read in the exe's manifest.
export WINEDEBUG=-all,err+actctx
expected_listing >"$WORK/expected.txt"

# Twice: the second run replaces the first run's files.
for round in first second; do
  [ "$round" = first ] || printf 'older and longer contents than the new files have\n%.0s' {1..200} |
    tee "$HOME/Desktop/newpal.pal" >"$HOME/Desktop/result.txt"
  run_exe_headless "$exe" "$WORK"
  [ "$RUN_CODE" -eq 0 ] || fail "$round run: exit code $RUN_CODE"
  ! grep -F 'err:actctx' "$WORK/run.err" || fail "$round run: Wine could not read the manifest"
  cmp "$WORK/expected.pal" "$DESKTOP/newpal.pal" || fail "$round run: newpal.pal differs"
  cmp "$WORK/expected.txt" "$DESKTOP/result.txt" || fail "$round run: result.txt differs"
  listing=$(ls -A "$HOME/Desktop" | tr '\n' ' ')
  [ "$listing" = "newpal.pal result.txt " ] || fail "$round run: the desktop holds $listing"
  echo "$round run: exit code 0, newpal.pal ($(stat -c %s "$DESKTOP/newpal.pal") bytes) and result.txt ($(stat -c %s "$DESKTOP/result.txt") bytes) as expected"
done
