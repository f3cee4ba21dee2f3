pragma Singleton
import QtQuick

// The edge portal's geometry that needs no window.
QtObject {
    // --- Ghost card: the card of a drag streamed in from a peer ---

    // The card's size, its top bounds and how far it reaches into the screen.
    readonly property real ghostWidth: 240
    readonly property real ghostHeight: 76
    readonly property real ghostInset: 24
    readonly property real ghostTopMargin: 40
    readonly property real ghostBottomMargin: 80

    // How far the incoming drag has come, held to 0..1 (0 when unknown).
    function ghostProgress(progress) {
        const p = Number(progress);
        return Number.isFinite(p) ? Math.max(0, Math.min(1, p)) : 0;
    }

    // The card's x from the left edge, in every layout direction: fully
    // outside at 0, `ghostInset` in at 1.
    function ghostLeft(progress) {
        return (ghostWidth + ghostInset) * ghostProgress(progress) - ghostWidth;
    }

    // The card's y: centred on the drag's height on the peer's screen, kept
    // 40 from the top and its bottom 80 above the screen's bottom. A screen
    // too short for both keeps the top margin.
    function ghostTop(verticalPosition, height) {
        const centred = verticalPosition * height - ghostHeight / 2;
        const lowest = height - ghostHeight - ghostBottomMargin;
        return Math.max(ghostTopMargin, Math.min(centred, lowest));
    }

    // Faint but seen at the start of a drag, solid once fully in.
    function ghostOpacity(progress) {
        return Math.max(0.15, ghostProgress(progress));
    }

    // Drawn while a preview is announced or a drag is under way.
    function ghostShown(isVisible, progress) {
        return isVisible === true || ghostProgress(progress) > 0.01;
    }
}
