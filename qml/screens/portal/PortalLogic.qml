pragma Singleton
import QtQuick

// The rules of the edge portal, apart from drawing.
QtObject {
    id: logic

    // Width of the band along the right edge of the window where a dragged
    // file card streams to the hovered peer.
    readonly property real dragBandWidth: 150

    // How deep a pointer at `x` is in the band of a window `width` wide: 0 at
    // the band's inner side, 1 at the window's right edge (and beyond it);
    // -1 when the pointer is outside the band. The band is measured from the
    // right edge in every layout direction.
    function dragPenetration(x, width) {
        const band = width - logic.dragBandWidth;
        if (!(x >= band))
            return -1;
        return Math.max(0, Math.min(1, (x - band) / logic.dragBandWidth));
    }

    // The pointer's height in a window `height` high, from 0 (top) to 1.
    function dragY(y, height) {
        if (!(height > 0))
            return 0.5;
        return Math.max(0, Math.min(1, y / height));
    }
}
