import QtQuick

// Picks up a card or the drag-all pill: reports the start, every pointer
// move and the end of a drag in scene coordinates. A drag that the system
// takes away (a lost grab) ends without a drop.
DragHandler {
    id: handler

    signal started(point scenePos)
    signal moved(point scenePos)
    signal finished(bool dropped)

    property bool _canceled: false

    target: null
    cursorShape: Qt.ClosedHandCursor
    // Once it holds the pointer, a surrounding list may not take it over.
    grabPermissions: PointerHandler.CanTakeOverFromAnything

    onCanceled: _canceled = true
    onActiveChanged: {
        if (active) {
            _canceled = false;
            started(centroid.scenePosition);
        } else {
            finished(!_canceled);
        }
    }
    onCentroidChanged: {
        if (active)
            moved(centroid.scenePosition);
    }
}
