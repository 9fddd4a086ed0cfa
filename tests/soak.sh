#!/usr/bin/env bash
# Soak test of the headless runner: long, chaotic, scripted games.
#
#   tests/soak.sh [--ticks N] [--jobs J] path/to/kalvex-headless
#
# Builds a deterministic key script (arrows, space, pauses, 0 to end a game,
# y/Y at the prompts, random key codes, bursts that overflow the 15-key
# buffer, long quiet stretches) for each of a few seeds and plays them, N
# ticks in all (600000 unless given), shared evenly, the runs alternating
# between the 640 x 350 and the 640 x 480 screen, J runs at a time (2). Every
# run must end by itself in time with status 0 and nothing on standard error:
# a sanitizer build stops at its first report with a non-zero status. A
# shorter traced run then checks that the game state stays in its ranges, and
# a last run answers n at the prompt and must leave the program on its own.
#
# A long soak on demand, in the sanitizer build:
#   tests/soak.sh --ticks 10000000 build/asan/kalvex-headless
#
# Environment: SOAK_TICKS (N), SOAK_TRACE_TICKS (4000), SOAK_TIMEOUT (seconds
# a long run may take; 300 plus one for every 2000 of its ticks), SOAK_SEEDS
# ("1 7 4242 31337").
set -u

usage() {
  echo "usage: soak.sh [--ticks N] [--jobs J] path/to/kalvex-headless" >&2
  exit 2
}
total=${SOAK_TICKS:-600000}
jobs=2
while [ $# -gt 1 ]; do
  case $1 in
    --ticks) total=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    *) usage ;;
  esac
