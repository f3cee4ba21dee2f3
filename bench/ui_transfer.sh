#!/usr/bin/env bash
# UI benchmark of receiving with the desktop program, between two hosts of a
# namespace LAN (tests/e2e/e2e.sh): the program runs on host 2 under Xvfb
# (software GL) with RECEIVE pressed; `kitewave-cli send` on host 1 sends to
# it. Everything, both receivers' folders included, lives on tmpfs (UI_TMP,
# /dev/shm) away from disk noise.
# Parts (i) and (ii) need the frame timing, which only the basic render loop
# logs per frame on the thread that runs the program (with the time since the
# frame before), so they run one instance with QSG_RENDER_LOOP=basic and the
# accessibility bridge on (the driver presses its buttons):
#   (i)  frame time of the window while a 1 GiB file (UI_BIG_MIB) arrives and
#        the transfer screen follows it: the render loop's own line per frame
#        (qt.scenegraph.time.renderloop: time to render the frame, and time
#        since the frame before), from the sender's first progress event to its
#        end; against the same window at rest, receiving with its radar
#        animating, measured just before;
#   (ii) time to open the transfer screen for a batch of 2,000 files of 4 KiB
#        (UI_SMALL): from the start of `kitewave-cli send` to the frame that
#        draws the screen (the second frame the render loop logs after the
#        program's line for the arriving batch: the push waits for the end of
#        the frame being made; the driver is not used, as a program busy with
#        the batch answers the accessibility bus late, and its events cost the
#        program time); against the time `kitewave-cli receive` takes to accept
#        the same batch (its "batch" event); the wall time of those sends is
#        reported as well.
# Part (iii) measures the program as users run it: its own render loop (no
#        QSG_RENDER_LOOP) and no accessibility bridge (no screen reader), a
#        fresh instance per round whose RECEIVE is clicked at the place the
#        driver found it in (i); and the same with the bridge on (a screen
#        reader's case). It is the wall time of that `send` of the batch with
#        the desktop program as the receiver and with `kitewave-cli receive` as
#        the receiver on the same host, rounds alternating (UI_ROUNDS, 5;
#        medians); the goal is that the desktop program, in the user's case,
#        is at most 5 % slower.
# The received files are checked (sha256) in the first round of each receiver.
# Usage: ui_transfer.sh BUILD_DIR. Needs root; prints a skip line without
# namespaces. Figures only: a missed goal does not fail the script.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
export LAN_SKIP_EXIT=0
export KITEWAVE_BIN_DIR=${KITEWAVE_BIN_DIR:-$build/bin}
shm=${UI_TMP:-/dev/shm}
[[ -d $shm && -w $shm ]] && export TMPDIR=$shm
# shellcheck source=tests/e2e/e2e.sh
source "$root/tests/e2e/e2e.sh"
# shellcheck source=bench/files.sh
source "$root/bench/files.sh"
e2e_isolate "$@"
e2e_time_limit "${UI_TRANSFER_TIME_LIMIT:-900}" "$@"

rounds=${UI_ROUNDS:-5}
big_mib=${UI_BIG_MIB:-1024}
small=${UI_SMALL:-2000}
rest_s=${UI_REST_SECONDS:-3}
app=$(e2e_kitewave) || e2e_die "kitewave not found in $KITEWAVE_BIN_DIR (make build)"
cli=$(lan_cli) || e2e_die "kitewave-cli not found in $KITEWAVE_BIN_DIR (make build)"
frame_line='frame rendered in [0-9]+ms'

echo "receiving with the desktop program under Xvfb (software GL), between two namespace hosts"
lan_up 2
e2e_desktop_up 2
ip2=$(lan_ip 2)
downloads="$(e2e_home 2)/Downloads/Kitewave"
work="$E2E_TMP/work"
mkdir -p "$work"

make_files "$work/big" 1 $((big_mib << 20))
make_files "$work/small" "$small" 4096

