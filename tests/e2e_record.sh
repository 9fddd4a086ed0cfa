#!/usr/bin/env bash
# End-to-end test of recorded games in a real window, on a virtual X server.
#
#   e2e_record.sh KALVEX KALVEX_HEADLESS [WORKDIR]
#
# A game is played in the window with keys from xdotool (leaving the
# instruction screen, every arrow, an arrow held down until it repeats, fire,
# a pause and its end, a burst of 20 keys, 0, y, another game, 0, n and the
# closing key) under --record and --trace. The recording is then replayed by
# kalvex-headless, whose trace must be the window's line for line, screen
# hashes included. A second game is recorded and killed with SIGKILL in
# play: its recording, without an end line, must replay to the same frames
# up to past its last key. A third is played across the port's time keys
# (pause, quick save, rewind, quick load) at double speed, and a replay of
# it sought through and taken over: both recordings replay to the window's
# trace of the timeline kept.
# Exit status: 0 passed, 1 failed, 77 a tool is missing (skipped).
set -euo pipefail

KALVEX=${1:?usage: e2e_record.sh KALVEX KALVEX_HEADLESS [WORKDIR]}
HEADLESS=${2:?usage: e2e_record.sh KALVEX KALVEX_HEADLESS [WORKDIR]}

script_dir=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=e2e/common.sh
. "$script_dir/e2e/common.sh"
need_tools Xvfb xdotool
use_work e2e-record "${3:-}"
rm -f "$WORK"/*.rec "$WORK"/*.jsonl
trap cleanup EXIT

# The X server.
start_xvfb 1600x1200

# start_game NAME ARGS...: starts the program (its output in NAME.out and
# NAME.err), waits for its window, sets game, game_pid and win.
start_game() {
  game=$1
  shift
  env --default-signal=INT,TERM,HUP "$KALVEX" "$@" </dev/null >"$WORK/$game.out" 2>"$WORK/$game.err" &
  game_pid=$!
  win=
  local deadline=$(($(now_ms) + 20000))
  while [ -z "$win" ]; do
    kill -0 "$game_pid" 2>/dev/null || fail "the program ended before its window appeared: $(cat "$WORK/$game.err")"
    [ "$(now_ms)" -lt "$deadline" ] || fail "no window of the program within 20 s"
    win=$(xdotool search --onlyvisible --name '^KALVEX$' 2>/dev/null | tail -n 1) || true
    [ -n "$win" ] || sleep 0.01
  done
  # Keys from xdotool reach the window with the input focus; a window that
  # opens after another has gone does not get it by itself here.
  xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
}
# until_file FILE PATTERN WHAT: waits up to 20 s for a line of FILE that
# matches the extended regular expression PATTERN.
until_file() {
  local deadline=$(($(now_ms) + 20000))
  until grep -Eq "$2" "$1" 2>/dev/null; do
    kill -0 "$game_pid" 2>/dev/null || fail "$3: the game ended: $(cat "$WORK/$game.err")"
    [ "$(now_ms)" -lt "$deadline" ] || fail "$3: not seen within 20 s"
    sleep 0.05
  done
}
key() { xdotool key --window "$win" "$@"; }
# count_key FILE NAME: how many times the recording FILE has the key NAME.
count_key() {
  awk -v k="$2" '/^[0-9]/ { for (i = 2; i <= NF; i++) if ($i == k) n++ } END { print n + 0 }' "$1" 2>/dev/null ||
    echo 0
}
# key_recorded FILE XDOTOOL_KEY NAME: sends the key until the recording has
# one more NAME (a key that finds the keyboard buffer full, as while a lost
# ship's explosion plays, is dropped and not recorded), for up to 20 s.
key_recorded() {
  local before deadline=$(($(now_ms) + 20000)) resend=0
  before=$(count_key "$1" "$3")
  until [ "$(count_key "$1" "$3")" -gt "$before" ]; do
    # The closing key ends the game right after it is written.
    if ! kill -0 "$game_pid" 2>/dev/null; then
      [ "$(count_key "$1" "$3")" -gt "$before" ] && break
      fail "key $3: the game ended: $(cat "$WORK/$game.err")"
    fi
    [ "$(now_ms)" -lt "$deadline" ] || fail "key $3: not recorded within 20 s"
    if [ "$(now_ms)" -ge "$resend" ]; then
      # The window may just have gone with the closing key: the recording
      # decides, not xdotool's status.
      key "$2" 2>/dev/null || true
      resend=$(($(now_ms) + 1000))
    fi
    sleep 0.02
  done
}
# The instruction screen has shown once the trace has frame 152 (the intro is
# frames 1 to 150): a key then leaves it. The game's keys count after the
# Be-Ready step that follows, 30 frames: the trace shows when it is over.
leave_instructions() {
  local frames
  frames=$(grep -c '' "$1" 2>/dev/null || true)
  # The trace is written once a second: wait for its next part, past the
  # instruction screen's first frame.
  until_file "$1" "\"frame\":$((frames > 151 ? frames + 1 : 152))," "the instruction screen"
  key_recorded "$2" space space
  local tick
  tick=$(awk '/^[0-9]/ { for (i = 2; i <= NF; i++) if ($i == "space") t = $1 } END { print t + 0 }' "$2")
  until_file "$1" "\"tick\":$((tick + 32)),.*\"start\":0," "the end of the Be-Ready step"
}
# same_trace A B: the two traces are identical line for line.
same_trace() {
  if ! cmp -s "$1" "$2"; then
    local line
    line=$(cmp "$1" "$2" 2>&1 | sed -n 's/.*line \([0-9]*\).*/\1/p')
    fail "$(basename "$1") and $(basename "$2") differ from line ${line:-?} on ($(wc -l <"$1") and $(wc -l <"$2") lines)"
  fi
}

