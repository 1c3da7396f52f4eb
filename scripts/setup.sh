#!/usr/bin/env bash
# Installs the Debian packages the engine, its tests and its benchmarks need;
# skips what is already installed. Works as root or through sudo.
# Usage: setup.sh [--engine]  (--engine: only what building and running the
# engine needs, as the run command does)
set -euo pipefail

ENGINE_PACKAGES=(
  build-essential cmake pkg-config
  libsdl2-dev libfreetype-dev libfontconfig-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libpng-dev zlib1g-dev libvorbis-dev libogg-dev
  fonts-ipafont-gothic fonts-ipafont-mincho
)
TEST_PACKAGES=(
  git python3 vorbis-tools
  libgtest-dev libgmock-dev googletest libbenchmark-dev libpixman-1-dev libicu-dev libeigen3-dev
  clang libclang-rt-14-dev
  xvfb xauth xdotool imagemagick lua5.4
  ffmpeg
)

PACKAGES=("${ENGINE_PACKAGES[@]}")
if [ "${1:-}" != "--engine" ]; then
  PACKAGES+=("${TEST_PACKAGES[@]}")
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
