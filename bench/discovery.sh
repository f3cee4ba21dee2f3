#!/usr/bin/env bash
# Discovery benchmark in a LAN of network namespaces (tests/lan/lan.sh), with
# discovery_probe on each host:
#   (a) time from a receiver's start (its "starting" line) to the searcher's
#       first "found" event for it, median of DISCOVERY_STARTS starts (10);
#       reference: one-way time of a plain UDP broadcast between the same two
#       hosts (Python sockets), median of as many datagrams;
#   (b) duration of one sweep of an empty /24 by a searcher alone on its subnet,
#       as the probe reports it ("sweep-done"), median of DISCOVERY_SWEEPS
#       sweeps (3); reference: a Python sweep of the same addresses with the same
#       plan (64 connects at once, 350 ms connect time-out, TCP port 53318).
# Targets: (a) under 50 ms, (b) under 1.6 s.
# Usage: discovery.sh BUILD_DIR. Needs root; prints a skip line without
# network namespaces. Runs everything inside the lab's namespaces.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
export LAN_SKIP_EXIT=0
# shellcheck source=tests/lan/lan.sh
source "$root/tests/lan/lan.sh"
lan_time_limit 300 "$@"

export KITEWAVE_DISCOVERY_PROBE=${KITEWAVE_DISCOVERY_PROBE:-$build/tests/lan/discovery_probe}
starts=${DISCOVERY_STARTS:-10}
sweeps=${DISCOVERY_SWEEPS:-3}
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR) printf "%.1f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "discovery in a namespace LAN"
lan_up 2
probe=$(lan_probe) || lan_die "discovery_probe not found in $build (build the discovery_probe target)"

# (a) receiver start -> searcher's found
searcher_out="$LAN_TMP/searcher.out"
lan_spawn 2 "$searcher_out" "$probe" --mode sender --name Searcher
lan_wait_for "$searcher_out" "$(lan_pat_started)" 10 || { lan_dump "$searcher_out"; lan_die "searcher did not start"; }
found_ms=()
launch_ms=()
for ((r = 1; r <= starts; r++)); do
  out="$LAN_TMP/receiver-$r.out"
  t_launch=$(lan_now)
  lan_spawn 1 "$out" "$probe" --mode receiver --name "Receiver$r"
  receiver=$LAN_PID
  lan_wait_for "$out" "$(lan_pat_started)" 10 || { lan_dump "$out"; lan_die "receiver $r did not start"; }
  id=$(lan_started_id "$out")
  lan_wait_for "$searcher_out" "$(lan_pat_found "$id")" 5 || { lan_dump "$out" "$searcher_out"; lan_die "receiver $r was not found"; }
  t_found=$(lan_time_of "$searcher_out" "$(lan_pat_found "$id")")
  found_ms+=("$(lan_ms "$(lan_time_of "$out" '"event": ?"starting"')" "$t_found")")
  launch_ms+=("$(lan_ms "$t_launch" "$t_found")")
  lan_signal "$receiver" TERM
  lan_wait_exit "$receiver" 5 || lan_die "receiver $r did not exit on SIGTERM"
  lan_wait_for "$searcher_out" "$(lan_pat_lost "$id")" 5 || lan_die "receiver $r was not lost after its goodbye"
done

# reference: plain UDP broadcast from host 1 to host 2, one-way
ref_out="$LAN_TMP/udp-ref.out"
lan_spawn 2 "$ref_out" "$(lan__python)" -u -c '
import socket, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", 40123))
print("READY")
while True:
    data, _ = s.recvfrom(256)
    print("ONEWAY %.3f" % ((time.time() - float(data)) * 1000))
'
lan_wait_for "$ref_out" READY 10 || lan_die "reference listener did not start"
lan_exec 1 "$(lan__python)" -c '
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
for _ in range(int(sys.argv[1])):
    s.sendto(b"%.6f" % time.time(), (sys.argv[2], 40123))
    time.sleep(0.05)
