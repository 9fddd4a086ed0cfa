#!/usr/bin/env bash
# Installs what is missing, builds a Release and starts the game.
set -euo pipefail
cd "$(dirname "$0")"
. tools/setup.sh
kalvex_setup play
# Its own build folder: the developers' release build keeps its tests.
cmake --preset play >/dev/null
cmake --build --preset play
exec build/play/kalvex "$@"
