#!/usr/bin/env bash
# End-to-end test of the clip key in a real window, on a virtual X server.
#
#   e2e_clip.sh KALVEX KALVEX_HEADLESS [WORKDIR]
#
# A game is played under --record with the window's frame log on; the clip
# key (Alt+C) saves a video of it into --screenshot-dir while play goes on. The
# clip must be a playable mp4 of at most 30 seconds whose frames are those of
# kalvex-headless making the same video from the recording, its last frame
# the runner's frame at the tick the window named; and while it was being
# made the window kept its frame period (the frame log's pictures 40, 50 or
# 100 ms apart).
# Exit status: 0 passed, 1 failed, 77 a tool is missing (skipped).
set -euo pipefail

KALVEX=${1:?usage: e2e_clip.sh KALVEX KALVEX_HEADLESS [WORKDIR]}
HEADLESS=${2:?usage: e2e_clip.sh KALVEX KALVEX_HEADLESS [WORKDIR]}

script_dir=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=e2e/common.sh
. "$script_dir/e2e/common.sh"
need_tools Xvfb xdotool ffmpeg ffprobe
use_work e2e-clip "${3:-}"
rm -rf "$WORK/clips" "$WORK"/*.rec "$WORK"/*.png "$WORK"/*.mp4 "$WORK/frames.log"
trap cleanup EXIT
start_xvfb 1600x1200

KALVEX_FRAME_LOG="$WORK/frames.log" env --default-signal=INT,TERM,HUP "$KALVEX" --scale 1 \
  --record "$WORK/game.rec" --screenshot-dir "$WORK/clips" </dev/null >"$WORK/game.out" 2>"$WORK/game.err" &
game_pid=$!
win=
deadline=$(($(now_ms) + 20000))
until [ -n "$win" ]; do
  kill -0 "$game_pid" 2>/dev/null || fail "the game ended before its window appeared: $(cat "$WORK/game.err")"
  [ "$(now_ms)" -lt "$deadline" ] || fail "no window within 20 s"
  win=$(xdotool search --onlyvisible --name '^KALVEX$' 2>/dev/null | tail -n 1) || true
  [ -n "$win" ] || sleep 0.05
done
xdotool windowfocus --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
key() { xdotool key --window "$win" "$@"; }

# Past the intro (6 s), into play, steering and firing; then the clip key.
sleep 7
key space
sleep 2
key Left
sleep 0.5
key space
sleep 0.5
logged=$(wc -l <"$WORK/frames.log")
key alt+c
# The clip is made at the lowest priority: on a busy machine, and in the
# sanitizer build, that can take a while.
deadline=$(($(now_ms) + 90000))
until grep -q '^clip: ' "$WORK/game.out"; do
  kill -0 "$game_pid" 2>/dev/null || fail "the game ended while the clip was made: $(cat "$WORK/game.err")"
  [ "$(now_ms)" -lt "$deadline" ] || fail "no clip within 90 s: $(cat "$WORK/game.err")"
  sleep 0.05
done
made=$(wc -l <"$WORK/frames.log")
sleep 0.5
kill -TERM "$game_pid"
status=0
wait "$game_pid" || status=$?
game_pid=
[ "$status" -eq 0 ] || fail "the game ended with status $status: $(cat "$WORK/game.err")"

# clip: 'PATH' (up to tick T)
line=$(grep '^clip: ' "$WORK/game.out")
clip=$(printf '%s\n' "$line" | sed -n "s/^clip: '\\(.*\\)' (up to tick \\([0-9]*\\))\$/\\1/p")
tick=$(printf '%s\n' "$line" | sed -n "s/^clip: '\\(.*\\)' (up to tick \\([0-9]*\\))\$/\\2/p")
if [ -z "$clip" ] || [ -z "$tick" ]; then fail "cannot read the clip's line: $line"; fi
case $(basename "$clip") in
  kalvex_[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]_[0-9][0-9]-[0-9][0-9]-[0-9][0-9].mp4) ;;
  *) fail "the clip is named $(basename "$clip")" ;;
esac
[ -s "$clip" ] || fail "no clip at $clip"
[ -z "$(find "$WORK/clips" -name '.*')" ] || fail "a temporary file is left in the clips' folder"
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$clip")
awk -v d="$duration" 'BEGIN { exit !(d > 1 && d <= 30.001) }' || fail "the clip lasts $duration s"

# The runner's video of the same recording, up to the same tick, has the
# same frames; the clip's last frame is the runner's shot of that tick (no
# pause was played, so the tick is the frame).
"$HEADLESS" --keys "$WORK/game.rec" --frames "$tick" --video-last 30 --video-threads 1 --video "$WORK/runner.mp4" \
  --shot "$tick" --out "$WORK" --no-progress
ffmpeg -v error -i "$clip" -f framemd5 - | grep -v '^#' >"$WORK/clip.md5"
ffmpeg -v error -i "$WORK/runner.mp4" -f framemd5 - | grep -v '^#' >"$WORK/runner.md5"
[ -s "$WORK/clip.md5" ] || fail "the clip decodes to no frames"
cmp -s "$WORK/clip.md5" "$WORK/runner.md5" || fail "the clip's frames are not the runner's video's"
ffmpeg -v error -i "$clip" -update 1 -y "$WORK/last.png"
shot=$(printf '%s/frame-%06d.png' "$WORK" "$tick")
psnr=$(ffmpeg -i "$WORK/last.png" -i "$shot" -lavfi \
  "[1:v]scale=1280:960:flags=neighbor,format=rgb24[b];[0:v]format=rgb24[a];[a][b]psnr" -f null - 2>&1 |
  sed -n 's/.* average:\([0-9.inf]*\).*/\1/p')
