#!/usr/bin/env bash
# Desktop folders named with bytes of the old ANSI code page (Windows-1252,
# "Š" at 0x8A, a byte that Latin-1 reads differently) and with characters
# outside it (Cyrillic, Japanese, one beyond the BMP): each run over older
# files puts both files there, byte for byte. Usage: desktop_names.sh EXE
source "$(dirname "$0")/harness.sh"
exe=$(realpath "$1")
need_tools wine wineboot wineserver timeout cmp
# The locale fixes the prefix's own ANSI code page at 1252.
export LC_ALL=C.UTF-8
make_work_dir desktop_names
make_prefix
user=$(basename "$USER_DIR")

expected_palette >"$WORK/expected.pal"
expected_listing >"$WORK/expected.txt"
shell_folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer'
# Each desktop below drive C:, with backslashes as Windows writes it.
desktops=(
  'Šárka\Desktop'
  "users\\$user\\Рабочий стол"
  "users\\$user\\デスクトップ 🎨"
)
for folder in "${desktops[@]}"; do
  desktop='C:\'$folder
  target=$WINEPREFIX/drive_c/${folder//\\//}
  mkdir -p "$target"
  for key in "User Shell Folders" "Shell Folders"; do
    wine reg add "$shell_folders\\$key" /v Desktop /d "$desktop" /f >"$WORK/reg.out" 2>"$WORK/reg.err" ||
      fail "could not point $key\\Desktop at $desktop"
  done
  printf 'older and longer contents than the new files have\n%.0s' {1..200} |
    tee "$target/newpal.pal" >"$target/result.txt"
  run_exe_headless "$exe" "$WORK"
  [ "$RUN_CODE" -eq 0 ] || fail "$desktop: exit code $RUN_CODE"
  listing=$(ls -A "$target" | tr '\n' ' ')
  [ "$listing" = "newpal.pal result.txt " ] || fail "$desktop holds \"$listing\", not just both files"
  cmp "$WORK/expected.pal" "$target/newpal.pal" || fail "$desktop: newpal.pal differs"
  cmp "$WORK/expected.txt" "$target/result.txt" || fail "$desktop: result.txt differs"
  [ -z "$(ls -A "$HOME/Desktop")" ] || fail "$desktop: files went to the Unix desktop instead"
  echo "$desktop: both files replaced, byte for byte; exit code 0"
done
