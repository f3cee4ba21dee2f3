#!/usr/bin/env bash
# The doctor on a host where another program holds both ports: a python
# process binds UDP 53317 (without SO_REUSEADDR, so discovery cannot share
# it) and listens on TCP 53318. The doctor names that process for both
# ports, says discovery cannot hear anything and that receiving would fall
# back to another port; a receiver started there indeed listens elsewhere.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/lan/lan.sh
source "$here/lan.sh"
# shellcheck source=tests/lan/doctor.sh
source "$here/doctor.sh"
lan_time_limit 60 "$@"

lan_up 1
holder="$LAN_TMP/holder.out" report="$LAN_TMP/report.json" recv="$LAN_TMP/receive.out"

lan_spawn 1 "$holder" "$(lan__python)" -u -c '
import socket, time
u = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
u.bind(("0.0.0.0", 53317))
t = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
t.bind(("0.0.0.0", 53318))
t.listen(4)
print("READY", flush=True)
time.sleep(60)
'
holder_pid=$LAN_PID
lan_wait_for "$holder" READY 10 || { lan_dump "$holder"; lan_abort "the port holder did not start"; }
holder_name=$(cat "/proc/$holder_pid/comm")

doctor_run 1 "$report" --seconds 2
lan_assert "doctor ends with status 0 ($DOCTOR_STATUS) in ${DOCTOR_MS} ms" test "$DOCTOR_STATUS" -eq 0
doctor_expect "$report" interfaces ok "Uses eth0 ($(lan_ip 1))"
doctor_expect "$report" route ok "eth0 has the default route via $LAN_SUBNET.1"
doctor_expect "$report" discovery-port problem "Taken by $holder_name (pid $holder_pid)" \
  "cannot hear other devices"
doctor_expect "$report" transfer-port warning "Taken by $holder_name (pid $holder_pid)" \
  "receiving would fall back to a port the system picks"
doctor_expect "$report" datagrams problem "the discovery port is not open"
doctor_expect "$report" silent-hosts unknown "No sweep of the network ran"
doctor_expect "$report" firewall ok "No rule here drops UDP 53317 or TCP 53318"
advice=$(doctor_field "$report" discovery-port advice)
lan_assert "discovery-port advice names the process ($advice)" \
  test "${advice#*"$holder_name (pid $holder_pid)"}" != "$advice"

# What the doctor foretold: a receiver on this host listens on another port.
lan_spawn 1 "$recv" "$(lan_cli)" receive --json --name Fallback
recv_pid=$LAN_PID
if lan_wait_for "$recv" '"event": ?"ready"' 10; then
  port=$(lan_event_field "$recv" ready "e['device']['port']")
  lan_assert "the receiver fell back to port $port, not 53318" test "${port:-53318}" -ne 53318
else
  lan_dump "$recv"
  lan_check FAIL "a receiver started beside the holder"
fi
lan_end "$recv_pid" "$holder_pid"
lan_finish
