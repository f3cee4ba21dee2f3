#!/bin/sh
# The desktop program's tray icon under a real tray host: Xvfb with trayer.
# Started with --autostart, the window stays hidden; a left click on the icon
# shows it, a second hides it; a right click opens the tray menu, whose last
# item, "Exit Kitewave", ends the program with status 0.
# Usage: test_tray_host.sh KITEWAVE
set -u
kitewave=$1
for tool in Xvfb trayer xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: needs $tool"; exit 77; }
done

work=$(mktemp -d)
pids=""
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "--- kitewave log:" >&2
  cat "$work/kitewave.log" >&2
  exit 1
}
# Polls (at most 10 s) until the command succeeds.
until_true() {
  i=0
  while ! "$@" >/dev/null 2>&1; do
    i=$((i + 1))
    [ "$i" -le 100 ] || return 1
    sleep 0.1
  done
}
window_shown() { xdotool search --onlyvisible --name 'Kitewave - Fast Nearby File Share'; }
window_hidden() { ! window_shown; }

# A display of our own: Xvfb picks a free number and writes it to fd 3.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x800x24 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids="$pids $!"
until_true test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"

trayer --edge top --align right --widthtype request --height 32 >"$work/trayer.log" 2>&1 &
pids="$pids $!"
until_true xdotool search --class trayer || fail "trayer did not start"

mkdir -m 700 "$work/runtime"
# Under the sanitizer build, the X11 GL driver, loaded at run time, leaves a
# few allocations behind at exit that are not the program's; leak checking
# is off for this one program, the other checks stay on.
if [ -n "${ASAN_OPTIONS:-}" ]; then
  export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"
fi
HOME=$work XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime \
  QT_QPA_PLATFORM=xcb QSG_RENDER_LOOP=basic \
  "$kitewave" --autostart >"$work/kitewave.log" 2>&1 &
program=$!
pids="$pids $program"
until_true grep -q 'Started hidden' "$work/kitewave.log" || fail "kitewave did not start hidden"
if grep -q 'Tray setup error' "$work/kitewave.log"; then fail "no tray under trayer"; fi

# The icon is the program's only window on screen while the main one is hidden.
until_true xdotool search --onlyvisible --class kitewave || fail "no tray icon on screen"
icon=$(xdotool search --onlyvisible --class kitewave | head -n 1)
window_hidden || fail "window shown at an autostart"

xdotool mousemove --window "$icon" 8 8 click 1
until_true window_shown || fail "a left click did not show the window"
title=$(xdotool getwindowname "$(window_shown | head -n 1)")
[ "$title" = "Kitewave - Fast Nearby File Share" ] || fail "window title is '$title'"
# Past the double-click time: a quick second click is a double click, which
# leaves the window shown.
sleep 0.6
xdotool mousemove --window "$icon" 8 8 click 1
until_true window_hidden || fail "a second left click did not hide the window"

# The menu: a new window of the program's on screen, beside the icon.
sleep 0.6
before=$(xdotool search --onlyvisible --class kitewave | wc -l)
xdotool mousemove --window "$icon" 8 8 click 3
menu_open() { [ "$(xdotool search --onlyvisible --class kitewave | wc -l)" -gt "$before" ]; }
until_true menu_open || fail "a right click did not open the menu"
window_hidden || fail "a right click showed the window"

# Up from the top of the menu reaches its last item.
xdotool key Up Return
running() { kill -0 "$program"; }
stopped() { ! running; }
until_true stopped || fail "Exit Kitewave did not end the program"
wait "$program"
status=$?
[ "$status" -eq 0 ] || fail "Exit Kitewave ended the program with status $status"
echo "PASS: the tray icon shows and hides the window, opens its menu, and its Exit ends the program"
