#!/usr/bin/env bash
# A host whose discovery datagrams never arrive is still found by the subnet
# sweep. The switch drops every UDP datagram to or from port 53317 that enters
# or leaves host 1's port (an nftables rule in the bridge's namespace), so host 1,
# a receiver with its transfer server, sends its datagrams successfully but
# nobody hears them, and it hears nobody's. Host 2, a searcher, can only find it
# by probing TCP 53318 across the /24: its first sweep starts 350 ms after its
# start. Host 3 listens on UDP 53317 with a plain socket to show that the drop
# works (nothing from host 1 arrives there, host 2's datagrams do).
#
# Without nft the same point is made by running host 1 as a sender with its
# server: a searcher ignores datagrams whose role is "sender", so again only
# the sweep can find it.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/lan/lan.sh
source "$here/lan.sh"
lan_time_limit 60 "$@"

lan_up 3
probe=$(lan_probe) || lan_abort "discovery_probe not found (set KITEWAVE_DISCOVERY_PROBE)"
ip1=$(lan_ip 1)
out1="$LAN_TMP/host1.out" out2="$LAN_TMP/searcher.out" out3="$LAN_TMP/listener.out"

use_nft=0
if command -v nft >/dev/null 2>&1; then
  if err=$(ip netns exec "$(lan_switch_ns)" nft -f - 2>&1 <<'NFT'
table bridge kwlan {
  chain forward {
    type filter hook forward priority 0; policy accept;
    iifname "p1" udp dport 53317 counter drop
    iifname "p1" udp sport 53317 counter drop
    oifname "p1" udp dport 53317 counter drop
  }
}
NFT
  ); then
    use_nft=1
  else
    echo "note: nft in the switch failed ($err); using a sender-mode host 1 instead"
  fi
else
  echo "note: nft is not installed; using a sender-mode host 1 instead"
fi

# Host 3: a plain UDP listener that reports the sources of discovery datagrams.
lan_spawn 3 "$out3" "$(lan__python)" -u -c '
import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
s.bind(("0.0.0.0", 53317))
s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, socket.inet_aton("224.0.0.167") + socket.inet_aton("0.0.0.0"))
print("READY", flush=True)
while True:
    data, src = s.recvfrom(65536)
    print("FROM", src[0], flush=True)
'
lan_wait_for "$out3" READY 10 || { lan_dump "$out3"; lan_abort "listener on host 3 did not start"; }

if ((use_nft)); then
  lan_spawn 1 "$out1" "$probe" --mode receiver --server --name Hidden
else
  lan_spawn 1 "$out1" "$probe" --mode sender --server --name Hidden
fi
lan_wait_for "$out1" "$(lan_pat_started)" 10 || { lan_dump "$out1"; lan_abort "host 1 did not start"; }
id1=$(lan_started_id "$out1")
# Let host 1's burst go out (and be dropped) before the searcher starts.
sleep 1

lan_spawn 2 "$out2" "$probe" --mode sender --name Searcher
lan_wait_for "$out2" "$(lan_pat_started)" 10 || { lan_dump "$out2"; lan_abort "searcher on host 2 did not start"; }
if lan_wait_for "$out2" "$(lan_pat_found "$id1")" 5; then
  ms=$(lan_ms "$(lan_time_of "$out2" "$(lan_pat_started)")" "$(lan_time_of "$out2" "$(lan_pat_found "$id1")")")
  lan_assert "searcher found host 1 ${ms} ms after its start (bound 3000 ms)" lan_lt "$ms" 3000
  # Not before the first sweep could have reached it: the find is the sweep's.
  lan_assert "the find came from the sweep, started 350 ms after the searcher (${ms} ms >= 200 ms)" lan_lt 200 "$ms"
  found_line=$(grep -m1 -E "$(lan_pat_found "$id1")" "$out2")
  [[ $found_line =~ \"ip\":\ ?\"$ip1\" ]] && lan_check ok "found record carries host 1's address $ip1" ||
    lan_check FAIL "found record carries host 1's address $ip1: $found_line"
else
  lan_check FAIL "searcher found host 1 within 5 s"
  lan_dump "$out1" "$out2"
fi

if ((use_nft)); then
  # Give host 1 another announce period, then look at what crossed the switch.
  sleep 1.6
  dropped=$(ip netns exec "$(lan_switch_ns)" nft list table bridge kwlan 2>/dev/null |
    awk '/counter packets/ { for (i = 1; i <= NF; i++) if ($i == "packets") n += $(i + 1) } END { print n + 0 }')
  lan_assert "the switch dropped host 1's discovery traffic ($dropped datagrams)" lan_lt 0 "$dropped"
  n1=$(grep -c "FROM $ip1\$" "$out3" || true)
  n2=$(grep -c "FROM $(lan_ip 2)\$" "$out3" || true)
  lan_assert "host 3 heard nothing from host 1 ($n1 datagrams)" test "$n1" -eq 0
  lan_assert "host 3 heard host 2's datagrams ($n2), so the listener works" lan_lt 0 "$n2"
fi

lan_finish
