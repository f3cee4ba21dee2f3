#!/usr/bin/env bash
# A receiver on host 1 answers DISCOVER datagrams sent by a plain UDP client
# (Python's socket module, not our code) on host 2:
#  - from source port 53317: two unicast ANNOUNCEs to 53317, about 80 ms apart;
#  - from source port 40000: two to 53317 and one to 40000;
#  - another "protocol", a payload that is not JSON, or no "device": no reply.
# Unicast replies are told from the receiver's periodic broadcasts by the
# destination address of each datagram (IP_PKTINFO).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/lan/lan.sh
source "$here/lan.sh"
lan_time_limit 60 "$@"

lan_up 2
probe=$(lan_probe) || lan_abort "discovery_probe not found (set KITEWAVE_DISCOVERY_PROBE)"
out1="$LAN_TMP/receiver.out"
lan_spawn 1 "$out1" "$probe" --mode receiver --name Receiver
receiver=$LAN_PID
lan_wait_for "$out1" "$(lan_pat_started)" 10 || { lan_dump "$out1"; lan_abort "receiver on host 1 did not start"; }
id1=$(lan_started_id "$out1")
ip1=$(lan_ip 1)

# raw KIND FROM_PORT: sends one datagram of KIND from host 2 to host 1:53317,
# listens for 1 s on 53317 and FROM_PORT, prints one line per unicast datagram
# from host 1: "RX <listening port> <ms after the send> <type> <role> <device id>".
raw() {
  lan_exec 2 "$(lan__python)" - "$1" "$2" "$ip1" "$(lan_ip 2)" <<'PY'
import json, select, socket, struct, sys, time
kind, from_port, target, my_ip = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
IP_PKTINFO = getattr(socket, "IP_PKTINFO", 8)
me = {"id": "feedbeef", "name": "Raw", "ip": "", "port": 53318}
payloads = {
    "discover": {"protocol": "kitewave-v1", "type": "DISCOVER", "role": "sender", "device": me},
    "otherproto": {"protocol": "other-v1", "type": "DISCOVER", "role": "sender", "device": me},
    "nodevice": {"protocol": "kitewave-v1", "type": "DISCOVER", "role": "sender"},
}
data = b"DISCOVER, but not JSON" if kind == "nonjson" else json.dumps(payloads[kind], separators=(",", ":")).encode()
socks = {}
for port in sorted({53317, from_port}):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
    s.setsockopt(socket.IPPROTO_IP, IP_PKTINFO, 1)
    s.bind(("0.0.0.0", port))
    socks[s] = port
sender = next(s for s, p in socks.items() if p == from_port)
t0 = time.monotonic()
sender.sendto(data, (target, 53317))
end = t0 + 1.0
while True:
    left = end - time.monotonic()
    if left <= 0:
        break
    ready, _, _ = select.select(list(socks), [], [], left)
    for s in ready:
        payload, anc, _, src = s.recvmsg(65536, socket.CMSG_SPACE(12))
        dst = None
        for level, typ, cdata in anc:
            if level == socket.IPPROTO_IP and typ == IP_PKTINFO:
                dst = socket.inet_ntoa(cdata[8:12])
        # only datagrams from the receiver addressed to this host alone
        if src[0] != target or dst != my_ip:
            continue
        try:
            o = json.loads(payload)
            fields = (o.get("protocol"), o.get("type"), o.get("role"), (o.get("device") or {}).get("id"))
        except ValueError:
            fields = ("-", "-", "-", "-")
        print("RX %d %.1f %s %s %s %s dst=%s" % ((socks[s], (time.monotonic() - t0) * 1000) + fields + (dst,)), flush=True)
PY
}

# count LINES PORT: unicast replies that arrived on PORT.
count() { grep -c "^RX $2 " <<<"$1" || true; }
# A valid reply: our protocol, ANNOUNCE, role receiver, the receiver's id.
all_valid() { ! grep '^RX ' <<<"$1" | grep -vq " kitewave-v1 ANNOUNCE receiver $id1 "; }
gap_ms() { # the time between the first two replies on PORT
  grep "^RX $2 " <<<"$1" | awk 'NR == 1 { a = $3 } NR == 2 { printf "%.1f", $3 - a }'
}

# From port 53317.
r=$(raw discover 53317)
echo "$r" | sed 's/^/    /'
n=$(count "$r" 53317)
lan_assert "DISCOVER from :53317 -> 2 unicast ANNOUNCEs to :53317 (got $n)" test "$n" -eq 2
lan_assert "replies are ANNOUNCE, role receiver, id $id1" all_valid "$r"
gap=$(gap_ms "$r" 53317)
lan_assert "the second reply follows ${gap:-?} ms after the first (80 ms; accepted 60-400)" \
  eval "[[ -n '$gap' ]] && lan_lt 60 '$gap' && lan_lt '$gap' 400"

# From port 40000.
r=$(raw discover 40000)
echo "$r" | sed 's/^/    /'
n=$(count "$r" 53317)
m=$(count "$r" 40000)
lan_assert "DISCOVER from :40000 -> 2 unicast ANNOUNCEs to :53317 (got $n)" test "$n" -eq 2
lan_assert "DISCOVER from :40000 -> 1 unicast ANNOUNCE to :40000 (got $m)" test "$m" -eq 1
lan_assert "replies are ANNOUNCE, role receiver, id $id1" all_valid "$r"
gap=$(gap_ms "$r" 53317)
lan_assert "the second reply to :53317 follows ${gap:-?} ms after the first (80 ms; accepted 60-400)" \
  eval "[[ -n '$gap' ]] && lan_lt 60 '$gap' && lan_lt '$gap' 400"

# Datagrams that must be ignored.
for kind in otherproto nonjson nodevice; do
  r=$(raw "$kind" 40000)
  n=$(grep -c '^RX ' <<<"$r" || true)
  lan_assert "$kind datagram gets no reply within 1 s (got $n)" test "$n" -eq 0
done

# The receiver is still alive and answering.
r=$(raw discover 53317)
n=$(count "$r" 53317)
lan_assert "a valid DISCOVER afterwards is answered again (got $n)" test "$n" -eq 2
lan__alive "$receiver" && lan_check ok "receiver still running" || lan_check FAIL "receiver still running"
[[ $LAN_FAIL == 0 ]] || lan_dump "$out1"

lan_finish
