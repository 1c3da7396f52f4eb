#!/usr/bin/env bash
# Installs what is missing, builds the engine alone (no tests; of the tools
# only those that make the demo's pictures, sounds, movie and archives) in its own
# build folder, lays out the demo game beside it and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
echo "== setup: checking the Debian packages the engine needs (installs what is missing)"
"$root/scripts/setup.sh" --engine
"$root/scripts/build.sh" build-demo -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_TESTS=OFF --target vnengine \
  --target demopics --target sndsynth --target mkmovie --target fpkpack
echo "== demo layout: build-demo/demo"
"$root/scripts/make-demo.sh" "$root/build-demo"
echo "== starting the demo: end it with Ctrl+C here, or with the window's close box and its confirmation"
cd "$root/build-demo/demo"
exec ./vnengine
