#!/usr/bin/env bash
# Runs whose desktop's parent folder is renamed from outside Wine while they
# write, as another program or the user may, at a random moment after the
# run's first temporary file appears, and on every other run a folder of the
# desktop's old path made in its place; the parent is renamed back once the
# run has ended. Windows refuses such a rename while the run holds the
# desktop open; Wine lets it happen, and then, as it renames and removes a
# file only by the path it was opened at, can do neither with a file made
# before it. So every run must exit 0 and either place both files, exact,
# in the desktop it holds, or show the box; nothing may reach the folder put
# in the desktop's place; and no temporary file may be left in sight: one
# the run could not remove must be hidden. Those are counted, and removed.
# Usage: moved_desktop.sh EXE [RUNS [SEED]]
source "$(dirname "$0")/../../support/win32/harness.sh"
exe=$(realpath "$1")
runs=${2:-40} seed=${3:-$RANDOM}
begin_wine_test moved_desktop cmp python3
# The box's trace, and Wine's word when it could not start a run at all.
export WINEDEBUG=-all,trace+dialog,err+virtual
# One wineserver for every run; cleanup ends it.
start_persistent_wineserver
# The hidden attribute alone says what a folder view shows.
show_dot_files
expected_palette >"$WORK/expected.pal"
expected_listing >"$WORK/expected.txt"

place=$WORK/place
desk=$place/above/Desk
mkdir -p "$desk"
rm -f "$DESKTOP"
ln -s "$desk" "$DESKTOP"

# The box shows in this Wine's trace for a run that fails here.
mkdir "$desk/newpal.pal"
run_exe_headless "$exe" "$WORK"
box_shown "$WORK/run.err" || fail "the dialog trace did not show the box for a folder at newpal.pal"
rmdir "$desk/newpal.pal"

# Watches the desktop through inotify, which sees a temporary file however
# briefly it lives, and says so in READY once it does. At the run's first
# temporary file it waits DELAY ms, renames above/ to moved/, and with
# LOOKALIKE makes above/Desk anew; on STOP it lists what reached that folder
# into REPORT, removes it, and renames moved/ back. With "calibrate" for
# DELAY it writes instead the ms from the first temporary file until the
# listing is in place. Usage: mover.py PLACE READY STOP REPORT DELAY LOOKALIKE
cat >"$WORK/mover.py" <<'EOF'
import ctypes, os, select, shutil, struct, sys, time
place, ready, stop, report, delay, lookalike = sys.argv[1:7]
above, moved = os.path.join(place, "above"), os.path.join(place, "moved")
desk = os.path.join(above, "Desk")
IN_CREATE, IN_MOVED_TO = 0x100, 0x80
libc = ctypes.CDLL(None, use_errno=True)
watch = libc.inotify_init()
if watch < 0 or libc.inotify_add_watch(watch, desk.encode(), IN_CREATE | IN_MOVED_TO) < 0:
    sys.exit("inotify: " + os.strerror(ctypes.get_errno()))
open(ready, "w").close()
deadline = time.monotonic() + 120
def names():
    """The names of the next events, or None once STOP is there."""
    while not select.select([watch], [], [], 0.05)[0]:
        if os.path.exists(stop) or time.monotonic() > deadline:
            return None
    data, found = os.read(watch, 65536), []
    while data:
        length = struct.unpack_from("iIII", data)[3]
        found.append(data[16:16 + length].rstrip(b"\0").decode(errors="replace"))
        data = data[16 + length:]
    return found
first = None
while first is None:
    found = names()
    if found is None:
        open(report, "w").write("no temporary file seen\n")
        sys.exit(0)
    if any(name.startswith(".") for name in found):
        first = time.monotonic()
if delay == "calibrate":
    while "result.txt" not in (names() or sys.exit("no listing placed")):
        pass
    open(report, "w").write("%.3f\n" % ((time.monotonic() - first) * 1000))
    sys.exit(0)
while (time.monotonic() - first) * 1000 < float(delay):
    pass
os.rename(above, moved)
if lookalike == "1":
    os.makedirs(desk)
while not os.path.exists(stop):
    time.sleep(0.01)
reached = ""
if lookalike == "1":
    reached = " ".join(sorted(os.listdir(desk)))
    shutil.rmtree(above)
os.rename(moved, above)
open(report, "w").write("moved\n" + reached + "\n")
EOF

