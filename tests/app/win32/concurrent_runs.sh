#!/usr/bin/env bash
# Many runs at once in one prefix, on one desktop, in rounds, while a reader
# polls both files: every run succeeds without the box, every read of a file
# that exists is complete and exact, and nothing but the two files is left.
# Usage: concurrent_runs.sh EXE [RUNS] [ROUNDS]
source "$(dirname "$0")/../../support/win32/harness.sh"
exe=$(realpath "$1")
runs=${2:-20} rounds=${3:-5}
begin_wine_test concurrent_runs cmp
# The box's trace, the reason a failed run gives, and Wine's word when it
# could not start a run at all (see wine_start_failed).
export WINEDEBUG=-all,trace+dialog,warn+debugstr,err+virtual
expected_palette >"$WORK/expected.pal"
expected_listing >"$WORK/expected.txt"
desk=$HOME/Desktop
# One wineserver for all runs, so they start together; cleanup ends it.
start_persistent_wineserver
check_box_trace "$exe"

# Reads both files until told to stop. Before a file first appears its
# absence is fine; after that it must always be there, whole.
READER_PID=
reader() {
  local reads=0 bad=0 missing=0 file status seen_pal= seen_txt= seen
  while [ ! -e "$WORK/stop" ]; do
    for file in newpal.pal result.txt; do
      seen=seen_${file##*.}
      # cmp: 0 the same, 1 different, 2 not there.
      status=0
      cmp -s "$WORK/expected.${file##*.}" "$desk/$file" 2>/dev/null || status=$?
      case $status in
        0) reads=$((reads + 1)) && printf -v "$seen" 1 ;;
        1) reads=$((reads + 1)) && bad=$((bad + 1)) ;;
        *) [ -z "${!seen}" ] || missing=$((missing + 1)) ;;
      esac
    done
  done
  echo "$reads $bad $missing" >"$WORK/reader.out"
}
stop_reader() {
  [ -n "$READER_PID" ] || return 0
  : >"$WORK/stop"
  wait "$READER_PID" || true
  READER_PID=
}
EXIT_HOOK=stop_reader
reader &
READER_PID=$!

# Every round runs; each problem is named, and the test fails at the end.
for ((round = 1; round <= rounds; round++)); do
  pids=()
  start=$EPOCHREALTIME
  for ((i = 1; i <= runs; i++)); do
    # No display, as for the box trace's check: a box would otherwise go to
    # whatever display the caller has, or fail where that is unreachable.
    (cd "$WORK" && unset DISPLAY WAYLAND_DISPLAY && exec wine "$exe" >"$WORK/run-$round-$i.out" 2>"$WORK/run-$round-$i.err") &
    pids+=($!)
  done
  # The deadline counts in whole seconds; the time printed below stays exact.
  deadline=$((SECONDS + 180))
  failed=0 boxes=0 again=0
  for ((i = 1; i <= runs; i++)); do
    wait_for_exit "${pids[i - 1]}" $((deadline - SECONDS)) "round $round: run $i still runs after 180 s"
    code=$WAIT_CODE
    log=$WORK/run-$round-$i.err
    # A run Wine never started is made again, after the others.
    if wine_start_failed "$code" "$log"; then
      run_wine "$WORK/run-$round-$i.out" "$log" env -u DISPLAY -u WAYLAND_DISPLAY -C "$WORK" timeout 120 wine "$exe"
      code=$WINE_CODE again=$((again + 1))
    fi
    if [ "$code" -ne 0 ]; then
      echo "round $round, run $i: exit code $code; its log ends:" >&2
      tail -n 5 "$log" >&2
      failed=$((failed + 1))
    fi
    if box_shown "$log"; then
      echo "round $round, run $i showed the box: $(debug_strings "$log")" >&2
      boxes=$((boxes + 1))
    fi
  done
  elapsed=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
  note=
  [ "$again" -eq 0 ] || note="; $again started again, Wine having failed to start them"
  echo "round $round: $runs runs in $elapsed s; $boxes showed the box, $failed exited non-zero$note"
  [ "$boxes" -eq 0 ] && [ "$failed" -eq 0 ] || problem "round $round: $boxes box(es), $failed non-zero exit(s)"
  cmp -s "$WORK/expected.pal" "$desk/newpal.pal" || problem "round $round: newpal.pal differs"
  cmp -s "$WORK/expected.txt" "$desk/result.txt" || problem "round $round: result.txt differs"
  listing=$(ls -A "$desk" | tr '\n' ' ')
  [ "$listing" = "newpal.pal result.txt " ] || problem "round $round: the desktop holds $listing"
done

stop_reader
read -r reads bad missing <"$WORK/reader.out"
echo "reader: $reads reads, $bad partial or wrong, $missing with a file gone"
[ "$bad" -eq 0 ] && [ "$missing" -eq 0 ] || problem "the reader saw $bad partial or wrong file(s), and $missing gone"
[ "$reads" -gt 0 ] || problem "the reader never read a file"
check_problems
