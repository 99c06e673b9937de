# Sourced by checker.sh: what tintwell-check.exe itself must be on a clean
# Windows. A console program whose entry takes its arguments in UTF-16, that
# opens files through the wide calls alone, imports system DLLs only, and
# carries a manifest and version information as tintwell.exe does, with
# ASLR, DEP and no link time. Each failed point is a `problem`.
# Usage: check_checker_exe EXE VERSION WORK
check_checker_exe() {
  local exe=$1 version=$2 work=$3
  local headers=$work/pe_headers.txt imports=$work/pe_imports.txt dlls=$work/pe_dlls.txt
  local resources=$work/pe_resources.rc manifest=$work/pe_manifest.xml
  pe_check() {  # description, then a command that must succeed
    local what=$1
    shift
    if "$@"; then echo "ok: $what"; else problem "$what"; fi
  }
  has() { grep -Eq -- "$1" "$2"; }
  lacks() { ! grep -Eiq -- "$1" "$2"; }
  only() { ! grep -Eivq -- "$1" "$2"; }

  x86_64-w64-mingw32-objdump -p "$exe" >"$headers"
  pe_check "subsystem Windows console" has '^Subsystem[[:space:]]+00000003[[:space:]]+\(Windows CUI\)' "$headers"
  awk '/DLL Name:/ { dll = tolower($3); print dll > "/dev/stderr"; next }
       dll != "" && NF >= 3 && $1 ~ /^[0-9a-f]+$/ { print dll, $NF }' "$headers" >"$imports" 2>"$dlls"
  echo "imports DLLs: $(tr '\n' ' ' <"$dlls")"
  pe_check "only system DLLs" only '^(kernel32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$' "$dlls"
  # The wide entry: the runtime hands wmain the UTF-16 command line.
  pe_check "arguments in UTF-16 (__wgetmainargs)" has '^msvcrt\.dll __wgetmainargs$' "$imports"
  pe_check "no narrow arguments (__getmainargs)" lacks '^msvcrt\.dll __getmainargs$' "$imports"
  for call in CreateFileW FindFirstFileExW WriteConsoleW WriteFile ReadFile; do
    pe_check "$call from kernel32" has "^kernel32\\.dll $call\$" "$imports"
  done
  pe_check "no narrow file calls" lacks '^kernel32\.dll (CreateFileA|FindFirstFileA|FindFirstFileExA|GetFileAttributesA)$' \
    "$imports"

  if ! x86_64-w64-mingw32-windres -i "$exe" -O rc -o "$resources"; then
    problem "the exe's resources cannot be read"
    : >"$resources"
  fi
  awk '/^1 24 / { inside = 1; next }
       inside && /^END/ { exit }
       inside && /^  "/ { line = substr($0, 4, length($0) - 4); gsub(/""/, "\"", line); sub(/\\n$/, "", line); print line }' \
    "$resources" >"$manifest"
  pe_check "manifest is resource 1 of type RT_MANIFEST (24)" has '^1 24 ' "$resources"
  pe_check "manifest is well-formed XML" xmllint --noout "$manifest"
  manifest_has() { xmllint --xpath "$1" "$manifest" >/dev/null 2>&1; }
  local ns='namespace-uri()' asm_v3=urn:schemas-microsoft-com:asm.v3
  pe_check "manifest: asInvoker" manifest_has "//*[local-name()='requestedExecutionLevel'][@level='asInvoker']"
  pe_check "manifest: Windows 10/11 supported" manifest_has \
    "//*[local-name()='compatibility'][$ns='urn:schemas-microsoft-com:compatibility.v1']//*[local-name()='supportedOS'][@Id='{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}']"
  pe_check "manifest: UTF-8 active code page" manifest_has \
    "/*[local-name()='assembly']/*[local-name()='application'][$ns='$asm_v3']/*[local-name()='windowsSettings'][$ns='$asm_v3']/*[local-name()='activeCodePage'][$ns='http://schemas.microsoft.com/SMI/2019/WindowsSettings'][normalize-space(.)='UTF-8']"
  pe_check "manifest: named tintwell-check" manifest_has "/*[local-name()='assembly']/*[local-name()='assemblyIdentity'][@name='tintwell-check']"

  local major minor patch _
  IFS=. read -r major minor patch _ <<<"$version.0.0"
  pe_check "version resource is resource 1" has '^1 VERSIONINFO$' "$resources"
  pe_check "FILEVERSION $major.$minor.$patch" has "^ FILEVERSION $major, $minor, $patch, 0$" "$resources"
  pe_check "PRODUCTVERSION $major.$minor.$patch" has "^ PRODUCTVERSION $major, $minor, $patch, 0$" "$resources"
  local value
  for value in 'ProductName", "tintwell' 'FileDescription", "tintwell-check' 'OriginalFilename", "tintwell-check.exe' \
    "ProductVersion\", \"$version" "FileVersion\", \"$version"; do
    pe_check "version string ${value%%\"*}" has "^ +VALUE \"$value\"$" "$resources"
  done
  pe_check "version strings are U.S. English, Unicode" has '^ +VALUE "Translation", 0x409, 1200$' "$resources"

  local flag
  awk '/^DllCharacteristics/ { inside = 1; next } inside && /^[[:space:]]+[A-Z_]+$/ { print $1; next } { inside = 0 }' \
    "$headers" >"$work/pe_dll_characteristics.txt"
  for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
    pe_check "DllCharacteristics has $flag" has "^$flag\$" "$work/pe_dll_characteristics.txt"
  done
  local pe_offset stamp
  pe_offset=$(od -An -t u4 -j 60 -N 4 "$exe" | tr -d ' ')
  stamp=$(od -An -t u4 -j $((pe_offset + 8)) -N 4 "$exe" | tr -d ' ')
  pe_check "no link time in the COFF header (TimeDateStamp $stamp)" test "$stamp" -eq 0
}
