#!/usr/bin/env bash
# Received files, the viewer and the display name, as a user meets them. On
# host 2 the desktop program receives two pictures and a document from
# `kitewave-cli send` on host 1 and the transfer screen is closed to the home
# screen. Then, on host 2:
#   - "Received Files" lists the three, its header counts them with their
#     total size, and a search with blanks around it and another case shows
#     only the match until it is cleared;
#   - a picture's card opens the viewer with that file alone (no counter, the
#     arrow keys do nothing); Escape closes it. The same picture's recent card
#     on the home screen opens the viewer over the recent files: the Right and
#     Left arrow keys move through them (name and counter change) and Escape
#     closes it;
#   - a card's "Delete" asks "Delete File?": "Cancel" keeps the file, "Delete"
#     removes it from the disk and from the list, and the header counts two;
#   - while receiving, the display name is changed in Settings; once receiving
#     is stopped and started again, `kitewave-cli discover` on host 1 finds
#     host 2 under the new name (trimmed), where it found the old one before.
set -uo pipefail
source "$(dirname "$0")/e2e.sh"
e2e_isolate "$@"
e2e_time_limit 280 "$@"

lan_up 2
e2e_desktop_up 2
e2e_main_app 2
# Nothing like it comes on screen within S seconds.
stays_away() {
  local s=$1
  shift
  ! drive find "$@" --timeout "$s" >/dev/null 2>&1
}
keys() {
  local k args=()
  for k in "$@"; do args+=(--key "$k"); done
  drive key --title "$E2E_TITLE" "${args[@]}"
}
fail_with_tree() {
  e2e_drive 2 tree --pid "$app" >"$E2E_TMP/tree.txt" 2>&1
  e2e_dump "$log" "$E2E_TMP/tree.txt" "${sent:-}"
  e2e_abort "$1"
}
# Like lan_assert, for a step the rest of the scenario cannot do without.
must() {
  local text=$1
  shift
  if "$@"; then lan_check ok "$text"; else fail_with_tree "$text"; fi
}
# A label's text without the direction marks that keep sizes and names
# readable in right-to-left languages.
plain() { LC_ALL=C sed -E 's/\xe2\x80[\x8e\x8f]|\xe2\x81[\xa6-\xa9]//g'; }
cli=$(lan_cli) || e2e_abort "kitewave-cli is built"

# ----------------------------------------------------------- receiving
img1="Sunset Beach.png"
img2="Harbor View.png"
doc="Meeting Notes.txt"
names=("$img1" "$img2" "$doc")
src="$(e2e_home 1)/outbox"
mkdir -p "$src"
# Two real pictures (gradients, 8-bit RGB PNG) and a text document.
"$E2E_PYTHON" - "$src/$img1" 320 200 "$src/$img2" 240 320 <<'PY' || e2e_abort "the pictures are made"
import struct, sys, zlib

def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

