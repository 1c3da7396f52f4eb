#!/usr/bin/env bash
# The test command. Installs what is missing, checks that the includes of
# src/ point one way, then builds with warnings as errors and runs the whole
# suite twice: plainly (build/), and under AddressSanitizer with
# UndefinedBehaviorSanitizer (build-asan/); builds the sound and movie test
# programs under ThreadSanitizer (build-tsan/) and runs their thread tests
# there; then builds the libFuzzer targets with clang (build-fuzz/) and
# fuzzes each for FUZZ_SECONDS (20 by default).
# Exits non-zero at the first failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
echo "== setup: checking the Debian packages the build and the tests need (installs what is missing)"
"$root/scripts/setup.sh"
jobs=$(nproc)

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

echo "== ThreadSanitizer: the sound threads and the movie players"
"$root/scripts/build.sh" build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_TSAN=ON -DENGINE_WERROR=ON \
  --target test_sound --target test_movie
(cd "$root/build-tsan" && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ./tests/test_sound --gtest_filter='SoundThreads.*:OggStreamTest.*:Channels*')
(cd "$root/build-tsan" && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ./tests/test_movie)

if [ -x "$root/scripts/run-fuzz.sh" ]; then
  echo "== fuzz targets"
  "$root/scripts/run-fuzz.sh"
fi
