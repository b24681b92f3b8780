#!/usr/bin/env bash
# The Windows stage of ./test: cross-builds flash.exe and the Qt-free Windows suites with
# MinGW-w64 and runs them under Wine in a private prefix (build-win/wine, made on the
# first run). The simulated unit runs on Linux and is Wine's com4; every other COMn of
# the prefix points nowhere, so the machine's own serial ports are never touched.
#   - win32_line_test.exe: the Win32 serial link against the unit, the file replace, the
#     firmware file choice
#   - panel_text_test_win.exe: the panel's number and status-line rules
#   - help_words_test_win.exe: both programs' help in Windows words, no word of Linux
#   - win32_ui_test.exe: Ctrl+C in a console reaching a window as its end message
#   - windows_programs_test (Linux): flash.exe updates the unit word for word through
#     COM4, exits 1 when nothing answers there, names a port that is not there;
#     vornctl.exe records the unit's status lines through COM4
#   - the setup (setup_test): installs silently under Program Files, the programs run
#     from there, the uninstaller removes them and its Apps & features entry
#   - windows_windows_test (Linux) with window_driver.exe: the Win32 windows of vornctl.exe
#     and flash.exe worked as an operator works them, on an Xvfb display of their own
# Tools that are missing and cannot be installed fail the stage, with the installer's
# own error; only VORN_SKIP_WINDOWS=1 skips it, and says so.
#   tools/windows-test.sh              builds what is not built yet, then runs the tests
#   tools/windows-test.sh --build      only builds (and makes the Wine prefix)
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/windows-common.sh
start=$SECONDS
build_only=0
case ${1:-} in
  --build) build_only=1 ;;
  "") ;;
  *) echo "usage: $0 [--build]" >&2; exit 2 ;;
esac
windows_skipped && exit 0
windows_tools_ready || { echo "windows: the Windows stage FAILED: its tools are missing"; exit 1; }

windows_build flash vornctl win32_line_test panel_text_test_win help_words_test_win
# The Linux side: the simulated unit and the test that drives the .exe under Wine.
cmake --preset gcc >/dev/null
cmake --build --preset gcc -j "$(nproc)" --target vorn7q-sim windows_programs_test

# ---- The Win32 windows (window_driver.exe working vornctl.exe and flash.exe) ----
windows_windows_build() {
  windows_build flash_console vornctl_console window_driver win32_ui_test
  cmake --build --preset gcc -j "$(nproc)" --target windows_windows_test
}
windows_windows_build

windows_prefix
if ((build_only)); then
  echo "windows: built in $((SECONDS - start)) s"
  exit 0
fi

