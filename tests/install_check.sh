#!/usr/bin/env bash
# Checks what the project installs and packages, as a user and a distribution
# see it:
#
#   tests/install_check.sh BUILD_DIR VERSION
#
# - `cmake --install` into a temporary DESTDIR with prefix /usr puts exactly
#   the expected files there (no more, no fewer), each icon at the size its
#   folder names;
# - the desktop entry passes desktop-file-validate, the AppStream metadata
#   `appstreamcli validate --no-net`, each manual page `mandoc -T lint`;
# - the installed programs run from their installed paths;
# - `cpack` makes kalvex_VERSION_ARCH.deb whose fields, dependencies and
#   contents are what they should be, and on which lintian reports no error.
#
# Exits 77 (skipped) when one of the tools is missing.
set -uo pipefail

build=${1:?usage: install_check.sh BUILD_DIR VERSION}
version=${2:?usage: install_check.sh BUILD_DIR VERSION}
id=org.kalvex.Kalvex

for tool in desktop-file-validate appstreamcli mandoc dpkg-deb dpkg-shlibdeps lintian file cpack; do
  command -v "$tool" >/dev/null 2>&1 || { echo "install_check: $tool is missing; skipped"; exit 77; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kalvex-install.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "install_check: FAIL: $*" >&2
  failures=$((failures + 1))
}

# Every file the install puts under the prefix /usr.
expected() {
  printf '%s\n' \
    usr/games/kalvex \
    usr/games/kalvex-headless \
    "usr/share/applications/$id.desktop" \
    "usr/share/metainfo/$id.metainfo.xml" \
    "usr/share/icons/hicolor/scalable/apps/$id.svg" \
    usr/share/man/man6/kalvex.6.gz \
    usr/share/man/man6/kalvex-headless.6.gz \
    usr/share/doc/kalvex/README.md \
    usr/share/doc/kalvex/QUIRKS.md \
    usr/share/doc/kalvex/LICENSE \
    usr/share/doc/kalvex/copyright \
    usr/share/doc/kalvex/changelog.gz
  local size
  for size in 16 24 32 48 64 128 256; do
    echo "usr/share/icons/hicolor/${size}x$size/apps/$id.png"
  done
}
expected | sort >"$work/expected"

# --- the install -------------------------------------------------------------
root=$work/root
if ! DESTDIR=$root cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  fail "cmake --install failed"
  exit 1
fi
(cd "$root" && find . \( -type f -o -type l \) -printf '%P\n' | sort) >"$work/installed"
diff -u "$work/expected" "$work/installed" >"$work/files.diff" ||
  fail "installed files differ from the expected list (- missing, + unexpected):
$(tail -n +3 "$work/files.diff")"

for size in 16 24 32 48 64 128 256; do
  png=$root/usr/share/icons/hicolor/${size}x$size/apps/$id.png
  [ -f "$png" ] || continue
  file -b "$png" | grep -q "^PNG image data, $size x $size," || fail "$png is not a $size x $size PNG: $(file -b "$png")"
done

desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" >"$work/appstream.log" 2>&1 ||
  fail "appstreamcli validate: $(cat "$work/appstream.log")"
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/$id.metainfo.xml" ||
  fail "the AppStream metadata has no release entry for $version"
# mandoc checks the macros; man-db's man, where it is there, also the layout
# (a table wider than the terminal, for one).
man_db=false
man --version 2>/dev/null | grep -q '^man' && man_db=true
for page in kalvex kalvex-headless; do
  gz=$root/usr/share/man/man6/$page.6.gz
  lint=$(mandoc -T lint -W warning "$gz" 2>&1) || fail "mandoc -T lint on $page.6: $lint"
  if $man_db; then
    lint=$(MANWIDTH=80 man --warnings -l "$gz" 2>&1 >/dev/null)
    [ -z "$lint" ] || fail "man --warnings on $page.6: $lint"
  fi
done

# The installed programs, from where they were installed.
out=$("$root/usr/games/kalvex" --version 2>&1) || fail "kalvex --version: status $?: $out"
[[ $out == *"$version"* ]] || fail "kalvex --version does not name $version: $out"
out=$("$root/usr/games/kalvex-headless" --version 2>&1) || fail "kalvex-headless --version: status $?: $out"
[[ $out == *"$version"* ]] || fail "kalvex-headless --version does not name $version: $out"
lines=$("$root/usr/games/kalvex-headless" --seed 3 --frames 300 --trace - | grep -c '^{"frame":')
[ "$lines" = 300 ] || fail "the installed kalvex-headless wrote $lines trace lines, not 300"
# Without a display the game says so and ends with status 1 (standard input
# is not a terminal, so it does not wait for a key).
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/games/kalvex" </dev/null 2>&1)
status=$?
if [ "$status" != 1 ] || [[ $out != *"Graphics error"* ]]; then
  fail "the installed kalvex without a display: status $status: $out"
fi

# --- the package -------------------------------------------------------------
if ! cpack --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack failed"
  exit 1
fi
arch=$(dpkg --print-architecture)
deb=$work/pkg/kalvex_${version}_$arch.deb
if [ ! -f "$deb" ]; then
  fail "cpack made no $(basename "$deb"): $(ls "$work/pkg")"
  exit 1
fi

info=$(dpkg-deb --info "$deb")
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = kalvex ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Section)" = games ] || fail "Section: $(field Section)"
[ "$(field Priority)" = optional ] || fail "Priority: $(field Priority)"
[[ $(field Maintainer) == *"<"*"@"*">" ]] || fail "Maintainer: $(field Maintainer)"
[[ $(field Description) == *$'\n'* ]] || fail "Description has no long text: $(field Description)"
depends=$(field Depends)
for lib in libc6 libstdc++6 libsdl2-2.0-0 libpng16-16; do
  [[ $depends == *"$lib"* ]] || fail "Depends does not name $lib: $depends"
done

# The package holds the installed files, owned by root, and the folders
# above them.
dpkg-deb --contents "$deb" >"$work/contents"
awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' "$work/contents" | sort >"$work/packaged"
diff -u "$work/expected" "$work/packaged" >"$work/pkg.diff" ||
  fail "the package's files differ from the expected list:
$(tail -n +3 "$work/pkg.diff")"
awk '$2 != "root/root" { print }' "$work/contents" | grep . && fail "files in the package not owned by root"

lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 ||
  fail "lintian reports errors"
echo "== dpkg-deb --info"
echo "$info"
echo "== lintian"
cat "$work/lintian.log"

[ "$failures" = 0 ] || { echo "install_check: $failures failure(s)" >&2; exit 1; }
echo "install_check: ok"
