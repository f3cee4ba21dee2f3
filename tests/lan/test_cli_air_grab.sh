#!/usr/bin/env bash
# Air hand-off between kitewave-cli hosts of a namespace LAN.
#  1. Host 2 stages an offer of two files ("grab"); host 1 claims it ("claim")
#     and receives them, byte for byte. While host 2 is still sending, host 3
#     claims the same offer over HTTP with its token: host 2 acknowledges the
#     request but starts nothing for host 3, whose receiver gets no batch.
#  2. Two claimers (hosts 1 and 3) race for one offer of host 2: exactly one
#     of them receives the files; the other gets nothing and exits 3.
#  3. A grabber killed while it sends: the claimer reports the cut file as
#     failed and exits 1, although the files after it never come.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/lan/lan.sh
source "$here/lan.sh"
lan_time_limit 100 "$@"

lan_up 3
cli=$(lan_cli) || lan_abort "kitewave-cli not found (set KITEWAVE_BIN_DIR)"
src="$LAN_TMP/src"
mkdir -p "$src" "$LAN_TMP/host1/tmp" "$LAN_TMP/host2/tmp" "$LAN_TMP/host3/tmp"
head -c $((32 * 1024 * 1024)) /dev/urandom >"$src/film.bin"
printf 'grabbed notes\n' >"$src/notes.txt"

# Runs kitewave-cli on host I with its own temporary folder.
spawn_cli() {
  local i=$1 out=$2
  shift 2
  lan_spawn "$i" "$out" env TMPDIR="$LAN_TMP/host$i/tmp" "$cli" "$@" --json --verbose
}

downloads() { echo "$LAN_TMP/host$1/home/Downloads/Kitewave"; }

same_file() { cmp -s "$1" "$2"; }

# ---------------------------------------------------------------- 1.
claim1="$LAN_TMP/claim-1.out" grab="$LAN_TMP/grab.out" recv3="$LAN_TMP/receive-3.out"
spawn_cli 1 "$claim1" claim --name "Claimer One" --seconds 20
claimer1=$LAN_PID
spawn_cli 3 "$recv3" receive --name Bystander
receiver3=$LAN_PID
lan_wait_for "$claim1" '"event": ?"ready"' 10 && lan_wait_for "$recv3" '"event": ?"ready"' 10 ||
  { lan_dump "$claim1" "$recv3"; lan_abort "claimer on host 1 or receiver on host 3 did not start"; }
id1=$(lan_event_field "$claim1" ready 'e["device"]["id"]')
id3=$(lan_event_field "$recv3" ready 'e["device"]["id"]')

# The switch passes 100 Mbit/s towards host 1, so film.bin takes about three
# seconds: host 2 is still sending when host 3's claim arrives. Only host 1's
# port is slowed, so the claim's own packets are not queued behind the file.
ip netns exec "$(lan_switch_ns)" tc qdisc add dev p1 root tbf rate 100mbit burst 256kb latency 100ms ||
  lan_abort "cannot limit the rate towards host 1 with tc"
spawn_cli 2 "$grab" grab "$src/film.bin" "$src/notes.txt" --name Grabber
grabber=$LAN_PID
if lan_wait_for "$grab" '"event": ?"claimed"' 15; then
  lan_check ok "host 2's offer was claimed"
else
  lan_dump "$grab" "$claim1"
  lan_abort "host 2's offer was claimed within 15 s"
fi
# Host 3 claims the same token at once, while host 2 sends to host 1.
t_claimed=$(lan_now)
read -r token sender_port < <(lan_event_field "$grab" offer 'e["air"]["token"] + " " + str(e["air"]["sender"]["port"])')
body=$(printf '{"token":"%s","claimer":{"id":"%s","name":"Bystander","ip":"%s","port":53318,"deviceType":"linux","serviceId":"com.quartzhollow.kitewave","connectionType":"lan"}}' \
  "$token" "$id3" "$(lan_ip 3)")
status=$(lan_exec 3 curl -s -o /dev/null -w '%{http_code}' --max-time 10 -H 'Content-Type: application/json' \
  --data "$body" "http://$(lan_ip 2):$sender_port/api/v1/air/claim")
still_sending=$(grep -cE '"event": ?"done"' "$grab")
lan_assert "host 3's late claim reached host 2 $(lan_ms "$t_claimed" "$(lan_now)") ms after the first claim (HTTP $status)" test "$status" = 200
lan_assert "host 2 was still sending then" test "$still_sending" = 0
((LAN_FAIL == 0)) || lan_dump "$grab" "$claim1"

claimed_by=$(lan_event_field "$grab" claimed 'e["device"]["id"]')
[[ $token =~ ^[0-9a-f]{8}-[0-9a-f]{3}$ ]] && lan_check ok "the offer's token has the form 8 hex - 3 hex ($token)" ||
  lan_check FAIL "the offer's token has the form 8 hex - 3 hex (got '$token')"
lan_assert "host 1 ($id1) won the claim (claimed by '$claimed_by')" test "$claimed_by" = "$id1"
heard=$(lan_event_field "$claim1" offer 'e["air"]["token"]')
lan_assert "host 1 heard the offer host 2 staged ($heard)" test "$heard" = "$token"

