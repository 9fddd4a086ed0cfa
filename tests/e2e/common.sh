# shellcheck shell=bash
# What the end-to-end tests in a real window share; sourced by them first.
# They set `trap cleanup EXIT` themselves.

# need_tools TOOL...: ends the test as skipped (77) when a tool is missing.
need_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIP: $tool is not installed"
      exit 77
    fi
  done
}

# use_work NAME [DIR]: WORK is DIR, or a fresh temporary folder when DIR is
# empty; made if missing. The programs' settings and state folders are in
# it, so that no settings file of the user's changes a test and no test
# leaves the user a remembered window.
use_work() {
  WORK=${2:-}
  if [ -z "$WORK" ]; then
    WORK=$(mktemp -d "${TMPDIR:-/tmp}/kalvex-$1.XXXXXX")
  fi
  mkdir -p "$WORK"
  export XDG_CONFIG_HOME="$WORK/config" XDG_STATE_HOME="$WORK/state"
  rm -rf "$XDG_CONFIG_HOME" "$XDG_STATE_HOME"
}

# Under LeakSanitizer, ignore what system libraries keep until exit.
e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$e2e_dir/lsan.supp"

xvfb_pid=
game_pid=
# cleanup: kills the game and the X server (resumed first, in case a test
# stopped it) and waits for them.
cleanup() {
  if [ -n "$game_pid" ]; then kill -KILL "$game_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill -CONT "$xvfb_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill -TERM "$xvfb_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
now_ms() { date +%s%3N; }

# start_xvfb: starts Xvfb on a display number that no other server uses, a
# random one from a high range whose lock file is absent, tried again with
# another number if the server cannot take it. The server writes the number
# to fd 3 once it accepts connections. -noreset: a server that resets when its
# last client leaves drops the connections that arrive meanwhile, such as the
# next start of the program. The screen is WxH (default 1600x1200). Sets
# xvfb_pid and exports DISPLAY.
start_xvfb() {
  local size=${1:-1600x1200}
  local display='' n deadline
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    n=$((100 + RANDOM % 800))
    if [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; then continue; fi
    : >"$WORK/display"
    Xvfb ":$n" -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$WORK/display" \
      >"$WORK/xvfb.log" 2>&1 &
    xvfb_pid=$!
    deadline=$(($(now_ms) + 20000))
    while [ ! -s "$WORK/display" ] && kill -0 "$xvfb_pid" 2>/dev/null; do
      [ "$(now_ms)" -lt "$deadline" ] || fail "Xvfb :$n did not become ready within 20 s"
      sleep 0.05
    done
    if [ -s "$WORK/display" ]; then
      display=$n
      break
    fi
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
  done
  [ -n "$display" ] || fail "could not start Xvfb: $(cat "$WORK/xvfb.log")"
  export DISPLAY=":$display"
  unset WAYLAND_DISPLAY SDL_VIDEODRIVER
}

# wait_for_window: sets win once the window of the game started as game_pid
# is there (20 s at most).
wait_for_window() {
  local deadline=$(($(now_ms) + 20000))
  win=
  while [ -z "$win" ]; do
    kill -0 "$game_pid" 2>/dev/null || fail "the program ended before its window appeared"
    [ "$(now_ms)" -lt "$deadline" ] || fail "no window titled KALVEX within 20 s"
    win=$(xdotool search --onlyvisible --name '^KALVEX$' 2>/dev/null | tail -n 1) || true
    [ -n "$win" ] || sleep 0.05
  done
}
