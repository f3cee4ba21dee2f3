import QtQuick
import QtTest
import Kitewave

// The received files screen's rules: the date and header texts, the
// companion banner, what Space opens and the kind icon of a card.
TestCase {
    name: "ReceivedLogic"

    function test_dateText_data() {
        return [
            {tag: "no leading zeros on day and month", date: new Date(2024, 2, 5, 9, 7), text: "5/3/2024 09:07"},
            {tag: "two-digit day and month", date: new Date(2023, 11, 31, 23, 59), text: "31/12/2023 23:59"},
            {tag: "midnight", date: new Date(2025, 0, 1, 0, 0), text: "1/1/2025 00:00"},
            {tag: "afternoon in 24 hours", date: new Date(2024, 6, 14, 13, 5), text: "14/7/2024 13:05"},
            {tag: "missing", date: undefined, text: ""},
            {tag: "invalid", date: new Date(NaN), text: ""}
        ];
    }

    function test_dateText(data) {
        compare(ReceivedLogic.dateText(data.date), data.text);
    }

    function test_detailText_data() {
        return [
            {tag: "size and date", size: "1.2 MB", when: "5/3/2024 09:07", text: "1.2 MB \u2022 5/3/2024 09:07"},
            {tag: "no date", size: "1.2 MB", when: "", text: "1.2 MB"},
            {tag: "no size", size: "", when: "5/3/2024 09:07", text: "5/3/2024 09:07"}
        ];
    }

    function test_detailText(data) {
        compare(ReceivedLogic.detailText(data.size, data.when), data.text);
    }

    function test_headerText() {
        compare(ReceivedLogic.headerText("3 files", "1.2 MB"), "3 files \u2022 1.2 MB");
        compare(ReceivedLogic.headerText("No files", "0 B"), "No files \u2022 0 B");
    }

    function test_bannerVisible_data() {
        return [
            {tag: "a document, not installed, not closed", installed: false, dismissed: false, doc: true, shown: true},
            {tag: "no document", installed: false, dismissed: false, doc: false, shown: false},
            {tag: "closed on this visit", installed: false, dismissed: true, doc: true, shown: false},
            {tag: "installed", installed: true, dismissed: false, doc: true, shown: false}
        ];
    }

    function test_bannerVisible(data) {
        compare(ReceivedLogic.bannerVisible(data.installed, data.dismissed, data.doc), data.shown);
    }

    function test_spaceRow() {
        compare(ReceivedLogic.spaceRow(0), -1);
        compare(ReceivedLogic.spaceRow(1), 0);
        compare(ReceivedLogic.spaceRow(40), 0);
    }

    function item(extension, kinds) {
        return Object.assign({extension: extension, isImage: false, isVideo: false, isAudio: false,
                              isDocument: false}, kinds);
    }

    function test_kind_data() {
        return [
            {tag: "video", item: item(".mp4", {isVideo: true}), kind: "video", icon: "movie"},
            {tag: "audio", item: item(".flac", {isAudio: true}), kind: "audio", icon: "music_note"},
            {tag: "zip is an archive, not a document", item: item(".zip", {isDocument: true}), kind: "archive", icon: "folder_zip"},
            {tag: "gz", item: item(".gz", {isDocument: true}), kind: "archive", icon: "folder_zip"},
            {tag: "apk is a document", item: item(".apk", {isDocument: true}), kind: "document", icon: "description"},
            {tag: "pdf", item: item(".pdf", {isDocument: true}), kind: "document", icon: "description"},
            {tag: "anything else", item: item(".bin", {}), kind: "file", icon: "insert_drive_file"},
            {tag: "no extension", item: item("", {}), kind: "file", icon: "insert_drive_file"}
        ];
    }

    function test_kind(data) {
        const kind = ReceivedLogic.kind(data.item);
        compare(kind, data.kind);
        compare(ReceivedLogic.kindIcons[kind], data.icon);
    }

    function test_opensInViewer() {
        verify(ReceivedLogic.opensInViewer(item(".png", {isImage: true})));
        verify(!ReceivedLogic.opensInViewer(item(".pdf", {isDocument: true})));
        verify(!ReceivedLogic.opensInViewer(undefined));
    }

    function test_deleteErrorText() {
        compare(ReceivedLogic.deleteErrorText("Is a directory"), "Error deleting file: Is a directory");
    }

    function test_fileUrl() {
        compare(ReceivedLogic.fileUrl("/home/a/My #1 photo?.png"), "file:///home/a/My%20%231%20photo%3F.png");
    }
}
