#!/usr/bin/env bash
# Lays out the demo game folder: the executable beside the demo's data, and
# the pictures the demo generator draws.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
out="$build/demo"
mkdir -p "$out"
cp -r "$root/demo/." "$out/"
cp "$build/bin/vnengine" "$out/vnengine"
# The sounds are synthesised: WAV effects and the looping Ogg Vorbis music.
"$build/bin/sndsynth" "$out/Sound" >/dev/null
# The pictures are drawn: backgrounds, stand pictures, a window, box parts
# and the cursor sheet.
"$build/bin/demopics" "$out"
# The opening movie: 3 s of 320 x 240 MPEG-1 with a tone.
mkdir -p "$out/Movie"
"$build/bin/mkmovie" "$out/Movie/op.MPG" --size 320x240 --fps 25 --seconds 3 --tone 440
