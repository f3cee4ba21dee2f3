#!/usr/bin/env bash
# UI benchmark under a private Xvfb (software GL) with a tray host, in a
# network namespace of its own (tests/e2e/e2e.sh), QSG_RENDER_LOOP=basic:
#   (a) time from process start to the first frame swapped: from just before
#       the process is started to the arrival of Qt's own render loop line for
#       the window's first frame (qt.scenegraph.time.renderloop, written after
#       the swap), median of UI_RUNS starts (3);
#   (b) CPU use of the process (utime + stime from /proc/PID/stat, as % of
#       one core) over UI_CPU_SECONDS (5) once it has settled for
#       UI_SETTLE_SECONDS (3), and the frames it rendered meanwhile.
# Measured for the desktop program's window (no arguments: shown), and for
# scenes of bench/ui_scene_runner: an animating radar (RadarWidget) and two
# references, an empty ApplicationWindow of the same size and the same window
# redrawing all the time (a 4 px square fading); and the transfer screen on a
# batch of 2,000 files, once with a file reporting progress every 100 ms and
# once complete, at rest; and the received files screen opened over a
# download folder of 10,000 files: the time until its list is shown and the
# longest gap between frames while it loads (median of UI_RUNS). Start-up and CPU are given as
# ratios against the empty window measured in the same run; an idle window
# costs next to nothing, so the animating ones are also given against the
# redrawing window.
# Background air tracking: CPU of the desktop program's home screen while it
# receives (RECEIVE pressed; on a host of a namespace LAN, as receiving needs a
# network) and tracks a hand with the scripted camera (KITEWAVE_CAMERA_SCRIPT
# naming a control file that names a photo of an open hand, UI_HAND_PHOTO), as
# a ratio to the same receiving home screen without a camera (tracking
# unavailable); the camera must be read during the measured seconds (the
# control file's access time, set two days back first, moves).
# Usage: ui.sh BUILD_DIR. Needs root; prints a skip line when it cannot run.
# UI_HAND_PHOTO: the photo the scripted camera shows (an open hand of the test
# photos by default).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
export LAN_SKIP_EXIT=0
export KITEWAVE_BIN_DIR=${KITEWAVE_BIN_DIR:-$build/bin}
# shellcheck source=tests/e2e/e2e.sh
source "$root/tests/e2e/e2e.sh"
e2e_isolate "$@"
e2e_time_limit 480 "$@"

runs=${UI_RUNS:-3}
cpu_s=${UI_CPU_SECONDS:-5}
settle_s=${UI_SETTLE_SECONDS:-3}
runner="$build/bench/ui_scene_runner"
[[ -x $runner ]] || e2e_die "$runner not found (make build)"
app=$(e2e_kitewave) || e2e_die "kitewave not found in $KITEWAVE_BIN_DIR (make build)"
ticks=$(getconf CLK_TCK)
frame_line='qt.scenegraph.time.renderloop.*frame rendered|frame rendered.*in [0-9]+ms'
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR) printf "%.1f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null; }

echo "UI under Xvfb (software GL), QSG_RENDER_LOOP=basic, median of $runs starts"
e2e_desktop_up 0
lan_up 1
e2e_desktop_up 1

# shown HOST NAME CMD...: starts CMD on HOST's display and waits for its first
# frame; appends to start_ms[NAME]; its log in $out and its PID in $pid.
declare -A start_ms=() cpu=() fps=()
shown() {
  local host=$1 name=$2 t0 t1
  shift 2
  out="$E2E_TMP/$name.log"
  t0=$(lan_now)
  e2e_spawn "$host" "$out" env QT_LOGGING_RULES="qt.scenegraph.time.renderloop.debug=true" "$@"
  pid=$E2E_PID
  lan_wait_for "$out" "$frame_line" 30 || { e2e_dump "$out"; e2e_die "$name: no frame within 30 s"; }
  t1=$(lan_time_of "$out" "$frame_line")
  start_ms[$name]+="$(lan_ms "$t0" "$t1") "
}

