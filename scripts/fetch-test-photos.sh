#!/usr/bin/env bash
# Fetches real hand photos for the hand-tracking tests and caches them.
# Idempotent: once the cache holds the photos, nothing is downloaded.
#
#   scripts/fetch-test-photos.sh              fetch if needed, print the folder
#   scripts/fetch-test-photos.sh --print-dir  only print the folder
#
# The photos come from the Debian package gcompris-qt-data (GPLv3): its Qt
# resource bundle /usr/share/gcompris-qt/rcc/leftright.rcc holds photos of open
# hands (main_*_0.webp) and fists (poing_*_0.webp), left and right, palm side
# (paume) and back (dessus). The package is downloaded with `apt-get download`
# and unpacked with dpkg-deb, never installed; the photos are copied out of the
# bundle unchanged (WebP, which OpenCV's imread reads). They are about 280 x 200
# pixels, hands pointing right, with a transparent background: IMREAD_COLOR
# turns it black, IMREAD_UNCHANGED keeps the alpha channel.
#
# The folder is $KITEWAVE_TEST_PHOTOS if set, otherwise
# ${XDG_CACHE_HOME:-$HOME/.cache}/kitewave/test-photos/<package version>. It
# ends up holding leftright.rcc and photos/*.webp. Only the photo folder is
# written to stdout; progress goes to stderr. The photos are never committed.
set -euo pipefail

package="gcompris-qt-data"
version="3.1-2"
bundle_path="usr/share/gcompris-qt/rcc/leftright.rcc"
bundle_sha256="6c3cf24f99ff7ac8f778d6cf9971abef00d69d98de73bbd4e509bebff85cf22f"
# The photos the bundle holds: 4 open hands and 4 fists.
photo_count=8

dir="${KITEWAVE_TEST_PHOTOS:-${XDG_CACHE_HOME:-$HOME/.cache}/kitewave/test-photos/${version}}"
photos="$dir/photos"

if [[ "${1:-}" == "--print-dir" ]]; then
  echo "$photos"
  exit 0
fi

log() { echo "fetch-test-photos: $*" >&2; }
fail() { log "$*"; exit 1; }

photos_ok() {
  [[ -f "$photos/.complete" ]] || return 1
  local n
  n=$(find "$photos" -maxdepth 1 -name '*.webp' -size +1k | wc -l)
  ((n == photo_count))
}

if photos_ok; then
  echo "$photos"
  exit 0
fi

bundle_ok() {
  [[ -f "$1" ]] && [[ "$(sha256sum "$1" | cut -d' ' -f1)" == "$bundle_sha256" ]]
}

mkdir -p "$dir"
bundle="$dir/leftright.rcc"

if ! bundle_ok "$bundle"; then
  command -v apt-get >/dev/null || fail "apt-get is needed to download $package"
  staging=$(mktemp -d "$dir/.download.XXXXXX")
  trap 'rm -rf "$staging"' EXIT
  # apt's unprivileged download user cannot reach a private cache folder, so
  # root downloads as itself.
  apt_options=()
  ((EUID != 0)) || apt_options=(-o APT::Sandbox::User=root)
  log "downloading $package=$version with apt-get download"
  if ! (cd "$staging" && apt-get download -q "${apt_options[@]}" "$package=$version" >&2); then
    log "apt-get download failed; refreshing the package lists once"
    if ((EUID == 0)); then apt-get update -q >&2; else sudo apt-get update -q >&2; fi
    (cd "$staging" && apt-get download -q "${apt_options[@]}" "$package=$version" >&2) ||
      fail "apt-get download $package=$version failed"
  fi
  deb=$(find "$staging" -maxdepth 1 -name "${package}_*.deb" | head -n 1)
  [[ -n "$deb" ]] || fail "apt-get download produced no .deb"
  # Only the one bundle is taken out of the package's file tree.
  dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$staging" "./$bundle_path" ||
    fail "$deb has no $bundle_path"
  bundle_ok "$staging/$bundle_path" ||
    fail "$(basename "$bundle_path") does not match its pinned sha256"
  mv -f "$staging/$bundle_path" "$bundle"
fi

# Copy the photos out of the Qt resource bundle (format version 1 to 3).
unpack=$(mktemp -d "$dir/.unpack.XXXXXX")
trap 'rm -rf "$unpack" "${staging:-}"' EXIT
command -v python3 >/dev/null || fail "python3 is needed to read the resource bundle"
python3 - "$bundle" "$unpack" <<'PY' || fail "cannot read $bundle"
import os, re, struct, sys, zlib

data = open(sys.argv[1], "rb").read()
out = sys.argv[2]
magic, version, tree, payload, names = struct.unpack(">4sIIII", data[:20])
if magic != b"qres" or version not in (1, 2, 3):
    sys.exit("not a Qt resource bundle")
node_size = 14 if version == 1 else 22
wanted = re.compile(r"^(main|poing)_.*_0\.webp$")

def name_at(offset):
    (length,) = struct.unpack(">H", data[names + offset:names + offset + 2])
    start = names + offset + 6  # length, hash, then UTF-16 characters
    return data[start:start + 2 * length].decode("utf-16-be")

def walk(index, depth):
    if depth > 32:
        sys.exit("resource tree too deep")
    at = tree + index * node_size
    name_offset, flags = struct.unpack(">IH", data[at:at + 6])
    if flags & 2:  # directory
        count, first = struct.unpack(">II", data[at + 6:at + 14])
        for child in range(first, first + count):
            walk(child, depth + 1)
        return
    name = name_at(name_offset)
    if not wanted.match(name):
        return
    (offset,) = struct.unpack(">I", data[at + 10:at + 14])
    (size,) = struct.unpack(">I", data[payload + offset:payload + offset + 4])
    blob = data[payload + offset + 4:payload + offset + 4 + size]
    if flags & 1:  # zlib, after a 4-byte uncompressed size
        blob = zlib.decompress(blob[4:])
    elif flags & 4:
        sys.exit(name + " is zstd-compressed, which this reader does not handle")
    if blob[:4] != b"RIFF" or blob[8:12] != b"WEBP":
        sys.exit(name + " is not a WebP image")
    with open(os.path.join(out, name), "wb") as f:
        f.write(blob)

walk(0, 0)
PY

n=$(find "$unpack" -maxdepth 1 -name '*.webp' | wc -l)
((n == photo_count)) || fail "expected $photo_count photos in the bundle, found $n"
chmod a+r "$unpack"/*.webp
touch "$unpack/.complete"
chmod a+rx "$unpack"
rm -rf "$photos"
mv "$unpack" "$photos"

photos_ok || fail "the photos in $photos did not verify"
log "photos ready in $photos:"
(cd "$photos" && ls -l -- *.webp | awk '{print "  " $NF " (" $5 " bytes)"}') >&2
echo "$photos"
