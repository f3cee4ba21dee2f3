#!/usr/bin/env bash
# The doctor on host 1 with two receivers, Alpha (host 2) and Beta (host 3).
# Healthy first: their datagrams are heard and every device the sweep finds
# was heard. Then host 1's own firewall drops UDP 53317 (nftables in host 1's
# namespace) while TCP 53318 passes: the doctor hears no datagram, names the
# two hosts that answer on 53318 but stay silent, and names the drop rule.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/lan/lan.sh
source "$here/lan.sh"
# shellcheck source=tests/lan/doctor.sh
source "$here/doctor.sh"
lan_time_limit 90 "$@"

command -v nft >/dev/null 2>&1 || lan_skip "nft is not installed"
lan_up 3
ip2=$(lan_ip 2) ip3=$(lan_ip 3)
healthy="$LAN_TMP/healthy.json" blocked="$LAN_TMP/blocked.json"

lan_spawn 2 "$LAN_TMP/alpha.out" "$(lan_cli)" receive --json --name Alpha
alpha=$LAN_PID
lan_spawn 3 "$LAN_TMP/beta.out" "$(lan_cli)" receive --json --name Beta
beta=$LAN_PID
for f in alpha beta; do
  lan_wait_for "$LAN_TMP/$f.out" '"event": ?"ready"' 10 ||
    { lan_dump "$LAN_TMP/$f.out"; lan_abort "receiver $f did not start"; }
done

doctor_run 1 "$healthy"
lan_assert "healthy run ends with status 0 ($DOCTOR_STATUS); it took ${DOCTOR_MS} ms" \
  test "$DOCTOR_STATUS" -eq 0
echo "doctor run (default listening time): ${DOCTOR_MS} ms; $(doctor_field "$healthy" silent-hosts details)"
doctor_expect "$healthy" interfaces ok "Uses eth0 ($(lan_ip 1))"
doctor_expect "$healthy" discovery-port ok "Bound by this program"
doctor_expect "$healthy" transfer-port ok "Free"
doctor_expect "$healthy" datagrams ok "Heard"
last=$(doctor_field "$healthy" datagrams summary)
lan_assert "the last datagram came from Alpha or Beta ($last)" \
  eval '[[ $last == *"Alpha ($ip2)"* || $last == *"Beta ($ip3)"* ]]'
doctor_expect "$healthy" silent-hosts ok "found 2 devices, all heard by datagram"
doctor_expect "$healthy" firewall ok "No rule here drops"

err=$(lan_exec 1 nft -f - 2>&1 <<'NFT'
table inet kwguard {
  chain input {
    type filter hook input priority 0; policy accept;
    udp dport 53317 counter drop
  }
}
NFT
) || lan_abort "nft on host 1 failed: $err"

doctor_run 1 "$blocked"
lan_assert "blocked run ends with status 0 ($DOCTOR_STATUS) in ${DOCTOR_MS} ms" test "$DOCTOR_STATUS" -eq 0
doctor_expect "$blocked" discovery-port ok "Bound by this program"
doctor_expect "$blocked" transfer-port ok "Free"
doctor_expect "$blocked" datagrams problem "No datagram heard from another device in"
doctor_expect "$blocked" silent-hosts problem "2 devices answer on TCP 53318 but never announced" \
  "Alpha ($ip2)" "Beta ($ip3)"
doctor_expect "$blocked" firewall problem \
  "Drops UDP 53317 by table inet kwguard chain input: udp dport 53317 drop"
details=$(doctor_field "$blocked" firewall details)
lan_assert "the firewall lets TCP 53318 in ($details)" eval '[[ $details == *"TCP 53318: let in"* ]]'
dropped=$(lan_exec 1 nft list table inet kwguard |
  awk '/counter packets/ { for (i = 1; i <= NF; i++) if ($i == "packets") n += $(i + 1) } END { print n + 0 }')
lan_assert "the rule dropped the receivers' datagrams ($dropped)" lan_lt 0 "$dropped"

lan_end "$alpha" "$beta"
lan_finish
