#!/usr/bin/env bash
# Reaching a receiver that discovery cannot see. `kitewave-cli receive` on
# host 2 has a second address on another subnet; host 1 drops every datagram
# of host 2 and refuses connections to host 2's LAN address, so neither the
# discovery datagrams nor the subnet sweep find it. The desktop program on
# host 1, started with a file, searches:
#   - by IP: the search card's "Connect by IP" opens the dialog, the second
#     address is typed into "IP address" and connected: the device item of
#     host 2 appears;
#   - by QR text: "Scan QR" opens the scanner sheet, which has no camera here;
#     the connection text kitewave-cli prints for its QR code is typed into
#     "Connection text" and connected: with a file selected, the program sends
#     it at once, the transfer screen ends with "Transfer Complete" and the file
#     lands on host 2 byte-identical.
set -uo pipefail
source "$(dirname "$0")/e2e.sh"
e2e_isolate "$@"
e2e_time_limit 110 "$@"
command -v nft >/dev/null 2>&1 || e2e_skip "nft (nftables) is not installed"

lan_up 2
ip2=$(lan_ip 2)
alt="10.78.${LAN_SUBNET##*.}.12"
lan_exec 2 ip addr add "$alt/24" dev eth0 || e2e_abort "host 2 gets a second address"
lan_exec 1 ip route add "${alt%.*}.0/24" dev eth0 || e2e_abort "host 1 gets a route to it"
lan_exec 1 nft -f - <<NFT || e2e_abort "host 1 hides host 2 from discovery (nft)"
table inet kwe2e_hide {
  chain in {
    type filter hook input priority 0; policy accept;
    ip saddr { $ip2, $alt } meta l4proto udp drop
  }
  chain out {
    type filter hook output priority 0; policy accept;
    ip daddr $ip2 tcp dport 53318 reject with tcp reset
  }
}
NFT

e2e_desktop_up 1
peer="Hidden Receiver"
rx="$E2E_TMP/receiver.log"
e2e_cli_receive 2 "$rx" "$peer" || { e2e_dump "$rx"; e2e_abort "kitewave-cli receive starts on host 2"; }
qr_text=$E2E_CONNECTION_TEXT
lan_assert "host 2: its connection text names the second address ($qr_text)" \
  grep -qF "$alt" <<<"$qr_text"

src="$(e2e_home 1)/outbox"
mkdir -p "$src"
head -c 200000 /dev/urandom >"$src/report.pdf"
e2e_main_app 1 "$src/report.pdf"
fail_with_tree() {
  e2e_drive 1 tree --pid "$app" >"$E2E_TMP/tree.txt" 2>&1
  e2e_dump "$log" "$rx" "$E2E_TMP/tree.txt"
  e2e_abort "$1"
}

card="Looking for nearby devices..."
drive press --role "push button" --name "$card" --timeout 30 ||
  fail_with_tree "host 1: the search card \"$card\" is pressed"
lan_check ok "host 1: the search card \"$card\" is pressed"
# Some seconds of searching: the receiver stays unseen.
unseen() { ! drive find --role "push button" --name "$peer" --timeout 5 >/dev/null 2>&1; }
lan_assert "host 1: discovery does not find host 2 within 5 s" unseen

# By IP.
lan_assert "host 1: \"Connect by IP\" is pressed" drive press --role "push button" --name "Connect by IP"
lan_assert "host 1: the dialog \"Connect by IP\" opens" shows --role dialog --name "Connect by IP"
lan_assert "host 1: the address is typed into \"IP address\"" \
  drive type --inside "Connect by IP" --inside-role dialog --name "IP address" --text " $alt "
lan_assert "host 1: the dialog's \"Connect by IP\" is pressed" \
  drive press --inside "Connect by IP" --inside-role dialog --role "push button" --name "Connect by IP"
lan_assert "host 1: the dialog closes" drive gone --role dialog --name "Connect by IP"
lan_assert "host 1: the device item \"$peer\" appears" \
  shows --role "push button" --name "$peer" --timeout 15

# By the QR code's text.
# With a device item listed, the search card lies below the fold of the
# scrolling page: not on screen, though shown (--all).
drive press --role "push button" --name "Scan QR" --all || fail_with_tree "host 1: \"Scan QR\" is pressed"
lan_check ok "host 1: \"Scan QR\" is pressed"
lan_assert "host 1: the connection text is typed into \"Connection text\"" \
  drive type --name "Connection text" --text "$qr_text"
lan_assert "host 1: \"Connect\" is pressed" drive press --role "push button" --name "Connect"
lan_assert "host 1: the transfer screen shows \"Transfer Complete\"" \
  shows --name "Transfer Complete" --timeout 30
lan_assert "host 2: the file arrived byte-identical" \
  cmp -s "$src/report.pdf" "$(e2e_home 2)/Downloads/Kitewave/report.pdf"

((LAN_FAIL == 0)) || e2e_dump "$log" "$rx"
e2e_finish
