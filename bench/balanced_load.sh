#!/usr/bin/env bash
# Several dumpling-server processes on one PostgreSQL database behind HAProxy, all on loopback:
# server_load plays its players through the balancer, with payouts in the mix, and SIGKILLs one
# server partway. It passes when every acknowledged count and payout is in the database once, no
# payout was answered "paid" twice, and the servers left carried the load (server_load's checks),
# and when the balancer and the other servers are still up at the end.
#
#   bench/balanced_load.sh SERVER_LOAD DUMPLING_SERVER [SERVERS] [PLAYERS] [SECONDS] [KILL_AT] [INTERVAL_MS]
#
# Needs DUMPLING_TEST_POSTGRES (scripts/with-postgres sets it) and haproxy; without either it says
# so and exits 77 (CTest's skip). Defaults: 3 servers, 40 players, 12 s, the kill at 5 s, a request
# every 100 ms. KILL_AT 0 is a steady run instead: counts only, no server killed, every server
# carrying its share. With FLOOR_SERVER=path/to/floor_server in the environment the servers are
# floor servers (the same listener answering a constant) and the run is server_load's --floor: the
# transport's floor behind the same balancer. Many players need many descriptors: the balancer
# holds one a player, the players another (see docs/performance.md for ulimit -n).
set -euo pipefail

load=${1:?usage: balanced_load.sh SERVER_LOAD DUMPLING_SERVER [SERVERS] [PLAYERS] [SECONDS] [KILL_AT]}
server=${2:?usage: balanced_load.sh SERVER_LOAD DUMPLING_SERVER [SERVERS] [PLAYERS] [SECONDS] [KILL_AT]}
servers=${3:-3}
players=${4:-40}
seconds=${5:-12}
kill_at=${6:-5}
interval=${7:-100}
floor=${FLOOR_SERVER:-}

if [ -z "${DUMPLING_TEST_POSTGRES:-}" ]; then
  echo "DUMPLING_TEST_POSTGRES is not set: no PostgreSQL cluster for the servers (scripts/with-postgres starts one)"
  exit 77
