# shellcheck shell=bash
# e2e.sh - desktop sessions for end-to-end tests of the desktop program.
# Source it from a bash script; it defines e2e_* helpers and brings in lan.sh
# (its lan_check / lan_assert / lan_finish summary and, for several hosts,
# its namespace LAN).
#
# A desktop session belongs to one host: the script's own network namespace
# (host 0, made by e2e_isolate: only loopback) or host I of a LAN built with
# lan_up (1..N). It holds:
#   - Xvfb on a display number it picks itself (-displayfd), listening only on
#     an abstract socket (-nolisten tcp -nolisten unix), which belongs to the
#     host's network namespace: every host can have its own :0, and no file
#     socket in /tmp/.X11-unix (shared by all namespaces) is made or replaced;
#   - its own session bus (dbus-run-session), on which the accessibility bus
#     and its registry start (they are activated on first use, and started here
#     before any program, so a program registers at once);
#   - a tray host (trayer), so that the program's tray icon can embed;
#   - the host's own HOME and XDG folders.
# Programs started with e2e_app run with QT_QPA_PLATFORM=xcb,
# QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 and QSG_RENDER_LOOP=basic and are driven
# with kwdrive.py (e2e_drive) from inside the same host.
#
#   e2e_isolate "$@"          re-run the calling script in a network namespace of its
#                             own with loopback up (call it first; exits 77 when it
#                             cannot); then e2e_time_limit
#   e2e_time_limit S "$@"     a hard time limit for the whole script (lan_time_limit)
#   e2e_desktop_up [H]        start host H's session (default 0); after lan_up for H >= 1
#   e2e_exec H CMD...         run CMD in host H with its session environment
#   e2e_spawn H OUT CMD...    start CMD in the background in host H; stdout and stderr
#                             lines go to OUT, each prefixed with its arrival time;
#                             PID in E2E_PID
#   e2e_app H OUT [ARGS...]   start the desktop program in host H (e2e_spawn)
#   e2e_drive H CMD [OPTS]    kwdrive.py CMD in host H (see kwdrive.py for commands)
#   e2e_cli_receive H OUT NAME [ARGS...]
#                             start `kitewave-cli receive --json --name NAME` in host H
#                             (e2e_spawn) and wait until it is ready; PID in E2E_PID,
#                             its connection text (what its QR code holds) in
#                             E2E_CONNECTION_TEXT
#   e2e_py H SCRIPT [ARGS]    a python script in host H; it can `import kwdrive`
#   e2e_home H                host H's HOME
#   e2e_display_name H NAME   the name host H's program goes by on the LAN (stored in
#                             its settings; call it before the program starts)
#   e2e_ghost_label_x P       where the file name of a peer's ghost card starts, in
#                             pixels from the left of the window, at progress P/1000
#   e2e_wait_until S CMD...   poll CMD until it succeeds, at most S seconds
#   e2e_wait_exit PID S       wait for a spawned process to end; status in LAN_STATUS
#   e2e_alive PID             true while PID runs
#   e2e_wait_gone PATH S      wait until PATH no longer exists
#   e2e_dump FILE...          show logs (for failures)
#   e2e_finish                print the summary, tear everything down and exit
#   e2e_abort TEXT            count TEXT as failed and e2e_finish
#   e2e_down                  tear everything down (also run by the EXIT trap)
#
# Window titles, tray menu labels and log lines the tests look for are
# defined once below (E2E_TITLE, ...).

E2E_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../lan/lan.sh
source "$E2E_HERE/../lan/lan.sh"

E2E_PYTHON=${E2E_PYTHON:-/usr/bin/python3}
E2E_DRIVER="$E2E_HERE/kwdrive.py"
E2E_TITLE="Kitewave - Fast Nearby File Share"
E2E_SCREEN=${E2E_SCREEN:-1280x800x24}
E2E_START_S=15 # bound on each start-up step of a session

E2E_TMP=""
E2E_PID=""
E2E_CONNECTION_TEXT=""
E2E_PIDS=()          # processes started by e2e_spawn
declare -A E2E_DISPLAY=() E2E_BUS=()
declare -A E2E__XVFB=() E2E__BUSRUN=() E2E__KEEPER=() E2E__TRAYER=()
E2E__TRAPPED=0

e2e_log() { echo "[e2e] $*" >&2; }

e2e_skip() {
  echo "SKIP: $*"
  exit "$LAN_SKIP_EXIT"
}

e2e_die() {
  echo "ERROR: $*" >&2
  e2e_down
  exit 1
}

