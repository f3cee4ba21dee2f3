import QtQuick
import QtTest
import Kitewave

// The home screen's rules: platform names under devices, the network pill's
// label, the narrow header, which busy parts show, and how selections merge.
TestCase {
    name: "HomeLogic"

    function test_friendlyPlatformName_data() {
        return [
            { tag: "Linux", type: "Linux", expected: "Linux PC" },
            { tag: "iOS", type: "iOS", expected: "iPhone" },
            { tag: "macos names no listed platform", type: "macos", expected: "Nearby" },
            { tag: "windows", type: "windows", expected: "Windows PC" },
            { tag: "iphone", type: "iPhone 15", expected: "iPhone" },
            { tag: "ipad", type: "iPad", expected: "iPad" },
            { tag: "android", type: "ANDROID", expected: "Android" },
            // "ios" is tested before "linux": the first match wins.
            { tag: "first match wins", type: "linux-bios", expected: "iPhone" },
            { tag: "empty", type: "", expected: "Nearby" },
            { tag: "missing", type: undefined, expected: "Nearby" }
        ];
    }

    function test_friendlyPlatformName(data) {
        compare(HomeLogic.friendlyPlatformName(data.type), data.expected);
    }

    function test_pulseAt_data() {
        return [
            { tag: "start", elapsed: 0, expected: 0 },
            { tag: "halfway up", elapsed: 800, expected: 0.5 },
            { tag: "top", elapsed: 1600, expected: 1 },
            { tag: "halfway down", elapsed: 2400, expected: 0.5 },
            { tag: "back at the start", elapsed: 3200, expected: 0 },
            { tag: "next round", elapsed: 3200 + 1600, expected: 1 },
            { tag: "eased at the start", elapsed: 160, expected: (1 - Math.cos(Math.PI * 0.1)) / 2 },
            // The edge portal dock's slower pulse: 2400 ms each way.
            { tag: "slow, halfway up", elapsed: 1200, each: 2400, expected: 0.5 },
            { tag: "slow, top", elapsed: 2400, each: 2400, expected: 1 },
            { tag: "slow, halfway down", elapsed: 3600, each: 2400, expected: 0.5 },
            { tag: "slow, back at the start", elapsed: 4800, each: 2400, expected: 0 },
            { tag: "slow, eased at the start", elapsed: 240, each: 2400, expected: (1 - Math.cos(Math.PI * 0.1)) / 2 }
        ];
    }

    function test_pulseAt(data) {
        fuzzyCompare(HomeLogic.pulseAt(data.elapsed, data.each), data.expected, 1e-9);
    }

    function test_pillLabel_data() {
        const texts = { "networkWifiConnected": "Wi-Fi Connected", "networkNoWifi": "No Wi-Fi (Tap for help)" };
        return [
            { tag: "connected, three nearby", lan: true, receiving: false, count: 3, texts: texts,
              expected: "Wi-Fi Connected \u2022 3 nearby" },
            { tag: "connected, none nearby", lan: true, receiving: false, count: 0, texts: texts,
              expected: "Wi-Fi Connected" },
            { tag: "receiving never counts", lan: true, receiving: true, count: 3, texts: texts,
              expected: "Wi-Fi Connected" },
            { tag: "no LAN", lan: false, receiving: false, count: 3, texts: texts,
              expected: "No Wi-Fi (Tap for help)" },
            { tag: "no LAN, no table", lan: false, receiving: false, count: 0, texts: ({}),
              expected: "No Wi-Fi" },
            { tag: "connected, no table", lan: true, receiving: false, count: 1, texts: ({}),
              expected: "Wi-Fi Connected \u2022 1 nearby" }
        ];
    }

    function test_pillLabel(data) {
        compare(HomeLogic.pillLabel(data.lan, data.receiving, data.count, data.texts), data.expected);
    }

    function test_narrowBelow390() {
        verify(HomeLogic.isNarrow(389));
        verify(!HomeLogic.isNarrow(390));
        verify(!HomeLogic.isNarrow(1000));
    }

    function test_busyParts_data() {
        return [
            { tag: "receiving without LAN", receiving: true, searching: false, lan: false, devices: 0,
              amber: true, address: false, guide: false, row: false },
            { tag: "receiving with LAN", receiving: true, searching: false, lan: true, devices: 0,
              amber: false, address: true, guide: false, row: false },
            { tag: "searching, none, LAN", receiving: false, searching: true, lan: true, devices: 0,
              amber: false, address: false, guide: false, row: false },
            { tag: "searching, none, no LAN", receiving: false, searching: true, lan: false, devices: 0,
              amber: false, address: false, guide: true, row: false },
            { tag: "searching, one, no LAN", receiving: false, searching: true, lan: false, devices: 1,
              amber: false, address: false, guide: false, row: true },
            { tag: "ready", receiving: false, searching: false, lan: false, devices: 2,
              amber: false, address: false, guide: false, row: false }
        ];
    }

    function test_busyParts(data) {
        compare(HomeLogic.showsAmberLine(data.receiving, data.lan), data.amber);
        compare(HomeLogic.showsAddress(data.receiving, data.lan), data.address);
        compare(HomeLogic.showsHotspotGuide(data.searching, data.lan, data.devices), data.guide);
        compare(HomeLogic.showsDevices(data.searching, data.devices), data.row);
    }

    function test_escapeStopsOnlyWhenBusy() {
        verify(!HomeLogic.escapeStops(false, false));
        verify(HomeLogic.escapeStops(true, false));
        verify(HomeLogic.escapeStops(false, true));
    }

    function test_localPaths() {
        compare(HomeLogic.localPaths(["file:///tmp/a%20b.txt", "/tmp/c.txt", "content://x/y", "", null,
            "https://example.org/f"]), ["/tmp/a b.txt", "/tmp/c.txt"]);
        compare(HomeLogic.localPaths([]), []);
        compare(HomeLogic.localPaths(undefined), []);
    }

    function test_appendUnseenKeepsOrderAndSkipsKnownPaths() {
        compare(HomeLogic.appendUnseen(["/a", "/b"], ["/b", "/c", "/a", "/d", "/c"]),
            ["/a", "/b", "/c", "/d"]);
        compare(HomeLogic.appendUnseen([], ["/x"]), ["/x"]);
        compare(HomeLogic.appendUnseen(["/x"], []), ["/x"]);
    }

    function test_withoutDropsEveryCopy() {
        compare(HomeLogic.without(["/a", "/b", "/a", "/c"], ["/a"]), ["/b", "/c"]);
        compare(HomeLogic.without(["/a"], ["/z"]), ["/a"]);
    }

    function test_afterTransferClosed_data() {
        return [
            { tag: "main menu empties", result: "main_menu", selection: ["/a"], searching: false,
              expected: [], restart: false },
            { tag: "back with files restarts", result: undefined, selection: ["/a"], searching: false,
              expected: ["/a"], restart: true },
            { tag: "back while searching", result: undefined, selection: ["/a"], searching: true,
              expected: ["/a"], restart: false },
            { tag: "back without files", result: true, selection: [], searching: false,
              expected: [], restart: false }
        ];
    }

    function test_afterTransferClosed(data) {
        const next = HomeLogic.afterTransferClosed(data.result, data.selection, data.searching);
        compare(next.selection, data.expected);
        compare(next.restartSearch, data.restart);
    }

    function test_needsDirectLink() {
        verify(HomeLogic.needsDirectLink({ "connectionType": "wifi_direct", "ip": "" }));
        verify(HomeLogic.needsDirectLink({ "connectionType": "hotspot", "ip": "0.0.0.0" }));
        verify(!HomeLogic.needsDirectLink({ "connectionType": "wifi_direct", "ip": "192.168.49.1" }));
        verify(!HomeLogic.needsDirectLink({ "connectionType": "lan", "ip": "" }));
        verify(!HomeLogic.needsDirectLink(undefined));
    }

    function test_dropMessage_data() {
        return [
            { tag: "plain files", result: { files: ["/a", "/b"], folders: 0, expandedFiles: 0, unreadable: 0 },
              expected: "" },
            { tag: "one folder", result: { files: ["/a", "/d/1", "/d/2"], folders: 1, expandedFiles: 2, unreadable: 0 },
              expected: "A folder was expanded into 2 files." },
            { tag: "two folders, one file", result: { files: ["/d/1"], folders: 2, expandedFiles: 1, unreadable: 0 },
              expected: "2 folders were expanded into 1 file." },
            { tag: "some unreadable", result: { files: ["/a"], folders: 0, expandedFiles: 0, unreadable: 2 },
              expected: "2 items could not be read." },
            { tag: "nothing readable", result: { files: [], folders: 0, expandedFiles: 0, unreadable: 1 },
              expected: "Nothing to share: the dropped items could not be read." },
            { tag: "empty folder", result: { files: [], folders: 1, expandedFiles: 0, unreadable: 0 },
              expected: "Nothing to share: the dropped folders hold no files." }
        ];
    }

    function test_dropMessage(data) {
        compare(HomeLogic.dropMessage(data.result), data.expected);
    }
}
