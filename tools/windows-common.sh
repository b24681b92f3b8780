# Sourced by tools/windows-test.sh and tools/windows-package.sh: the MinGW-w64 compiler,
# Wine and GoogleTest's sources, installed when missing, and the cross-built tree
# build-win/ (Release, no Qt: both programs command line only).
#
# windows_tools_ready: 0 when all three are there (installing them if need be), 1 with
# one line saying what is missing.
windows_packages=(g++-mingw-w64-x86-64-posix wine64 googletest zip)
windows_compiler=x86_64-w64-mingw32-g++-posix
windows_wine=/usr/lib/wine/wine64
windows_wineserver=/usr/lib/wine/wineserver

windows_tools_ready() {
  local missing=() p
  for p in "${windows_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if ((${#missing[@]})); then
    local sudo=()
    [[ $(id -u) -ne 0 ]] && sudo=(sudo -n)
    echo "windows: installing ${missing[*]}"
    { "${sudo[@]}" apt-get update -qq &&
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
          "${missing[@]}"; } >/dev/null 2>&1 || true
  fi
  local need=()
  command -v "$windows_compiler" >/dev/null || need+=("MinGW-w64 ($windows_compiler)")
  [[ -x $windows_wine ]] || need+=("Wine ($windows_wine)")
  [[ -f /usr/src/googletest/CMakeLists.txt ]] || need+=("GoogleTest sources (/usr/src/googletest)")
  if ((${#need[@]})); then
    echo "windows: ${need[*]} not available: the Windows stage is skipped"
    return 1
  fi
}

# windows_build <targets...>: configures build-win/ and builds the targets.
windows_build() {
  local toolchain=()
  # The toolchain file counts only when the tree is first made.
  [[ -f build-win/CMakeCache.txt ]] || toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
  cmake -S . -B build-win -G Ninja "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build-win -j "$(nproc)" --target "$@"
}
