#!/usr/bin/env bash
# Converts the given movies (the demo movie when none is given) to PDF and
# prints where each PDF went.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

# Build in the checkout without leaving the caller's directory: movie names
# given relative to it must keep working.
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/release" -j "$(nproc)" --target swf2pdf >/dev/null

tool="$root/build/release/src/cli/swf2pdf"
if [ $# -eq 0 ]; then
  demo="$root/examples/demo.swf"
  if [ ! -f "$demo" ]; then
    echo "run: the demo movie $demo is missing" >&2
    exit 1
  fi
  # swf2pdf names each PDF it wrote on stdout.
  exec "$tool" "$demo" -o "$root/build/demo.pdf"
fi

# Each PDF goes next to its movie; a failed movie is reported and the others
# are still converted (exit status 1).
exec "$tool" "$@"
