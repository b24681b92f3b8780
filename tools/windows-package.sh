#!/usr/bin/env bash
# ./package windows: the Windows programs (statically linked: no DLL travels with them),
# README-windows.txt, and in doc/ the README, the fault table and the Windows notes with
# their pictures, in the folders the README's links expect; twice:
#   dist/vorn7q-<version>-setup.exe   the setup (NSIS): Program Files, Start menu, an
#                                     uninstaller in Apps & features
#   dist/vorn7q-<version>-win64.zip   the same files for a folder of one's own
# Every program is named here (windows_programs in tools/windows-common.sh) and built;
# one that does not come out of the build fails the run with its name.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/windows-common.sh
windows_tools_ready || exit 1
rm -rf build-win/zip
windows_configure
version=$(windows_version)
[[ -n $version ]] || { echo "windows: no suite version in build-win/generated/vorn_version.h"; exit 1; }
stage=build-win/zip/vorn7q-$version-win64
# The programs, README-windows.txt and the documents (windows_docs: the README, the fault
# table, the Windows notes and their pictures).
windows_stage_programs "$stage"
# What the programs need from Windows: system DLLs only.
for exe in "$stage"/*.exe "$stage"/*.com; do
  if x86_64-w64-mingw32-objdump -p "$exe" | grep 'DLL Name' |
    grep -viE 'kernel32|msvcrt|winmm|user32|advapi32|gdi32|comctl32|comdlg32|shell32|ole32|uxtheme'; then
    echo "$exe needs a DLL that does not come with Windows"
    exit 1
  fi
done
mkdir -p dist
zip="dist/vorn7q-$version-win64.zip"
setup="dist/vorn7q-$version-setup.exe"
rm -f "$zip" "$setup"
windows_make_zip "$stage" "$zip"
windows_make_setup "$stage" "$version" "$setup"
echo "Built $setup and $zip: $(cd "$stage" && echo *)"