e2e__require() {
  local tool
  for tool in Xvfb dbus-run-session trayer timeout; do
    command -v "$tool" >/dev/null 2>&1 || e2e_skip "'$tool' is not installed (scripts/install-deps.sh)"
  done
  [[ -x $E2E_PYTHON ]] || e2e_skip "$E2E_PYTHON is not installed"
  "$E2E_PYTHON" -c 'import gi; gi.require_version("Atspi", "2.0"); from gi.repository import Atspi; import Xlib' \
    2>/dev/null || e2e_skip "$E2E_PYTHON lacks gi.repository.Atspi or python-xlib (scripts/install-deps.sh)"
}

# Re-runs the calling script inside a new network namespace with only loopback
# up, so that nothing it starts can reach the machine's network, then puts it
# under a time limit. E2E__NETNS records that namespace: e2e_down ends every
# process still in it.
e2e_isolate() {
  if [[ -z ${E2E__NETNS:-} ]]; then
    e2e__require
    [[ $(id -u) -eq 0 ]] || e2e_skip "the end-to-end tests need root (network namespaces)"
    unshare --net true 2>/dev/null || e2e_skip "cannot make a network namespace (unshare --net)"
    exec unshare --net bash -c 'ip link set lo up || exit 1
      E2E__NETNS=$(readlink /proc/self/ns/net) exec bash "$0" "$@"' "$0" "$@"
  fi
  [[ $(readlink /proc/self/ns/net) == "$E2E__NETNS" ]] || e2e_die "not in the namespace e2e_isolate made"
  e2e__install_trap
}

e2e_time_limit() { lan_time_limit "$@"; }

e2e__install_trap() {
  [[ $E2E__TRAPPED == 1 ]] && return 0
  E2E__TRAPPED=1
  LAN__TRAPPED=1 # lan_up keeps these traps
  trap 'e2e_down' EXIT
  trap 'e2e__stopped "interrupted" 130' INT
  trap 'e2e__stopped "terminated (time limit of ${LAN__LIMITED:-?} s reached?)" 143' TERM
}

e2e__stopped() {
  e2e_log "$1"
  if ((LAN_PASS + LAN_FAIL > 0)); then
    lan_check FAIL "scenario ran to its end ($1)"
    echo "$LAN_PASS passed, $LAN_FAIL failed"
  fi
  e2e_down
  exit "$2"
}

e2e__tmp() {
  if [[ -z $E2E_TMP ]]; then
    E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/kitewave-e2e.XXXXXX") || e2e_die "cannot make a temporary folder"
  fi
}

e2e_home() {
  if (($1 == 0)); then echo "$E2E_TMP/host0/home"; else lan_home "$1"; fi
}

# The settings file the program reads at start (QSettings, INI format, user
# scope, organisation Kitewave) in host H's XDG config folder.
e2e_display_name() {
  local dir
  dir="$(dirname "$(e2e_home "$1")")/config/Kitewave"
  mkdir -p "$dir" && printf '[General]\ndisplay_name=%s\n' "$2" >"$dir/kitewave.ini"
}

# The ghost card of a peer's drag lies 264 * progress - 240 pixels from the
# left of the window (from fully outside to 24 px in); its file name starts
# 70 px into the card, after its padding (14), badge (44) and gap (12).
e2e_ghost_label_x() { echo $((264 * $1 / 1000 - 240 + 70)); }

# E2E__CMD: the command prefix that runs something in host H. With a session
# up, it carries the session's display and bus.
e2e__cmd() {
  local h=$1 d
  if ((h == 0)); then
    d="$E2E_TMP/host0"
    E2E__CMD=(env HOME="$d/home" XDG_CONFIG_HOME="$d/config" XDG_DATA_HOME="$d/data"
      XDG_CACHE_HOME="$d/cache" XDG_STATE_HOME="$d/state" XDG_RUNTIME_DIR="$d/runtime")
  else
    lan__cmd "$h"
    E2E__CMD=("${LAN__CMD[@]}")
  fi
  E2E__CMD+=(env -u WAYLAND_DISPLAY -u XAUTHORITY -u AT_SPI_BUS_ADDRESS -u SESSION_MANAGER
    QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QSG_RENDER_LOOP=basic E2E_HOST="$h")
  [[ -n ${E2E_DISPLAY[$h]:-} ]] && E2E__CMD+=(DISPLAY="${E2E_DISPLAY[$h]}")
  [[ -n ${E2E_BUS[$h]:-} ]] && E2E__CMD+=(DBUS_SESSION_BUS_ADDRESS="${E2E_BUS[$h]}")
  return 0
}

e2e_exec() {
  local h=$1
  shift
  e2e__cmd "$h"
  "${E2E__CMD[@]}" "$@"
}

e2e_spawn() {
  local h=$1 out=$2
  shift 2
  e2e__cmd "$h"
  : >"$out"
  # A simple command in the background: $! is CMD's own PID (ip, env exec it).
  "${E2E__CMD[@]}" "$@" </dev/null > >(lan__stamp >>"$out") 2>&1 &
  E2E_PID=$!
  E2E_PIDS+=("$E2E_PID")
}

