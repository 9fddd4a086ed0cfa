# shellcheck shell=bash
# Shared set-up of play.sh and test.sh: finds the build tools and libraries,
# and installs what is missing with apt-get (after an update), through sudo
# when not root. Sourced, not run.

# Each need: "package|how to find it", where the test is a command name or a
# header/file path.
KALVEX_PLAY_NEEDS=(
  "g++|cmd:g++"
  "cmake|cmd:cmake"
  "ninja-build|cmd:ninja"
  "libsdl2-dev|file:/usr/include/SDL2/SDL.h"
  "libpng-dev|file:/usr/include/png.h"
  "libcli11-dev|file:/usr/include/CLI/CLI.hpp"
)
KALVEX_TEST_NEEDS=(
  "libgtest-dev|file:/usr/include/gtest/gtest.h"
  "libbenchmark-dev|file:/usr/include/benchmark/benchmark.h"
  "xvfb|cmd:Xvfb"
  "xdotool|cmd:xdotool"
  "libx11-dev|file:/usr/include/X11/Xlib.h"
  "x11-apps|cmd:xwd"
  "x11-xkb-utils|cmd:xkbcomp"
  "xkb-data|file:/usr/share/X11/xkb/rules/evdev"
  "clang|cmd:clang++"
  "nlohmann-json3-dev|file:/usr/include/nlohmann/json.hpp"
  # the install and package check (tests/install_check.sh)
  "desktop-file-utils|cmd:desktop-file-validate"
  "appstream|cmd:appstreamcli"
  "mandoc|cmd:mandoc"
  "dpkg-dev|cmd:dpkg-shlibdeps"
  "lintian|cmd:lintian"
  "file|cmd:file"
)

kalvex_have() {
  local test=$1
  case $test in
    cmd:*) command -v "${test#cmd:}" >/dev/null 2>&1 ;;
    file:*) [ -e "${test#file:}" ] ;;
  esac
}

# kalvex_missing NEED... prints the packages whose test fails.
kalvex_missing() {
  local need
  for need in "$@"; do
    kalvex_have "${need#*|}" || printf '%s\n' "${need%%|*}"
  done
}

# kalvex_setup play|test
kalvex_setup() {
  local needs=("${KALVEX_PLAY_NEEDS[@]}")
  [ "$1" = test ] && needs+=("${KALVEX_TEST_NEEDS[@]}")
  local missing
  missing=$(kalvex_missing "${needs[@]}" | paste -sd ' ' -)
  [ -z "${missing// /}" ] && return 0

  if command -v apt-get >/dev/null 2>&1; then
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
      if command -v sudo >/dev/null 2>&1; then
        sudo=(sudo)
      else
        echo "setup: missing packages: $missing; run this as root or install sudo" >&2
        return 1
      fi
    fi
    echo "setup: installing $missing"
    # shellcheck disable=SC2086
    if ! { "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
      "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing; }; then
      echo "setup: apt-get could not install: $missing" >&2
      return 1
    fi
  else
    echo "setup: no apt-get here; please install these packages (Debian names): $missing" >&2
  fi

  missing=$(kalvex_missing "${needs[@]}" | paste -sd ' ' -)
  if [ -n "${missing// /}" ]; then
    echo "setup: still missing: $missing" >&2
    return 1
  fi
}
