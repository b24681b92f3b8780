#!/usr/bin/env bash
# The Windows packages' texts in Windows words: README-windows.txt and doc\ staged as the
# setup and the zip carry them (or the folder given, an installed one say), and a failure
# naming file and line for any word of Linux in them (windows_linux_words).
#   tools/windows-words.sh            the texts of this tree
#   tools/windows-words.sh FOLDER     the texts below FOLDER
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/windows-common.sh
if (($#)); then
  windows_linux_words "$1"
  exit
fi
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
windows_stage_docs "$stage"
windows_linux_words "$stage"
echo "windows package texts: $(find "$stage" -type f | wc -l) files, no word of Linux"
