#!/usr/bin/env bash
# The edge portal between two desktop programs: host 2 receives; host 1,
# started with a file, searches and finds it, and its right edge shows a dock
# segment "Edge portal: <host 2's name>". The file card is dragged with the
# pointer (X events on host 1's display) onto that segment and held there:
# host 2's ghost card shows the file's name and slides further in when the
# pointer goes deeper into the 150-pixel band of the right edge. The drop
# sends the file like a press on the device item: host 1's transfer screen
# ends with "Transfer Complete", host 2's with "File Received", and the file
# is on host 2 byte-identical.
set -uo pipefail
source "$(dirname "$0")/e2e.sh"
e2e_isolate "$@"
e2e_time_limit 200 "$@"

lan_up 2
e2e_desktop_up 1
e2e_desktop_up 2
peer="Portal Desk Two"
e2e_display_name 2 "$peer"
declare -A pid=() log=()
# on H CMD ...: a kwdrive command on host H's program.
on() {
  local h=$1
  shift
  e2e_drive "$h" "$@" --pid "${pid[$h]}"
}
# at H ...: the screen extents "X Y W H" of what `find` finds on host H.
at() {
  local found
  found=$(on "$@" | cut -f3) || return 1
  [[ $found =~ ^([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+)$ ]] || return 1
  echo "${BASH_REMATCH[3]} ${BASH_REMATCH[4]} ${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"
}
pointer() { e2e_drive 1 pointer --to "$@"; }
fail_with_trees() {
  on 1 tree >"$E2E_TMP/tree1.txt" 2>&1
  on 2 tree >"$E2E_TMP/tree2.txt" 2>&1
  e2e_dump "${log[1]}" "${log[2]}" "$E2E_TMP/tree1.txt" "$E2E_TMP/tree2.txt"
  e2e_abort "$1"
}

# Both programs track hands in the background (receiving; searching with a
# file): their camera is a stand-in that shows no hand, never a webcam of the
# machine.
no_hand="$E2E_TMP/no-hand"
: >"$no_hand"
export KITEWAVE_CAMERA_SCRIPT=$no_hand

log[2]="$E2E_TMP/host2.log"
e2e_app 2 "${log[2]}"
pid[2]=$E2E_PID
on 2 press --role "push button" --name "RECEIVE" --timeout 30 || fail_with_trees "host 2: RECEIVE is pressed"
lan_check ok "host 2: RECEIVE is pressed"

src="$(e2e_home 1)/outbox"
name="portal film.bin"
mkdir -p "$src"
head -c 2500000 /dev/urandom >"$src/$name"
log[1]="$E2E_TMP/host1.log"
e2e_app 1 "${log[1]}" "$src/$name"
pid[1]=$E2E_PID

on 1 find --role "push button" --name "$peer" --all --timeout 30 >/dev/null ||
  fail_with_trees "host 1: host 2 appears as a device item named \"$peer\""
lan_check ok "host 1: host 2 appears as a device item named \"$peer\""
segment=$(at 1 find --name "Edge portal: $peer" --timeout 10) ||
  fail_with_trees "host 1: the right edge shows the dock segment \"Edge portal: $peer\""
lan_check ok "host 1: the right edge shows the dock segment \"Edge portal: $peer\" ($segment)"
card=$(at 1 find --role "list item" --name "$name") || fail_with_trees "host 1: the file card of \"$name\" is shown"
window=$(at 1 find --role frame --name "$E2E_TITLE") || fail_with_trees "host 1: its window is found"
read -r sx sy sw sh <<<"$segment"
read -r cx cy cw ch <<<"$card"
read -r wx _ ww _ <<<"$window"
right=$((wx + ww))
lan_assert "host 1: the segment lies on the window's right edge" test $((right - sx - sw)) -le 2 -a "$sx" -lt "$right"
mid=$((sy + sh / 2))

# Held in the band of the right edge at depth D (pixels from the edge), the
# pointer keeps moving by one pixel up and down, as a hand holding a mouse
# does; each move is a drag update that host 1 streams once its portal
# connection is up, with penetration (150 - D) / 150. ghost_at D waits for
# host 2's ghost card to show the file's name where that penetration puts it
# (within 3 px); its x from the left of host 2's window is left in gx.
hold_until() {
  local depth=$1 i
  for ((i = 0; i < 60; i++)); do
    pointer "$((right - depth)),$((mid + i % 2))" || return 1
    ghost_at "$depth" && return 0
  done
  return 1
}
ghost_at() {
  local want found
  want=$(e2e_ghost_label_x $(((150 - $1) * 1000 / 150)))
  found=$(at 2 find --role label --name "$name" --timeout 0.5 2>/dev/null) || return 1
  gx=$((${found%% *} - wx2))
  ((gx >= want - 3 && gx <= want + 3))
}
gx=""
wx2=$(at 2 find --role frame --name "$E2E_TITLE" | cut -d' ' -f1) || fail_with_trees "host 2: its window is found"

# Picked up in the middle of the card, past the drag threshold, then carried
# to the segment (70 pixels from the edge lies in a resting segment too).
pointer "$((cx + cw / 2)),$((cy + ch / 2))" --down
pointer "$((cx + cw / 2 + 24)),$((cy + ch / 2))" --steps 4
pointer "$((right - 70)),$mid" --steps 20
for depth in 70 10; do
  if hold_until "$depth"; then
    lan_check ok "host 2: while the card is held $depth px from host 1's right edge, the ghost card shows \"$name\" $gx px from the left"
  else
    lan_check FAIL "host 2: while the card is held $depth px from host 1's right edge, the ghost card shows \"$name\" at $(e2e_ghost_label_x $(((150 - depth) * 1000 / 150))) px from the left (last seen: ${gx:-not at all})"
  fi
done
pointer "$((right - 10)),$mid" --up

# The drop starts the sending flow; when its first ping of host 2 is missed
# on a busy machine, the red bar says so and the user drops the card again.
failed="Failed to connect. Make sure Wi-Fi is turned ON on both devices."
outcome=
for drop in 1 2 3; do
  outcome=$(on 1 find --name "Transfer Complete" --name "$failed" --timeout 30 | cut -f2)
  [[ $outcome == "$failed" ]] || break
  e2e_log "drop $drop: the connection failed; dragging the card onto the segment again"
  on 1 gone --name "$failed" --timeout 10 >/dev/null 2>&1 || true
  card=$(at 1 find --role "list item" --name "$name") || break
  read -r cx cy cw ch <<<"$card"
  pointer "$((cx + cw / 2)),$((cy + ch / 2))" --down
  pointer "$((cx + cw / 2 + 24)),$((cy + ch / 2))" --steps 4
  pointer "$((right - 40)),$mid" --steps 20
  pointer "$((right - 41)),$mid" --steps 1 --up
done
lan_assert "host 1: the drop sends the file; the transfer screen shows \"Transfer Complete\"" \
  test "$outcome" = "Transfer Complete"
received() { on 2 find --name "File Received" --timeout 20 >/dev/null; }
lan_assert "host 2: its transfer screen shows \"File Received\"" received
got="$(e2e_home 2)/Downloads/Kitewave"
lan_assert "host 2: \"$name\" arrived byte-identical" cmp -s "$src/$name" "$got/$name"
lan_assert "host 2: nothing else arrived" test "$(find "$got" -type f | wc -l)" = 1

((LAN_FAIL == 0)) || e2e_dump "${log[1]}" "${log[2]}"
e2e_finish
