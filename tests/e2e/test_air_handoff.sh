#!/usr/bin/env bash
# The air hand-off between three desktop programs, each watching its own
# stand-in camera (KITEWAVE_CAMERA_SCRIPT: a control file naming the picture
# the camera shows; real photos of an open hand and a fist). Host 1, started
# with a file, searches; hosts 2 and 3 receive.
#  - Host 1's camera shows an open hand, then a fist: the grab stages an offer
#    of the file (its card says "Grabbed!"), and hosts 2 and 3 show the ghost
#    card with the file's name, two thirds in.
#  - Host 2's camera shows an open hand: host 2 claims, host 1 sends the file
#    ("Transfer Complete"), and it is on host 2 byte-identical.
#  - Host 3's camera then shows an open hand too: its claim of the same offer
#    goes out (host 4, a bystander that only listens on the discovery port,
#    hears it), but host 3 gets nothing: no transfer screen, no file.
set -uo pipefail
source "$(dirname "$0")/e2e.sh"
e2e_isolate "$@"
e2e_time_limit 230 "$@"

photos=$(bash "$E2E_HERE/../../scripts/fetch-test-photos.sh" --print-dir)
open_hand="$photos/main_gauche_dessus_0.webp"
fist="$photos/poing_gauche_paume_0.webp"
[[ -r $open_hand && -r $fist ]] || e2e_abort "the hand photos are in $photos (scripts/fetch-test-photos.sh)"

lan_up 4
declare -A pid=() log=() camera=()
# on H CMD ...: a kwdrive command on host H's program.
on() {
  local h=$1
  shift
  e2e_drive "$h" "$@" --pid "${pid[$h]}"
}
# show H PICTURE: host H's camera shows PICTURE from its next frame on ("" for
# no hand). The control file is replaced whole, never read half written.
show() {
  printf '%s\n' "$2" >"${camera[$1]}.part" && mv "${camera[$1]}.part" "${camera[$1]}"
}
start() {
  local h=$1
  shift
  camera[$h]="$E2E_TMP/camera$h"
  show "$h" ""
  log[$h]="$E2E_TMP/host$h.log"
  KITEWAVE_CAMERA_SCRIPT=${camera[$h]} e2e_app "$h" "${log[$h]}" "$@"
  pid[$h]=$E2E_PID
}
fail_with_trees() {
  local h
  for h in 1 2 3; do on "$h" tree >"$E2E_TMP/tree$h.txt" 2>&1; done
  e2e_dump "${log[1]}" "${log[2]}" "${log[3]}" "$heard" "$E2E_TMP/tree1.txt" "$E2E_TMP/tree2.txt" "$E2E_TMP/tree3.txt"
  e2e_abort "$1"
}

for h in 1 2 3; do e2e_desktop_up "$h"; done

# Host 4 only listens on the discovery port and writes down every air
# message the others send: type, sender's name and token.
heard="$E2E_TMP/heard.log"
e2e_spawn 4 "$heard" timeout 230 "$(lan__python)" -u -c '
import json, socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", 53317))
print("listening", flush=True)
while True:
    data, _ = s.recvfrom(65536)
    try:
        m = json.loads(data)
    except ValueError:
        continue
    if str(m.get("type", "")).startswith("AIR_"):
        token = m.get("token") or (m.get("air") or {}).get("token", "")
        print(m["type"], (m.get("device") or {}).get("name", ""), token, sep="\t", flush=True)
'
lan_wait_for "$heard" listening 10 || e2e_abort "host 4 listens on the discovery port"

e2e_display_name 1 "Air Desk One"
e2e_display_name 2 "Air Desk Two"
e2e_display_name 3 "Air Desk Three"
for h in 2 3; do
  start "$h"
  on "$h" press --role "push button" --name "RECEIVE" --timeout 30 || fail_with_trees "host $h: RECEIVE is pressed"
done
lan_check ok "hosts 2 and 3: RECEIVE is pressed"
for h in 2 3; do
  lan_assert "host $h: its camera is the scripted one" \
    grep -qF "Camera: scripted pictures from ${camera[$h]}" "${log[$h]}"
done

src="$(e2e_home 1)/outbox"
name="air notes.bin"
mkdir -p "$src"
head -c 1200000 /dev/urandom >"$src/$name"
start 1 "$src/$name"
for peer in "Air Desk Two" "Air Desk Three"; do
  on 1 find --role "push button" --name "$peer" --all --timeout 30 >/dev/null ||
    fail_with_trees "host 1: \"$peer\" appears as a device item"
done
lan_check ok "host 1: it searches and finds hosts 2 and 3"

