#!/usr/bin/env bash
# Compares the dynamic imports of the built tintwell with the list kept in
# the tree (expected_imports.txt: one name a line, each with a comment saying
# why the run needs it), and names every import that came in or went. Each
# import costs every start of the program (docs/design.md, the start-up
# budget), so one that comes in is a decision to write down, not an accident.
#   bash imports_test.sh path/to/tintwell path/to/expected_imports.txt
# Exits 77 (skipped) when binutils are missing, unless CI=true.
set -euo pipefail
binary=$1 expected=$2

source "$(dirname "${BASH_SOURCE[0]}")/../../support/shell_support.sh"

command -v nm >/dev/null || missing_prerequisite "nm is missing (Debian: binutils)"
[ -f "$binary" ] || fail "no program at $binary"
[ -f "$expected" ] || fail "no list of imports at $expected"

# Every listed name says why it is there.
unexplained=$(sed -n '/^[[:space:]]*#/d; /^[[:space:]]*$/d; /#[[:space:]]*[^[:space:]]/!p' "$expected")
[ -z "$unexplained" ] || fail "imports listed without a reason in $expected: $(echo $unexplained)"
listed=$(sed 's/#.*//; s/[[:space:]]//g; /^$/d' "$expected" | sort)
duplicates=$(uniq -d <<<"$listed")
[ -z "$duplicates" ] || fail "imports listed twice in $expected: $(echo $duplicates)"

# Undefined dynamic symbols, weak ones too, without their versions.
symbols=$(nm -D --undefined-only "$binary")
imported=$(awk '{ name = $NF; sub(/@.*/, "", name); print name }' <<<"$symbols" | sort -u)
[ -n "$imported" ] || fail "no dynamic imports read from $binary"

came=$(comm -13 <(echo "$listed") <(echo "$imported"))
went=$(comm -23 <(echo "$listed") <(echo "$imported"))
if [ -n "$came" ] || [ -n "$went" ]; then
  fail "the program's imports differ from $expected:${came:+ came in: $(echo $came);}${went:+ went: $(echo $went);}" \
    "add each new one with its reason, or drop those gone"
fi
echo "$(wc -l <<<"$imported") imports, as $expected lists them"
