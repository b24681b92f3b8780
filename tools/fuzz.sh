#!/usr/bin/env bash
# Runs one libFuzzer target of tests/fuzz (built in the VORN_FUZZ tree).
#   tools/fuzz.sh replay <program> <name>   each seed and regression input once
#   tools/fuzz.sh run <program> <name>      fuzzing for VORN_FUZZ_SECONDS (default 30)
# A run grows its own corpus in fuzz-work/<name>/ next to the program; an input that
# fails is copied to tests/fuzz/regressions/<name>/ (commit it: every replay runs it
# again) and printed in base64, so a finding on CI can be taken from the log.
set -euo pipefail
mode=$1 program=$2 name=$3
here=$(cd "$(dirname "$0")/.." && pwd)
seeds=$here/tests/fuzz/corpus/$name
regressions=$here/tests/fuzz/regressions/$name
inputs=()
for dir in "$seeds" "$regressions"; do
  [[ -d $dir ]] && inputs+=("$dir")
done

case $mode in
  replay)
    # -runs=0: only the given inputs, each once.
    exec "$program" -runs=0 "${inputs[@]}"
    ;;
  run)
    seconds=${VORN_FUZZ_SECONDS:-30}
    work=$(dirname "$program")/fuzz-work/$name
    mkdir -p "$work/corpus"
    rm -rf "$work/findings" && mkdir -p "$work/findings"
    status=0
    "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$work/findings/" "$work/corpus" "${inputs[@]}" \
      >"$work/log" 2>&1 || status=$?
    if ((status == 0)); then
      echo "fuzz $name: ${seconds} s, no finding ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/log" | grep -o '[0-9]*$') runs)"
      exit 0
    fi
    cat "$work/log"
    mkdir -p "$regressions"
    for finding in "$work/findings"/*; do
      [[ -e $finding ]] || continue
      kept=
      for known in "$seeds"/* "$regressions"/*; do
        [[ -f $known ]] && cmp -s "$finding" "$known" && kept=$known
      done
      if [[ -n $kept ]]; then
        echo "fuzz $name: the kept input ${kept#"$here"/} still fails"
        continue
      fi
      cp "$finding" "$regressions/"
      echo "fuzz $name: finding kept as tests/fuzz/regressions/$name/$(basename "$finding"):"
      base64 -w 76 "$finding"
    done
    echo "fuzz $name: FAILED (exit $status)"
    exit 1
    ;;
  *)
    echo "usage: $0 replay|run <program> <name>" >&2
    exit 2
    ;;
esac
