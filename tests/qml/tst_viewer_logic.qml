import QtQuick
import QtTest
import Kitewave

// The media viewer's rules: the list it shows, the position kept within it,
// its texts, where it can move, and the zoom and pan limits.
TestCase {
    name: "ViewerLogic"

    function entry(name, flags) {
        return Object.assign({path: "/tmp/" + name, name: name, size: 1, extension: "", formattedSize: "1 B",
                              isImage: false, isVideo: false, isAudio: false, isDocument: false}, flags || {});
    }

    function test_effectiveItems_data() {
        const one = entry("one.png", {isImage: true});
        const list = [entry("a.png"), entry("b.png"), entry("c.png")];
        return [
            {tag: "a list", item: one, items: list, names: ["a.png", "b.png", "c.png"]},
            {tag: "an empty list", item: one, items: [], names: ["one.png"]},
            {tag: "no list", item: one, items: undefined, names: ["one.png"]},
            {tag: "a null list", item: one, items: null, names: ["one.png"]},
            {tag: "nothing", item: null, items: [], names: []}
        ];
    }

    function test_effectiveItems(data) {
        const shown = ViewerLogic.effectiveItems(data.item, data.items);
        compare(shown.map(item => item.name), data.names);
        // A copy: the caller's list may change afterwards.
        if (data.items && data.items.length > 0)
            verify(shown !== data.items);
    }

    function test_clampIndex_data() {
        return [
            {tag: "inside", index: 2, count: 5, expected: 2},
            {tag: "past the end", index: 9, count: 5, expected: 4},
            {tag: "the last", index: 4, count: 5, expected: 4},
            {tag: "negative", index: -3, count: 5, expected: 0},
            {tag: "single item", index: 7, count: 1, expected: 0},
            {tag: "empty list", index: 3, count: 0, expected: 0},
            {tag: "missing", index: undefined, count: 3, expected: 0},
            {tag: "not a number", index: "x", count: 3, expected: 0},
            {tag: "fraction", index: 1.7, count: 3, expected: 1}
        ];
    }

    function test_clampIndex(data) {
        compare(ViewerLogic.clampIndex(data.index, data.count), data.expected);
    }

    function test_browsing_data() {
        return [
            {tag: "first of five", index: 0, count: 5, counter: "1 / 5", back: false, forward: true},
            {tag: "second of five", index: 1, count: 5, counter: "2 / 5", back: true, forward: true},
            {tag: "last of five", index: 4, count: 5, counter: "5 / 5", back: true, forward: false},
            {tag: "past the end of five", index: 9, count: 5, counter: "5 / 5", back: true, forward: false},
            {tag: "first of two", index: 0, count: 2, counter: "1 / 2", back: false, forward: true},
            {tag: "alone", index: 0, count: 1, counter: "", back: false, forward: false},
            {tag: "nothing", index: 0, count: 0, counter: "", back: false, forward: false}
        ];
    }

    function test_browsing(data) {
        compare(ViewerLogic.counterText(data.index, data.count), data.counter);
        compare(ViewerLogic.canGoBack(data.index, data.count), data.back);
        compare(ViewerLogic.canGoForward(data.index, data.count), data.forward);
    }

    function test_hintText_data() {
        return [
            {tag: "picture in a list", image: true, count: 3, hint: "Pinch or scroll to zoom \u2022 Use arrows to browse"},
            {tag: "picture alone", image: true, count: 1, hint: "Pinch or scroll to zoom"},
            {tag: "document in a list", image: false, count: 3, hint: ""},
            {tag: "document alone", image: false, count: 1, hint: ""}
        ];
    }

    function test_hintText(data) {
        compare(ViewerLogic.hintText(data.image, data.count), data.hint);
    }

    function test_zoom_data() {
        return [
            {tag: "normal", zoom: 1, expected: 1},
            {tag: "inside", zoom: 2.5, expected: 2.5},
            {tag: "above the most", zoom: 7, expected: 5},
            {tag: "below the least", zoom: 0.2, expected: 0.5},
            {tag: "the least", zoom: 0.5, expected: 0.5},
            {tag: "negative", zoom: -1, expected: 0.5},
            {tag: "not a number", zoom: NaN, expected: 1}
        ];
    }

    function test_zoom(data) {
        compare(ViewerLogic.clampZoom(data.zoom), data.expected);
    }

    function test_wheelZoom() {
        // One notch in, one notch out: back where it was.
        fuzzyCompare(ViewerLogic.wheelZoom(1, 120), 1.2, 1e-9);
        fuzzyCompare(ViewerLogic.wheelZoom(ViewerLogic.wheelZoom(1, 120), -120), 1, 1e-9);
        // A touchpad's small steps zoom a little.
        verify(ViewerLogic.wheelZoom(1, 15) > 1 && ViewerLogic.wheelZoom(1, 15) < 1.05);
        compare(ViewerLogic.wheelZoom(4.9, 1200), 5);
        compare(ViewerLogic.wheelZoom(0.6, -1200), 0.5);
        compare(ViewerLogic.wheelZoom(2, 0), 2);
    }

    function test_fitScale_data() {
        return [
            {tag: "wide picture, bound by width", w: 3000, h: 1500, vw: 1000, vh: 680, scale: 1000 / 3000},
            {tag: "tall picture, bound by height", w: 600, h: 1200, vw: 1000, vh: 680, scale: 680 / 1200},
            {tag: "small picture grows", w: 100, h: 50, vw: 1000, vh: 680, scale: 10},
            {tag: "same proportions", w: 500, h: 340, vw: 1000, vh: 680, scale: 2},
            {tag: "not decoded yet", w: 0, h: 0, vw: 1000, vh: 680, scale: 1},
            {tag: "no view yet", w: 300, h: 200, vw: 0, vh: 0, scale: 1}
        ];
    }

    function test_fitScale(data) {
        fuzzyCompare(ViewerLogic.fitScale(data.w, data.h, data.vw, data.vh), data.scale, 1e-9);
    }

    function test_pan_data() {
        return [
            // A 400 px picture in a 600 px view: room to move only past 1.5x.
            {tag: "fitted", size: 400, view: 600, zoom: 1, limit: 0},
            {tag: "zoomed out", size: 400, view: 600, zoom: 0.5, limit: 0},
            {tag: "just fits", size: 400, view: 600, zoom: 1.5, limit: 0},
            {tag: "overflows", size: 400, view: 600, zoom: 3, limit: 300},
            {tag: "at the most", size: 600, view: 600, zoom: 5, limit: 1200}
        ];
    }

    function test_pan(data) {
        const limit = ViewerLogic.panLimit(data.size, data.view, data.zoom);
        compare(limit, data.limit);
        compare(ViewerLogic.clampPan(limit + 50, limit), limit);
        compare(ViewerLogic.clampPan(-limit - 50, limit), -limit);
        compare(ViewerLogic.clampPan(limit / 2, limit), limit / 2);
    }

    function test_anchoredPan() {
        // The point under the pointer stays there: 100 px right of the centre
        // on a picture not moved, zoomed from 1 to 2, moves the picture 100 px
        // left.
        compare(ViewerLogic.anchoredPan(0, 100, 1, 2), -100);
        // About the centre a centred picture stays centred, and one moved off
        // it moves out with the zoom.
        compare(ViewerLogic.anchoredPan(0, 0, 1, 3), 0);
        compare(ViewerLogic.anchoredPan(40, 0, 2, 4), 80);
        // Zooming back out returns to where it was.
        compare(ViewerLogic.anchoredPan(-100, 100, 2, 1), 0);
    }

    function test_preview_data() {
        return [
            {tag: "pdf", item: entry("Report.pdf", {isDocument: true, extension: ".pdf", formattedSize: "1.2 MB"}),
             kind: "document", icon: "description", line: "PDF \u2022 1.2 MB"},
            {tag: "archive", item: entry("backup.zip", {isDocument: true, extension: ".zip", formattedSize: "3.0 KB"}),
             kind: "document", icon: "description", line: "ZIP \u2022 3.0 KB"},
            {tag: "video", item: entry("clip.mp4", {isVideo: true, extension: ".mp4", formattedSize: "24.6 MB"}),
             kind: "video", icon: "movie", line: "MP4 \u2022 24.6 MB"},
            {tag: "audio", item: entry("song.flac", {isAudio: true, extension: ".flac", formattedSize: "4.1 MB"}),
             kind: "audio", icon: "music_note", line: "FLAC \u2022 4.1 MB"},
            {tag: "other", item: entry("setup.exe", {extension: ".exe", formattedSize: "2 B"}),
             kind: "file", icon: "insert_drive_file", line: "EXE \u2022 2 B"},
            {tag: "no extension", item: entry("README", {formattedSize: "12 B"}),
             kind: "file", icon: "insert_drive_file", line: "12 B"},
            {tag: "size in isolation marks", item: entry("a.txt", {isDocument: true, extension: ".txt",
                                                                   formattedSize: "\u20661.0 KB\u2069"}),
             kind: "document", icon: "description", line: "TXT \u2022 \u20661.0 KB\u2069"},
            {tag: "nothing", item: null, kind: "file", icon: "insert_drive_file", line: ""}
        ];
    }

    function test_preview(data) {
        compare(ViewerLogic.previewKind(data.item), data.kind);
        compare(ViewerLogic.previewIcon(data.item), data.icon);
        compare(data.item ? ViewerLogic.previewTypeLine(data.item.extension, data.item.formattedSize)
                          : ViewerLogic.previewTypeLine("", ""), data.line);
    }

    function test_fileUrl_data() {
        return [
            {tag: "plain", path: "/tmp/a.png", url: "file:///tmp/a.png"},
            {tag: "hash and question mark", path: "/tmp/x/#1 what?.png", url: "file:///tmp/x/%231%20what%3F.png"},
            {tag: "percent", path: "/tmp/100%.png", url: "file:///tmp/100%25.png"},
            {tag: "empty", path: "", url: ""}
        ];
    }

    function test_fileUrl(data) {
        compare(ViewerLogic.fileUrl(data.path), data.url);
    }
}
