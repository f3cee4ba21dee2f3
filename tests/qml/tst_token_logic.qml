import QtQuick
import QtTest
import Kitewave

// The file token's rules apart from drawing: types and badges, size texts,
// the cards' secondary texts, the hint, the drag texts and the outer card.
TestCase {
    id: testCase

    name: "TokenLogic"

    readonly property string lri: "\u2066"
    readonly property string pdi: "\u2069"

    function cleanup() {
        LocaleProvider.setLanguage("en");
        AppTheme.dark = false;
    }

    function test_fileType_data() {
        return [
            { tag: "upper-case extension", path: "/home/u/notes.TXT", type: "TXT" },
            { tag: "lower-case extension", path: "/home/u/notes.txt", type: "TXT" },
            { tag: "only the last extension", path: "/tmp/archive.tar.gz", type: "GZ" },
            { tag: "no extension", path: "/home/u/README", type: "" },
            { tag: "a dot in a folder name only", path: "/home/u.v/README", type: "" },
            { tag: "hidden file", path: "/home/u/.profile", type: "" },
            { tag: "trailing dot", path: "/home/u/draft.", type: "" },
            { tag: "mixed case", path: "photo.JpEg", type: "JPEG" },
            { tag: "name alone", path: "clip.mp4", type: "MP4" }
        ];
    }

    function test_fileType(data) {
        compare(FileTokenLogic.fileType(data.path), data.type);
    }

    function test_fileName() {
        compare(FileTokenLogic.fileName("/home/u/My Photo.png"), "My Photo.png");
        compare(FileTokenLogic.fileName("plain"), "plain");
    }

    function test_badges_data() {
        const rows = [];
        const table = [
            { kind: "picture", icon: "image", from: "#3B82F6", to: "#60A5FA",
              types: ["JPG", "JPEG", "PNG", "WEBP", "GIF", "HEIC", "BMP"] },
            { kind: "video", icon: "videocam", from: "#8B5CF6", to: "#A78BFA",
              types: ["MP4", "MKV", "MOV", "AVI", "WEBM"] },
            { kind: "audio", icon: "music_note", from: "#EC4899", to: "#F472B6",
              types: ["MP3", "WAV", "M4A", "FLAC", "AAC", "OGG"] },
            { kind: "document", icon: "description", from: "#EF4444", to: "#F87171",
              types: ["PDF", "DOC", "DOCX", "TXT", "XLS", "XLSX", "PPT", "PPTX"] },
            { kind: "archive", icon: "folder_zip", from: "#F59E0B", to: "#FBBF24",
              types: ["ZIP", "RAR", "7Z", "TAR", "GZ", "APK"] },
            { kind: "file", icon: "insert_drive_file", from: "#2B50EC", to: "#FFB800",
              types: ["", "EXE", "SVG", "TIFF", "JSON", "JPGX"] }
        ];
        for (const row of table)
            for (const type of row.types)
                rows.push({ tag: row.kind + " " + (type || "(none)"), type: type, kind: row.kind,
                            icon: row.icon, from: row.from, to: row.to });
        return rows;
    }

    function test_badges(data) {
        const badge = FileTokenLogic.badge(data.type);
        compare(badge.kind, data.kind);
        compare(badge.icon, data.icon);
        verify(Qt.colorEqual(badge.from, data.from), badge.from);
        verify(Qt.colorEqual(badge.to, data.to), badge.to);
        compare(FileTokenLogic.isPicture(data.type), data.kind === "picture");
    }

    function test_badgeOfPaths_data() {
        return [
            { tag: "notes.TXT", path: "/d/notes.TXT", kind: "document" },
            { tag: "notes.txt", path: "/d/notes.txt", kind: "document" },
            { tag: "archive.tar.gz", path: "/d/archive.tar.gz", kind: "archive" },
            { tag: "README", path: "/d/README", kind: "file" },
            { tag: "holiday.HEIC", path: "/d/holiday.HEIC", kind: "picture" }
        ];
    }

    function test_badgeOfPaths(data) {
        compare(FileTokenLogic.badge(FileTokenLogic.fileType(data.path)).kind, data.kind);
    }

    function test_badgeRadius() {
        compare(FileTokenLogic.badgeRadius(42), 10);
        compare(FileTokenLogic.badgeRadius(35), 10);
        compare(FileTokenLogic.badgeRadius(34), 8);
        compare(FileTokenLogic.badgeRadius(30), 8);
    }

    function test_sizeText_data() {
        return [
            { tag: "unknown", bytes: -1, text: "" },
            { tag: "not a number", bytes: NaN, text: "" },
            { tag: "empty file", bytes: 0, text: lri + "0 B" + pdi },
            { tag: "bytes", bytes: 512, text: lri + "512 B" + pdi },
            { tag: "kilobytes", bytes: 1536, text: lri + "1.5 KB" + pdi },
            { tag: "megabytes", bytes: 5 * 1024 * 1024, text: lri + "5.0 MB" + pdi }
        ];
    }

    function test_sizeText(data) {
        compare(FileTokenLogic.sizeText(data.bytes), data.text);
    }

    function test_total_data() {
        return [
            { tag: "no files", sizes: [], bytes: 0, text: "" },
            { tag: "all missing", sizes: [-1, -1], bytes: 0, text: "" },
            { tag: "only empty files", sizes: [0, 0], bytes: 0, text: "" },
            { tag: "one byte", sizes: [1], bytes: 1, text: lri + "1 B" + pdi },
            { tag: "missing left out", sizes: [1024, -1, 512], bytes: 1536, text: lri + "1.5 KB" + pdi }
        ];
    }

    function test_total(data) {
        compare(FileTokenLogic.totalBytes(data.sizes), data.bytes);
        compare(FileTokenLogic.totalText(data.sizes), data.text);
    }

    function test_secondaryText_data() {
        const size = lri + "2.0 KB" + pdi;
        return [
            { tag: "wide, size and type", size: size, type: "PDF", compact: false, text: size + " \u2022 PDF" },
            { tag: "wide, no type", size: size, type: "", compact: false, text: size },
            { tag: "wide, missing file", size: "", type: "PDF", compact: false, text: "PDF" },
            { tag: "wide, missing file without type", size: "", type: "", compact: false, text: "" },
            { tag: "compact, size", size: size, type: "PDF", compact: true, text: size },
            { tag: "compact, missing file", size: "", type: "PDF", compact: true, text: "PDF" }
        ];
    }

    function test_secondaryText(data) {
        compare(FileTokenLogic.secondaryText(data.size, data.type, data.compact), data.text);
    }

    function test_headerTexts() {
        const size = lri + "2.0 KB" + pdi;
        compare(FileTokenLogic.singleHeaderText(size), "1 file \u2022 " + size);
        compare(FileTokenLogic.singleHeaderText(""), "1 file");
        compare(FileTokenLogic.dragAllText(3), "DRAG ALL (3)");
        compare(FileTokenLogic.pillSizeText(size), "\u2022 " + size);
        compare(FileTokenLogic.pillSizeText(""), "");
    }

    function test_hint_data() {
        return [
            { tag: "staged wins over the hand", staged: true, hand: true, count: 3, kind: "air" },
            { tag: "staged alone", staged: true, hand: false, count: 1, kind: "air" },
            { tag: "hand", staged: false, hand: true, count: 1, kind: "hand" },
            { tag: "one file", staged: false, hand: false, count: 1, kind: "single" },
            { tag: "several files", staged: false, hand: false, count: 2, kind: "multiple" }
        ];
    }

    function test_hint(data) {
        const kind = FileTokenLogic.hintKind(data.staged, data.hand, data.count);
        compare(kind, data.kind);
        compare(FileTokenLogic.hintIsEmphasized(kind), kind === "air" || kind === "hand");
    }

    function test_hintTexts_data() {
        return [
            { tag: "air", kind: "air", icon: "auto_awesome",
              text: "\u2728 Grabbed! Move to the other device and open your hand to drop" },
            { tag: "hand", kind: "hand", icon: "back_hand", text: "\u270B Hand detected \u2014 close fingers to grab" },
            { tag: "single", kind: "single", icon: "info_outline", text: "Drag card to nearby device or edge to send" },
            { tag: "multiple", kind: "multiple", icon: "info_outline",
              text: "Drop file per file or drag header to send all" }
        ];
    }

    function test_hintTexts(data) {
        compare(FileTokenLogic.hintText(data.kind), data.text);
        compare(FileTokenLogic.hintIcon(data.kind), data.icon);
    }

    function test_localizedTexts() {
        verify(LocaleProvider.setLanguage("fr"));
        compare(FileTokenLogic.hintText("single"), LocaleProvider.texts.homeDragHintSingle);
        compare(FileTokenLogic.dragAllText(2), LocaleProvider.texts.homeDragAll + " (2)");
        verify(FileTokenLogic.hintText("single") !== "Drag card to nearby device or edge to send");
        // The air hints are the same in every language.
        compare(FileTokenLogic.hintText("hand"), "\u270B Hand detected \u2014 close fingers to grab");
    }

    function test_dragNames() {
        const files = ["/d/a.png", "/d/b.pdf", "/d/c"];
        compare(FileTokenLogic.dragName(files, false), "a.png");
        compare(FileTokenLogic.dragName(["/d/b.pdf"], false), "b.pdf");
        compare(FileTokenLogic.dragName(files, true), "3 files");
        // The pill's drag reports the localized plural text of the count.
        verify(LocaleProvider.setLanguage("ar"));
        const arabic = LocaleProvider.plural("homeFilesCount", 3);
        verify(arabic !== "" && arabic !== "3 files", arabic);
        compare(FileTokenLogic.dragName(files, true), arabic);
    }

    function test_deckTexts() {
        const size = lri + "3.0 MB" + pdi;
        compare(FileTokenLogic.deckTitle(4), "Sending all 4 files");
        compare(FileTokenLogic.deckSubtitle(size), size + " \u2022 Drop to send");
        compare(FileTokenLogic.deckSubtitle(""), "Drop to send");
    }

    function test_outerState_data() {
        return [
            { tag: "staged wins", staged: true, hand: true, all: true, name: "staged", border: "#00B8D9",
              width: 2.8, glow: "double", scale: 0.92 },
            { tag: "hand", staged: false, hand: true, all: true, name: "hand", border: "#C700B8D9",
              width: 2.0, glow: "soft", scale: 1 },
            { tag: "dragging all", staged: false, hand: false, all: true, name: "draggingAll", border: "#2B50EC",
              width: 2.4, glow: "none", scale: 1 },
            { tag: "rest", staged: false, hand: false, all: false, name: "rest", border: "#1A1917",
              width: 2.0, glow: "none", scale: 1 }
        ];
    }

    function test_outerState(data) {
        const state = FileTokenLogic.outerState(data.staged, data.hand, data.all);
        compare(state.name, data.name);
        verify(Qt.colorEqual(state.borderColor, data.border), String(state.borderColor));
        compare(state.borderWidth, data.width);
        compare(state.glow, data.glow);
        compare(state.scale, data.scale);
    }

    function test_restBorderIsTheThemeInk() {
        AppTheme.dark = true;
        tryVerify(() => Qt.colorEqual(FileTokenLogic.outerState(false, false, false).borderColor, "#EAE3D5"), 2000);
    }
}
