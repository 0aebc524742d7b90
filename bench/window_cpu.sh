#!/bin/sh
# The window's cost under a virtual X server, beside its floor, in one run:
#   bench/window_cpu.sh [SECONDS]        (default 20 s a case; build/release must be built;
#                                         WINDOW_BENCH_GAME=PATH measures another build)
# For each case the game's window runs SECONDS on its own data directory and the script reads the
# process's CPU time (the nanoseconds on a CPU of every thread, /proc/PID/task/*/schedstat: the
# clock ticks of /proc/PID/stat are too coarse for a window idling under 1 % of a core) over the
# last SECONDS - 5 of them (the first seconds are start-up) and its peak resident memory (VmHWM)
# and threads at the end. The floor is a blank SDL window presenting at the game's 60 frames a
# second (bench/blank_window.c, built here with cc and sdl2-config), run beside each case on the
# same virtual screen (at its left edge, the game's window in the middle: neither covers the other)
# and measured over the same seconds, so a busy moment of a shared machine or of the X server
# weighs on both sides of the ratio. Cases:
#   idle     the main scene with the guide finished, nothing open
#   popup    the same record back after two hours: the offline income popup over the floor
#   guide    a new player under the first-play guide
# Everything runs on a display number of its own (WINDOW_BENCH_DISPLAY, :93) and is stopped by the
# script after its time.
set -eu
SECONDS_PER_CASE=${1:-20}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
GAME=${WINDOW_BENCH_GAME:-"$ROOT/build/release/dumpling"}
WORK=$(mktemp -d)
DISPLAY_NUMBER=${WINDOW_BENCH_DISPLAY:-:93}
XVFB_PID=""
GAME_PID=""
FLOOR_PID=""
cleanup() {
  [ -n "$GAME_PID" ] && kill "$GAME_PID" 2>/dev/null || true
  [ -n "$FLOOR_PID" ] && kill "$FLOOR_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT INT TERM
[ -x "$GAME" ] || { echo "build the release tree first: $GAME is missing" >&2; exit 1; }

# Wide enough for the floor at the left edge and the game's centred window side by side.
Xvfb "$DISPLAY_NUMBER" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
sleep 1
export DISPLAY="$DISPLAY_NUMBER"

# on_cpu PID: nanoseconds its threads have run (threads that end on the way take theirs along,
# but the window's threads live as long as it does).
on_cpu() {
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f\n", s }'
}
# figures PID T0 T1 S0 S1: "cpu% rss_mb threads" of PID between two readings.
figures() {
  rss=$(awk '/VmHWM/ {print $2}' "/proc/$1/status")
  threads=$(awk '/Threads/ {print $2}' "/proc/$1/status")
  awk -v t0="$2" -v t1="$3" -v s0="$4" -v s1="$5" -v rss="$rss" -v th="$threads" \
    'BEGIN { printf "%.2f %.0f %d", 100 * (t1 - t0) / 1e9 / (s1 - s0), rss / 1024, th }'
}
# measure GAME FLOOR: prints "game_cpu% rss_mb threads floor_cpu% rss_mb threads" over the same
# seconds after the warm-up.
measure() {
  sleep 4
  g0=$(on_cpu "$1")
  f0=$(on_cpu "$2")
  s0=$(date +%s.%N)
  sleep $((SECONDS_PER_CASE - 5))
  g1=$(on_cpu "$1")
  f1=$(on_cpu "$2")
  s1=$(date +%s.%N)
  echo "$(figures "$1" "$g0" "$g1" "$s0" "$s1") $(figures "$2" "$f0" "$f1" "$s0" "$s1")"
}

run_game() {  # data-dir clock
  "$WORK/blank_window" $((SECONDS_PER_CASE + 5)) 0 2>/dev/null &
  FLOOR_PID=$!
  "$GAME" --data-dir "$1" --seed 7 --clock "$2" >/dev/null 2>&1 &
  GAME_PID=$!
  measure "$GAME_PID" "$FLOOR_PID"
  kill -TERM "$GAME_PID" "$FLOOR_PID" 2>/dev/null || true
  wait "$GAME_PID" 2>/dev/null || true
  wait "$FLOOR_PID" 2>/dev/null || true
  GAME_PID=""
  FLOOR_PID=""
}

# The records: one that followed the guide to its end, played headless.
cat >"$WORK/guide.txt" <<'SCRIPT'
frames 1
tap Main/UI/Guide/Overlay/Step1/GuideTaskBtn
tap Main/UI/Guide/Overlay/Step2/Panel/GotoBuy
tap Main/UI/Guide/Overlay/Step3/Panel/BuyBtn
tap Main/UI/Guide/Overlay/Step4/Panel/ReceiveBtn
tap Main/UI/Guide/Overlay/Step5/WithDrawBtn
tap Main/UI/Views/ui_withdraw/Panel/CloseButton
wait 60s
SCRIPT
"$GAME" --headless --data-dir "$WORK/done" --seed 7 --clock "2026-05-04 10:00:00" --script "$WORK/guide.txt" >/dev/null
cp -r "$WORK/done" "$WORK/away"

cc -O2 -o "$WORK/blank_window" "$ROOT/bench/blank_window.c" $(sdl2-config --cflags --libs)
idle=$(run_game "$WORK/done" "2026-05-04 10:02:00")
popup=$(run_game "$WORK/away" "2026-05-04 13:00:00")
guide=$(run_game "$WORK/new" "2026-05-04 10:00:00")

# The floor's line is its median over the three cases; each case is divided by the floor beside it.
echo "$idle $popup $guide" | awk '{ f[1] = $4; f[2] = $10; f[3] = $16; n = 3
  for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (f[j] < f[i]) { t = f[i]; f[i] = f[j]; f[j] = t }
  printf "floor (blank window, 60 fps): %5.2f %% of a core (median beside the cases), peak RSS %4d MB, %2d threads\n", f[2], $5, $6 }'
for c in "idle $idle" "popup $popup" "guide $guide"; do
  set -- $c
  awk -v n="$1" -v cpu="$2" -v rss="$3" -v th="$4" -v f="$5" \
    'BEGIN { printf "%-28s %5.2f %% of a core (%.1fx the floor beside it, %.2f %%), peak RSS %4d MB, %2d threads\n", n, cpu, cpu / f, f, rss, th }'
done
