#!/usr/bin/env bash
# Lays out the demo game folder: the executable beside the demo's data, the
# pictures the demo generator draws, the synthesised sounds and the movie,
# with the system scripts, pictures, sounds, voices and music packed into the
# archives the engine mounts and the rest left loose.
#
#   make-demo.sh BUILD [OUT]
#
# BUILD is the build folder (its bin/ holds the engine and the tools); OUT is
# the game folder to lay out (BUILD/demo when not given). A player's saves
# in OUT (Save\, the global save) stay; what an earlier layout or run left
# that would shadow or outdate the archives (loose scripts, pictures and
# sounds, compiled images) goes.
#
# The layout is by rules, so new files need no change here:
#   QX7D_Sys.fpk  every demo/*.gks but the story script, found as NAME.gks
#   QX7D_Grp.fpk  every picture demopics draws, found as Graph\NAME; a few
#                 stored scrambled and a few as FBX images (below)
#   QX7D_Snd.fpk  the sound effects (every WAV that is not a voice line)
#   QX7D_Vo1.fpk  the voice lines (Sound\01_*.WAV, 02_*.WAV, ...)
#   QX7D_Bgm.fpk  the music (Sound\*.ogg)
#   loose         the story script, Dat\, Movie\, README.txt, and any file
#                 whose name is longer than an entry's 12 bytes (named on
#                 standard error)
# Only sources are copied from demo/: what a run of the engine leaves there
# (ScrBin\, Save\, the global save, the lock, shots) is never read.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: make-demo.sh BUILD [OUT]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
out=${2:-$build/demo}
bin="$build/bin"
src="$root/demo"
mkdir -p "$out"
if [ "$(cd "$out" && pwd)" = "$(cd "$src" && pwd)" ]; then
  echo "make-demo.sh: the output folder is the demo's source folder" >&2
  exit 2
fi

# The story script is read loose, so a start reads scripts from both places.
loose_scripts=(messages.gks)
# Stored scrambled: pictures read through the picture loader (a scrambled
# entry is descrambled whole as it is read).
scrambled=(room.png parts.png backlog.png digits.png)
# Packed as FBX images (stored as NAME.FBX): pictures every reader finds
# through the "Graph" category, which tries the .FBX form of a name.
fbx=(title.png confirm.png map.png water.png)

rm -rf "$out/Graph" "$out/Sound" "$out/ScrBin" "$out/Script"
rm -f "$out"/*.gks "$out"/*.fpk
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/sys" "$stage/grp" "$stage/snd" "$stage/vo" "$stage/bgm" "$stage/sound"

# An archive entry's name holds 12 bytes: a file with a longer name stays
# loose (in LOOSE) and is named on standard error, so that it is still
# found, from its folder. place FILE STAGE LOOSE
loose_long=()
place() {
  local name
  name=$(basename "$1")
  if [ "$(printf %s "$name" | LC_ALL=C wc -c)" -gt 12 ]; then
    mkdir -p "$3"
    mv "$1" "$3/"
    loose_long+=("$name")
  else
    mv "$1" "$2/"
  fi
}

# Scripts: every source but the loose ones into the system archive.
for f in "$src"/*.gks; do
  name=$(basename "$f")
  keep=0
  for l in "${loose_scripts[@]}"; do [ "$name" = "$l" ] && keep=1; done
  cp "$f" "$stage/"
  if [ $keep = 1 ]; then mv "$stage/$name" "$out/"; else place "$stage/$name" "$stage/sys" "$out"; fi
done
# Data tables, the read-me: loose, sources only (no run left-overs).
mkdir -p "$out/Dat"
find "$src/Dat" -maxdepth 1 -type f -exec cp {} "$out/Dat/" \;
cp "$src/README.txt" "$out/"
cp "$bin/vnengine" "$out/vnengine"

# The pictures are drawn: backgrounds, stand pictures, a window, box parts,
# the menus' panels, the cursor sheet and the faces.
"$bin/demopics" "$stage/pics" >/dev/null
for f in "$stage/pics/Graph"/*; do place "$f" "$stage/grp" "$out/Graph"; done
# The sounds are synthesised: WAV effects, the voice lines and the looping
# Ogg Vorbis music.
"$bin/sndsynth" "$stage/sound" >/dev/null
shopt -s nocasematch
for f in "$stage/sound"/*; do
  name=$(basename "$f")
  if [[ $name == *.ogg ]]; then
    place "$f" "$stage/bgm" "$out/Sound"
  elif [[ $name =~ ^[0-9][0-9]_.*\.wav$ ]]; then
    place "$f" "$stage/vo" "$out/Sound"
  else
    place "$f" "$stage/snd" "$out/Sound"
  fi
done
shopt -u nocasematch
if [ ${#loose_long[@]} -gt 0 ]; then
  echo "make-demo.sh: left loose, names longer than an archive entry's 12 bytes: ${loose_long[*]}" >&2
fi

pack_args=()
for p in "${scrambled[@]}"; do pack_args+=(--scramble "$p"); done
for p in "${fbx[@]}"; do pack_args+=(--fbx "$p"); done
"$bin/fpkpack" "$out/QX7D_Sys.fpk" "$stage/sys"
"$bin/fpkpack" "$out/QX7D_Grp.fpk" "$stage/grp" --prefix 'Graph\' "${pack_args[@]}"
"$bin/fpkpack" "$out/QX7D_Snd.fpk" "$stage/snd" --prefix 'Sound\'
"$bin/fpkpack" "$out/QX7D_Vo1.fpk" "$stage/vo" --prefix 'Sound\'
"$bin/fpkpack" "$out/QX7D_Bgm.fpk" "$stage/bgm" --prefix 'Sound\'

# The opening movie: 3 s of 320 x 240 MPEG-1 with a tone, loose.
mkdir -p "$out/Movie"
"$bin/mkmovie" "$out/Movie/op.MPG" --size 320x240 --fps 25 --seconds 3 --tone 440 >/dev/null
