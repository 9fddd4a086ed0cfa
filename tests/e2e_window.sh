#!/usr/bin/env bash
# End-to-end test of the game in a real window, on a virtual X server.
#
#   e2e_window.sh KALVEX WM_DELETE [WORKDIR]
#
# KALVEX is the windowed program, WM_DELETE the helper that asks a window to
# close as a window manager would. Screenshots are left in WORKDIR (a fresh
# temporary folder when not given).
#
# Checks: without a display the program prints only its own error lines and
# ends with status 1; with one, its window appears at 2x, a key leaves the
# instruction screen and the play-area frame shows in its colours at the right
# places, the picture stays pillarboxed after a resize, Alt+Enter makes the
# window cover the screen with the picture laid out for it and back, a close request ends
# the program with status 0, and so do SIGTERM, SIGINT and SIGHUP, also while
# the X server is stopped and does not answer; losing the X server ends it
# with one line and status 0.
# Exit status: 0 passed, 1 failed, 77 a tool is missing (skipped).
set -euo pipefail

KALVEX=${1:?usage: e2e_window.sh KALVEX WM_DELETE [WORKDIR]}
WM_DELETE=${2:?usage: e2e_window.sh KALVEX WM_DELETE [WORKDIR]}

script_dir=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=e2e/common.sh
. "$script_dir/e2e/common.sh"
need_tools Xvfb xdotool xwd od
use_work e2e "${3:-}"
trap cleanup EXIT

# --- Without a display: the game's own two lines, nothing else, status 1.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 20 "$KALVEX" \
  </dev/null >"$WORK/nodisplay.out" 2>"$WORK/nodisplay.err" || status=$?
[ "$status" -eq 1 ] || fail "without a display: status $status, expected 1"
expected=$'Graphics error: no display found (DISPLAY is not set)\nPress any key to halt:'
[ "$(cat "$WORK/nodisplay.out")" = "$expected" ] ||
  fail "without a display, standard output was: $(cat "$WORK/nodisplay.out")"
[ ! -s "$WORK/nodisplay.err" ] ||
  fail "without a display, standard error was: $(cat "$WORK/nodisplay.err")"
echo "ok: no display -> status 1 and only the game's message"

# A display that is named but cannot be reached is named in the message.
status=0
env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:59999 timeout 20 "$KALVEX" \
  </dev/null >"$WORK/nodisplay.out" 2>"$WORK/nodisplay.err" || status=$?
[ "$status" -eq 1 ] || fail "with an unreachable display: status $status, expected 1"
expected=$'Graphics error: cannot reach the display \':59999\' named by DISPLAY\nPress any key to halt:'
[ "$(cat "$WORK/nodisplay.out")" = "$expected" ] ||
  fail "with an unreachable display, standard output was: $(cat "$WORK/nodisplay.out")"
echo "ok: unreachable display -> status 1 and a message naming it"

# --- The X server.
start_xvfb 1600x1200

# start_game: starts the program with SIGINT, SIGTERM and SIGHUP at their defaults
# (a background job would otherwise ignore SIGINT), waits for its window and
# sets game_pid, win and start_ms (start to visible window).
start_game() {
  local t0
  t0=$(now_ms)
  # Nearest scaling: the pixel checks below look at single screen pixels.
  env --default-signal=INT,TERM,HUP "$KALVEX" --scaling nearest </dev/null >"$WORK/game.out" 2>"$WORK/game.err" &
  game_pid=$!
  win=
  local deadline=$((t0 + 20000))
  while [ -z "$win" ]; do
    kill -0 "$game_pid" 2>/dev/null || fail "the program ended before its window appeared"
    [ "$(now_ms)" -lt "$deadline" ] || fail "no window titled KALVEX within 20 s"
    win=$(xdotool search --onlyvisible --name '^KALVEX$' 2>/dev/null | tail -n 1) || true
    [ -n "$win" ] || sleep 0.01
  done
  start_ms=$(($(now_ms) - t0))
}

