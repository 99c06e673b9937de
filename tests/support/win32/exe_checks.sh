# Sourced, after harness.sh, by the tests that read an exe itself and by
# those that run a console exe under Wine: the PE's headers, imports,
# resources and manifest read once, the checks every tintwell exe must pass
# for a clean Windows, those of the two console programs, and a console run
# with its output and exit code. Each failed point is a `problem`.

# Usage: pe_check DESCRIPTION COMMAND...; the command must succeed.
pe_check() {
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else problem "$what"; fi
}
has() { grep -Eq -- "$1" "$2"; }
lacks() { ! grep -Eiq -- "$1" "$2"; }
only() { ! grep -Eivq -- "$1" "$2"; }

# Reads EXE into the folder DIR, which PE names from then on: headers.txt
# (objdump -p), dlls.txt (each imported DLL), imports.txt ("dll function"
# pairs), resources.rc (the resources as a script: each "<id> <type>" and
# its data), manifest.xml (the manifest's quoted lines joined back into its
# XML) and dll_characteristics.txt (one flag a line).
# Usage: pe_read EXE DIR
pe_read() {
  local exe=$1
  PE=$2
  mkdir -p "$PE"
  x86_64-w64-mingw32-objdump -p "$exe" >"$PE/headers.txt"
  awk '/DLL Name:/ { dll = tolower($3); print dll > "/dev/stderr"; next }
       dll != "" && NF >= 3 && $1 ~ /^[0-9a-f]+$/ { print dll, $NF }' \
    "$PE/headers.txt" >"$PE/imports.txt" 2>"$PE/dlls.txt"
  echo "imports DLLs: $(tr '\n' ' ' <"$PE/dlls.txt")"
  if ! x86_64-w64-mingw32-windres -i "$exe" -O rc -o "$PE/resources.rc"; then
    problem "the exe's resources cannot be read"
    : >"$PE/resources.rc"
  fi
  awk '/^1 24 / { inside = 1; next }
       inside && /^END/ { exit }
       inside && /^  "/ { line = substr($0, 4, length($0) - 4); gsub(/""/, "\"", line); sub(/\\n$/, "", line); print line }' \
    "$PE/resources.rc" >"$PE/manifest.xml"
  awk '/^DllCharacteristics/ { inside = 1; next } inside && /^[[:space:]]+[A-Z_]+$/ { print $1; next } { inside = 0 }' \
    "$PE/headers.txt" >"$PE/dll_characteristics.txt"
}

manifest_has() { xmllint --xpath "$1" "$PE/manifest.xml" >/dev/null 2>&1; }

# What every tintwell exe's manifest says: run with the user's own rights,
# on Windows 10 and 11, in the UTF-8 code page. Usage: pe_check_manifest
pe_check_manifest() {
  local ns='namespace-uri()' asm_v3=urn:schemas-microsoft-com:asm.v3
  pe_check "manifest is resource 1 of type RT_MANIFEST (24)" has '^1 24 ' "$PE/resources.rc"
  pe_check "manifest is well-formed XML" xmllint --noout "$PE/manifest.xml"
  pe_check "manifest: asInvoker" manifest_has "//*[local-name()='requestedExecutionLevel'][@level='asInvoker']"
  pe_check "manifest: Windows 10/11 supported" manifest_has \
    "//*[local-name()='compatibility'][$ns='urn:schemas-microsoft-com:compatibility.v1']//*[local-name()='supportedOS'][@Id='{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}']"
  # Wine honours the code page only in this namespace and in this place.
  pe_check "manifest: UTF-8 active code page" manifest_has \
    "/*[local-name()='assembly']/*[local-name()='application'][$ns='$asm_v3']/*[local-name()='windowsSettings'][$ns='$asm_v3']/*[local-name()='activeCodePage'][$ns='http://schemas.microsoft.com/SMI/2019/WindowsSettings'][normalize-space(.)='UTF-8']"
}

# The version resource: VERSION in its numbers and strings, the product
# tintwell, U.S. English in Unicode, and each further VALUE string given
# (as 'FileDescription", "tintwell').
# Usage: pe_check_version VERSION [VALUE...]
pe_check_version() {
  local version=$1 major minor patch _ value
  shift
  IFS=. read -r major minor patch _ <<<"$version.0.0"
  pe_check "version resource is resource 1" has '^1 VERSIONINFO$' "$PE/resources.rc"
  pe_check "FILEVERSION $major.$minor.$patch" has "^ FILEVERSION $major, $minor, $patch, 0$" "$PE/resources.rc"
  pe_check "PRODUCTVERSION $major.$minor.$patch" has "^ PRODUCTVERSION $major, $minor, $patch, 0$" "$PE/resources.rc"
  for value in 'ProductName", "tintwell' "ProductVersion\", \"$version" "FileVersion\", \"$version" "$@"; do
    pe_check "version string ${value%%\"*}" has "^ +VALUE \"$value\"$" "$PE/resources.rc"
  done
  pe_check "version strings are U.S. English, Unicode" has '^ +VALUE "Translation", 0x409, 1200$' "$PE/resources.rc"
}

