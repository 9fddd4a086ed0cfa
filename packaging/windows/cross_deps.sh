#!/usr/bin/env bash
# Cross-builds the libraries of the Windows build from Debian's source
# packages (their upstream tarballs), with the MinGW-w64 compiler, into
# PREFIX (the `windows` preset uses build/windows-deps/prefix):
#   SDL2    shared (SDL2.dll, shipped beside the programs), with its CMake config
#   zlib    static (Debian's tarball has no Windows resource file for the DLL)
#   libpng  static, against that zlib
#   gtest   static, from the sources Debian's googletest package installs
#   CLI11, nlohmann-json, toml++: their headers (and CMake config files), copied
#           so that the host's own include folder never joins the cross build
# The sources are fetched with a private apt source list and state folder, so
# the machine's apt set-up is not touched. A stamp file names what was built;
# a second run with the same sources does nothing.
#
#   packaging/windows/cross_deps.sh WORKDIR
set -euo pipefail

work=$(realpath -m "${1:?usage: cross_deps.sh WORKDIR}")
prefix=$work/prefix
src=$work/src
host=x86_64-w64-mingw32
jobs=${KALVEX_JOBS:-$(nproc 2>/dev/null || echo 2)}
here=$(cd "$(dirname "$0")" && pwd)
toolchain=$here/mingw-w64.cmake

say() { echo "cross-deps: $*"; }
die() { echo "cross-deps: $*" >&2; exit 1; }

. /etc/os-release
codename=${VERSION_CODENAME:?no VERSION_CODENAME in /etc/os-release}
compiler=$("$host-g++-posix" -dumpversion) || die "$host-g++-posix is not installed"
# What a build depends on: the release, the compiler and this script.
want="$codename gcc-$compiler $(sha256sum "$0" "$toolchain" | cut -c1-16 | paste -sd' ' -)"
if [ -f "$work/stamp" ] && [ "$(cat "$work/stamp")" = "$want" ]; then
  exit 0
fi
say "building SDL2, zlib, libpng and GoogleTest for $host in $work"
start=$SECONDS
rm -rf "$prefix" "$src"
mkdir -p "$prefix" "$src" "$work/apt/lists/partial" "$work/apt/cache/archives/partial"

# The machine's own Debian mirror, else Debian's.
mirror=$( { sed -n 's/^URIs:[[:space:]]*//p' /etc/apt/sources.list.d/*.sources 2>/dev/null
  sed -n 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]\+\)[[:space:]].*/\2/p' \
    /etc/apt/sources.list 2>/dev/null || true; } | tr ' ' '\n' | grep -v -e security -e '^$' | head -1 || true)
mirror=${mirror:-http://deb.debian.org/debian}
printf 'deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] %s %s main\n' \
  "$mirror" "$codename" >"$work/apt/sources.list"
apt_opts=(-o "Dir::Etc::sourcelist=$work/apt/sources.list" -o "Dir::Etc::sourceparts=-"
  -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache"
  -o "Debug::NoLocking=1" -o "APT::Get::List-Cleanup=0")
apt-get "${apt_opts[@]}" -q update >"$work/apt/update.log" 2>&1 ||
  { cat "$work/apt/update.log" >&2; die "apt-get update of the source list failed"; }
# Each package's upstream tarball alone (checked against the signed source
# index), not Debian's changes on top: those concern Debian's own builds,
# and a mirror may list a newer Debian revision than it has the files of
# while the tarball is the same for every revision.
(cd "$src" && apt-get "${apt_opts[@]}" -q source --tar-only libsdl2 zlib libpng1.6 >"$work/apt/source.log" 2>&1) ||
  { cat "$work/apt/source.log" >&2; die "apt-get source failed"; }

one_dir() {  # the unpacked upstream source of a package, in $src/PACKAGE
  local tarball
  tarball=$(find "$src" -maxdepth 1 -name "$1_*.orig.tar.*" ! -name '*.asc' | head -1)
  [ -n "$tarball" ] || die "no source tarball of $1 was fetched"
  mkdir -p "$src/$1"
  tar -xf "$tarball" -C "$src/$1" --strip-components=1
  echo "$src/$1"
}
cmake_build() {  # SOURCE BUILD [CMAKE ARGS...]
  local s=$1 b=$2
  shift 2
  if ! { cmake -S "$s" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DKALVEX_CROSS_PREFIX="$prefix" "$@" &&
    cmake --build "$b" -j "$jobs" && cmake --install "$b"; } >"$b.log" 2>&1; then
    tail -40 "$b.log" >&2
    die "building $(basename "$s") failed (log: $b.log)"
  fi
}

zlib=$(one_dir zlib)
# Only the static library: the shared one needs win32/zlib1.rc, which the
# tarball lacks.
mkdir -p "$src/zlib-build"
"$host-gcc-posix" -O2 -c -I"$zlib" \
  "$zlib"/{adler32,compress,crc32,deflate,gzclose,gzlib,gzread,gzwrite,infback,inffast,inflate,inftrees,trees,uncompr,zutil}.c
mv ./*.o "$src/zlib-build/"
"$host-ar" rcs "$prefix/libz.a" "$src/zlib-build"/*.o
mkdir -p "$prefix/lib" "$prefix/include" "$prefix/share/licenses"
mv "$prefix/libz.a" "$prefix/lib/libz.a"
cp "$zlib/zlib.h" "$zlib/zconf.h" "$prefix/include/"
sed -n '/^Copyright notice:/,$p' "$zlib/README" >"$prefix/share/licenses/zlib.txt"

png=$(one_dir libpng1.6)
cmake_build "$png" "$src/png-build" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DPNG_TOOLS=OFF -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
cp "$png/LICENSE" "$prefix/share/licenses/libpng.txt"

sdl=$(one_dir libsdl2)
cmake_build "$sdl" "$src/sdl-build" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL_TESTS=OFF
cp "$sdl/LICENSE.txt" "$prefix/share/licenses/SDL2.txt"
"$host-strip" --strip-unneeded "$prefix/bin/SDL2.dll"  # shipped as it is

cmake_build /usr/src/googletest "$src/gtest-build" -DBUILD_GMOCK=OFF -Dgtest_force_shared_crt=ON

# Header-only libraries: headers and config files, nothing else of /usr.
cp -r /usr/include/CLI /usr/include/nlohmann /usr/include/toml++ "$prefix/include/"
mkdir -p "$prefix/share/cmake"
cp -r /usr/share/cmake/CLI11 /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
cp /usr/share/doc/libcli11-dev/copyright "$prefix/share/licenses/CLI11.txt"

rm -rf "$src"
echo "$want" >"$work/stamp"
say "done in $((SECONDS - start)) s"