# expect_exit SECONDS WHAT: the program ends within SECONDS with status 0.
expect_exit() {
  local deadline=$(($(now_ms) + $1 * 1000)) t0
  t0=$(now_ms)
  while kill -0 "$game_pid" 2>/dev/null; do
    [ "$(now_ms)" -lt "$deadline" ] || fail "$2: still running after $1 s"
    sleep 0.01
  done
  local status=0
  wait "$game_pid" || status=$?
  game_pid=
  [ "$status" -eq 0 ] || fail "$2: status $status, expected 0 (stderr: $(cat "$WORK/game.err"))"
  echo "ok: $2 -> status 0 after $(($(now_ms) - t0)) ms"
}

# --- Screenshots and their pixels. The root window is read as an XWD file:
# a big-endian header, a colour map, then the pixels in the server's byte
# order.
shot() {
  xwd -root -silent >"$WORK/shot.xwd"
  local h
  read -r -a h < <(od -An -tu4 --endian=big -N 100 -v "$WORK/shot.xwd" | tr -s ' \n' '  ')
  xwd_offset=$((h[0] + h[19] * 12))
  xwd_order=${h[7]}
  xwd_line=${h[12]}
  xwd_bytes=$((h[11] / 8))
  [ "$xwd_bytes" -eq 3 ] || [ "$xwd_bytes" -eq 4 ] ||
    fail "screenshot has ${h[11]} bits a pixel, expected 24 or 32"
  { [ "${h[14]}" -eq $((0xFF0000)) ] && [ "${h[15]}" -eq $((0xFF00)) ] && [ "${h[16]}" -eq $((0xFF)) ]; } ||
    fail "screenshot has unexpected colour masks"
}
# pixel X Y: the root window's colour at (X, Y) of the last shot, as RRGGBB.
pixel() {
  local b
  read -r -a b < <(od -An -tx1 -v -j $((xwd_offset + $2 * xwd_line + $1 * xwd_bytes)) -N "$xwd_bytes" "$WORK/shot.xwd")
  if [ "$xwd_order" -eq 0 ]; then
    echo "${b[2]}${b[1]}${b[0]}" | tr a-f A-F
  else
    echo "${b[xwd_bytes - 3]}${b[xwd_bytes - 2]}${b[xwd_bytes - 1]}" | tr a-f A-F
  fi
}
save_png() {
  if command -v convert >/dev/null 2>&1; then
    convert "xwd:$WORK/shot.xwd" "png:$WORK/$1.png" 2>/dev/null || true
  fi
}
geometry() {
  eval "$(xdotool getwindowgeometry --shell "$win")"
  win_x=$X win_y=$Y win_w=$WIDTH win_h=$HEIGHT
}

# The play-area frame, in screen pixels: colour 1 on the outer line, 9 one
# pixel inside, 1 again inside that, on all four sides. Each check is
# "x y RRGGBB".
FRAME_CHECKS=(
  "0 240 0000AA" "1 240 5555FF" "2 240 0000AA"
  "639 240 0000AA" "638 240 5555FF" "637 240 0000AA"
  "320 16 0000AA" "320 17 5555FF" "320 18 0000AA"
  "320 479 0000AA" "320 478 5555FF" "320 477 0000AA"
  "0 16 0000AA" "639 479 0000AA"
)
# frame_shown OX OY SCALE [DIVISOR]: the frame is on the screen at a scale
# of SCALE / DIVISOR (default 1), the screen's pixel (x, y) starting at the
# root pixel (OX + ceil(x * SCALE / DIVISOR), the same for y). Prints the
# first mismatch.
frame_shown() {
  local check x y want got d=${4:-1}
  for check in "${FRAME_CHECKS[@]}"; do
    read -r x y want <<<"$check"
    got=$(pixel $(($1 + (x * $3 + d - 1) / d)) $(($2 + (y * $3 + d - 1) / d)))
    if [ "$got" != "$want" ]; then
      echo "screen pixel ($x, $y) is $got, expected $want"
      return 1
    fi
  done
}

# --- The game: window, instruction screen, play.
start_game
echo "ok: window visible $start_ms ms after start"
geometry
{ [ "$win_w" -eq 1280 ] && [ "$win_h" -eq 960 ]; } ||
  fail "window is ${win_w}x${win_h}, expected 1280x960 (2x)"

