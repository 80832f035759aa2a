#!/usr/bin/env bash
# Runs every libFuzzer target for SECONDS each (0: until stopped), all at
# once, starting from the seed corpus in fuzz/corpus/<target>. New inputs go
# to build/fuzz/corpus/<target>, crashes to build/fuzz/findings/.
# Usage: scripts/fuzz.sh SECONDS
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build/fuzz
mkdir -p "$build/findings"
pids=()
for seeds in fuzz/corpus/*/; do
  name=$(basename "$seeds")
  work="$build/corpus/$name"
  mkdir -p "$work"
  "$build/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$build/findings/$name-" "$work" "$seeds" \
    >"$build/$name.log" 2>&1 &
  pids+=("$!:$name")
done
status=0
for entry in "${pids[@]}"; do
  pid=${entry%%:*}
  name=${entry#*:}
  if wait "$pid"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/$name.log" | grep -o '[0-9]*$' || true)
    echo "fuzz $name: ${runs:-?} runs, no finding"
  else
    echo "fuzz $name: FAILED (see $build/$name.log)"
    tail -n 40 "$build/$name.log"
    status=1
  fi
done
exit $status
