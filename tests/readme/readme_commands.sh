#!/usr/bin/env bash
# Runs the commands of the README's ```sh blocks as a reader would type them, with the
# programs of a build tree, and fails when one does not run: a program or option that is
# gone, a target that is not built, an update that does not complete.
#   tests/readme/readme_commands.sh BUILD_DIR
#
# Each block runs in a scratch home of its own, whose ports folder exists from the start
# (empty), so only the simulators the block starts are ports: no real serial port is
# opened. A block that uses a port without starting a simulator gets one on that port, as
# the README's text assumes a unit there. The installed programs' names reach the build
# tree's programs through PATH, and `build` in a command is the build tree.
set -uo pipefail
tree=$(cd "${1:?usage: readme_commands.sh BUILD_DIR}" && pwd)
source=$(cd "$(dirname "$0")/../.." && pwd)
readme=$source/README.md
scratch=$tree/readme-commands
rm -rf "$scratch"
mkdir -p "$scratch"

# Commands that are not run, as bash patterns on the command without its comment, and why.
# An entry that matches no command any more is stale, and fails the check.
skips=(
  './run|starts the control panel until Ctrl+C; ./test builds the same targets'
  './test|the run this check is part of'
  './package|the package test builds and checks the .deb'
  'sudo *|installs into the system or changes its groups'
  'vornctl|opens the window: a person presses Quit'
  'flash|opens the window: a person presses Update'
  'picocom *|a terminal program for a person to type in'
  'cmake --preset *|the trees ./test builds itself, each a build of several minutes'
)
# Commands run shortened, as "text|replacement|why".
shortened=(
  '--seconds 60|--seconds 2|two seconds of rows show the same as a minute'
)

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
declare -A skipUsed=()

# The README's example settings file, as deep.scp for the blocks that load one.
settings=$(sed -n "/^'\*\*\*\*/,/^LastFileSaved/p" "$readme")
[[ -n $settings ]] || fail "the README's example settings file was not found"

ports_of() { grep -o -- '--port [0-9]\+' <<<"$1" | awk '{ print $2 }'; }
# A simulator that serves the block's programs: it runs until the block ends.
serving_sim() {
  [[ $1 == vorn7q-sim* && $1 != *--help* && $1 != *--version* && $1 != *--write-firmware* ]]
}

# The programs of the tree under the names the README uses, and a headless environment.
run_env=(env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_CONFIG_HOME -u XDG_STATE_HOME
         QT_QPA_PLATFORM=offscreen
         "PATH=$tree/sim:$tree/panel:$tree/updater:$PATH")

