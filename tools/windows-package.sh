#!/usr/bin/env bash
# ./package windows: dist/vorn7q-<version>-win64.zip with the Windows programs (command
# line only, statically linked: no DLL travels with them) and README-windows.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/windows-common.sh
windows_tools_ready || exit 1
targets=(flash)
# vornctl's command line, once the tree has one.
cmake --build build-win --target help 2>/dev/null | grep -q '^vornctl:' && targets+=(vornctl)
# The windows' programs (.exe, no console) and, beside them, the same programs for shells
# (.com: cmd.exe and PowerShell run "flash" as flash.com and wait for it).
consoles=()
for t in "${targets[@]}"; do
  cmake --build build-win --target help 2>/dev/null | grep -q "^${t}_console:" && consoles+=("$t")
done
windows_build "${targets[@]}" "${consoles[@]/%/_console}"
# The suite's version, as the .deb carries it: the control panel's.
version=$(sed -n 's/^#define VORN_PANEL_VERSION "\(.*\)"$/\1/p' build-win/generated/vorn_version.h)
stage=build-win/zip/vorn7q-$version-win64
rm -rf build-win/zip
mkdir -p "$stage" dist
for t in "${targets[@]}"; do
  cp "build-win/$([[ $t == flash ]] && echo updater || echo panel)/$t.exe" "$stage/"
  x86_64-w64-mingw32-strip "$stage/$t.exe"
done
for t in "${consoles[@]}"; do
  cp "build-win/$([[ $t == flash ]] && echo updater || echo panel)/$t.com" "$stage/"
  x86_64-w64-mingw32-strip "$stage/$t.com"
done
# Windows line ends, so Notepad shows the lines.
sed 's/$/\r/' packaging/README-windows.txt >"$stage/README-windows.txt"
zip="dist/vorn7q-$version-win64.zip"
rm -f "$zip"
(cd build-win/zip && zip -qr -X "../../$zip" "vorn7q-$version-win64")
# What the programs need from Windows: system DLLs only.
for exe in "$stage"/*.exe "$stage"/*.com; do
  [[ -f $exe ]] || continue
  if x86_64-w64-mingw32-objdump -p "$exe" | grep 'DLL Name' |
    grep -viE 'kernel32|msvcrt|winmm|user32|advapi32|gdi32|comctl32|comdlg32'; then
    echo "$exe needs a DLL that does not come with Windows"
    exit 1
  fi
done
echo "Built $zip"
