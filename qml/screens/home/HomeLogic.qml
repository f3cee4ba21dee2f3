pragma Singleton
import QtQuick

// The home screen's rules that need no window: the platform name under a
// device, the network pill's label, when the header is narrow, which parts of
// the busy pane show, and how a picked or dropped selection merges with the
// one already there. Selections are lists of local paths, compared by path.
QtObject {
    // Below this window width the header has less padding and a smaller icon.
    readonly property int narrowWidth: 390

    // The friendly platform of a device type; the first match wins.
    readonly property var platformNames: [
        ["windows", "Windows PC"],
        ["ios", "iPhone"],
        ["iphone", "iPhone"],
        ["ipad", "iPad"],
        ["android", "Android"],
        ["linux", "Linux PC"]
    ]

    function friendlyPlatformName(deviceType) {
        const type = deviceType === undefined || deviceType === null
            ? "" : String(deviceType).toLowerCase();
        for (const [needle, name] of platformNames) {
            if (type.includes(needle))
                return name;
        }
        return "Nearby";
    }

    function isNarrow(windowWidth) {
        return windowWidth < narrowWidth;
    }

    // The network pill: connected, with the number of devices found while
    // not receiving; otherwise the hint that there is no network.
    function pillLabel(hasLanIp, receiving, nearbyCount, texts) {
        if (!hasLanIp)
            return (texts && texts.networkNoWifi) || "No Wi-Fi";
        const connected = (texts && texts.networkWifiConnected) || "Wi-Fi Connected";
        if (!receiving && nearbyCount > 0)
            return connected + " \u2022 " + nearbyCount + " nearby";
        return connected;
    }

    // A pulse `elapsed` ms after it started: 0 to 1 and back, `each` ms each
    // way (the pill's 1600 unless given), eased in and out (sine).
    function pulseAt(elapsed, each) {
        const half = each > 0 ? each : 1600;
        const phase = (elapsed % (2 * half)) / half;
        const t = phase <= 1 ? phase : 2 - phase;
        return (1 - Math.cos(Math.PI * t)) / 2;
    }

    // The busy pane's parts.
    function showsAmberLine(receiving, hasLanIp) {
        return receiving && !hasLanIp;
    }
    function showsAddress(receiving, hasLanIp) {
        return receiving && hasLanIp;
    }
    function showsDevices(searching, deviceCount) {
        return searching && deviceCount > 0;
    }
    function showsHotspotGuide(searching, hasLanIp, deviceCount) {
        return searching && deviceCount === 0 && !hasLanIp;
    }

    // A device reached over a Wi-Fi Direct link rather than the LAN: its
    // connection takes longer to set up.
    function needsDirectLink(device) {
        if (!device)
            return false;
        const type = String(device.connectionType || "");
        const ip = String(device.ip || "");
        return (type === "wifi_direct" || type === "hotspot") && (ip === "" || ip === "0.0.0.0");
    }

    // Escape stops only a busy screen.
    function escapeStops(receiving, searching) {
        return receiving || searching;
    }

    // Local paths of picked entries (URLs or paths), in order; entries
    // without a local path are skipped.
    function localPaths(entries) {
        const paths = [];
        for (const entry of entries || []) {
            const text = entry === undefined || entry === null ? "" : String(entry);
            let path = "";
            if (text.startsWith("file://"))
                path = decodeURIComponent(text.slice("file://".length).replace(/^localhost\//, "/"));
            else if (text.startsWith("/"))
                path = text;
            if (path !== "")
                paths.push(path);
        }
        return paths;
    }

    // The current selection followed by each picked path not yet in it.
    function appendUnseen(current, picked) {
        const result = Array.from(current || []);
        const seen = new Set(result);
        for (const path of picked || []) {
            if (!seen.has(path)) {
                seen.add(path);
                result.push(path);
            }
        }
        return result;
    }

    // The selection without every entry of `removed`.
    function without(current, removed) {
        const gone = new Set(removed || []);
        return Array.from(current || []).filter(path => !gone.has(path));
    }

    // What the selection becomes when the transfer screen a send opened is
    // closed with `result`, and whether searching starts again.
    function afterTransferClosed(result, selection, searching) {
        if (result === "main_menu")
            return { "selection": [], "restartSearch": false };
        const remaining = Array.from(selection || []);
        return { "selection": remaining, "restartSearch": remaining.length > 0 && !searching };
    }

    // The selection message after a drop that held folders; empty when there
    // is nothing to say.
    function dropMessage(result) {
        if (!result)
            return "";
        const files = (result.files || []).length;
        if (files === 0) {
            return result.unreadable > 0
                ? "Nothing to share: the dropped items could not be read."
                : "Nothing to share: the dropped folders hold no files.";
        }
        let message = "";
        if (result.folders > 0) {
            message = (result.folders === 1 ? "A folder was" : result.folders + " folders were")
                + " expanded into " + result.expandedFiles
                + (result.expandedFiles === 1 ? " file." : " files.");
        }
        if (result.unreadable > 0) {
            message += (message === "" ? "" : " ") + result.unreadable
                + (result.unreadable === 1 ? " item could not be read." : " items could not be read.");
        }
        return message;
    }
}
