#!/usr/bin/env bash
# Where a receiver's bytes go, on real file systems. Host 2 sends to host 1's
# kitewave-cli receiver; host 1's download folder and TMPDIR are tmpfs mounts
# of chosen sizes, made in a private mount namespace (so they vanish with the
# scenario). Checked:
#  (c) with a 64 MiB TMPDIR, a 100 MiB file arrives intact (uploads are
#      received in the download folder's file system, never in TMPDIR);
#  (a) a receiver killed (SIGKILL) in the middle of a 64 MiB upload leaves
#      nothing: no entry in the download folder (hidden ones included), no
#      file in its TMPDIR, and the download file system's space is free again;
#  (b) a full download folder: a file larger than the free space and a file
#      whose writing runs out of space (a filler file takes the space while it
#      arrives) both fail on both sides: the sender exits 1, the receiver
#      reports the file failed with "No space left on device", and no part of
#      either file is kept.
# Needs root (mounts, namespaces); exits 77 otherwise. The sender's link is
# slowed with tc so that the receiver can be caught mid-file.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [[ -z ${DISK__PRIVATE_MOUNTS:-} ]]; then
  [[ $(id -u) -eq 0 ]] || { echo "SKIP: the disk scenarios need root (tmpfs mounts)"; exit 77; }
  unshare -m --propagation private true 2>/dev/null ||
    { echo "SKIP: mount namespaces are unavailable"; exit 77; }
  export DISK__PRIVATE_MOUNTS=1
  exec unshare -m --propagation private bash "$0" "$@"
fi

# shellcheck source=tests/lan/lan.sh
source "$here/lan.sh"
lan_time_limit 100 "$@"

lan_up 2
cli=$(lan_cli) || lan_abort "kitewave-cli not found (set KITEWAVE_BIN_DIR)"
py=$(lan__python)
command -v tc >/dev/null 2>&1 || lan_skip "tc (iproute2) is needed to slow the sender's link"
src="$LAN_TMP/src"
mkdir -p "$src" "$LAN_TMP/host2/tmp"
# Host 1's download folder and TMPDIR are mount points outside the lab's
# folder (which lan_down deletes); the download folder is found through the
# XDG user-dirs file, as on a desktop.
mnt=$(mktemp -d "${TMPDIR:-/tmp}/kitewave-disk-XXXXXX") || lan_abort "cannot make a folder for the mounts"
dl="$mnt/downloads"
tmp1="$mnt/tmp"
downloads="$dl/Kitewave"
mkdir -p "$dl" "$tmp1"
trap 'lan_down; umount -l "$dl" "$tmp1" 2>/dev/null; rm -rf "$mnt"' EXIT
echo "XDG_DOWNLOAD_DIR=\"$dl\"" >"$LAN_TMP/host1/config/user-dirs.dirs"

# mount_tmpfs DIR SIZE: a fresh, empty tmpfs of SIZE at DIR.
mount_tmpfs() {
  umount "$1" 2>/dev/null
  mount -t tmpfs -o "size=$2,mode=0755" kitewave-test "$1" || lan_abort "cannot mount a tmpfs at $1"
}

# Bytes used on the file system holding $1.
used_bytes() { df -B1 --output=used "$1" | tail -1 | tr -d ' '; }

# slow_link RATE: host 2's egress limited to RATE.
slow_link() {
  ip netns exec "$(lan_ns 2)" tc qdisc replace dev eth0 root tbf rate "$1" burst 256kb latency 100ms ||
    lan_abort "tc cannot limit host 2's link"
}

# Everything in a folder, hidden entries included ("" when empty or missing).
entries() { find "$1" -mindepth 1 -printf '%P ' 2>/dev/null; }

rx="" receiver=""
start_receiver() {
  rx="$LAN_TMP/receiver-$1.out"
  lan_spawn 1 "$rx" env TMPDIR="$tmp1" "$cli" receive --json --verbose --name "Disk$1"
  receiver=$LAN_PID
  lan_wait_for "$rx" '"event": ?"ready"' 10 || { lan_dump "$rx"; lan_abort "receiver on host 1 did not start"; }
  ip1=$(lan_event_field "$rx" ready 'e["device"]["ip"]')
  port1=$(lan_event_field "$rx" ready 'e["device"]["port"]')
}

stop_receiver() {
  lan_signal "$receiver" TERM
  lan_wait_exit "$receiver" 10 || lan_signal "$receiver" KILL
}

tx="" sender=""
start_sender() {
  tx="$LAN_TMP/sender-$1.out"
  shift
  lan_spawn 2 "$tx" env TMPDIR="$LAN_TMP/host2/tmp" "$cli" send "$@" --to "$ip1:$port1" --json --verbose
  sender=$LAN_PID
}

# The receiver's "failed" error for the file named $2, in output file $1.
failed_error() {
  cut -d' ' -f2- "$1" | "$py" -c '
import json, sys
evs = [json.loads(l) for l in sys.stdin if l.strip().startswith("{")]
ids = {f["id"] for e in evs if e.get("event") == "batch" for f in e.get("files", []) if f.get("name") == sys.argv[1]}
errs = [e.get("error", "") for e in evs if e.get("event") == "failed" and (e.get("fileId") in ids or not ids)]
print(errs[0] if errs else "")' "$2"
}

# ---- (c) a file larger than TMPDIR arrives intact
mount_tmpfs "$dl" 256m
mount_tmpfs "$tmp1" 64m
slow_link 2gbit
head -c $((100 * 1024 * 1024)) /dev/urandom >"$src/hundred.bin"
start_receiver c
start_sender c "$src/hundred.bin"
lan_wait_exit "$sender" 40 && status=$LAN_STATUS || status=timeout
lan_assert "(c) 100 MiB through a 64 MiB TMPDIR: the sender exits 0 (status $status)" test "$status" = 0
text="(c) the download folder holds hundred.bin, byte-identical (holds: $(entries "$downloads"))"
if [[ $(entries "$downloads") == "hundred.bin " ]] && cmp -s "$src/hundred.bin" "$downloads/hundred.bin"; then
  lan_check ok "$text"