# Starts the mover for one run and waits for its watch, then the run, then
# tells the mover to end.
MOVER_PID=
stop_mover() {
  [ -n "$MOVER_PID" ] || return 0
  : >"$WORK/stop"
  wait "$MOVER_PID" || true
  MOVER_PID=
}
EXIT_HOOK=stop_mover
run_with_mover() {
  local end=$((SECONDS + 30))
  rm -f "$WORK/ready" "$WORK/stop" "$WORK/report"
  python3 "$WORK/mover.py" "$place" "$WORK/ready" "$WORK/stop" "$WORK/report" "$1" "$2" &
  MOVER_PID=$!
  until [ -e "$WORK/ready" ]; do
    kill -0 "$MOVER_PID" 2>/dev/null || fail "the mover ended before it watched the desktop"
    [ "$SECONDS" -lt "$end" ] || fail "the mover did not watch the desktop within 30 s"
    sleep 0.05
  done
  run_exe_headless "$exe" "$WORK"
  : >"$WORK/stop"
  wait "$MOVER_PID" || fail "the mover failed"
  MOVER_PID=
}

# Whether the file at $1 carries the hidden attribute, which Wine keeps in
# the user.DOSATTRIB extended attribute, as "0x" and hexadecimal digits.
is_hidden() {
  python3 -c 'import os, sys
try:
    value = os.getxattr(sys.argv[1], "user.DOSATTRIB").decode()
except OSError:
    sys.exit(1)
sys.exit(0 if int(value.split("\0")[0], 16) & 2 else 1)' "$1"
}

# The span over which the renames are spread: a little past the longest of
# three runs left alone, from their first temporary file to both files placed.
span=0
for _ in 1 2 3; do
  find "$desk" -mindepth 1 -delete
  run_with_mover calibrate 0
  [ "$RUN_CODE" -eq 0 ] && ! box_shown "$WORK/run.err" || fail "a run left alone failed"
  took=$(cat "$WORK/report")
  echo "a run left alone: both files placed $took ms after its first temporary file"
  span=$(awk -v a="$span" -v b="$took" 'BEGIN { print (b > a ? b : a) }')
done
span=$(awk -v a="$span" 'BEGIN { printf "%.3f", a * 1.25 }')
echo "seed $seed; each rename falls at random up to $span ms after the run's first temporary file"
RANDOM=$seed

placed=0 boxes=0 hidden=0 inside=0
for ((i = 1; i <= runs; i++)); do
  find "$desk" -mindepth 1 -delete
  delay=$(awk -v r="$RANDOM" -v s="$span" 'BEGIN { printf "%.3f", r / 32767 * s }')
  lookalike=$((i % 2))
  run_with_mover "$delay" "$lookalike"
  what="run $i (renamed $delay ms after its first temporary file$([ "$lookalike" -eq 0 ] || echo ", a lookalike put in its place"))"
  moved=$(sed -n 1p "$WORK/report") reached=$(sed -n 2p "$WORK/report")
  [ "$moved" = moved ] || problem "$what: $moved"
  [ -z "$reached" ] || problem "$what: $reached reached the folder put in the desktop's place"
  [ "$RUN_CODE" -eq 0 ] || problem "$what: exit code $RUN_CODE"
  shown_box=
  if box_shown "$WORK/run.err"; then
    boxes=$((boxes + 1)) shown_box=1
  else
    placed=$((placed + 1))
    cmp -s "$WORK/expected.pal" "$desk/newpal.pal" || problem "$what: no box, yet newpal.pal is not the palette"
    cmp -s "$WORK/expected.txt" "$desk/result.txt" || problem "$what: no box, yet result.txt is not the listing"
  fi
  left=
  for file in "$desk"/.[!.]*; do
    [ -e "$file" ] || continue
    name=$(basename "$file")
    [[ $name == .newpal.pal.* || $name == .result.txt.* ]] || problem "$what: left $name, not a temporary file of its own"
    if is_hidden "$file"; then
      hidden=$((hidden + 1)) left+=" $name (hidden)"
    else
      problem "$what: left $name in sight"
    fi
  done
  [ -z "$shown_box$left" ] || inside=$((inside + 1))
  [ -z "$left" ] || echo "$what: showed the box; left$left"
done
echo "runs: $runs; both files placed: $placed; the box: $boxes; hidden temporary files left: $hidden"
# A check that saw no rename inside a write checked nothing.
[ "$inside" -gt 0 ] || problem "no rename fell inside a run's writing"
check_problems "in $runs runs"