# An open hand until the program sees it, then a fist. A grab that did not
# register (the open hand was not held for two analysed frames) is done
# again, as a user would.
grab() {
  local try
  for try in 1 2 3; do
    show 1 "$open_hand"
    on 1 find --role label --contains "Hand detected" --timeout 15 >/dev/null || return 1
    show 1 "$fist"
    on 1 find --role label --contains "Grabbed!" --timeout 4 >/dev/null && return 0
    e2e_log "grab $try did not register; the hand leaves the picture and comes back open"
    show 1 ""
    on 1 gone --role label --contains "Hand detected" --timeout 10 >/dev/null || return 1
  done
  return 1
}
# The offers and claims host 4 heard: "TYPE<tab>NAME<tab>TOKEN" lines.
heard_lines() { cut -d' ' -f2- "$heard"; }
offer_token() { heard_lines | awk -F'\t' '$1 == "AIR_GRAB" && $2 == "Air Desk One" { t = $3 } END { print t }'; }
offer_heard() { [[ -n $(offer_token) ]]; }
# The ghost card of a held offer shows its preview name two thirds in
# (progress 0.65): ghost_on H waits for it on host H; gx is where the name
# starts, from the left of the window.
gx=""
# x of what `find` finds on host H, from the left of its window.
x_in_window() {
  local h=$1 window found
  shift
  window=$(on "$h" find --role frame --name "$E2E_TITLE" | cut -f3) || return 1
  found=$(on "$h" find "$@" 2>/dev/null | cut -f3) || return 1
  window=${window#*+} found=${found#*+}
  echo $((${found%+*} - ${window%+*}))
}
ghost_there() {
  local want
  want=$(e2e_ghost_label_x 650)
  gx=$(x_in_window "$1" --role label --name "$name" --timeout 0.5) && ((gx >= want - 3 && gx <= want + 3))
}
ghost_on() { e2e_wait_until 15 ghost_there "$1"; }

# The hand-off; when host 1's connection to host 2 fails on a busy machine
# (the red bar), the user grabs again and host 2 opens its hand again.
failed="Failed to connect. Make sure Wi-Fi is turned ON on both devices."
outcome=
for attempt in 1 2 3; do
  show 2 ""
  grab || fail_with_trees "host 1: an open hand then a fist stage the offer (its card says \"Grabbed!\")"
  if ((attempt == 1)); then
    lan_check ok "host 1: an open hand then a fist stage the offer (its card says \"Grabbed!\")"
    lan_assert "host 4: host 1's offer is on the LAN" e2e_wait_until 10 offer_heard
    for h in 2 3; do
      if ghost_on "$h"; then
        lan_check ok "host $h: the ghost card shows \"$name\" two thirds in (its name $gx px from the left)"
      else
        lan_check FAIL "host $h: the ghost card shows \"$name\" two thirds in (its name at $(e2e_ghost_label_x 650) px from the left; seen: ${gx:-not at all})"
      fi
    done
  fi
  show 2 "$open_hand"
  outcome=$(on 1 find --name "Transfer Complete" --name "$failed" --timeout 40 | cut -f2)
  [[ $outcome == "$failed" ]] || break
  e2e_log "attempt $attempt: host 1 could not connect to host 2; grabbing again"
  on 1 gone --name "$failed" --timeout 10 >/dev/null 2>&1 || true
done
[[ $outcome == "Transfer Complete" ]] ||
  fail_with_trees "host 2: an open hand claims; host 1 sends the file (\"Transfer Complete\")"
lan_check ok "host 2: an open hand claims; host 1 sends the file (\"Transfer Complete\")"
# Host 3 still holds the offer (nobody tells the others of a claim, and it
# runs out 30 s after the grab), so its open hand, shown at once, claims it
# as well.
token=$(offer_token)
show 3 "$open_hand"
received() { on 2 find --name "File Received" --timeout 20 >/dev/null; }
lan_assert "host 2: its transfer screen shows \"File Received\"" received
got2="$(e2e_home 2)/Downloads/Kitewave"
lan_assert "host 2: \"$name\" arrived byte-identical" cmp -s "$src/$name" "$got2/$name"
lan_assert "host 2: nothing else arrived" test "$(find "$got2" -type f | wc -l)" = 1

claimed3() { heard_lines | grep -qxF "AIR_CLAIM"$'\t'"Air Desk Three"$'\t'"$token"; }
lan_assert "host 3: an open hand claims the same offer (host 4 hears its claim of $token)" \
  e2e_wait_until 20 claimed3
stays_away() {
  local s=$1
  shift
  ! on 3 find "$@" --timeout "$s" >/dev/null 2>&1
}
lan_assert "host 3: the claim takes the ghost card away, and no transfer screen shows \"$name\"" \
  on 3 gone --role label --name "$name" --timeout 10
lan_assert "host 3: no transfer screen comes up" \
  stays_away 3 --matching "File Received|Transfer .*|Receiving .*|Waiting .*|Connecting.*"
lan_assert "host 3: no file arrived" test "$(find "$(e2e_home 3)/Downloads" -type f | wc -l)" = 0

((LAN_FAIL == 0)) || e2e_dump "${log[1]}" "${log[2]}" "${log[3]}" "$heard"
e2e_finish
