#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole suite: the Release
# build (unit tests, game-flow scripts, the end-to-end test in a real window)
# and the sanitizer build (unit tests and a long headless soak), warnings as
# errors.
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
