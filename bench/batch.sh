#!/usr/bin/env bash
# Batch benchmark between two hosts of a namespace LAN (tests/lan/lan.sh):
# kitewave-cli `send FILE... --to IP` on host 2 into kitewave-cli `receive` on
# host 1, against one curl process on host 2 putting the same files into a
# fresh nginx (WebDAV PUT) on host 1 over one kept-alive connection. Both
# receivers write to tmpfs, as do the sources. Workloads:
#   1 file of 1 GiB, 200 files of 1 MiB, 2,000 files of 4 KiB
# (sizes and counts scaled by BATCH_BIG_MIB, BATCH_MANY, BATCH_SMALL), each the
# median of BATCH_ROUNDS (3) rounds; the received files' sha256 is checked once
# per workload. Prints both times, nginx/Kitewave and its goal (>= 1.0, >= 0.8,
# >= 0.5), then whether 10 times the 4 KiB files cost at most 11 times the time
# (200 against 2,000), then the start-up time and peak RSS of
# `kitewave-cli --version` next to a bare Qt program (goals < 50 ms, < 30 MiB).
# Figures only: a missed goal does not fail the script.
# Usage: batch.sh BUILD_DIR. Needs root; prints a skip line without namespaces.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
export LAN_SKIP_EXIT=0
# shellcheck source=tests/lan/lan.sh
source "$root/tests/lan/lan.sh"
# shellcheck source=bench/files.sh
source "$root/bench/files.sh"
lan_time_limit "${BATCH_TIME_LIMIT:-3600}" "$@"

cli="$build/bin/kitewave-cli"
bare="$build/bench/bare_qt_version"
rounds=${BATCH_ROUNDS:-3}
big_mib=${BATCH_BIG_MIB:-1024}
many=${BATCH_MANY:-200}
small=${BATCH_SMALL:-2000}
starts=${BATCH_STARTS:-21}
nginx_port=18080
[[ -x $cli ]] || { echo "batch bench: $cli not found (make build)" >&2; exit 1; }

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR) printf "%.3f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Sets round_s to the seconds since $1 (an EPOCHREALTIME text); the clock is
# read before anything forks.
seconds_since() {
  local LC_ALL=C t1=$EPOCHREALTIME
  round_s=$(awk -v a="$1" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
}

echo "batch transfer between two namespace hosts: kitewave-cli against curl -> nginx (WebDAV PUT)"
lan_up 2
# Sources and both receivers' folders on tmpfs, away from disk noise.
shm=${BATCH_TMP:-/dev/shm}
[[ -d $shm && -w $shm ]] || shm=$LAN_TMP
work=$(mktemp -d "$shm/kitewave-batch.XXXXXX") || lan_die "cannot make a folder in $shm"
cleanup_work() { rm -rf "$work"; }
trap 'lan_down; cleanup_work' EXIT
rx_home="$work/rx-home" rx_tmp="$work/rx-tmp" tx_tmp="$work/tx-tmp"
downloads="$rx_home/Downloads/Kitewave"
dav="$work/nginx/dav"
mkdir -p "$rx_home/Downloads" "$rx_tmp" "$tx_tmp" "$dav" "$work/nginx/tmp" "$work/nginx/logs"
ip1=$(lan_ip 1)

# nginx on host 1, in the foreground of its own process (stopped by lan_down).
cat >"$work/nginx/nginx.conf" <<CONF
user root;
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $work/nginx/tmp;
  proxy_temp_path $work/nginx/tmp;
  fastcgi_temp_path $work/nginx/tmp;
  uwsgi_temp_path $work/nginx/tmp;
  scgi_temp_path $work/nginx/tmp;
  keepalive_requests 100000;
  server {
    listen $ip1:$nginx_port;
    location /dav/ {
      root $work/nginx;
      dav_methods PUT;
      create_full_put_path on;
      client_max_body_size 0;
    }
  }
}
CONF
lan_spawn 1 "$work/nginx.out" nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -g 'daemon off;'
for ((i = 0; i < 100; i++)); do
  lan_exec 2 curl -s -o /dev/null "http://$ip1:$nginx_port/" && break
  sleep 0.05
done

# The Kitewave receiver on host 1; its output (a line per file, as a user
# sees it without a terminal) goes straight to a file.
rx="$work/receiver.out"
lan__cmd 1
"${LAN__CMD[@]}" env HOME="$rx_home" TMPDIR="$rx_tmp" "$cli" receive --name Bench \
  </dev/null >"$rx" 2>"$rx.err" &
LAN_PIDS+=("$!")
lan_wait_for "$rx" '^Receiving as Bench' 15 || { lan_dump "$rx"; lan_die "the receiver did not start"; }

# kitewave_round DIR: round_s = seconds of one `send` of the files of DIR.
kitewave_round() {
  local LC_ALL=C dir=$1 t0 out="$work/send.out" files=()
  rm -rf "$downloads"
  mapfile -t files < <(sed "s|^|$dir/|" "$dir.list")
  t0=$EPOCHREALTIME
  lan_exec 2 env TMPDIR="$tx_tmp" "$cli" send "${files[@]}" --to "$ip1" >"$out" 2>"$out.err" ||
    { lan_dump "$out" "$rx"; lan_die "kitewave-cli send failed"; }
  seconds_since "$t0"
}

