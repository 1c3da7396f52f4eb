#!/usr/bin/env bash
# The test command. Installs what is missing, checks that the includes of
# src/ point one way, then builds with warnings as errors and runs the whole
# suite twice: plainly (build/), and under AddressSanitizer with
# UndefinedBehaviorSanitizer (build-asan/); runs the tests of threaded code
# once more under ThreadSanitizer (build-tsan/); then builds the libFuzzer
# targets with clang (build-fuzz/) and fuzzes each for FUZZ_SECONDS (20 by
# default). Exits non-zero at the first failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
echo "== setup: checking the Debian packages the build and the tests need (installs what is missing)"
"$root/scripts/setup.sh"
jobs=${BUILD_JOBS:-$(nproc)}

echo "== include direction: checking which folder of src/ includes which"
python3 "$root/scripts/check-includes.py" --self-test
python3 "$root/scripts/check-includes.py"

echo "== plain build and tests"
"$root/scripts/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_WERROR=ON
(cd "$root/build" && ctest --output-on-failure -j "$jobs")

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
"$root/scripts/build.sh" build-asan -DCMAKE_BUILD_TYPE=Debug -DENGINE_ASAN=ON -DENGINE_WERROR=ON
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs")

# Tests of code that runs threads of its own, once more under ThreadSanitizer
# (build-tsan/): one line per run, the test program and its gtest filter.
# Only the programs listed are built there.
tsan_runs=(
  "test_sound SoundThreads.*:OggStreamTest.*:Channels*"
  "test_graphics PictureLoader*"
  "test_progress RestoreThreads.*"
  "test_movie *"
)
echo "== ThreadSanitizer: the tests of threaded code"
tsan_targets=()
for run in "${tsan_runs[@]}"; do tsan_targets+=(--target "${run%% *}"); done
"$root/scripts/build.sh" build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_TSAN=ON -DENGINE_WERROR=ON \
  "${tsan_targets[@]}"
for run in "${tsan_runs[@]}"; do
  (cd "$root/build-tsan" && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    "./tests/${run%% *}" --gtest_filter="${run#* }")
done

if [ -x "$root/scripts/run-fuzz.sh" ]; then
  echo "== fuzz targets"
  "$root/scripts/run-fuzz.sh"
fi
