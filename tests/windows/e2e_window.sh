#!/usr/bin/env bash
# End-to-end test of the Windows kalvex.exe under Wine, in a real window on a
# virtual X server: it starts with --record, --trace and --screenshot-dir
# (Windows paths), leaves the instruction screen, steers, fires and takes a
# screenshot with PrintScreen, and is closed as a window manager closes it.
# It must end with status 0, leave the screenshot, a palette PNG of
# 640 x 480, and a recording with its end line, which the native
# kalvex-headless replays to the window's own trace, line for line.
#
#   e2e_window.sh WINE KALVEX_EXE NATIVE_HEADLESS WM_DELETE [WORKDIR]
#
# Exit status: 0 passed, 1 failed, 77 a tool is missing (skipped).
set -euo pipefail

usage="usage: e2e_window.sh WINE KALVEX_EXE NATIVE_HEADLESS WM_DELETE [WORKDIR]"
WINE=${1:?$usage}
EXE=${2:?$usage}
HEADLESS=${3:?$usage}
WM_DELETE=${4:?$usage}

script_dir=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../e2e/common.sh
. "$script_dir/../e2e/common.sh"
need_tools Xvfb xdotool winepath wineboot wineserver
if [ ! -x "$HEADLESS" ] || [ ! -x "$WM_DELETE" ]; then
  echo "SKIP: no native build at $(dirname "$HEADLESS") (build the ci-release preset first)"
  exit 77
fi
use_work windows-e2e "${5:-}"
rm -rf "${WORK:?}"/*
# The prefix is large (700 MB): it goes with its server at the end.
trap 'cleanup; WINEPREFIX="$WORK/prefix" wineserver -k 2>/dev/null || true; rm -rf "$WORK/prefix"' EXIT
start_xvfb 1600x1200

# A Wine prefix of the test's own: its Wine server and desktop then belong
# to this X server, whatever other Wine programs without a display run
# meanwhile.
export WINEPREFIX="$WORK/prefix" WINEDEBUG=-all
wineboot -i >/dev/null 2>&1 || fail "wineboot could not make a prefix in $WINEPREFIX"
win_path() { winepath -w "$1" 2>/dev/null; }
mkdir -p "$WORK/shots"
"$WINE" "$EXE" --scale 1 --seed 77 --record "$(win_path "$WORK/game.kvx")" \
  --trace "$(win_path "$WORK/window.jsonl")" --screenshot-dir "$(win_path "$WORK/shots")" \
  </dev/null >"$WORK/game.out" 2>"$WORK/game.err" &
game_pid=$!

win=
deadline=$(($(now_ms) + 60000))
while [ -z "$win" ]; do
  if ! kill -0 "$game_pid" 2>/dev/null; then
    status=0
    wait "$game_pid" || status=$?
    fail "kalvex.exe ended with status $status before its window appeared: $(cat "$WORK/game.out" "$WORK/game.err")"
  fi
  [ "$(now_ms)" -lt "$deadline" ] || fail "no window of kalvex.exe within 60 s"
  win=$(xdotool search --onlyvisible --name '^KALVEX$' 2>/dev/null | tail -n 1) || true
  [ -n "$win" ] || sleep 0.1
done
xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"

# trace_ticks: the lines of the window's trace so far (written at least once a second).
trace_ticks() { wc -l <"$WORK/window.jsonl" 2>/dev/null || echo 0; }
# until_tick N: waits until the game is past tick N.
until_tick() {
  local deadline=$(($(now_ms) + 30000))
  until [ "$(trace_ticks)" -gt "$1" ]; do
    kill -0 "$game_pid" 2>/dev/null || fail "kalvex.exe ended: $(cat "$WORK/game.err")"
    [ "$(now_ms)" -lt "$deadline" ] || fail "the game did not reach tick $1 within 30 s"
    sleep 0.1
  done
}
key() { xdotool key --window "$win" "$@"; }

until_tick 160  # past the intro: the instruction screen reads keys
key space
until_tick 200
key Left
key space
key Up
until_tick 240
key Print
deadline=$(($(now_ms) + 20000))
until ls "$WORK/shots"/kalvex_*.png >/dev/null 2>&1; do
  [ "$(now_ms)" -lt "$deadline" ] || fail "no screenshot within 20 s: $(cat "$WORK/game.out" "$WORK/game.err")"
  sleep 0.1
done
until_tick 280
"$WM_DELETE" "$win" || fail "the window did not take the close request"

deadline=$(($(now_ms) + 20000))
while kill -0 "$game_pid" 2>/dev/null; do
  [ "$(now_ms)" -lt "$deadline" ] || fail "kalvex.exe did not end within 20 s of the close request"
  sleep 0.1
done
status=0
wait "$game_pid" || status=$?
game_pid=
[ "$status" = 0 ] || fail "kalvex.exe ended with status $status: $(cat "$WORK/game.err")"

shot=$(ls "$WORK/shots"/kalvex_*.png)
grep -q 'kalvex_.*[.]png' "$WORK/game.out" || fail "the screenshot was not announced: $(cat "$WORK/game.out")"
info=$(file "$shot")
case $info in
  *"PNG image data, 640 x 480, 8-bit colormap"*) ;;
  *) fail "the screenshot is not a 640 x 480 palette PNG: $info" ;;
esac
grep -Eq '^end [0-9]+$' "$WORK/game.kvx" || fail "the recording has no end line: $(tail -3 "$WORK/game.kvx")"
grep -Eq '^[0-9]+ .*left' "$WORK/game.kvx" || fail "the recording lacks the keys typed: $(cat "$WORK/game.kvx")"
"$HEADLESS" --keys "$WORK/game.kvx" --trace "$WORK/replay.jsonl" || fail "the native replay failed"
cmp "$WORK/window.jsonl" "$WORK/replay.jsonl" ||
  fail "the native replay differs from the window's trace ($(wc -l <"$WORK/window.jsonl") and $(wc -l <"$WORK/replay.jsonl") lines)"
echo "PASS: kalvex.exe under Wine: $(trace_ticks) frames, a screenshot, a recording that replays natively"
