#!/usr/bin/env bash
# Receiving with the desktop program: on host 2 RECEIVE is pressed and the
# window is closed to the tray; `kitewave-cli send` on host 1 sends three
# files; the window comes forward with the transfer screen, which ends with
# "3 Files Received", and the three files are on host 2 byte-identical.
set -uo pipefail
source "$(dirname "$0")/e2e.sh"
e2e_isolate "$@"
e2e_time_limit 110 "$@"

lan_up 2
e2e_desktop_up 2
e2e_main_app 2
window() { drive window --title "$E2E_TITLE" "$@"; }

if drive press --role "push button" --name "RECEIVE" --timeout 30; then
  lan_check ok "host 2: RECEIVE is pressed"
else
  e2e_drive 2 tree --pid "$app" >"$E2E_TMP/tree.txt" 2>&1
  e2e_dump "$log" "$E2E_TMP/tree.txt"
  e2e_abort "host 2: RECEIVE is pressed"
fi
cli=$(lan_cli) || e2e_abort "kitewave-cli is built"
answers() { e2e_exec 1 "$cli" info "$(lan_ip 2)" >/dev/null 2>&1; }
lan_assert "host 2: its receiver answers host 1 (kitewave-cli info)" e2e_wait_until 15 answers

lan_assert "host 2: a close request hides the window" drive close-window --title "$E2E_TITLE"
lan_assert "host 2: the window is hidden" window --state hidden

src="$(e2e_home 1)/outbox"
mkdir -p "$src"
names=("first.bin" "second file.dat" "third.txt")
head -c 1500000 /dev/urandom >"$src/${names[0]}"
head -c 4096 /dev/urandom >"$src/${names[1]}"
echo "three" >"$src/${names[2]}"
sent="$E2E_TMP/send.log"
e2e_spawn 1 "$sent" "$cli" send "${names[@]/#/$src/}" --to "$(lan_ip 2)" --json
sender=$E2E_PID

lan_assert "host 2: the window comes forward" window --state shown --timeout 20
lan_assert "host 2: the transfer screen shows \"3 Files Received\"" \
  shows --name "3 Files Received" --timeout 30
e2e_check_send_ends "$sender"

got="$(e2e_home 2)/Downloads/Kitewave"
for f in "${names[@]}"; do
  lan_assert "host 2: \"$f\" arrived byte-identical" cmp -s "$src/$f" "$got/$f"
done
lan_assert "host 2: nothing else arrived" test "$(find "$got" -type f | wc -l)" = 3

((LAN_FAIL == 0)) || e2e_dump "$log" "$sent"
e2e_finish
