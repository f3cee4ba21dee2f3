#!/usr/bin/env bash
# A receiver that stops in the middle of a batch. Host 2 sends [first.txt,
# big.bin, after-1.txt, after-2.txt] to host 1's kitewave-cli receiver at
# 200 Mbit/s (tc on host 2), so big.bin takes about 2.7 s; once the sender
# reports progress on big.bin and its temporary file exists on host 1, host 1
# gets SIGTERM. Checked:
#  - the receiver exits 130 (interrupted), having reported big.bin as failed
#    (cut off by the interruption after so many bytes) before its last line,
#    "done" ok:false with the reason "interrupted";
#  - the sender exits 1: first.txt completed, big.bin failed with "Connection
#    lost during transfer", the two files not yet started failed with
#    "Transfer cancelled after connection error", and the last event is done
#    ok:false, its reason in words ("big.bin: the connection to HOST 1 was lost");
#  - host 1's download folder holds first.txt only (byte-identical, no part of
#    big.bin, hidden or not) and nothing is left in its TMPDIR.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/lan/lan.sh
source "$here/lan.sh"
lan_time_limit 60 "$@"

lan_up 2
cli=$(lan_cli) || lan_abort "kitewave-cli not found (set KITEWAVE_BIN_DIR)"
py=$(lan__python)
src="$LAN_TMP/src"
downloads="$LAN_TMP/host1/home/Downloads/Kitewave"
tmp1="$LAN_TMP/host1/tmp"
rx="$LAN_TMP/receiver.out" tx="$LAN_TMP/sender.out"
mkdir -p "$src" "$tmp1" "$LAN_TMP/host2/tmp"

head -c 4321 /dev/urandom >"$src/first.txt"
head -c 1234 /dev/urandom >"$src/after-1.txt"
head -c 999 /dev/urandom >"$src/after-2.txt"
if ip netns exec "$(lan_ns 2)" tc qdisc add dev eth0 root tbf rate 200mbit burst 256kb latency 100ms 2>/dev/null; then
  head -c $((64 * 1024 * 1024)) /dev/urandom >"$src/big.bin"
else
  # Without tc the link runs at memory speed: a file big enough to take
  # well over a second instead.
  echo "note: tc is unavailable; sending a 2 GiB file at full speed instead"
  head -c $((2048 * 1024 * 1024)) /dev/zero >"$src/big.bin"
fi

lan_spawn 1 "$rx" env TMPDIR="$tmp1" "$cli" receive --json --verbose --name Stopper
receiver=$LAN_PID
lan_wait_for "$rx" '"event": ?"ready"' 10 || { lan_dump "$rx"; lan_abort "receiver on host 1 did not start"; }
ip1=$(lan_event_field "$rx" ready 'e["device"]["ip"]')
port1=$(lan_event_field "$rx" ready 'e["device"]["port"]')

lan_spawn 2 "$tx" env TMPDIR="$LAN_TMP/host2/tmp" "$cli" send "$src/first.txt" "$src/big.bin" \
  "$src/after-1.txt" "$src/after-2.txt" --to "$ip1:$port1" --name "Host Two" --json --verbose
sender=$LAN_PID
lan_wait_for "$tx" '"event": ?"batch"' 10 || { lan_dump "$tx" "$rx"; lan_abort "the sender started its batch within 10 s"; }
big=$(lan_event_field "$tx" batch 'e["files"][1]["id"] if len(e["files"]) == 4 else ""')
[[ -n $big ]] || { lan_dump "$tx"; lan_abort "the sender's batch lists the 4 files"; }

# Mid-file: the sender has sent part of big.bin, and host 1 has written some
# of it (so the check for leftovers below has something to catch).
if lan_wait_for "$tx" "\"event\": ?\"progress\", ?\"fileId\": ?\"$big\", ?\"bytes\": ?[1-9]" 10 &&
  lan_wait_for "$rx" "\"event\": ?\"progress\", ?\"fileId\": ?\"$big\", ?\"bytes\": ?[1-9]" 5; then
  temp_seen=$(lan_event_field "$rx" progress 'e["bytes"]')