args = sys.argv[1:]
for path, w, h in zip(args[0::3], args[1::3], args[2::3]):
    w, h = int(w), int(h)
    rows = b"".join(b"\0" + b"".join(bytes((x * 255 // w, y * 255 // h, 160)) for x in range(w))
                    for y in range(h))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
PY
printf 'Agenda\n1. Harbour lights\n2. Budget\n' >"$src/$doc"

if drive press --role "push button" --name "RECEIVE" --timeout 30; then
  lan_check ok "host 2: RECEIVE is pressed"
else
  fail_with_tree "host 2: RECEIVE is pressed"
fi
answers() { e2e_exec 1 "$cli" info "$(lan_ip 2)" >/dev/null 2>&1; }
must "host 2: its receiver answers host 1 (kitewave-cli info)" e2e_wait_until 15 answers

sent="$E2E_TMP/send.log"
e2e_spawn 1 "$sent" "$cli" send "${names[@]/#/$src/}" --to "$(lan_ip 2)" --json
sender=$E2E_PID
must "host 2: the transfer screen shows \"3 Files Received\"" \
  shows --name "3 Files Received" --timeout 30
e2e_check_send_ends "$sender"
got="$(e2e_home 2)/Downloads/Kitewave"
for f in "${names[@]}"; do
  lan_assert "host 2: \"$f\" arrived byte-identical" cmp -s "$src/$f" "$got/$f"
done

must "host 2: \"CLOSE ALL & MAIN MENU\" is pressed" \
  drive press --role "push button" --name "CLOSE ALL & MAIN MENU"
must "host 2: the home screen offers RECEIVE again" shows --role "push button" --name "RECEIVE"

# ------------------------------------------------------- received files
# "3 files • 1.2 KB": the count and the total size of everything received.
header_of() {
  "$E2E_PYTHON" - "$@" <<'PY'
import os, sys

def size_text(n):
    for unit, scale in (("GB", 1 << 30), ("MB", 1 << 20), ("KB", 1 << 10)):
        if n >= scale:
            return f"{n / scale:.1f} {unit}"
    return f"{n} B"

paths = sys.argv[1:]
print(f"{len(paths)} file{'' if len(paths) == 1 else 's'} \u2022 {size_text(sum(map(os.path.getsize, paths)))}")
PY
}
header_reads() {
  local want=$1 now
  now=$(drive text --role label --matching '.*[0-9]+ files? \u2022 .*' | plain)
  [[ $now == "$want" ]] || {
    echo "header: \"$now\", expected \"$want\"" >&2
    return 1
  }
}
header_becomes() { e2e_wait_until 10 header_reads "$1" 2>/dev/null || header_reads "$1"; }

must "host 2: the recents row's \"Received Files\" is pressed" \
  drive press --role "push button" --name "Received Files"
must "host 2: the received files screen shows its search field" \
  shows --role text --name "Search received files..."
for f in "${names[@]}"; do
  lan_assert "host 2: the list shows a card for \"$f\"" shows --inside "Received files" --role "push button" --name "$f"
done
header3=$(header_of "${names[@]/#/$got/}")
lan_assert "host 2: the header reads \"$header3\"" header_becomes "$header3"

query="  hARBOR "
lan_assert "host 2: \"$query\" is typed into the search field" \
  drive type --role text --name "Search received files..." --text "$query"
lan_assert "host 2: the search shows \"$img2\"" shows --role "push button" --name "$img2"
for f in "$img1" "$doc"; do
  lan_assert "host 2: the search hides \"$f\"" drive gone --role "push button" --name "$f"
done
lan_assert "host 2: the header still counts all files" header_reads "$header3"
lan_assert "host 2: \"Clear\" is pressed" drive press --role "push button" --name "Clear"
field_empty() { [[ -z $(drive text --role text --name "Search received files...") ]]; }
lan_assert "host 2: the search field is empty" e2e_wait_until 5 field_empty
for f in "${names[@]}"; do
  lan_assert "host 2: after clearing, the list shows \"$f\" again" shows --role "push button" --name "$f"
done

# ------------------------------------------------------------- viewer
# The viewer is a pop-up over the window (role dialog); its name and counter
# are labels in it.
viewer() { drive "$@" --inside-role dialog; }
viewer_shows() { viewer find "$@" >/dev/null; }
counter_pattern='[0-9]+ / [0-9]+'
viewer_name() { viewer text --role label --name "$img1" --name "$img2" --name "$doc"; }
counter() { viewer text --role label --matching "$counter_pattern"; }

hint="Pinch or scroll to zoom"
must "host 2: the card of \"$img2\" is pressed" drive press --role "push button" --name "$img2"
must "host 2: the viewer shows \"$img2\"" viewer_shows --role label --name "$img2"
lan_assert "host 2: its hint reads \"$hint\"" viewer_shows --role label --name "$hint"
# Opened from its card, the picture is shown alone.
lan_assert "host 2: the viewer shows no counter" \
  stays_away 1 --inside-role dialog --role label --matching "$counter_pattern"
for b in "Previous file (Left Arrow)" "Next file (Right Arrow)" "Share via Kitewave"; do
  lan_assert "host 2: the viewer shows no \"$b\"" stays_away 0 --inside-role dialog --role "push button" --name "$b"
done
lan_assert "host 2: Right is pressed" keys Right
alone_still() {
  [[ $(viewer_name 2>/dev/null) == "$img2" ]] &&
    stays_away 1 --inside-role dialog --role label --matching "$counter_pattern"
}
lan_assert "host 2: the viewer still shows \"$img2\" alone" alone_still
lan_assert "host 2: Escape is pressed" keys Escape
must "host 2: Escape closes the viewer" drive gone --role dialog

must "host 2: the received files screen's \"Back\" is pressed" drive press --role "push button" --name "Back"
must "host 2: the home screen shows the recent card of \"$img2\"" \
  shows --inside "Recents" --inside-role filler --role "push button" --name "$img2"
must "host 2: the recent card of \"$img2\" is pressed" \
  drive press --inside "Recents" --inside-role filler --role "push button" --name "$img2"
must "host 2: the viewer shows \"$img2\"" viewer_shows --role label --name "$img2"
first=$(counter)
must "host 2: over the recent files, the viewer counts \"$first\" of 3" \
  grep -qxE '[1-3] / 3' <<<"$first"
lan_assert "host 2: its hint reads \"$hint • Use arrows to browse\"" \
  viewer_shows --role label --name "$hint • Use arrows to browse"
lan_assert "host 2: it offers \"Share via Kitewave\"" viewer_shows --role "push button" --name "Share via Kitewave"
at=${first%% /*}
# Towards the middle first, so that both keys move.
if ((at < 3)); then there=Right back=Left step=1; else there=Left back=Right step=-1; fi
lan_assert "host 2: $there is pressed" keys "$there"
moved="$((at + step)) / 3"
lan_assert "host 2: the counter reads \"$moved\"" viewer_shows --role label --name "$moved"
other=$(viewer_name)
lan_assert "host 2: the viewer shows another received file (\"$other\")" \
  test -n "$other" -a "$other" != "$img2"
lan_assert "host 2: $back is pressed" keys "$back"
lan_assert "host 2: the counter reads \"$first\" again" viewer_shows --role label --name "$first"
lan_assert "host 2: the viewer shows \"$img2\" again" viewer_shows --role label --name "$img2"
# No wrap-around: Right at the last file leaves it there.
mapfile -t rights < <(for ((i = at; i < 3; i++)); do echo Right; done)
((${#rights[@]} == 0)) || lan_assert "host 2: Right is pressed up to the last file" keys "${rights[@]}"
lan_assert "host 2: the counter reads \"3 / 3\"" viewer_shows --role label --name "3 / 3"
lan_assert "host 2: at the last file, no \"Next file (Right Arrow)\"" \
  drive gone --inside-role dialog --role "push button" --name "Next file (Right Arrow)"
lan_assert "host 2: Right is pressed at the last file" keys Right
last_still() { stays_away 1 --inside-role dialog --role label --matching "[12] / 3" && [[ $(counter) == "3 / 3" ]]; }
lan_assert "host 2: the counter still reads \"3 / 3\"" last_still
lan_assert "host 2: Escape is pressed" keys Escape
must "host 2: Escape closes the viewer" drive gone --role dialog

# ------------------------------------------------------------- delete
must "host 2: the recents row's \"Received Files\" is pressed again" \
  drive press --role "push button" --name "Received Files"
delete_on_card() {
  drive press --inside "$img1" --inside-role "push button" --role "push button" --name "Delete"
}
in_dialog() { drive "$@" --inside "Delete File?" --inside-role dialog; }
dialog_shows() { in_dialog find "$@" >/dev/null; }
kept() { test -e "$got/$1" && shows --role "push button" --name "$1"; }
must "host 2: \"Delete\" on the card of \"$img1\" is pressed" delete_on_card
must "host 2: the dialog \"Delete File?\" opens" shows --role dialog --name "Delete File?"
# The name between quotes, kept left to right by isolation marks.
marks='[\u2066-\u2069]*'
asks="Are you sure you want to delete \"$marks${img1//./\\.}$marks\"\\? This cannot be undone\\."
lan_assert "host 2: it asks about \"$img1\"" dialog_shows --role label --matching "$asks"
lan_assert "host 2: its \"Cancel\" is pressed" in_dialog press --role "push button" --name "Cancel"
lan_assert "host 2: the dialog closes" drive gone --role dialog --name "Delete File?"
lan_assert "host 2: after \"Cancel\", \"$img1\" is still on disk and listed" kept "$img1"
must "host 2: \"Delete\" on the card of \"$img1\" is pressed again" delete_on_card
must "host 2: the dialog \"Delete File?\" opens again" shows --role dialog --name "Delete File?"
lan_assert "host 2: its \"Delete\" is pressed" in_dialog press --role "push button" --name "Delete"
lan_assert "host 2: \"$img1\" is gone from the disk" e2e_wait_gone "$got/$img1" 10
lan_assert "host 2: \"$img1\" is gone from the list" drive gone --role "push button" --name "$img1"
for f in "$img2" "$doc"; do
  lan_assert "host 2: \"$f\" is still on disk and listed" kept "$f"
done
lan_assert "host 2: the header reads \"$(header_of "$got/$img2" "$got/$doc")\"" \
  header_becomes "$(header_of "$got/$img2" "$got/$doc")"
must "host 2: the received files screen's \"Back\" is pressed" drive press --role "push button" --name "Back"

# ------------------------------------------------------- display name
# The name host 1 finds host 2 under.
discovered() {
  local out="$E2E_TMP/discover.$1"
  e2e_exec 1 timeout 25 "$cli" discover --first --seconds 20 --json >"$out" 2>&1
  lan_event_field "$out" found 'e["device"]["name"]'
}
must "host 2: RECEIVE is pressed" drive press --role "push button" --name "RECEIVE"
old=$(discovered before)
must "host 1: kitewave-cli discover finds host 2 (as \"$old\")" test -n "$old"

new="Studio Lamp 42"
field="DEVICE DISPLAY NAME"
must "host 2: the gear \"Settings\" is pressed" drive press --role "push button" --name "Settings"
must "host 2: the settings screen shows \"$field\"" shows --role text --name "$field"
lan_assert "host 2: the field holds the name discover found" \
  test "$(drive text --role text --name "$field")" = "$old"
lan_assert "host 2: \"  $new \" is typed into \"$field\"" \
  drive type --role text --name "$field" --text "  $new "
must "host 2: the settings screen's \"Back\" is pressed" drive press --role "push button" --name "Back"
lan_assert "host 2: the home screen's header shows \"$new\"" shows --role label --name "$new"
must "host 2: the home screen's \"Back\" stops receiving" drive press --role "push button" --name "Back"
must "host 2: RECEIVE is pressed again" drive press --role "push button" --name "RECEIVE"
now=$(discovered after)
lan_assert "host 1: kitewave-cli discover now finds host 2 as \"$new\" (it said \"$now\")" test "$now" = "$new"

((LAN_FAIL == 0)) || e2e_dump "$log" "$sent"
e2e_finish