e2e_alive() { lan__alive "$1"; }

# e2e_wait_gone PATH TIMEOUT_S: polls until PATH no longer exists; 0 when in time.
e2e_wait_gone() {
  local end
  end=$(($(lan__now_us) + $(lan__us "$2")))
  while [[ -e $1 ]]; do
    (($(lan__now_us) < end)) || return 1
    sleep 0.02
  done
}
e2e_wait_exit() { lan_wait_exit "$@"; }

# The kitewave-cli send of host 1 started as process $1 ends with status 0
# within 20 s (a check each way).
e2e_check_send_ends() {
  if e2e_wait_exit "$1" 20; then
    lan_assert "host 1: kitewave-cli send ends with status 0 (it was $LAN_STATUS)" test "$LAN_STATUS" = 0
  else
    lan_check FAIL "host 1: kitewave-cli send ends within 20 s"
  fi
}

e2e_wait_until() {
  local end
  end=$(($(lan__now_us) + $(lan__us "$1")))
  shift
  until "$@"; do
    (($(lan__now_us) < end)) || return 1
    sleep 0.05
  done
}

# kitewave: $KITEWAVE_BIN_DIR/kitewave when that is set, else build/bin of
# this source tree.
e2e_kitewave() {
  local p="$E2E_HERE/../../build/bin/kitewave"
  [[ -n ${KITEWAVE_BIN_DIR:-} ]] && p="$KITEWAVE_BIN_DIR/kitewave"
  [[ -x $p ]] && echo "$p"
}

e2e_app() {
  local h=$1 out=$2 bin
  shift 2
  bin=$(e2e_kitewave) || e2e_die "kitewave is not built (set KITEWAVE_BIN_DIR)"
  [[ -n ${E2E_DISPLAY[$h]:-} ]] || e2e_die "host $h has no desktop session (e2e_desktop_up $h)"
  e2e_spawn "$h" "$out" "$bin" "$@"
}

# The desktop program a scenario drives: e2e_main_app H [ARG...] starts it on
# host H (its session up) with ARGs, its log in $log and its pid in $app.
# Then `drive CMD ...` runs a kwdrive command on it, and `shows ...` finds an
# object on its screen without printing it.
e2e_main_app() {
  E2E_MAIN_HOST=$1
  shift
  log="$E2E_TMP/kitewave.log"
  e2e_app "$E2E_MAIN_HOST" "$log" "$@"
  app=$E2E_PID
}
drive() { e2e_drive "$E2E_MAIN_HOST" "$@" --pid "$app"; }
shows() { drive find "$@" >/dev/null; }

e2e_cli_receive() {
  local h=$1 out=$2 name=$3 cli
  shift 3
  cli=$(lan_cli) || e2e_die "kitewave-cli is not built (set KITEWAVE_BIN_DIR)"
  e2e_spawn "$h" "$out" "$cli" receive --json --name "$name" "$@"
  E2E_CONNECTION_TEXT=""
  lan_wait_for "$out" '"event": ?"ready"' "$E2E_START_S" || return 1
  E2E_CONNECTION_TEXT=$(lan_event_field "$out" ready 'e["connectionText"]')
  [[ -n $E2E_CONNECTION_TEXT ]]
}

e2e_drive() {
  local h=$1
  shift
  e2e_exec "$h" "$E2E_PYTHON" "$E2E_DRIVER" "$@"
}

e2e_py() {
  local h=$1
  shift
  e2e_exec "$h" env PYTHONPATH="$E2E_HERE" "$E2E_PYTHON" "$@"
}

# Polls until FILE holds a complete line; prints it.
e2e__read_when_ready() {
  local file=$1 pid=$2 what=$3 end line
  end=$(($(lan__now_us) + E2E_START_S * 1000000))
  while :; do
    if [[ -s $file ]] && line=$(head -n1 "$file") && [[ $(wc -l <"$file") -ge 1 ]]; then
      echo "$line"
      return 0
    fi
    lan__alive "$pid" || e2e_die "$what ended during start-up"
    (($(lan__now_us) < end)) || e2e_die "$what not ready after $E2E_START_S s"
    sleep 0.02
  done
}

