#!/usr/bin/env bash
# kitewave-cli sends to a receiver on another host of a namespace LAN, naming
# it each way a user can: by display name, by device id, by address (IP, then
# IP:PORT) and by QR text. Every batch holds an empty file, files named with
# spaces, Cyrillic, Arabic and CJK letters, names carrying bidi controls, and
# two files called same.txt from different folders; the first batch also
# carries a 100 MiB random file. Checked:
#  - every send exits 0 and its last JSON event is done ok:true, with each
#    file completed on both sides;
#  - every stored file is byte-identical to its source and named by the
#    receiver's rules: bidi controls dropped, and a name already taken becomes
#    stem_N.ext with the lowest free N (the second same.txt of a batch and the
#    files of later batches collide with what is already there);
#  - nothing else is in the download folder (no hidden part of an upload
#    either) and nothing is left in either host's TMPDIR once the receiver has
#    stopped (exit 130);
#  - a folder is sent as the files inside it, at every level, sorted by path;
#    a link back up into it (a loop) and a pipe are left out with a warning
#    each;
#  - usage and lookup errors: a missing file and an empty folder exit 2 with a
#    one-line error and send nothing; an unknown peer exits 3 after the
#    --seconds search;
#  - discover finds the receiver, and ends after its --seconds with or
#    without anybody to hear; with --first it ends at the receiver;
#  - the receiver exits 130 on SIGTERM.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/lan/lan.sh
source "$here/lan.sh"
lan_time_limit 90 "$@"

lan_up 2
cli=$(lan_cli) || lan_abort "kitewave-cli not found (set KITEWAVE_BIN_DIR)"
py=$(lan__python)
export PYTHONUTF8=1
src="$LAN_TMP/src"
downloads="$LAN_TMP/host1/home/Downloads/Kitewave"
rx="$LAN_TMP/receiver.out"
manifest="$LAN_TMP/manifest"
mkdir -p "$src" "$LAN_TMP/host1/tmp" "$LAN_TMP/host2/tmp"
: >"$manifest"

# wait_count FILE EVENT N TIMEOUT_S: bounded wait for N events EVENT in FILE.
wait_count() {
  local t
  for ((t = 0; t < $4 * 20; t++)); do
    (($(lan_count_events "$1" "$2") >= $3)) && return 0
    sleep 0.05
  done
  return 1
}

# kitewave-cli on host 2 with its own TMPDIR, bounded by timeout(1).
send_cli() {
  lan_exec 2 env TMPDIR="$LAN_TMP/host2/tmp" timeout -k 5 "$1" "$cli" "${@:2}"
}

lan_spawn 1 "$rx" env TMPDIR="$LAN_TMP/host1/tmp" "$cli" receive --json --verbose --name "Office PC"
receiver=$LAN_PID
lan_wait_for "$rx" '"event": ?"ready"' 10 || { lan_dump "$rx"; lan_abort "receiver on host 1 did not start"; }
id1=$(lan_event_field "$rx" ready 'e["device"]["id"]')
ip1=$(lan_event_field "$rx" ready 'e["device"]["ip"]')
port1=$(lan_event_field "$rx" ready 'e["device"]["port"]')
folder=$(lan_event_field "$rx" ready 'e["downloads"]')
text="receiver is ready as $id1 at $ip1:$port1, saving into its Downloads/Kitewave ($folder)"
[[ $id1 =~ ^[0-9a-f]{8}$ && $ip1 == "$(lan_ip 1)" && $port1 =~ ^[0-9]+$ && $folder == "$downloads" ]] &&
  lan_check ok "$text" || lan_check FAIL "$text"

# Bidi controls as UTF-8 bytes (independent of the locale): RLO, RLI, PDI, RLM.
rlo=$'\xe2\x80\xae' rli=$'\xe2\x81\xa7' pdi=$'\xe2\x81\xa9' rlm=$'\xe2\x80\x8f'
head -c $((100 * 1024 * 1024)) /dev/urandom >"$src/film.bin"

# make_batch DIR: the files of one batch (random contents, new for each batch);
# their paths go to DIR.list in sending order.
make_batch() {
  local dir=$1 name
  mkdir -p "$dir/one" "$dir/two"
  : >"$dir/nothing"
  for name in "report 2024.txt" "Отчёт за май.txt" "تقرير سنوي.csv" "会议记录.md" \
    "photo${rlo}gnp.exe" "${rli}عرض${pdi} slides.pdf" "Notes${rlm} v2.txt"; do
    head -c $((1 + RANDOM * 3)) /dev/urandom >"$dir/$name"
  done
  head -c 7777 /dev/urandom >"$dir/one/same.txt"
  head -c 5555 /dev/urandom >"$dir/two/same.txt"
  printf '%s\n' "$dir/nothing" "$dir/report 2024.txt" "$dir/Отчёт за май.txt" "$dir/تقرير سنوي.csv" \
    "$dir/会议记录.md" "$dir/photo${rlo}gnp.exe" "$dir/${rli}عرض${pdi} slides.pdf" \
    "$dir/Notes${rlm} v2.txt" "$dir/one/same.txt" "$dir/two/same.txt" >"$dir.list"
}

