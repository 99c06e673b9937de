#!/usr/bin/env bash
# Desktops in folders whose names Windows' path rules would change, a
# trailing dot or space dropped, reached through the prefix's Desktop link,
# each once alone and once with the folder those rules name beside it: Wine
# gives such a folder's path back without the dot or space, so a run that
# named its files by that path would write into the lookalike or fail with
# "Path not found". Each run must put both files, byte for byte, over older
# ones in the very folder it holds, without the box, and nothing in the
# lookalike. Usage: held_desktop.sh EXE
source "$(dirname "$0")/../../support/win32/harness.sh"
exe=$(realpath "$1")
begin_wine_test held_desktop cmp
# The box's trace, and the reason should a run fail after all.
export WINEDEBUG=-all,trace+dialog,warn+debugstr
start_persistent_wineserver
check_box_trace "$exe"
expected_palette >"$WORK/expected.pal"
expected_listing >"$WORK/expected.txt"

# folder below place/, then what Windows' rules make of it
cases=('Tools./Desk|Tools/Desk' 'Desk |Desk' 'Desk.|Desk' 'Tools. /Desk |Tools/Desk')
for case in "${cases[@]}"; do
  IFS='|' read -r folder lookalike <<<"$case"
  for beside in alone lookalike; do
    what="\"$folder\" ($([ "$beside" = alone ] && echo alone || echo "beside \"$lookalike\""))"
    rm -rf "$WORK/place"
    mkdir -p "$WORK/place/$folder"
    [ "$beside" = alone ] || mkdir -p "$WORK/place/$lookalike"
    target=$WORK/place/$folder
    rm -f "$DESKTOP"
    ln -s "$target" "$DESKTOP"
    printf 'older and longer contents than the new files have\n%.0s' {1..200} |
      tee "$target/newpal.pal" >"$target/result.txt"
    found=$PROBLEMS
    run_exe_headless "$exe" "$WORK"
    [ "$RUN_CODE" -eq 0 ] || problem "$what: exit code $RUN_CODE"
    ! box_shown "$WORK/run.err" || problem "$what: the box was shown"
    listing=$(ls -A "$target" | tr '\n' ' ')
    [ "$listing" = "newpal.pal result.txt " ] || problem "$what: the desktop holds \"$listing\", not just both files"
    cmp -s "$WORK/expected.pal" "$target/newpal.pal" || problem "$what: newpal.pal is not the palette"
    cmp -s "$WORK/expected.txt" "$target/result.txt" || problem "$what: result.txt is not the listing"
    if [ "$beside" = lookalike ]; then
      reached=$(ls -A "$WORK/place/$lookalike" | tr '\n' ' ')
      [ -z "$reached" ] || problem "$what: $reached reached the lookalike"
    fi
    [ "$PROBLEMS" -ne "$found" ] || echo "$what: both files replaced in the folder held"
  done
done
check_problems "in $((2 * ${#cases[@]})) desktops"
