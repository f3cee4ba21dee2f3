#!/usr/bin/env bash
# Naming peers and this device with kitewave-cli, on a namespace LAN of three
# hosts: hosts 1 and 3 receive under the same display name ("Twin" and
# "twin"), host 2 sends. Checked:
#  - send --to Twin is refused with exit 2: one error line, then both devices
#    with their ids and addresses; neither receiver hears of a batch;
#  - send --to the id of one of them reaches that one only;
#  - receive --name is for that run only: afterwards the name command shows
#    the stored name, and name NEW stores a new one for the next runs.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/lan/lan.sh
source "$here/lan.sh"
lan_time_limit 60 "$@"

lan_up 3
cli=$(lan_cli) || lan_abort "kitewave-cli not found (set KITEWAVE_BIN_DIR)"
src="$LAN_TMP/src"
mkdir -p "$src"
printf 'hello\n' >"$src/note.txt"

# The name host 1 stores before it receives under another one.
stored=$(lan_exec 1 timeout 10 "$cli" name)
lan_spawn 1 "$LAN_TMP/rx1.out" "$cli" receive --name Twin --json
rx1=$LAN_PID
lan_spawn 3 "$LAN_TMP/rx3.out" "$cli" receive --name twin --json
rx3=$LAN_PID
for i in 1 3; do
  lan_wait_for "$LAN_TMP/rx$i.out" '"event": ?"ready"' 10 || lan_abort "receiver on host $i did not start"
done
id1=$(lan_event_field "$LAN_TMP/rx1.out" ready 'e["device"]["id"]')
id3=$(lan_event_field "$LAN_TMP/rx3.out" ready 'e["device"]["id"]')

err="$LAN_TMP/ambiguous.err"
lan_exec 2 timeout 30 "$cli" send "$src/note.txt" --to Twin --seconds 10 >/dev/null 2>"$err"
status=$?
listing=$(sed 1d "$err" | sort | tr -s ' ' | tr '\n' '|')
want=$(printf '%s\n' " Twin id $id1 $(lan_ip 1):53318" " twin id $id3 $(lan_ip 3):53318" | sort | tr '\n' '|')
text="send --to Twin with two devices of that name: exit 2 (got $status), both listed ($(tr '\n' '|' <"$err"))"
[[ $status == 2 && $(head -1 "$err") == 'kitewave-cli: 2 devices are called "Twin"; name one by its id or address:' &&
  $listing == "$want" ]] && lan_check ok "$text" || lan_check FAIL "$text"

lan_exec 2 timeout 30 "$cli" send "$src/note.txt" --to "$id3" --json >"$LAN_TMP/by-id.out" 2>&1
status=$?
lan_wait_for "$LAN_TMP/rx3.out" '"event": ?"completed"' 5
text="send --to host 3's id: exit 0 (got $status); host 3 got one batch, host 1 none"
[[ $status == 0 && $(lan_count_events "$LAN_TMP/rx3.out" batch) == 1 && $(lan_count_events "$LAN_TMP/rx1.out" batch) == 0 ]] &&
  lan_check ok "$text" || lan_check FAIL "$text"

for pid in "$rx1" "$rx3"; do lan_signal "$pid" INT; done
for pid in "$rx1" "$rx3"; do lan_wait_exit "$pid" 10; done

after=$(lan_exec 1 timeout 10 "$cli" name)
text="receive --name is not stored: the name is still '$after' (was '$stored')"
[[ -n $stored && $after == "$stored" && $after != Twin ]] && lan_check ok "$text" || lan_check FAIL "$text"
lan_exec 1 timeout 10 "$cli" name "Desk 7" >/dev/null
now=$(lan_exec 1 timeout 10 "$cli" name --json)
lan_assert "name NEW stores it for the next runs ($now)" test "$now" = '{"event":"name","name":"Desk 7"}
{"event":"done","ok":true}'

((LAN_FAIL == 0)) || lan_dump "$LAN_TMP/rx1.out" "$LAN_TMP/rx3.out" "$LAN_TMP/by-id.out"
lan_finish
