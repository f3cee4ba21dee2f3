#!/usr/bin/env bash
# Sending the files the program was started with: the desktop program on
# host 1, started with two files, searches at once; `kitewave-cli receive` on
# host 2 appears as a device item named by its display name; pressing it sends
# both files, the transfer screen ends with "Transfer Complete", and the files
# land on host 2 byte-identical.
set -uo pipefail
source "$(dirname "$0")/e2e.sh"
e2e_isolate "$@"
e2e_time_limit 110 "$@"

lan_up 2
e2e_desktop_up 1
peer="Host Two Receiver"
rx="$E2E_TMP/receiver.log"
e2e_cli_receive 2 "$rx" "$peer" || e2e_abort "kitewave-cli receive starts on host 2"

src="$(e2e_home 1)/outbox"
mkdir -p "$src"
head -c 300000 /dev/urandom >"$src/photo one.jpg"
head -c 70001 /dev/urandom >"$src/notes.txt"

e2e_main_app 1 "$src/photo one.jpg" "$src/notes.txt"

# With two files picked the device row lies below the fold of the default
# window (the page scrolls): the item is looked for and pressed where it is.
if drive find --role "push button" --name "$peer" --all --timeout 30 >/dev/null; then
  lan_check ok "host 1: the receiver on host 2 appears as a device item named \"$peer\""
else
  e2e_drive 1 tree --pid "$app" >"$E2E_TMP/tree.txt" 2>&1
  e2e_dump "$log" "$rx" "$E2E_TMP/tree.txt"
  e2e_abort "host 1: the receiver on host 2 appears as a device item named \"$peer\""
fi
# The connection starts with one ping of the receiver (1.2 s), which a machine
# busy with parallel tests can miss; then the red bar says so and the user
# presses the device again, as this does (at most three presses).
failed="Failed to connect. Make sure Wi-Fi is turned ON on both devices."
outcome=
for press in 1 2 3; do
  lan_assert "host 1: the device item is pressed (press $press)" \
    drive press --role "push button" --name "$peer" --all
  outcome=$(drive find --name "Transfer Complete" --name "$failed" --timeout 30 | cut -f2)
  [[ $outcome == "$failed" ]] || break
  e2e_log "press $press: the connection failed; pressing the device again"
  drive gone --name "$failed" --timeout 10 >/dev/null 2>&1 || true
done
lan_assert "host 1: the transfer screen shows \"Transfer Complete\"" \
  test "$outcome" = "Transfer Complete"
rx_done() { (($(lan_count_events "$rx" completed) + 0 == 2)); }
lan_assert "host 2: the receiver reports both files completed" e2e_wait_until 10 rx_done

got="$(e2e_home 2)/Downloads/Kitewave"
for f in "photo one.jpg" notes.txt; do
  lan_assert "host 2: \"$f\" arrived byte-identical" cmp -s "$src/$f" "$got/$f"
done
lan_assert "host 2: nothing else arrived" test "$(find "$got" -type f | wc -l)" = 2

((LAN_FAIL == 0)) || e2e_dump "$log" "$rx"
e2e_finish
