#!/usr/bin/env bash
# What the exe itself must be for a clean Windows: GUI subsystem, the real
# WinMain, the shell, user and wide file calls, only system DLLs, and its
# manifest and version resource, its icon, hardening and no build time.
# Usage: pe_checks.sh EXE VERSION
source "$(dirname "$0")/../../support/win32/harness.sh"
exe=$1 version=$2
need_tools x86_64-w64-mingw32-objdump x86_64-w64-mingw32-nm x86_64-w64-mingw32-windres xmllint
need_tools wrestool icotool identify od
make_work_dir pe_checks
check() {  # description, then a command that must succeed
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else problem "$what"; fi
}
has() { grep -Eq -- "$1" "$2"; }
lacks() { ! grep -Eiq -- "$1" "$2"; }
only() { ! grep -Eivq -- "$1" "$2"; }

x86_64-w64-mingw32-objdump -p "$exe" >"$WORK/headers.txt"
check "subsystem Windows GUI" has '^Subsystem[[:space:]]+00000002[[:space:]]+\(Windows GUI\)' "$WORK/headers.txt"

# Imported DLLs, and the functions taken from each.
awk '/DLL Name:/ { dll = tolower($3); print dll > "/dev/stderr"; next }
     dll != "" && NF >= 3 && $1 ~ /^[0-9a-f]+$/ { print dll, $NF }' \
  "$WORK/headers.txt" >"$WORK/imports.txt" 2>"$WORK/dlls.txt"
echo "imports DLLs: $(tr '\n' ' ' <"$WORK/dlls.txt")"
check "no C++ runtime, libgcc or winpthread DLL" lacks 'libstdc|libgcc|winpthread|pthread' "$WORK/dlls.txt"
check "only system DLLs" only '^(kernel32|user32|shell32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$' "$WORK/dlls.txt"
check "SHGetSpecialFolderPathA from shell32" has '^shell32\.dll SHGetSpecialFolderPathA$' "$WORK/imports.txt"
# The box is the common controls' task dialog, looked up on the failure
# path alone, so a good run loads nothing for it; the message box, in UTF-16,
# where that cannot be had.
check "MessageBoxW from user32" has '^user32\.dll MessageBoxW$' "$WORK/imports.txt"
check "nothing imported from comctl32" lacks '^comctl32\.dll' "$WORK/dlls.txt"
check "LoadLibraryW from kernel32" has '^kernel32\.dll LoadLibraryW$' "$WORK/imports.txt"
# The desktop asked for in UTF-16 where the narrow answer cannot hold it, and
# named even when missing.
for call in SHGetSpecialFolderPathW SHGetFolderPathW; do
  check "$call from shell32" has "^shell32\\.dll $call\$" "$WORK/imports.txt"
done
# The reason for the debugger, in the system's words, in UTF-16, so a viewer
# shows a name in any script as it is.
for call in OutputDebugStringW FormatMessageA; do
  check "$call from kernel32" has "^kernel32\\.dll $call\$" "$WORK/imports.txt"
done
check "no OutputDebugStringA" lacks '^kernel32\.dll OutputDebugStringA$' "$WORK/imports.txt"
# The files through the wide calls alone, which take paths past MAX_PATH.
for call in CreateFileW GetFileAttributesW GetFullPathNameW; do
  check "$call from kernel32" has "^kernel32\\.dll $call\$" "$WORK/imports.txt"
done
check "no narrow file calls" lacks '^kernel32\.dll (CreateFileA|MoveFileA|MoveFileExA|DeleteFileA|GetFileAttributesA)$' \
  "$WORK/imports.txt"
# Files are made, renamed and removed by their names in the folder held or
# by their handles, never by a path: no call that takes one for that.
check "no file moved or removed by its path" lacks '^kernel32\.dll (MoveFile|MoveFileEx|DeleteFile|ReplaceFile)[AW]?$' \
  "$WORK/imports.txt"
# The native calls that take a folder's handle with a name are looked up in
# ntdll at run time, so the exe imports nothing from it.
check "nothing imported from ntdll" lacks '^ntdll\.dll' "$WORK/dlls.txt"
# The program carries no exception runtime: nothing that unwinds or raises.
check "no unwinder or exception raising imported" lacks '^kernel32\.dll (RaiseException|RtlUnwind|RtlUnwindEx)$' \
  "$WORK/imports.txt"

x86_64-w64-mingw32-nm "$exe" >"$WORK/symbols.txt"
check "WinMain is defined in the exe" has '^[0-9a-f]+ T WinMain$' "$WORK/symbols.txt"

# The resources as a script: each is "<id> <type>" followed by its data.
x86_64-w64-mingw32-windres -i "$exe" -O rc -o "$WORK/resources.rc"
# The manifest's quoted lines, joined back into the XML text.
awk '/^1 24 / { inside = 1; next }
     inside && /^END/ { exit }
     inside && /^  "/ { line = substr($0, 4, length($0) - 4); gsub(/""/, "\"", line); sub(/\\n$/, "", line); print line }' \
  "$WORK/resources.rc" >"$WORK/manifest.xml"
