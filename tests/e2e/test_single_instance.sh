#!/usr/bin/env bash
# One program per user: a second `kitewave FILE...` hands its files to the
# running program, which shows its window, and ends with status 0 without a
# window of its own. Relative paths are resolved where the second one started;
# paths that name no file are dropped.
set -uo pipefail
source "$(dirname "$0")/e2e.sh"
e2e_isolate "$@"
e2e_time_limit 100 "$@"

e2e_desktop_up 0
files="$(e2e_home 0)/to send"
mkdir -p "$files"
echo one >"$files/a.txt"
echo two >"$files/b.txt"

first_log="$E2E_TMP/first.log"
e2e_app 0 "$first_log" --autostart
first=$E2E_PID
window() { e2e_drive 0 window --pid "$first" --title "$E2E_TITLE" "$@"; }

# The tray icon is the last thing start-up makes.
e2e_drive 0 tray-icon --pid "$first" >/dev/null || { e2e_dump "$first_log"; e2e_abort "the first program starts"; }
lan_assert "the first program starts hidden" window --state not-shown --timeout 1

# run_second OUT DIR ARGS...: a second start from folder DIR; its status in LAN_STATUS.
run_second() {
  local out=$1 dir=$2 bin
  shift 2
  bin=$(e2e_kitewave)
  e2e_spawn 0 "$out" sh -c 'cd "$1" && shift && exec "$@"' second "$dir" "$bin" "$@"
  second=$E2E_PID
  e2e_wait_exit "$second" 15
}

second_log="$E2E_TMP/second.log"
if run_second "$second_log" / "$files/a.txt"; then
  lan_check ok "a second \`kitewave $files/a.txt\` ends"
  lan_assert "with status 0 (it was $LAN_STATUS)" test "$LAN_STATUS" = 0
else
  lan_check FAIL "a second \`kitewave $files/a.txt\` ends within 15 s"
fi
lan_assert "the second says it handed one file over" \
  grep -qF "[Kitewave] Handed 1 files to the running Kitewave" "$second_log"
lan_assert "the second never loaded the interface" \
  bash -c '! grep -qE "Launch files|Window shown|Started hidden" "$1"' _ "$second_log"
lan_assert "the first program shows its window" window --state shown
lan_assert "its frame is on the accessibility bus" \
  e2e_drive 0 find --pid "$first" --role frame --name "$E2E_TITLE" >/dev/null
lan_assert "the first program has the file" \
  lan_wait_for "$first_log" "\[Kitewave\] Files handed over: 1 $files/a.txt\$" 10

# From another folder, with a relative path and a missing one.
lan_assert "the window is hidden again by a close request" \
  e2e_drive 0 close-window --pid "$first" --title "$E2E_TITLE"
lan_assert "and hides it" window --state hidden
if run_second "$E2E_TMP/third.log" "$files" b.txt missing.txt; then
  lan_assert "a start with \`b.txt missing.txt\` in another folder ends with status 0" test "$LAN_STATUS" = 0
else
  lan_check FAIL "a start with \`b.txt missing.txt\` ends within 15 s"
fi
lan_assert "the running program gets b.txt as an absolute path, without the missing file" \
  lan_wait_for "$first_log" "\[Kitewave\] Files handed over: 1 $files/b.txt\$" 10
lan_assert "and shows its window again" window --state shown
lan_assert "the first program still runs" e2e_alive "$first"

((LAN_FAIL == 0)) || e2e_dump "$first_log" "$second_log" "$E2E_TMP/third.log"
e2e_finish
