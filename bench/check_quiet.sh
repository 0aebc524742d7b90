#!/usr/bin/env bash
# Runs a benchmark (or any command) and fails when it fails or writes anything to stderr: the
# benchmark rigs have what a real start has, so the game logs no error line while they run.
#   bench/check_quiet.sh build/release/bench_floor --benchmark_min_time=0.01
set -uo pipefail
err=$(mktemp)
trap 'rm -f "$err"' EXIT
"$@" >/dev/null 2>"$err"
status=$?
if [[ $status -ne 0 ]]; then
  echo "check_quiet: $1 exited with $status" >&2
  cat "$err" >&2
  exit 1
fi
if [[ -s $err ]]; then
  echo "check_quiet: $1 wrote to stderr:" >&2
  head -n 20 "$err" >&2
  exit 1
fi