done
[ $# -eq 1 ] || usage
runner=$1
case $total in '' | *[!0-9]*) usage ;; esac
case $jobs in '' | *[!0-9]* | 0) usage ;; esac
seeds=${SOAK_SEEDS:-1 7 4242 31337}
read -r -a seed_list <<<"$seeds"
[ "${#seed_list[@]}" -gt 0 ] || usage
ticks=$(((total + ${#seed_list[@]} - 1) / ${#seed_list[@]}))
trace_ticks=${SOAK_TRACE_TICKS:-4000}
limit=${SOAK_TIMEOUT:-$((300 + ticks / 2000))}

[ -x "$runner" ] || { echo "soak: $runner is not an executable" >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/kalvex-soak.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "soak: FAIL: $*" >&2
  failures=$((failures + 1))
}
began=$(date +%s)

# make_script SEED TICKS: the key script on standard output. Its own
# generator (Park-Miller, exact in awk's doubles) makes the script the same
# with every awk. n and N are never typed: they would end the program at a
# prompt.
make_script() {
  awk -v seed="$1" -v end="$2" '
    function rnd(n) { state = (state * 16807) % 2147483647; return int(state / 2147483647 * n) }
    function code() {
      do c = 1 + rnd(255); while (c == 110 || c == 78)
      return "code:" c
    }
    function arrow() { return dirs[rnd(4)] }
    BEGIN {
      state = seed % 2147483646 + 1
      split("left right up down", d, " ")
      for (k = 0; k < 4; ++k) dirs[k] = d[k + 1]
      print "# kalvex soak script, seed " seed
      print "151 space"
      t = 160
      while (t < end) {
        r = rnd(100)
        if (r < 28) {                   # steer
          print t, arrow(); t += 1 + rnd(40)
        } else if (r < 45) {            # fire
          print t, "space"; t += 1 + rnd(20)
        } else if (r < 49) {            # pause, then resume with some key
          print t, "enter"; t += 1 + rnd(30)
          print t, (rnd(2) ? "esc" : code()); t += 1 + rnd(10)
        } else if (r < 52) {            # end the game, answer, start again
          print t, "0"; t += 5 + rnd(60)
          print t, (rnd(2) ? "y" : "Y"); t += 5 + rnd(40)
          print t, (rnd(2) ? "space" : arrow()); t += 1 + rnd(20)
        } else if (r < 62) {            # any key code at all
          print t, code(); t += 1 + rnd(30)
        } else if (r < 66) {            # a burst that overflows the buffer
          line = t
          n = 16 + rnd(15)
          for (k = 0; k < n; ++k) line = line " " (rnd(3) ? code() : arrow())
          print line; t += 1 + rnd(10)
        } else if (r < 68) {            # a long quiet stretch
          t += 200 + rnd(1000)
        } else if (r < 82) {            # answer a prompt that may be showing
          print t, (rnd(2) ? "y" : "Y"); t += 1 + rnd(50)
        } else {                        # several keys in one tick
          print t, arrow(), "space", code(); t += 1 + rnd(25)
        }
      }
    }'
}

# run NAME TIMEOUT ARGS...: one run of the runner; its status, standard error
# and time go to $work/NAME.{status,err,time}.
run() {
  local name=$1 secs=$2
  shift 2
  local t0 t1
  t0=$(date +%s)
  timeout "$secs" "$runner" "$@" >"$work/$name.out" 2>"$work/$name.err"
  echo $? >"$work/$name.status"
  t1=$(date +%s)
  echo $((t1 - t0)) >"$work/$name.time"
}

# check NAME: status 0 and a silent standard error.
check() {
  local name=$1 status
  status=$(cat "$work/$name.status")
  if [ "$status" = 124 ]; then
    fail "$name: still running after ${limit}s"
  elif [ "$status" != 0 ]; then
    fail "$name: exit status $status"
  fi
  if [ -s "$work/$name.err" ]; then
    fail "$name: standard error:"
    head -n 40 "$work/$name.err" >&2
  fi
}

# ---- Long runs, J at a time ------------------------------------------------
echo "soak: runner $runner"
echo "soak: $ticks ticks for each of the seeds $seeds, $jobs at a time, modes alternating"
names=()
index=0
pids=()
for seed in $seeds; do
  make_script "$seed" "$ticks" >"$work/keys-$seed.txt"
  mode=vga
  if [ $((index % 2)) = 0 ]; then mode=ega; fi
  index=$((index + 1))
  name="long-$seed-$mode"
  names+=("$name")
  echo "soak: $name: $(grep -vc '^#' "$work/keys-$seed.txt") script lines"
  run "$name" "$limit" --seed "$seed" --mode "$mode" --keys "$work/keys-$seed.txt" --frames "$ticks" &
  pids+=($!)
  if [ "${#pids[@]}" -ge "$jobs" ]; then
    wait "${pids[0]}"
    pids=("${pids[@]:1}")
  fi
done
wait
for name in "${names[@]}"; do
  check "$name"
  echo "soak: $name: status $(cat "$work/$name.status"), $(cat "$work/$name.time")s"
done

# ---- A traced run: the state stays in its ranges ---------------------------
read -r tseed _ <<<"$seeds"
run traced "$limit" --seed "$tseed" --keys "$work/keys-$tseed.txt" --frames "$trace_ticks" \
  --trace "$work/trace.jsonl" --trace-stars
check traced
lines=$(wc -l <"$work/trace.jsonl")
echo "soak: traced: seed $tseed, $trace_ticks ticks, $lines frames, $(cat "$work/traced.time")s"
[ "$lines" -gt 0 ] || fail "traced: no trace"
if grep -qE 'null|nan|inf' "$work/trace.jsonl"; then
  fail "traced: a null or non-finite number in the trace"
fi
awk '
  function num(key,   s) {
    if (!match($0, "\"" key "\":-?[0-9.e+-]+")) { bad("no " key); return 0 }
    s = substr($0, RSTART, RLENGTH); sub(/^"[a-z]+":/, "", s); return s + 0
  }
  function list(key, out,   s) {
    if (!match($0, "\"" key "\":\\[[^]]*\\]")) { bad("no " key); return 0 }
    s = substr($0, RSTART, RLENGTH); sub(/^"[a-z]+":\[/, "", s); sub(/\]$/, "", s)
    return split(s, out, ",")
  }
  function bad(what) {
    if (errors++ < 20) printf "soak: frame %d: %s\n", frame, what > "/dev/stderr"
  }
  {
    frame = num("frame"); liv = num("liv"); kill = num("kill"); start = num("start")
    level = num("level"); skott = num("skott"); ballh = num("ballh")
    # -2: a blue saucer and an attacker took the last two ships in one frame.
    if (liv < -2 || liv > 10) bad("liv " liv)
    if (skott < 0 || skott > 10) bad("skott " skott)
    if (kill < 0 || kill > 3) bad("kill " kill)
    if (start < 0 || start > 29) bad("start " start)
    if ((kill == 0 || kill == 2) && level < 2) bad("level " level " in play")
    if (kill == 3 && level != -1 && level < 5) bad("level " level " after the game")
    if (ballh < -2.0199986 || ballh > 2.0199988) bad("ballh " ballh)
    # Before the first game every slot is still zero.
    if (kill != 1) {
      n = list("farg", farg)
      for (k = 1; k <= n; ++k) if (farg[k] < 9 || farg[k] > 14) bad("farg " farg[k])
      n = list("stor", stor)
      for (k = 1; k <= n; ++k) if (stor[k] != 0 && stor[k] < 1) bad("stor " stor[k])
    }
    if (!match($0, /"star":\[\[.*\]\]/)) { bad("no star"); next }
    s = substr($0, RSTART + 9, RLENGTH - 11)
    n = split(s, rows, /\],\[/)
    if (n != 200) bad(n " stars")
    for (k = 1; k <= n; ++k) {
      split(rows[k], f, ",")
      if (f[3] + 0 < 0) bad("star " (k - 1) " age " f[3])
    }
  }
  END { if (errors) { printf "soak: %d values out of range\n", errors > "/dev/stderr"; exit 1 } }
' "$work/trace.jsonl" || fail "traced: state out of range"

# ---- The program ends at n and the closing screen's key ----------------------
# Whatever the state at tick 3000 (instruction screen, play, pause, prompt),
# space, 0 and 0 reach the prompt.
{
  make_script "$tseed" 2900 | awk '$1 < 2900'
  echo "3000 space"
  echo "3100 0"
  echo "3200 0"
  echo "3300 n"
  echo "3400 space"
} >"$work/keys-end.txt"
run ending "$limit" --seed "$tseed" --keys "$work/keys-end.txt" --frames 100000 --trace "$work/end.jsonl"
check ending
last=$(tail -n 1 "$work/end.jsonl" | sed 's/^{"frame":[0-9]*,"tick":\([0-9]*\).*/\1/')
echo "soak: ending: the program left at tick $last, $(cat "$work/ending.time")s"
if ! [ "$last" -ge 3300 ] 2>/dev/null || [ "$last" -ge 100000 ]; then
  fail "ending: the program did not end by itself after the closing screen (last tick $last)"
fi

took=$(($(date +%s) - began))
echo "soak: $((ticks * ${#seed_list[@]})) ticks in the long runs"
if [ "$failures" -gt 0 ]; then
  echo "soak: $failures failure(s) in ${took}s" >&2
  exit 1
fi
echo "soak: passed in ${took}s"