log="$E2E_TMP/kitewave.log"
e2e_spawn 2 "$log" env QT_LOGGING_RULES="qt.scenegraph.time.renderloop.debug=true" "$app"
pid=$E2E_PID
drive() { e2e_drive 2 "$@" --pid "$pid"; }
answers() { e2e_exec 1 "$cli" info "$ip2" >/dev/null 2>&1; }
receive_at=""
receiving() {
  [[ -n $receive_at ]] || receive_at=$(drive find --role "push button" --name RECEIVE --timeout 30 | cut -f3)
  drive press --role "push button" --name RECEIVE --timeout 30 || {
    drive tree >"$E2E_TMP/tree.txt" 2>&1
    e2e_dump "$log" "$E2E_TMP/tree.txt"
    e2e_die "RECEIVE could not be pressed"
  }
  e2e_wait_until 15 answers || e2e_die "the desktop program does not answer after RECEIVE"
}
# The main button of a finished batch: back to the home screen, not receiving.
close_all() {
  drive press --role "push button" --name "DONE · MAIN MENU" --name "CLOSE ALL & MAIN MENU" --timeout 30 ||
    e2e_die "the transfer screen's main button could not be pressed"
  drive find --role "push button" --name RECEIVE --timeout 15 >/dev/null || e2e_die "no home screen after closing"
}

# frames FROM TO: "count median p95 max" of the render times, then the same of
# the times since the frame before, of the frames rendered between FROM and TO.
frames() {
  awk -v a="$1" -v b="$2" '$1 >= a && $1 < b && /frame rendered in [0-9]+ms/ {
      match($0, /rendered in [0-9]+ms/); t = substr($0, RSTART + 12, RLENGTH - 14)
      match($0, /FrameDelta=[0-9]+/); d = substr($0, RSTART + 11, RLENGTH - 11)
      print t, d }' "$log" >"$work/frames"
  local f
  for f in 1 2; do
    cut -d' ' -f"$f" "$work/frames" | sort -g | awk '{ v[NR] = $1 } END {
      if (!NR) { printf "0 - - - "; exit }
      p = int(0.95 * NR + 0.999); if (p < 1) p = 1
      printf "%d %s %s %s ", NR, (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2, v[p], v[NR] }'
  done
  echo
}
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR) printf "%.3f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
since() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

# send OUT ARGS...: kitewave-cli send from host 1, stamped; sets sent_s (wall
# time of the process) and sent_t0.
send() {
  local out=$1 spid
  shift
  sent_t0=$(lan_now)
  e2e_spawn 1 "$out" "$cli" send "$@" --json
  spid=$E2E_PID
  e2e_wait_exit "$spid" 300 || e2e_die "kitewave-cli send did not end within 300 s"
  sent_s=$(since "$sent_t0" "$(lan_now)")
  [[ $LAN_STATUS == 0 ]] || { e2e_dump "$out" "$log"; e2e_die "kitewave-cli send failed ($LAN_STATUS)"; }
}

# (i) Frame time: at rest while receiving, then during the 1 GiB file.
lan_wait_for "$log" "$frame_line" 30 || { e2e_dump "$log"; e2e_die "no frame log from the program"; }
receiving
sleep 1
r0=$(lan_now)
sleep "$rest_s"
read -r rest_n rest_med rest_p95 rest_max _ rest_dmed rest_dp95 rest_dmax <<<"$(frames "$r0" "$(lan_now)")"
rm -rf "$downloads"
send "$work/big.out" "$work/big/f0.bin" --to "$ip2"
big_s=$sent_s
p0=$(lan_time_of "$work/big.out" '"event": ?"progress"')
p1=$(lan_time_of "$work/big.out" '"event": ?"done"')
read -r load_n load_med load_p95 load_max _ load_dmed load_dp95 load_dmax <<<"$(frames "$p0" "$p1")"
same_files "$work/big" "$downloads" || e2e_die "the 1 GiB file the desktop program received differs"
close_all
rm -rf "$downloads"