else
  lan_check FAIL "$text"
fi
lan_assert "(c) nothing in the receiver's TMPDIR (holds: $(entries "$tmp1"))" test -z "$(entries "$tmp1")"
mode=$(stat -c %a "$downloads/hundred.bin" 2>/dev/null)
lan_assert "(c) the received file has the usual mode 644 (has ${mode:-none})" test "$mode" = 644
stop_receiver
rm -f "$src/hundred.bin"

# ---- (a) a receiver killed mid-file leaves nothing
mount_tmpfs "$dl" 256m
mount_tmpfs "$tmp1" 256m
slow_link 200mbit
head -c $((64 * 1024 * 1024)) /dev/urandom >"$src/big.bin"
start_receiver a
empty_use=$(($(used_bytes "$dl") + $(used_bytes "$tmp1")))
start_sender a "$src/big.bin"
if lan_wait_for "$tx" '"event": ?"progress", ?"fileId": ?"[^"]+", ?"bytes": ?[1-9]' 10; then
  # Bounded wait (5 s) until some MiB have reached host 1 (in either file system).
  for ((t = 0; t < 100; t++)); do
    (($(used_bytes "$dl") + $(used_bytes "$tmp1") > empty_use + 4 * 1024 * 1024)) && break
    sleep 0.05
  done
  mid_use=$(($(used_bytes "$dl") + $(used_bytes "$tmp1")))
  grep -qE '"event": ?"(completed|failed)"' "$tx" && lan_abort "big.bin arrived before the receiver could be killed (too fast a link?)"
  lan_signal "$receiver" KILL
  lan_wait_exit "$receiver" 10
else
  lan_dump "$tx" "$rx"
  lan_abort "big.bin was on its way within 10 s"
fi
lan_wait_exit "$sender" 20 && status=$LAN_STATUS || status=timeout
lan_assert "(a) the sender exits 1 after the receiver was killed (status $status)" test "$status" = 1
lan_assert "(a) part of big.bin had arrived before the kill ($((mid_use - empty_use)) bytes)" \
  test "$((mid_use - empty_use))" -gt $((4 * 1024 * 1024))
lan_assert "(a) nothing in the download folder, hidden entries included (holds: $(entries "$downloads"))" \
  test -z "$(entries "$downloads")"
lan_assert "(a) nothing in the receiver's TMPDIR (holds: $(entries "$tmp1"))" test -z "$(entries "$tmp1")"
after_use=$(($(used_bytes "$dl") + $(used_bytes "$tmp1")))
lan_assert "(a) the space is free again (used $empty_use before, $after_use after)" \
  test "$after_use" -le "$((empty_use + 1024 * 1024))"
rm -f "$src/big.bin"

# ---- (b) the download folder runs full
mount_tmpfs "$dl" 16m
mount_tmpfs "$tmp1" 256m
head -c $((32 * 1024 * 1024)) /dev/urandom >"$src/too-big.bin"
head -c $((12 * 1024 * 1024)) /dev/urandom >"$src/fills-up.bin"
start_receiver b

# (b1) larger than the free space: refused before any byte is written.
slow_link 2gbit
start_sender b1 "$src/too-big.bin"
lan_wait_exit "$sender" 20 && status=$LAN_STATUS || status=timeout
lan_assert "(b1) 32 MiB into 16 MiB: the sender exits 1 (status $status)" test "$status" = 1
lan_wait_for "$rx" '"event": ?"failed"' 5
error=$(failed_error "$rx" too-big.bin)
lan_assert "(b1) the receiver reports too-big.bin failed for lack of space ($error)" \
  grep -q "No space left on device" <<<"$error"
lan_assert "(b1) nothing in the download folder (holds: $(entries "$downloads"))" test -z "$(entries "$downloads")"

# (b2) fits when it starts; a filler takes the space while it arrives.
slow_link 40mbit
start_sender b2 "$src/fills-up.bin"
lan_wait_for "$tx" '"event": ?"progress", ?"fileId": ?"[^"]+", ?"bytes": ?[1-9]' 10 ||
  { lan_dump "$tx" "$rx"; lan_abort "fills-up.bin was on its way within 10 s"; }
head -c $((8 * 1024 * 1024)) /dev/zero >"$dl/filler" 2>/dev/null
lan_wait_exit "$sender" 20 && status=$LAN_STATUS || status=timeout
lan_assert "(b2) the space ran out mid-file: the sender exits 1 (status $status)" test "$status" = 1
lan_wait_for "$rx" "\"event\": ?\"failed\".*No space" 5
error=$(cut -d' ' -f2- "$rx" | grep '"failed"' | tail -1)
lan_assert "(b2) the receiver reports the file failed with \"No space left on device\" ($error)" \
  grep -q '"error": *"No space left on device"' <<<"$error"
lan_assert "(b2) nothing in the download folder (holds: $(entries "$downloads"))" test -z "$(entries "$downloads")"
lan_assert "(b) nothing in the receiver's TMPDIR (holds: $(entries "$tmp1"))" test -z "$(entries "$tmp1")"
rm -f "$dl/filler"
lan_assert "(b2) no space is held by the failed file ($(used_bytes "$dl") bytes used)" \
  test "$(used_bytes "$dl")" -le $((1024 * 1024))
stop_receiver

((LAN_FAIL == 0)) || lan_dump "$rx" "$tx"
lan_finish