e2e_desktop_up() {
  local h=${1:-0} s d
  e2e__install_trap
  e2e__tmp
  [[ -z ${E2E_DISPLAY[$h]:-} ]] || e2e_die "host $h already has a desktop session"
  if ((h == 0)); then
    [[ -n ${E2E__NETNS:-} ]] || e2e_die "host 0 needs e2e_isolate first"
    mkdir -p "$E2E_TMP/host0/"{home/Downloads,config,data,cache,state,runtime}
    chmod 700 "$E2E_TMP/host0/runtime"
  fi
  s="$E2E_TMP/session$h"
  mkdir -p "$s"

  # The X server writes its display number to fd 3 once it accepts clients.
  e2e__cmd "$h"
  "${E2E__CMD[@]}" Xvfb -displayfd 3 -nolisten tcp -nolisten unix -screen 0 "$E2E_SCREEN" -nocursor \
    </dev/null >"$s/xvfb.log" 2>&1 3>"$s/display" &
  E2E__XVFB[$h]=$!
  d=$(e2e__read_when_ready "$s/display" "${E2E__XVFB[$h]}" "Xvfb of host $h")
  E2E_DISPLAY[$h]=":$d"

  # The session bus lives as long as its child, the keeper; ending the keeper
  # makes dbus-run-session stop the bus. The bus daemon inherits DISPLAY, so the
  # accessibility bus it activates announces itself on this display.
  e2e__cmd "$h"
  "${E2E__CMD[@]}" dbus-run-session -- sh -c 'echo $$ >"$1"; echo "$DBUS_SESSION_BUS_ADDRESS" >"$2.part"
    mv "$2.part" "$2"; exec sleep 86400' keeper "$s/keeper" "$s/bus" \
    </dev/null >"$s/dbus.log" 2>&1 &
  E2E__BUSRUN[$h]=$!
  E2E_BUS[$h]=$(e2e__read_when_ready "$s/bus" "${E2E__BUSRUN[$h]}" "the session bus of host $h")
  E2E__KEEPER[$h]=$(head -n1 "$s/keeper")

  e2e_drive "$h" bus-ready --timeout "$E2E_START_S" || e2e_die "no accessibility bus in host $h"

  e2e__cmd "$h"
  "${E2E__CMD[@]}" trayer --edge top --align right --widthtype request --height 32 \
    --SetDockType false --SetPartialStrut false </dev/null >"$s/trayer.log" 2>&1 &
  E2E__TRAYER[$h]=$!
  e2e_drive "$h" tray-ready --timeout "$E2E_START_S" || e2e_die "no tray host in host $h"
  e2e_log "host $h: desktop session on display ${E2E_DISPLAY[$h]}"
}

# Every process still in the namespace e2e_isolate made, except this script
# and its ancestors (they all were started by this script: activated bus
# services, helpers of the tray host ...).
e2e__sweep_own_namespace() {
  local mine pid p keep=() left=()
  mine=$(readlink /proc/self/ns/net)
  [[ -n ${E2E__NETNS:-} && $mine == "$E2E__NETNS" && $mine != "$(readlink /proc/1/ns/net 2>/dev/null)" ]] ||
    return 0
  p=$$
  while [[ -n $p && $p != 0 && $p != 1 ]]; do
    keep+=("$p")
    p=$(awk '{print $4}' "/proc/$p/stat" 2>/dev/null)
  done
  # One find(1) for all processes (one readlink per process would take seconds).
  local pattern=${mine//[/\\[}
  pattern=${pattern//]/\\]}
  for pid in $(find /proc/[0-9]*/ns/net -maxdepth 0 -lname "$pattern" 2>/dev/null | cut -d/ -f3); do
    [[ " ${keep[*]} " == *" $pid "* ]] && continue
    lan__alive "$pid" && left+=("$pid") # (the pipeline above has ended by now)
  done
  ((${#left[@]} == 0)) || lan_end "${left[@]}"
}

e2e_down() {
  local h
  ((${#E2E_PIDS[@]} == 0)) || lan_end "${E2E_PIDS[@]}"
  E2E_PIDS=()
  for h in "${!E2E__KEEPER[@]}"; do lan_end "${E2E__KEEPER[$h]}"; done
  for h in "${!E2E__BUSRUN[@]}"; do lan_end "${E2E__BUSRUN[$h]}"; done
  for h in "${!E2E__TRAYER[@]}"; do lan_end "${E2E__TRAYER[$h]}"; done
  for h in "${!E2E__XVFB[@]}"; do lan_end "${E2E__XVFB[$h]}"; done
  E2E__KEEPER=() E2E__BUSRUN=() E2E__TRAYER=() E2E__XVFB=() E2E_DISPLAY=() E2E_BUS=()
  e2e__sweep_own_namespace
  lan_down
  if [[ -n $E2E_TMP && -d $E2E_TMP ]]; then
    if [[ -n ${E2E_KEEP:-} ]]; then e2e_log "kept $E2E_TMP"; else rm -rf "$E2E_TMP"; fi
  fi
  E2E_TMP=""
  return 0
}

e2e_dump() { lan_dump "$@"; }

# Ends a scenario that cannot go on: counts a failure and prints the summary.
e2e_abort() {
  lan_check FAIL "$1"
  e2e_finish
}

e2e_finish() {
  echo "$LAN_PASS passed, $LAN_FAIL failed"
  e2e_down
  ((LAN_FAIL == 0 && LAN_PASS > 0)) && exit 0
  exit 1
}
