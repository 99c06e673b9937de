#!/usr/bin/env bash
# A desktop folder whose name needs the ANSI code page (here Windows-1252,
# with "Š" at 0x8A, a byte that Latin-1 reads differently): a normal run still
# puts both files there, byte for byte. Usage: ansi_desktop.sh EXE
source "$(dirname "$0")/harness.sh"
exe=$(realpath "$1")
need_tools wine wineboot wineserver timeout cmp
# The locale fixes the prefix's ANSI code page at 1252.
export LC_ALL=C.UTF-8
make_work_dir ansi_desktop
make_prefix

folder='Šárka'
mkdir -p "$WINEPREFIX/drive_c/$folder/Desktop"
desktop='C:\'"$folder"'\Desktop'
shell_folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer'
for key in "User Shell Folders" "Shell Folders"; do
  wine reg add "$shell_folders\\$key" /v Desktop /d "$desktop" /f >"$WORK/reg.out" 2>"$WORK/reg.err" ||
    fail "could not point $key\\Desktop at $desktop"
done
timeout 60 wineserver -w || fail "the wineserver did not end after the registry change"

expected_palette >"$WORK/expected.pal"
expected_listing >"$WORK/expected.txt"
run_exe_headless "$exe" "$WORK"
[ "$RUN_CODE" -eq 0 ] || fail "exit code $RUN_CODE"
target=$WINEPREFIX/drive_c/$folder/Desktop
listing=$(ls -A "$target" | tr '\n' ' ')
[ "$listing" = "newpal.pal result.txt " ] || fail "the desktop $desktop holds \"$listing\", not both files"
cmp "$WORK/expected.pal" "$target/newpal.pal" || fail "newpal.pal differs"
cmp "$WORK/expected.txt" "$target/result.txt" || fail "result.txt differs"
[ -z "$(ls -A "$HOME/Desktop")" ] || fail "files went to the Unix desktop instead"
echo "both files in $desktop, byte for byte; exit code 0"
