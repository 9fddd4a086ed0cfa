#!/usr/bin/env bash
# The sine and cosine of the native build and of the WebAssembly build under
# node agree bit for bit over every 61st float of the game's range (some 10
# million arguments); TRIG_STRIDE=1 checks every one.
#
#   trig.sh NATIVE_TRIG_DIGEST WASM_TRIG_DIGEST_JS [NODE]
set -u
native=$1 wasm=$2 node=${3:-node}
stride=${TRIG_STRIDE:-61}
[ -x "$native" ] || { echo "trig: no native build at $native (build the ci-release preset first)"; exit 77; }
a=$("$native" "$stride") || exit 1
b=$("$node" "$wasm" "$stride") || exit 1
echo "trig: native $a, WebAssembly $b"
[ "$a" = "$b" ]
