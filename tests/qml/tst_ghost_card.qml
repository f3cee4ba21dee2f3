import QtQuick
import QtQuick.Controls
import QtTest
import Kitewave

// The ghost card of an incoming portal drag and the air tracking aura: the
// card's geometry and its clamps, when it is drawn, its texts, that what it
// draws reaches the picture, and that neither layer takes the pointer.
TestCase {
    id: testCase

    name: "GhostCard"
    width: 1000
    height: 680
    visible: true
    when: windowShown

    // A white screen with a button-like area under the overlay.
    Component {
        id: screenComponent

        Rectangle {
            property alias ghost: ghost
            property alias aura: aura
            property alias below: below

            width: 1000
            height: 680
            color: "white"

            MouseArea {
                id: below

                property int clicks: 0

                anchors.fill: parent
                onClicked: clicks += 1
            }
            PortalGhostCard {
                id: ghost
            }
            AirAuraOverlay {
                id: aura
            }
        }
    }

    // The same in a right-to-left layout.
    Component {
        id: mirroredComponent

        Item {
            property alias ghost: mirroredGhost

            width: 1000
            height: 680
            LayoutMirroring.enabled: true
            LayoutMirroring.childrenInherit: true

            PortalGhostCard {
                id: mirroredGhost
            }
        }
    }

    function makeScreen() {
        const screen = createTemporaryObject(screenComponent, testCase);
        verify(screen);
        return screen;
    }

    function test_left_data() {
        return [
            { tag: "outside at 0", progress: 0, expected: -240 },
            { tag: "halfway", progress: 0.5, expected: -108 },
            { tag: "24 in at 1", progress: 1, expected: 24 },
            { tag: "below 0 held at 0", progress: -0.4, expected: -240 },
            { tag: "above 1 held at 1", progress: 1.8, expected: 24 },
            { tag: "unknown is 0", progress: undefined, expected: -240 }
        ];
    }

    function test_left(data) {
        fuzzyCompare(PortalLogic.ghostLeft(data.progress), data.expected, 1e-9);
    }

    function test_top_data() {
        return [
            { tag: "top edge keeps 40", y: 0, height: 680, expected: 40 },
            { tag: "bottom edge keeps 156", y: 1, height: 680, expected: 680 - 156 },
            { tag: "middle centres the card", y: 0.5, height: 680, expected: 340 - 38 },
            { tag: "near the top", y: 0.1, height: 680, expected: 40 },
            { tag: "past the bottom", y: 1.5, height: 680, expected: 680 - 156 },
            { tag: "above the top", y: -1, height: 680, expected: 40 },
            { tag: "short screen keeps the top margin", y: 1, height: 150, expected: 40 }
        ];
    }

    function test_top(data) {
        fuzzyCompare(PortalLogic.ghostTop(data.y, data.height), data.expected, 1e-9);
    }

    function test_opacity_data() {
        return [
            { tag: "faint at 0", progress: 0, expected: 0.15 },
            { tag: "faint below 0.15", progress: 0.1, expected: 0.15 },
            { tag: "progress between", progress: 0.65, expected: 0.65 },
            { tag: "solid at 1", progress: 1, expected: 1 },
            { tag: "solid beyond 1", progress: 3, expected: 1 },
            { tag: "faint below 0", progress: -2, expected: 0.15 }
        ];
    }

    function test_opacity(data) {
        fuzzyCompare(PortalLogic.ghostOpacity(data.progress), data.expected, 1e-9);
    }

    function test_shown_data() {
        return [
            { tag: "announced", isVisible: true, progress: 0, expected: true },
            { tag: "nothing", isVisible: false, progress: 0, expected: false },
            { tag: "at the threshold", isVisible: false, progress: 0.01, expected: false },
            { tag: "just past it", isVisible: false, progress: 0.011, expected: true },
            { tag: "dropped", isVisible: false, progress: 1, expected: true },
            { tag: "beyond 1", isVisible: false, progress: 4, expected: true },
            { tag: "negative", isVisible: false, progress: -1, expected: false }
        ];
    }

    function test_shown(data) {
        compare(PortalLogic.ghostShown(data.isVisible, data.progress), data.expected);
    }

    // The card placed by its inputs, in both layout directions: always from
    // the left edge.
    function test_cardPlacement_data() {
        return [
            { tag: "entering", progress: 0.3, y: 0.5, x: 264 * 0.3 - 240, top: 302, opacity: 0.3 },
            { tag: "full, top", progress: 1, y: 0, x: 24, top: 40, opacity: 1 },
            { tag: "full, bottom", progress: 1, y: 1, x: 24, top: 524, opacity: 1 },
            { tag: "overshoot", progress: 1.5, y: 0.25, x: 24, top: 132, opacity: 1 },
            { tag: "announced only", progress: 0, y: 0.5, x: -240, top: 302, opacity: 0.15 }
        ];
    }

    function test_cardPlacement(data) {
        for (const component of [screenComponent, mirroredComponent]) {
            const screen = createTemporaryObject(component, testCase);
            const ghost = screen.ghost;
            ghost.isVisible = true;
            ghost.progress = data.progress;
            ghost.verticalPosition = data.y;
            const card = findChild(ghost, "ghostCard");
            verify(ghost.visible);
            compare(ghost.width, 1000);
            compare(card.width, 240);
            compare(card.height, 76);
            fuzzyCompare(card.x, data.x, 1e-6);
            fuzzyCompare(card.y, data.top, 1e-6);
            tryVerify(() => Math.abs(card.opacity - data.opacity) < 1e-6, 1000);
        }
    }

    function test_drawnOnlyWhenAnnouncedOrMoving() {
        const ghost = makeScreen().ghost;
        verify(!ghost.visible);
        ghost.progress = 0.2;
        verify(ghost.visible);
        ghost.progress = 0;
        verify(!ghost.visible);
        ghost.isVisible = true;
        verify(ghost.visible);
    }

    function test_texts() {
        const ghost = makeScreen().ghost;
        ghost.isVisible = true;
        ghost.progress = 1;
        const label = findChild(ghost, "ghostFileName");
        compare(label.text, "Incoming Transfer");
        ghost.fileName = "beach.jpg +2";
        compare(label.text, "beach.jpg +2");
        compare(label.lineCount, 1);
        // A long name stays on one line, cut short.
        ghost.fileName = "A very long name of a holiday video from the summer of two thousand.mp4";
        compare(label.lineCount, 1);
        verify(label.truncated);
        verify(label.x + label.width <= findChild(ghost, "ghostCard").width);
    }

    // The amber glow reaches the screen's left edge beside a card fully in,
    // and is gone with the card.
    function test_glowIsDrawn() {
        const screen = makeScreen();
        const ghost = screen.ghost;
        ghost.isVisible = true;
        ghost.progress = 1;
        ghost.verticalPosition = 0.5;
        tryCompare(findChild(ghost, "ghostCard"), "opacity", 1, 1000);
        let image = grabImage(screen);
        // Left of the card, at its middle height: amber over white.
        verify(image.blue(6, 340) < 200, "blue " + image.blue(6, 340));
        verify(image.red(6, 340) > image.blue(6, 340) + 40);
        ghost.isVisible = false;
        ghost.progress = 0;
        image = grabImage(screen);
        compare(image.pixel(6, 340), Qt.rgba(1, 1, 1, 1));
    }

    function test_clickGoesThroughTheCard() {
        const screen = makeScreen();
        const ghost = screen.ghost;
        ghost.isVisible = true;
        ghost.progress = 1;
        const card = findChild(ghost, "ghostCard");
        mouseClick(screen, card.x + card.width / 2, card.y + card.height / 2);
        compare(screen.below.clicks, 1);
    }

    function test_auraStates_data() {
        return [
            { tag: "off", hand: false, strong: false, opacity: 0, width: 2, border: 0.36, glow: 0.08 },
            { tag: "hand seen", hand: true, strong: false, opacity: 1, width: 2, border: 0.36, glow: 0.08 },
            { tag: "offer live", hand: false, strong: true, opacity: 1, width: 3.5, border: 0.78, glow: 0.22 },
            { tag: "both", hand: true, strong: true, opacity: 1, width: 3.5, border: 0.78, glow: 0.22 }
        ];
    }

    function test_auraStates(data) {
        const aura = makeScreen().aura;
        aura.handVisible = data.hand;
        aura.strong = data.strong;
        const border = findChild(aura, "auraBorder");
        tryVerify(() => Math.abs(aura.opacity - data.opacity) < 1e-6, 1000);
        compare(aura.visible, data.opacity > 0);
        tryVerify(() => Math.abs(border.border.width - data.width) < 1e-6, 1000);
        fuzzyCompare(border.border.color.a, data.border, 0.01);
        fuzzyCompare(aura.glowAlpha, data.glow, 1e-6);
    }

    // The offer's aura tints the corners cyan and leaves the middle clear;
    // clicks pass through it.
    function test_auraIsDrawnAndLetsClicksThrough() {
        const screen = makeScreen();
        const aura = screen.aura;
        aura.strong = true;
        tryCompare(aura, "opacity", 1, 1000);
        tryCompare(aura, "glowAlpha", 0.22, 1000);
        const image = grabImage(screen);
        compare(image.pixel(500, 340), Qt.rgba(1, 1, 1, 1));
        verify(image.red(20, 20) < 230, "red " + image.red(20, 20));
        verify(image.blue(20, 20) > image.red(20, 20) + 20);
        // The border on the edge itself.
        verify(image.red(1, 340) < 120, "red " + image.red(1, 340));
        mouseClick(screen, 500, 340);
        mouseClick(screen, 1, 1);
        compare(screen.below.clicks, 2);
    }
}
