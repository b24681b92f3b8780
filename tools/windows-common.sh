# Sourced by tools/windows-test.sh, tools/windows-package.sh and ./bench: the MinGW-w64
# compiler, Wine, GoogleTest's sources, NSIS and zip, installed when missing, the
# cross-built tree build-win/ (Release, no Qt) and its Wine prefix, and the setup.
#
# windows_tools_ready: 0 when all are there (installing them if need be); 1 otherwise,
# with the installer's own error (a dpkg lock held by another install past the 600 s the
# install waits for it shows here with the process that holds it) and what is missing.
windows_packages=(g++-mingw-w64-x86-64-posix wine64 googletest zip nsis)
windows_compiler=x86_64-w64-mingw32-g++-posix
windows_wine=/usr/lib/wine/wine64
windows_wineserver=/usr/lib/wine/wineserver

windows_tools_ready() {
  local missing=() p
  for p in "${windows_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if ((${#missing[@]})); then
    local sudo=() log
    [[ $(id -u) -ne 0 ]] && sudo=(sudo -n)
    # A second ./test or an unattended upgrade may hold the package lock: wait for it.
    local lock_wait=(-o DPkg::Lock::Timeout=600)
    echo "windows: installing ${missing[*]} (waiting up to 600 s for the package lock if" \
      "another install holds it)"
    log=$(mktemp)
    if ! { "${sudo[@]}" apt-get "${lock_wait[@]}" update -qq &&
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${lock_wait[@]}" install -y -qq \
          --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
      echo "windows: installing ${missing[*]} failed:"
      grep -v '^\s*$' "$log" | tail -n 15 | sed 's/^/  /'
      windows_dpkg_lock_holder
    fi
    rm -f "$log"
  fi
  local need=()
  command -v "$windows_compiler" >/dev/null || need+=("MinGW-w64 ($windows_compiler)")
  [[ -x $windows_wine ]] || need+=("Wine ($windows_wine)")
  [[ -f /usr/src/googletest/CMakeLists.txt ]] || need+=("GoogleTest sources (/usr/src/googletest)")
  command -v makensis >/dev/null || need+=("NSIS (makensis)")
  command -v zip >/dev/null || need+=("zip")
  if ((${#need[@]})); then
    echo "windows: missing: ${need[*]}"
    return 1
  fi
}

# Names the process that holds the dpkg lock, when one does (another apt-get, an
# unattended upgrade): the usual reason an install here fails.
windows_dpkg_lock_holder() {
  local lock pid
  for lock in /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock; do
    [[ -e $lock ]] || continue
    pid=$(fuser "$lock" 2>/dev/null | tr -s ' ' | sed 's/^ //') || true
    [[ -n $pid ]] || continue
    echo "windows: $lock is held by: $(ps -o pid=,args= -p "${pid%% *}" 2>/dev/null || echo "process $pid")"
    return
  done
}

# windows_skipped: true, with a line saying so, when VORN_SKIP_WINDOWS=1 asks for no
# Windows stage at all.
windows_skipped() {
  [[ ${VORN_SKIP_WINDOWS:-} == 1 ]] || return 1
  echo "windows: SKIPPED (VORN_SKIP_WINDOWS=1): nothing was built or tested for Windows"
}

# windows_configure: configures build-win/ (made with the MinGW-w64 toolchain file).
windows_configure() {
  local toolchain=()
  # The toolchain file counts only when the tree is first made.
  [[ -f build-win/CMakeCache.txt ]] || toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
  # Warnings fail this tree too, as they do the Linux trees of ./test.
  cmake -S . -B build-win -G Ninja "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Release -DVORN_WERROR=ON \
    >/dev/null
}

# windows_build <targets...>: configures build-win/ and builds the targets.
windows_build() {
  windows_configure
  cmake --build build-win -j "$(nproc)" --target "$@"
}

# The programs the Windows packages carry, each with where the build puts it.
# The windows' programs (.exe, no console) and, beside them, the same programs for shells
# (.com: cmd.exe and PowerShell run "flash" as flash.com and wait for it).
windows_programs=(flash:updater/flash.exe vornctl:panel/vornctl.exe
                  flash_console:updater/flash.com vornctl_console:panel/vornctl.com)

# windows_stage_programs <folder>: builds every program of windows_programs and copies
# each, stripped, into <folder>; fails naming any that did not come out of the build.
windows_stage_programs() {
  local folder=$1 entry targets=() lost=()
  for entry in "${windows_programs[@]}"; do targets+=("${entry%%:*}"); done
  windows_build "${targets[@]}" || { echo "windows: building ${targets[*]} failed"; return 1; }
  mkdir -p "$folder"
  for entry in "${windows_programs[@]}"; do
    if [[ -f build-win/${entry#*:} ]]; then
      cp "build-win/${entry#*:}" "$folder/"
      x86_64-w64-mingw32-strip "$folder/$(basename "${entry#*:}")"
    else
      lost+=("build-win/${entry#*:}")
    fi
  done
  if ((${#lost[@]})); then
    echo "windows: the build did not make ${lost[*]}"
    return 1
  fi
  windows_stage_docs "$folder"
}

# The documents both packages carry in doc\ beside README-windows.txt: the fault table in
# Windows words, made from docs/FAULTS.md (tools/platform-doc.py), without the developers'
# test names. The Linux README and the Windows notes for developers stay out.
windows_docs=(doc/FAULTS.md)

# windows_stage_docs <folder>: writes README-windows.txt and windows_docs into <folder>.
windows_stage_docs() {
  local folder=$1
  # Windows line ends, so Notepad shows the lines.
  sed 's/$/\r/' packaging/README-windows.txt >"$folder/README-windows.txt"
  rm -rf "$folder/doc"
  mkdir -p "$folder/doc"
  python3 tools/platform-doc.py --platform windows docs/FAULTS.md "$folder/doc/FAULTS.md"
}

# Words of Linux that nothing the Windows packages carry may say (as whole words where
# they are words): windows_linux_words <folder> lists each hit as file:line: text and
# fails on any.
windows_foreign_words='/dev/|\bsudo\b|\bapt(-get)?\b|XDG|SIGTERM|SIGINT|SIGHUP|~/\.|\bptys?\b|dialout|\.deb\b'
windows_linux_words() {
  local folder=$1 hits
  hits=$(find "$folder" -type f \( -name '*.txt' -o -name '*.md' \) -print0 |
    xargs -0 -r grep -n -H -i -P -- "$windows_foreign_words" | cut -c1-200 || true)
  if [[ -n $hits ]]; then
    echo "$hits"
    echo "windows: the package says words of Linux (above)"
    return 1
  fi
}

# windows_make_zip <folder> <zip>: the zip of <folder>, the folder itself its one entry at
# the top.
windows_make_zip() {
  local zip
  zip=$(realpath -m "$2")
  rm -f "$zip"
  (cd "$(dirname "$1")" && zip -qr -X "$zip" "$(basename "$1")")
}

# windows_make_setup <folder> <version> <setup.exe>: the NSIS setup of the programs,
# README and documents in <folder> (packaging/windows-setup.nsi).
windows_make_setup() {
  local out
  out=$(makensis -V2 -WX "-DVERSION=$2" "-DSTAGE=$(realpath "$1")" \
    "-DOUTFILE=$(realpath -m "$3")" packaging/windows-setup.nsi 2>&1) || {
    echo "$out"
    echo "windows: makensis failed"
    return 1
  }
}

# The suite's version, as the .deb carries it.
windows_version() {
  sed -n 's/^#define VORN_SUITE_VERSION "\(.*\)"$/\1/p' build-win/generated/vorn_version.h
}

# windows_prefix: WINEPREFIX (build-win/wine, made on the first call) and Wine's quiet
# settings exported; every COMn of the prefix points nowhere, so the machine's own
# serial ports are never opened (a caller links the one it uses).
windows_prefix() {
  export WINEPREFIX=$PWD/build-win/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  # A new prefix is made once more when the first try fails (a busy machine has been seen
  # to end one); what Wine printed is shown when the second fails too.
  local try log=$PWD/build-win/wineboot.log
  for try in 1 2; do
    [[ -f $WINEPREFIX/system.reg ]] && break
    "$windows_wineserver" -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    mkdir -p "$(dirname "$WINEPREFIX")"
    if "$windows_wine" wineboot -i >"$log" 2>&1 </dev/null && "$windows_wineserver" -w &&
      [[ -f $WINEPREFIX/system.reg ]]; then
      break
    fi
    echo "windows: making the Wine prefix failed (try $try of 2):"
    cat "$log"
  done
  [[ -f $WINEPREFIX/system.reg ]] || { echo "windows: no Wine prefix in $WINEPREFIX"; return 1; }
  local n
  for n in $(seq 1 15); do ln -sfn "/nonexistent/vorn7q-com$n" "$WINEPREFIX/dosdevices/com$n"; done
}
