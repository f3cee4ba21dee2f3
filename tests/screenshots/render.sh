#!/bin/sh
# Renders the scenes of tests/screenshots/scenes into BUILD_DIR/screenshots
# under a private Xvfb. Run it inside a network namespace of its own (the
# Makefile's `screenshots` target does): the display then listens only on an
# abstract socket of that namespace.
#   tests/screenshots/render.sh [BUILD_DIR] [SCENE...]
set -eu

build=${1:-build}
[ $# -gt 0 ] && shift
here=$(dirname "$0")
out="$build/screenshots"
work=$(mktemp -d)
xvfb_pid=

cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# Xvfb picks a free display and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -nolisten unix \
    3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
tries=0
while [ ! -s "$work/display" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
        echo "render.sh: Xvfb did not start:" >&2
        cat "$work/xvfb.log" >&2
        exit 1
    fi
    sleep 0.1
done

DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb QSG_RENDER_LOOP=basic \
    "$build/bin/screenshot-renderer" --scenes "$here/scenes" --out "$out" "$@"
