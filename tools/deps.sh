#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when missing, and
# the ones named as arguments (./package adds lintian).
#   tools/deps.sh [--sanitizers] [package...]
# --sanitizers adds clang 14 and its runtimes (about 250 MB), which only ./test needs.
set -euo pipefail
sanitizers=0
if [[ ${1:-} == --sanitizers ]]; then
  sanitizers=1
  shift
fi
# The second line: icons, man pages and the .deb with its test.
packages=(cmake g++ make ninja-build pkg-config libgtest-dev libgmock-dev qt6-base-dev qt6-svg-dev
          libqt6svg6 fonts-dejavu-core fonts-dejavu-extra srecord binutils
          librsvg2-bin help2man dpkg-dev file desktop-file-utils xvfb "$@")
missing=()
# The sanitizer and fuzz tree: clang 14, its sanitizer and libFuzzer runtimes, the symbolizer.
((sanitizers)) && packages+=(clang-14 libclang-rt-14-dev llvm-14)
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=()
  if [[ $(id -u) -ne 0 ]]; then
    if ! command -v sudo >/dev/null; then
      echo "Missing packages: ${missing[*]}" >&2
      echo "There is no sudo here: install them as root, e.g. su -c \"$0 $*\"" >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  # Another install on the machine (a second ./test, an unattended upgrade) holds the
  # package lock for a while: wait for it instead of failing at once.
  lock_wait=(-o DPkg::Lock::Timeout=600)
  echo "Installing: ${missing[*]} (waiting up to 600 s for the package lock if another install holds it)"
  "${sudo[@]}" apt-get "${lock_wait[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${lock_wait[@]}" install -y -qq \
    --no-install-recommends "${missing[@]}"
fi