check "manifest is resource 1 of type RT_MANIFEST (24)" has '^1 24 ' "$WORK/resources.rc"
check "manifest is well-formed XML" xmllint --noout "$WORK/manifest.xml"
manifest_has() { xmllint --xpath "$1" "$WORK/manifest.xml" >/dev/null 2>&1; }
ns='namespace-uri()'
check "manifest: Common Controls 6 dependency" manifest_has \
  "//*[local-name()='dependentAssembly']/*[local-name()='assemblyIdentity'][@name='Microsoft.Windows.Common-Controls'][@version='6.0.0.0'][@publicKeyToken='6595b64144ccf1df'][@type='win32']"
check "manifest: asInvoker" manifest_has "//*[local-name()='requestedExecutionLevel'][@level='asInvoker']"
check "manifest: Windows 10/11 supported" manifest_has \
  "//*[local-name()='compatibility'][$ns='urn:schemas-microsoft-com:compatibility.v1']//*[local-name()='supportedOS'][@Id='{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}']"
check "manifest: per-monitor v2 DPI awareness" manifest_has \
  "//*[local-name()='dpiAwareness'][$ns='http://schemas.microsoft.com/SMI/2016/WindowsSettings'][starts-with(normalize-space(.), 'PerMonitorV2')]"
check "manifest: dpiAware fallback" manifest_has \
  "//*[local-name()='dpiAware'][$ns='http://schemas.microsoft.com/SMI/2005/WindowsSettings'][starts-with(translate(normalize-space(.), 'TRUE', 'true'), 'true')]"
# Wine honours the code page only in this namespace and in this place.
asm_v3=urn:schemas-microsoft-com:asm.v3
check "manifest: UTF-8 active code page" manifest_has \
  "/*[local-name()='assembly']/*[local-name()='application'][$ns='$asm_v3']/*[local-name()='windowsSettings'][$ns='$asm_v3']/*[local-name()='activeCodePage'][$ns='http://schemas.microsoft.com/SMI/2019/WindowsSettings'][normalize-space(.)='UTF-8']"

IFS=. read -r major minor patch _ <<<"$version.0.0"
check "version resource is resource 1" has '^1 VERSIONINFO$' "$WORK/resources.rc"
check "FILEVERSION $major.$minor.$patch" has "^ FILEVERSION $major, $minor, $patch, 0$" "$WORK/resources.rc"
check "PRODUCTVERSION $major.$minor.$patch" has "^ PRODUCTVERSION $major, $minor, $patch, 0$" "$WORK/resources.rc"
for value in 'ProductName", "tintwell' 'FileDescription", "tintwell' "ProductVersion\", \"$version" "FileVersion\", \"$version"; do
  check "version string ${value%%\"*}" has "^ +VALUE \"$value\"$" "$WORK/resources.rc"
done
check "version strings are U.S. English, Unicode" has '^ +VALUE "Translation", 0x409, 1200$' "$WORK/resources.rc"

# ASLR with 64-bit addresses and DEP; ASLR also needs the relocations kept.
awk '/^DllCharacteristics/ { inside = 1; next } inside && /^[[:space:]]+[A-Z_]+$/ { print $1; next } { inside = 0 }' \
  "$WORK/headers.txt" >"$WORK/dll_characteristics.txt"
echo "DllCharacteristics: $(grep '^DllCharacteristics' "$WORK/headers.txt" | awk '{ print $2 }') $(tr '\n' ' ' <"$WORK/dll_characteristics.txt")"
for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
  check "DllCharacteristics has $flag" has "^$flag\$" "$WORK/dll_characteristics.txt"
done
check "relocations kept" lacks 'relocations stripped' "$WORK/headers.txt"
check "a .reloc section" has '^ *[0-9]+ \.reloc ' <(x86_64-w64-mingw32-objdump -h "$exe")

# The COFF header's TimeDateStamp, 4 bytes after the "PE\0\0" that the DOS header points to.
pe_offset=$(od -An -t u4 -j 60 -N 4 "$exe" | tr -d ' ')
stamp=$(od -An -t u4 -j $((pe_offset + 8)) -N 4 "$exe" | tr -d ' ')
check "no link time in the COFF header (TimeDateStamp $stamp)" test "$stamp" -eq 0

# One icon group, so it is the one Explorer shows, holding every size from 16 to 256 px in 32 bits.
wrestool -l "$exe" >"$WORK/resource_list.txt"
check "exactly one icon group" test "$(grep -c -- '--type=14 ' "$WORK/resource_list.txt")" -eq 1
wrestool -x -t 14 "$exe" >"$WORK/icon.ico"
icotool -l "$WORK/icon.ico" >"$WORK/icon_list.txt" || true
sizes=$(sed -n 's/.*--width=\([0-9]*\) --height=\1 --bit-depth=32 .*/\1/p' "$WORK/icon_list.txt" | sort -n | tr '\n' ' ')
echo "icon sizes: $sizes"
check "icon sizes 16 24 32 48 64 128 256, 32-bit" test "$sizes" = "16 24 32 48 64 128 256 "
mkdir -p "$WORK/icons"
icotool -x -o "$WORK/icons" "$WORK/icon.ico" || true
for png in "$WORK"/icons/*.png; do
  [ -e "$png" ] || continue
  # Drawn, not blank: its centre is opaque and it shows several greys.
  read -r colours alpha < <(identify -format '%k %[fx:int(255*p{w/2,h/2}.a)]\n' "$png")
  check "icon $(basename "$png" .png) is drawn ($colours colours, centre alpha $alpha)" \
    test "$colours" -ge 4 -a "$alpha" -eq 255
done

check_problems "in the PE checks; see $WORK"
