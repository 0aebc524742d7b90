#!/usr/bin/env bash
# Start-up to the main scene, headless: `dumpling --headless --for 0` boots through the start scene
# into the main scene and stops. Measured side by side in one run against the same command in the
# window program (dumpling-window, which links SDL and its codecs as the game did before the window
# moved out), with the shared libraries each one loads (LD_DEBUG=libs).
#
#   bench/startup.sh        # 21 runs of each, interleaved; prints the medians
#   RUNS=51 bench/startup.sh
#   BEFORE=/tmp/old/build/release bench/startup.sh   # adds that tree's dumpling, interleaved too
#   BEFORE=/tmp/old/build/release:/tmp/older/build/release bench/startup.sh   # several trees
#
# BUILD=DIR picks another build tree (default build/release).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build/release}
runs=${RUNS:-21}
for prog in dumpling dumpling-window; do
  [[ -x $build/$prog ]] || { echo "startup: no $build/$prog; build it first" >&2; exit 2; }
done
/usr/bin/python3 - "$build" "$runs" "${BEFORE:-}" <<'PY'
import os, statistics, subprocess, sys, time
build, runs, before = sys.argv[1], int(sys.argv[2]), sys.argv[3]
progs = {"headless (dumpling)": f"{build}/dumpling", "with SDL (dumpling-window)": f"{build}/dumpling-window"}
trees = [t for t in before.split(":") if t]
for n, tree in enumerate(trees, 1):
    progs["before (BEFORE/dumpling)" if len(trees) == 1 else f"before {n} (BEFORE {n}/dumpling)"] = f"{tree}/dumpling"
args = ["--headless", "--for", "0"]
times = {name: [] for name in progs}
for _ in range(runs):
    for name, exe in progs.items():
        start = time.perf_counter()
        subprocess.run([exe] + args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        times[name].append((time.perf_counter() - start) * 1000)
print(f"{'program':28} {'median_ms':>10} {'best_ms':>8} {'libraries':>10}")
for name, exe in progs.items():
    env = dict(os.environ, LD_DEBUG="libs")
    out = subprocess.run([exe] + args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env, text=True).stderr
    loaded = sum(1 for line in out.splitlines() if "calling init:" in line)
    print(f"{name:28} {statistics.median(times[name]):10.1f} {min(times[name]):8.1f} {loaded:10d}")
PY
