#!/usr/bin/env bash
# Transfer benchmark on loopback, one random file, median of several rounds:
#   (a) cp of the file
#   (b) curl -T into nginx (WebDAV PUT)
#   (c) our client into our server, up to the last byte written
#   (d) the same, including placement in the download folder
# Prints MB/s for each, c/b and d/b, and the peak RSS of our server and client.
# Usage: transfer.sh BUILD_DIR WORK_DIR   (env: TRANSFER_MIB, TRANSFER_ROUNDS)
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(cd "$2" && pwd)
mib=${TRANSFER_MIB:-1024}
rounds=${TRANSFER_ROUNDS:-5}
bench="$build/bench/transfer_bench"

file="$work/payload.bin"
head -c "$((mib << 20))" /dev/urandom >"$file"
bytes=$(stat -c %s "$file")
mbps() { awk -v b="$bytes" -v ns="$1" 'BEGIN { printf "%.0f", b / (ns / 1e9) / 1e6 }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
now() { date +%s%N; }

# (a) cp
cp_ns=()
for ((r = 0; r < rounds; r++)); do
  t0=$(now); cp "$file" "$work/cp.bin"; t1=$(now)
  cp_ns+=($((t1 - t0))); rm -f "$work/cp.bin"
done

# (b) nginx with WebDAV PUT on a loopback port, temp folder on the same file system
nginx_dir="$work/nginx"; mkdir -p "$nginx_dir/dav" "$nginx_dir/tmp" "$nginx_dir/logs"
nginx_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
user_line=""; [[ $EUID -eq 0 ]] && user_line="user root;"
cat >"$nginx_dir/nginx.conf" <<CONF
$user_line
worker_processes 1;
pid $nginx_dir/nginx.pid;
error_log $nginx_dir/logs/error.log;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $nginx_dir/tmp;
  server {
    listen 127.0.0.1:$nginx_port;
    location /dav/ { root $nginx_dir; dav_methods PUT; client_max_body_size 0; }
  }
}
CONF
nginx -p "$nginx_dir" -c "$nginx_dir/nginx.conf"
trap 'nginx -p "$nginx_dir" -c "$nginx_dir/nginx.conf" -s stop 2>/dev/null || true' EXIT
for ((i = 0; i < 50; i++)); do curl -s -o /dev/null "http://127.0.0.1:$nginx_port/" && break; sleep 0.1; done
nginx_ns=()
for ((r = 0; r < rounds; r++)); do
  t0=$(now); curl -s -f -T "$file" "http://127.0.0.1:$nginx_port/dav/put.bin" -o /dev/null; t1=$(now)
  nginx_ns+=($((t1 - t0))); rm -f "$nginx_dir/dav/put.bin"
done

# (c) and (d): our server and client, each in its own process
export HOME="$work/home" TMPDIR="$work/tmp" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME/Downloads" "$TMPDIR"
"$bench" serve "$rounds" >"$work/server.out" &
server_pid=$!
for ((i = 0; i < 100; i++)); do grep -q '^port ' "$work/server.out" 2>/dev/null && break; sleep 0.05; done
port=$(awk '/^port /{print $2}' "$work/server.out")
body_ns=(); placed_ns=(); client_rss=0
for ((r = 0; r < rounds; r++)); do
  "$bench" send "$port" "$file" >"$work/client.out"
  start=$(awk '/^start /{print $2}' "$work/client.out")
  rss=$(awk '/^client-rss-kib /{print $2}' "$work/client.out")
  ((rss > client_rss)) && client_rss=$rss
  for ((i = 0; i < 400; i++)); do
    [[ $(grep -c '^placed ' "$work/server.out") -gt $r ]] && break; sleep 0.05
  done
  body=$(awk '/^body /{print $2}' "$work/server.out" | sed -n "$((r + 1))p")
  placed=$(awk '/^placed /{print $2}' "$work/server.out" | sed -n "$((r + 1))p")
  path=$(awk '/^placed /{print $3}' "$work/server.out" | sed -n "$((r + 1))p")
  cmp -s "$file" "$path" || { echo "transfer bench: received file differs" >&2; exit 1; }
  rm -f "$path"
  body_ns+=($((body - start))); placed_ns+=($((placed - start)))
done
wait "$server_pid"
server_rss=$(awk '/^server-rss-kib /{print $2}' "$work/server.out")

a=$(mbps "$(printf '%s\n' "${cp_ns[@]}" | median)")
b=$(mbps "$(printf '%s\n' "${nginx_ns[@]}" | median)")
c=$(mbps "$(printf '%s\n' "${body_ns[@]}" | median)")
d=$(mbps "$(printf '%s\n' "${placed_ns[@]}" | median)")
echo "transfer of $mib MiB on loopback, median of $rounds rounds"
printf '  (a) cp                              %6s MB/s\n' "$a"
printf '  (b) curl -T into nginx (WebDAV)     %6s MB/s\n' "$b"
printf '  (c) our client -> our server, body  %6s MB/s\n' "$c"
printf '  (d) the same, placed in downloads   %6s MB/s\n' "$d"
awk -v b="$b" -v c="$c" -v d="$d" 'BEGIN { printf "  c/b %.2f   d/b %.2f\n", c / b, d / b }'
awk -v s="$server_rss" -v c="$client_rss" 'BEGIN { printf "  peak RSS: server %.1f MiB, client %.1f MiB\n", s / 1024, c / 1024 }'
