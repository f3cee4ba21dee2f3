#!/usr/bin/env bash
# Fetches the Outfit (Latin) and Cairo (Arabic) typefaces from their pinned npm
# packages, checks them and caches them. Idempotent: once the cache holds every
# verified font file, nothing is downloaded (works offline).
#
#   scripts/fetch-fonts.sh              fetch if needed, print the folder
#   scripts/fetch-fonts.sh --print-dir  only print the folder
#
# The folder is $KITEWAVE_FONTS if set, otherwise
# ${XDG_CACHE_HOME:-$HOME/.cache}/kitewave/fonts/<outfit version>-<cairo version>.
# It ends up holding the static TTFs of the four weights the text styles use
# (regular, semi-bold, bold, extra-bold) of both families, named as in the
# packages (Outfit_400Regular.ttf ...), and each family's font licence
# (Outfit-OFL.txt, Cairo-OFL.txt). Only the folder is written to stdout;
# progress goes to stderr.
set -euo pipefail

outfit_version="0.4.3"
cairo_version="0.4.2"
# The registry's dist.integrity of those versions.
outfit_integrity="sha512-2uQmDVJencWLllxds6SG92E+SjxyZfvg7eZKZ5XLHggmm5AuUyQK7lzMAFOUzT6kheq2kJ7BAiubMdjKT32fJg=="
cairo_integrity="sha512-iWXHgE4MH6BfFqs8IxhbjNphAboUsb8NSEVIf1kWVGkiwCkAXDHxotgASabuPhhM1SQQXrgOPdmjT9VyeakM3Q=="

# Each font: "<family> <package folder> <file> <size> <sha256>".
fonts=(
  "outfit 400Regular Outfit_400Regular.ttf 54912 f24945365147c9e783e91d8649959b59be6b00c9ee4ecd2f6b33afbb2dd871fe"
  "outfit 600SemiBold Outfit_600SemiBold.ttf 55492 030d373c4e2a67d5e922a2694e1eaab3b9f1208f1301dba94a70bdebf52c1efa"
  "outfit 700Bold Outfit_700Bold.ttf 55392 6654b93d21301ec61887d3cedd6c11d9df1b1dfb63f9cf45ac7995f6e2235ab1"
  "outfit 800ExtraBold Outfit_800ExtraBold.ttf 55308 7f4529480402f47795b2b4dd494417b4ff1f0454da7d7ffb0b656ea90523ec47"
  "cairo 400Regular Cairo_400Regular.ttf 94480 44786a38e27c58262cbd65341beda4fa4f6c7085ec42e830b35ba1ae37807030"
  "cairo 600SemiBold Cairo_600SemiBold.ttf 94688 3fe2e182a88a5d64a96b289fd1c518bdc9b14ec91525a03990c35e91f7863a2a"
  "cairo 700Bold Cairo_700Bold.ttf 94652 a0e58d71b85b15902ea87914d8e31a6d22da48ac2db70213dcfd1a7dad3f198a"
  "cairo 800ExtraBold Cairo_800ExtraBold.ttf 94708 67526b4f18bb9bb568e81135df9eec813a15cc1252ae784ea505236e75a5b56e"
)

dir="${KITEWAVE_FONTS:-${XDG_CACHE_HOME:-$HOME/.cache}/kitewave/fonts/${outfit_version}-${cairo_version}}"

if [[ "${1:-}" == "--print-dir" ]]; then
  echo "$dir"
  exit 0
fi

log() { echo "fetch-fonts: $*" >&2; }
fail() { log "$*"; exit 1; }

# file_ok PATH SIZE SHA256: the file exists with exactly that size and digest.
file_ok() {
  [[ -f "$1" ]] || return 1
  [[ "$(stat -c %s "$1")" == "$2" ]] || return 1
  [[ "$(sha256sum "$1" | cut -d' ' -f1)" == "$3" ]]
}

fonts_ok() {
  local entry family folder file size sha
  for entry in "${fonts[@]}"; do
    read -r family folder file size sha <<<"$entry"
    file_ok "$dir/$file" "$size" "$sha" || return 1
  done
  [[ -s "$dir/Outfit-OFL.txt" && -s "$dir/Cairo-OFL.txt" ]]
}

if fonts_ok; then
  echo "$dir"
  exit 0
fi

# tarball_ok PATH INTEGRITY: the tarball matches the pinned sha512 integrity.
tarball_ok() {
  [[ -f "$1" ]] || return 1
  local want got
  want=$(printf '%s' "${2#sha512-}" | base64 -d | od -An -v -tx1 | tr -d ' \n')
  got=$(sha512sum "$1" | cut -d' ' -f1)
  [[ -n "$want" && "$want" == "$got" ]]
}

mkdir -p "$dir"
work=$(mktemp -d "$dir/.work.XXXXXX")
trap 'rm -rf "$work"' EXIT

# fetch FAMILY VERSION INTEGRITY: leaves the checked tarball in the cache and
# its package/ folder unpacked under $work/FAMILY.
fetch() {
  local family=$1 version=$2 integrity=$3
  local package="@expo-google-fonts/${family}"
  local tarball_name="expo-google-fonts-${family}-${version}.tgz"
  local tarball="$dir/$tarball_name"
  if ! tarball_ok "$tarball" "$integrity"; then
    command -v npm >/dev/null ||
      fail "npm is not installed; it is needed once to download ${package}@${version} (run scripts/install-deps.sh)"
    log "downloading ${package}@${version} with npm pack"
    (cd "$work" && npm pack --silent "${package}@${version}" >/dev/null) ||
      fail "npm pack ${package}@${version} failed"
    [[ -f "$work/$tarball_name" ]] || fail "npm pack did not produce $tarball_name"
    tarball_ok "$work/$tarball_name" "$integrity" ||
      fail "integrity check failed for $tarball_name (expected $integrity)"
    mv -f "$work/$tarball_name" "$tarball"
  fi
  mkdir -p "$work/$family"
  tar -xzf "$tarball" -C "$work/$family" || fail "cannot unpack $tarball"
  [[ -d "$work/$family/package" ]] || fail "$tarball has no package/ folder"
}

fetch outfit "$outfit_version" "$outfit_integrity"
fetch cairo "$cairo_version" "$cairo_integrity"

for entry in "${fonts[@]}"; do
  read -r family folder file size sha <<<"$entry"
  src="$work/$family/package/$folder/$file"
  file_ok "$src" "$size" "$sha" || fail "$file does not match its pinned size and sha256"
  install -m 0644 "$src" "$work/$file"
done
install -m 0644 "$work/outfit/package/LICENSE_FONT" "$work/Outfit-OFL.txt"
install -m 0644 "$work/cairo/package/LICENSE_FONT" "$work/Cairo-OFL.txt"
for licence in "$work/Outfit-OFL.txt" "$work/Cairo-OFL.txt"; do
  grep -q "SIL Open Font License" "$licence" ||
    fail "$(basename "$licence" -OFL.txt) is no longer under the SIL Open Font License"
done
for entry in "${fonts[@]}"; do
  read -r family folder file size sha <<<"$entry"
  mv -f "$work/$file" "$dir/$file"
done
mv -f "$work/Outfit-OFL.txt" "$work/Cairo-OFL.txt" "$dir/"
chmod a+rX "$dir"

fonts_ok || fail "the fonts in $dir did not verify"
log "fonts ready in $dir"
echo "$dir"
