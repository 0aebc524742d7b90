#!/usr/bin/env bash
# The installed programs, as an operator gets them: installs the build tree into a temporary prefix,
# moves the prefix elsewhere, then plays the game headless for a minute from it and starts the
# server from it and asks it for the version record over HTTP on loopback. Also: a program whose
# assets are gone says where it looked.
#   tools/check_install.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/dumpling-install.XXXXXX")
server=""
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "check_install: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/first" >"$work/install.log" || { cat "$work/install.log" >&2; fail "install failed"; }
mv "$work/first" "$work/moved"
p=$work/moved
for f in bin/dumpling bin/dumpling-server lib/dumpling/dumpling-window share/dumpling/settings.json share/dumpling/Config share/dumpling/server/sqlite.sql \
         share/dumpling/server/postgresql.sql share/dumpling/server/console/index.html share/dumpling/server/console/console.js \
         share/dumpling/server/console/vendor/uPlot.iife.min.js share/dumpling/server/console/vendor/uPlot.LICENSE \
         share/applications/dumpling.desktop share/icons/hicolor/256x256/apps/dumpling.png \
         share/man/man1/dumpling.1 share/man/man1/dumpling-server.1 lib/systemd/system/dumpling-server.service; do
  [ -e "$p/$f" ] || fail "the install has no $f"
done

# The game, from the moved tree, with nothing of the build tree in reach.
out=$(cd "$work" && "$p/bin/dumpling" --headless --for 60s --data-dir "$work/game" 2>"$work/game.err") ||
  fail "the installed game did not play: $(cat "$work/game.err")"
grep -q '^summary: game time 60.0 s' <<<"$out" || fail "the installed game did not play a minute: $out"
# What draws runs in the window program, which the game finds in the moved tree, and which finds
# the assets from there too; the headless run above loads no SDL at all.
if ldd "$p/bin/dumpling" | grep -q libSDL2; then fail "the installed game links SDL for its headless runs"; fi
out=$(cd "$work" && "$p/bin/dumpling" --screenshot "$work/shot.png" --after 1s 2>"$work/shot.err") ||
  fail "the installed game took no screenshot: $(cat "$work/shot.err")"
[ -s "$work/shot.png" ] || fail "the installed game wrote no screenshot: $out"

# The server, from the moved tree, on a free port; the first line names it. Its console too, whose
# pages it must find in the moved tree.
mkdir -p "$work/server"
printf '{"server.admin_listen": "127.0.0.1:0", "server.admin_token": "%s"}\n' "$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')" \
  >"$work/server/settings.json"
(cd "$work" && exec "$p/bin/dumpling-server" --listen 127.0.0.1:0 --data-dir "$work/server" >"$work/server.out" 2>"$work/server.err") &
server=$!
port=""
for _ in $(seq 1 200); do
  port=$(sed -n 's/.*"event":"listening".*"port":\([0-9]*\).*/\1/p' "$work/server.out" | head -1)
  [ -n "$port" ] && break
  kill -0 "$server" 2>/dev/null || fail "the installed server stopped: $(cat "$work/server.err")"
  sleep 0.05
done
[ -n "$port" ] || fail "the installed server did not say where it listens"
console=$(sed -n 's/.*"event":"console_listening".*"port":\([0-9]*\).*/\1/p' "$work/server.out" | head -1)
[ -n "$console" ] || fail "the installed server's console did not start: $(cat "$work/server.out")"
/usr/bin/python3 - "$port" "$console" <<'PY' || fail "the installed server did not answer"
import sys, urllib.request
with urllib.request.urlopen(f"http://127.0.0.1:{sys.argv[1]}/version", timeout=10) as r:
    body = r.read()
    assert r.status == 200 and body, (r.status, body)
with urllib.request.urlopen(f"http://127.0.0.1:{sys.argv[2]}/", timeout=10) as r:
    assert r.status == 200 and b"console.js" in r.read(), "the console's page"
PY
kill -TERM "$server"
wait "$server" || fail "the installed server did not stop cleanly"
server=""

# Without its assets each program names the folder it looked in.
rm -rf "$p/share/dumpling"
for prog in dumpling dumpling-server; do
  args=(--data-dir "$work/gone")
  if [ "$prog" = dumpling ]; then args+=(--headless --for 1s); fi
  code=0
  err=$("$p/bin/$prog" "${args[@]}" 2>&1 >/dev/null) || code=$?
  [ "$code" -eq 1 ] || fail "$prog without assets exited $code"
  grep -qF "$p/share/dumpling" <<<"$err" || fail "$prog without assets did not name where it looked: $err"
done
echo "check_install: the moved install plays, serves and says where its assets should be"
