#!/usr/bin/env bash
# The real-window benchmark: builds the engine, the demo and the benchmark,
# starts a virtual X server of its own (1024 x 768, no window manager), and
# measures the real program in its window: a still page, the demo's page
# wait, the demo's moving scene (CPU over 30 s each) and exec to the first
# present (of one box, of the still page, of the demo). Needs Xvfb
# (scripts/setup.sh installs it). Arguments go to the benchmark program
# (e.g. --benchmark_filter=Still); WINDOW_BENCH_SECONDS shortens the measures.
# Started as root, it runs the engines as an ordinary user (see the end).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_name=${WINDOW_BENCH_BUILD:-build-bench}  # a folder of the source tree
build=$root/$build_name
if ! command -v Xvfb >/dev/null 2>&1; then
  "$root/scripts/setup.sh"
fi
"$root/scripts/build.sh" "$build_name" -DCMAKE_BUILD_TYPE=Release -DENGINE_BENCH=ON -DENGINE_TESTS=OFF \
  --target vnengine --target demopics --target sndsynth --target mkmovie --target fpkpack --target window_bench --target present_probe
"$root/scripts/make-demo.sh" "$build" >/dev/null

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The scenes: the demo as it is, and three folders of its data with a
# system script of the benchmark's own. The system scripts are read from
# the system archive before any loose file, so each scene packs its own.
cp -r "$build/demo" "$work/demo"
for scene in first still pagewait; do
  cp -r "$build/demo" "$work/$scene"
  mkdir "$work/sys-$scene"
  for f in "$root"/demo/*.gks; do
    [ "$(basename "$f")" = messages.gks ] || cp "$f" "$work/sys-$scene/"
  done
  cp "$root/bench/window_scenes/$scene.gks" "$work/sys-$scene/_system.gks"
  "$build/bin/fpkpack" "$work/$scene/QX7D_Sys.fpk" "$work/sys-$scene" >/dev/null
  rm -rf "$work/$scene/ScrBin" "$work/$scene"/QX7D_gbl.dat
done
rm -f "$work/demo"/QX7D_gbl.dat

exec 3<> "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
export DISPLAY=":$(head -n1 "$work/display")"
# A runtime folder of the benchmark's own: the engine's single-instance lock
# lives there, so a game the user has open does not stop the measure.
mkdir -m 0700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
export XVFB_PID=$xvfb_pid
export WINDOW_BENCH_PROBE="$build/bin/libpresent_probe.so"
export WINDOW_BENCH_FIRST="$work/first" WINDOW_BENCH_STILL="$work/still" WINDOW_BENCH_PAGEWAIT="$work/pagewait" WINDOW_BENCH_DEMO="$work/demo"
# A player does not run the game as root, and libX11 keeps no cache of its
# compose table for root (every start as root parses it anew). Started as
# root, the measure runs as an ordinary user: WINDOW_BENCH_USER, nobody when
# not set; WINDOW_BENCH_USER=root keeps root.
run_as=()
user=${WINDOW_BENCH_USER:-nobody}
if [ "$(id -u)" = 0 ] && [ "$user" != root ]; then
  chmod 0755 "$work"
  mkdir -m 0700 "$work/home"
  chown -R "$user:$(id -g "$user")" "$work/home" "$work/runtime" "$work/first" "$work/still" "$work/pagewait" "$work/demo"
  run_as=(setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups env HOME="$work/home")
  echo "run-window-bench.sh: the engines run as $user" >&2
fi
"${run_as[@]}" "$build/bin/window_bench" "$@"