block=0
run_block() {
  local -a commands=("$@")
  block=$((block + 1))
  local home=$scratch/block-$block/home work=$scratch/block-$block/work
  mkdir -p "$home/.config/vorn7q/ports" "$work"
  ln -s "$tree" "$work/build"
  printf '%s\n' "$settings" >"$work/deep.scp"
  local -a background=() names=()
  local command bare skip why pattern text
  # A block that talks to a port but starts no simulator gets one there.
  local own=
  for command in "${commands[@]}"; do serving_sim "$command" && own=1; done
  if [[ -z $own ]]; then
    for port in $(printf '%s\n' "${commands[@]}" | while read -r c; do ports_of "$c"; done | sort -u); do
      (cd "$work" && HOME=$home exec "${run_env[@]}" vorn7q-sim --port "$port" --quiet) \
        >"$scratch/block-$block/sim-$port.log" 2>&1 &
      background+=($!)
      names+=("(the unit on COM$port)")
      wait_for_link "$home" "$port" || fail "block $block: the simulator on COM$port did not start"
    done
  fi
  local n=0
  for command in "${commands[@]}"; do
    n=$((n + 1))
    bare=$(sed 's/[[:space:]]\+#.*$//; s/[[:space:]]*$//' <<<"$command")
    skip=
    for entry in "${skips[@]}"; do
      pattern=${entry%%|*}
      # shellcheck disable=SC2053
      if [[ $bare == $pattern ]]; then
        skip=${entry#*|}
        skipUsed[$pattern]=1
        break
      fi
    done
    if [[ -n $skip ]]; then
      echo "skip: $bare ($skip)"
      continue
    fi
    for entry in "${shortened[@]}"; do
      text=${entry%%|*}
      why=${entry#*|}
      if [[ $bare == *"$text"* ]]; then
        bare=${bare//"$text"/${why%%|*}}
        echo "shortened: ${why#*|}"
      fi
    done
    local log=$scratch/block-$block/command-$n.log
    # A simulator that is to serve the block's programs runs until the block ends.
    local serves=
    if serving_sim "$bare"; then
      serves=1
      bare=${bare%&}
    fi
    echo "run:  $bare"
    if [[ -n $serves || $bare == *'&' ]]; then
      (cd "$work" && HOME=$home exec "${run_env[@]}" bash -c "exec ${bare%&}") >"$log" 2>&1 &
      background+=($!)
      names+=("$bare")
      # A record running in the background is stopped once it holds a row, as a reader
      # would look before ending it.
      local record
      record=$(grep -o -- '--record [^ ]\+' <<<"$bare" | awk '{ print $2 }')
      if [[ -n $record ]]; then
        for _ in $(seq 600); do
          (($(cat "$work/$record" 2>/dev/null | wc -l) >= 2)) && break
          sleep 0.05
        done
        (($(cat "$work/$record" 2>/dev/null | wc -l) >= 2)) || fail "$bare: no row in $record"
      fi
      if [[ -n $serves ]]; then
        local port
        port=$(ports_of "$bare")
        wait_for_link "$home" "${port:-15}" ||
          { fail "$bare: COM${port:-15} did not appear"; cat "$log"; }
      fi
      continue
    fi
    local status=0
    (cd "$work" && HOME=$home timeout 120 "${run_env[@]}" bash -c "$bare") >"$log" 2>&1 || status=$?
    if ((status != 0)); then
      fail "$bare: exit status $status"
      tail -n 20 "$log"
    elif grep -q 'command not found' "$log"; then
      fail "$bare: a command was not found"
      grep 'command not found' "$log"
    fi
  done
  # What runs until stopped gets SIGTERM (a background job of a script ignores Ctrl+C's
  # SIGINT), the programs before the simulators, and must end by it: with 0 (the
  # simulators), or by the signal itself (vornctl: status 143, as a shell reports it).
  local i
  for ((i = ${#background[@]} - 1; i >= 0; i--)); do
    kill -TERM "${background[i]}" 2>/dev/null
    local status=0
    wait "${background[i]}" || status=$?
    ((status == 0 || status == 143)) || fail "${names[i]}: ended with status $status after SIGTERM"
  done
}

wait_for_link() {
  local home=$1 port=$2
  for _ in $(seq 200); do
    [[ -L $home/.config/vorn7q/ports/COM$port ]] && return 0
    sleep 0.05
  done
  return 1
}

# The ```sh blocks, their commands one by one (a command that goes on over several lines,
# such as a for loop, is read until bash finds it whole).
commands=()
inside=
pending=
while IFS= read -r line; do
  trimmed=${line#"${line%%[![:space:]]*}"}
  if [[ -z $inside ]]; then
    [[ $trimmed == '```sh' ]] && inside=1 && commands=()
    continue
  fi
  if [[ $trimmed == '```' ]]; then
    [[ -n $pending ]] && fail "a command left unfinished: $pending"
    pending=
    inside=
    run_block "${commands[@]}"
    continue
  fi
  [[ -z $trimmed && -z $pending ]] && continue
  pending=${pending:+$pending$'\n'}$trimmed
  if bash -n <<<"$pending" 2>/dev/null; then
    commands+=("$pending")
    pending=
  fi
done <"$readme"

((block > 0)) || fail "no \`\`\`sh block found in $readme"
for entry in "${skips[@]}"; do
  pattern=${entry%%|*}
  [[ -n ${skipUsed[$pattern]:-} ]] || fail "the skipped command '$pattern' is in no block any more"
done
if ((failures)); then
  echo "$failures README commands failed (logs in $scratch)"
  exit 1
fi
echo "README commands: $block blocks, all that can run without a person ran"
