#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ in their own clang build folder, runs
# each over its seed corpus, then fuzzes each for FUZZ_SECONDS (20 by
# default). New inputs go to a scratch folder, crashes to
# <build folder>/artifacts/. FUZZ_BUILD_DIR names the build folder (default
# build-fuzz), so that several people can run it in one working tree.
# FUZZ_SEED fixes the mutation seed (1 by default), so that test runs over
# the same sources retrace much the same inputs instead of each searching new
# ground, and pass or fail alike; FUZZ_SEED=0 draws a fresh seed, for hunting.
# Exits non-zero when a target crashes; skips cleanly when clang is not
# installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-20}
seed=${FUZZ_SEED:-1}
# Leaks inside the libraries we call (not ours) are listed in fuzz/lsan.supp.
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
if ! command -v clang++ >/dev/null 2>&1 || ! command -v clang >/dev/null 2>&1; then
  echo "run-fuzz: clang is not installed; fuzz targets skipped"
  exit 0
fi
dir="$root/${FUZZ_BUILD_DIR:-build-fuzz}"
if [ ! -f "$dir/CMakeCache.txt" ]; then
  echo "== configure ${dir##*/} (first time only)"
  CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -DENGINE_FUZZ=ON -DENGINE_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
echo "== build ${dir##*/}: fuzz_all"
cmake --build "$dir" --target fuzz_all -j "${BUILD_JOBS:-$(nproc)}"

mkdir -p "$dir/artifacts"
# Each target fuzzes on one core, so the targets run side by side, as many at
# a time as there are cores; their reports are printed in order at the end.
fuzz_one() {
  local bin=$1 name=${1##*/fuzz_} corpus scratch
  corpus="$root/fuzz/corpus/$name"
  mkdir -p "$corpus"
  scratch=$(mktemp -d)
  mkdir -p "$scratch/new"
  {
    echo "== fuzz $name: seed corpus, then ${seconds}s from seed $seed"
    if ! "$bin" -runs=0 -artifact_prefix="$dir/artifacts/$name-" "$corpus" </dev/null >"$scratch/log" 2>&1; then
      tail -n 40 "$scratch/log"; rm -rf "$scratch"; return 1
    fi
    if ! "$bin" -max_total_time="$seconds" -seed="$seed" -timeout=10 -rss_limit_mb=2048 -print_final_stats=0 \
        -artifact_prefix="$dir/artifacts/$name-" "$scratch/new" "$corpus" </dev/null >"$scratch/log" 2>&1; then
      tail -n 40 "$scratch/log"; rm -rf "$scratch"; return 1
    fi
    grep -E "^#[0-9]+.*DONE" "$scratch/log" | tail -n 1 || true
  }
  rm -rf "$scratch"
}

failed=0
shopt -s nullglob
reports=$(mktemp -d)
running=0
names=()
for bin in "$dir"/fuzz/fuzz_*; do
  [ -x "$bin" ] || continue
  name=${bin##*/fuzz_}
  names+=("$name")
  ( if fuzz_one "$bin" >"$reports/$name.log" 2>&1; then :; else echo failed >"$reports/$name.failed"; fi ) &
  running=$((running + 1))
  if [ "$running" -ge "$(nproc)" ]; then wait -n || true; running=$((running - 1)); fi
done
wait || true
for name in "${names[@]}"; do
  cat "$reports/$name.log"
  [ -e "$reports/$name.failed" ] && failed=1
done
rm -rf "$reports"
exit $failed
