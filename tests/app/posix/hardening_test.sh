#!/usr/bin/env bash
# Reads an unstripped tintwell for the hardening Debian builds its packages
# with: PIE, full RELRO, a non-executable stack, the stack protector, CET landing
# pads, and (with debug information) the flags every own unit was compiled
# with; and checks that no absolute source path is left in it, and that it
# carries no exception runtime or unwinder (see docs/design.md); nor does
# each further program given, such as tintwell-check.
#   bash hardening_test.sh path/to/tintwell SOURCE_DIR [--run SYMBOL] [path/to/other-program...]
# SYMBOL is the mangled name of the program's run (tintwell's RunTintwell by
# default), whose entry must have its landing pad too.
# Exits 77 (skipped) when binutils are missing, unless CI=true.
set -euo pipefail
binary=$1 source_dir=$2 run_symbol=_Z11RunTintwellv
shift 2
if [ "${1:-}" = --run ]; then
  run_symbol=$2
  shift 2
fi

source "$(dirname "${BASH_SOURCE[0]}")/../../support/shell_support.sh"

for tool in readelf objdump nm; do
  command -v "$tool" >/dev/null || missing_prerequisite "$tool is missing (Debian: binutils)"
done
[ -f "$binary" ] || fail "no program at $binary"

# Whole outputs are read first: grep -q ending a pipe early would fail it under pipefail.
grep -Eq 'Type: +DYN ' <<<"$(readelf -hW "$binary")" || fail "not position-independent (ELF type is not DYN)"
dynamic=$(readelf -dW "$binary")
grep -Eq 'FLAGS_1.*\bPIE\b' <<<"$dynamic" || fail "no PIE flag in the dynamic section"
grep -Eq 'FLAGS_1.*\bNOW\b' <<<"$dynamic" || fail "no NOW flag in the dynamic section: link with -z now"

segments=$(readelf -lW "$binary")
grep -q ' GNU_RELRO ' <<<"$segments" || fail "no GNU_RELRO segment: link with -z relro"
stack=$(awk '$1 == "GNU_STACK" { print $7 }' <<<"$segments")
[ "$stack" = RW ] || fail "the stack segment's flags are '$stack', not RW"

grep -Eq ' UND __stack_chk_fail(@|$)' <<<"$(readelf --dyn-syms -W "$binary")" ||
  fail "__stack_chk_fail is not imported: no stack protector"

# Debian 12's crt objects carry no CET property, so the linked program has no
# IBT note; the landing pads at the entries of its own functions show the flag.
run=$(nm "$binary" | awk -v symbol="$run_symbol" '$2 == "T" && $3 == symbol { print $3 }')
[ -n "$run" ] || fail "no symbol $run_symbol: give the unstripped program"
for function in main "$run"; do
  first=$(objdump -d --no-show-raw-insn --disassemble="$function" "$binary" |
    awk -v f="<$function>:" '$2 == f && !found { found = 1; getline; print $2 }')
  [ -n "$first" ] || fail "no code for $function"
  [ "$first" = endbr64 ] || fail "$function starts with '$first', not endbr64: no -fcf-protection"
done
echo "PIE, GNU_RELRO with -z now, stack RW, __stack_chk_fail imported, endbr64 at main and $run_symbol"

# Nothing in the programs throws; an unwinder in one would only cost every start its imports.
for program in "$binary" "$@"; do
  [ -f "$program" ] || fail "no program at $program"
  unwinding=$(nm "$program" | awk '$3 ~ /^(__gxx_personality_v0|_Unwind_RaiseException|__cxa_throw)$/ { print $3 }')
  [ -z "$unwinding" ] || fail "$(basename "$program") carries the exception runtime: $(echo $unwinding)"
  echo "no exception runtime in $(basename "$program")"
done

if grep -qF "$source_dir" "$binary"; then
  fail "the source path $source_dir is in $binary: -ffile-prefix-map is missing"
fi
echo "no absolute source path in the program"

if grep -q ' \.debug_info ' <<<"$(readelf -SW "$binary")"; then
  # Each unit's producer line, then its name.
  units=$(readelf --debug-dump=info "$binary" 2>/dev/null |
    awk '/DW_AT_producer/ { producer = $0; named = 0 }
         /DW_AT_name/ && producer != "" && !named { named = 1; sub(/.*: /, ""); print $0 "\t" producer }')
  own=$(grep -E '^\./(app|palette|checker|convert)/' <<<"$units" || true)
  [ -n "$own" ] || fail "no compile unit of the project's own sources in the debug information"
  while IFS=$'\t' read -r name producer; do
    for flag in -fstack-protector-strong -fstack-clash-protection -fcf-protection; do
      [[ $producer == *" $flag"* ]] || fail "$name was compiled without $flag"
    done
  done <<<"$own"
  echo "$(wc -l <<<"$own") own units compiled with the stack protector, stack clash protection and CET"
fi