# nginx_round DIR: round_s = seconds of one curl process putting every file of DIR.
nginx_round() {
  local LC_ALL=C dir=$1 t0 name
  rm -rf "${dav:?}"/*
  {
    echo 'silent'
    echo 'fail'
    while IFS= read -r name; do
      printf 'upload-file = "%s/%s"\nurl = "http://%s:%s/dav/%s"\noutput = "/dev/null"\n' \
        "$dir" "$name" "$ip1" "$nginx_port" "$name"
    done <"$dir.list"
  } >"$work/curl.cfg"
  t0=$EPOCHREALTIME
  lan_exec 2 curl -K "$work/curl.cfg" || lan_die "curl into nginx failed"
  seconds_since "$t0"
}

declare -A kw_time ng_time
# workload NAME COUNT BYTES: runs both sides BATCH_ROUNDS times, alternating.
workload() {
  local name=$1 count=$2 bytes=$3 dir="$work/src-$1" r kw=() ng=()
  make_files "$dir" "$count" "$bytes"
  for ((r = 0; r < rounds; r++)); do
    kitewave_round "$dir"
    kw+=("$round_s")
    if ((r == 0)) && ! same_files "$dir" "$downloads"; then
      lan_die "$name: the files Kitewave received differ from the sources"
    fi
    nginx_round "$dir"
    ng+=("$round_s")
    if ((r == 0)) && ! same_files "$dir" "$dav"; then
      lan_die "$name: the files nginx received differ from the sources"
    fi
  done
  kw_time[$name]=$(printf '%s\n' "${kw[@]}" | median)
  ng_time[$name]=$(printf '%s\n' "${ng[@]}" | median)
  echo "  $name: Kitewave ${kw[*]} s; nginx ${ng[*]} s" >&2
  rm -rf "$dir" "$downloads" "${dav:?}"/*
}

report() {
  local name=$1 label=$2 goal=$3 ratio verdict
  ratio=$(awk -v n="${ng_time[$name]}" -v k="${kw_time[$name]}" 'BEGIN { printf "%.2f", n / k }')
  verdict=$(awk -v r="$ratio" -v g="$goal" 'BEGIN { print (r + 0 >= g + 0) ? "meets the goal" : "MISSES the goal" }')
  printf '  %-22s Kitewave %8.3f s   nginx %8.3f s   nginx/Kitewave %5s   goal >= %s: %s\n' \
    "$label" "${kw_time[$name]}" "${ng_time[$name]}" "$ratio" "$goal" "$verdict"
}

workload big 1 $((big_mib << 20))
workload many "$many" $((1 << 20))
workload small "$small" 4096
workload small10 $((small / 10)) 4096

echo "  median of $rounds rounds, sender's whole process (start, ping, announcement, uploads, exit)"
report big "1 x $big_mib MiB" 1.0
report many "$many x 1 MiB" 0.8
report small "$small x 4 KiB" 0.5
growth=$(awk -v a="${kw_time[small10]}" -v b="${kw_time[small]}" 'BEGIN { printf "%.1f", b / a }')
printf '  scaling: %d x 4 KiB %.3f s, %d x 4 KiB %.3f s: 10x the files cost %sx the time (%s)\n' \
  $((small / 10)) "${kw_time[small10]}" "$small" "${kw_time[small]}" "$growth" \
  "$(awk -v g="$growth" 'BEGIN { print (g + 0 <= 11) ? "at most 11x: linear" : "MORE than 11x: grows faster than the batch" }')"
lan_down
cleanup_work

# Start-up: kitewave-cli --version against a bare QCoreApplication.
startup() {
  local LC_ALL=C t=() m=() i t0 t1
  for ((i = 0; i < starts; i++)); do
    t0=$EPOCHREALTIME
    "$@" >/dev/null 2>&1
    t1=$EPOCHREALTIME
    t+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", (b - a) * 1000 }')")
    m+=("$(/usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1)")
  done
  printf '%s %s' "$(printf '%s\n' "${t[@]}" | median)" \
    "$(printf '%s\n' "${m[@]}" | awk '{ printf "%.1f\n", $1 / 1024 }' | median)"
}
read -r cli_ms cli_mib <<<"$(startup "$cli" --version)"
echo "start-up of --version, median of $starts runs"
printf '  kitewave-cli --version  %7.1f ms  %6.1f MiB   goals < 50 ms, < 30 MiB: %s, %s\n' \
  "$cli_ms" "$cli_mib" \
  "$(lan_lt "$cli_ms" 50 && echo meets || echo MISSES)" "$(lan_lt "$cli_mib" 30 && echo meets || echo MISSES)"
if [[ -x $bare ]]; then
  read -r bare_ms bare_mib <<<"$(startup "$bare")"
  printf '  bare Qt program         %7.1f ms  %6.1f MiB   (QCoreApplication printing a version)\n' \
    "$bare_ms" "$bare_mib"
fi
