#!/usr/bin/env bash
# A simulated week through the real command: `dumpling --simulate 168h` for each player model
# (default: the active one, the costliest), timed three times; prints the wall time of each run
# and the best.
#
#   bench/simulate_week.sh                    # the active player
#   bench/simulate_week.sh idle casual active # each model in turn
#   LENGTH=30d bench/simulate_week.sh         # a month (the clock-in streak) instead of the week
#
# BUILD=DIR picks another build tree (default build/release); the game must be built there.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build/release}
game=$build/dumpling
if [[ ! -x $game ]]; then
  echo "simulate_week: no game at $game; build it first: cmake --build --preset release --target dumpling" >&2
  exit 2
fi
[[ $# -gt 0 ]] || set -- active
length=${LENGTH:-168h}

echo "simulated: $length"
printf '%-8s %10s %10s %10s %10s %s\n' player run1_s run2_s run3_s best_s played
for player in "$@"; do
  times=()
  summary=
  for _ in 1 2 3; do
    start=$(date +%s.%N)
    summary=$("$game" --simulate "$length" --player "$player" --seed 3 --clock "2026-05-04 07:00:00" 2>/dev/null |
      grep '^simulated ')
    end=$(date +%s.%N)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')")
  done
  best=$(printf '%s\n' "${times[@]}" | sort -n | head -1)
  printf '%-8s %10s %10s %10s %10s %s\n' "$player" "${times[@]}" "$best" "${summary#simulated }"
done
