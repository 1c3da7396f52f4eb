#!/usr/bin/env bash
# Installs what is missing, builds the engine and starts it on the demo game.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo
"$root/scripts/make-demo.sh" "$root/build"
cd "$root/build/demo"
exec ./vnengine