# --- A whole session, recorded and traced, then replayed headless.
start_game session --record "$WORK/game.rec" --trace "$WORK/window.jsonl"
leave_instructions "$WORK/window.jsonl" "$WORK/game.rec"
for arrow in Left Up Right Down; do
  key "$arrow"
  sleep 0.25
done
xdotool keydown --window "$win" Left
sleep 0.8
xdotool keyup --window "$win" Left
key space
sleep 0.3
key Return
sleep 0.6
key Right
sleep 0.3
key --delay 0 a b c d e f g h i j k l m n o p q r s t
sleep 0.3
key_recorded "$WORK/game.rec" 0 0
sleep 0.5
key_recorded "$WORK/game.rec" y y
sleep 0.5
leave_instructions "$WORK/window.jsonl" "$WORK/game.rec"
key Up
sleep 0.3
key_recorded "$WORK/game.rec" 0 0
sleep 0.5
key_recorded "$WORK/game.rec" n n
sleep 0.5
key_recorded "$WORK/game.rec" x x
deadline=$(($(now_ms) + 10000))
while kill -0 "$game_pid" 2>/dev/null; do
  [ "$(now_ms)" -lt "$deadline" ] || fail "the game did not end after its closing key"
  sleep 0.05
done
status=0
wait "$game_pid" || status=$?
game_pid=
[ "$status" -eq 0 ] || fail "the recorded game ended with status $status: $(cat "$WORK/$game.err")"
tail -n 1 "$WORK/game.rec" | grep -Eq '^end [0-9]+$' || fail "the recording has no end line"
# What the recording must show: the held arrow's repeats, the full buffer.
grep -Eq '^[0-9]+ left$' "$WORK/game.rec" || fail "no lone left in the recording"
[ "$(grep -Ec '^[0-9]+ (left ?)+$' "$WORK/game.rec")" -ge 5 ] || fail "the held arrow did not repeat"
echo "ok: a game of $(wc -l <"$WORK/window.jsonl") frames recorded ($(grep -c '^[0-9]' "$WORK/game.rec") key lines, $(wc -c <"$WORK/game.rec") bytes)"
longest=$(awk '/^[0-9]/ { if (NF - 1 > m) m = NF - 1 } END { print m + 0 }' "$WORK/game.rec")
echo "ok: the most keys entering at one tick: $longest"

status=0
"$HEADLESS" --keys "$WORK/game.rec" --trace "$WORK/headless.jsonl" || status=$?
[ "$status" -eq 0 ] || fail "kalvex-headless replaying the recording: status $status"
same_trace "$WORK/window.jsonl" "$WORK/headless.jsonl"
echo "ok: the headless replay has the window's $(wc -l <"$WORK/headless.jsonl") trace lines, screens included"

