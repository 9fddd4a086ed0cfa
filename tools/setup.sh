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
  # the settings file
  "libtomlplusplus-dev|file:/usr/include/toml++/toml.h"
  # the window's fullscreen without a window manager asks the X server
  "libx11-dev|file:/usr/include/X11/Xlib.h"
  # videos: the FFmpeg libraries, found through pkg-config
  "pkgconf|cmd:pkg-config"
  "libavcodec-dev|pc:libavcodec"
  "libavformat-dev|pc:libavformat"
  "libavutil-dev|pc:libavutil"
)
KALVEX_TEST_NEEDS=(
  "libgtest-dev|file:/usr/include/gtest/gtest.h"
  "libbenchmark-dev|file:/usr/include/benchmark/benchmark.h"
  "xvfb|cmd:Xvfb"
  "xdotool|cmd:xdotool"
  "x11-apps|cmd:xwd"
  "x11-xkb-utils|cmd:xkbcomp"
  "xkb-data|file:/usr/share/X11/xkb/rules/evdev"
  "clang|cmd:clang++"
  "nlohmann-json3-dev|file:/usr/include/nlohmann/json.hpp"
  # the video tests decode what was written
  "ffmpeg|cmd:ffprobe"
  # the install and package check (tests/install_check.sh)
  "desktop-file-utils|cmd:desktop-file-validate"
  "appstream|cmd:appstreamcli"
  "mandoc|cmd:mandoc"
  "dpkg-dev|cmd:dpkg-shlibdeps"
  "lintian|cmd:lintian"
  "file|cmd:file"
)
# The web version (./play.sh --web builds and serves it; the tests need it
# too), and what its tests drive it with.
KALVEX_WEB_NEEDS=(
  "emscripten|cmd:emcc"
  "nodejs|cmd:node"
  "python3|file:/usr/bin/python3"
)
# The Windows build and its tests: the cross compiler, Wine to run what it
# builds, and what fetching and unpacking Debian's source packages of the
# cross-built libraries takes (packaging/windows/cross_deps.sh).
KALVEX_WINDOWS_NEEDS=(
  "g++-mingw-w64-x86-64-posix|cmd:x86_64-w64-mingw32-g++-posix"
  "wine|cmd:wine"
  "wine64|file:/usr/lib/wine/wine64"
  "googletest|file:/usr/src/googletest/CMakeLists.txt"
  "xz-utils|cmd:xz"
  "bzip2|cmd:bzip2"
)
KALVEX_WEB_TEST_NEEDS=(
  "chromium|cmd:chromium"
  "chromium-driver|cmd:chromedriver"
  "python3-selenium|file:/usr/lib/python3/dist-packages/selenium/__init__.py"
)

kalvex_have() {
  local test=$1
  case $test in
    cmd:*) command -v "${test#cmd:}" >/dev/null 2>&1 ;;
    file:*) [ -e "${test#file:}" ] ;;
    pc:*) pkg-config --exists "${test#pc:}" 2>/dev/null ;;
    fuzzer:) kalvex_links_fuzzer ;;
  esac
}

# kalvex_missing NEED... prints the packages whose test fails.
kalvex_missing() {
  local need
  for need in "$@"; do
    kalvex_have "${need#*|}" || printf '%s\n' "${need%%|*}"
  done
}

# Whether clang++ links a libFuzzer target (its runtime is installed).
kalvex_links_fuzzer() {
  local dir ok=1
  command -v clang++ >/dev/null 2>&1 || return 1
  dir=$(mktemp -d "${TMPDIR:-/tmp}/kalvex-setup.XXXXXX") || return 1
  printf '%s\n' 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
    >"$dir/f.cpp"
  clang++ -fsanitize=fuzzer "$dir/f.cpp" -o "$dir/f" >/dev/null 2>&1 || ok=0
  rm -rf "$dir"
  [ "$ok" = 1 ]
}

# The package of clang's sanitizer and fuzzer runtime, which is named by
# clang's major version (libclang-rt-14-dev on Debian 12) and only
# recommended by clang itself.
kalvex_fuzzer_need() {
  local version
  version=$(clang++ -dumpversion 2>/dev/null) || return 0
  printf 'libclang-rt-%s-dev|fuzzer:\n' "${version%%.*}"
}

