#!/usr/bin/env bash
# Runs of the exe ended by TerminateProcess at random moments while they
# write, from a helper program of the test's own (kill_runs.cpp says what it
# allows): a temporary file a run leaves is hidden from the desktop unless it
# was already whole, and the desktop's two files stay ordinary and whole.
# Usage: killed_runs.sh EXE HELPER [RUNS [SEED]]
source "$(dirname "$0")/../../support/win32/harness.sh"
exe=$(realpath "$1") helper=$(realpath "$2")
runs=${3:-100} seed=${4:-}
begin_wine_test killed_runs
# One wineserver for every run, so none waits for a server to start; cleanup ends it.
start_persistent_wineserver
show_dot_files

# The prefix's Z: drive is the Unix root.
code=0
(unset DISPLAY WAYLAND_DISPLAY && cd "$WORK" &&
  timeout 300 wine "$helper" "Z:${exe//\//\\}" "C:\\users\\$(basename "$USER_DIR")\\Desktop" "$runs" ${seed:+"$seed"}) \
  >"$WORK/kill.out" 2>"$WORK/kill.err" || code=$?
cat "$WORK/kill.out"
[ "$code" -ne 124 ] || fail "the killed runs did not end within 300 s"
[ "$code" -eq 0 ] || { cat "$WORK/kill.err" >&2; fail "the helper exited with $code"; }
