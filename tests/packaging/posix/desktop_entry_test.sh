#!/usr/bin/env bash
# Checks the desktop entry's keys and validates it with desktop-file-validate.
#   bash desktop_entry_test.sh path/to/org.tintwell.Tintwell.desktop
# Exits 77 (skipped) when the validator is missing, unless CI=true.
set -euo pipefail
entry=$1

source "$(dirname "${BASH_SOURCE[0]}")/../../support/shell_support.sh"

[ -f "$entry" ] || fail "no desktop entry at $entry"
grep -qx '\[Desktop Entry\]' "$entry" || fail "no [Desktop Entry] group"
grep -qx 'Type=Application' "$entry" || fail "Type is not Application"
grep -qx 'Name=tintwell' "$entry" || fail "Name is not tintwell"
grep -qx 'Exec=tintwell' "$entry" || fail "Exec does not start tintwell"
grep -qx 'Icon=org.tintwell.Tintwell' "$entry" || fail "Icon is not the installed icon's name"
[ "$(grep -c '^Comment=.' "$entry")" = 1 ] || fail "not exactly one Comment"
grep -Eqx 'Categories=([^;]+;)*Graphics;([^;]+;)*' "$entry" || fail "Categories lacks Graphics"

command -v desktop-file-validate >/dev/null ||
  missing_prerequisite "desktop-file-validate is missing (Debian: desktop-file-utils)"
# Hints and warnings count as failures too: a clean entry prints nothing.
report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
[ -z "$report" ] || fail "desktop-file-validate: $report"
echo "valid: $entry"
