pragma Singleton
import QtQuick

// The edge portal's rules that need no window. The dock: how many peers it
// shows, how tall and wide a segment is, how strongly it glows, the two
// glowing ovals behind a segment and the icon of a kind of device.
QtObject {
    // The dock shows at most this many peers, the first ones of the list.
    readonly property int maxSegments: 4
    // A segment's height by the number shown (1 to 4).
    readonly property var segmentHeights: [280, 180, 130, 105]

    // The segment icon by lower-cased device type: the first entry contained
    // in it wins; brand glyphs of the icon font (see MaterialIcon).
    readonly property var deviceIcons: [
        ["windows", "mdi:laptop-windows"],
        ["mac", "mdi:apple"],
        ["ios", "mdi:apple"],
        ["apple", "mdi:apple"],
        ["linux", "mdi:console"],
        ["android", "mdi:android"]
    ]
    readonly property string otherDeviceIcon: "mdi:cellphone"

    // The resting segments pulse 0 to 1 and back, this many ms each way.
    readonly property int pulseEach: 2400

    // The glow under a segment's icon and name.
    readonly property color glowBlue: "#2B50EC"

    function dockCount(deviceCount) {
        return Math.max(0, Math.min(maxSegments, deviceCount));
    }

    function segmentHeight(count) {
        if (count <= 0)
            return 0;
        return segmentHeights[Math.min(maxSegments, count) - 1];
    }

    // A segment is active while a drag is over it or it is the hovered one.
    function segmentWidth(active, pulse) {
        return active ? 200 : 72 + 14 * pulse;
    }

    function auraStrength(active, pulse) {
        return active ? 0.75 : 0.22 + 0.16 * pulse;
    }

    function deviceIcon(deviceType) {
        const type = deviceType === undefined || deviceType === null
            ? "" : String(deviceType).toLowerCase();
        for (const [needle, icon] of deviceIcons) {
            if (type.includes(needle))
                return icon;
        }
        return otherDeviceIcon;
    }

    // The two blurred ovals behind a segment of the given size, both centred
    // on its trailing edge at half its height: size, opacity of the accent
    // colour and blur sigma, the outer one first.
    function auraOvals(width, height, strength, active) {
        return [
            {
                "width": 2 * width,
                "height": 0.92 * height,
                "alpha": (active ? 0.7 : 0.45) * strength,
                "sigma": active ? 46 : 28
            },
            {
                "width": 1.25 * width,
                "height": 0.65 * height,
                "alpha": strength * (active ? 0.9 : 0.6),
                "sigma": active ? 22 : 14
            }
        ];
    }

    // The gradient stops of a blurred oval drawn as a circle of unit radius
    // stretched to the oval's reach (its semi-axes plus 3 sigma): the oval's
    // edge smoothed by a Gaussian, opacity 1 - Φ(z) at z sigmas past the
    // edge, for the normal distribution's Φ. Edge and sigma are taken
    // relative to the reach, averaged over the two axes.
    readonly property var ovalStopOffsets: [-2.5, -1.5, -0.75, 0, 0.75, 1.5, 2.25, 3]

    function ovalStops(width, height, sigma) {
        const s = Math.max(0.5, sigma);
        const reachX = width / 2 + 3 * s;
        const reachY = height / 2 + 3 * s;
        const edge = (width / 2 / reachX + height / 2 / reachY) / 2;
        const spread = (s / reachX + s / reachY) / 2;
        const stop = position => ({
                "position": position,
                "opacity": 1 - normalCdf((position - edge) / spread)
            });
        return [stop(0)].concat(ovalStopOffsets.map(z => stop(Math.max(0, Math.min(1, edge + z * spread)))));
    }

    // Φ(z), to within 1e-4 (Abramowitz and Stegun 7.1.26 on erf).
    function normalCdf(z) {
        const x = Math.abs(z) / Math.SQRT2;
        const t = 1 / (1 + 0.3275911 * x);
        const poly = t * (0.254829592 + t * (-0.284496736 + t * (1.421413741
            + t * (-1.453152027 + t * 1.061405429))));
        const erf = 1 - poly * Math.exp(-x * x);
        return z >= 0 ? (1 + erf) / 2 : (1 - erf) / 2;
    }

    // The name on a segment is turned to run along the edge: three quarter
    // turns (reading upwards) left to right, one quarter turn right to left.
    function nameRotation(rightToLeft) {
        return rightToLeft ? 90 : 270;
    }

    function nameLetterSpacing(rightToLeft) {
        return rightToLeft ? 0 : 2.4;
    }

    // The drag band: how far from the right edge of the window a dragged
    // file card streams to the hovered peer.
    readonly property real dragBandWidth: 150

    // How deep a pointer at `x` is in the band of a window `width` wide: 0 at
    // the band's inner side, 1 at the window's right edge (and beyond it);
    // -1 when the pointer is outside the band. The band is measured from the
    // right edge in every layout direction.
    function dragPenetration(x, width) {
        const band = width - dragBandWidth;
        if (!(x >= band))
            return -1;
        return Math.max(0, Math.min(1, (x - band) / dragBandWidth));
    }

    // The pointer's height in a window `height` high, from 0 (top) to 1.
    function dragY(y, height) {
        if (!(height > 0))
            return 0.5;
        return Math.max(0, Math.min(1, y / height));
    }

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

    // A peer the portal stream can reach: one with a LAN address that needs
    // no direct link (a map with the peers model's roles).
    function streamReaches(device) {
        if (!device)
            return false;
        const ip = String(device.ip || "");
        const type = String(device.connectionType || "");
        return ip !== "" && ip !== "0.0.0.0" && type !== "wifi_direct" && type !== "hotspot";
    }

    // The peer that sees the grab's preview: the first one reachable on the
    // LAN that needs no direct link; null when there is none. `peers` is a
    // list of peer maps.
    function previewPeer(peers) {
        return peers.find(peer => streamReaches(peer)) || null;
    }
}
