#!/usr/bin/env bash
# Started with --autostart, the program stays hidden in the tray; the tray menu
# opens the window, a close request (what a window manager sends for the close
# button) only hides it, a left click on the tray icon toggles it, and "Exit
# Kitewave" ends the process with status 0.
set -uo pipefail
source "$(dirname "$0")/e2e.sh"
e2e_isolate "$@"
e2e_time_limit 100 "$@"

e2e_desktop_up 0
log="$E2E_TMP/kitewave.log"
e2e_app 0 "$log" --autostart
app=$E2E_PID

window() { e2e_drive 0 window --pid "$app" --title "$E2E_TITLE" "$@"; }
frame_showing() { e2e_drive 0 find --pid "$app" --role frame --name "$E2E_TITLE" >/dev/null; }

# The tray icon comes after the window has been readied (and, here, left
# hidden), so once it is embedded the start-up is over.
if e2e_drive 0 tray-icon --pid "$app" >/dev/null; then
  lan_check ok "the tray icon is embedded in the tray host"
else
  e2e_dump "$log"
  e2e_abort "the tray icon is embedded in the tray host"
fi
lan_assert "started with --autostart, the window is not shown" window --state not-shown --timeout 1
lan_assert "the process runs" e2e_alive "$app"

lan_assert "\"Open Kitewave\" in the tray menu is clicked" e2e_drive 0 tray-menu --pid "$app" --item "Open Kitewave"
lan_assert "the window is shown" window --state shown
lan_assert "its frame is on the accessibility bus, titled \"$E2E_TITLE\"" frame_showing

lan_assert "a close request is sent to the window" e2e_drive 0 close-window --pid "$app" --title "$E2E_TITLE"
lan_assert "the close request hides the window" window --state hidden
lan_assert "its frame is no longer showing" e2e_drive 0 gone --pid "$app" --role frame --name "$E2E_TITLE"
lan_assert "the process still runs after the close request" e2e_alive "$app"

lan_assert "a left click on the tray icon" e2e_drive 0 tray-click --pid "$app" --button 1
lan_assert "shows the window again" window --state shown
lan_assert "a second left click on the tray icon" e2e_drive 0 tray-click --pid "$app" --button 1
lan_assert "hides it" window --state hidden
lan_assert "the process still runs" e2e_alive "$app"

# Launch at login: an XDG autostart entry that starts the program hidden.
entry="$E2E_TMP/host0/config/autostart/Kitewave.desktop"
autostart_item="Launch on Windows Startup"
checked() { [[ $(e2e_drive 0 tray-menu-checked --pid "$app" --item "$autostart_item") == "$1" ]]; }
lan_assert "\"$autostart_item\" is not checked at first" checked unchecked
lan_assert "\"$autostart_item\" is clicked" e2e_drive 0 tray-menu --pid "$app" --item "$autostart_item"
lan_assert "the autostart entry is written" lan_wait_for "$entry" '^Exec=.*kitewave"? "?--autostart"?$' 10
lan_assert "it starts this program" grep -qF "Exec=\"$(readlink -f "$(e2e_kitewave)")\"" "$entry"
lan_assert "\"$autostart_item\" is checked now" checked checked
lan_assert "\"$autostart_item\" is clicked again" e2e_drive 0 tray-menu --pid "$app" --item "$autostart_item"
lan_assert "the autostart entry is removed" e2e_wait_gone "$entry" 10
lan_assert "\"$autostart_item\" is not checked any more" checked unchecked

lan_assert "\"Exit Kitewave\" in the tray menu is clicked" e2e_drive 0 tray-menu --pid "$app" --item "Exit Kitewave"
if e2e_wait_exit "$app" 10; then
  lan_check ok "\"Exit Kitewave\" ends the process"
  lan_assert "with status 0 (it was $LAN_STATUS)" test "$LAN_STATUS" = 0
else
  lan_check FAIL "\"Exit Kitewave\" ends the process within 10 s"
fi

((LAN_FAIL == 0)) || e2e_dump "$log"
e2e_finish
