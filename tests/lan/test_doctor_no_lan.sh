#!/usr/bin/env bash
# The doctor on a host without a LAN address: eth0 has only a link-local
# address (no DHCP answer) and the only private address sits on a container
# bridge. The interfaces check says there is no LAN address and why each
# interface was skipped; the checks that need discovery say they cannot tell.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/lan/lan.sh
source "$here/lan.sh"
# shellcheck source=tests/lan/doctor.sh
source "$here/doctor.sh"
lan_time_limit 60 "$@"

lan_up 1
ns=$(lan_ns 1)
report="$LAN_TMP/report.json"
{
  ip -n "$ns" addr flush dev eth0 &&
    ip -n "$ns" addr add 169.254.7.8/16 dev eth0 &&
    ip -n "$ns" link add docker0 type bridge &&
    ip -n "$ns" addr add 172.17.0.1/16 dev docker0 &&
    ip -n "$ns" link set docker0 up
} || lan_abort "cannot set up host 1's interfaces"

doctor_run 1 "$report" --seconds 2
lan_assert "doctor ends with status 0 ($DOCTOR_STATUS) in ${DOCTOR_MS} ms" test "$DOCTOR_STATUS" -eq 0
doctor_expect "$report" interfaces problem "No LAN address" "lo (loopback address)" \
  "eth0 (link-local address (no DHCP answer))" "docker0 (virtual machine or container bridge)"
details=$(doctor_field "$report" interfaces details)
for line in "lo 127.0.0.1: skipped (loopback address)" \
  "eth0 169.254.7.8: skipped (link-local address (no DHCP answer))" \
  "docker0 172.17.0.1: skipped (virtual machine or container bridge)"; do
  lan_assert "interfaces detail: $line" eval '[[ $details == *"$line"* ]]'
done
doctor_expect "$report" route unknown "no LAN interface"
doctor_expect "$report" discovery-port warning "discovery is not running"
doctor_expect "$report" transfer-port ok "Free"
doctor_expect "$report" datagrams unknown "not open"
doctor_expect "$report" silent-hosts unknown "No sweep"
doctor_expect "$report" firewall ok
# Without a LAN there is nothing to listen to: no waiting.
lan_assert "the run did not wait its listening time (${DOCTOR_MS} ms < 2000)" lan_lt "$DOCTOR_MS" 2000

lan_finish