# The intro reads no keys and the instruction screen drops keys typed before
# it, so a key is sent every half second until the play-area frame shows.
deadline=$(($(now_ms) + 30000))
why=
until shot && why=$(frame_shown "$win_x" "$win_y" 2); do
  [ "$(now_ms)" -lt "$deadline" ] || { save_png play-timeout; fail "no play-area frame within 30 s: $why"; }
  xdotool key --window "$win" space
  sleep 0.5
done
save_png play
echo "ok: play-area frame shown in colours 1 and 9 at 2x"

# A wider window: the picture keeps its size and gets black bars at the
# sides, (1000 - 640) / 2 = 180 pixels each.
xdotool windowsize "$win" 1000 480
deadline=$(($(now_ms) + 10000))
until geometry && [ "$win_w" -eq 1000 ] && [ "$win_h" -eq 480 ] && shot &&
  why=$(frame_shown $((win_x + 180)) "$win_y" 1); do
  [ "$(now_ms)" -lt "$deadline" ] || { save_png resize-timeout; fail "after the resize: $why"; }
  sleep 0.1
done
for x in 0 90 179 820 999; do
  for y in 0 240 479; do
    got=$(pixel $((win_x + x)) $((win_y + y)))
    [ "$got" = 000000 ] || { save_png resize; fail "border pixel ($x, $y) is $got, expected black"; }
  done
done
save_png resize
echo "ok: resized to 1000x480, picture pillarboxed at 1x"

# Fullscreen with no window manager: the window itself covers the screen and
# the picture follows the size it really has, 2.5x; Alt+Enter again brings
# the window back as it was.
xdotool key --window "$win" alt+Return
deadline=$(($(now_ms) + 10000))
until geometry && [ "$win_x$win_y" = 00 ] && [ "$win_w" -eq 1600 ] && [ "$win_h" -eq 1200 ] && shot &&
  why=$(frame_shown 0 0 5 2); do
  [ "$(now_ms)" -lt "$deadline" ] || { save_png fullscreen-timeout; fail "fullscreen: ${why:-window at ${win_x},${win_y} ${win_w}x${win_h}}"; }
  sleep 0.1
done
save_png fullscreen
echo "ok: Alt+Enter -> the window covers the screen, picture at 2.5x"
xdotool key --window "$win" alt+Return
deadline=$(($(now_ms) + 10000))
until geometry && [ "$win_w" -eq 1000 ] && [ "$win_h" -eq 480 ] && shot &&
  why=$(frame_shown $((win_x + 180)) "$win_y" 1); do
  [ "$(now_ms)" -lt "$deadline" ] || { save_png windowed-timeout; fail "back from fullscreen: ${why:-window ${win_w}x${win_h}}"; }
  sleep 0.1
done
echo "ok: Alt+Enter again -> 1000x480 and pillarboxed at 1x as before"

# A close request, as the window manager sends it for the close button.
"$WM_DELETE" "$win" || fail "could not send the close request"
expect_exit 5 "close request"

# --- Signals, each from a fresh start.
start_game
kill -TERM "$game_pid"
expect_exit 5 "SIGTERM"
start_game
kill -INT "$game_pid"
expect_exit 5 "SIGINT"
start_game
kill -HUP "$game_pid"
expect_exit 5 "SIGHUP"

# --- Signals while the X server is stopped: the game is held inside Xlib
# waiting for an answer, and a watchdog ends it half a second after the
# signal.
for sig in TERM INT HUP; do
  start_game
  kill -STOP "$xvfb_pid"
  sleep 0.5
  kill -"$sig" "$game_pid"
  expect_exit 3 "SIG$sig with the X server stopped"
  kill -CONT "$xvfb_pid"
done

# --- Losing the X server: one line of the game's own and status 0. This
# ends the server, so it comes last.
start_game
kill -KILL "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=
expect_exit 5 "the X server killed"
[ "$(cat "$WORK/game.err")" = "$(basename "$KALVEX"): lost the connection to the display" ] ||
  fail "the X server killed: standard error was: $(cat "$WORK/game.err")"

echo "e2e_window: passed"
