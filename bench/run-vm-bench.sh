#!/usr/bin/env bash
# Builds and runs the VM benchmark against Lua 5.4 (installed when missing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if ! command -v lua5.4 >/dev/null 2>&1; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends lua5.4 </dev/null
fi
"$root/scripts/build.sh" build-bench -DCMAKE_BUILD_TYPE=Release -DENGINE_BENCH=ON -DENGINE_TESTS=OFF
"$root/build-bench/bin/vm_bench" "$@"
