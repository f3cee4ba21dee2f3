pragma Singleton
import QtQuick

// The network help sheet's rules that need no window: its title, subtitle and
// status line by whether the device has a LAN address, when the address chip
// shows, the three help steps, and how a network check's verdict and the
// checks as a whole read. The pill's label is HomeLogic.pillLabel.
// `texts` is the localized text table (LocaleProvider.texts); a missing
// entry falls back to the English text.
QtObject {
    // How long the message bars of the sheet stay, in milliseconds.
    readonly property int addressCopiedDuration: 1000
    readonly property int reportCopiedDuration: 1500
    readonly property string addressCopiedText: "IP address copied!"
    readonly property string reportCopiedText: "Report copied!"

    readonly property var helpSteps: [
        {
            "icon": "wifi_tethering",
            "title": "1. Connect via Wi-Fi or Personal Hotspot",
            "text": "Use the same Wi-Fi network, or turn on Personal Hotspot on one phone and connect the other phone's Wi-Fi to it."
        },
        {
            "icon": "swap_horiz",
            "title": "2. Open Send & Receive",
            "text": "Tap Receive on one device and Send on the other \u2014 they will link automatically once on the same Hotspot or Wi-Fi."
        },
        {
            "icon": "qr_code_scanner",
            "title": "3. Or connect with QR / IP",
            "text": "Tap QR Code on the receiver and scan it from the sender, or enter the receiver IP manually."
        }
    ]

    function title(texts) {
        return (texts && texts.networkDiagnosticsTitle) || "Connection Help";
    }

    function subtitle(connected) {
        return connected ? "Your device is ready to share files"
                         : "Connect both devices to the same Wi-Fi or Personal Hotspot";
    }

    function statusText(connected, texts) {
        if (!connected)
            return "Wi-Fi is Turned Off";
        return (texts && texts.networkWifiConnected) || "Wi-Fi Connected";
    }

    // The chip needs a LAN address: whatever the device state holds as its
    // address, none shows without one.
    function showsAddressChip(connected, localIp) {
        return !!connected && localIp !== undefined && localIp !== null && String(localIp) !== "";
    }

    // --- Network checks ---------------------------------------------------------

    readonly property var verdicts: ({
        "ok": { "icon": "check_circle", "tone": "success", "name": "OK" },
        "warning": { "icon": "warning", "tone": "warning", "name": "Warning" },
        "problem": { "icon": "error", "tone": "danger", "name": "Problem" },
        "unknown": { "icon": "help", "tone": "", "name": "Unknown" }
    })

    // A verdict the sheet does not know reads as "unknown".
    function verdictLook(verdict) {
        return verdicts[verdict] || verdicts.unknown;
    }

    // The details of a check, one line each; "" without any.
    function detailsText(details) {
        if (details === undefined || details === null)
            return "";
        if (typeof details === "string")
            return details;
        return Array.from(details).map(line => String(line)).join("\n");
    }

    function count(checks, verdict) {
        let total = 0;
        for (const check of checks || []) {
            if (check && check.verdict === verdict)
                ++total;
        }
        return total;
    }

    // One line over the checks: "Checking your network..." while they run,
    // then the problems and warnings found, or that all is well.
    function checksSummary(running, checks) {
        if (running)
            return "Checking your network\u2026";
        const list = checks || [];
        if (list.length === 0)
            return "No checks run yet";
        const problems = count(list, "problem");
        const warnings = count(list, "warning");
        const parts = [];
        if (problems > 0)
            parts.push(problems + (problems === 1 ? " problem" : " problems"));
        if (warnings > 0)
            parts.push(warnings + (warnings === 1 ? " warning" : " warnings"));
        if (parts.length > 0)
            return parts.join(" \u2022 ");
        return count(list, "ok") === list.length ? "All checks passed" : "No problem found";
    }

    // "Checked at 14:03"; "" when the checks have not run.
    function checkedAtText(date) {
        if (!date || !(date instanceof Date) || isNaN(date.getTime()))
            return "";
        return "Checked at " + Qt.formatTime(date, "HH:mm");
    }
}
