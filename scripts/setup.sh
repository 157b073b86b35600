#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running swf2pdf
# need, and says which and why before it does. Quiet when nothing is
# missing; non-interactive otherwise (apt-get -y); uses sudo when not run
# as root.
set -euo pipefail

# Groups of packages with the reason each group is needed.
build=(g++ cmake ninja-build pkg-config ccache
       zlib1g-dev libjpeg-dev libssl-dev libpugixml-dev libcairo2-dev liblzma-dev
       libpng-dev libgif-dev libtiff-dev libfreetype-dev libfontconfig-dev
       libavcodec-dev libavutil-dev libswscale-dev
       qt6-base-dev qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
       libcli11-dev help2man)
fonts=(fonts-noto-cjk fonts-liberation fonts-dejavu-core)
tests=(libgtest-dev libgmock-dev libbenchmark-dev
       qpdf poppler-utils mupdf-tools imagemagick libtiff-tools giflib-tools xvfb xauth ffmpeg
       parallel appstream dpkg-dev)
fuzzing=(clang libclang-rt-14-dev)

declare -A why=(
  [build]="to build the programs (compiler, CMake, the libraries they link, Qt's translation tools, CLI11, help2man for the manual)"
  [fonts]="for the window's Chinese texts and the device fonts movies name"
  [tests]="for the tests and benchmarks (GoogleTest, Google Benchmark, outside PDF, picture and video tools, X server, GNU parallel, packaging tools)"
  [fuzzing]="for the fuzz targets (clang with libFuzzer)"
)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

missing=()
report=()
for group in build fonts tests fuzzing; do
  declare -n list="$group"
  absent=()
  for p in "${list[@]}"; do
    installed "$p" || absent+=("$p")
  done
  if [ ${#absent[@]} -gt 0 ]; then
    missing+=("${absent[@]}")
    report+=("  ${why[$group]}: ${absent[*]}")
  fi
  unset -n list
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "setup: these packages are missing and sudo is not available; install them as root:" >&2
    printf '%s\n' "${report[@]}" >&2
    exit 1
  fi
  SUDO=(sudo)
fi

{
  echo "setup: installing ${#missing[@]} Debian packages${SUDO:+ with sudo}:"
  printf '%s\n' "${report[@]}"
} >&2
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
