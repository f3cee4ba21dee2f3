import QtQml

// Opens the transfer screen for arriving batches at most once per frame: the
// first request of a frame schedules one push for its end, later ones in the
// same frame join it, and none is made while the transfer screen is shown.
QtObject {
    id: scheduler

    // Bound to the transfer state's flag.
    property bool transferScreenVisible: false
    // A push is scheduled for the end of the current frame.
    readonly property bool pending: _pending
    property bool _pending: false

    // The transfer screen is to be pushed now.
    signal pushDue()

    function request() {
        if (scheduler.transferScreenVisible || scheduler._pending)
            return;
        scheduler._pending = true;
        Qt.callLater(scheduler._endOfFrame);
    }

    function _endOfFrame() {
        scheduler._pending = false;
        if (!scheduler.transferScreenVisible)
            scheduler.pushDue();
    }
}