fi
if ! command -v haproxy >/dev/null 2>&1; then
  echo "haproxy is not installed (scripts/install-deps installs it)"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/dumpling-balanced.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "balanced_load: $*" >&2
  for f in "$work"/*/err.log "$work"/haproxy.log; do
    [ -s "$f" ] && { echo "--- $f" >&2; tail -n 20 "$f" >&2; }
  done
  exit 1
}

# A line's number after `"key":`, from the first line of FILE holding PATTERN.
field() { grep -m1 "$2" "$1" | grep -o "\"$3\":[0-9]*" | cut -d: -f2; }

# GET PATH from 127.0.0.1:PORT over bash's own socket; prints the status code.
status_of() {
  local port=$1 path=$2 line
  exec 3<>"/dev/tcp/127.0.0.1/$port" || return 1
  printf 'GET %s HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' "$path" >&3
  IFS= read -r -t 2 line <&3 || line=""
  exec 3<&- 3>&-
  echo "$line" | cut -d' ' -f2
}

# The servers: every player comes from the balancer's address, so no cap per address; the day's
# coin cap out of reach, so that every coin a count earned can be accounted for; no cap on a
# player's videos a minute or an account's payouts a day (the players send far more than a phone).
ports=()
for i in $(seq 1 "$servers"); do
  d="$work/s$i"
  mkdir -p "$d"
  cat >"$d/settings.json" <<EOF
{"server.max_connections_per_address": 0, "server.adcoin_daily_cap": 1000000, "server.adverts_per_minute": 0,
 "server.open_id_daily_payouts": 0, "server.open_id_daily_yuan": 0.0,
 "server.take_request_id": true}
EOF
  if [ -n "$floor" ]; then
    "$floor" --set server.max_connections_per_address=0 >"$d/out.log" 2>"$d/err.log" &
  else
    "$server" --listen 127.0.0.1:0 --data-dir "$d" --db "$DUMPLING_TEST_POSTGRES" >"$d/out.log" 2>"$d/err.log" &
  fi
  pids+=($!)
done
for i in $(seq 1 "$servers"); do
  for _ in $(seq 1 500); do
    grep -q '"event":"listening"\|^listening ' "$work/s$i/out.log" 2>/dev/null && break
    kill -0 "${pids[$((i - 1))]}" 2>/dev/null || fail "server $i ended at its start"
    sleep 0.02
  done
  if [ -n "$floor" ]; then
    port=$(sed -n 's/^listening //p' "$work/s$i/out.log")
  else
    port=$(field "$work/s$i/out.log" '"event":"listening"' port)
  fi
  [ -n "$port" ] || fail "server $i does not say its port"
  ports+=("$port")
done

# A free port for the balancer: taken from the kernel, then let go for HAProxy to bind.
# One connection a player on the front, and a few to the servers (http-reuse), but HAProxy
# reserves two descriptors a connection and will not start past its limit of descriptors.
maxconn=$((players + 256))
hard=$(ulimit -Hn)
if [ "$hard" != unlimited ] && [ $((2 * maxconn + 128)) -gt "$hard" ]; then
  maxconn=$(((hard - 128) / 2))
  [ "$maxconn" -lt "$players" ] &&
    fail "$players players need ulimit -n of at least $((2 * players + 640)) for HAProxy (the hard limit is $hard)"
fi
fds=$((2 * maxconn + 128))
front=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
{
  cat <<EOF
global
  maxconn $maxconn
  nbthread ${HAPROXY_THREADS:-4}
  ulimit-n $fds
defaults
  mode http
  timeout connect 1s
  timeout client 10s
  timeout server 10s
  timeout http-keep-alive 5s
  # A request not yet sent (its server refused the connection) goes to another server; one that
  # was sent is never sent twice: the server may have done it.
  retries 3
  option redispatch 1
  http-reuse always
frontend players
  bind 127.0.0.1:$front
  unique-id-format %{+X}o%ci:%cp_%fi:%fp_%Ts_%rt:%pid
  unique-id-header X-Request-Id
  default_backend servers
backend servers
  balance roundrobin
  option httpchk GET /readyz
  http-check expect status 200
  default-server inter 250ms fall 2 rise 2
EOF
  for i in $(seq 1 "$servers"); do echo "  server s$i 127.0.0.1:${ports[$((i - 1))]} check"; done
} >"$work/haproxy.cfg"
haproxy -f "$work/haproxy.cfg" -db >"$work/haproxy.log" 2>&1 &
haproxy_pid=$!
pids+=("$haproxy_pid")
for _ in $(seq 1 250); do
  [ "$(status_of "$front" /readyz 2>/dev/null || true)" = 200 ] && break
  kill -0 "$haproxy_pid" 2>/dev/null || fail "haproxy ended at its start"
  sleep 0.02
done
[ "$(status_of "$front" /readyz 2>/dev/null || true)" = 200 ] || fail "the balancer does not answer /readyz"

logs=()
for i in $(seq 1 "$servers"); do logs+=(--server-log "$work/s$i/out.log"); done
if [ "$kill_at" = 0 ]; then
  echo "$servers ${floor:+floor }servers on ports ${ports[*]} behind HAProxy on $front; $players players, one request every $interval ms"
  if [ -n "$floor" ]; then
    "$load" --url "http://127.0.0.1:$front" --floor --players "$players" --seconds "$seconds" --interval-ms "$interval" \
      || fail "the load through the balancer failed"
  else
    "$load" --url "http://127.0.0.1:$front" --db "$DUMPLING_TEST_POSTGRES" --players "$players" --seconds "$seconds" \
      --interval-ms "$interval" "${logs[@]}" || fail "the load through the balancer failed"
  fi
  first=1
else
  echo "$servers servers on ports ${ports[*]} behind HAProxy on $front; server 1 (process ${pids[0]}) is killed at ${kill_at} s"
  "$load" --url "http://127.0.0.1:$front" --db "$DUMPLING_TEST_POSTGRES" --players "$players" --seconds "$seconds" \
    --interval-ms "$interval" --payouts --payout-every 5 --kill "${pids[0]}" --kill-at "$kill_at" "${logs[@]}" \
    --set server.adcoin_daily_cap=1000000 || fail "the load through the balancer failed"
  first=2
fi

kill -0 "$haproxy_pid" 2>/dev/null || fail "haproxy is gone"
# Every server left is still up and served its share (after the kill, if there was one).
for i in $(seq "$first" "$servers"); do
  kill -0 "${pids[$((i - 1))]}" 2>/dev/null || fail "server $i is gone"
  [ "$(status_of "${ports[$((i - 1))]}" /healthz)" = 200 ] || fail "server $i does not answer"
  [ -n "$floor" ] && continue
  served=$(grep -c '"endpoint":"addadcount"' "$work/s$i/out.log" || true)
  echo "server $i     $served counts logged"
  [ "$served" -gt 0 ] || fail "server $i carried none of the load"
done
echo "result        ok"
