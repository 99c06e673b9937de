#!/usr/bin/env bash
# Runs a cross-built test program under Wine in a prefix of its own: CTest's
# emulator for this build. Usage: wine_run.sh TMP EXE [ARGS...]
source "$(dirname "$0")/../tests/support/win32/harness.sh"
export TINTWELL_WINE_TMP=$1
exe=$(realpath "$2")
name=$(basename "$exe" .exe)
shift 2
need_tools wine wineboot wineserver timeout
make_work_dir "$name"
make_prefix
# The palette tests look at what a folder view would show.
show_dot_files
# Wine's services inherit the exe's output streams, so they go to files; a
# start Wine fails at all is made again (run_wine).
run_wine "$WORK/run.out" "$WORK/run.err" env -u DISPLAY -u WAYLAND_DISPLAY timeout 600 wine "$exe" "$@"
code=$WINE_CODE
cat "$WORK/run.out"
[ "$code" -eq 0 ] || { cat "$WORK/run.err" >&2; [ "$code" -ne 124 ] || fail "$name did not end within 600 s"; }
exit "$code"