# measure NAME CMD...: one start; appends to start_ms[NAME], cpu[NAME], fps[NAME].
measure() {
  shown 0 "$@"
  sleep "$settle_s"
  cpu_window "$1"
}

# cpu_window NAME: CPU use and frames of $pid over the next cpu_s seconds
# (appended to cpu[NAME] and fps[NAME]); then the process is ended.
cpu_window() {
  local name=$1 c0 c1 w0 w1 frames
  w0=$(lan_now) c0=$(cpu_ticks "$pid")
  sleep "$cpu_s"
  w1=$(lan_now) c1=$(cpu_ticks "$pid")
  [[ -n $c0 && -n $c1 ]] || e2e_die "$name ended while measured"
  frames=$(awk -v a="$w0" -v b="$w1" -v pat="$frame_line" '$1 >= a && $1 < b && $0 ~ pat { n++ } END { print n + 0 }' "$out")
  cpu[$name]+="$(awk -v c=$((c1 - c0)) -v t="$ticks" -v a="$w0" -v b="$w1" 'BEGIN { printf "%.2f", 100 * c / t / (b - a) }') "
  fps[$name]+="$(awk -v n="$frames" -v a="$w0" -v b="$w1" 'BEGIN { printf "%.1f", n / (b - a) }') "
  lan_end "$pid"
}

# The photo the scripted camera shows, named in its control file.
hand_photo=${UI_HAND_PHOTO:-$("$root/scripts/fetch-test-photos.sh" --print-dir)/main_droite_paume_0.webp}
[[ -r $hand_photo ]] || e2e_die "no hand photo at $hand_photo (scripts/fetch-test-photos.sh)"
camera_script="$E2E_TMP/camera-script"
echo "$hand_photo" >"$camera_script"
[[ -z $(compgen -G '/dev/video*') ]] ||
  e2e_log "this machine has /dev/video*: the reference without the scripted camera may track with it"
cli=$(lan_cli) || e2e_die "kitewave-cli not found in $KITEWAVE_BIN_DIR (make build)"
# receiving NAME [ENV...]: the desktop program with ENV on host 1 (receiving
# needs a network), RECEIVE pressed, its CPU measured once it has settled; with
# a scripted camera, the camera must have been read meanwhile.
receiving() {
  local name=$1 read_at
  shift
  shown 1 "$name" env "$@" "$app"
  e2e_drive 1 press --role "push button" --name RECEIVE --timeout 30 --pid "$pid" ||
    { e2e_dump "$out"; e2e_die "$name: RECEIVE could not be pressed"; }
  e2e_wait_until 15 e2e_exec 1 "$cli" info "$(lan_ip 1)" >/dev/null 2>&1 ||
    { e2e_dump "$out"; e2e_die "$name: the program does not answer after RECEIVE"; }
  sleep "$settle_s"
  touch -a -d '2 days ago' "$camera_script"
  cpu_window "$name"
  read_at=$(stat -c %X "$camera_script")
  if [[ " $* " == *" KITEWAVE_CAMERA_SCRIPT="* ]]; then
    ((read_at > $(date +%s) - cpu_s - 5)) || { e2e_dump "$out"; e2e_die "$name: the scripted camera was not read"; }
  fi
}

for ((r = 1; r <= runs; r++)); do
  receiving air_off -u KITEWAVE_CAMERA_SCRIPT
  receiving air_on KITEWAVE_CAMERA_SCRIPT="$camera_script"
  measure empty "$runner" "$root/bench/ui/empty.qml"
  measure kitewave "$app"
  measure redrawing "$runner" "$root/bench/ui/redrawing.qml"
  measure radar "$runner" "$root/bench/ui/radar.qml"
  measure transfer_running "$runner" "$root/bench/ui/transfer_running.qml"
  measure transfer_complete "$runner" "$root/bench/ui/transfer_complete.qml"
done

for name in empty kitewave redrawing radar transfer_running transfer_complete; do
  echo "  $name: start ${start_ms[$name]}ms; CPU ${cpu[$name]}%; frames/s ${fps[$name]}" >&2
