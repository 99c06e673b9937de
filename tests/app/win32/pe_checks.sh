#!/usr/bin/env bash
# What the exe itself must be for a clean Windows: GUI subsystem, the real
# WinMain, the shell, user and wide file calls, only system DLLs, and its
# manifest and version resource, its icon, hardening and no build time.
# Usage: pe_checks.sh EXE VERSION
source "$(dirname "$0")/../../support/win32/harness.sh"
source "$(dirname "$0")/../../support/win32/exe_checks.sh"
exe=$1 version=$2
need_tools x86_64-w64-mingw32-objdump x86_64-w64-mingw32-nm x86_64-w64-mingw32-windres xmllint
need_tools wrestool icotool identify od
make_work_dir pe_checks
pe_read "$exe" "$WORK/pe"
pe_check "subsystem Windows GUI" has '^Subsystem[[:space:]]+00000002[[:space:]]+\(Windows GUI\)' "$PE/headers.txt"

pe_check "no C++ runtime, libgcc or winpthread DLL" lacks 'libstdc|libgcc|winpthread|pthread' "$PE/dlls.txt"
pe_check "only system DLLs" only '^(kernel32|user32|shell32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$' "$PE/dlls.txt"
pe_check "SHGetSpecialFolderPathA from shell32" has '^shell32\.dll SHGetSpecialFolderPathA$' "$PE/imports.txt"
# The box is the common controls' task dialog, looked up on the failure
# path alone, so a good run loads nothing for it; the message box, in UTF-16,
# where that cannot be had.
pe_check "MessageBoxW from user32" has '^user32\.dll MessageBoxW$' "$PE/imports.txt"
pe_check "nothing imported from comctl32" lacks '^comctl32\.dll' "$PE/dlls.txt"
pe_check "LoadLibraryW from kernel32" has '^kernel32\.dll LoadLibraryW$' "$PE/imports.txt"
# The desktop asked for in UTF-16 where the narrow answer cannot hold it, and
# named even when missing.
for call in SHGetSpecialFolderPathW SHGetFolderPathW; do
  pe_check "$call from shell32" has "^shell32\\.dll $call\$" "$PE/imports.txt"
done
# The reason for the debugger, in the system's words, in UTF-16, so a viewer
# shows a name in any script as it is.
for call in OutputDebugStringW FormatMessageA; do
  pe_check "$call from kernel32" has "^kernel32\\.dll $call\$" "$PE/imports.txt"
done
pe_check "no OutputDebugStringA" lacks '^kernel32\.dll OutputDebugStringA$' "$PE/imports.txt"
# The files through the wide calls alone, which take paths past MAX_PATH.
for call in CreateFileW GetFileAttributesW GetFullPathNameW; do
  pe_check "$call from kernel32" has "^kernel32\\.dll $call\$" "$PE/imports.txt"
done
pe_check "no narrow file calls" lacks '^kernel32\.dll (CreateFileA|MoveFileA|MoveFileExA|DeleteFileA|GetFileAttributesA)$' \
  "$PE/imports.txt"
# Files are made, renamed and removed by their names in the folder held or
# by their handles, never by a path: no call that takes one for that.
pe_check "no file moved or removed by its path" lacks '^kernel32\.dll (MoveFile|MoveFileEx|DeleteFile|ReplaceFile)[AW]?$' \
  "$PE/imports.txt"
# The native calls that take a folder's handle with a name are looked up in
# ntdll at run time, so the exe imports nothing from it.
pe_check "nothing imported from ntdll" lacks '^ntdll\.dll' "$PE/dlls.txt"
# The program carries no exception runtime: nothing that unwinds or raises.
pe_check "no unwinder or exception raising imported" lacks '^kernel32\.dll (RaiseException|RtlUnwind|RtlUnwindEx)$' \
  "$PE/imports.txt"

x86_64-w64-mingw32-nm "$exe" >"$WORK/symbols.txt"
pe_check "WinMain is defined in the exe" has '^[0-9a-f]+ T WinMain$' "$WORK/symbols.txt"

pe_check_manifest
ns='namespace-uri()'
pe_check "manifest: Common Controls 6 dependency" manifest_has \
  "//*[local-name()='dependentAssembly']/*[local-name()='assemblyIdentity'][@name='Microsoft.Windows.Common-Controls'][@version='6.0.0.0'][@publicKeyToken='6595b64144ccf1df'][@type='win32']"
pe_check "manifest: per-monitor v2 DPI awareness" manifest_has \
  "//*[local-name()='dpiAwareness'][$ns='http://schemas.microsoft.com/SMI/2016/WindowsSettings'][starts-with(normalize-space(.), 'PerMonitorV2')]"
pe_check "manifest: dpiAware fallback" manifest_has \
  "//*[local-name()='dpiAware'][$ns='http://schemas.microsoft.com/SMI/2005/WindowsSettings'][starts-with(translate(normalize-space(.), 'TRUE', 'true'), 'true')]"
pe_check_version "$version" 'FileDescription", "tintwell'

# ASLR with 64-bit addresses, DEP and no link time; ASLR also needs the
# relocations kept.
echo "DllCharacteristics: $(grep '^DllCharacteristics' "$PE/headers.txt" | awk '{ print $2 }') $(tr '\n' ' ' <"$PE/dll_characteristics.txt")"
pe_check_hardening "$exe"
pe_check "relocations kept" lacks 'relocations stripped' "$PE/headers.txt"
pe_check "a .reloc section" has '^ *[0-9]+ \.reloc ' <(x86_64-w64-mingw32-objdump -h "$exe")

# One icon group, so it is the one Explorer shows, holding every size from 16 to 256 px in 32 bits.
wrestool -l "$exe" >"$WORK/resource_list.txt"
pe_check "exactly one icon group" test "$(grep -c -- '--type=14 ' "$WORK/resource_list.txt")" -eq 1
wrestool -x -t 14 "$exe" >"$WORK/icon.ico"
icotool -l "$WORK/icon.ico" >"$WORK/icon_list.txt" || true
sizes=$(sed -n 's/.*--width=\([0-9]*\) --height=\1 --bit-depth=32 .*/\1/p' "$WORK/icon_list.txt" | sort -n | tr '\n' ' ')
echo "icon sizes: $sizes"
pe_check "icon sizes 16 24 32 48 64 128 256, 32-bit" test "$sizes" = "16 24 32 48 64 128 256 "
mkdir -p "$WORK/icons"
icotool -x -o "$WORK/icons" "$WORK/icon.ico" || true
for png in "$WORK"/icons/*.png; do
  [ -e "$png" ] || continue
  # Drawn, not blank: its centre is opaque and it shows several greys.
  read -r colours alpha < <(identify -format '%k %[fx:int(255*p{w/2,h/2}.a)]\n' "$png")
  pe_check "icon $(basename "$png" .png) is drawn ($colours colours, centre alpha $alpha)" \
    test "$colours" -ge 4 -a "$alpha" -eq 255
done

check_problems "in the PE checks; see $WORK"
