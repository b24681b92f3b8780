#!/usr/bin/env bash
# The package test: builds the .deb from a configured build tree, unpacks it into a scratch
# root with dpkg -x and checks what a workstation would get from it.
#   packaging/test_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: test_package.sh BUILD_DIR}" && pwd)
scratch=$build/package-test
rm -rf "$scratch"
mkdir -p "$scratch"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

cmake --build "$build" --target all vorn_man_pages >"$scratch/build.log" 2>&1 ||
  { cat "$scratch/build.log"; echo "FAIL: building the programs and man pages"; exit 1; }
cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; echo "FAIL: cpack"; exit 1; }
debs=("$scratch"/out/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "FAIL: cpack made no single .deb"; exit 1; }
deb=${debs[0]}
echo "package: $deb"

# The dependencies come from dpkg-shlibdeps: the Qt libraries the programs link, versioned.
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6; do
  [[ ", $depends" == *", $lib (>= "[0-9]* ]] || fail "Depends lacks a versioned $lib"
done
[[ $(dpkg-deb --field "$deb" Package) == vorn7q ]] || fail "package name"

root=$scratch/root
dpkg -x "$deb" "$root"

for program in vornctl flash vorn7q-sim; do
  [[ -x $root/usr/bin/$program ]] || fail "usr/bin/$program missing or not executable"
  if ldd "$root/usr/bin/$program" | grep -q 'not found'; then
    fail "$program needs a library the system does not have"
  fi
  # Stripped: the debug information stays in the build tree.
  if file "$root/usr/bin/$program" | grep -q 'not stripped'; then fail "$program not stripped"; fi
done

# The icon: scalable SVG and PNGs of each hicolor size, each really of that size.
[[ -f $root/usr/share/icons/hicolor/scalable/apps/vorn7q.svg ]] || fail "SVG icon missing"
for size in 16 22 24 32 48 64 128 256; do
  png=$root/usr/share/icons/hicolor/${size}x${size}/apps/vorn7q.png
  if [[ ! -f $png ]]; then
    fail "icon ${size}x${size} missing"
  elif ! file "$png" | grep -q "PNG image data, $size x $size,"; then
    fail "icon ${size}x${size} is $(file -b "$png")"
  fi
done

# The desktop entries: valid, naming the icon and a program the package installs, and
# starting it in ~/VORN-7Q, which the first start creates.
for entry in vornctl:vornctl flash:flash; do
  file=$root/usr/share/applications/${entry%%:*}.desktop
  program=${entry##*:}
  if [[ ! -f $file ]]; then fail "$file missing"; continue; fi
  desktop-file-validate "$file" || fail "desktop-file-validate ${file##*/}"
  grep -qx 'Icon=vorn7q' "$file" || fail "${file##*/}: Icon is not vorn7q"
  grep -qx "TryExec=$program" "$file" || fail "${file##*/}: TryExec is not $program"
  exec_line=$(sed -n 's/^Exec=//p' "$file")
  # Run the Exec line as a launcher would (the entry quotes nothing a shell would expand
  # differently), with a home of its own and a stand-in program that reports its folder.
  home=$scratch/home-$program
  stubs=$scratch/stubs-$program
  mkdir -p "$home" "$stubs"
  printf '#!/bin/sh\npwd > "%s/started-in"\n' "$stubs" >"$stubs/$program"
  chmod +x "$stubs/$program"
  (cd / && eval "set -- $exec_line" && HOME=$home PATH=$stubs:/usr/bin:/bin "$@") ||
    fail "${file##*/}: the Exec line failed"
  [[ -d $home/VORN-7Q ]] || fail "${file##*/}: ~/VORN-7Q not created"
  [[ $(cat "$stubs/started-in" 2>/dev/null) == "$home/VORN-7Q" ]] ||
    fail "${file##*/}: $program not started in ~/VORN-7Q"
done

# The man pages: compressed, one per program, made from the program's --help.
declare -A option=([vornctl]='\-\-help' [flash]='\-\-port' [vorn7q-sim]='\-\-fault')
for program in vornctl flash vorn7q-sim; do
  page=$root/usr/share/man/man1/$program.1.gz
  if [[ ! -f $page ]]; then fail "man page of $program missing"; continue; fi
  text=$(gzip -dc "$page") || { fail "$page is not gzip"; continue; }
  grep -q '^\.TH .* "1" ' <<<"$text" || fail "$program.1: no section 1 .TH header"
  grep -q '^\.SH NAME' <<<"$text" && grep -q '^\.SH DESCRIPTION' <<<"$text" ||
    fail "$program.1: NAME or DESCRIPTION missing"
  grep -qF "${option[$program]}" <<<"$text" || fail "$program.1 does not document ${option[$program]//\\/}"
  # The pages name no one's home folder: it is written ~ when the pages are made.
  if grep -q "$HOME/\|/root/" <<<"$text"; then fail "$program.1 names a home folder"; fi
done
for doc in copyright changelog.gz README.md docs/FAULTS.md examples/bench-check.vtp; do
  [[ -f $root/usr/share/doc/vorn7q/$doc ]] || fail "usr/share/doc/vorn7q/$doc missing"
done
# Every picture the installed README shows is installed beside it.
while read -r picture; do
  [[ -f $root/usr/share/doc/vorn7q/$picture ]] || fail "usr/share/doc/vorn7q/$picture missing"
done < <(grep -o '!\[[^]]*\]([^)]*)' "$root/usr/share/doc/vorn7q/README.md" | sed 's/.*(\(.*\))/\1/')
# The version is the suite's, and each program's --version line names it.
version=$(dpkg-deb --field "$deb" Version)
for program in vornctl flash vorn7q-sim; do
  line=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen "$root/usr/bin/$program" --version)
  [[ $line == "$program "*" (VORN-7Q suite $version)" ]] ||
    fail "$program --version is \"$line\", not of the suite $version"
done

# The installed programs answer --help from the scratch root, without a window: vornctl
# and vorn7q-sim with no display at all.
for program in vornctl vorn7q-sim flash; do
  env=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
  # flash's command line may set up Qt before it reads its arguments.
  [[ $program == flash ]] && env+=(QT_QPA_PLATFORM=offscreen)
  if ! out=$(cd "$scratch" && "${env[@]}" timeout 20 "$root/usr/bin/$program" --help 2>&1); then
    fail "installed $program --help failed: $out"
  elif [[ $out != *"${option[$program]//\\/}"* ]]; then
    fail "installed $program --help does not name ${option[$program]//\\/}: $out"
  fi
done

if command -v lintian >/dev/null; then
  status=0
  report=$(lintian --fail-on error "$deb" 2>&1) || status=$?
  grep -v 'root privileges' <<<"$report" || true
  ((status == 0)) || fail "lintian reports errors"
else
  echo "lintian not installed: ./package installs it; not run here"
fi

if ((failures)); then
  echo "$failures package checks failed"
  exit 1
fi
echo "package checks passed"
