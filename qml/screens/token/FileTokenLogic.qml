pragma Singleton
import QtQuick
import Kitewave

// The rules of the file token, apart from drawing: a file's type and badge,
// the size texts, a card's secondary text, which hint the token shows, the
// texts of a drag and the look of the outer card in each state.
QtObject {
    id: logic

    readonly property var pictureTypes: ["JPG", "JPEG", "PNG", "WEBP", "GIF", "HEIC", "BMP"]
    readonly property var videoTypes: ["MP4", "MKV", "MOV", "AVI", "WEBM"]
    readonly property var audioTypes: ["MP3", "WAV", "M4A", "FLAC", "AAC", "OGG"]
    readonly property var documentTypes: ["PDF", "DOC", "DOCX", "TXT", "XLS", "XLSX", "PPT", "PPTX"]
    readonly property var archiveTypes: ["ZIP", "RAR", "7Z", "TAR", "GZ", "APK"]

    // Badge of each kind of file: icon and gradient.
    readonly property var badges: ({
            "picture": { "icon": "image", "from": "#3B82F6", "to": "#60A5FA" },
            "video": { "icon": "videocam", "from": "#8B5CF6", "to": "#A78BFA" },
            "audio": { "icon": "music_note", "from": "#EC4899", "to": "#F472B6" },
            "document": { "icon": "description", "from": "#EF4444", "to": "#F87171" },
            "archive": { "icon": "folder_zip", "from": "#F59E0B", "to": "#FBBF24" },
            "file": { "icon": "insert_drive_file", "from": "#2B50EC", "to": "#FFB800" }
        })

    // The air hints' colour, and the same at 78 % for the outline while a
    // hand is seen.
    readonly property color cyan: "#00B8D9"
    readonly property color handCyan: "#C700B8D9"

    // Sizes of the parts, in logical pixels.
    readonly property real maxWidth: 520
    readonly property real listHeight: 146
    readonly property real compactCardWidth: 156
    readonly property real cardSpacing: 10
    readonly property real fullBadgeSize: 42
    readonly property real compactBadgeSize: 30
    readonly property real fileFeedbackWidth: 250
    readonly property real deckFeedbackWidth: 270
    // The feedback of a drag: tilted and slightly lifted.
    readonly property real feedbackRotation: -0.05
    readonly property real feedbackScale: 1.05
    // In-place look of what is being dragged.
    readonly property real draggedCardOpacity: 0.35
    readonly property real draggedPillOpacity: 0.4
    readonly property color dragBorderColor: "#2B50EC"
    readonly property real dragBorderWidth: 1.8
    // The outer card's state changes.
    readonly property int stateDuration: 240
    readonly property int scaleDuration: 260

    // The last component of a path.
    function fileName(path) {
        return FileActions.fileName(String(path === undefined || path === null ? "" : path));
    }

    // The extension of the last component after its last dot, upper-cased;
    // empty when the name has no dot, ends with one, or only starts with one
    // (a hidden file such as ".profile").
    function fileType(path) {
        return FileActions.baseType(String(path === undefined || path === null ? "" : path));
    }

    function kindOf(type) {
        const t = String(type || "").toUpperCase();
        if (pictureTypes.indexOf(t) >= 0)
            return "picture";
        if (videoTypes.indexOf(t) >= 0)
            return "video";
        if (audioTypes.indexOf(t) >= 0)
            return "audio";
        if (documentTypes.indexOf(t) >= 0)
            return "document";
        if (archiveTypes.indexOf(t) >= 0)
            return "archive";
        return "file";
    }

    // {kind, icon, from, to} of a type.
    function badge(type) {
        const kind = kindOf(type);
        const b = badges[kind];
        return { "kind": kind, "icon": b.icon, "from": b.from, "to": b.to };
    }

    function isPicture(type) {
        return kindOf(type) === "picture";
    }

    // Corner radius of a badge square of `size` pixels.
    function badgeRadius(size) {
        return size > 34 ? 10 : 8;
    }

    // A known byte count (0 or more) as an isolated size text; empty when the
    // size is unknown (negative, or not a number).
    function sizeText(bytes) {
        const n = Number(bytes);
        if (!isFinite(n) || n < 0)
            return "";
        // Already isolated.
        return FileActions.formatFileSize(n);
    }

    // The sum of the known sizes; unknown ones (negative) are left out.
    function totalBytes(sizes) {
        let sum = 0;
        for (let i = 0; i < sizes.length; ++i) {
            const n = Number(sizes[i]);
            if (isFinite(n) && n > 0)
                sum += n;
        }
        return sum;
    }

    // The total as shown: empty below one byte.
    function totalText(sizes) {
        const sum = totalBytes(sizes);
        return sum < 1 ? "" : sizeText(sum);
    }

    // What a card shows under the name. Full-width cards: size and type, or
    // whichever is known; compact cards: the size, or the type when the size
    // is unknown.
    function secondaryText(size, type, compact) {
        if (compact)
            return size !== "" ? size : type;
        if (size !== "" && type !== "")
            return size + " \u2022 " + type;
        return size !== "" ? size : type;
    }

    // The count text of `count` files, in the language in effect.
    function filesCountText(count) {
        const text = LocaleProvider.effectiveLanguage && LocaleProvider.plural("homeFilesCount", count);
        return text ? text : (count === 1 ? "1 file" : count + " files");
    }

    // The header of a single file: the count text for 1, then the size.
    function singleHeaderText(total) {
        return filesCountText(1) + (total !== "" ? " \u2022 " + total : "");
    }

    function dragAllText(count) {
        return (LocaleProvider.texts.homeDragAll || "DRAG ALL") + " (" + count + ")";
    }

    function pillSizeText(total) {
        return total !== "" ? "\u2022 " + total : "";
    }

    // Which hint the token shows: "air", "hand", "single" or "multiple".
    function hintKind(isAirGrabStaged, isHandVisible, count) {
        if (isAirGrabStaged)
            return "air";
        if (isHandVisible)
            return "hand";
        return count === 1 ? "single" : "multiple";
    }

    function hintText(kind) {
        switch (kind) {
        case "air":
            return "\u2728 Grabbed! Move to the other device and open your hand to drop";
        case "hand":
            return "\u270B Hand detected \u2014 close fingers to grab";
        case "single":
            return LocaleProvider.texts.homeDragHintSingle || "Drag card to nearby device or edge to send";
        default:
            return LocaleProvider.texts.homeDragHintMultiple || "Drop file per file or drag header to send all";
        }
    }

    function hintIcon(kind) {
        return kind === "air" ? "auto_awesome" : kind === "hand" ? "back_hand" : "info_outline";
    }

    // The air hints stand out: bold, in cyan.
    function hintIsEmphasized(kind) {
        return kind === "air" || kind === "hand";
    }

    // The name a drag reports with each move: the file's name for one card,
    // the count text for the pill.
    function dragName(files, all) {
        return all ? filesCountText(files.length) : fileName(files[0]);
    }

    function deckTitle(count) {
        return "Sending all " + count + " files";
    }

    function deckSubtitle(total) {
        return total !== "" ? total + " \u2022 Drop to send" : "Drop to send";
    }

    // The outer card by state, first match wins: {name, borderColor,
    // borderWidth, glow ("double", "soft" or "none"), scale}.
    function outerState(isAirGrabStaged, isHandVisible, isDraggingAll) {
        if (isAirGrabStaged)
            return { "name": "staged", "borderColor": cyan, "borderWidth": 2.8, "glow": "double", "scale": 0.92 };
        if (isHandVisible)
            return { "name": "hand", "borderColor": handCyan, "borderWidth": 2.0,
                "glow": "soft", "scale": 1 };
        if (isDraggingAll)
            return { "name": "draggingAll", "borderColor": AppColors.accent, "borderWidth": 2.4, "glow": "none",
                "scale": 1 };
        return { "name": "rest", "borderColor": AppColors.ink, "borderWidth": 2.0, "glow": "none", "scale": 1 };
    }
}
