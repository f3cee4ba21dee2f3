pragma Singleton
import QtQml

// What the transfer screen says and how it colours it, as pure functions of
// plain values. The screen reads the batch's figures into a summary:
//   {count, complete, paused, receiving, completed, failed, cancelled,
//    progress, speed, peerName, firstName}
// where `failed` counts the failed and the cancelled files, `progress` is the
// batch's progress from 0 to 1, `speed` the current speed in bytes per second
// and `firstName` the name of the batch's first file. Colours are tones the
// screen maps to the theme: "accent", "success", "warning", "danger" and
// "secondary".
QtObject {
    // Extensions (lower case, with the dot) by the use the screen makes of them.
    readonly property var previewableImageExtensions: [".jpg", ".jpeg", ".png", ".webp", ".gif", ".bmp"]
    readonly property var galleryImageExtensions: [".jpg", ".jpeg", ".png", ".webp", ".gif", ".bmp", ".heic"]
    readonly property var categoryExtensions: ({
            "image": [".jpg", ".jpeg", ".png", ".gif", ".webp", ".heic", ".bmp", ".svg"],
            "video": [".mp4", ".mkv", ".mov", ".avi", ".3gp", ".webm", ".flv"],
            "audio": [".mp3", ".m4a", ".wav", ".flac", ".aac", ".ogg", ".opus"],
            "pdf": [".pdf"],
            "archive": [".zip", ".rar", ".7z", ".tar", ".gz"],
            "document": [".doc", ".docx", ".xls", ".xlsx", ".ppt", ".pptx", ".txt", ".csv"]
        })
    readonly property var categoryIcons: ({
            "image": "image",
            "video": "movie",
            "audio": "music_note",
            "pdf": "picture_as_pdf",
            "archive": "folder_zip",
            "document": "description",
            "file": "insert_drive_file"
        })
    readonly property var categoryColors: ({
            "image": "#2B7BEC",
            "video": "#E4407E",
            "audio": "#F08A1C",
            "pdf": "#E04F3E",
            "archive": "#8A55D8",
            "document": "#2AA7E0",
            "file": "#2B50EC"
        })


    readonly property string unavailableFileMessage: "File is not available on disk"
    readonly property string unavailableFilesMessage: "Files are not available on disk"

    // --- Files -------------------------------------------------------------------

    // The last component of a path.
    function baseName(path) {
        const text = path === undefined || path === null ? "" : String(path);
        return text.slice(text.lastIndexOf("/") + 1);
    }

    // The lower-case extension of a file name or path, with its dot: from the
    // last "." of the name, unless the name has none or starts with its only
    // one ("" then).
    function extensionOf(name) {
        const base = baseName(name);
        const dot = base.lastIndexOf(".");
        return dot > 0 ? base.slice(dot).toLowerCase() : "";
    }

    function isPreviewableImage(name) {
        return previewableImageExtensions.indexOf(extensionOf(name)) >= 0;
    }

    function isGalleryImage(name) {
        return galleryImageExtensions.indexOf(extensionOf(name)) >= 0;
    }

    // "image", "video", "audio", "pdf", "archive", "document" or "file".
    function category(name) {
        const extension = extensionOf(name);
        for (const key in categoryExtensions) {
            if (categoryExtensions[key].indexOf(extension) >= 0)
                return key;
        }
        return "file";
    }

    function categoryIcon(name) {
        return categoryIcons[category(name)];
    }

    function categoryColor(name) {
        return categoryColors[category(name)];
    }

    // The size, then " • " and the extension in capitals without its dot
    // when the name has one.
    function sizeLine(sizeText, name) {
        const extension = extensionOf(name);
        return extension === "" ? sizeText : sizeText + " \u2022 " + extension.slice(1).toUpperCase();
    }

    // --- Figures -----------------------------------------------------------------

    // A fraction from 0 to 1 as a whole percentage, cut (not rounded).
    function percent(fraction) {
        const value = Math.max(0, Math.min(1, Number(fraction) || 0));
        // The small allowance keeps 0.29 at 29 despite binary fractions.
        return Math.floor(value * 100 + 1e-9);
    }

    function percentText(fraction) {
        return percent(fraction) + "%";
    }

    // Bytes per second: whole bytes below 1 KB/s, then KB/s and MB/s with one
    // decimal. No direction marks.
    function speedText(bytesPerSecond) {
        const speed = Number(bytesPerSecond) || 0;
        if (speed < 1024)
            return Math.round(speed) + " B/s";
        if (speed < 1048576)
            return (speed / 1024).toFixed(1) + " KB/s";
        return (speed / 1048576).toFixed(1) + " MB/s";
    }

    // --- The batch ---------------------------------------------------------------

    function allCancelled(s) {
        return s.count > 0 && s.cancelled === s.count;
    }

    function allFailed(s) {
        return s.count > 0 && s.failed === s.count;
    }

    function title(s) {
        if (s.count === 0)
            return "Transfer";
        if (s.complete) {
            if (allCancelled(s))
                return "Transfer Cancelled";
            if (allFailed(s))
                return "Transfer Failed";
            return "Transfer Complete";
        }
        if (s.paused)
            return "Transfer Paused";
        return s.receiving ? "Receiving Files..." : "Sending Files...";
    }

    // The ring's icon and tone.
    function ringState(s) {
        if (s.complete && allCancelled(s) && s.completed === 0)
            return {icon: "cancel", tone: "warning"};
        if (s.complete && s.failed > 0 && s.completed === 0)
            return {icon: "error", tone: "danger"};
        if (s.complete && s.failed > 0)
            return {icon: "warning", tone: "warning"};
        if (!s.complete && s.paused)
            return {icon: "pause", tone: "warning"};
        if (!s.complete)
            return {icon: "sync", tone: "accent"};
        return {icon: "check", tone: "success"};
    }

    // The ring's fill from 0 to 1: full once the batch ended without failures.
    function ringValue(s) {
        if (s.complete && s.failed === 0)
            return 1;
        return Math.max(0, Math.min(1, Number(s.progress) || 0));
    }

    function headline(s) {
        if (s.complete) {
            if (allCancelled(s))
                return s.count === 1 ? "Transfer Cancelled" : s.count + " Files Cancelled";
            if (allFailed(s))
                return s.count === 1 ? "Transfer Failed" : s.failed + " Files Failed";
            if (s.failed > 0)
                return s.completed + " of " + s.count + " Complete";
            if (s.count === 1)
                return s.receiving ? "File Received" : "File Sent";
            return s.count + " Files " + (s.receiving ? "Received" : "Sent");
        }
        if (s.count === 1)
            return s.firstName;
        if (s.paused)
            return "Transfer Paused";
        const current = Math.max(1, Math.min(s.count, s.completed + 1));
        return (s.receiving ? "Receiving" : "Sending") + " " + current + " of " + s.count + "...";
    }

    // The line under the headline: {text, tone, speed}; with `speed` set the
    // text is shown in a chip with a lightning icon.
    function statusLine(s) {
        const peer = s.peerName || "";
        if (s.complete && (s.failed === 0 || s.completed > 0)) {
            let text = s.receiving ? "Saved to Downloads/Kitewave" : "Sent successfully!";
            if (peer !== "")
                text += (s.receiving ? " \u2022 From " : " \u2022 To ") + peer;
            return {text: text, tone: s.failed === 0 ? "success" : "warning", speed: false};
        }
        if (s.complete) {
            if (allCancelled(s))
                return {text: "Transfer was cancelled.", tone: "warning", speed: false};
            return {text: "Transfer failed. Check connection and try again.", tone: "danger", speed: false};
        }
        if (s.paused)
            return {text: "Transfer paused", tone: "warning", speed: false};
        if (s.speed > 0)
            return {text: speedText(s.speed) + (peer !== "" ? " \u2022 " + peer : ""), tone: "accent", speed: true};
        if (peer !== "")
            return {text: (s.receiving ? "Receiving from" : "Sending to") + " " + peer, tone: "secondary", speed: false};
        return {text: "Keep both devices nearby until finished", tone: "secondary", speed: false};
    }

    function filesTitle(count) {
        return "Files (" + count + ")";
    }

    function filesSubtitle(complete) {
        return complete ? "Click any file to view" : "Transfer queue";
    }

    function showsGallery(s) {
        return s.completed > 0 && s.count > 1;
    }

    // The button that ends the screen once the batch is complete: {text, tone}.
    function mainButton(s) {
        return {
            text: s.count === 1 ? "DONE \u00B7 MAIN MENU" : "CLOSE ALL & MAIN MENU",
            tone: s.failed === 0 ? "success" : "accent"
        };
    }

    // Only a sender pauses or cancels, and only while the batch runs.
    function showsBatchControls(s) {
        return !s.complete && !s.receiving;
    }

    function pauseAllText(paused) {
        return paused ? "RESUME" : "PAUSE";
    }

    function cancelAllText(count) {
        return count === 1 ? "CANCEL" : "CANCEL ALL";
    }

    // A receiver with a completed file gets its folder and the library.
    function showsReceivedActions(s) {
        return s.complete && s.receiving && s.completed > 0;
    }

    // The single-file spotlight: a wide window, and one file that completed.
    function showsSpotlight(s, wide) {
        return wide && s.complete && s.count === 1 && s.completed === 1;
    }

    // --- One file ----------------------------------------------------------------

    function isActive(status) {
        return status === "inProgress" || status === "pending" || status === "paused";
    }

    // A file's state: {text, tone}.
    function rowState(status, progress, formattedSpeed, speed, transferredBytes, errorMessage) {
        switch (status) {
        case "completed":
            return {text: "Ready to view", tone: "success"};
        case "inProgress":
            return {
                text: percentText(progress) + (speed > 0 ? " \u2022 " + formattedSpeed : ""),
                tone: "accent"
            };
        case "paused":
            return {
                text: transferredBytes < 1 ? "Paused" : "Paused \u2022 " + percentText(progress),
                tone: "warning"
            };
        case "cancelled":
            return {text: "Cancelled", tone: "secondary"};
        case "failed":
            return {text: errorMessage ? errorMessage : "Failed", tone: "danger"};
        default:
            return {text: "Waiting...", tone: "secondary"};
        }
    }

    // The thin bar under a file: while it moves, or paused after some bytes.
    function showsRowProgress(status, transferredBytes) {
        return status === "inProgress" || (status === "paused" && transferredBytes > 0);
    }

    // The tint of a file's outline; "" for the ordinary outline.
    function rowOutlineTone(status) {
        switch (status) {
        case "inProgress":
            return "accent";
        case "paused":
            return "warning";
        case "failed":
            return "danger";
        default:
            return "";
        }
    }

    // The chip a receiver sees on an active file; "" for none.
    function receivingChip(status, progress) {
        switch (status) {
        case "inProgress":
            return percentText(progress);
        case "paused":
            return "Paused";
        case "pending":
            return "Waiting";
        default:
            return "";
        }
    }
}