awk -v p="$psnr" 'BEGIN { exit !(p == "inf" || p + 0 >= 40) }' ||
  fail "the clip's last frame is not the shot of tick $tick (PSNR ${psnr:-?} dB)"

# The frame period while the clip was made: a frame ends at the wake of its
# 40 ms delay (40 ms after the wake before it; a flash's 100 ms), and its
# period is the time from the frame end before; it is due to be the time
# between their deadlines (40 ms on the instruction screen, 50 ms in play).
# The figures are reported; the test fails only when the window was held up
# by the clip, which takes seconds to make: frames late by 20 ms on average
# while it was made. A busy machine's late wakes stay far below that, and a
# pass must not hang on the machine's load (timings are the frame log's and
# the notes', as the benchmarks' are).
# periods FIRST LAST: the median and the mean of (period - due) in lines
# FIRST..LAST of the frame log, in ms, their count and how many were within
# 1 ms.
periods() {
  sed -n "$1,$2p" "$WORK/frames.log" | awk '
    $2 == "wake" {
      t = $3 + $4 / 1000
      if (pd != "" && $3 - pd > 39.5) {
        if (pt != "") print (t - pt) - ($3 - pdl)
        pt = t
        pdl = $3
      }
      pd = $3
    }' | awk '{ a = $1 < 0 ? -$1 : $1; print a, $1 }' | sort -n | awk '
    { abs[NR] = $1; sum += $2; if ($1 < 1) ok++ }
    END { if (NR) printf "%.3f %.3f %d %d\n", abs[int((NR + 1) / 2)], sum / NR, NR, ok; else print "99 99 0 0" }'
}
read -r before_median before_mean before_n before_ok < <(periods 1 "$logged")
read -r median mean n ok < <(periods "$((logged + 1))" "$made")
echo "frame periods before the clip key: median off by $before_median ms, mean $before_mean ms, $before_ok of $before_n within 1 ms"
echo "while the clip was made: median off by $median ms, mean $mean ms, $ok of $n within 1 ms"
awk -v a="$mean" -v n="$n" 'BEGIN { exit !(n == 0 || a <= 20) }' ||
  fail "the window was held up while the clip was made"
echo "PASS: e2e_clip"
