#!/usr/bin/env bash
# End-to-end test of the window's files on every way out, on a virtual X
# server: the window destroyed from outside, an end signal while the X
# server is stopped (the watchdog), a trace pipe that nobody reads or that
# is closed, and the X server killed during the game and just after the
# window opened.
#
#   e2e_files.sh KALVEX KALVEX_HEADLESS [WORKDIR]
#
# Each run plays under --record and --trace. Where the game could end well,
# the recording has its end line, the trace only whole lines, and
# kalvex-headless replaying the recording gives the window's trace line for
# line; where a file could not be completed, the program says so in one line
# and ends with status 3.
# Exit status: 0 passed, 1 failed, 77 a tool is missing (skipped).
set -euo pipefail

KALVEX=${1:?usage: e2e_files.sh KALVEX KALVEX_HEADLESS [WORKDIR]}
HEADLESS=${2:?usage: e2e_files.sh KALVEX KALVEX_HEADLESS [WORKDIR]}

script_dir=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=e2e/common.sh
. "$script_dir/e2e/common.sh"
need_tools Xvfb xdotool
# The checks read standard error whole: no list of the leak checker's
# suppressions in it.
export LSAN_OPTIONS="$LSAN_OPTIONS:print_suppressions=0"
use_work e2e-files "${3:-}"
rm -f "$WORK"/*.rec "$WORK"/*.jsonl "$WORK"/*.err "$WORK"/fifo
trap cleanup EXIT
start_xvfb 1600x1200

# start_game NAME ARGS...: starts the program under --record NAME.rec (its
# standard error in NAME.err) with ARGS, and waits for its window.
start_game() {
  game=$1
  shift
  env --default-signal=INT,TERM,HUP "$KALVEX" --record "$WORK/$game.rec" "$@" \
    </dev/null >/dev/null 2>"$WORK/$game.err" &
  game_pid=$!
  local deadline=$(($(now_ms) + 20000)) win=
  while [ -z "$win" ]; do
    kill -0 "$game_pid" 2>/dev/null || fail "$game: ended before its window appeared: $(cat "$WORK/$game.err")"
    [ "$(now_ms)" -lt "$deadline" ] || fail "$game: no window within 20 s"
    win=$(xdotool search --onlyvisible --name '^KALVEX$' 2>/dev/null | tail -n 1) || true
  done
  game_win=$win
}
# until_lines FILE N: waits up to 20 s for FILE to hold N lines.
until_lines() {
  local deadline=$(($(now_ms) + 20000))
  local n
  until n=$(grep -c '' "$1" 2>/dev/null) || true; [ "${n:-0}" -ge "$2" ]; do
    [ "$(now_ms)" -lt "$deadline" ] || fail "$game: $1 did not reach $2 lines"
    sleep 0.05
  done
}
# ended STATUS: waits (10 s at most) for the game and checks its status.
ended() {
  local deadline=$(($(now_ms) + 10000)) status=0
  while kill -0 "$game_pid" 2>/dev/null; do
    [ "$(now_ms)" -lt "$deadline" ] || fail "$game: did not end"
    sleep 0.02
  done
  wait "$game_pid" || status=$?
  game_pid=
  [ "$status" -eq "$1" ] || fail "$game: status $status, not $1: $(cat "$WORK/$game.err")"
}
# complete NAME: the recording has its end line, the trace only whole lines,
# and the headless replay of the recording is the window's trace.
complete() {
  tail -n 1 "$WORK/$1.rec" | grep -Eq '^end [0-9]+$' || fail "$1: the recording has no end line"
  [ -s "$WORK/$1.jsonl" ] || fail "$1: the trace is empty"
  [ "$(tail -c 1 "$WORK/$1.jsonl" | od -An -c | tr -d ' ')" = '\n' ] || fail "$1: the trace ends inside a line"
  "$HEADLESS" --keys "$WORK/$1.rec" --trace "$WORK/$1-headless.jsonl" || fail "$1: the replay failed"
  cmp -s "$WORK/$1.jsonl" "$WORK/$1-headless.jsonl" ||
    fail "$1: the replay differs from the window's trace ($(wc -l <"$WORK/$1.jsonl") and $(wc -l <"$WORK/$1-headless.jsonl") lines)"
  echo "ok: $1: $(tail -n 1 "$WORK/$1.rec"), $(wc -l <"$WORK/$1.jsonl") whole trace lines, replayed exactly"
}

# --- The window destroyed from outside: a close, status 0.
start_game windowclose --trace "$WORK/windowclose.jsonl"
until_lines "$WORK/windowclose.jsonl" 30
xdotool windowclose "$game_win"
ended 0
[ ! -s "$WORK/windowclose.err" ] || fail "windowclose: said $(cat "$WORK/windowclose.err")"
complete windowclose

# --- SIGTERM while the X server is stopped: the watchdog ends the game half
# a second later, the files completed first.
start_game stopped --trace "$WORK/stopped.jsonl"
until_lines "$WORK/stopped.jsonl" 30
kill -STOP "$xvfb_pid"
sleep 0.3
kill -TERM "$game_pid"
ended 0
kill -CONT "$xvfb_pid"
complete stopped

# --- A trace pipe nobody reads: the game blocks writing it; after SIGTERM the
# watchdog ends it, the recording completed, the trace said to be incomplete.
mkfifo "$WORK/fifo"
exec 7<>"$WORK/fifo"
start_game blocked --trace "$WORK/fifo"
sleep 4
kill -TERM "$game_pid"
ended 3
exec 7<&-
tail -n 1 "$WORK/blocked.rec" | grep -Eq '^end [0-9]+$' || fail "blocked: the recording has no end line"
grep -q "^kalvex: --trace: '$WORK/fifo' is incomplete" "$WORK/blocked.err" ||
  fail "blocked: standard error was: $(cat "$WORK/blocked.err")"
[ "$(grep -c '' "$WORK/blocked.err")" -eq 1 ] || fail "blocked: more than one line: $(cat "$WORK/blocked.err")"
echo "ok: a blocked trace pipe and SIGTERM: status 3, $(cat "$WORK/blocked.err")"

# --- A trace pipe whose reader goes: a failed write, status 3, one line.
status_file="$WORK/closed.status"
(
  status=0
  env --default-signal=INT,TERM,HUP "$KALVEX" --record "$WORK/closed.rec" --trace - </dev/null \
    2>"$WORK/closed.err" || status=$?
  echo "$status" >"$status_file"
) | head -c 20000 >/dev/null
[ "$(cat "$status_file")" -eq 3 ] || fail "closed pipe: status $(cat "$status_file"): $(cat "$WORK/closed.err")"
[ "$(cat "$WORK/closed.err")" = "kalvex: --trace: cannot write standard output: Broken pipe; the trace is incomplete" ] ||
  fail "closed pipe: standard error was: $(cat "$WORK/closed.err")"
tail -n 1 "$WORK/closed.rec" | grep -Eq '^end [0-9]+$' || fail "closed pipe: the recording has no end line"
echo "ok: a closed trace pipe: status 3, $(cat "$WORK/closed.err")"

# --- The X server killed during the game: one line, status 0, the files
# complete.
start_game lost --trace "$WORK/lost.jsonl"
until_lines "$WORK/lost.jsonl" 30
kill -KILL "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=
ended 0
[ "$(cat "$WORK/lost.err")" = "$(basename "$KALVEX"): lost the connection to the display" ] ||
  fail "lost: standard error was: $(cat "$WORK/lost.err")"
complete lost

# --- The X server killed as soon as the window is there: a game that showed
# no frame leaves no files, one that did leaves them complete.
start_xvfb 1600x1200
start_game early --trace "$WORK/early.jsonl"
kill -KILL "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=
ended 0
if [ -e "$WORK/early.rec" ] || [ -e "$WORK/early.jsonl" ]; then
  complete early
else
  echo "ok: early: the X server lost before the first frame, no files left"
fi

echo "e2e_files: passed"