done
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2fx", a / b; else printf "-" }'; }
ref_start=$(tr ' ' '\n' <<<"${start_ms[empty]}" | grep . | median)
ref_cpu=$(tr ' ' '\n' <<<"${cpu[empty]}" | grep . | median)
ref_redraw=$(tr ' ' '\n' <<<"${cpu[redrawing]}" | grep . | median)
printf '  %-30s %10s %7s   %11s %7s %9s   %8s\n' "" "first frame" "ratio" "CPU (core)" "ratio" "/redraw" "frames/s"
for name in empty kitewave redrawing radar transfer_running transfer_complete; do
  case $name in
  empty) label="empty window (reference)" ;;
  kitewave) label="Kitewave window, at rest" ;;
  redrawing) label="empty window, redrawing" ;;
  radar) label="radar animating" ;;
  transfer_running) label="transfer, 2,000 files, moving" ;;
  transfer_complete) label="transfer, 2,000 files, at rest" ;;
  esac
  s=$(tr ' ' '\n' <<<"${start_ms[$name]}" | grep . | median)
  c=$(tr ' ' '\n' <<<"${cpu[$name]}" | grep . | median)
  f=$(tr ' ' '\n' <<<"${fps[$name]}" | grep . | median)
  printf '  %-30s %7s ms %7s   %9s %% %7s %9s   %8s\n' "$label" "$s" "$(ratio "$s" "$ref_start")" "$c" \
    "$(ratio "$c" "$ref_cpu")" "$(ratio "$c" "$ref_redraw")" "$f"
done
# Background air tracking on the receiving home screen.
off=$(tr ' ' '\n' <<<"${cpu[air_off]}" | grep . | median)
for name in air_off air_on; do
  echo "  $name: CPU ${cpu[$name]}%; frames/s ${fps[$name]}" >&2
done
printf '  %-46s %11s %7s %9s\n' "" "CPU (core)" "ratio" "frames/s"
for name in air_off air_on; do
  case $name in
  air_off) label="home receiving, no camera (reference)" ;;
  air_on) label="home receiving, air tracking (scripted)" ;;
  esac
  c=$(tr ' ' '\n' <<<"${cpu[$name]}" | grep . | median)
  printf '  %-46s %9s %% %7s %9s\n' "$label" "$c" "$(ratio "$c" "$off")" \
    "$(tr ' ' '\n' <<<"${fps[$name]}" | grep . | median)"
done
# The received files screen over a download folder of 10,000 files: the time
# from its push to the first frame that shows the list, and the longest gap
# between frames meanwhile (bench/ui/received_files.qml tells both).
received_line='\[bench\] received files:'
received_shown=() received_gap=()
for ((r = 1; r <= runs; r++)); do
  out="$E2E_TMP/received_files-$r.log"
  e2e_spawn 0 "$out" "$runner" "$root/bench/ui/received_files.qml"
  pid=$E2E_PID
  lan_wait_for "$out" "$received_line" 120 || { e2e_dump "$out"; e2e_die "received files: no list within 120 s"; }
  line=$(grep -m1 -E "$received_line" "$out")
  received_shown+=("$(sed -E 's/.*list shown after ([0-9.]+) ms.*/\1/' <<<"$line")")
  received_gap+=("$(sed -E 's/.*longest frame gap ([0-9.]+) ms.*/\1/' <<<"$line")")
  lan_end "$pid"
done
echo "  received files: list shown ${received_shown[*]} ms; longest frame gap ${received_gap[*]} ms" >&2
printf '  %-30s %10s ms %24s %9s ms\n' "received files, 10,000 files" \
  "$(printf '%s\n' "${received_shown[@]}" | median)" "longest frame gap" \
  "$(printf '%s\n' "${received_gap[@]}" | median)"
echo "  first frame: process start to Qt's render loop line for the first swapped frame;"
echo "  CPU: ${cpu_s} s after ${settle_s} s of settling, % of one core (utime + stime); a ratio"
echo "  against a reference of 0 % is shown as -"
e2e_down