# The oldest CMake that reads the build's presets (CMakePresets.json
# version 6).
KALVEX_CMAKE_MIN=3.25

# kalvex_check_cmake: the cmake on the path is new enough, or one line says
# what is needed.
kalvex_check_cmake() {
  local found
  found=$(cmake --version 2>/dev/null | sed -n '1s/^cmake version \([0-9][0-9.]*\).*/\1/p')
  if [ -z "$found" ] || ! printf '%s\n%s\n' "$KALVEX_CMAKE_MIN" "$found" | sort -V -C; then
    echo "setup: CMake $KALVEX_CMAKE_MIN or newer is needed for the build presets; $(command -v cmake) is ${found:-of an unknown version} (Debian 12 and later ship a new enough one)" >&2
    return 1
  fi
}

# How long apt-get waits for the package manager's lock that another program
# (automatic updates on a fresh desktop, most often) holds, in seconds.
KALVEX_APT_LOCK_WAIT=600

# kalvex_apt_get [sudo] -- ARG...: apt-get ARG..., waiting for the package
# manager's lock when another program holds it, and saying so. apt-get waits
# for the lock of the packages itself (DPkg::Lock::Timeout) and says so; the
# lock of the package lists it does not wait for, so a run refused for that
# lock is tried again every few seconds.
kalvex_apt_get() {
  local sudo=()
  while [ "$1" != -- ]; do
    sudo+=("$1")
    shift
  done
  shift
  local log waited=0 status
  # The status of apt-get, not of tee, from the pipeline below.
  local -
  set -o pipefail
  log=$(mktemp "${TMPDIR:-/tmp}/kalvex-apt.XXXXXX") || return 1
  while :; do
    status=0
    # Its standard error goes on to ours and into the log.
    { "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$KALVEX_APT_LOCK_WAIT" "$@" \
      2>&1 1>&3 3>&- | tee "$log" >&2 3>&-; } 3>&1 || status=$?
    if [ "$status" -eq 0 ] || [ "$waited" -ge "$KALVEX_APT_LOCK_WAIT" ] ||
      ! grep -Eq 'Could not get lock /var/(lib/apt/lists|cache/apt/archives)/lock' "$log"; then
      break
    fi
    [ "$waited" -gt 0 ] || echo "setup: another program holds the package manager's lock; waiting for it (up to $((KALVEX_APT_LOCK_WAIT / 60)) minutes)"
    sleep 5
    waited=$((waited + 5))
  done
  rm -f "$log"
  return "$status"
}

# kalvex_setup play|web|test
kalvex_setup() {
  kalvex_install_needs "$1" || return 1
  # Once clang is there, its fuzzer runtime.
  if [ "$1" = test ]; then
    local need
    need=$(kalvex_fuzzer_need)
    [ -z "$need" ] || kalvex_install_needs extra "$need" || return 1
  fi
  kalvex_check_cmake
}

# kalvex_install_needs play|web|test|extra [NEED...]: installs what is missing
# of the play needs, the play and web needs, all of them, or the needs given.
kalvex_install_needs() {
  local needs=()
  case $1 in
    play) needs=("${KALVEX_PLAY_NEEDS[@]}") ;;
    web) needs=("${KALVEX_PLAY_NEEDS[@]}" "${KALVEX_WEB_NEEDS[@]}") ;;
    test) needs=("${KALVEX_PLAY_NEEDS[@]}" "${KALVEX_TEST_NEEDS[@]}" "${KALVEX_WEB_NEEDS[@]}"
      "${KALVEX_WEB_TEST_NEEDS[@]}" "${KALVEX_WINDOWS_NEEDS[@]}") ;;
    extra) needs=("${@:2}") ;;
  esac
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
    if ! { kalvex_apt_get "${sudo[@]}" -- update -q &&
      kalvex_apt_get "${sudo[@]}" -- install -y -q --no-install-recommends $missing; }; then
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

# kalvex_windows_deps: SDL2, zlib, libpng and GoogleTest cross-built for the
# `windows` preset into build/windows-deps, from Debian's source packages;
# once, then cached there until the release, the compiler or the script
# changes.
kalvex_windows_deps() {
  packaging/windows/cross_deps.sh build/windows-deps
}
