#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole suite: the Release
# build (unit tests, game-flow scripts, the end-to-end test in a real window)
# and the sanitizer build (unit tests and a long headless soak), warnings as
# errors; then the clang Debug build, warnings as errors, with the quick tests
# (the soak and the window tests are left out there: GCC's builds run them);
# then, when clang can link them, each libFuzzer target for a short fixed time
# (KALVEX_FUZZ_SECONDS, 20) from the seed corpus in fuzz/corpus; then the
# WebAssembly build, checked against the native one and in a browser; then the
# Windows build, cross-compiled, its tests under Wine, checked against the
# native one, in a window and as the zip.
set -euo pipefail
cd "$(dirname "$0")"
. tools/setup.sh
kalvex_setup test
jobs=$(nproc 2>/dev/null || echo 2)
# Twice as many tests as cores at once: the window's tests spend most of
# their time waiting on the game's real-time clock, not computing.
test_jobs=$((jobs * 2))

# The Windows build's libraries (cross-built once, then cached in
# build/windows-deps) and a fresh Wine prefix for this run (Wine's first
# start in a prefix is slow, each later one quick) are made in the
# background at the lowest priority while the native builds run: that work
# waits mostly on downloads and one-threaded configure steps, and the native
# tests leave cores idle while they wait on the game's clock.
export WINEPREFIX="$PWD/build/windows-wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p build
windows_prep_log=build/windows-prep.log
# A session of its own, so that it can be ended as a whole; the kernel may
# share the processor between sessions first, so the session's own priority
# is lowered too, where it has one.
# shellcheck disable=SC2016  # expanded by the shell in the background
setsid nice -n 19 bash -c '{ echo 19 >/proc/self/autogroup; } 2>/dev/null || true
  . tools/setup.sh && kalvex_windows_deps && rm -rf "$WINEPREFIX" &&
  { wineboot -i >/dev/null 2>&1; wineserver -w; }' </dev/null >"$windows_prep_log" 2>&1 &
windows_prep=$!
# Whatever of it or of Wine still runs at the end is ended.
trap 'kill -- -"$windows_prep" 2>/dev/null || true; wineserver -k 2>/dev/null || true' EXIT

for preset in ci-release ci-asan; do
  echo "== $preset (at ${SECONDS} s)"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$test_jobs"
done

echo "== ci-clang (at ${SECONDS} s)"
cmake --preset ci-clang >/dev/null
cmake --build --preset ci-clang -j "$jobs"
ctest --preset ci-clang -j "$jobs" -LE "soak|window"

if kalvex_links_fuzzer; then
  echo "== fuzz (at ${SECONDS} s)"
  cmake --preset fuzz -DKALVEX_FUZZ_SECONDS="${KALVEX_FUZZ_SECONDS:-20}" >/dev/null
  cmake --build --preset fuzz -j "$jobs"
  ctest --preset fuzz -j "$jobs"
else
  echo "== fuzz: skipped (clang++ cannot link a libFuzzer target here)"
fi

# The WebAssembly build: its kalvex-headless against the native one, and the
# page in a headless browser.
echo "== web (at ${SECONDS} s)"
cmake --preset web >/dev/null
cmake --build --preset web -j "$jobs"
ctest --preset web -j "$jobs"

# The Windows build, once its libraries and Wine prefix are made. Wine's
# server keeps its default lifetime: a server kept up for good keeps Wine's
# own service processes up too, and they hold the output pipe of the first
# Wine program that started them, so the build waits on the icon tool's
# pipe for ever.
echo "== windows (at ${SECONDS} s)"
if ! wait "$windows_prep"; then
  cat "$windows_prep_log" >&2
  echo "test.sh: the Windows build's libraries or its Wine prefix could not be made" >&2
  exit 1
fi
cat "$windows_prep_log"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
ctest --preset windows -j "$test_jobs"
echo "== all passed in ${SECONDS} s"
