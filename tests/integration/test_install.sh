#!/bin/sh
# Installs the build into a staging folder and checks what the desktop
# program brings: the program, its icon in the icon theme's folders, and a
# desktop entry that desktop-file-validate accepts.
# Usage: test_install.sh BUILD_DIR
set -eu
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
share=$stage/usr/share
[ -x "$stage/usr/bin/kitewave" ] || fail "no usr/bin/kitewave"
[ -f "$share/icons/hicolor/scalable/apps/kitewave.svg" ] || fail "no scalable icon"
png=$share/icons/hicolor/256x256/apps/kitewave.png
[ -f "$png" ] || fail "no 256x256 icon"
# Width and height from the PNG header (bytes 16 to 23, big-endian).
size=$(od -An -tu1 -j16 -N8 "$png" | tr -s ' ' | sed 's/^ //')
[ "$size" = "0 0 1 0 0 0 1 0" ] || fail "icon is not 256x256: $size"

entry=$share/applications/kitewave.desktop
[ -f "$entry" ] || fail "no desktop entry"
desktop-file-validate "$entry" || fail "desktop-file-validate refused $entry"
for line in 'Name=Kitewave' 'Exec=kitewave %F' 'Icon=kitewave' 'Type=Application' \
            'Categories=Network;FileTransfer;'; do
  grep -qxF "$line" "$entry" || fail "desktop entry lacks '$line'"
done
echo "PASS: kitewave, its icons and its desktop entry install and validate"