' "$starts" "$LAN_SUBNET.255"
lan_wait_for "$ref_out" "^[^ ]+ ONEWAY" 5 || lan_die "reference datagrams did not arrive"
sleep 0.2
ref_a=$(awk '$2 == "ONEWAY" { print $3 }' "$ref_out" | median)
med_a=$(printf '%s\n' "${found_ms[@]}" | median)
med_launch=$(printf '%s\n' "${launch_ms[@]}" | median)
lan_down

# (b) one sweep of an empty /24
lan_up 1
probe=$(lan_probe)
sweep_ms=()
for ((r = 1; r <= sweeps; r++)); do
  out="$LAN_TMP/sweeper-$r.out"
  lan_spawn 1 "$out" "$probe" --mode sender --name Alone
  pid=$LAN_PID
  lan_wait_for "$out" "$(lan_pat_sweep_done)" 15 || { lan_dump "$out"; lan_die "no sweep-done from the searcher"; }
  sweep_ms+=("$(grep -m1 -E "$(lan_pat_sweep_done)" "$out" | grep -oE '"ms": ?[0-9.]+' | grep -oE '[0-9.]+$')")
  lan_signal "$pid" TERM
  lan_wait_exit "$pid" 5 || lan_die "searcher did not exit on SIGTERM"
done
ref_sweep=()
for ((r = 1; r <= sweeps; r++)); do
  ref_sweep+=("$(lan_exec 1 "$(lan__python)" -c '
import errno, selectors, socket, sys, time
own = sys.argv[1]
net = own.rsplit(".", 1)[0]
targets = ["%s.%d" % (net, h) for h in range(1, 255) if "%s.%d" % (net, h) != own]
sel = selectors.DefaultSelector()
pending = {}
t0 = time.monotonic()
it = iter(targets)
def start(addr):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setblocking(False)
    if s.connect_ex((addr, 53318)) in (0, errno.EINPROGRESS):
        sel.register(s, selectors.EVENT_WRITE)
        pending[s] = time.monotonic() + 0.35
    else:
        s.close()
def done(s):
    sel.unregister(s)
    del pending[s]
    s.close()
more = True
while more or pending:
    while more and len(pending) < 64:
        addr = next(it, None)
        if addr is None:
            more = False
        else:
            start(addr)
    if not pending:
        continue
    for key, _ in sel.select(max(0.0, min(pending.values()) - time.monotonic())):
        done(key.fileobj)
    now = time.monotonic()
    for s in [s for s, d in pending.items() if d <= now]:
        done(s)
print("%.1f" % ((time.monotonic() - t0) * 1000))
' "$(lan_ip 1)")")
done
med_b=$(printf '%s\n' "${sweep_ms[@]}" | median)
ref_b=$(printf '%s\n' "${ref_sweep[@]}" | median)

verdict() { if lan_lt "$1" "$2"; then echo "meets the target"; else echo "MISSES the target"; fi; }
echo "  (a) receiver start (its \"starting\" line, just before discovery starts) -> searcher's first found, median of $starts starts"
printf '      ours                                  %8s ms   target < 50 ms: %s\n' "$med_a" "$(verdict "$med_a" 50)"
printf '      (receiver launch -> found             %8s ms, including its process start)\n' "$med_launch"
printf '      reference: plain UDP broadcast        %8s ms   one way, host 1 -> host 2\n' "$ref_a"
echo "      all starts (ms): ${found_ms[*]}"
echo "  (b) one sweep of an empty /24 (253 addresses), median of $sweeps sweeps"
printf '      ours                                  %8s ms   target < 1600 ms: %s\n' "$med_b" "$(verdict "$med_b" 1600)"
printf '      reference: Python, 64 at once, 350 ms %8s ms   ours/reference %s\n' "$ref_b" \
  "$(awk -v a="$med_b" -v b="$ref_b" 'BEGIN { printf "%.2f", a / b }')"
echo "      all sweeps (ms): ${sweep_ms[*]}"
lan_down
