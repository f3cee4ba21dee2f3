pragma Singleton
import QtQml

// The media viewer's rules, as pure functions of plain values. An item is the
// map of a local file: {path, name, size, modified, extension, formattedSize,
// isImage, isVideo, isAudio, isDocument}.
QtObject {
    readonly property real minZoom: 0.5
    readonly property real maxZoom: 5
    // One notch of a mouse wheel (120 eighths of a degree) zooms by this factor.
    readonly property real wheelStep: 1.2

    readonly property string singleHint: "Pinch or scroll to zoom"
    readonly property string browseHint: "Pinch or scroll to zoom \u2022 Use arrows to browse"
    readonly property string brokenImageText: "Could not load image preview"

    // --- Browsing ----------------------------------------------------------------

    // The items shown: `items` when it is a list that is not empty, otherwise
    // the one item (none without an item either).
    function effectiveItems(item, items) {
        if (items && items.length > 0)
            return Array.from(items);
        return item ? [item] : [];
    }

    // A position kept within 0 .. count - 1 (0 for an empty list); anything
    // that is not a number counts as 0.
    function clampIndex(index, count) {
        const n = Math.max(0, Math.floor(Number(count) || 0));
        if (n === 0)
            return 0;
        const i = Math.floor(Number(index) || 0);
        return Math.max(0, Math.min(n - 1, i));
    }

    // "2 / 5" for the second of five; "" for a list of one.
    function counterText(index, count) {
        if (count <= 1)
            return "";
        return (clampIndex(index, count) + 1) + " / " + count;
    }

    function canGoBack(index, count) {
        return count > 1 && clampIndex(index, count) > 0;
    }

    function canGoForward(index, count) {
        return count > 1 && clampIndex(index, count) < count - 1;
    }

    // The hint under a picture ("" for anything that is not a picture).
    function hintText(isImage, count) {
        if (!isImage)
            return "";
        return count > 1 ? browseHint : singleHint;
    }

    // --- Zoom and pan --------------------------------------------------------------

    function clampZoom(zoom) {
        const value = Number(zoom);
        if (isNaN(value))
            return 1;
        return Math.max(minZoom, Math.min(maxZoom, value));
    }

    // The zoom after a wheel turn of `angleDelta` (eighths of a degree; up,
    // positive, zooms in).
    function wheelZoom(zoom, angleDelta) {
        return clampZoom(zoom * Math.pow(wheelStep, (Number(angleDelta) || 0) / 120));
    }

    // The factor that fits a picture of width x height whole into a view
    // (larger or smaller); 1 while either is still unknown.
    function fitScale(width, height, viewWidth, viewHeight) {
        if (!(width > 0 && height > 0 && viewWidth > 0 && viewHeight > 0))
            return 1;
        return Math.min(viewWidth / width, viewHeight / height);
    }

    // How far a picture `size` long (unzoomed, along one axis) may be moved
    // from the centre of a view `viewSize` long at `zoom`: none until it
    // overflows the view.
    function panLimit(size, viewSize, zoom) {
        return Math.max(0, (size * zoom - viewSize) / 2);
    }

    function clampPan(offset, limit) {
        return Math.max(-limit, Math.min(limit, Number(offset) || 0));
    }

    // The offset that keeps the point `at` (from the view's centre) under the
    // pointer when the zoom goes from `fromZoom` to `toZoom`.
    function anchoredPan(offset, at, fromZoom, toZoom) {
        if (fromZoom <= 0)
            return offset;
        return at - (at - offset) * toZoom / fromZoom;
    }

    // --- Preview card ----------------------------------------------------------------

    // "video", "audio", "document" or "file", tested in this order.
    function previewKind(item) {
        if (!item)
            return "file";
        if (item.isVideo)
            return "video";
        if (item.isAudio)
            return "audio";
        if (item.isDocument)
            return "document";
        return "file";
    }

    function previewIcon(item) {
        return ({
                "video": "movie",
                "audio": "music_note",
                "document": "description",
                "file": "insert_drive_file"
            })[previewKind(item)];
    }

    // "PDF • 1.2 MB": the extension in capitals without its dot, then the
    // size; the size alone without an extension.
    function previewTypeLine(extension, formattedSize) {
        const text = extension ? String(extension) : "";
        const type = text.startsWith(".") ? text.slice(1) : text;
        const size = formattedSize ? String(formattedSize) : "";
        if (type === "")
            return size;
        if (size === "")
            return type.toUpperCase();
        return type.toUpperCase() + " \u2022 " + size;
    }

    // --- Files -----------------------------------------------------------------------

    // A file: URL of a local path, every component escaped (so "#", "?" and
    // "%" in names stay part of the path).
    function fileUrl(path) {
        if (!path)
            return "";
        return "file://" + String(path).split("/").map(encodeURIComponent).join("/");
    }
}
