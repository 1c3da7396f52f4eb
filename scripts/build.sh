#!/usr/bin/env bash
# Configures and builds one build folder.
# Usage: build.sh DIR [-DOPTION=VALUE...] [--target NAME]...
# The options are applied every time (cheap once configured), so a folder
# configured earlier picks up options added later; without --target
# everything is built. BUILD_JOBS bounds the parallel compiles (default: the
# number of cores).
set -euo pipefail
dir=$1; shift
root=$(cd "$(dirname "$0")/.." && pwd)
options=()
targets=()
names=""
while [ $# -gt 0 ]; do
  case "$1" in
    --target) targets+=(--target "$2"); names+=" $2"; shift 2 ;;
    *) options+=("$1"); shift ;;
  esac
done
if [ ! -f "$root/$dir/CMakeCache.txt" ]; then
  echo "== configure $dir (first time only)"
fi
cmake -S "$root" -B "$root/$dir" "${options[@]}" >/dev/null
echo "== build $dir${names:+:$names}"
cmake --build "$root/$dir" -j "${BUILD_JOBS:-$(nproc)}" "${targets[@]}"