work=$(mktemp -d)
sim_pid=
cleanup() {
  [[ -n $sim_pid ]] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  "$windows_wineserver" -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# One wineserver for every program of the stage (each start would cost seconds); the
# programs' output goes to files: the Wine services they start keep inherited pipes open.
"$windows_wineserver" -p </dev/null >/dev/null 2>&1

status=0
run_exe() {  # run_exe <name> <exe> [env...]: a Windows test program, its output shown on failure
  local name=$1 exe=$2
  shift 2
  if env "$@" timeout 300 "$windows_wine" "$exe" >"$work/$name.log" 2>&1 </dev/null; then
    echo "windows: $name: $(grep -a 'PASSED' "$work/$name.log" | tail -1 | tr -d '\r')"
  else
    cat "$work/$name.log"
    echo "windows: $name FAILED"
    status=1
  fi
}

# setup_test: the setup as a technician runs it, silently (/S): both programs, the
# README and the documents (doc\: README, fault table, Windows notes, the README's
# pictures) under Program Files, the Start-menu entries, the Apps & features entry, and
# the zip with the same files; the programs answer from there; the help holds no word of
# Linux; the uninstaller takes all of it away again.
setup_test() {
  local stage=$work/setup-stage setup=$work/vorn7q-setup.exe fail=0
  local dir="$WINEPREFIX/drive_c/Program Files/VORN-7Q"
  local menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/VORN-7Q"
  local key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VORN-7Q'
  local word p
  setup_fail() { echo "windows: setup: $*"; fail=1; }
  windows_stage_programs "$stage" >"$work/setup.log" 2>&1 &&
    windows_make_setup "$stage" "$(windows_version)" "$setup" >>"$work/setup.log" 2>&1 ||
    { cat "$work/setup.log"; echo "windows: setup: the setup was not made"; return 1; }
  timeout 120 "$windows_wine" "$setup" /S >"$work/setup-run.log" 2>&1 </dev/null ||
    setup_fail "the setup ended with $?"
  for p in flash.exe vornctl.exe README-windows.txt uninstall.exe "${windows_docs[@]}"; do
    [[ -f $dir/$p ]] || setup_fail "no $p in Program Files\\VORN-7Q"
  done
  # What it installed is in Windows words: no word of Linux in a text it carries.
  windows_linux_words "$dir" >>"$work/setup.log" 2>&1 ||
    { tail -n 20 "$work/setup.log"; setup_fail "the installed documents say words of Linux"; }
  # The zip carries the same files in its one folder.
  local listed
  windows_make_zip "$stage" "$work/vorn7q.zip" >>"$work/setup.log" 2>&1 ||
    setup_fail "the zip was not made"
  listed=$(python3 -m zipfile -l "$work/vorn7q.zip" 2>/dev/null | awk '{print $1}')
  for p in flash.exe vornctl.exe flash.com vornctl.com README-windows.txt "${windows_docs[@]}"; do
    grep -qxF "$(basename "$stage")/$p" <<<"$listed" || setup_fail "no $p in the zip"
  done
  for p in "VORN-7Q Control Panel" "VORN-7Q Firmware Updater" "VORN-7Q README" \
    "Uninstall VORN-7Q"; do
    [[ -f $menu/$p.lnk ]] || setup_fail "no Start-menu entry \"$p\""
  done
  "$windows_wine" reg query "$key" /v UninstallString 2>/dev/null | tr -d '\r' |
    grep -q 'uninstall.exe' || setup_fail "no Apps & features entry ($key)"
  # Both programs from the installed folder: their help, in Windows words only.
  for p in flash vornctl; do
    timeout 60 "$windows_wine" "$dir/$p.exe" --help >"$work/$p-help.txt" 2>&1 </dev/null ||
      setup_fail "$p.exe --help from Program Files\\VORN-7Q ended with $?"
    grep -q "^Usage: $p \[" "$work/$p-help.txt" || setup_fail "$p.exe --help printed no usage naming $p as typed"
    for word in XDG /dev/ dialout SIGTERM SIGINT SIGHUP sudo apt- .deb bash '~/.'; do
      grep -qF -- "$word" "$work/$p-help.txt" && setup_fail "$p.exe --help names \"$word\""
    done
  done
  timeout 60 "$windows_wine" "$dir/flash.exe" --version >"$work/flash-version.txt" 2>&1 </dev/null
  grep -q '^flash ' "$work/flash-version.txt" || setup_fail "flash.exe --version printed nothing"
  # The uninstaller copies itself away and removes the folder from there: wait for it.
  timeout 60 "$windows_wine" "$dir/uninstall.exe" /S >"$work/uninstall.log" 2>&1 </dev/null ||
    setup_fail "the uninstaller ended with $?"
  for _ in $(seq 1 300); do [[ -e $dir || -e $menu ]] || break; sleep 0.1; done
  [[ -e $dir ]] && setup_fail "Program Files\\VORN-7Q is still there: $(ls "$dir")"
  [[ -e $menu ]] && setup_fail "the Start-menu folder is still there: $(ls "$menu")"
  "$windows_wine" reg query "$key" >/dev/null 2>&1 && setup_fail "the Apps & features entry stayed"
  if ((fail)); then
    cat "$work/setup-run.log" "$work/uninstall.log"
    echo "windows: setup FAILED"
    return 1
  fi
  echo "windows: setup: installed, run from Program Files, help in Windows words, uninstalled"
}

build/sim/vorn7q-sim --ports "$work/ports" --port 4 --model 2C --quiet </dev/null \
  >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 1 100); do [[ -e $work/ports/COM4 ]] && break; sleep 0.05; done
