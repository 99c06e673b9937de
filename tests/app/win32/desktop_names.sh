#!/usr/bin/env bash
# Desktop folders named with bytes of the old ANSI code page (Windows-1252,
# "Š" at 0x8A, a byte that Latin-1 reads differently), with characters
# outside it (Cyrillic, Japanese, one beyond the BMP), and with long paths:
# ASCII ones whose temporary names pass MAX_PATH, Cyrillic ones whose UTF-8
# form is longer than the narrow desktop call can hold, and ones of 250 to
# 259 characters that end in 2-byte characters, whose UTF-8 form just fits
# that call's buffer or just does not, which a call that stops at the last
# whole character would cut short. Each run over older files puts both files
# there, byte for byte, without the box; a failed run's reason is printed
# whole, as the debug_output helper reads it.
# Usage: desktop_names.sh EXE DEBUG_OUTPUT
source "$(dirname "$0")/../../support/win32/harness.sh"
exe=$(realpath "$1") debug_output=$(realpath "$2")
# The locale fixes the prefix's own ANSI code page at 1252, and has bash
# count characters, not bytes.
export LC_ALL=C.UTF-8
begin_wine_test desktop_names cmp
user=$(basename "$USER_DIR")
# The box's trace, the reason should a run fail after all, and the names the
# file calls are given.
export WINEDEBUG=-all,trace+dialog,warn+debugstr,trace+file
# One wineserver for the whole test (cleanup ends it), not one started and
# stopped for each of its hundred-odd reg and exe runs.
start_persistent_wineserver
check_box_trace "$exe"
windows_exe=$(windows_path "$exe")

