#!/usr/bin/env bash
# Runs every benchmark against the build in $1 (default: build). Each one
# prints its figures next to a reference measured in the same run.
set -euo pipefail
build=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "$root/$build/bench-work.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
"$root/bench/transfer.sh" "$root/$build" "$work"
echo
"$root/bench/discovery.sh" "$root/$build"
echo
"$root/bench/batch.sh" "$root/$build"
echo
"$root/$build/bench/hand_detector_bench" "$("$root/scripts/fetch-test-photos.sh")/main_droite_paume_0.webp" \
  "${HAND_FRAMES:-100}"
echo
"$root/bench/ui.sh" "$root/$build"
echo
"$root/bench/ui_transfer.sh" "$root/$build"
