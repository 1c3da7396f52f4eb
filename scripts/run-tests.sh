#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite twice:
# plainly, and under AddressSanitizer with UndefinedBehaviorSanitizer; then
# the tests of threaded code once more under ThreadSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
jobs=$(nproc)

echo "== plain build and tests"
"$root/scripts/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd "$root/build" && ctest --output-on-failure -j "$jobs")

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
"$root/scripts/build.sh" build-asan -DCMAKE_BUILD_TYPE=Debug -DENGINE_ASAN=ON
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs")

# Tests of code that runs threads of its own, once more under ThreadSanitizer
# (build-tsan/): one line per run, the test program and a gtest filter. Only
# the programs listed are built there.
tsan_runs=(
  "test_graphics PictureLoader*"
)
echo "== ThreadSanitizer: the tests of threaded code"
tsan_targets=()
for run in "${tsan_runs[@]}"; do tsan_targets+=("${run%% *}"); done
# Configured every time: test folders added since are found.
cmake -S "$root" -B "$root/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_TSAN=ON >/dev/null
cmake --build "$root/build-tsan" -j "$jobs" --target "${tsan_targets[@]}"
for run in "${tsan_runs[@]}"; do
  (cd "$root/build-tsan" && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    "./tests/${run%% *}" --gtest_filter="${run#* }")
done

if [ -x "$root/scripts/run-fuzz.sh" ]; then
  echo "== fuzz targets"
  "$root/scripts/run-fuzz.sh"
fi
