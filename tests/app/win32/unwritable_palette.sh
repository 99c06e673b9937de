#!/usr/bin/env bash
# A folder named newpal.pal on the desktop makes the palette file unwritable:
# the box titled "tintwell" says "Loading Failed!" and, beneath it, why,
# naming the file, as the debug string does; Enter closes the box, the exe
# exits with 0 and no listing is written. Usage: unwritable_palette.sh EXE DEBUG_OUTPUT
source "$(dirname "$0")/../../support/win32/harness.sh"
exe=$(realpath "$1")
# The run goes under the debug_output helper, which reads its line.
DEBUG_OUTPUT=$(realpath "$2")
begin_wine_test unwritable_palette Xvfb xdotool import identify convert tesseract
user=$(basename "$USER_DIR")
# The failure's debug string, and the texts of the box's windows.
export WINEDEBUG=-all,trace+win

mkdir "$HOME/Desktop/newpal.pal"
start_xvfb
start_exe "$exe" "$WORK"
# The first program on a new display also starts Wine's desktop services.
wait_for_window tintwell 90
echo "box: window $WIN on $DISPLAY"
screenshot_box unwritable_palette
# The system's words for the folder in the way are Wine's own: "Access denied".
check_box_text "$WORK/run.err" "The palette file C:\\\\users\\\\$user\\\\Desktop\\\\newpal.pal could not be written: Access denied." \
  "palette file" "written" "Access denied"
close_box_and_wait
[ "$RUN_CODE" -eq 0 ] || fail "exit code $RUN_CODE after the box"
check_failure_line "The palette file C:\\users\\$user\\Desktop\\newpal.pal could not be written: " .
[ -d "$HOME/Desktop/newpal.pal" ] || fail "the folder newpal.pal was replaced"
[ -z "$(ls -A "$HOME/Desktop/newpal.pal")" ] || fail "something was written into the folder newpal.pal"
listing=$(ls -A "$HOME/Desktop" | tr '\n' ' ')
[ "$listing" = "newpal.pal " ] || fail "the desktop holds $listing"
echo "exit code 0 after Enter; no listing, nothing else on the desktop"