# A folder below users\<user> whose whole Windows path, "C:\" included, is
# LENGTH characters, the characters after the user's folder all CHARACTER,
# in parts of at most 60 so each fits a Unix file name's 255 bytes.
long_folder() {
  local length=$1 character=$2 folder="users\\$user" left part room
  while left=$((length - 3 - ${#folder})) && [ "$left" -gt 0 ]; do
    [ "$left" -ge 2 ] || fail "no path of $length characters below $folder"
    room=$((left - 1 > 60 ? 60 : left - 1))
    # No part may be left with room for its separator alone.
    [ $((left - 1 - room)) -ne 1 ] || room=$((room - 1))
    printf -v part '%*s' "$room" ''
    folder+="\\${part// /$character}"
  done
  echo "$folder"
}

# A folder as long_folder makes of LENGTH characters, whose last part ends
# in COUNT times CHARACTER with only ASCII before them, so its UTF-8 form
# is LENGTH + COUNT bytes whatever the user's name.
tail_folder() {
  local length=$1 count=$2 character=$3 base lead shortest pad tail
  # The last part holds up to 60 characters, its ASCII ones first.
  shortest=$((3 + ${#user} + 6))
  lead=$((60 - count))
  base=$((length - 1 - lead - count))
  if [ "$base" -lt "$shortest" ]; then
    lead=$((lead - (shortest - base)))
    base=$shortest
  fi
  # long_folder cannot add a part of no characters.
  if [ $((base - shortest)) -eq 1 ]; then
    lead=$((lead + 1))
    base=$((base - 1))
  fi
  [ "$lead" -ge 0 ] || fail "no path of $length characters below users\\$user ending in $count $character"
  printf -v pad '%*s' "$lead" ''
  printf -v tail '%*s' "$count" ''
  echo "$(long_folder "$base" d)\\${pad// /d}${tail// /$character}"
}

expected_palette >"$WORK/expected.pal"
expected_listing >"$WORK/expected.txt"
shell_folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer'
# Each desktop below drive C:, with backslashes as Windows writes it.
desktops=(
  'Šárka\Desktop'
  "users\\$user\\Рабочий стол"
  "users\\$user\\デスクトップ 🎨"
)
# Folders whose files' temporary names pass MAX_PATH.
declare -A past_max_path=()
# length character: the ASCII ones fit MAX_PATH, their files' temporary names
# (21 characters longer than the folder) do not; the Cyrillic ones fit in
# characters, not in UTF-8 bytes.
for long in '240 d' '248 d' '140 д' '200 д'; do
  read -r length character <<<"$long"
  folder=$(long_folder "$length" "$character")
  [ $((3 + ${#folder})) -eq "$length" ] || fail "C:\\$folder is not $length characters long"
  desktops+=("$folder")
  [ $((length + 21)) -lt 260 ] || past_max_path[$folder]=1
done
# 259 bytes and the terminator fill the narrow call's MAX_PATH buffer; 260
# and 261 do not fit it, and cut at the last whole character they leave a
# path that looks whole, one or two bytes short of the buffer's end.
for ((length = 250; length <= 259; length++)); do
  for bytes in 259 260 261; do
    count=$((bytes - length))
    [ "$count" -ge 1 ] || continue
    folder=$(tail_folder "$length" "$count" д)
    [ $((3 + ${#folder})) -eq "$length" ] || fail "C:\\$folder is not $length characters long"
    [ "$(printf 'C:\\%s' "$folder" | wc -c)" -eq "$bytes" ] || fail "C:\\$folder is not $bytes bytes long"
    printf -v tail '%*s' "$count" ''
    [ "${folder: -$count}" = "${tail// /д}" ] || fail "C:\\$folder does not end in $count times д"
    desktops+=("$folder")
    past_max_path[$folder]=1
  done
done
for folder in "${desktops[@]}"; do
  desktop='C:\'$folder
  # Named by their size where the path itself is too long to read.
  name=$desktop
  [ ${#desktop} -lt 100 ] || name="the desktop of ${#desktop} characters ($(printf %s "$desktop" | wc -c) bytes)"
  target=$WINEPREFIX/drive_c/${folder//\\//}
  mkdir -p "$target"
  for key in "User Shell Folders" "Shell Folders"; do
    run_wine "$WORK/reg.out" "$WORK/reg.err" wine reg add "$shell_folders\\$key" /v Desktop /d "$desktop" /f
    [ "$WINE_CODE" -eq 0 ] ||
      fail "could not point $key\\Desktop at $name: $(cat "$WORK/reg.out"; grep -av ':trace:' "$WORK/reg.err")"
  done
  printf 'older and longer contents than the new files have\n%.0s' {1..200} |
    tee "$target/newpal.pal" >"$target/result.txt"
  run_exe_debugged "$windows_exe" "$WORK" "$debug_output"
  [ "$RUN_CODE" -eq 0 ] || fail "$name: exit code $RUN_CODE"
  ! box_shown "$WORK/run.err" || fail "$name: the box was shown: $(cat "$WORK/debug.out")"
  listing=$(ls -A "$target" | tr '\n' ' ')
  [ "$listing" = "newpal.pal result.txt " ] || fail "$name holds \"$listing\", not just both files"
  cmp "$WORK/expected.pal" "$target/newpal.pal" || fail "$name: newpal.pal differs"
  cmp "$WORK/expected.txt" "$target/result.txt" || fail "$name: result.txt differs"
  [ -z "$(ls -A "$HOME/Desktop")" ] || fail "$name: files went to the Unix desktop instead"
  if [ -n "${past_max_path[$folder]:-}" ]; then
    # Windows takes a path past MAX_PATH only in the \\?\ form; Wine takes
    # any, so the names in its trace (a backslash doubled) show which it got.
    # The trace writes other characters as \xNNNN and stops after about 290
    # characters, so the path is matched up to its first non-ASCII one. The
    # desktop is the one path opened; the files are named in it, relative to
    # its handle, which no path limit touches.
    quoted=${desktop//\\/\\\\}
    quoted=${quoted%%[^[:ascii:]]*}
    ! grep -aF -e "CreateFileW L\"$quoted" -e "MoveFileWithProgressW (L\"$quoted" -e ",L\"$quoted" "$WORK/run.err" ||
      fail "$name: a file call was given a path past MAX_PATH without the \\\\?\\ form"
    long_calls=$(grep -acF -e "CreateFileW L\"\\\\\\\\?\\\\$quoted" "$WORK/run.err" || true)
    [ "$long_calls" -ge 1 ] || fail "$name: the desktop was not opened in the \\\\?\\ form"
    echo "$name: the desktop opened in the \\\\?\\ form"
  fi
  echo "$name: both files replaced, byte for byte; no box, exit code 0"
done

# A desktop named in another script that is not there: the line names it as
# it is, through the debugger in UTF-16 and back, and no box shows.
desktop="C:\\users\\$user\\Рабочий стол 🎨 нет"
for key in "User Shell Folders" "Shell Folders"; do
  run_wine "$WORK/reg.out" "$WORK/reg.err" wine reg add "$shell_folders\\$key" /v Desktop /d "$desktop" /f
  [ "$WINE_CODE" -eq 0 ] || fail "could not point $key\\Desktop at $desktop: $(cat "$WORK/reg.out")"
done
run_exe_debugged "$windows_exe" "$WORK" "$debug_output"
[ "$RUN_CODE" -eq 0 ] || fail "$desktop: exit code $RUN_CODE"
check_failure_line "The desktop folder $desktop does not exist."
