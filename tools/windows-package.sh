#!/usr/bin/env bash
# ./package windows: dist/vorn7q-<version>-win64.zip with the Windows programs (command
# line only, statically linked: no DLL travels with them), README-windows.txt, and in doc/
# the README and the fault table with the README's pictures, as the .deb installs them.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/windows-common.sh
windows_tools_ready || exit 1
targets=(flash vornctl)
windows_build "${targets[@]}"
# The suite's version, as the .deb carries it.
version=$(sed -n 's/^#define VORN_SUITE_VERSION "\(.*\)"$/\1/p' build-win/generated/vorn_version.h)
stage=build-win/zip/vorn7q-$version-win64
rm -rf build-win/zip
mkdir -p "$stage" dist
for t in "${targets[@]}"; do
  cp "build-win/$([[ $t == flash ]] && echo updater || echo panel)/$t.exe" "$stage/"
  x86_64-w64-mingw32-strip "$stage/$t.exe"
done
# Windows line ends, so Notepad shows the lines.
sed 's/$/\r/' packaging/README-windows.txt >"$stage/README-windows.txt"
# The documents the .deb puts in /usr/share/doc/vorn7q, with the pictures the README shows.
mkdir -p "$stage/doc/docs"
cp README.md "$stage/doc/"
cp docs/FAULTS.md docs/vornctl.png docs/flash.png "$stage/doc/docs/"
zip="dist/vorn7q-$version-win64.zip"
rm -f "$zip"
(cd build-win/zip && zip -qr -X "../../$zip" "vorn7q-$version-win64")
# What the programs need from Windows: system DLLs only.
for exe in "$stage"/*.exe; do
  if x86_64-w64-mingw32-objdump -p "$exe" | grep 'DLL Name' | grep -viE 'kernel32|msvcrt|winmm|user32|advapi32'; then
    echo "$exe needs a DLL that does not come with Windows"
    exit 1
  fi
done
echo "Built $zip"
