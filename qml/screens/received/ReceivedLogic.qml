pragma Singleton
import QtQml

// The received files screen's rules, as pure functions of plain values. An
// item is the map of ReceivedFilesModel.itemAt: {path, name, size, modified,
// extension, formattedSize, isImage, isVideo, isAudio, isDocument}.
QtObject {
    readonly property var archiveExtensions: [".zip", ".rar", ".7z", ".tar", ".gz"]
    // The icon of each kind a card can show.
    readonly property var kindIcons: ({
            "video": "movie",
            "audio": "music_note",
            "archive": "folder_zip",
            "document": "description",
            "file": "insert_drive_file"
        })
    readonly property var kindColors: ({
            "image": "#2B7BEC",
            "video": "#E4407E",
            "audio": "#F08A1C",
            "archive": "#8A55D8",
            "document": "#2AA7E0",
            "file": "#6B7280"
        })

    function twoDigits(n) {
        return (n < 10 ? "0" : "") + n;
    }

    // "5/3/2024 09:07": day/month/year hour:minute, day and month without
    // leading zeros, the hour from 0 to 23; Western digits in every language.
    // "" for a missing or invalid date.
    function dateText(date) {
        if (!date || isNaN(date.getTime()))
            return "";
        return date.getDate() + "/" + (date.getMonth() + 1) + "/" + date.getFullYear() + " "
            + twoDigits(date.getHours()) + ":" + twoDigits(date.getMinutes());
    }

    // The line under a card's name: the size, then the date's text.
    function detailText(formattedSize, when) {
        if (formattedSize === "")
            return when;
        return when === "" ? formattedSize : formattedSize + " \u2022 " + when;
    }

    // The header's line: the count of all files, then their total size.
    function headerText(countText, totalSizeText) {
        return countText + " \u2022 " + totalSizeText;
    }

    // The companion banner: not when the app is installed or the banner was
    // closed on this visit; only when some file, shown or not, is a document.
    function bannerVisible(installed, dismissed, hasDocument) {
        return !installed && !dismissed && hasDocument;
    }

    // The row Space opens: the first shown row, or -1 when none is shown.
    function spaceRow(shownCount) {
        return shownCount > 0 ? 0 : -1;
    }

    // The kind whose icon a card shows, tested in this order.
    function kind(item) {
        if (!item)
            return "file";
        if (item.isVideo)
            return "video";
        if (item.isAudio)
            return "audio";
        if (archiveExtensions.indexOf((item.extension || "").toLowerCase()) >= 0)
            return "archive";
        if (item.isDocument)
            return "document";
        return "file";
    }

    // Opening an item: a picture goes to the viewer, anything else to the
    // default application.
    function opensInViewer(item) {
        return !!item && !!item.isImage;
    }

    function deleteErrorText(error) {
        return "Error deleting file: " + error;
    }

    // A file: URL of a local path, each component escaped.
    function fileUrl(path) {
        return "file://" + path.split("/").map(encodeURIComponent).join("/");
    }
}
