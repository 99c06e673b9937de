#!/usr/bin/env bash
# Instructions per listing line with short indexes (below 1,000) and with
# long ones (past 64,000), counted by callgrind: the two should be close.
#   bash bench/listing_cost.sh [path/to/listing_cost]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=${1:-$here/../build/bench/listing_cost}
source "$here/../scripts/common.sh"
FAIL_CONTEXT="listing cost"
[ -x "$program" ] || fail "no program at $program; build the ci preset first"
command -v valgrind >/dev/null || fail "valgrind is missing"
work=$(mktemp -d "${TMPDIR:-/tmp}/tintwell-listing.XXXXXX")
trap 'rm -rf "$work"' EXIT
for part in Short Long; do
  valgrind --tool=callgrind --callgrind-out-file="$work/$part.out" --log-file="$work/$part.log" \
    --toggle-collect="*List${part}Indexes*" "$program" >/dev/null
  total=$(callgrind_annotate "$work/$part.out" | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
  echo "$part indexes: $total instructions for 1000 lines, $((total / 1000)) per line"
done
