#!/usr/bin/env bash
# The server's load figures beside their floors, in one run (docs/performance.md): each case runs
# against dumpling-server and then against the floor (the same listener answering a constant),
# with the same players and pace, and the lines that matter are printed side by side.
#
#   scripts/with-postgres bench/server_floor.sh [BUILD_DIR] [SECONDS]
#
# Cases: the embedded one (SQLite, 200 players, a count every 100 ms each), SQLite's ceiling
# (2,000 players at 250 ms, 8,000 counts a second), one process on PostgreSQL with 5,000 kept-alive
# players at one count a second, and, with haproxy installed, 2 processes behind HAProxy with
# PLAYERS_BALANCED players (10,000; the run stops with a clear line when the descriptors cannot
# hold them: docs/performance.md says how to raise ulimit -n).
set -euo pipefail
build=${1:-build/release}
seconds=${2:-30}
balanced=${PLAYERS_BALANCED:-10000}
here=$(cd "$(dirname "$0")" && pwd)
load="$build/server_load"
[ -x "$load" ] || { echo "server_floor: no $load (build the release tree first)" >&2; exit 2; }
[ -n "${DUMPLING_TEST_POSTGRES:-}" ] || { echo "server_floor: DUMPLING_TEST_POSTGRES is not set (scripts/with-postgres)" >&2; exit 2; }

show() { grep -E '^(backend|requests|addadcount|after rush|connect|errors|result|balanced_load)' || true; }
run() {
  local name=$1
  shift
  echo "== $name  (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  "$load" --seconds "$seconds" "$@" 2>&1 | show
}

run "SQLite, 200 players at 100 ms" --players 200
run "floor, 200 players at 100 ms" --players 200 --floor
run "SQLite, 2,000 players at 250 ms" --players 2000 --interval-ms 250
run "floor, 2,000 players at 250 ms" --players 2000 --interval-ms 250 --floor
run "PostgreSQL, 5,000 players at 1 s" --players 5000 --interval-ms 1000 --db "$DUMPLING_TEST_POSTGRES"
run "floor, 5,000 players at 1 s" --players 5000 --interval-ms 1000 --floor
if command -v haproxy >/dev/null 2>&1; then
  echo "== 2 processes on PostgreSQL behind HAProxy, $balanced players at 1 s  (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  "$here/balanced_load.sh" "$load" "$build/dumpling-server" 2 "$balanced" "$seconds" 0 1000 2>&1 | show
  echo "== 2 floor processes behind HAProxy, $balanced players at 1 s  (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  FLOOR_SERVER="$build/floor_server" "$here/balanced_load.sh" "$load" "$build/dumpling-server" 2 "$balanced" "$seconds" 0 1000 2>&1 | show
fi
