# Sourced by the Wine tests: prerequisites, a private Wine prefix and HOME, an
# Xvfb display, polling with deadlines, and cleanup of exactly what the test
# started. Each test gets its own folder under $TINTWELL_WINE_TMP.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/../shell_support.sh"

WORK=
XVFB_PID=
EXE_PID=

# A test may set EXIT_HOOK to a command run on every exit path, once the exe
# and its wineserver are gone.
EXIT_HOOK=

cleanup() {
  local status=$?
  if [ -n "$EXE_PID" ] && kill -0 "$EXE_PID" 2>/dev/null; then kill -KILL "$EXE_PID" 2>/dev/null || true; fi
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    timeout 30 wineserver -k >/dev/null 2>&1 || true
    # Ended, not just told to end, before its folder in $WORK goes.
    timeout 30 wineserver -w >/dev/null 2>&1 || true
    # The prefix names the wineserver's folder, which must be in $WORK/tmp:
    # one in /tmp would outlive the test.
    local server_dir=
    [ ! -r "$WINEPREFIX/wineserver" ] || server_dir=$(cat "$WINEPREFIX/wineserver")
    if [ -n "$server_dir" ] && [ -e "/tmp/$server_dir" ]; then
      echo "FAIL: the wineserver's folder is /tmp/$server_dir, not in $WORK/tmp" >&2
      status=1
    fi
  fi
  if [ -n "$EXIT_HOOK" ]; then $EXIT_HOOK || status=1; fi
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
  # A failed test keeps its folder for a look; the next run replaces it.
  if [ "$status" -eq 0 ] || [ "$status" -eq "$SKIP_CODE" ]; then
    [ -n "$WORK" ] && rm -rf "$WORK"
  else
    [ -n "$WORK" ] && echo "kept for inspection: $WORK" >&2
  fi
  exit "$status"
}

# The start of a test that runs the exe: Wine's tools and any other TOOLs it
# needs, its folder, and a fresh prefix. Usage: begin_wine_test NAME [TOOL...]
begin_wine_test() {
  local name=$1
  shift
  need_tools wine wineboot wineserver timeout "$@"
  make_work_dir "$name"
  make_prefix
}

# A test that checks many cases names each problem with `problem` and goes
# on; `check_problems` at the end fails it when there was any.
PROBLEMS=0
problem() {
  echo "FAIL: $*" >&2
  PROBLEMS=$((PROBLEMS + 1))
}
check_problems() {
  [ "$PROBLEMS" -eq 0 ] || fail "$PROBLEMS problem(s)${1:+ $1}"
}

# Makes the test's folder: $WORK with home/ and prefix/ to come, and tmp/,
# where everything the test runs keeps its temporary files instead of /tmp:
# the wineserver its socket folder (wine-XXXXXX, which outlives the server,
# and whose name the prefix records, so every Wine command of the prefix
# needs the same TMPDIR), ImageMagick and Tesseract their scratch files.
make_work_dir() {
  local name=$1 root=${TINTWELL_WINE_TMP:?TINTWELL_WINE_TMP is not set}
  mkdir -p "$root"
  WORK=$root/$name
  if [ -d "$WORK/prefix" ]; then
    TMPDIR=$WORK/tmp WINEPREFIX=$WORK/prefix timeout 30 wineserver -k >/dev/null 2>&1 || true
    TMPDIR=$WORK/tmp WINEPREFIX=$WORK/prefix timeout 30 wineserver -w >/dev/null 2>&1 || true
  fi
  rm -rf "$WORK"
  mkdir -p "$WORK/tmp"
  export TMPDIR=$WORK/tmp TMP=$WORK/tmp TEMP=$WORK/tmp
  echo $$ >"$WORK/owner.pid"
  trap cleanup EXIT
  trap 'exit 143' TERM INT
  # A command that fails outside any check ends the test under set -e; say
  # which, or the test's output ends with no reason at all.
  trap 'failed_command $? $LINENO "$BASH_COMMAND"' ERR
}
failed_command() {
  echo "FAIL: $(basename "$0") line $2: \"$3\" exited with $1" >&2
}

