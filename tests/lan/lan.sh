# shellcheck shell=bash
# lan.sh - a small LAN of network namespaces for the multi-host tests and the
# discovery benchmark. Source it from a bash script; it defines lan_* helpers.
#
# The lab: a "switch" namespace holding bridge br0 (no STP, no multicast
# snooping) and N host namespaces, each with a veth whose inner end is eth0,
# addressed 10.77.X.(10+i)/24 brd 10.77.X.255, loopback up and a default route
# via 10.77.X.1, which no host owns (without a route, sends to 255.255.255.255
# fail). Every host gets its own HOME and XDG folders. Names and the subnet are
# unique per run, so labs of tests running in parallel never meet. Nothing is
# ever changed in the namespace the script itself runs in.
#
#   lan_time_limit SECONDS "$@"  re-run the calling script under timeout(1)
#   lan_up N                      build the lab (exits 77 if namespaces are unavailable)
#   lan_ip I                      address of host I
#   lan_ns I                      namespace name of host I; lan_switch_ns: the switch
#   lan_exec I CMD...             run CMD in host I with its HOME/XDG environment
#   lan_spawn I OUTFILE CMD...    start CMD in the background in host I; every stdout
#                                 line goes to OUTFILE prefixed with its arrival time
#                                 (epoch seconds with microseconds); stderr goes to
#                                 OUTFILE.err; the PID (CMD's own) is in LAN_PID
#   lan_signal PID SIG            send SIG to a spawned process
#   lan_end PID...                end processes: SIGTERM, up to 3 s of grace, SIGKILL
#   lan_wait_exit PID TIMEOUT_S   wait for a spawned process to end; status in LAN_STATUS
#   lan_wait_for FILE PATTERN TIMEOUT_S   bounded polling for an extended regex
#   lan_time_of FILE PATTERN      arrival time of the first line matching PATTERN
#   lan_down                      stop everything spawned, delete the lab and its files
#
# Scenario helpers: lan_probe and lan_cli (paths of discovery_probe and
# kitewave-cli), lan_pat_* (line patterns of the probe's events),
# lan_event_field and lan_count_events (kitewave-cli's JSON events),
# lan_started_id, lan_ms, lan_check, lan_finish.
#
# Prerequisites are checked by lan_up: root, iproute2 with `ip netns`, veth and
# bridge support. When they are missing the script prints one line starting
# with "SKIP:" and exits with $LAN_SKIP_EXIT (default 77, CTest's skip code).
# It works as plain root and inside `unshare --net` (the lab's namespaces are
# created from whatever namespace the script runs in).

LAN_SKIP_EXIT=${LAN_SKIP_EXIT:-77}
LAN_PREFIX=""      # namespace name prefix of the current lab
LAN_SUBNET=""      # A.B.C of the current lab
LAN_N=0            # number of hosts
LAN_TMP=""         # per-run temporary folder (outputs, HOMEs)
LAN_PIDS=()        # processes started by lan_spawn
LAN_PID=""         # the last one
LAN_STATUS=""      # exit status seen by lan_wait_exit
LAN_PASS=0
LAN_FAIL=0
LAN__NS=()         # every namespace this run created
LAN__TRAPPED=0

lan_log() { echo "[lan] $*" >&2; }

lan_skip() {
  echo "SKIP: $*"
  lan_down
  exit "$LAN_SKIP_EXIT"
}

lan_die() {
  echo "ERROR: $*" >&2
  lan_down
  exit 1
}

# Runs the calling script again under timeout(1), so that every scenario has a
# hard limit. On expiry timeout(1) sends SIGTERM to the script's whole process
# group; the trap installed by lan_up then tears the lab down.
lan_time_limit() {
  local limit=$1
  shift
  if [[ -z ${LAN__LIMITED:-} ]]; then
    export LAN__LIMITED=$limit
    exec timeout -k 10 "$limit" bash "$0" "$@"
  fi
}

lan__python() {
  if [[ -n ${LAN_PYTHON:-} ]]; then echo "$LAN_PYTHON"
  elif [[ -x /usr/bin/python3 ]]; then echo /usr/bin/python3
  else command -v python3
  fi
}