ln -sfn "$work/ports/COM4" "$WINEPREFIX/dosdevices/com4"
run_exe win32_line_test build-win/tests/windows/win32_line_test.exe VORN_TEST_UNIT_PORT=4
kill "$sim_pid" && wait "$sim_pid" 2>/dev/null || true
sim_pid=
ln -sfn /nonexistent/vorn7q-com4 "$WINEPREFIX/dosdevices/com4"

run_exe panel_text_test_win build-win/tests/windows/panel_text_test_win.exe
run_exe help_words_test_win build-win/tests/windows/help_words_test_win.exe
run_exe win32_ui_test build-win/tests/windows/win32_ui_test.exe
setup_test || status=1

if VORN_WINE_FLASH_EXE=$PWD/build-win/updater/flash.exe \
  VORN_WINE_VORNCTL_EXE=$PWD/build-win/panel/vornctl.exe VORN_WINE=$windows_wine \
  build/tests/windows/windows_programs_test >"$work/programs.log" 2>&1; then
  echo "windows: windows_programs_test: $(grep -a 'PASSED' "$work/programs.log" | tail -1)"
else
  cat "$work/programs.log"
  echo "windows: windows_programs_test FAILED"
  status=1
fi
# ---- The Win32 windows: on an X server of their own (Xvfb), with a wineserver started
# there, worked by window_driver.exe; the screenshots it takes become
# build-win/pictures/*-windows.png (docs/ keeps the ones committed, which the packages carry).
windows_windows_tests() {
  local display= xvfb_pid shots=$work/shots pictures=build-win/pictures
  if ! command -v Xvfb >/dev/null; then
    echo "windows: windows_windows_test skipped: no Xvfb"
    return
  fi
  # Xvfb picks a free display itself and names it once it listens (-displayfd), so a second
  # ./test on the machine never takes the same one.
  exec {display_fd}<> <(:)
  Xvfb -displayfd "$display_fd" -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
  xvfb_pid=$!
  read -r -t 20 -u "$display_fd" display || true
  exec {display_fd}>&-
  if [[ -z $display ]]; then
    echo "windows: Xvfb named no display"
    echo "windows: windows_windows_test FAILED"
    status=1
    kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
    return
  fi
  "$windows_wineserver" -k 2>/dev/null || true
  "$windows_wineserver" -w 2>/dev/null || true
  mkdir -p "$shots"
  export DISPLAY=:$display
  "$windows_wineserver" -p </dev/null >/dev/null 2>&1
  if VORN_WINE_FLASH_EXE=$PWD/build-win/updater/flash.exe \
    VORN_WINE_VORNCTL_EXE=$PWD/build-win/panel/vornctl.exe \
    VORN_WINE_DRIVER_EXE=$PWD/build-win/tests/windows/window_driver.exe \
    VORN_WINE=$windows_wine VORN_WINE_SHOTS=$shots \
    build/tests/windows/windows_windows_test >"$work/windows.log" 2>&1; then
    echo "windows: windows_windows_test: $(grep -a 'PASSED' "$work/windows.log" | tail -1)"
    local shot
    mkdir -p "$pictures"
    for shot in vornctl flash; do
      if [[ -f $shots/$shot.bmp ]]; then
        python3 tools/bmp-to-png.py "$shots/$shot.bmp" "$pictures/$shot-windows.png"
      fi
    done
    echo "windows: the windows' pictures: $pictures/"
  else
    cat "$work/windows.log"
    echo "windows: windows_windows_test FAILED"
    status=1
  fi
  "$windows_wineserver" -k 2>/dev/null || true
  unset DISPLAY
  kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
}
windows_windows_tests

echo "windows: stage took $((SECONDS - start)) s"
exit $status
