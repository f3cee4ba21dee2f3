#!/usr/bin/env bash
# Two hosts of a namespace LAN, each with its own desktop session and user
# folders: a second start hands its files to the program of its own session
# only, and each program's window and tray are on its own display.
set -uo pipefail
source "$(dirname "$0")/e2e.sh"
e2e_isolate "$@"
e2e_time_limit 110 "$@"

lan_up 2
e2e_desktop_up 1
e2e_desktop_up 2
declare -A pid=() log=()
for h in 1 2; do
  log[$h]="$E2E_TMP/host$h.log"
  e2e_app "$h" "${log[$h]}" --autostart
  pid[$h]=$E2E_PID
done
for h in 1 2; do
  e2e_drive "$h" tray-icon --pid "${pid[$h]}" >/dev/null ||
    { e2e_dump "${log[$h]}"; e2e_abort "host $h: the program starts with its tray icon"; }
done
lan_check ok "both programs start, each with a tray icon in its own session"

file="$(e2e_home 2)/for host 2.txt"
echo two >"$file"
e2e_spawn 2 "$E2E_TMP/second.log" "$(e2e_kitewave)" "$file"
if e2e_wait_exit "$E2E_PID" 15; then
  lan_assert "host 2: a second start ends with status 0 (it was $LAN_STATUS)" test "$LAN_STATUS" = 0
else
  lan_check FAIL "host 2: a second start ends within 15 s"
fi
lan_assert "host 2: its program gets the file" \
  lan_wait_for "${log[2]}" "\[Kitewave\] Files handed over: 1 $file\$" 10
lan_assert "host 2: and shows its window" \
  e2e_drive 2 window --pid "${pid[2]}" --title "$E2E_TITLE" --state shown
lan_assert "host 1: its program got nothing" bash -c '! grep -q "Files handed over" "$1"' _ "${log[1]}"
lan_assert "host 1: its window stays hidden" \
  e2e_drive 1 window --pid "${pid[1]}" --title "$E2E_TITLE" --state not-shown --timeout 1
lan_assert "host 1: its display has no window of host 2's program" \
  e2e_drive 1 window --pid "${pid[2]}" --title "$E2E_TITLE" --state gone --timeout 1

((LAN_FAIL == 0)) || e2e_dump "${log[1]}" "${log[2]}" "$E2E_TMP/second.log"
e2e_finish
