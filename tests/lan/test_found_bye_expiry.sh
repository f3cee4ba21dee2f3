#!/usr/bin/env bash
# A receiver on host 1 and a searcher on host 2 of a namespace LAN:
#  1. the searcher finds the receiver from its burst, well within a second of
#     the receiver's start;
#  2. stopping the receiver (SIGTERM) removes it on the searcher at once (its
#     goodbye datagram), and the receiver exits 0;
#  3. a receiver killed with SIGKILL (no goodbye) is removed by the expiry rule:
#     pinged after 9 s of silence, removed once 16 s have passed.
# The time bounds are hang and regression bounds, not performance figures.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/lan/lan.sh
source "$here/lan.sh"
lan_time_limit 75 "$@"

lan_up 2
probe=$(lan_probe) || lan_abort "discovery_probe not found (set KITEWAVE_DISCOVERY_PROBE)"
out1="$LAN_TMP/receiver-1.out" out2="$LAN_TMP/searcher.out" out3="$LAN_TMP/receiver-2.out"

# The searcher runs first, so the receiver's burst is what finds it.
lan_spawn 2 "$out2" "$probe" --mode sender --name Searcher
searcher=$LAN_PID
lan_wait_for "$out2" "$(lan_pat_started)" 10 || { lan_dump "$out2"; lan_abort "searcher on host 2 did not start"; }

# 1. Found fast.
lan_spawn 1 "$out1" "$probe" --mode receiver --server --name Receiver
receiver=$LAN_PID
lan_wait_for "$out1" "$(lan_pat_started)" 10 || { lan_dump "$out1"; lan_abort "receiver on host 1 did not start"; }
id1=$(lan_started_id "$out1")
[[ $id1 =~ ^[0-9a-f]{8}$ ]] && lan_check ok "receiver reports an 8-hex-digit id ($id1)" ||
  lan_check FAIL "receiver reports an 8-hex-digit id (got '$id1')"
if lan_wait_for "$out2" "$(lan_pat_found "$id1")" 3; then
  ms=$(lan_ms "$(lan_time_of "$out1" "$(lan_pat_started)")" "$(lan_time_of "$out2" "$(lan_pat_found "$id1")")")
  lan_assert "searcher found the receiver ${ms} ms after its start (bound 1000 ms)" lan_lt "$ms" 1000
  found_line=$(grep -m1 -E "$(lan_pat_found "$id1")" "$out2")
  [[ $found_line == *"\"ip\":\"$(lan_ip 1)\""* || $found_line == *"\"ip\": \"$(lan_ip 1)\""* ]] &&
    lan_check ok "found record carries the receiver's address $(lan_ip 1)" ||
    lan_check FAIL "found record carries the receiver's address $(lan_ip 1): $found_line"
else
  lan_check FAIL "searcher found the receiver within 3 s"
  lan_dump "$out1" "$out2"
fi

# 2. Goodbye on SIGTERM.
t_term=$(lan_now)
lan_signal "$receiver" TERM
if lan_wait_for "$out2" "$(lan_pat_lost "$id1")" 5; then
  ms=$(lan_ms "$t_term" "$(lan_time_of "$out2" "$(lan_pat_lost "$id1")")")
  lan_assert "searcher lost the stopped receiver ${ms} ms after SIGTERM (bound 2000 ms)" lan_lt "$ms" 2000
else
  lan_check FAIL "searcher lost the stopped receiver within 5 s of SIGTERM"
  lan_dump "$out1" "$out2"
fi
if lan_wait_exit "$receiver" 5; then
  [[ $LAN_STATUS == 0 ]] && lan_check ok "receiver exited 0 on SIGTERM" ||
    lan_check FAIL "receiver exited 0 on SIGTERM (status $LAN_STATUS)"
else
  lan_check FAIL "receiver exited within 5 s of SIGTERM"
fi

# 3. Expiry after SIGKILL: a new receiver (new id), found, then killed at once.
lan_spawn 1 "$out3" "$probe" --mode receiver --server --name Receiver
receiver=$LAN_PID
lan_wait_for "$out3" "$(lan_pat_started)" 10 || { lan_dump "$out3"; lan_abort "restarted receiver did not start"; }
id2=$(lan_started_id "$out3")
[[ -n $id2 && $id2 != "$id1" ]] && lan_check ok "restarted receiver has a new id ($id2)" ||
  lan_check FAIL "restarted receiver has a new id (got '$id2', before '$id1')"
lan_wait_for "$out2" "$(lan_pat_found "$id2")" 3 || { lan_dump "$out2" "$out3"; lan_abort "searcher found the restarted receiver within 3 s"; }
lan_check ok "searcher found the restarted receiver"
# Let the burst finish so that the last datagram is at most ~1 s old at the kill.
sleep 1
t_kill=$(lan_now)
lan_signal "$receiver" KILL
lan_wait_exit "$receiver" 5 || true
if lan_wait_for "$out2" "$(lan_pat_lost "$id2")" 25; then
  ms=$(lan_ms "$t_kill" "$(lan_time_of "$out2" "$(lan_pat_lost "$id2")")")
  # Last datagram 0-1.5 s before the kill, removal at the first 4-second
  # cleanup tick that sees 16 s of silence: 14.5-20 s after the kill.
  lan_assert "killed receiver expired ${ms} ms after SIGKILL (expected 14000-22000 ms)" \
    eval "lan_lt 14000 $ms && lan_lt $ms 22000"
else
  lan_check FAIL "killed receiver expired within 25 s of SIGKILL"
  lan_dump "$out2"
fi
lan__alive "$searcher" && lan_check ok "searcher still running" || lan_check FAIL "searcher still running"

lan_finish
