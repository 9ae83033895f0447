#!/usr/bin/env bash
# Runs each fuzz target for a bounded time, side by side: first over the committed corpus
# alone (every earlier finding stays a regression case), then fuzzing from it. New inputs
# go to a working corpus in the build tree; crashes are kept there as artifacts.
# usage: fuzz/run.sh BUILD_DIR SECONDS TARGET...
set -uo pipefail
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$1 seconds=$2; shift 2
work="$build/fuzz/work"
mkdir -p "$work"
# Crash reports with function names and lines.
symbolizer=$(ls /usr/lib/llvm-*/bin/llvm-symbolizer 2>/dev/null | tail -n 1)
[ -n "$symbolizer" ] && export ASAN_SYMBOLIZER_PATH="$symbolizer"

fuzz_one() { # $1: target; writes $work/$1.log
  local target=$1 program="$build/fuzz/bin/$1" seeds="$HERE/corpus/$1"
  local corpus="$work/$target/corpus" artifacts="$work/$target/artifacts/"
  mkdir -p "$corpus" "$artifacts"
  {
    "$program" -runs=0 "$seeds" &&
      "$program" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$artifacts" "$corpus" "$seeds"
  } >"$work/$target.log" 2>&1
}

pids=()
for target in "$@"; do
  fuzz_one "$target" &
  pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
  target=${*:i+1:1}
  if wait "${pids[$i]}"; then outcome=ok; else outcome=FAILED; status=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log" | tail -n 1)
  corpus=$(find "$work/$target/corpus" -type f | wc -l)
  printf 'fuzz %-22s %-6s %10s executions in %s s, corpus %s\n' "$target" "$outcome" "${runs:-?}" "$seconds" "$corpus"
  if [ "$outcome" != ok ]; then
    grep -v '^#' "$work/$target.log" | tail -n 60 >&2
    ls "$work/$target/artifacts" >&2
  fi
done
exit $status
