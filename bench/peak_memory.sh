#!/usr/bin/env bash
# Peak resident memory of whole conversions by the command line, small
# against large, measured by /usr/bin/time -v (the largest process of the
# run: the conversion's own child).
#
#   bench/peak_memory.sh [BUILD_DIR]      (default: build/release)
#
# Movies: the text document movie (examples/make_document; every page
# different text, so the movie itself grows with its pages) and the demo
# movie (examples/make_demo; its frames animate a fixed set of shapes, so
# only the conversion grows). SMALL and LARGE set the page counts (default
# 100 and 3000). Prints one line per conversion and the ratio per movie;
# exits 1 when a ratio is above BAR (default 1.2).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
small="${SMALL:-100}"
large="${LARGE:-3000}"
bar="${BAR:-1.2}"

tool="$build/src/cli/swf2pdf"
for program in "$tool" "$build/examples/make_document" "$build/examples/make_demo" /usr/bin/time; do
  if [ ! -x "$program" ]; then
    echo "peak_memory: $program is missing (build the swf2pdf, make_document and make_demo targets)" >&2
    exit 2
  fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Peak resident set in KiB of converting $1 (one job, as a user runs it).
peak_kib() {
  /usr/bin/time -v "$tool" "$1" -o "${1%.swf}.pdf" --jobs 1 -q 2>"$work/time.txt" >/dev/null
  awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt"
}

status=0
for movie in document demo; do
  for pages in "$small" "$large"; do
    "$build/examples/make_$movie" "$work/$movie$pages.swf" "$pages"
  done
  kib_small="$(peak_kib "$work/$movie$small.swf")"
  kib_large="$(peak_kib "$work/$movie$large.swf")"
  ratio="$(awk -v a="$kib_large" -v b="$kib_small" 'BEGIN {printf "%.2f", a / b}')"
  printf '%-8s %5s pages %8.1f MiB   %5s pages %8.1f MiB   ratio %s (bar %s)\n' "$movie" \
    "$small" "$(awk -v k="$kib_small" 'BEGIN {print k / 1024}')" \
    "$large" "$(awk -v k="$kib_large" 'BEGIN {print k / 1024}')" "$ratio" "$bar"
  if awk -v r="$ratio" -v b="$bar" 'BEGIN {exit !(r > b)}'; then status=1; fi
done
exit "$status"
