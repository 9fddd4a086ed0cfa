#!/usr/bin/env bash
# The Windows zip as a player gets it: CPack makes it from the build, it is
# unpacked into an empty folder and must hold exactly the files it ships, and
# its programs run in a fresh Wine prefix with nothing on the PATH: the
# headless program's trace equals the native one, and kalvex.exe answers
# --version.
#
#   zip_check.sh WINE CPACK_CONFIG NATIVE_HEADLESS [WORKDIR]
#
# Exit status: 0 passed, 1 failed, 77 the native build is missing (skipped).
set -euo pipefail

usage="usage: zip_check.sh WINE CPACK_CONFIG NATIVE_HEADLESS [WORKDIR]"
WINE=${1:?$usage}
CONFIG=${2:?$usage}
HEADLESS=${3:?$usage}
WORK=${4:-}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
if [ ! -x "$HEADLESS" ]; then
  echo "SKIP: no native build at $(dirname "$HEADLESS") (build the ci-release preset first)"
  exit 77
fi
if [ -z "$WORK" ]; then
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/kalvex-zip.XXXXXX")
  trap 'WINEPREFIX="$WORK/prefix" wineserver -k 2>/dev/null || true; rm -rf "$WORK"' EXIT
else
  # The prefix is large (700 MB): it goes with its server at the end.
  trap 'WINEPREFIX="$WORK/prefix" wineserver -k 2>/dev/null || true; rm -rf "$WORK/prefix"' EXIT
fi
rm -rf "${WORK:?}"/*
mkdir -p "$WORK/unpacked"

cpack --config "$CONFIG" -B "$WORK/package" >"$WORK/cpack.log" 2>&1 || fail "cpack: $(tail -5 "$WORK/cpack.log")"
zips=("$WORK"/package/kalvex-*-win64.zip)
[ -f "${zips[0]}" ] || fail "cpack made no kalvex-*-win64.zip: $(ls "$WORK/package")"
zip=${zips[0]}
(cd "$WORK/unpacked" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"
top=$(basename "$zip" .zip)
want="$top/LICENSE.txt
$top/QUIRKS.txt
$top/README.txt
$top/SDL2.dll
$top/kalvex-headless.exe
$top/kalvex.exe
$top/licenses/CLI11.txt
$top/licenses/SDL2.txt
$top/licenses/libpng.txt
$top/licenses/toml++.txt
$top/licenses/zlib.txt"
got=$(cd "$WORK/unpacked" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$got" = "$want" ] || fail "the zip holds:
$got
instead of:
$want"
echo "zip: $(basename "$zip"), $(stat -c %s "$zip") bytes"

# A prefix of its own, made by this first start, and no PATH of Wine's but
# its own: the programs must find all they need beside them.
export WINEPREFIX="$WORK/prefix" WINEDEBUG=-all
unset WINEPATH
dir="$WORK/unpacked/$top"
version=$(cd "$WORK" && "$WINE" "$dir/kalvex.exe" --version 2>"$WORK/version.err" | tr -d '\r') ||
  fail "kalvex.exe --version: $(cat "$WORK/version.err")"
[[ $version == "kalvex "* ]] || fail "kalvex.exe --version printed: $version"
printf '151 space\n200 left\n230 space space\n300 enter\n320 esc\n400 up\n' >"$WORK/keys.txt"
args=(--seed 5 --frames 3000 --mode ega --trace-stars --keys "$WORK/keys.txt" --trace -)
"$HEADLESS" "${args[@]}" >"$WORK/native.jsonl" || fail "the native run failed"
(cd "$WORK" && "$WINE" "$dir/kalvex-headless.exe" "${args[@]}" >"$WORK/windows.jsonl" 2>"$WORK/windows.err") ||
  fail "kalvex-headless.exe from the zip failed: $(cat "$WORK/windows.err")"
cmp "$WORK/native.jsonl" "$WORK/windows.jsonl" || fail "the zip's kalvex-headless.exe traces differently"
echo "PASS: the zip's programs run on their own; $(wc -l <"$WORK/native.jsonl") trace lines identical"