lan_wait_exit "$grabber" 30 && grab_status=$LAN_STATUS || grab_status=timeout
lan_wait_exit "$claimer1" 10 && claim_status=$LAN_STATUS || claim_status=timeout
lan_assert "grab exited 0 (status $grab_status)" test "$grab_status" = 0
lan_assert "claim exited 0 (status $claim_status)" test "$claim_status" = 0
lan_assert "host 2 reported exactly one claim ($(lan_count_events "$grab" claimed))" test "$(lan_count_events "$grab" claimed)" = 1
lan_assert "host 2 sent one batch ($(lan_count_events "$grab" batch))" test "$(lan_count_events "$grab" batch)" = 1
lan_assert "host 1 received one batch ($(lan_count_events "$claim1" batch))" test "$(lan_count_events "$claim1" batch)" = 1
lan_assert "host 1 got film.bin intact" same_file "$src/film.bin" "$(downloads 1)/film.bin"
lan_assert "host 1 got notes.txt intact" same_file "$src/notes.txt" "$(downloads 1)/notes.txt"
sleep 1 # anything host 2 might have started for host 3 would have arrived by now
lan_assert "host 3 received no batch ($(lan_count_events "$recv3" batch))" test "$(lan_count_events "$recv3" batch)" = 0
lan_assert "host 3's download folder is empty" test -z "$(ls -A "$(downloads 3)" 2>/dev/null)"
lan_assert "no part of an upload is left on host 1" test -z "$(find "$LAN_TMP/host1/tmp" "$(downloads 1)" -name '.kitewave-part-*' 2>/dev/null)"
lan_signal "$receiver3" TERM
lan_wait_exit "$receiver3" 10 || lan_check FAIL "host 3's receiver stopped on SIGTERM"
rm -f "$(downloads 1)"/*
ip netns exec "$(lan_switch_ns)" tc qdisc del dev p1 root

# ---------------------------------------------------------------- 2.
race1="$LAN_TMP/race-1.out" race3="$LAN_TMP/race-3.out" grab2="$LAN_TMP/grab-2.out"
spawn_cli 1 "$race1" claim --name "Claimer One" --seconds 8
racer1=$LAN_PID
spawn_cli 3 "$race3" claim --name "Claimer Three" --seconds 8
racer3=$LAN_PID
lan_wait_for "$race1" '"event": ?"ready"' 10 && lan_wait_for "$race3" '"event": ?"ready"' 10 ||
  { lan_dump "$race1" "$race3"; lan_abort "the two claimers did not start"; }
spawn_cli 2 "$grab2" grab "$src/notes.txt" --name Grabber
grabber=$LAN_PID
lan_wait_exit "$grabber" 25 || { lan_dump "$grab2"; lan_abort "the second grab ended within 25 s"; }
grab_status=$LAN_STATUS
lan_wait_exit "$racer1" 20 && status1=$LAN_STATUS || status1=timeout
lan_wait_exit "$racer3" 20 && status3=$LAN_STATUS || status3=timeout
lan_assert "grab exited 0 (status $grab_status)" test "$grab_status" = 0
lan_assert "host 2 reported exactly one claim ($(lan_count_events "$grab2" claimed))" test "$(lan_count_events "$grab2" claimed)" = 1
claims=0
for i in 1 3; do
  out="$LAN_TMP/race-$i.out"
  [[ $(lan_count_events "$out" offer) -ge 1 ]] && claims=$((claims + 1))
done
lan_assert "both claimers heard the offer ($claims of 2)" test "$claims" = 2
winner=$(lan_event_field "$grab2" claimed 'e["device"]["name"]')
if [[ $winner == "Claimer One" ]]; then win=1 lose=3 win_status=$status1 lose_status=$status3
else win=3 lose=1 win_status=$status3 lose_status=$status1; fi
lan_assert "the winner ($winner) exited 0 (status $win_status)" test "$win_status" = 0
lan_assert "the winner got the file intact" same_file "$src/notes.txt" "$(downloads $win)/notes.txt"
lan_assert "the other claimer exited 3 (status $lose_status)" test "$lose_status" = 3
lan_assert "the other claimer received no batch" test "$(lan_count_events "$LAN_TMP/race-$lose.out" batch)" = 0
lan_assert "the other claimer's download folder is empty" test -z "$(ls -A "$(downloads $lose)" 2>/dev/null)"
((LAN_FAIL == 0)) || lan_dump "$grab2" "$race1" "$race3"
rm -f "$(downloads 1)"/* "$(downloads 3)"/*

# ---------------------------------------------------------------- 3.
cut1="$LAN_TMP/cut-1.out" grab3="$LAN_TMP/grab-3.out"
spawn_cli 1 "$cut1" claim --name "Claimer One" --seconds 10
claimer1=$LAN_PID
lan_wait_for "$cut1" '"event": ?"ready"' 10 || { lan_dump "$cut1"; lan_abort "the claimer did not start"; }
ip netns exec "$(lan_switch_ns)" tc qdisc add dev p1 root tbf rate 100mbit burst 256kb latency 100ms ||
  lan_abort "cannot limit the rate towards host 1 with tc"
spawn_cli 2 "$grab3" grab "$src/film.bin" "$src/notes.txt" --name Grabber
grabber=$LAN_PID
lan_wait_for "$cut1" '"event": ?"progress".*"bytes": ?[1-9]' 15 ||
  { lan_dump "$grab3" "$cut1"; lan_abort "film.bin was on its way to host 1 within 15 s"; }
lan_signal "$grabber" KILL
t_kill=$(lan_now)
lan_wait_exit "$claimer1" 15 && status1=$LAN_STATUS || status1=timeout
lan_assert "the claimer exited 1 $(lan_ms "$t_kill" "$(lan_now)") ms after the grabber was killed (status $status1)" \
  test "$status1" = 1
lan_assert "the claimer reported the cut file as failed" test "$(lan_count_events "$cut1" failed)" = 1
lan_assert "nothing of it is in host 1's download folder" test -z "$(ls -A "$(downloads 1)" 2>/dev/null)"
ip netns exec "$(lan_switch_ns)" tc qdisc del dev p1 root
((LAN_FAIL == 0)) || lan_dump "$grab3" "$cut1"

lan_finish
