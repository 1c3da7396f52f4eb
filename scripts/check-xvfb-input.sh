#!/usr/bin/env bash
# The real program's window under a virtual X server, driven by xdotool: the
# demo shows the pointer, the buttons pressed last and the skip state in its
# window title; this moves the pointer, presses and lets go keys and clicks,
# and waits for the title to say so. Needs Xvfb and xdotool (scripts/setup.sh
# installs both); skips with status 0 and a line when either is missing.
# Usage: check-xvfb-input.sh [BUILD_DIR]   (default build/, built with vnengine)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "check-xvfb-input: $tool is not installed; skipped"
    exit 0
  fi
done
if [ ! -x "$build/bin/vnengine" ]; then
  echo "check-xvfb-input: $build/bin/vnengine is not built" >&2
  exit 1
fi

work=$(mktemp -d)
xvfb_pid=""
engine_pid=""
cleanup() {
  if [ -n "$engine_pid" ]; then kill "$engine_pid" 2>/dev/null || true; wait "$engine_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The demo's script and the program; no sounds are needed for this.
mkdir -p "$work/game/Script"
cp "$root/demo/_system.gks" "$work/game/Script/"
cp "$build/bin/vnengine" "$work/game/"

# A display of its own, with the number the server picks.
exec 3<> "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
export DISPLAY=":$(head -n1 "$work/display")"
echo "== Xvfb on $DISPLAY"

(cd "$work/game" && SDL_AUDIODRIVER=dummy exec ./vnengine >"$work/engine.log" 2>&1) &
engine_pid=$!
wid=$(timeout 20 xdotool search --sync --name "Vorlane Engine Demo" | head -n1)
echo "== window $wid: $(xdotool getwindowname "$wid")"

# Waits until the title holds every given text (10 s at most).
expect_title() {
  local title=""
  for _ in $(seq 100); do
    title=$(xdotool getwindowname "$wid")
    local all=1
    for want in "$@"; do
      [[ "$title" == *"$want"* ]] || all=0
    done
    if [ "$all" = 1 ]; then
      echo "   ok: $title"
      return 0
    fi
    sleep 0.1
  done
  echo "check-xvfb-input: the title never showed [$*]; it reads: $title" >&2
  exit 1
}

# Without a window manager the keyboard follows the pointer: put it on the
# window, give the window the focus, and let the engine's settle (62 steps
# with the input ignored, about a second) pass.
xdotool mousemove --window "$wid" 12 34
xdotool windowfocus --sync "$wid" || true
sleep 1.5
expect_title "mouse 12,34"
xdotool mousemove --window "$wid" 700 500
expect_title "mouse 700,500"
# Off the window the pointer still reads, in picture coordinates (the
# desktop position less the window's origin).
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove 5 5
expect_title "mouse $((5 - X)),$((5 - Y))"
xdotool mousemove --window "$wid" 700 500
expect_title "mouse 700,500"
# A left click: decide (bits 4 and 8) and button 16.
xdotool click 1
expect_title "pressed 00010110"
# E let go starts a skip (the first skip toggle); D let go ends it (while
# the pages' message commands run, they take D held as the stop, and D let
# go then switches auto mode on at once).
xdotool key e
expect_title "pressed 00008000" "skip 1"
xdotool key d
expect_title "pressed 00002000" "skip 0"
# D let go, without a skip: auto mode.
title=$(xdotool getwindowname "$wid")
[[ "$title" == *"auto 1"* ]] || xdotool key d
expect_title "pressed 00002000" "auto 1"
echo "== the window reacts to keys and clicks"