# --- A recorded game killed in play: its recording replays up to past its
# last key. The window's trace is written at least once a second, so a second
# and a half after the last key it holds that key's frame. (One game at a
# time: xdotool's keys reach the window that has the focus.)
start_game killed --record "$WORK/killed.rec" --trace "$WORK/killed-window.jsonl"
leave_instructions "$WORK/killed-window.jsonl" "$WORK/killed.rec"
key Left
sleep 0.3
key space
sleep 1.5
kill -KILL "$game_pid"
wait "$game_pid" 2>/dev/null || true
game_pid=
! grep -q '^end' "$WORK/killed.rec" || fail "a killed game's recording has an end line"
last_key=$(awk '/^[0-9]/ { t = $1 } END { print t + 0 }' "$WORK/killed.rec")
frames=$(grep -c '' "$WORK/killed-window.jsonl" || true)
# Only whole lines count: the kill may have cut the last one.
head -n "$((frames - 1))" "$WORK/killed-window.jsonl" >"$WORK/killed-window-whole.jsonl"
frames=$((frames - 1))
[ "$frames" -gt "$last_key" ] || fail "the window traced $frames frames, not past the last key at tick $last_key"
status=0
"$HEADLESS" --keys "$WORK/killed.rec" --frames "$frames" --trace "$WORK/killed-headless.jsonl" || status=$?
[ "$status" -eq 0 ] || fail "kalvex-headless replaying the killed recording: status $status"
same_trace "$WORK/killed-window-whole.jsonl" "$WORK/killed-headless.jsonl"
echo "ok: the killed game's recording (last key at tick $last_key) replays its $frames frames exactly"

# --- Time in the player's hands, recorded at double speed: the port's pause
# (the keys typed in it never reach the game), a quick save, a rewind, a
# quick load. The recording replays headless to the window's trace of the
# timeline kept. Then a replay of it is sought on, back and to its start and
# taken over: that recording replays to its window's trace too.
export XDG_DATA_HOME="$WORK/data"
rm -rf "$XDG_DATA_HOME"
# wait_ended: waits up to 10 s for the game to end, and checks its status.
wait_ended() {
  local deadline=$(($(now_ms) + 10000)) status=0
  while kill -0 "$game_pid" 2>/dev/null; do
    [ "$(now_ms)" -lt "$deadline" ] || fail "the game did not end after its closing key"
    sleep 0.05
  done
  wait "$game_pid" || status=$?
  game_pid=
  [ "$status" -eq 0 ] || fail "the game ended with status $status: $(cat "$WORK/$game.err")"
}
# replays_to RECORDING TRACE: kalvex-headless replays the recording to the trace.
replays_to() {
  local status=0
  "$HEADLESS" --keys "$1" --trace "$1.jsonl" || status=$?
  [ "$status" -eq 0 ] || fail "kalvex-headless replaying $(basename "$1"): status $status"
  same_trace "$2" "$1.jsonl"
}
start_game time --speed 2 --record "$WORK/time.rec" --trace "$WORK/time-window.jsonl"
leave_instructions "$WORK/time-window.jsonl" "$WORK/time.rec"
key_recorded "$WORK/time.rec" Left left
key Pause
sleep 0.3
key a b c
sleep 0.3
key Pause
key alt+s
until_file "$WORK/time.out" "^save state: " "the quick save"
key Up
sleep 0.4
key space
sleep 0.4
xdotool keydown --window "$win" alt+r
sleep 0.8
xdotool keyup --window "$win" alt+r
key Right
sleep 0.4
key alt+l
sleep 0.5
key_recorded "$WORK/time.rec" Down down
key_recorded "$WORK/time.rec" 0 0
sleep 0.3
key_recorded "$WORK/time.rec" n n
sleep 0.3
key_recorded "$WORK/time.rec" x x
wait_ended
grep -q '^# played at speed 2$' "$WORK/time.rec" || fail "the recording does not say its speed"
! grep -Eq '^[0-9]+ .*\b[abc]\b' "$WORK/time.rec" || fail "a key of the port's pause reached the game"
[ -s "$XDG_DATA_HOME/kalvex/saves/quick.kvx" ] || fail "no quick save"
replays_to "$WORK/time.rec" "$WORK/time-window.jsonl"
echo "ok: a game across a pause, a quick save, a rewind and a quick load replays to its $(wc -l <"$WORK/time-window.jsonl") frames"

start_game taken --replay "$WORK/time.rec" --record "$WORK/taken.rec" --trace "$WORK/taken-window.jsonl"
until_file "$WORK/taken-window.jsonl" '"frame":20,' "the replay's frame 20"
# 10 s on (the recording is 12 s long), back, slower, the start.
key Right
sleep 0.2
key Left
sleep 0.2
key Down
key Home
sleep 0.3
key alt+t
sleep 0.3
leave_instructions "$WORK/taken-window.jsonl" "$WORK/taken.rec"
key_recorded "$WORK/taken.rec" 0 0
sleep 0.3
key_recorded "$WORK/taken.rec" n n
sleep 0.3
key_recorded "$WORK/taken.rec" x x
wait_ended
replays_to "$WORK/taken.rec" "$WORK/taken-window.jsonl"
echo "ok: a replay sought through and taken over replays to its $(wc -l <"$WORK/taken-window.jsonl") frames"

echo "e2e_record: passed"
