import QtQuick
import QtTest
import Kitewave

// The transfer screen's texts and states, from the batch's figures.
TestCase {
    name: "TransferLogic"

    // A summary of a batch; `over` replaces some of its figures.
    function batch(over) {
        return Object.assign({
            count: 1,
            complete: false,
            paused: false,
            receiving: false,
            completed: 0,
            failed: 0,
            cancelled: 0,
            progress: 0,
            speed: 0,
            peerName: "",
            firstName: "photo.jpg"
        }, over);
    }

    function test_batch_data() {
        return [
            {
                tag: "one file sent",
                s: batch({complete: true, completed: 1, progress: 1}),
                title: "Transfer Complete", headline: "File Sent", ring: "check", ringTone: "success",
                status: "Sent successfully!", statusTone: "success", main: "DONE \u00B7 MAIN MENU",
                mainTone: "success"
            },
            {
                tag: "one file received from a peer",
                s: batch({complete: true, completed: 1, receiving: true, peerName: "Phone"}),
                title: "Transfer Complete", headline: "File Received", ring: "check", ringTone: "success",
                status: "Saved to Downloads/Kitewave \u2022 From Phone", statusTone: "success",
                main: "DONE \u00B7 MAIN MENU", mainTone: "success"
            },
            {
                tag: "three, one failed",
                s: batch({count: 3, complete: true, completed: 2, failed: 1, progress: 0.6, peerName: "Laptop"}),
                title: "Transfer Complete", headline: "2 of 3 Complete", ring: "warning", ringTone: "warning",
                status: "Sent successfully! \u2022 To Laptop", statusTone: "warning",
                main: "CLOSE ALL & MAIN MENU", mainTone: "accent"
            },
            {
                tag: "three all cancelled",
                s: batch({count: 3, complete: true, failed: 3, cancelled: 3, progress: 0.1}),
                title: "Transfer Cancelled", headline: "3 Files Cancelled", ring: "cancel", ringTone: "warning",
                status: "Transfer was cancelled.", statusTone: "warning",
                main: "CLOSE ALL & MAIN MENU", mainTone: "accent"
            },
            {
                tag: "one cancelled",
                s: batch({complete: true, failed: 1, cancelled: 1}),
                title: "Transfer Cancelled", headline: "Transfer Cancelled", ring: "cancel", ringTone: "warning",
                status: "Transfer was cancelled.", statusTone: "warning",
                main: "DONE \u00B7 MAIN MENU", mainTone: "accent"
            },
            {
                tag: "two, failed and cancelled",
                s: batch({count: 2, complete: true, failed: 2, cancelled: 1}),
                title: "Transfer Failed", headline: "2 Files Failed", ring: "error", ringTone: "danger",
                status: "Transfer failed. Check connection and try again.", statusTone: "danger",
                main: "CLOSE ALL & MAIN MENU", mainTone: "accent"
            },
            {
                tag: "one failed",
                s: batch({complete: true, failed: 1, receiving: true}),
                title: "Transfer Failed", headline: "Transfer Failed", ring: "error", ringTone: "danger",
                status: "Transfer failed. Check connection and try again.", statusTone: "danger",
                main: "DONE \u00B7 MAIN MENU", mainTone: "accent"
            },
            {
                tag: "five received",
                s: batch({count: 5, complete: true, completed: 5, receiving: true}),
                title: "Transfer Complete", headline: "5 Files Received", ring: "check", ringTone: "success",
                status: "Saved to Downloads/Kitewave", statusTone: "success",
                main: "CLOSE ALL & MAIN MENU", mainTone: "success"
            },
            {
                tag: "four running, one done",
                s: batch({count: 4, completed: 1, progress: 0.3, peerName: "Phone"}),
                title: "Sending Files...", headline: "Sending 2 of 4...", ring: "sync", ringTone: "accent",
                status: "Sending to Phone", statusTone: "secondary"
            },
            {
                tag: "four running at speed",
                s: batch({count: 4, completed: 3, progress: 0.8, speed: 1536, receiving: true, peerName: "Phone"}),
                title: "Receiving Files...", headline: "Receiving 4 of 4...", ring: "sync", ringTone: "accent",
                status: "1.5 KB/s \u2022 Phone", statusTone: "accent", statusSpeed: true
            },
            {
                // The file counter never passes the batch's size.
                tag: "counter kept within the batch",
                s: batch({count: 2, completed: 2, failed: 0}),
                title: "Sending Files...", headline: "Sending 2 of 2...", ring: "sync", ringTone: "accent",
                status: "Keep both devices nearby until finished", statusTone: "secondary"
            },
            {
                tag: "one running",
                s: batch({progress: 0.5, speed: 2097152}),
                title: "Sending Files...", headline: "photo.jpg", ring: "sync", ringTone: "accent",
                status: "2.0 MB/s", statusTone: "accent", statusSpeed: true
            },
            {
                tag: "several paused",
                s: batch({count: 3, paused: true, completed: 1, speed: 0, peerName: "Phone"}),
                title: "Transfer Paused", headline: "Transfer Paused", ring: "pause", ringTone: "warning",
                status: "Transfer paused", statusTone: "warning"
            },
            {
                tag: "one paused",
                s: batch({paused: true, receiving: true}),
                title: "Transfer Paused", headline: "photo.jpg", ring: "pause", ringTone: "warning",
                status: "Transfer paused", statusTone: "warning"
            }
        ];
    }

    function test_batch(data) {
        compare(TransferLogic.title(data.s), data.title);
        compare(TransferLogic.headline(data.s), data.headline);
        const ring = TransferLogic.ringState(data.s);
        compare(ring.icon, data.ring);
        compare(ring.tone, data.ringTone);
        const status = TransferLogic.statusLine(data.s);
        compare(status.text, data.status);
        compare(status.tone, data.statusTone);
        compare(status.speed, data.statusSpeed === true);
        if (data.main !== undefined) {
            const main = TransferLogic.mainButton(data.s);
            compare(main.text, data.main);
            compare(main.tone, data.mainTone);
        }
        // Only a running outgoing batch has pause and cancel.
        compare(TransferLogic.showsBatchControls(data.s), !data.s.complete && !data.s.receiving);
    }

    function test_emptyBatchIsTitledTransfer() {
        compare(TransferLogic.title(batch({count: 0})), "Transfer");
    }

    function test_ringValue_data() {
        return [
            {tag: "running", s: batch({progress: 0.42}), value: 0.42, text: "42%"},
            {tag: "complete, zero bytes moved", s: batch({complete: true, completed: 1, progress: 0}), value: 1, text: "100%"},
            {tag: "complete with a failure", s: batch({count: 2, complete: true, completed: 1, failed: 1, progress: 0.5}), value: 0.5, text: "50%"},
            {tag: "cut, not rounded", s: batch({progress: 0.999}), value: 0.999, text: "99%"},
            {tag: "binary fraction", s: batch({progress: 0.29}), value: 0.29, text: "29%"},
            {tag: "out of range", s: batch({progress: 1.5}), value: 1, text: "100%"}
        ];
    }

    function test_ringValue(data) {
        const value = TransferLogic.ringValue(data.s);
        fuzzyCompare(value, data.value, 1e-9);
        compare(TransferLogic.percentText(value), data.text);
    }

    function test_speedText_data() {
        return [
            {tag: "zero", speed: 0, text: "0 B/s"},
            {tag: "bytes", speed: 1023, text: "1023 B/s"},
            {tag: "one KB", speed: 1024, text: "1.0 KB/s"},
            {tag: "KB", speed: 1536, text: "1.5 KB/s"},
            {tag: "just under a MB", speed: 1048575, text: "1024.0 KB/s"},
            {tag: "MB", speed: 5 * 1048576, text: "5.0 MB/s"}
        ];
    }

    function test_speedText(data) {
        compare(TransferLogic.speedText(data.speed), data.text);
    }

    function test_rowState_data() {
        return [
            {tag: "completed", status: "completed", progress: 1, bytes: 10, text: "Ready to view", tone: "success", bar: false, outline: "", chip: ""},
            {tag: "in progress", status: "inProgress", progress: 0.257, bytes: 5, text: "25%", tone: "accent", bar: true, outline: "accent", chip: "25%"},
            {tag: "in progress at speed", status: "inProgress", progress: 0.5, speed: 2048, formatted: "\u20662.0 KB/s\u2069", bytes: 5, text: "50% \u2022 \u20662.0 KB/s\u2069", tone: "accent", bar: true, outline: "accent", chip: "50%"},
            {tag: "paused before any byte", status: "paused", progress: 0, bytes: 0, text: "Paused", tone: "warning", bar: false, outline: "warning", chip: "Paused"},
            {tag: "paused part way", status: "paused", progress: 0.4, bytes: 40, text: "Paused \u2022 40%", tone: "warning", bar: true, outline: "warning", chip: "Paused"},
            {tag: "cancelled", status: "cancelled", progress: 0.1, bytes: 1, text: "Cancelled", tone: "secondary", bar: false, outline: "", chip: ""},
            {tag: "failed with a reason", status: "failed", progress: 0.1, bytes: 1, error: "Disk full", text: "Disk full", tone: "danger", bar: false, outline: "danger", chip: ""},
            {tag: "failed without a reason", status: "failed", progress: 0, bytes: 0, error: "", text: "Failed", tone: "danger", bar: false, outline: "danger", chip: ""},
            {tag: "pending", status: "pending", progress: 0, bytes: 0, text: "Waiting...", tone: "secondary", bar: false, outline: "", chip: "Waiting"}
        ];
    }

    function test_rowState(data) {
        const state = TransferLogic.rowState(data.status, data.progress, data.formatted || "",
                                             data.speed || 0, data.bytes, data.error || "");
        compare(state.text, data.text);
        compare(state.tone, data.tone);
        compare(TransferLogic.showsRowProgress(data.status, data.bytes), data.bar);
        compare(TransferLogic.rowOutlineTone(data.status), data.outline);
        compare(TransferLogic.receivingChip(data.status, data.progress), data.chip);
        compare(TransferLogic.isActive(data.status), ["inProgress", "pending", "paused"].indexOf(data.status) >= 0);
    }

    function test_files_data() {
        return [
            {tag: "jpg", name: "IMG_1.JPG", ext: ".jpg", category: "image", icon: "image", preview: true, gallery: true, line: "1.0 KB \u2022 JPG"},
            {tag: "heic", name: "a.heic", ext: ".heic", category: "image", icon: "image", preview: false, gallery: true, line: "1.0 KB \u2022 HEIC"},
            {tag: "svg", name: "logo.svg", ext: ".svg", category: "image", icon: "image", preview: false, gallery: false, line: "1.0 KB \u2022 SVG"},
            {tag: "video", name: "clip.webm", ext: ".webm", category: "video", icon: "movie", preview: false, gallery: false, line: "1.0 KB \u2022 WEBM"},
            {tag: "audio", name: "song.opus", ext: ".opus", category: "audio", icon: "music_note", preview: false, gallery: false, line: "1.0 KB \u2022 OPUS"},
            {tag: "pdf", name: "doc.PDF", ext: ".pdf", category: "pdf", icon: "picture_as_pdf", preview: false, gallery: false, line: "1.0 KB \u2022 PDF"},
            {tag: "archive by last dot", name: "backup.tar.gz", ext: ".gz", category: "archive", icon: "folder_zip", preview: false, gallery: false, line: "1.0 KB \u2022 GZ"},
            {tag: "document", name: "notes.txt", ext: ".txt", category: "document", icon: "description", preview: false, gallery: false, line: "1.0 KB \u2022 TXT"},
            {tag: "no extension", name: "README", ext: "", category: "file", icon: "insert_drive_file", preview: false, gallery: false, line: "1.0 KB"},
            {tag: "hidden file", name: ".bashrc", ext: "", category: "file", icon: "insert_drive_file", preview: false, gallery: false, line: "1.0 KB"},
            {tag: "path with dotted folder", name: "/tmp/a.b/report", ext: "", category: "file", icon: "insert_drive_file", preview: false, gallery: false, line: "1.0 KB"},
            {tag: "unknown", name: "setup.exe", ext: ".exe", category: "file", icon: "insert_drive_file", preview: false, gallery: false, line: "1.0 KB \u2022 EXE"},
            {tag: "jpg lookalike", name: "photo.jpgx", ext: ".jpgx", category: "file", icon: "insert_drive_file", preview: false, gallery: false, line: "1.0 KB \u2022 JPGX"}
        ];
    }

    function test_files(data) {
        compare(TransferLogic.extensionOf(data.name), data.ext);
        compare(TransferLogic.category(data.name), data.category);
        compare(TransferLogic.categoryIcon(data.name), data.icon);
        verify(TransferLogic.categoryColor(data.name) !== undefined);
        compare(TransferLogic.isPreviewableImage(data.name), data.preview);
        compare(TransferLogic.isGalleryImage(data.name), data.gallery);
        compare(TransferLogic.sizeLine("1.0 KB", data.name), data.line);
    }

    function test_panes_data() {
        return [
            {tag: "one completed, wide", s: batch({complete: true, completed: 1}), wide: true, spotlight: true, gallery: false, received: false},
            {tag: "one completed, narrow", s: batch({complete: true, completed: 1}), wide: false, spotlight: false, gallery: false, received: false},
            {tag: "one failed, wide", s: batch({complete: true, failed: 1}), wide: true, spotlight: false, gallery: false, received: false},
            {tag: "one running, wide", s: batch({}), wide: true, spotlight: false, gallery: false, received: false},
            {tag: "three received", s: batch({count: 3, complete: true, completed: 3, receiving: true}), wide: true, spotlight: false, gallery: true, received: true},
            {tag: "three received, all failed", s: batch({count: 3, complete: true, failed: 3, receiving: true}), wide: true, spotlight: false, gallery: false, received: false},
            {tag: "two running, one done", s: batch({count: 2, completed: 1, receiving: true}), wide: true, spotlight: false, gallery: true, received: false}
        ];
    }

    function test_panes(data) {
        compare(TransferLogic.showsSpotlight(data.s, data.wide), data.spotlight);
        compare(TransferLogic.showsGallery(data.s), data.gallery);
        compare(TransferLogic.showsReceivedActions(data.s), data.received);
    }

    function test_headerAndButtonTexts() {
        compare(TransferLogic.filesTitle(12), "Files (12)");
        compare(TransferLogic.filesSubtitle(true), "Click any file to view");
        compare(TransferLogic.filesSubtitle(false), "Transfer queue");
        compare(TransferLogic.pauseAllText(false), "PAUSE");
        compare(TransferLogic.pauseAllText(true), "RESUME");
        compare(TransferLogic.cancelAllText(1), "CANCEL");
        compare(TransferLogic.cancelAllText(2), "CANCEL ALL");
    }
}
