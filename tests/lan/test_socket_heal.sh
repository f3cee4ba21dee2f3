#!/usr/bin/env bash
# The discovery socket heals itself. A receiver on host 1, a searcher on host 2.
# An nftables rule in host 1's own namespace makes every send to UDP port 53317
# fail (the kernel answers sendto with EPERM). The receiver drops its socket,
# either on the socket's error event or after the third broadcast in a row that
# sent nothing, and binds a new one about 600 ms later. The rule is then removed
# and the receiver is heard again. DISCOVERs keep arriving from a plain UDP
# client during the block, so the receiver's unicast replies fail too.
# Shown: the log lines of the drop and of the rebind, a different socket (inode)
# bound to port 53317 afterwards, and the searcher hearing the receiver again.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/lan/lan.sh
source "$here/lan.sh"
lan_time_limit 60 "$@"

lan_up 2
probe=$(lan_probe) || lan_abort "discovery_probe not found (set KITEWAVE_DISCOVERY_PROBE)"
command -v nft >/dev/null 2>&1 || lan_skip "nft (nftables) is not installed; it is needed to make sends fail"
out1="$LAN_TMP/receiver.out" out2="$LAN_TMP/searcher.out"

# Inode of the UDP socket bound to port 53317 (hex D045) in host 1.
socket_inode() {
  lan_exec 1 awk 'NR > 1 && $2 ~ /:D045$/ { print $10; exit }' /proc/net/udp
}

lan_spawn 2 "$out2" "$probe" --mode sender --name Searcher
lan_wait_for "$out2" "$(lan_pat_started)" 10 || { lan_dump "$out2"; lan_abort "searcher on host 2 did not start"; }
lan_spawn 1 "$out1" "$probe" --mode receiver --name Receiver
receiver=$LAN_PID
lan_wait_for "$out1" "$(lan_pat_started)" 10 || { lan_dump "$out1"; lan_abort "receiver on host 1 did not start"; }
id1=$(lan_started_id "$out1")
lan_wait_for "$out2" "$(lan_pat_found "$id1")" 3 || { lan_dump "$out1" "$out2"; lan_abort "searcher found the receiver"; }
inode_before=$(socket_inode)
[[ -n $inode_before ]] || lan_abort "no socket on port 53317 in host 1"

# Block: sends to port 53317 fail inside host 1.
lan_exec 1 nft -f - <<'NFT' || lan_abort "nft rule in host 1"
table inet kwlan_block {
  chain output {
    type filter hook output priority 0; policy accept;
    udp dport 53317 counter drop
  }
}
NFT
t_block=$(lan_now)
# Meanwhile DISCOVERs keep arriving, so replies fail as well as broadcasts.
lan_spawn 2 "$LAN_TMP/discovers.out" "$(lan__python)" -c '
import json, socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", 40000))
d = json.dumps({"protocol": "kitewave-v1", "type": "DISCOVER", "role": "sender",
                "device": {"id": "feedbeef", "name": "Raw", "ip": "", "port": 53318}}).encode()
for _ in range(60):
    s.sendto(d, (sys.argv[1], 53317))
    time.sleep(0.05)
' "$(lan_ip 1)"
if lan_wait_for "$out1.err" 'Socket error|Repeated UDP send failures' 9; then
  lan_check ok "receiver noticed the failing sends: $(grep -m1 -E 'Socket error|Repeated UDP send failures' "$out1.err")"
else
  lan_check FAIL "receiver noticed the failing sends within 9 s (three 1.5 s announces)"
  lan_dump "$out1"
fi
if lan_wait_for "$out1.err" 'Self-healed UDP discovery socket' 5; then
  lan_check ok "receiver bound a new discovery socket"
else
  lan_check FAIL "receiver bound a new discovery socket within 5 s"
  lan_dump "$out1"
fi
lan__alive "$receiver" && lan_check ok "receiver survived the failing sends" ||
  { lan_wait_exit "$receiver" 1; lan_abort "receiver survived the failing sends (exit status ${LAN_STATUS:-?})"; }

# Unblock: the receiver is heard again.
lan_exec 1 nft delete table inet kwlan_block || lan_abort "removing the nft rule in host 1"
t_unblock=$(lan_now)
heard=""
for ((k = 0; k < 40; k++)); do
  heard=$(grep -E "$(lan_pat_found "$id1")" "$out2" | awk -v t="$t_unblock" '$1 > t { print $1; exit }')
  [[ -n $heard ]] && break
  sleep 0.1
done
if [[ -n $heard ]]; then
  lan_check ok "searcher hears the receiver again $(lan_ms "$t_unblock" "$heard") ms after the sends work again"
else
  lan_check FAIL "searcher hears the receiver again within 4 s"
  lan_dump "$out1" "$out2"
fi
inode_after=$(socket_inode)
[[ -n $inode_after && $inode_after != "$inode_before" ]] &&
  lan_check ok "port 53317 is held by a new socket (inode $inode_before -> $inode_after)" ||
  lan_check FAIL "port 53317 is held by a new socket (inode $inode_before -> '${inode_after}')"
# No goodbye and no expiry happened meanwhile.
grep -qE "$(lan_pat_lost "$id1")" "$out2" && lan_check FAIL "searcher never lost the receiver" ||
  lan_check ok "searcher never lost the receiver"
lan__alive "$receiver" && lan_check ok "receiver still running" || lan_check FAIL "receiver still running"
echo "    (blocked for $(lan_ms "$t_block" "$t_unblock") ms)"

lan_finish