else
  lan_dump "$tx" "$rx"
  lan_abort "big.bin was on its way (progress on the sender and on host 1) within 15 s"
fi
grep -qE "\"event\": ?\"(completed|failed)\", ?\"fileId\": ?\"$big\"" "$tx" &&
  lan_abort "big.bin was still on its way when the receiver was to be stopped (too fast a link?)"
t_term=$(lan_now)
lan_signal "$receiver" TERM
lan_wait_exit "$receiver" 10 && rstatus=$LAN_STATUS || rstatus=timeout
lan_assert "receiver exited 130 on SIGTERM during big.bin (status $rstatus, had received $temp_seen bytes)" test "$rstatus" = 130
lan_wait_exit "$sender" 20 && sstatus=$LAN_STATUS || sstatus=timeout
lan_assert "sender exited 1 ($(lan_ms "$t_term" "$(lan_now)") ms after the stop; status $sstatus)" test "$sstatus" = 1

# The sender's verdict on each file, in batch order.
verdicts=$(cut -d' ' -f2- "$tx" | "$py" -c '
import json, sys
evs = [json.loads(l) for l in sys.stdin if l.strip().startswith("{")]
batch = next((e for e in evs if e.get("event") == "batch"), {"files": []})
for f in batch["files"]:
    ends = [e for e in evs if e.get("fileId") == f["id"] and e["event"] in ("completed", "failed", "cancelled")]
    print(f["name"] + ": " + "; ".join(e["event"] + (" " + e["error"] if "error" in e else "") for e in ends))
print("last: " + json.dumps(evs[-1] if evs else None))')
expected="first.txt: completed
big.bin: failed Connection lost during transfer
after-1.txt: failed Transfer cancelled after connection error
after-2.txt: failed Transfer cancelled after connection error
last: {\"event\": \"done\", \"ok\": false, \"reason\": \"big.bin: the connection to $ip1 was lost\"}"
if [[ $verdicts == "$expected" ]]; then
  lan_check ok "sender: first.txt completed, big.bin lost, the last two cancelled after the error, done ok:false"
else
  lan_check FAIL "sender: first.txt completed, big.bin lost, the last two cancelled after the error, done ok:false"
  diff <(echo "$expected") <(echo "$verdicts") | sed 's/^/        /'
fi

# The receiver reports big.bin as failed, and its last line is still "done".
# Its batch event names the sender. The receiver's file ids are the sender's.
rx_tail=$(cut -d' ' -f2- "$rx" | "$py" -c '
import json, sys
evs = [json.loads(l) for l in sys.stdin if l.strip().startswith("{")]
print(" ".join(e["event"] + ("(" + e["fileId"] + ")" if "fileId" in e else "") for e in evs[-2:]))
print(json.dumps(evs[-1]))')
lan_assert "receiver: big.bin failed, then done last ($rx_tail)" \
  test "$rx_tail" = "failed($big) done
{\"event\": \"done\", \"ok\": false, \"reason\": \"interrupted\"}"
cut=$(lan_event_field "$rx" failed 'e["reason"]')
lan_assert "receiver: big.bin's reason is the interruption ($cut)" \
  eval '[[ $cut =~ ^"cut off by the interruption after "[0-9.]+" "[KM]?B" of 64.0 MB"$ ]]'
sender_seen=$(lan_event_field "$rx" batch 'e["sender"]["ip"] + " " + e["sender"]["name"]')
lan_assert "receiver: the batch event names the sender ($sender_seen)" test "$sender_seen" = "$(lan_ip 2) Host Two"

stored=$(find "$downloads" -mindepth 1 -printf '%f ' 2>/dev/null)
text="host 1's download folder holds first.txt only, byte-identical (holds: $stored)"
[[ $stored == "first.txt " ]] && cmp -s "$src/first.txt" "$downloads/first.txt" &&
  lan_check ok "$text" || lan_check FAIL "$text"
left=$(find "$tmp1" -mindepth 1 2>/dev/null | tr '\n' ' ')
lan_assert "nothing left in host 1's TMPDIR (found: ${left:-none})" test -z "$left"

((LAN_FAIL == 0)) || lan_dump "$rx" "$tx"
lan_finish
