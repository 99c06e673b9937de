#!/usr/bin/env bash
# The installer as a user meets it, in one fresh prefix: install, the files
# with the users' guide and licence, the Start-menu shortcut with its icon
# and the "Apps & features" entry; a run from the shortcut, and the checker
# and the converter on what it wrote; a newer version over it, an older one refused; uninstall
# leaves nothing. Each of that, in Program Files and in a folder chosen with
# INSTALLDIR, which the upgrade and the uninstall must find again. The same
# installer run again with another INSTALLDIR leaves the install where it is,
# and an INSTALLDIR given as a relative path is refused.
# Usage: msi_install.sh MSI NEWER_MSI ICON GUIDE LICENSE
#   (GUIDE: packaging/windows/README.txt, LICENSE: the tree's LICENSE)
source "$(dirname "$0")/../../support/win32/harness.sh"
need_tools wine wineboot wineserver timeout cmp sed msiinfo msiextract
for file in "$1" "$2" "$3" "$4" "$5"; do
  [ -f "$file" ] ||
    missing_prerequisite "$file was not built (the installer needs wixl, msitools and libfaketime; scripts/test installs them)"
done
msi=$(realpath "$1") newer_msi=$(realpath "$2") icon=$(realpath "$3") guide=$(realpath "$4") licence=$(realpath "$5")
make_work_dir msi_install

# The guide and the licence are kept with LFs and ship with CR LF line
# ends; the installer carries those copies, and both exes.
sed 's/$/\r/' "$guide" >"$WORK/README.crlf"
sed 's/$/\r/' "$licence" >"$WORK/LICENSE.crlf"
msiextract -C "$WORK/extracted" "$msi" >/dev/null || fail "msiextract could not unpack $msi"
for name in README.txt LICENSE.txt tintwell.exe tintwell-check.exe tintwell-convert.exe; do
  carried=$(find "$WORK/extracted" -name "$name")
  [ -n "$carried" ] && [ "$(echo "$carried" | wc -l)" -eq 1 ] || fail "the installer carries $name ${carried:-nowhere}"
  case $name in
    *.txt) cmp -s "$WORK/${name%.txt}.crlf" "$carried" || fail "the installer's $name is not the source's with CR LF line ends" ;;
  esac
done

# A property of an MSI's Property table.
msi_property() {
  msiinfo export "$1" Property | tr -d '\r' | awk -F '\t' -v name="$2" '$1 == name { print $2 }'
}
code=$(msi_property "$msi" ProductCode) version=$(msi_property "$msi" ProductVersion)
newer_code=$(msi_property "$newer_msi" ProductCode) newer_version=$(msi_property "$newer_msi" ProductVersion)
[ -n "$code" ] && [ -n "$newer_code" ] || fail "no ProductCode in the installers"
[ "$code" != "$newer_code" ] || fail "both versions have the product code $code: no major upgrade"
[ "$(msi_property "$msi" UpgradeCode)" = "$(msi_property "$newer_msi" UpgradeCode)" ] ||
  fail "the two versions have different upgrade codes"
echo "installers: $version $code, $newer_version $newer_code"

# The sequence number of ACTION in TABLE of MSI.
sequence_of() {
  msiinfo export "$1" "$2" | tr -d '\r' | awk -F '\t' -v action="$3" '$1 == action { print $3 }'
}
# Each line: a table, then actions that must run in that order there. The
# remembered folder is read, and a folder given on the command line put back,
# before the costing fixes INSTALLDIR; the version before is removed before
# this one is installed, so its removal cannot take what this one registered.
orders=(
  "InstallUISequence SaveCommandLineInstallDir AppSearch RestoreCommandLineInstallDir CostFinalize"
  "InstallExecuteSequence SaveCommandLineInstallDir AppSearch RestoreCommandLineInstallDir CostFinalize"
  "InstallExecuteSequence InstallValidate RemoveExistingProducts InstallInitialize"
)
for package in "$msi" "$newer_msi"; do
  for order in "${orders[@]}"; do
    read -r table actions <<<"$order"
    previous=0 previous_action=start
    for action in $actions; do
      number=$(sequence_of "$package" "$table" "$action")
      [ -n "$number" ] || fail "$(basename "$package"): no $action in $table"
      [ "$number" -gt "$previous" ] ||
        fail "$(basename "$package"): $table runs $action ($number) before $previous_action ($previous)"
      previous=$number previous_action=$action
    done
  done
