#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole suite: the Release
# build (unit tests, game-flow scripts, the end-to-end test in a real window)
# and the sanitizer build (unit tests and a long headless soak), warnings as
# errors; then the clang build, warnings as errors, with the quick tests (the
# soak and the window tests are left out there: GCC's builds run them).
set -euo pipefail
cd "$(dirname "$0")"
. tools/setup.sh
kalvex_setup test
jobs=$(nproc 2>/dev/null || echo 2)

for preset in ci-release ci-asan; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done

echo "== ci-clang"
cmake --preset ci-clang >/dev/null
cmake --build --preset ci-clang -j "$jobs"
ctest --preset ci-clang -j "$jobs" -LE "soak|window"
