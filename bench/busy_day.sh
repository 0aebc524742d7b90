#!/usr/bin/env bash
# Busy days through the real command: the headless player collects every pickup and keeps the
# tables clean by watching the cleaning video, on a data directory on disk (the release tree's
# busy-day/ folder, made afresh for every length). For each length it reports the wall time, the
# bytes the game process wrote (from its /proc/PID/io), its peak resident memory, and the largest
# the store's write-ahead log grew.
#
#   bench/busy_day.sh            # one busy day (24h)
#   bench/busy_day.sh 1h 12h 24h # several lengths, to see whether the cost is linear in game time
#
# BUILD=DIR picks another build tree (default build/release); the game must be built there.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build/release}
game=$build/dumpling
if [[ ! -x $game ]]; then
  echo "busy_day: no game at $game; build it first: cmake --build --preset release --target dumpling" >&2
  exit 2
fi
[[ $# -gt 0 ]] || set -- 24h

hours() {  # a duration as the game reads it (90s, 30m, 2h, plain seconds), in hours
  local d=$1
  case $d in
    *h) awk -v v="${d%h}" 'BEGIN { print v }' ;;
    *m) awk -v v="${d%m}" 'BEGIN { print v / 60 }' ;;
    *s) awk -v v="${d%s}" 'BEGIN { print v / 3600 }' ;;
    *) awk -v v="$d" 'BEGIN { print v / 3600 }' ;;
  esac
}

printf '%-8s %10s %12s %14s %14s %12s %12s %s\n' length wall_s s_per_hour wchar_MB write_MB peak_RSS_MB max_wal_MB served
for length in "$@"; do
  data=$build/busy-day
  rm -rf "$data"
  mkdir -p "$data"
  out=$(mktemp)
  start=$(date +%s.%N)
  "$game" --headless --data-dir "$data" --seed 7 --clock "2026-05-04 10:00:00" --for "$length" \
    --bot collect,clean --report-io >"$out" &
  pid=$!
  wal=0
  while kill -0 "$pid" 2>/dev/null; do
    size=$(stat -c %s "$data/prefs.db-wal" 2>/dev/null || echo 0)
    ((size > wal)) && wal=$size
    sleep 0.1
  done
  status=0
  wait "$pid" || status=$?
  end=$(date +%s.%N)
  if [[ $status -ne 0 ]]; then
    echo "busy_day: the game exited with $status for $length:" >&2
    cat "$out" >&2
    rm -f "$out"
    exit 1
  fi
  report=$(grep '^report:' "$out")
  summary=$(grep '^summary:' "$out")
  rm -f "$out"
  field() { awk -v k="$1" '{ for (i = 1; i < NF; ++i) if ($i == k) print $(i + 1) }' <<<"$report"; }
  served=$(sed -E 's/.*customers served ([0-9]+).*/\1/' <<<"$summary")
  awk -v len="$length" -v h="$(hours "$length")" -v s="$start" -v e="$end" -v wc="$(field wchar)" \
      -v wb="$(field write_bytes)" -v rss="$(field RSS)" -v wal="$wal" -v served="$served" 'BEGIN {
    wall = e - s
    printf "%-8s %10.2f %12.3f %14.1f %14.1f %12.1f %12.1f %s\n", len, wall, (h > 0 ? wall / h : 0),
           wc / 1e6, wb / 1e6, rss / 1024, wal / 1e6, served
  }'
done
