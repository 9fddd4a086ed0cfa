#!/usr/bin/env bash
# Installs what is missing, builds a Release and starts the game.
set -euo pipefail
cd "$(dirname "$0")"
. tools/setup.sh
kalvex_setup play
cmake --preset release -DBUILD_TESTING=OFF -DKALVEX_BENCH=OFF >/dev/null
cmake --build --preset release --target kalvex
exec build/release/kalvex "$@"
