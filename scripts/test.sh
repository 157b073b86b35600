#!/usr/bin/env bash
# Builds everything and runs every test: the release tree (all tests,
# corpus and end-to-end included), then the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, then a short run of each
# fuzz target when clang is present.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/setup.sh

jobs="${SWF2PDF_JOBS:-$(nproc)}"
export CTEST_OUTPUT_ON_FAILURE=1
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

echo "== release build"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$jobs"
echo "== release tests"
ctest --test-dir build/release -j "$jobs" --timeout 900

echo "== sanitizer build (unit tests)"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSWF2PDF_SANITIZE=ON \
  -DSWF2PDF_BUILD_BENCH=OFF >/dev/null
cmake --build build/asan -j "$jobs"
ctest --test-dir build/asan -j "$jobs" -L unit --timeout 900

if command -v clang++ >/dev/null 2>&1 && [ -d fuzz ]; then
  echo "== fuzz targets (short runs)"
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSWF2PDF_FUZZ=ON \
    -DSWF2PDF_BUILD_GUI=OFF -DSWF2PDF_BUILD_BENCH=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build build/fuzz -j "$jobs" --target fuzz_all
  for target in build/fuzz/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name="$(basename "$target")"
    corpus="build/fuzz/corpus/$name"
    rm -rf "$corpus" && mkdir -p "$corpus"
    seeds="fuzz/seeds/${name#fuzz_}"
    args=("$corpus")
    [ -d "$seeds" ] && args+=("$seeds")
    echo "-- $name"
    # A fixed seed and run count keep the smoke run repeatable: the same
    # inputs every time, so a red run always points at a real regression.
    "$target" -seed=1 -runs="${SWF2PDF_FUZZ_RUNS:-3000}" -max_total_time=60 -rss_limit_mb=2048 -timeout=30 \
      "${args[@]}" 2>"build/fuzz/$name.log" || { tail -50 "build/fuzz/$name.log"; exit 1; }
  done
fi
echo "== all tests passed"
