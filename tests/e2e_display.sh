#!/usr/bin/env bash
# End-to-end test of the window's picture on a 1920 x 1080 virtual screen.
#
#   e2e_display.sh KALVEX HEADLESS [WORKDIR]
#
# Checks, in fullscreen: with sharp scaling every screen pixel is the colour
# of the game pixel under it or, at the edge between two, a blend of its
# neighbours, and every game row and column shows the same height within one
# screen pixel; a screenshot taken while its message shows has none of it,
# while the screen has the message over the picture until it goes. The
# 640 x 350 screen of a recording shows at 4:3, and the window's trace of
# that replay is the runner's.
# Exit status: 0 passed, 1 failed, 77 a tool is missing (skipped).
set -euo pipefail

KALVEX=${1:?usage: e2e_display.sh KALVEX HEADLESS [WORKDIR]}
HEADLESS=${2:?usage: e2e_display.sh KALVEX HEADLESS [WORKDIR]}

script_dir=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=e2e/common.sh
. "$script_dir/e2e/common.sh"
need_tools Xvfb xdotool xwd python3
use_work e2e-display "${3:-}"
trap cleanup EXIT
start_xvfb 1920x1080
check="python3 $script_dir/e2e/picture_check.py"

# --- Sharp fullscreen, a screenshot and its message. The recording leaves
# the instruction screen and pauses the game, which then holds still.
printf 'seed 5\nmode vga\n151 space\n165 left\n175 space\n190 enter\n' >"$WORK/pause.kvx"
mkdir -p "$WORK/shots"
"$KALVEX" --replay "$WORK/pause.kvx" --fullscreen --screenshot-dir "$WORK/shots" \
  >"$WORK/game.out" 2>"$WORK/game.err" &
game_pid=$!
wait_for_window
# Tick 190 comes 7.6 s after the start.
sleep 9
xdotool key --window "$win" Print
sleep 0.4
xwd -root -silent >"$WORK/with-message.xwd"
png=$(find "$WORK/shots" -name '*.png' | head -n 1)
[ -n "$png" ] || fail "no screenshot saved: $(cat "$WORK/game.err")"
# 1920 x 1080: the picture is 1440 x 1080 at x 240; the message's box is in
# its lower left corner, the 8 x 8 font at twice its size with half a
# character's margin: "Screenshot saved: NAME".
message="Screenshot saved: $(basename "$png")"
out=$($check "$WORK/with-message.xwd" "$png" 240 0 1440 1080 --box 256 1032 $((${#message} * 16 + 16)) 32) ||
  fail "with the message showing: $out"
echo "ok: a screenshot while its message shows has none of it; the screen has it"
sleep 2.5
xwd -root -silent >"$WORK/sharp.xwd"
out=$($check "$WORK/sharp.xwd" "$png" 240 0 1440 1080 --heights) || fail "sharp: $out"
echo "ok: sharp fullscreen at 1920 x 1080: palette colours or edge blends, $out; the message gone"
kill -TERM "$game_pid"
wait "$game_pid" || fail "the game did not end cleanly on SIGTERM"
game_pid=

# --- The 640 x 350 screen at 4:3, and its replay's trace.
printf 'seed 9\nmode ega\n151 space\n170 right\n180 space\nend 200\n' >"$WORK/ega.kvx"
"$KALVEX" --replay "$WORK/ega.kvx" --fullscreen --scaling nearest --trace "$WORK/window.jsonl" \
  >"$WORK/ega.out" 2>"$WORK/ega.err" &
game_pid=$!
wait_for_window
sleep 7
xwd -root -silent >"$WORK/ega.xwd"
"$HEADLESS" --keys "$WORK/ega.kvx" --trace "$WORK/headless.jsonl" --shot 175 --out "$WORK/ega-shots" ||
  fail "the runner could not replay the recording"
status=0
wait "$game_pid" || status=$?
game_pid=
[ "$status" -eq 0 ] || fail "the EGA replay ended with status $status: $(cat "$WORK/ega.err")"
cmp -s "$WORK/window.jsonl" "$WORK/headless.jsonl" || fail "the window's trace of the EGA replay is not the runner's"
# The play-area frame spans the picture: the screen's rows 16..349 and its
# columns 0..639 at 1440 x 1080 (4:3) from x 240, rows 1080/350 high.
python3 - "$WORK/ega.xwd" <<'EOF' || fail "the EGA picture is not 4:3"
import struct, sys
d = open(sys.argv[1], "rb").read()
h = struct.unpack(">25I", d[:100])
off, line, bpp = h[0] + h[19] * 12, h[12], h[11] // 8
def px(x, y):
    p = d[off + y * line + x * bpp: off + y * line + x * bpp + 3]
    return (p[2], p[1], p[0])
blue = (0, 0, 0xAA)
for x, y in ((240, 540), (1679, 540), (960, 1079), (960, 16 * 1080 // 350 + 1)):
    if px(x, y) != blue:
        sys.exit(f"frame pixel at {x},{y} is {px(x, y)}")
for x, y in ((239, 540), (1680, 540)):
    if px(x, y) != (0, 0, 0):
        sys.exit(f"border pixel at {x},{y} is {px(x, y)}")
EOF
echo "ok: a 640 x 350 recording shows at 4:3 (1440 x 1080) and its window trace is the runner's"

# --- Where the window opens. A scale too large for the screen opens at the
# largest that fits, with one line; the window's last place is remembered
# across starts, and one the screen has no room for is not.
geometry() {
  eval "$(xdotool getwindowgeometry --shell "$win")"
  win_x=$X win_y=$Y win_w=$WIDTH win_h=$HEIGHT
}
# open_window ARGS...: starts the game and waits for its window.
open_window() {
  "$KALVEX" "$@" </dev/null >"$WORK/place.out" 2>"$WORK/place.err" &
  game_pid=$!
  wait_for_window
  sleep 0.5
  geometry
}
close_window() {
  kill -TERM "$game_pid"
  wait "$game_pid" || fail "the game did not end cleanly on SIGTERM"
  game_pid=
}
open_window --scale 3
{ [ "$win_w" -eq 1280 ] && [ "$win_h" -eq 960 ]; } || fail "--scale 3 opened ${win_w}x${win_h}, expected 1280x960"
grep -qx "kalvex: scale 3 (a 1920 x 1440 window) does not fit the display's usable area of 1920 x 1080; opening at scale 2" \
  "$WORK/place.err" || fail "--scale 3: standard error was: $(cat "$WORK/place.err")"
xdotool windowsize "$win" 800 600 windowmove "$win" 100 150
sleep 0.5
close_window
open_window
{ [ "$win_x,$win_y,$win_w,$win_h" = 100,150,800,600 ]; } ||
  fail "the window opened at $win_x,$win_y ${win_w}x$win_h, not where it was left (100,150 800x600)"
close_window
printf 'x = 1500\ny = 900\nwidth = 800\nheight = 600\nfullscreen = false\n' >"$XDG_STATE_HOME/kalvex/window.toml"
open_window
{ [ "$win_w" -eq 1280 ] && [ "$win_h" -eq 960 ] && [ "$win_y" -ge 32 ]; } ||
  fail "a place off the screen was restored: $win_x,$win_y ${win_w}x$win_h"
close_window
echo "ok: --scale 3 opens at 2 with one line; the last place is restored, one off the screen is not"
