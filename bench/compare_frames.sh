#!/usr/bin/env bash
# Draws frames of a movie with two builds of swf2pdf and prints, per frame,
# the largest difference of any channel of any pixel (0..255, ImageMagick's
# peak absolute error), then the largest over all frames. For checking that
# a change to drawing keeps the pictures.
#
#   bench/compare_frames.sh OLD_SWF2PDF NEW_SWF2PDF MOVIE.swf SCALE FRAME...
set -euo pipefail
if [ $# -lt 5 ]; then
  echo "usage: $0 OLD_SWF2PDF NEW_SWF2PDF MOVIE.swf SCALE FRAME..." >&2
  exit 2
fi
old=$1 new=$2 movie=$3 scale=$4
shift 4
command -v compare >/dev/null || { echo "$0: needs ImageMagick's compare" >&2; exit 2; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
largest=0
for frame in "$@"; do
  "$old" render "$movie" --frame "$frame" --scale "$scale" -o "$dir/old.png" >/dev/null
  "$new" render "$movie" --frame "$frame" --scale "$scale" -o "$dir/new.png" >/dev/null
  # compare exits 1 when the pictures differ; the metric goes to stderr as
  # "ABSOLUTE (NORMALISED)".
  error=$(compare -metric PAE "$dir/old.png" "$dir/new.png" null: 2>&1 || true)
  peak=$(awk '{ printf "%d", $2 * 255 + 0.5 }' <<<"${error//[()]/ }")
  echo "frame $frame: $peak"
  [ "$peak" -gt "$largest" ] && largest=$peak
done
echo "largest: $largest"
