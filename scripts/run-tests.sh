#!/usr/bin/env bash
# Installs what is missing, checks the include direction of src/, then builds
# and runs the whole test suite twice: plainly, and under AddressSanitizer
# with UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
jobs=$(nproc)

echo "== include direction"
python3 "$root/scripts/check-includes.py" --self-test
python3 "$root/scripts/check-includes.py"

echo "== plain build and tests"
"$root/scripts/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd "$root/build" && ctest --output-on-failure -j "$jobs")

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
"$root/scripts/build.sh" build-asan -DCMAKE_BUILD_TYPE=Debug -DENGINE_ASAN=ON
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs")

if [ -x "$root/scripts/run-fuzz.sh" ]; then
  echo "== fuzz targets"
  "$root/scripts/run-fuzz.sh"
fi
