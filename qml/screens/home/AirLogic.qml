pragma Singleton
import QtQuick

// The rules of background air tracking on the home screen, without a window
// or a camera: when the webcam tracker should run, what a grab announces, and
// which classified frames withdraw or claim an offer. Frames are maps
// { handDetected, posture, openness, centerX, centerY, action }; times are
// milliseconds.
QtObject {
    // A withdrawal needs the hand opened this long after the grab ...
    readonly property int withdrawDelayMs: 1500
    // ... this wide open ...
    readonly property real withdrawOpenness: 0.72
    // ... and its centre inside this part of the picture on both axes.
    readonly property real centreMin: 0.15
    readonly property real centreMax: 0.85
    // An open hand held towards the camera claims from this openness on.
    readonly property real claimOpenness: 0.68
    // An offer heard this long after an open hand is claimed for it.
    readonly property int lateOfferMs: 2500

    // Tracking runs in the foreground with the transfer screen closed, while
    // searching with files picked or while receiving.
    function shouldRunBackgroundAirTracking(inForeground, transferScreenVisible, discovering,
                                            selectedCount, advertising) {
        if (!inForeground || transferScreenVisible)
            return false;
        if (discovering && selectedCount > 0)
            return true;
        return !!advertising;
    }

    // The offer's name: the first file's name, with " +N" for N more files.
    function previewName(files) {
        const count = files ? files.length : 0;
        if (count === 0)
            return "";
        const first = String(files[0]);
        const name = first.substring(first.lastIndexOf("/") + 1);
        return count === 1 ? name : name + " +" + (count - 1);
    }

    function _centred(value) {
        return value >= centreMin && value <= centreMax;
    }

    // A release withdraws the staged offer only well after the grab, with the
    // hand wide open in the middle of the picture. Without a grab time no
    // time has passed.
    function withdrawAllowed(frame, grabbedAt, now) {
        const elapsed = grabbedAt === null || grabbedAt === undefined ? 0 : now - grabbedAt;
        return elapsed >= withdrawDelayMs && frame.openness >= withdrawOpenness
            && _centred(frame.centerX) && _centred(frame.centerY);
    }

    // A release, or a hand already held open, claims a held offer.
    function claimTriggered(frame) {
        return frame.action === "release"
            || (frame.posture === "open" && frame.openness >= claimOpenness);
    }

    // An offer that arrives soon after an open hand was seen is claimed for it.
    function lateOfferClaims(openHandSeenAt, now) {
        return openHandSeenAt !== null && openHandSeenAt !== undefined
            && now - openHandSeenAt <= lateOfferMs;
    }

    // Whether `offer` (the device state's activeIncomingAirSession map) holds
    // an offer.
    function holdsOffer(offer) {
        return !!offer && !!offer.token;
    }

    // The aura is strong while this device's offer is staged, or while it
    // receives and holds another device's offer.
    function auraStrong(outgoingToken, advertising, activeOffer) {
        return !!outgoingToken || (!!advertising && holdsOffer(activeOffer));
    }
}