# (ii), (iii) The 2,000-file batch, rounds alternating between the receivers.
small_files=()
mapfile -t small_files < <(sed "s|^|$work/small/|" "$work/small.list")
started_line='Transfer started'
ui_s=() cli_s=() open_ms=() acc_ui_ms=() acc_cli_ms=()
for ((r = 0; r < rounds; r++)); do
  receiving
  from=$(wc -l <"$log")
  send "$work/ui$r.out" "${small_files[@]}" --to "$ip2"
  ui_s+=("$sent_s")
  acc_ui_ms+=("$(lan_ms "$sent_t0" "$(lan_time_of "$work/ui$r.out" '"event": ?"batch"')")")
  # The batch's arrival pushes the transfer screen at the end of the frame
  # being made; the frame after that push draws it: at the latest the second
  # frame after the program's line for the arriving batch.
  drawn=$(tail -n +$((from + 1)) "$log" | awk -v pat="$started_line" -v fl="$frame_line" '
    !seen && index($0, pat) { seen = 1; next }
    seen && $0 ~ fl && ++n == 2 { print $1; exit }')
  [[ -n $drawn ]] || { e2e_dump "$log"; e2e_die "no frame after the batch arrived"; }
  open_ms+=("$(lan_ms "$sent_t0" "$drawn")")
  ((r > 0)) || same_files "$work/small" "$downloads" || e2e_die "the batch the desktop program received differs"
  close_all
  rm -rf "$downloads"

  e2e_cli_receive 2 "$work/rx$r.out" "Bench CLI" || { e2e_dump "$work/rx$r.out"; e2e_die "kitewave-cli receive did not start"; }
  rx=$E2E_PID
  port=$(lan_event_field "$work/rx$r.out" ready 'e["device"]["port"]')
  send "$work/cli$r.out" "${small_files[@]}" --to "$ip2:$port"
  cli_s+=("$sent_s")
  acc_cli_ms+=("$(lan_ms "$sent_t0" "$(lan_time_of "$work/cli$r.out" '"event": ?"batch"')")")
  ((r > 0)) || same_files "$work/small" "$downloads" || e2e_die "the batch kitewave-cli received differs"
  lan_end "$rx"
  rm -rf "$downloads"
done

# (iii) The user's case: a fresh instance per round with the program's own
# render loop, without (then with) the accessibility bridge; RECEIVE clicked
# where the driver found it. One instance at a time (a second one would hand
# over to the first).
lan_end "$pid"
[[ $receive_at =~ ^([0-9]+)x([0-9]+)\+(-?[0-9]+)\+(-?[0-9]+)$ ]] ||
  e2e_die "RECEIVE was not found on screen ($receive_at)"
click_x=$((BASH_REMATCH[3] + BASH_REMATCH[1] / 2)) click_y=$((BASH_REMATCH[4] + BASH_REMATCH[2] / 2))
# fresh_round NAME A11Y (1 or 0) ROUND: one batch to a fresh instance; sets sent_s.
fresh_round() {
  local name=$1 a11y=$2 r=$3 flog="$E2E_TMP/$1$3.log" fpid
  local bridge=(-u QT_LINUX_ACCESSIBILITY_ALWAYS_ON)
  ((a11y)) && bridge=(QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1)
  e2e_spawn 2 "$flog" env -u QSG_RENDER_LOOP "${bridge[@]}" \
    QT_LOGGING_RULES="qt.scenegraph.time.renderloop.debug=true" "$app"
  fpid=$E2E_PID
  lan_wait_for "$flog" "$frame_line" 30 || { e2e_dump "$flog"; e2e_die "no frame from the fresh instance"; }
  # The first click may come before the window takes input: up to 3 clicks.
  local tries
  for ((tries = 0; tries < 3; tries++)); do
    sleep 1
    e2e_exec 2 xdotool mousemove "$click_x" "$click_y" click 1
    e2e_wait_until 5 answers && break
  done
  ((tries < 3)) || { grep -v renderloop "$flog" | tail -20 >&2; e2e_die "the fresh instance does not answer after RECEIVE"; }
  send "$work/$name$r.out" "${small_files[@]}" --to "$ip2"
  ((r > 0)) || same_files "$work/small" "$downloads" || e2e_die "the batch the fresh instance received differs"
  lan_end "$fpid"
  rm -rf "$downloads"
}
user_s=() reader_s=() cli2_s=()
for ((r = 0; r < rounds; r++)); do
  fresh_round user 0 "$r"
  user_s+=("$sent_s")
  e2e_cli_receive 2 "$work/rxb$r.out" "Bench CLI" || { e2e_dump "$work/rxb$r.out"; e2e_die "kitewave-cli receive did not start"; }
  rx=$E2E_PID
  port=$(lan_event_field "$work/rxb$r.out" ready 'e["device"]["port"]')
  send "$work/clib$r.out" "${small_files[@]}" --to "$ip2:$port"
  cli2_s+=("$sent_s")
  lan_end "$rx"
  rm -rf "$downloads"
  fresh_round reader 1 "$r"
  reader_s+=("$sent_s")
done

med() { printf '%s\n' "$@" | median; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }
echo "  rounds: desktop (basic, bridge) ${ui_s[*]} s; kitewave-cli ${cli_s[*]} s; screen drawn ${open_ms[*]} ms" >&2
echo "  rounds: desktop (own loop, no bridge) ${user_s[*]} s; (bridge) ${reader_s[*]} s; kitewave-cli ${cli2_s[*]} s" >&2
echo "  (i) frame time while receiving, the render loop's own figures (ms: median / p95 / max; whole ms)"
printf '  %-44s %6s frames   render %4s / %4s / %4s   since previous %4s / %4s / %4s\n' \
  "at rest, radar animating (reference), ${rest_s} s" "$rest_n" "$rest_med" "$rest_p95" "$rest_max" \
  "$rest_dmed" "$rest_dp95" "$rest_dmax"
printf '  %-44s %6s frames   render %4s / %4s / %4s   since previous %4s / %4s / %4s\n' \
  "1 x $big_mib MiB arriving, transfer screen" "$load_n" "$load_med" "$load_p95" "$load_max" \
  "$load_dmed" "$load_dp95" "$load_dmax"
printf '  %-44s render p95 %sx, since previous median %sx the reference; %.1f MiB/s (%.3f s)\n' "ratio" \
  "$(ratio "$load_p95" "$rest_p95")" "$(ratio "$load_dmed" "$rest_dmed")" \
  "$(awk -v m="$big_mib" -v s="$big_s" 'BEGIN { print m / s }')" "$big_s"
u=$(med "${ui_s[@]}") c=$(med "${cli_s[@]}") o=$(med "${open_ms[@]}")
au=$(med "${acc_ui_ms[@]}") ac=$(med "${acc_cli_ms[@]}")
echo "  (ii) $small x 4 KiB from kitewave-cli send, median of $rounds rounds"
printf '  %-44s %8.1f ms (within a frame)\n' "transfer screen drawn after" "$o"
printf '  %-44s %8.1f ms (desktop program), %.1f ms (kitewave-cli receive, reference): %sx\n' \
  "batch accepted after" "$au" "$ac" "$(ratio "$au" "$ac")"
printf '  %-44s %sx the reference'"'"'s accepting time\n' "screen drawn after" "$(ratio "$o" "$ac")"
printf '  %-44s %8.3f s   kitewave-cli receive %8.3f s   desktop/cli %s\n' \
  "sent to it (basic loop, bridge on)" "$u" "$c" "$(ratio "$u" "$c")"
u=$(med "${user_s[@]}") c=$(med "${cli2_s[@]}") a=$(med "${reader_s[@]}")
verdict=$(awk -v u="$u" -v c="$c" 'BEGIN { print (u <= 1.05 * c) ? "meets the goal" : "MISSES the goal" }')
echo "  (iii) the same batch, sender's whole process, the program as users run it (own render loop)"
printf '  %-44s %8.3f s   kitewave-cli receive %8.3f s   desktop/cli %s   goal <= 1.05: %s\n' \
  "received by the desktop program" "$u" "$c" "$(ratio "$u" "$c")" "$verdict"
printf '  %-44s %8.3f s   desktop/cli %s\n' "the same with a screen reader (bridge on)" "$a" "$(ratio "$a" "$c")"
e2e_down
