#!/usr/bin/env bash
# Every test that docs/QUIRKS.md names as pinning a quirk exists, so that a
# renamed or dropped test cannot leave a quirk unpinned unnoticed.
#
#   tests/quirk_tests.sh path/to/kalvex_tests path/to/QUIRKS.md [EMULATOR]
#
# EMULATOR (wine, for the Windows build) runs the test program.
set -eu
tests=${1:?usage: quirk_tests.sh TESTS QUIRKS.md [EMULATOR]}
quirks=${2:?usage: quirk_tests.sh TESTS QUIRKS.md [EMULATOR]}
run=("$tests")
[ -z "${3:-}" ] || run=("$3" "$tests")

known=$("${run[@]}" --gtest_list_tests | tr -d '\r' | awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }')
# The names in back quotes that look like Suite.Test (the back quotes are
# literal characters here, not command substitution).
# shellcheck disable=SC2016
named=$(grep -o '[`][A-Z][A-Za-z0-9]*[.][A-Z][A-Za-z0-9]*[`]' "$quirks" | tr -d '`' | sort -u)
[ -n "$named" ] || { echo "quirk_tests: $quirks names no test" >&2; exit 1; }
missing=0
for name in $named; do
  if ! grep -qxF "$name" <<<"$known"; then
    echo "quirk_tests: $quirks names $name, which is no test" >&2
    missing=1
  fi
done
exit $missing