done
echo "sequences: the folder is settled before costing, the version before is removed before installing"

start=$SECONDS
make_prefix
echo "prefix made in $((SECONDS - start)) s"
unset DISPLAY WAYLAND_DISPLAY

default_dir='C:\Program Files\tintwell'
# A space and a folder of its own above it, as a chosen folder may well have.
chosen_dir='C:\Palette Tools\tintwell'
# The per-machine Start menu, and the user's, where Wine puts it even for a per-machine install.
menus=("$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
  "$USER_DIR/AppData/Roaming/Microsoft/Windows/Start Menu/Programs")
uninstall_key='Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall'

# Runs msiexec with ARGS and a log; sets MSI_CODE once Wine has written the
# registry out. Where Wine failed to start a process at all, msiexec or one
# it starts (as RemoveExistingProducts does), the run is made again, twice
# at most (see wine_start_failed); nothing of it was installed or removed.
msiexec() {
  local log=$WORK/msiexec-$((++msiexec_runs)).log start=$SECONDS attempt out
  for attempt in 1 2 3; do
    MSI_CODE=0
    out=$WORK/msiexec-$msiexec_runs-$attempt.out
    WINEDEBUG=${WINEDEBUG:+$WINEDEBUG,}err+virtual timeout 120 wine msiexec "$@" /l*v "$(windows_path "$log")" \
      >"$out" 2>&1 || MSI_CODE=$?
    cat "$out" >>"$WORK/msiexec.out"
    [ "$MSI_CODE" -ne 124 ] || fail "msiexec $* did not end within 120 s"
    timeout 60 wineserver -w || fail "the wineserver did not end after msiexec $*"
    wine_start_failed "$MSI_CODE" "$out" || break
    echo "note: Wine failed to start a process for msiexec $* ($WINE_START_FAILURE); running it again" >&2
  done
  echo "msiexec $1 ${2##*\\}: exit code $MSI_CODE in $((SECONDS - start)) s"
}
msiexec_runs=0
# A Windows path of the prefix as a Unix one.
unix_path() {
  local path=${1//\\//}
  case $path in
    [Cc]:/*) echo "$WINEPREFIX/drive_c/${path:3}" ;;
    *) fail "not a path on drive C: $1" ;;
  esac
}

# The value NAME of registry key KEY of HKLM, as system.reg writes them ("\\" between parts).
reg_value() {
  KEY="[$1]" NAME="\"$2\"=" awk '
    /^\[/ { inside = index($0, ENVIRON["KEY"] " ") == 1 || $0 == ENVIRON["KEY"]; next }
    inside && index($0, ENVIRON["NAME"]) == 1 {
      value = substr($0, length(ENVIRON["NAME"]) + 1)
      sub(/^str\([0-9]+\):/, "", value)
      value = substr(value, 2, length(value) - 2)
      gsub(/\\\\/, "\\", value)
      print value
      exit
    }' "$WINEPREFIX/system.reg"
}
# The product codes of the uninstall entries named tintwell.
entries() {
  awk '/^\[/ { key = $1; next }
       $0 == "\"DisplayName\"=\"tintwell\"" && sub(/^\[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\/, "", key) {
         sub(/\]$/, "", key); print key }' "$WINEPREFIX/system.reg" | sort | tr '\n' ' '
}
# The Start-menu shortcuts named tintwell, in either menu.
shortcuts() {
  local menu
  for menu in "${menus[@]}"; do
    [ ! -e "$menu/tintwell.lnk" ] || echo "$menu/tintwell.lnk"
  done
}

# Checks what an installed VERSION with product code CODE puts in place in FOLDER
# (a Windows path), and that no copy is in the other folder.
check_installed() {
  local version=$1 code=$2 folder=$3 program_dir files other
  program_dir=$(unix_path "$folder")
  files=$(cd "$program_dir" 2>/dev/null && ls -A | tr '\n' ' ') || fail "$version: no $folder"
  [ "$files" = "LICENSE.txt README.txt tintwell-check.exe tintwell-convert.exe tintwell.exe " ] ||
    fail "$version: $folder holds $files"
  cmp -s "$WORK/README.crlf" "$program_dir/README.txt" || fail "$version: the installed README.txt is not the one the installer carries"
  cmp -s "$WORK/LICENSE.crlf" "$program_dir/LICENSE.txt" || fail "$version: the installed LICENSE.txt is not the one the installer carries"
  for other in "$default_dir" "$chosen_dir"; do
    [ "$other" = "$folder" ] || [ ! -e "$(unix_path "$other")" ] ||
      fail "$version: installed in $folder, yet $other holds $(ls -A "$(unix_path "$other")" | tr '\n' ' ')"
  done
  [ "$(entries)" = "$code " ] || fail "$version: uninstall entries $(entries), not just $code"
  local key=$uninstall_key'\\'$code name expected
  for name in DisplayName DisplayVersion Publisher; do
    case $name in
      DisplayName) expected=tintwell ;;
      DisplayVersion) expected=$version ;;
      Publisher) expected='the tintwell authors' ;;
    esac
    [ "$(reg_value "$key" "$name")" = "$expected" ] ||
      fail "$version: $name is \"$(reg_value "$key" "$name")\", not \"$expected\""
  done
  # Wine keeps the product icon of "Apps & features" with the product, not in the entry.
  local packed product_icon
  # The packed code: the first three groups reversed, then each byte's two digits swapped.
  local hex=${code//[{\}-]/}
  packed=$(rev <<<"${hex:0:8}")$(rev <<<"${hex:8:4}")$(rev <<<"${hex:12:4}")$(sed -E 's/(.)(.)/\2\1/g' <<<"${hex:16}")
  product_icon=$(reg_value 'Software\\Classes\\Installer\\Products\\'"$packed" ProductIcon)
  [ -n "$product_icon" ] || fail "$version: no ProductIcon for $code"
  cmp -s "$icon" "$(unix_path "$product_icon")" || fail "$version: the product icon $product_icon is not tintwell.ico"
  SHORTCUT=$(shortcuts)
  [ -n "$SHORTCUT" ] && [ "$(echo "$SHORTCUT" | wc -l)" -eq 1 ] || fail "$version: Start-menu shortcuts: ${SHORTCUT:-none}"
  # The link names its target and its icon as text.
  grep -aFq "$folder\\tintwell.exe" "$SHORTCUT" || fail "$version: the shortcut does not start $folder\\tintwell.exe"
  local shortcut_icon
  shortcut_icon=$(tr -d '\000' <"$SHORTCUT" | grep -ao 'C:\\[^:]*\.ico' | head -n 1 || true)
  [ -n "$shortcut_icon" ] || fail "$version: the shortcut names no icon"
  cmp -s "$icon" "$(unix_path "$shortcut_icon")" || fail "$version: the shortcut's icon $shortcut_icon is not tintwell.ico"
  echo "$version installed: $folder holds $files; one entry $code (tintwell $version, the" \
    "tintwell authors), icon $product_icon; shortcut ${SHORTCUT#"$WINEPREFIX"/} with icon $shortcut_icon"
}

expected_palette >"$WORK/expected.pal"
expected_listing >"$WORK/expected.txt"
# Started as Explorer starts the shortcut: both files land on the desktop,
# and the installed checker in FOLDER finds the palette sound.
run_from_shortcut() {
  local folder=$1 palette checked
  local run_start=$SECONDS run_code=0
  rm -f "$DESKTOP/newpal.pal" "$DESKTOP/result.txt"
  (cd "$WORK" && timeout 120 wine start /wait /unix "$SHORTCUT" >"$WORK/run.out" 2>"$WORK/run.err") || run_code=$?
  timeout 60 wineserver -w || fail "the wineserver did not end after the run"
  [ "$run_code" -eq 0 ] || fail "the run from the shortcut: exit code $run_code"
  cmp "$WORK/expected.pal" "$DESKTOP/newpal.pal" || fail "the run from the shortcut: newpal.pal differs"
  cmp "$WORK/expected.txt" "$DESKTOP/result.txt" || fail "the run from the shortcut: result.txt differs"
  echo "run from the shortcut in $((SECONDS - run_start)) s: newpal.pal and result.txt byte for byte"
  palette=$(windows_path "$DESKTOP/newpal.pal")
  checked=$(cd "$WORK" && timeout 120 wine "$(unix_path "$folder")/tintwell-check.exe" "$palette" 2>"$WORK/check.err" |
    tr -d '\r') || true
  timeout 60 wineserver -w || fail "the wineserver did not end after the checker"
  [ "$checked" = "$palette: ok, 256 colours" ] ||
    fail "the installed tintwell-check on the run's palette said: $checked $(tail -n 3 "$WORK/check.err")"
  echo "installed tintwell-check: $checked"
  # The installed converter beside it turns the palette into a hex list.
  local hex converted
  hex=$(windows_path "$WORK/grey.hex")
  rm -f "$WORK/grey.hex"
  converted=$(cd "$WORK" && timeout 120 wine "$(unix_path "$folder")/tintwell-convert.exe" "$palette" "$hex" \
    2>"$WORK/convert.err" | tr -d '\r') || true
  timeout 60 wineserver -w || fail "the wineserver did not end after the converter"
  [ "$converted" = "$palette -> $hex: 256 colours" ] ||
    fail "the installed tintwell-convert on the run's palette said: $converted $(tail -n 3 "$WORK/convert.err")"
  for ((grey = 255; grey >= 0; grey--)); do printf '%02x%02x%02x\n' "$grey" "$grey" "$grey"; done >"$WORK/grey.expected"
  cmp -s "$WORK/grey.expected" "$WORK/grey.hex" || fail "the installed tintwell-convert wrote another hex list"
  echo "installed tintwell-convert: $converted"
}

# Removes the product with CODE and checks that nothing of it is left:
# neither folder, the shortcut, the entry, a registry value or a file.
uninstall_and_check() {
  msiexec /x "$1" /qn
  [ "$MSI_CODE" -eq 0 ] || fail "uninstalling: exit code $MSI_CODE; see $WORK"
  for folder in "$default_dir" "$chosen_dir"; do
    [ ! -e "$(unix_path "$folder")" ] || fail "uninstall left $(find "$(unix_path "$folder")" | tr '\n' ' ')"
  done
  check_nothing_installed uninstall
  echo "uninstalled: no tintwell folder, no shortcut, no entry, no tintwell in the registry or on drive C"
}

# Checks that no shortcut, entry, registry value or file of tintwell is
# there, after WHAT. Usage: check_nothing_installed WHAT
check_nothing_installed() {
  local left
  [ -z "$(shortcuts)" ] || fail "$1 left the shortcut $(shortcuts)"
  [ -z "$(entries)" ] || fail "$1 left the entries $(entries)"
  left=$(grep -il tintwell "$WINEPREFIX/system.reg" "$WINEPREFIX/user.reg" || true)
  [ -z "$left" ] || fail "$1 left tintwell in $left: $(grep -ih tintwell $left | head -n 5)"
  left=$(find "$WINEPREFIX/drive_c" -iname '*tintwell*' | tr '\n' ' ')
  [ -z "$left" ] || fail "$1 left $left"
}

# Each case: the INSTALLDIR given to the first install and to the upgrade
# (default: none), and the folder where each must then be. An upgrade goes
# where the version before it went, unless told otherwise.
cases=(
  "default default default default"
  "chosen chosen default chosen"
  "default default chosen chosen"
)
folder_named() {
  case $1 in
    default) echo "$default_dir" ;;
    chosen) echo "$chosen_dir" ;;
  esac
}
for case in "${cases[@]}"; do
  read -r given installed_in upgrade_given upgraded_in <<<"$case"
  echo "case: install with INSTALLDIR $given, then in $installed_in; upgrade with $upgrade_given, then in $upgraded_in"
  props=()
  [ "$given" = default ] || props=("INSTALLDIR=$(folder_named "$given")")
  msiexec /i "$(windows_path "$msi")" /qn "${props[@]}"
  [ "$MSI_CODE" -eq 0 ] || fail "installing $version: exit code $MSI_CODE (1603 reads as 67); see $WORK"
  check_installed "$version" "$code" "$(folder_named "$installed_in")"
  run_from_shortcut "$(folder_named "$installed_in")"

  props=()
  [ "$upgrade_given" = default ] || props=("INSTALLDIR=$(folder_named "$upgrade_given")")
  msiexec /i "$(windows_path "$newer_msi")" /qn "${props[@]}"
  [ "$MSI_CODE" -eq 0 ] || fail "installing $newer_version over $version: exit code $MSI_CODE; see $WORK"
  check_installed "$newer_version" "$newer_code" "$(folder_named "$upgraded_in")"

  msiexec /i "$(windows_path "$msi")" /qn
  [ "$MSI_CODE" -ne 0 ] || fail "$version installed over $newer_version"
  check_installed "$newer_version" "$newer_code" "$(folder_named "$upgraded_in")"
  echo "$version over $newer_version: refused, $newer_version stays"

  uninstall_and_check "$newer_code"
done

# The same installer again, given another folder, as a repair or a second
# install would be: the install stays where it is, so the uninstall finds
# every file. Each case: the folder of the first install, then the one given
# to the second run (explicitly, Program Files too).
for case in "default chosen" "chosen default"; do
  read -r first again <<<"$case"
  echo "case: installed in $first, then the same installer with INSTALLDIR $again"
  props=()
  [ "$first" = default ] || props=("INSTALLDIR=$(folder_named "$first")")
  msiexec /i "$(windows_path "$msi")" /qn "${props[@]}"
  [ "$MSI_CODE" -eq 0 ] || fail "installing $version in $first: exit code $MSI_CODE; see $WORK"
  msiexec /i "$(windows_path "$msi")" /qn "INSTALLDIR=$(folder_named "$again")"
  [ "$MSI_CODE" -eq 0 ] || fail "the second run of $version with INSTALLDIR $again: exit code $MSI_CODE; see $WORK"
  check_installed "$version" "$code" "$(folder_named "$first")"
  echo "the second run left $version in $(folder_named "$first")"
  uninstall_and_check "$code"
done

# A folder named relative to wherever msiexec was started is refused, and
# nothing is installed.
for relative in 'tintwell' 'Tools\tintwell' '.\tintwell' 'C:tintwell' '\Tools\tintwell'; do
  msiexec /i "$(windows_path "$msi")" /qn "INSTALLDIR=$relative"
  [ "$MSI_CODE" -ne 0 ] || fail "installed with the relative INSTALLDIR $relative"
  # Wine's log says which action ended the install, not the message.
  grep -aqE 'Action ended [0-9:]+: LaunchConditions\. Return value [^1]' "$WORK/msiexec-$msiexec_runs.log" ||
    fail "the install with the relative INSTALLDIR $relative did not end at its launch conditions"
  check_nothing_installed "the refused INSTALLDIR $relative"
  [ -z "$(find "$WORK" -maxdepth 1 -iname '*tintwell*')" ] || fail "INSTALLDIR $relative made a folder where msiexec started"
  echo "INSTALLDIR $relative: refused (exit code $MSI_CODE), nothing installed"
done
echo "all in $((SECONDS - start)) s"
