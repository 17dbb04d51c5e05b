#!/usr/bin/env bash
# Builds the Debian package from a built tree and checks it without installing
# it: the desktop entry, the AppStream metadata, the icons, the manual pages,
# the completion of vantorra-cars, the documents, and lintian.
# Usage: package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$(realpath "$1")
version=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

(cd "$build" && cpack -G DEB -B "$work/package") >"$work/cpack.log" 2>&1 || fail "cpack: $(cat "$work/cpack.log")"
debs=("$work"/package/*.deb)
((${#debs[@]} == 1)) || fail "cpack made ${#debs[@]} packages"
deb=${debs[0]}
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "the package's version is not $version"
dpkg-deb -x "$deb" "$work/root"
share=$work/root/usr/share

desktop-file-validate "$share/applications/vantorra-car-editor.desktop" || fail "invalid desktop entry"
grep -qx 'Exec=vantorra-car-editor --choose-folder' "$share/applications/vantorra-car-editor.desktop" ||
  fail "the menu entry does not ask for the game's folder"
metainfo=("$share"/metainfo/*.metainfo.xml)
((${#metainfo[@]} == 1)) || fail "${#metainfo[@]} metainfo files"
appstreamcli validate --no-net "${metainfo[0]}" || fail "invalid AppStream metadata"
# The release history of the metadata and of the changelog goes on to this version.
grep -q "<release version=\"$version\"" "${metainfo[0]}" || fail "the metadata has no release $version"
zcat "$share/doc/vantorra-car-editor/changelog.gz" | head -n 1 | grep -qF "vantorra-car-editor ($version)" ||
  fail "the changelog does not begin with $version"
head -n 1 "$share/doc/vantorra-car-editor/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not machine-readable"

for size in 16 24 32 48 64 128 256; do
  png=$share/icons/hicolor/${size}x${size}/apps/vantorra-car-editor.png
  [[ -f $png ]] || fail "no icon of $size pixels"
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  read -r width height < <(od -An -tu4 --endian=big -j16 -N8 "$png")
  [[ $width == "$size" && $height == "$size" ]] || fail "the $size pixel icon is $width x $height"
done
[[ -s $share/icons/hicolor/scalable/apps/vantorra-car-editor.svg ]] || fail "no scalable icon"

for page in vantorra-car-editor vantorra-cars; do
  MANWIDTH=80 man --warnings -E UTF-8 -l "$share/man/man1/$page.1.gz" >"$work/page" 2>"$work/warnings" ||
    fail "man cannot show $page(1)"
  [[ ! -s $work/warnings ]] || fail "$page(1): $(cat "$work/warnings")"
  grep -q "^ *$page - " "$work/page" || fail "$page(1) has no NAME line"
done

completed=$(bash -c '
  source "$1"
  function=$(complete -p vantorra-cars | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
  COMP_WORDS=(vantorra-cars sh)
  COMP_CWORD=1
  "$function"
  echo "${COMPREPLY[*]}"' bash "$share/bash-completion/completions/vantorra-cars") ||
  fail "the completion does not load"
[[ $completed == show ]] || fail "vantorra-cars sh completes to '$completed'"

lintian --fail-on error "$deb" >"$work/lintian" 2>&1 || fail "lintian: $(cat "$work/lintian")"
echo "package test passed"
