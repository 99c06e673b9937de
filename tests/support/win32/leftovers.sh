#!/usr/bin/env bash
# Ends what a Wine test that was killed (say, at its timeout) left running:
# its Xvfb and its prefix's wineserver, and nothing else.
set -euo pipefail
root=${TINTWELL_WINE_TMP:?TINTWELL_WINE_TMP is not set}
[ -d "$root" ] || exit 0
ended=0
for work in "$root"/*/; do
  work=${work%/}
  # A test that still runs cleans up after itself.
  if [ -f "$work/owner.pid" ] && kill -0 "$(cat "$work/owner.pid")" 2>/dev/null; then continue; fi
  if [ -f "$work/xvfb.pid" ]; then
    pid=$(cat "$work/xvfb.pid")
    if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ]; then
      kill "$pid" && ended=$((ended + 1)) && echo "ended Xvfb $pid of $work"
    fi
  fi
  # The prefix's server is found through the TMPDIR the test gave it.
  if [ -d "$work/prefix" ] && TMPDIR=$work/tmp WINEPREFIX=$work/prefix timeout 30 wineserver -k >/dev/null 2>&1; then
    ended=$((ended + 1))
    echo "ended the wineserver of $work/prefix"
  fi
done
echo "leftovers ended: $ended"