# ASLR with 64-bit addresses, DEP, and no link time in the COFF header, so
# two builds of a tree make the same bytes. Usage: pe_check_hardening EXE
pe_check_hardening() {
  local exe=$1 flag pe_offset stamp
  for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
    pe_check "DllCharacteristics has $flag" has "^$flag\$" "$PE/dll_characteristics.txt"
  done
  # The TimeDateStamp, 4 bytes after the "PE\0\0" that the DOS header points to.
  pe_offset=$(od -An -t u4 -j 60 -N 4 "$exe" | tr -d ' ')
  stamp=$(od -An -t u4 -j $((pe_offset + 8)) -N 4 "$exe" | tr -d ' ')
  pe_check "no link time in the COFF header (TimeDateStamp $stamp)" test "$stamp" -eq 0
}

# What tintwell-check.exe and tintwell-convert.exe both are, read by
# pe_read: a console program whose entry takes its arguments in UTF-16,
# that opens files through the wide calls alone, imports system DLLs only,
# and carries a manifest named NAME and version information as tintwell.exe
# does, with ASLR, DEP and no link time.
# Usage: pe_check_console_exe EXE VERSION NAME
pe_check_console_exe() {
  local exe=$1 version=$2 name=$3 call
  pe_check "subsystem Windows console" has '^Subsystem[[:space:]]+00000003[[:space:]]+\(Windows CUI\)' "$PE/headers.txt"
  pe_check "only system DLLs" only '^(kernel32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$' "$PE/dlls.txt"
  # The wide entry: the runtime hands wmain the UTF-16 command line.
  pe_check "arguments in UTF-16 (__wgetmainargs)" has '^msvcrt\.dll __wgetmainargs$' "$PE/imports.txt"
  pe_check "no narrow arguments (__getmainargs)" lacks '^msvcrt\.dll __getmainargs$' "$PE/imports.txt"
  for call in CreateFileW WriteConsoleW WriteFile ReadFile; do
    pe_check "$call from kernel32" has "^kernel32\\.dll $call\$" "$PE/imports.txt"
  done
  pe_check "no narrow file calls" \
    lacks '^kernel32\.dll (CreateFileA|MoveFileA|MoveFileExA|FindFirstFileA|FindFirstFileExA|GetFileAttributesA)$' \
    "$PE/imports.txt"
  pe_check "manifest: named $name" manifest_has \
    "/*[local-name()='assembly']/*[local-name()='assemblyIdentity'][@name='$name']"
  pe_check_manifest
  pe_check_version "$version" "FileDescription\", \"$name" "OriginalFilename\", \"$name.exe"
  pe_check_hardening "$exe"
}

# The start of a console exe's Wine test: Wine's tools, those the PE checks
# need and each further TOOL, the test's folder and prefix (begin_wine_test),
# and the exe itself read and checked (pe_check_console_exe), by the name
# of its file.
# Usage: begin_console_exe_test NAME EXE VERSION [TOOL...]
begin_console_exe_test() {
  local name=$1 exe=$2 version=$3
  shift 3
  begin_wine_test "$name" od xmllint x86_64-w64-mingw32-objdump x86_64-w64-mingw32-windres "$@"
  pe_read "$exe" "$WORK/pe"
  pe_check_console_exe "$exe" "$version" "$(basename "$exe" .exe)"
}

# Runs the console EXE under Wine in the folder DIR with its standard
# output sent to OUT_TO (a file, by default; "full" for /dev/full, "closed"
# for none); sets CODE, OUT (CR removed), RAW_OUT (the file) and ERR. The
# locale is UTF-8, so Wine hands the exe each name as it stands. Runs that
# Wine fails to start at all are started again; a closed stdout cannot be
# handed on, so that one run is left as it goes.
# Usage: run_console_exe EXE DIR ARGUMENT...
OUT_TO=
run_console_exe() {
  local exe=$1 dir=$2
  shift 2
  RAW_OUT=$WORK/out
  rm -f "$RAW_OUT"
  case $OUT_TO in
    full) run_wine /dev/full "$WORK/err" env -C "$dir" LC_ALL=C.UTF-8 timeout 120 wine "$exe" "$@" ;;
    closed)
      WINE_CODE=0
      (cd "$dir" && LC_ALL=C.UTF-8 timeout 120 wine "$exe" "$@" >&- 2>"$WORK/err") || WINE_CODE=$?
      ;;
    *) run_wine "$RAW_OUT" "$WORK/err" env -C "$dir" LC_ALL=C.UTF-8 timeout 120 wine "$exe" "$@" ;;
  esac
  CODE=$WINE_CODE
  [ "$CODE" -ne 124 ] || fail "$(basename "$exe") did not end within 120 s"
  touch "$RAW_OUT"
  OUT=$(tr -d '\r' <"$RAW_OUT")
  ERR=$(tr -d '\r' <"$WORK/err")
}