# Seconds (decimal text) to integer microseconds.
lan__us() {
  local s=$1 int frac=""
  int=${s%%.*}
  [[ $s == *.* ]] && frac=${s#*.}
  frac="${frac}000000"
  echo $((10#${int:-0} * 1000000 + 10#${frac:0:6}))
}

lan__now_us() {
  local LC_ALL=C t
  t=$EPOCHREALTIME
  echo $((10#${t%.*} * 1000000 + 10#${t#*.}))
}

lan_now() {
  local LC_ALL=C
  echo "$EPOCHREALTIME"
}

lan_switch_ns() { echo "${LAN_PREFIX}sw"; }
lan_ns() { echo "${LAN_PREFIX}h$1"; }
lan_ip() { echo "$LAN_SUBNET.$((10 + $1))"; }
lan_home() { echo "$LAN_TMP/host$1/home"; }

# Deletes labs and temporary folders left behind by runs that were killed
# outright (their creator's PID, which is part of the names, no longer exists).
lan__reap_stale() {
  local ns pid pids
  for ns in $(ip netns list 2>/dev/null | awk '{print $1}'); do
    [[ $ns =~ ^kwl([0-9]+)r[0-9]+-(sw|h[0-9]+)$ ]] || continue
    pid=${BASH_REMATCH[1]}
    lan__alive "$pid" && continue
    pids=$(ip netns pids "$ns" 2>/dev/null || true)
    for pid in $pids; do kill -KILL "$pid" 2>/dev/null || true; done
    ip netns del "$ns" 2>/dev/null && lan_log "removed stale namespace $ns"
  done
  local d
  for d in "${TMPDIR:-/tmp}"/kitewave-lan-kwl*; do
    [[ -d $d && ${d##*/} =~ ^kitewave-lan-kwl([0-9]+)r[0-9]+- ]] || continue
    lan__alive "${BASH_REMATCH[1]}" || rm -rf "$d"
  done
}

lan__require() {
  [[ $(id -u) -eq 0 ]] || lan_skip "the LAN tests need root (network namespaces need CAP_SYS_ADMIN and CAP_NET_ADMIN)"
  command -v ip >/dev/null 2>&1 || lan_skip "'ip' (iproute2) is not installed"
  ip netns list >/dev/null 2>&1 || lan_skip "'ip netns' does not work here"
  command -v timeout >/dev/null 2>&1 || lan_skip "'timeout' (coreutils) is not installed"
  [[ -n $(lan__python) ]] || lan_skip "python3 is not installed"
}

lan__install_trap() {
  [[ $LAN__TRAPPED == 1 ]] && return 0
  LAN__TRAPPED=1
  trap 'lan_down' EXIT
  trap 'lan__stopped "interrupted" 130' INT
  trap 'lan__stopped "terminated (time limit of ${LAN__LIMITED:-?} s reached?)" 143' TERM
}

# lan__stopped MESSAGE STATUS: a scenario stopped by a signal still prints its
# summary (counting itself as a failure) and cleans up.
lan__stopped() {
  lan_log "$1"
  if ((LAN_PASS + LAN_FAIL > 0)); then
    lan_check FAIL "scenario ran to its end ($1)"
    echo "$LAN_PASS passed, $LAN_FAIL failed"
  fi
  lan_down
  exit "$2"
}

# lan_up N: builds a lab of N hosts (1..200).
lan_up() {
  local n=$1 i ns sw err
  [[ $n =~ ^[0-9]+$ ]] && ((n >= 1 && n <= 200)) || lan_die "lan_up: bad host count '$n'"
  lan__require
  lan__install_trap
  [[ -z $LAN_PREFIX ]] || lan_die "lan_up: a lab is already up"
  lan__reap_stale
  LAN_PREFIX="kwl$$r$RANDOM-"
  LAN_SUBNET="10.77.$((20 + RANDOM % 200))"
  LAN_N=$n
  LAN_TMP=$(mktemp -d "${TMPDIR:-/tmp}/kitewave-lan-${LAN_PREFIX}XXXXXX") || lan_die "cannot make a temporary folder"
  sw=$(lan_switch_ns)

  err=$(ip netns add "$sw" 2>&1) || lan_skip "network namespaces unavailable: ip netns add failed: $err"
  LAN__NS+=("$sw")
  for ((i = 1; i <= n; i++)); do
    ns=$(lan_ns "$i")
    err=$(ip netns add "$ns" 2>&1) || lan_die "ip netns add $ns: $err"
    LAN__NS+=("$ns")
  done

  # The switch: a silent bridge that floods everything and keeps bridged
  # frames away from the iptables hooks.
  ip netns exec "$sw" sh -c 'for f in /proc/sys/net/bridge/bridge-nf-call-*; do [ -w $f ] && echo 0 >$f; done; for c in all default; do echo 1 >/proc/sys/net/ipv6/conf/$c/disable_ipv6; done; true' 2>/dev/null
  ip -n "$sw" link set lo up || lan_die "cannot bring up lo in the switch"
  err=$(ip -n "$sw" link add br0 type bridge stp_state 0 forward_delay 0 mcast_snooping 0 2>&1) ||
    lan_skip "bridge devices unavailable (kernel needs CONFIG_BRIDGE): $err"
  ip -n "$sw" link set br0 up || lan_die "cannot bring up the bridge"

  for ((i = 1; i <= n; i++)); do
    ns=$(lan_ns "$i")
    err=$(ip -n "$sw" link add "p$i" type veth peer name eth0 netns "$ns" 2>&1) ||
      lan_skip "veth pairs unavailable (kernel needs CONFIG_VETH): $err"
    ip -n "$sw" link set "p$i" master br0 && ip -n "$sw" link set "p$i" up ||
      lan_die "cannot attach p$i to the bridge"
    ip netns exec "$ns" sh -c 'for c in all default; do echo 0 >/proc/sys/net/ipv4/conf/$c/rp_filter; echo 1 >/proc/sys/net/ipv6/conf/$c/disable_ipv6; done; echo 0 >/proc/sys/net/ipv4/icmp_echo_ignore_broadcasts' 2>/dev/null || true
    {
      ip -n "$ns" link set lo up &&
        ip -n "$ns" addr add "$(lan_ip "$i")/24" brd "$LAN_SUBNET.255" dev eth0 &&
        ip -n "$ns" link set eth0 up &&
        ip -n "$ns" route add default via "$LAN_SUBNET.1" dev eth0
    } || lan_die "cannot configure host $i ($ns)"
    mkdir -p "$LAN_TMP/host$i/home/Downloads" "$LAN_TMP/host$i/config" "$LAN_TMP/host$i/data" \
      "$LAN_TMP/host$i/cache" "$LAN_TMP/host$i/state" "$LAN_TMP/host$i/runtime"
    chmod 700 "$LAN_TMP/host$i/runtime"
  done

  # Bounded wait until every bridge port forwards (immediate without STP).
  local t up
  for ((t = 0; t < 100; t++)); do
    up=$(ip -n "$sw" -o link show master br0 2>/dev/null | grep -c 'state UP' || true)
    ((up == n)) && break
    sleep 0.05
  done
  ((up == n)) || lan_die "bridge ports not up after 5 s ($up of $n)"
  lan_log "lab ${LAN_PREFIX} up: $n host(s) on $LAN_SUBNET.0/24 (${LAN_SUBNET}.11..${LAN_SUBNET}.$((10 + n)))"
}

# The command prefix that runs something in host I with its own environment.
lan__cmd() {
  local i=$1 h="$LAN_TMP/host$1"
  ((i >= 1 && i <= LAN_N)) || lan_die "no host $i in this lab"
  LAN__CMD=(ip netns exec "$(lan_ns "$i")" env HOME="$h/home" XDG_CONFIG_HOME="$h/config"
    XDG_DATA_HOME="$h/data" XDG_CACHE_HOME="$h/cache" XDG_STATE_HOME="$h/state"
    XDG_RUNTIME_DIR="$h/runtime" QT_QPA_PLATFORM=offscreen
    LAN_HOST="$i" LAN_IP="$(lan_ip "$i")" LAN_SUBNET="$LAN_SUBNET")
}

lan_exec() {
  local i=$1
  shift
  lan__cmd "$i"
  "${LAN__CMD[@]}" "$@"
}

# Prefixes every line read on stdin with its arrival time.
lan__stamp() {
  local LC_ALL=C line
  while IFS= read -r line || [[ -n $line ]]; do
    printf '%s %s\n' "$EPOCHREALTIME" "$line"
  done
}

lan_spawn() {
  local i=$1 out=$2
  shift 2
  lan__cmd "$i"
  : >"$out"
  # A simple command in the background: the child execs ip, which execs env,
  # which execs CMD, so $! is CMD's own PID.
  "${LAN__CMD[@]}" "$@" </dev/null > >(lan__stamp >>"$out") 2>"$out.err" &
  LAN_PID=$!
  LAN_PIDS+=("$LAN_PID")
}

lan__alive() {
  local state
  [[ -r /proc/$1/stat ]] || return 1
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
  [[ -n $state && $state != Z && $state != X ]]
}

lan_signal() { kill -"$2" "$1" 2>/dev/null; }

# lan_wait_exit PID TIMEOUT_S: 0 when it ended in time (its status in LAN_STATUS).
lan_wait_exit() {
  local pid=$1 end
  end=$(($(lan__now_us) + $(lan__us "$2")))
  LAN_STATUS=""
  while lan__alive "$pid"; do
    (($(lan__now_us) < end)) || return 1
    sleep 0.02
  done
  wait "$pid"
  LAN_STATUS=$?
  return 0
} 2>/dev/null # also keeps bash's "Killed" job notice out of the output

# lan_wait_for FILE PATTERN TIMEOUT_S: polls for a line matching the extended
# regex PATTERN; 0 when found in time.
lan_wait_for() {
  local file=$1 pat=$2 end
  end=$(($(lan__now_us) + $(lan__us "$3")))
  while :; do
    grep -qE -- "$pat" "$file" 2>/dev/null && return 0
    (($(lan__now_us) < end)) || return 1
    sleep 0.01
  done
}

# Arrival time (first field) of the first line of FILE matching PATTERN.
lan_time_of() { grep -m1 -E -- "$2" "$1" 2>/dev/null | cut -d' ' -f1; }

# Milliseconds from T0 to T1 (both epoch seconds), one decimal.
lan_ms() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b - a) * 1000 }'; }

# lan_end PID...: SIGTERM, up to 3 s of grace, then SIGKILL.
lan_end() {
  local pid t alive
  for pid in "$@"; do lan__alive "$pid" && kill -TERM "$pid" 2>/dev/null; done
  for ((t = 0; t < 150; t++)); do
    alive=0
    for pid in "$@"; do lan__alive "$pid" && alive=1; done
    ((alive == 0)) && break
    sleep 0.02
  done
  for pid in "$@"; do lan__alive "$pid" && kill -KILL "$pid" 2>/dev/null; done
  return 0
}

lan_down() {
  local pid ns
  ((${#LAN_PIDS[@]} == 0)) || lan_end "${LAN_PIDS[@]}"
  LAN_PIDS=()
  # Anything else still running inside the lab (started by the scenario's
  # commands) goes too, by PID, before the namespaces are deleted.
  for ns in "${LAN__NS[@]}"; do
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null; done
  done
  for ns in "${LAN__NS[@]}"; do ip netns del "$ns" 2>/dev/null; done
  LAN__NS=()
  if [[ -n $LAN_TMP && -d $LAN_TMP ]]; then
    if [[ -n ${LAN_KEEP:-} ]]; then lan_log "kept $LAN_TMP"; else rm -rf "$LAN_TMP"; fi
  fi
  LAN_TMP=""
  LAN_PREFIX=""
  LAN_N=0
  return 0
}

# ---------------------------------------------------------------- scenarios

# Path of discovery_probe: $KITEWAVE_DISCOVERY_PROBE, else next to the test
# binaries of the build, else build/ of this source tree.
lan_probe() {
  local here p
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  for p in "${KITEWAVE_DISCOVERY_PROBE:-}" \
    "${KITEWAVE_BIN_DIR:+$KITEWAVE_BIN_DIR/../tests/lan/discovery_probe}" \
    "$here/../../build/tests/lan/discovery_probe"; do
    [[ -n $p && -x $p ]] && { echo "$p"; return 0; }
  done
  return 1
}

# Path of kitewave-cli: $KITEWAVE_BIN_DIR/kitewave-cli, else build/bin of this
# source tree.
lan_cli() {
  local here p
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  for p in "${KITEWAVE_BIN_DIR:+$KITEWAVE_BIN_DIR/kitewave-cli}" "$here/../../build/bin/kitewave-cli"; do
    [[ -n $p && -x $p ]] && { echo "$p"; return 0; }
  done
  return 1
}

# lan_event_field FILE EVENT EXPR: of the first JSON line with "event": EVENT
# in FILE (kitewave-cli --json output, time-stamped by lan_spawn or not),
# the python expression EXPR on that event `e`; empty when there is none.
lan_event_field() {
  grep -m1 -E "\"event\": ?\"$2\"" "$1" | sed -E 's/^[0-9.]+ //' | "$(lan__python)" -c '
import json, sys
line = sys.stdin.readline()
e = json.loads(line) if line.strip() else None
print(eval(sys.argv[1]) if e else "")' "$3"
}

# lan_count_events FILE EVENT: how many JSON lines with "event": EVENT FILE has.
lan_count_events() { grep -cE "\"event\": ?\"$2\"" "$1" 2>/dev/null || true; }

# Line patterns of the probe's events (extended regexes; blanks tolerated).
lan_pat_started() { echo '"event": ?"started"'; }
lan_pat_found() { echo "\"event\": ?\"found\".*\"id\": ?\"$1\""; }
lan_pat_lost() { echo "\"event\": ?\"lost\".*\"id\": ?\"$1\""; }
lan_pat_sweep_done() { echo '"event": ?"sweep-done"'; }

# The device id of the first "started" event in FILE.
lan_started_id() {
  grep -m1 -E "$(lan_pat_started)" "$1" | cut -d' ' -f2- | "$(lan__python)" -c '
import json, sys
line = sys.stdin.readline()
print(json.loads(line)["device"]["id"] if line.strip() else "")'
}

# lan_check OK|FAIL TEXT: records one result.
lan_check() {
  if [[ $1 == ok ]]; then
    LAN_PASS=$((LAN_PASS + 1))
    echo "PASS  $2"
  else
    LAN_FAIL=$((LAN_FAIL + 1))
    echo "FAIL  $2"
  fi
}

# lan_assert TEXT COMMAND...: PASS when COMMAND succeeds.
lan_assert() {
  local text=$1
  shift
  if "$@"; then lan_check ok "$text"; else lan_check FAIL "$text"; fi
}

# Numeric comparison of decimal texts: lan_lt A B is true when A < B.
lan_lt() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a + 0 < b + 0) }'; }

# Shows the outputs of the host processes (for failures).
lan_dump() {
  local f
  for f in "$@"; do
    echo "---- $f"
    sed 's/^/    /' "$f" 2>/dev/null | tail -n 40
    if [[ -s $f.err ]]; then
      echo "---- $f.err"
      sed 's/^/    /' "$f.err" | tail -n 20
    fi
  done
}

# Prints the summary line and exits: 0 when everything passed.
lan_finish() {
  echo "$LAN_PASS passed, $LAN_FAIL failed"
  lan_down
  ((LAN_FAIL == 0 && LAN_PASS > 0)) && exit 0
  exit 1
}

# Ends a scenario that cannot go on: counts a failure and prints the summary.
lan_abort() {
  lan_check FAIL "$1"
  lan_finish
}
