#!/usr/bin/env bash
# Installs what is missing, builds a Release of the game and of
# kalvex-headless (build/play/kalvex-headless) and starts the game.
#   ./play.sh --web   builds the web version and serves it on
#                     http://127.0.0.1:8000/ (Ctrl+C stops)
set -euo pipefail
cd "$(dirname "$0")"
. tools/setup.sh
if [ "${1:-}" = --web ]; then
  kalvex_setup web
  cmake --preset web >/dev/null
  cmake --build --preset web --target kalvex_site
  exec /usr/bin/python3 tools/serve_web.py build/web/site 8000
fi
kalvex_setup play
# Its own build folder: the developers' release build keeps its tests.
cmake --preset play >/dev/null
cmake --build --preset play
exec build/play/kalvex "$@"