# send_batch LABEL PEER [EXTRA FILE]: sends the files of a new batch to PEER.
runs=0
send_batch() {
  local label=$1 peer=$2 dir="$src/$1" out="$LAN_TMP/send-$1.out" status t0 files=()
  make_batch "$dir"
  [[ $# -ge 3 ]] && printf '%s\n' "$3" >>"$dir.list"
  mapfile -t files <"$dir.list"
  t0=$(lan_now)
  send_cli 60 send "${files[@]}" --to "$peer" --json --verbose >"$out" 2>"$out.err"
  status=$?
  runs=$((runs + 1))
  printf '%s\t%s\t%s\t%s\t%s\n' "$label" "$status" "$out" "$dir.list" "$(lan_ms "$t0" "$(lan_now)")" >>"$manifest"
  # The receiver prints its completions before it answers the upload.
  wait_count "$rx" completed "$(($(cat "$src"/*.list | wc -l)))" 10 || true
}

send_batch by-name "Office PC" "$src/film.bin"
send_batch by-id "$id1"
send_batch by-ip "$ip1"
send_batch by-ip-port "$ip1:$port1"
send_batch by-qr "kitewave://$ip1:$port1?id=$id1&name=Office+PC"

# A folder, named as such.
tree="$src/tree"
mkdir -p "$tree/b/c" "$tree/a"
head -c 3000 /dev/urandom >"$tree/b/c/deep.txt"
head -c 2000 /dev/urandom >"$tree/a/first.txt"
head -c 1000 /dev/urandom >"$tree/top.txt"
ln -s "$tree" "$tree/b/loop"
mkfifo "$tree/pipe"
printf '%s\n' "$tree/a/first.txt" "$tree/b/c/deep.txt" "$tree/top.txt" >"$tree.list"
out="$LAN_TMP/send-folder.out"
t0=$(lan_now)
send_cli 60 send "$tree" --to "$id1" --json >"$out" 2>"$out.err"
status=$?
runs=$((runs + 1))
printf '%s\t%s\t%s\t%s\t%s\n' folder "$status" "$out" "$tree.list" "$(lan_ms "$t0" "$(lan_now)")" >>"$manifest"
wait_count "$rx" completed "$(($(cat "$src"/*.list | wc -l)))" 10 || true
text="a folder: the loop and the pipe left out with a warning each ($(tr '\n' '|' <"$out.err" | head -c 300))"
[[ $(wc -l <"$out.err") == 2 ]] && grep -q "^kitewave-cli: warning: left out $tree/b/loop: .*loop" "$out.err" &&
  grep -q "^kitewave-cli: warning: left out $tree/pipe: not a regular file" "$out.err" &&
  lan_check ok "$text" || lan_check FAIL "$text"

# Usage and lookup errors; none of them may reach the receiver.
printf 'not sent\n' >"$src/extra.txt"
err="$LAN_TMP/usage.err"
send_cli 20 send "$src/extra.txt" "$src/missing.txt" --to "Office PC" >/dev/null 2>"$err"
status=$?
text="a missing file: exit 2 (got $status) with one line on stderr naming it ($(head -c 200 "$err"))"
[[ $status == 2 && $(wc -l <"$err") == 1 && $(cat "$err") == "kitewave-cli: "*missing.txt* ]] &&
  lan_check ok "$text" || lan_check FAIL "$text"
mkdir "$src/empty"
send_cli 20 send "$src/extra.txt" "$src/empty" --to "Office PC" >/dev/null 2>"$err"
status=$?
text="an empty folder: exit 2 (got $status) with one line on stderr naming it ($(head -c 200 "$err"))"
[[ $status == 2 && $(wc -l <"$err") == 1 && $(cat "$err") == "kitewave-cli: "*empty*"holds no file"* ]] &&
  lan_check ok "$text" || lan_check FAIL "$text"
t0=$(lan_now)
send_cli 20 send "$src/extra.txt" --to "Nobody Here" --seconds 2 >/dev/null 2>"$err"
status=$?
ms=$(lan_ms "$t0" "$(lan_now)")
text="an unknown peer: exit 3 (got $status) after the 2 s search (${ms} ms), error names it ($(head -c 200 "$err"))"
[[ $status == 3 ]] && lan_lt 1900 "$ms" && lan_lt "$ms" 8000 && grep -q "Nobody Here" "$err" &&
  lan_check ok "$text" || lan_check FAIL "$text"
t0=$(lan_now)
send_cli 20 discover --seconds 2 --json >"$LAN_TMP/discover.out" 2>"$err"
status=$?
ms=$(lan_ms "$t0" "$(lan_now)")
found=$(lan_event_field "$LAN_TMP/discover.out" found 'e["device"]["id"]')
text="discover: found the receiver ($found) and exited 0 (got $status) after its 2 s (${ms} ms)"
[[ $status == 0 && $found == "$id1" ]] && lan_lt 1900 "$ms" && lan_lt "$ms" 8000 &&
  lan_check ok "$text" || lan_check FAIL "$text"

t0=$(lan_now)
send_cli 20 discover --first --seconds 15 --json >"$LAN_TMP/discover-first.out" 2>"$err"
status=$?
ms=$(lan_ms "$t0" "$(lan_now)")
found=$(lan_event_field "$LAN_TMP/discover-first.out" found 'e["device"]["id"]')
text="discover --first: found the receiver ($found), exit 0 (got $status), well before its 15 s (${ms} ms)"
[[ $status == 0 && $found == "$id1" ]] && lan_lt "$ms" 8000 && lan_check ok "$text" || lan_check FAIL "$text"

# Stop the receiver (its temporary files must be gone after the stop) while
# a search on host 2 sees it: the search names it as it leaves.
watch="$LAN_TMP/discover-watch.out"
lan_spawn 2 "$watch" "$cli" discover --seconds 20 --json
watcher=$LAN_PID
lan_wait_for "$watch" '"event": ?"found"' 10 || lan_check FAIL "the search on host 2 saw the receiver"
lan_signal "$receiver" TERM
lan_wait_exit "$receiver" 10 && rstatus=$LAN_STATUS || rstatus=timeout
lan_assert "receiver exited 130 on SIGTERM (status $rstatus)" test "$rstatus" = 130
lan_wait_for "$watch" '"event": ?"lost"' 10
lost=$(lan_event_field "$watch" lost 'e["name"] + " " + e["id"]')
lan_assert "the search names the receiver that left ($lost)" test "$lost" = "Office PC $id1"
lan_signal "$watcher" INT
lan_wait_exit "$watcher" 10 && wstatus=$LAN_STATUS || wstatus=timeout
lan_assert "the search exited 130 on SIGINT (status $wstatus)" test "$wstatus" = 130

# With nobody left to hear, nothing wakes discover but its own time limit.
t0=$(lan_now)
send_cli 20 discover --seconds 2 --json >"$LAN_TMP/discover-alone.out" 2>"$err"
status=$?
ms=$(lan_ms "$t0" "$(lan_now)")
text="discover on a quiet LAN: nothing found, exit 0 (got $status) after its 2 s (${ms} ms)"
[[ $status == 0 && $(lan_count_events "$LAN_TMP/discover-alone.out" found) == 0 ]] &&
  lan_lt 1900 "$ms" && lan_lt "$ms" 8000 && lan_check ok "$text" || lan_check FAIL "$text"
send_cli 20 discover --first --seconds 2 >/dev/null 2>"$err"
status=$?
lan_assert "discover --first on a quiet LAN: exit 3 (got $status) with one error line ($(cat "$err"))" \
  test "$status" = 3 -a "$(wc -l <"$err")" = 1
lan_assert "receiver got exactly $runs batches, nothing from the failed commands ($(lan_count_events "$rx" batch))" \
  test "$(lan_count_events "$rx" batch)" = "$runs"

# Per batch and overall checks; the script prints "ok|FAIL<TAB>text" lines.
results=$("$py" - "$manifest" "$rx" "$downloads" "$LAN_TMP/host1/tmp" "$LAN_TMP/host2/tmp" <<'PY'
import hashlib, json, os, sys

manifest, rx_path, downloads, tmp1, tmp2 = sys.argv[1:6]
BIDI = {0x200E, 0x200F, *range(0x202A, 0x202F), *range(0x2066, 0x206A)}


def events(path):
    out = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line:
                continue
            if not line.startswith("{"):  # lan_spawn's arrival time in front
                line = line.split(" ", 1)[1]
            out.append(json.loads(line))
    return out


def sha(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def clean(name):
    return "".join(c for c in name if ord(c) not in BIDI).strip()


def numbered(name, n):
    if n == 0:
        return name
    dot = name.rfind(".")
    stem, ext = (name, "") if dot <= 0 else (name[:dot], name[dot:])
    return f"{stem}_{n}{ext}"


def report(ok, text, details=()):
    print(("ok" if ok else "FAIL") + "\t" + text)
    for d in [] if ok else list(details)[:12]:
        print("detail\t" + d)


received = {}
for e in events(rx_path):
    if e.get("event") == "completed":
        received[e["fileId"]] = e["path"]

taken = {}  # stored name -> times it was sent so far, over all batches
expected_names = set()
with open(manifest, encoding="utf-8") as f:
    runs = [line.rstrip("\n").split("\t") for line in f if line.strip()]
for label, status, out, listing, ms in runs:
    with open(listing, encoding="utf-8") as f:
        sources = [line.rstrip("\n") for line in f if line.strip()]
    evs = events(out)
    problems = []
    if status != "0":
        problems.append(f"exit status {status}")
    if not evs or evs[-1] != {"event": "done", "ok": True}:
        problems.append(f"last event is {evs[-1] if evs else None}")
    batches = [e for e in evs if e.get("event") == "batch"]
    files = batches[0]["files"] if len(batches) == 1 else []
    if len(batches) != 1 or len(files) != len(sources):
        problems.append(f"{len(batches)} batch events, {len(files)} files listed for {len(sources)} sources")
    done = {e["fileId"] for e in evs if e.get("event") == "completed"}
    bad = [e for e in evs if e.get("event") in ("failed", "cancelled")]
    if bad:
        problems.append(f"failed or cancelled: {bad}")
    report(not problems, f"send {label} ({ms} ms): exit 0, one batch of {len(sources)} files, "
           f"all completed, last event done ok:true", problems)

    problems = []
    for index, source in enumerate(sources):
        name = clean(os.path.basename(source))
        want = numbered(name, taken.get(name, 0))
        taken[name] = taken.get(name, 0) + 1
        expected_names.add(want)
        if index >= len(files):
            problems.append(f"{want}: not in the batch")
            continue
        entry = files[index]
        fid = entry["id"]
        if clean(entry["name"]) != name or entry["size"] != os.path.getsize(source):
            problems.append(f"batch entry {entry} does not describe {source}")
        if fid not in done:
            problems.append(f"{want}: no completed event on the sender")
        path = received.get(fid)
        if path is None:
            problems.append(f"{want}: no completed event on the receiver")
            continue
        if os.path.dirname(path) != downloads or os.path.basename(path) != want:
            problems.append(f"stored as {path!r}, expected {want!r} in the download folder")
        elif not os.path.isfile(path):
            problems.append(f"{want}: reported stored but not there")
        elif sha(path) != sha(source):
            problems.append(f"{want}: contents differ from {source}")
    report(not problems, f"send {label}: every file stored byte-identical under its expected name", problems)

present = set(os.listdir(downloads)) if os.path.isdir(downloads) else set()
report(present == expected_names,
       f"the download folder holds exactly the {len(expected_names)} expected files, nothing partial or extra",
       [f"missing: {sorted(expected_names - present)}", f"extra: {sorted(present - expected_names)}"])
marked = [n for n in present if any(ord(c) in BIDI for c in n)]
report(not marked and any("photognp.exe" == n for n in present),
       "no stored name carries a bidi control (photo<RLO>gnp.exe stored as photognp.exe)", [repr(n) for n in marked])
firsts = {"same.txt", "same_1.txt", "same_8.txt", "same_9.txt", "nothing_4", "report 2024_4.txt", "film.bin"}
report(firsts <= present, "collisions: same.txt/same_1.txt in the first batch, same_8/9.txt and *_4 in the fifth",
       [f"missing: {sorted(firsts - present)}"])
for host, tmp in (("host 1", tmp1), ("host 2", tmp2)):
    left = os.listdir(tmp) if os.path.isdir(tmp) else []
    report(not left, f"nothing left in {host}'s TMPDIR (uploads never go there)", left)
PY
) || lan_check FAIL "the file checks ran to their end"
while IFS=$'\t' read -r verdict text; do
  case $verdict in
  ok) lan_check ok "$text" ;;
  FAIL) lan_check FAIL "$text" ;;
  detail) echo "        $text" ;;
  esac
done <<<"$results"

((LAN_FAIL == 0)) || lan_dump "$rx" "$LAN_TMP"/send-*.out
lan_finish
