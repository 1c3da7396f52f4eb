#!/usr/bin/env bash
# Plays the demo's playthrough as its test does and brings its data up to
# date with the game:
#
#   update-playthrough.sh BUILD [--regs FIRST-LAST]
#
# BUILD is a built build folder. The demo is laid out by make-demo.sh into a
# temporary folder and played by gkrun with tests/demo/playthrough/run1.txt
# and run2.txt for the lengths playthrough.txt gives ("run" lines). Then:
# - every picture a "shot" line names is drawn again into
#   tests/demo/playthrough/ (each on a copy of the folder as its run found it);
# - the "reg" and "file" lines are printed with the values this game gives,
#   in playthrough.txt's own form, to replace the old ones there (with
#   --regs, every register of that range instead, for choosing new ones).
# Check the new pictures by eye before committing them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
data="$root/tests/demo/playthrough"
if [ $# -lt 1 ]; then
  echo "usage: update-playthrough.sh BUILD [--regs FIRST-LAST]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
shift
range=""
if [ $# -gt 0 ]; then
  if [ "$1" != "--regs" ] || [ $# -ne 2 ]; then
    echo "usage: update-playthrough.sh BUILD [--regs FIRST-LAST]" >&2
    exit 2
  fi
  range=$2
fi
gkrun="$build/bin/gkrun"
plan="$data/playthrough.txt"
fixed=(--time 2026-04-01T09:00:00 --box-font)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$root/scripts/make-demo.sh" "$build" "$work/laid-out" 2>"$work/layout.log" || {
  cat "$work/layout.log" >&2
  exit 1
}
rm -f "$work/laid-out/vnengine"  # gkrun does without it

steps_of() { awk -v r="$1" '$1 == "run" && $2 == r { print $3 }' "$plan"; }
# The --regs range of the registers playthrough.txt names for a run.
regs_of() {
  if [ -n "$range" ]; then echo "$range"; return; fi
  awk -v r="$1" '$1 == "reg" && $2 == r { if (lo == "" || $3 < lo) lo = $3; if (hi == "" || $3 > hi) hi = $3 }
    END { if (lo != "") print lo "-" hi }' "$plan"
}
play() {  # FOLDER RUN STEPS [gkrun options...]
  local folder=$1 run=$2 steps=$3
  shift 3
  "$gkrun" "$folder" --steps "$steps" --input "$data/run$run.txt" "${fixed[@]}" "$@"
}

cp -r "$work/laid-out" "$work/play"
for run in 1 2; do
  steps=$(steps_of $run)
  [ -n "$steps" ] || { echo "update-playthrough.sh: playthrough.txt gives no length for run $run" >&2; exit 1; }
  regs=$(regs_of $run)
  if [ -n "$regs" ]; then
    play "$work/play" $run "$steps" --regs "$regs" >"$work/regs$run.txt"
  else
    play "$work/play" $run "$steps" >/dev/null
    : >"$work/regs$run.txt"
  fi
  if [ $run = 1 ]; then cp -r "$work/play" "$work/after-first"; fi
  echo "# run $run"
  if [ -n "$range" ]; then
    awk -v r=$run '{ print "reg " r " " $2 " " $4 }' "$work/regs$run.txt"
  else
    awk -v r=$run '$1 == "reg" && $2 == r { print $3 }' "$plan" | while read -r reg; do
      awk -v r=$run -v g="$reg" '$2 == g { print "reg " r " " g " " $4 }' "$work/regs$run.txt"
    done
  fi
  awk -v r=$run '$1 == "file" && $2 == r { print $3 }' "$plan" | while read -r path; do
    if [ -f "$work/play/$path" ]; then
      echo "file $run $path $(stat -c %s "$work/play/$path")"
    else
      echo "# file $run $path: not written"
    fi
  done
done

awk '$1 == "shot" { print $2, $3, $4 }' "$plan" | while read -r run step picture; do
  rm -rf "$work/shot"
  if [ "$run" = 1 ]; then cp -r "$work/laid-out" "$work/shot"; else cp -r "$work/after-first" "$work/shot"; fi
  play "$work/shot" "$run" "$step" --shot "$data/$picture" >/dev/null
  echo "# drew $picture (run $run, step $step)"
done
