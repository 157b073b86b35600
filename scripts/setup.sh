#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the programs need.
# Quiet when nothing is missing; non-interactive otherwise.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config ccache
  zlib1g-dev libjpeg-dev libssl-dev libpugixml-dev libcairo2-dev liblzma-dev
  libpng-dev libgif-dev libtiff-dev libfreetype-dev libfontconfig-dev
  libavcodec-dev libavutil-dev libswscale-dev
  qt6-base-dev
  fonts-noto-cjk fonts-liberation fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  qpdf poppler-utils mupdf-tools imagemagick libtiff-tools giflib-tools xvfb xauth ffmpeg
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}" >&2
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