# One wineserver for the prefix until cleanup ends it, so that the test's
# many runs neither start nor wait for one each. Where a server of the
# prefix still runs (one a helper of wineboot's brought up late, say),
# `wineserver -p` changes nothing and exits 2; that one is waited for and
# the start tried again, to a deadline.
start_persistent_wineserver() {
  local end=$((SECONDS + 60)) code
  while :; do
    code=0
    wineserver -p 2>"$WORK/wineserver.err" || code=$?
    [ "$code" -ne 0 ] || return 0
    [ "$SECONDS" -lt "$end" ] ||
      fail "no wineserver of our own within 60 s: wineserver -p exited $code $(cat "$WORK/wineserver.err")"
    echo "wineserver -p exited $code, a server of the prefix still running; waiting for it to end" >&2
    timeout 30 wineserver -w || true
  done
}

# A fresh 64-bit prefix whose Desktop links to $HOME/Desktop. Nothing is read
# from or written to the real home, and no Mono, Gecko or menu entries appear.
# Wine takes its Unix file names' encoding and the prefix's code pages from
# the locale, so every Wine command runs in C.UTF-8, whatever the caller's
# (LANG unset, or C, as under env -i or cron, would leave Wine no way to name
# a file outside ASCII). Debian's libc-bin, which every system has, holds it.
make_prefix() {
  [ "$(LC_ALL=C.UTF-8 locale charmap 2>/dev/null)" = UTF-8 ] ||
    missing_prerequisite "no C.UTF-8 locale (Debian: libc-bin) for Wine's file names"
  export LC_ALL=C.UTF-8
  export HOME=$WORK/home
  export WINEPREFIX=$WORK/prefix
  export WINEARCH=win64
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
  mkdir -p "$HOME/Desktop"
  # The prefix is made without a display, so no window can appear yet. With
  # many prefixes made at once wineboot now and then fails to start a helper
  # (c0000135); a fresh prefix on a second try then comes up.
  local attempt
  for attempt in 1 2 3; do
    (unset DISPLAY WAYLAND_DISPLAY; timeout 180 wineboot -u >"$WORK/wineboot.log" 2>&1) && break
    tail -n 20 "$WORK/wineboot.log" >&2
    [ "$attempt" -lt 3 ] || fail "wineboot -u did not finish"
    echo "wineboot -u failed (try $attempt); making the prefix again" >&2
    timeout 60 wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
  done
  timeout 60 wineserver -w || fail "the prefix's wineserver did not end"
  USER_DIR=
  local dir
  for dir in "$WINEPREFIX"/drive_c/users/*; do
    [ "$(basename "$dir")" = Public ] || USER_DIR=$dir
  done
  [ -n "$USER_DIR" ] || fail "no user folder in $WINEPREFIX/drive_c/users"
  DESKTOP=$USER_DIR/Desktop
}

# Wine now and then fails to start a process at all: the new process cannot
# map the page every process shares with the system at its fixed address,
# Wine says only "failed to map the shared user data" on its err channel
# (c0000018), and the start ends with exit code 1 (here about once in 3000
# starts, under load). None of the program has run then, so such a start is
# made again, twice at most. Usage: wine_start_failed CODE LOG
WINE_START_FAILURE='failed to map the shared user data'
wine_start_failed() {
  [ "$1" -ne 0 ] && grep -qaF "$WINE_START_FAILURE" "$2"
}

# Runs COMMAND..., a wine command line, with stdout to OUT and stderr to
# ERR, and again where Wine failed to start it (above); sets WINE_CODE. The
# err channel that says so is added to WINEDEBUG.
# Usage: run_wine OUT ERR COMMAND...
run_wine() {
  local out=$1 err=$2 attempt
  shift 2
  for attempt in 1 2 3; do
    WINE_CODE=0
    WINEDEBUG=${WINEDEBUG:+$WINEDEBUG,}err+virtual "$@" >"$out" 2>"$err" || WINE_CODE=$?
    wine_start_failed "$WINE_CODE" "$err" || return 0
    echo "note: Wine failed to start $* ($WINE_START_FAILURE); starting it again" >&2
  done
}

# Windows hides no file for a leading dot in its name; Wine does, unless told
# not to. A test of what the user's folder view shows tells Wine not to, or
# the temporary files would look hidden whatever their attributes said.
show_dot_files() {
  run_wine "$WORK/reg.out" "$WORK/reg.err" env -u DISPLAY -u WAYLAND_DISPLAY \
    timeout 60 wine reg add 'HKCU\Software\Wine' /v ShowDotFiles /t REG_SZ /d Y /f
  [ "$WINE_CODE" -eq 0 ] || { cat "$WORK/reg.out" "$WORK/reg.err" >&2; fail "could not set ShowDotFiles in the prefix"; }
}

# The attribute letters Windows' attrib shows for the file at the Windows
# path $1, without spaces: A archive, H hidden, R read-only, S system, and
# so on; none for a file with none. Usage: attrib_letters PATH
attrib_letters() {
  local out
  run_wine "$WORK/attrib.out" "$WORK/attrib.err" env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 wine cmd /c attrib "$1"
  [ "$WINE_CODE" -eq 0 ] || fail "attrib $1 did not run: $(cat "$WORK/attrib.err")"
  out=$(tr -d '\r' <"$WORK/attrib.out")
  # One line, the letters and then the path, or this reads something else.
  [[ $out != *$'\n'* && $out == *" $1" ]] || fail "attrib showed, for $1: $out"
  out=${out%" $1"}
  echo "${out// /}"
}

# Runs the exe to its end with no display; sets RUN_CODE.
run_exe_headless() {
  local exe=$1 cwd=$2
  run_wine "$WORK/run.out" "$WORK/run.err" env -u DISPLAY -u WAYLAND_DISPLAY -C "$cwd" timeout 120 wine "$exe"
  RUN_CODE=$WINE_CODE
  [ "$RUN_CODE" -ne 124 ] || fail "the exe did not end within 120 s"
}

# The same run under tests/app/win32/debug_output.cpp, which writes each string
# the exe gives the debugger to $WORK/debug.out, whole, where Wine's trace
# of them stops after a few hundred characters. EXE is its Windows path
# (see windows_path). Sets RUN_CODE to the exe's exit code.
# Usage: run_exe_debugged EXE CWD DEBUG_OUTPUT
run_exe_debugged() {
  local exe=$1 cwd=$2 helper=$3
  run_wine "$WORK/debug.out" "$WORK/run.err" env -u DISPLAY -u WAYLAND_DISPLAY -C "$cwd" timeout 120 wine "$helper" "$exe"
  RUN_CODE=$WINE_CODE
  [ "$RUN_CODE" -ne 124 ] || fail "the exe did not end within 120 s"
  [ "$RUN_CODE" -ne 125 ] || fail "debug_output could not follow the exe: $(grep -a '^debug_output:' "$WORK/run.err")"
}

# The Windows path of the Unix path $1, through drive Z:, which a prefix
# maps to the Unix root.
windows_path() {
  local path
  path=$(realpath -m "$1")
  echo "Z:${path//\//\\}"
}

# Without a display the box, a task dialog, returns at once, yet Wine's
# dialog trace still shows it being made. Runs must have WINEDEBUG=-all,trace+dialog.
BOX_TRACE='trace:dialog:DIALOG_CreateIndirect'
box_shown() {
  grep -qF "$BOX_TRACE" "$1"
}

# The strings the exe passed to OutputDebugStringA, one a line, as Wine's
# trace quotes them, for runs with warn+debugstr in WINEDEBUG. Wine traces
# no OutputDebugStringW, which the exe's failure line goes through; that one
# the debug_output helper reads (check_failure_line).
debug_strings() {
  sed -n 's/^[0-9a-f]*:warn:debugstr:OutputDebugStringA "\(.*\)"$/\1/p' "$1"
}

# Checks a failed run's debug output, $WORK/debug.out of a run under the
# debug_output helper: exactly one line, "tintwell: Loading Failed! " and
# then the reason, ending in a newline. The reason is BEFORE, or with AFTER
# given, BEFORE, then the system's own words of its error, then AFTER.
# Usage: check_failure_line BEFORE [AFTER]
check_failure_line() {
  local before="tintwell: Loading Failed! $1" lines line
  [ -s "$WORK/debug.out" ] || fail "no debug output: $WORK/debug.out is empty"
  lines=$(tr -cd '\n' <"$WORK/debug.out" | wc -c)
  [ "$lines" -eq 1 ] || fail "$lines debug lines instead of one: $(cat "$WORK/debug.out")"
  [ "$(tail -c 1 "$WORK/debug.out" | od -An -c | tr -d ' ')" = '\n' ] ||
    fail "the debug output does not end in a newline: $(cat "$WORK/debug.out")"
  # The helper writes in text mode, so its line ends in CR LF.
  line=$(tr -d '\r' <"$WORK/debug.out")
  if [ $# -lt 2 ]; then
    [ "$line" = "$before" ] || fail "the debug line is \"$line\", not \"$before\""
  else
    [[ $line == "$before"?*"$2" ]] || fail "the debug line is \"$line\", not \"$before<the system's words>$2\""
  fi
  echo "debug line: $line"
}

# The texts Wine set on the exe's windows: the box's caption, message and
# buttons once it is on a display. Runs must have trace+win in WINEDEBUG.
# The trace writes a backslash doubled and a character beyond ASCII as \xNNNN.
window_texts() {
  sed -n 's/^[0-9a-f]*:trace:win:set_window_text L"\(.*\)"$/\1/p' "$1"
}

# What OCR reads in the box's picture ($WORK/box.png, see screenshot_box),
# its lines joined by spaces; enlarged and grey first, which Tesseract reads
# far better than a box's small type.
read_box() {
  convert "$WORK/box.png" -resize 300% -colorspace Gray "$WORK/box-large.png" || fail "could not enlarge the box's picture"
  tesseract "$WORK/box-large.png" - 2>"$WORK/tesseract.err" | tr -s '\n' ' ' || fail "tesseract did not run: $(cat "$WORK/tesseract.err")"
}

# Checks the box on the display while it is up, in window $WIN: its caption
# "tintwell", then, as Wine's trace in LOG gives the texts of its windows,
# "Loading Failed!" as its message and REASON (written as window_texts
# writes it) beneath, and as OCR reads its picture, "Loading Failed!" and
# each of WORDS. Usage: check_box_text LOG REASON WORD...
check_box_text() {
  local log=$1 reason=$2 texts shown word
  shift 2
  [ "$(xdotool getwindowname "$WIN")" = tintwell ] || fail "the box is titled \"$(xdotool getwindowname "$WIN")\""
  texts=$(window_texts "$log")
  grep -qxF 'Loading Failed!' <<<"$texts" || fail "no window of the exe said \"Loading Failed!\""
  grep -qxF -- "$reason" <<<"$texts" || fail "no window of the exe said \"$reason\"; they said: $(tr '\n' '|' <<<"$texts")"
  shown=$(read_box)
  for word in 'Loading Failed!' "$@"; do
    grep -qiF -- "$word" <<<"$shown" || fail "OCR does not read \"$word\" in the box, only: $shown"
  done
  echo "box: titled tintwell, \"Loading Failed!\" above \"$reason\"; OCR reads: $shown"
}

# Checks that the trace shows the box in this Wine: a folder at newpal.pal
# makes the exe fail. Needs an empty desktop, and leaves it so.
check_box_trace() {
  local exe=$1
  mkdir "$HOME/Desktop/newpal.pal"
  run_exe_headless "$exe" "$WORK"
  box_shown "$WORK/run.err" || fail "the dialog trace did not show the box for a folder at newpal.pal"
  rmdir "$HOME/Desktop/newpal.pal"
  [ -z "$(ls -A "$HOME/Desktop")" ] || fail "the failed run left $(ls -A "$HOME/Desktop" | tr '\n' ' ')on the desktop"
  echo "the dialog trace shows the box of a failed run"
}

# Starts a private Xvfb and exports its DISPLAY.
start_xvfb() {
  local fd_file=$WORK/xvfb.display display=
  : >"$fd_file"
  Xvfb -displayfd 9 -screen 0 1024x768x24 -nolisten tcp 9>"$fd_file" >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  echo "$XVFB_PID" >"$WORK/xvfb.pid"
  local end=$((SECONDS + 30))
  # The number is followed by a newline once the server accepts clients.
  until [ "$(tail -c 1 "$fd_file" | od -An -c | tr -d ' ')" = '\n' ]; do
    kill -0 "$XVFB_PID" 2>/dev/null || { cat "$WORK/xvfb.log" >&2; fail "Xvfb ended at start"; }
    [ "$SECONDS" -lt "$end" ] || fail "Xvfb gave no display within 30 s"
    sleep 0.1
  done
  display=$(tr -d '\n' <"$fd_file")
  export DISPLAY=:$display
  xdotool getdisplaygeometry >/dev/null || fail "cannot reach Xvfb on $DISPLAY"
}

# Starts the exe in the background on the Xvfb display; sets EXE_PID.
start_exe() {
  START_EXE=$1 START_CWD=$2 START_TRIES=1
  start_exe_again
}
# With DEBUG_OUTPUT set to the debug_output helper, the exe runs under it,
# and what it gives the debugger goes to $WORK/debug.out.
start_exe_again() {
  if [ -n "${DEBUG_OUTPUT:-}" ]; then
    (cd "$START_CWD" && WINEDEBUG=${WINEDEBUG:+$WINEDEBUG,}err+virtual exec wine "$DEBUG_OUTPUT" \
      "$(windows_path "$START_EXE")" >"$WORK/debug.out" 2>"$WORK/run.err") &
  else
    (cd "$START_CWD" && WINEDEBUG=${WINEDEBUG:+$WINEDEBUG,}err+virtual exec wine "$START_EXE" >"$WORK/run.out" \
      2>"$WORK/run.err") &
  fi
  EXE_PID=$!
}

# Waits for a visible window titled exactly $1; sets WIN. An exe Wine failed
# to start (see wine_start_failed) is started again, twice at most.
wait_for_window() {
  local title=$1 seconds=$2 end=$((SECONDS + $2)) code
  WIN=
  until WIN=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1) && [ -n "$WIN" ]; do
    if ! kill -0 "$EXE_PID" 2>/dev/null; then
      code=0
      wait "$EXE_PID" || code=$?
      if [ "$START_TRIES" -lt 3 ] && wine_start_failed "$code" "$WORK/run.err"; then
        echo "note: Wine failed to start $START_EXE ($WINE_START_FAILURE); starting it again" >&2
        START_TRIES=$((START_TRIES + 1))
        start_exe_again
        continue
      fi
      fail "the exe ended without a window titled \"$title\" (exit code $code)"
    fi
    [ "$SECONDS" -lt "$end" ] || fail "no window titled \"$title\" within $seconds s"
    sleep 0.2
  done
}

# Saves the whole screen next to the test and checks that the box window has
# content drawn in it, not just a blank rectangle.
screenshot_box() {
  local name=$1 shots=${TINTWELL_SHOTS:-$WORK}
  import -window root "$shots/$name.png" || fail "no screenshot"
  import -window "$WIN" "$WORK/box.png" || fail "no picture of the box"
  local colours
  colours=$(identify -format '%k' "$WORK/box.png")
  echo "screenshot: $shots/$name.png (box: $(identify -format '%wx%h' "$WORK/box.png"), $colours colours)"
  [ "$colours" -ge 8 ] || fail "the box shows only $colours colours: nothing drawn in it"
}

# Waits for the child PID to end within SECONDS, else fails with MESSAGE;
# sets WAIT_CODE to its exit code. Usage: wait_for_exit PID SECONDS MESSAGE
wait_for_exit() {
  local end=$((SECONDS + $2))
  while kill -0 "$1" 2>/dev/null; do
    [ "$SECONDS" -lt "$end" ] || fail "$3"
    sleep 0.1
  done
  WAIT_CODE=0
  wait "$1" || WAIT_CODE=$?
}

# Closes the box with Enter and waits for the exe to end; sets RUN_CODE.
close_box_and_wait() {
  xdotool windowfocus --sync "$WIN" key Return || fail "could not press Enter in the box"
  wait_for_exit "$EXE_PID" 30 "the exe still runs 30 s after Enter closed the box"
  RUN_CODE=$WAIT_CODE
  EXE_PID=
}

