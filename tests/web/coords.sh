#!/usr/bin/env bash
# The native build and the WebAssembly build under node turn doubles into
# screen coordinates alike: coord over every 509th float and the values
# around each limit, and the pixel putpixel draws (or none) for each pair of
# limit values, NaN and the infinities included.
#
#   coords.sh NATIVE_COORD_DIGEST WASM_COORD_DIGEST_JS [NODE]
set -u
native=$1 wasm=$2 node=${3:-node}
[ -x "$native" ] || { echo "coords: no native build at $native (build the ci-release preset first)"; exit 77; }
a=$("$native") || exit 1
b=$("$node" "$wasm") || exit 1
echo "coords: native $a, WebAssembly $b"
[ "$a" = "$b" ]
