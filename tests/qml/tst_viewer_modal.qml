import QtQuick
import QtQuick.Controls
import QtTest
import Kitewave
import KitewaveTest

// The media viewer on real files made by the stage: where it starts, the
// keys and buttons that move it, what it shows for one picture, a list, a
// broken picture and a document, the wheel zoom, and the share action.
TestCase {
    id: testCase

    name: "MediaViewerModal"
    width: 1000
    height: 680
    visible: true
    when: windowShown

    // Something bright under the viewer, for the blur to show.
    Rectangle {
        anchors.fill: parent
        color: "#FFD400"
    }

    Rectangle {
        id: leftShade

        width: 150
        height: parent.height
        color: "black"
        visible: false
    }

    Component {
        id: viewerComponent

        MediaViewerModal {}
    }

    SignalSpy {
        id: closedSpy

        signalName: "closed"
    }

    function cleanup() {
        leftShade.visible = false;
        closedSpy.clear();
        closedSpy.target = null;
    }

    // Real pictures named `names` (each a small PNG or JPEG), as item maps.
    function pictures(names) {
        const specs = names.map((name, i) => ({name: "viewer/" + name,
                                               image: {width: 320 + 10 * i, height: 200, color: "#3B5BFE"}}));
        return SceneStage.makeFiles(specs).map(path => FileActions.describeFile(path));
    }

    // A viewer shown with `item` and `options`, once it has opened and taken
    // the keyboard.
    function shown(item, options) {
        const viewer = createTemporaryObject(viewerComponent, testCase);
        verify(viewer);
        closedSpy.target = viewer;
        viewer.show(item, options);
        tryCompare(viewer, "opened", true);
        tryCompare(viewer.contentItem, "activeFocus", true);
        return viewer;
    }

    function allItems(item, out) {
        const found = out || [];
        found.push(item);
        for (let i = 0; i < item.children.length; ++i)
            allItems(item.children[i], found);
        return found;
    }

    // The item named `name` inside the viewer.
    function part(viewer, name) {
        const found = allItems(viewer.contentItem).filter(child => child.objectName === name);
        verify(found.length === 1, "expected one " + name + ", found " + found.length);
        return found[0];
    }

    // Visible on screen: it and every item above it.
    function showing(item) {
        for (let it = item; it; it = it.parent) {
            if (!it.visible)
                return false;
        }
        return true;
    }

    // The button on screen named `name`.
    function buttonNamed(viewer, name) {
        const found = allItems(viewer.contentItem).filter(child => child.Accessible.role === Accessible.Button
                                                          && child.Accessible.name === name && showing(child));
        verify(found.length === 1, "expected one button " + name + ", found " + found.length);
        return found[0];
    }

    function test_startsWithinTheList() {
        const items = pictures(["1.png", "2.png", "3.png", "4.png", "5.png"]);
        const viewer = shown(items[0], {items: items, initialIndex: 9});
        compare(viewer.currentIndex, 4);
        compare(viewer.currentItem.path, items[4].path);
        compare(part(viewer, "viewerName").text, "5.png");
        compare(part(viewer, "viewerCounter").text, "5 / 5");
        verify(showing(part(viewer, "viewerCounter")));
        verify(showing(part(viewer, "viewerPrevious")));
        verify(!showing(part(viewer, "viewerNext")));
        compare(part(viewer, "viewerHint").text, "Pinch or scroll to zoom \u2022 Use arrows to browse");
        verify(showing(part(viewer, "viewerHint")));
        verify(buttonNamed(viewer, "Previous file (Left Arrow)") === part(viewer, "viewerPrevious"));
        compare(part(viewer, "viewerNext").Accessible.name, "Next file (Right Arrow)");
    }

    function test_emptyListShowsTheItem_data() {
        return [{tag: "empty list", items: []}, {tag: "no list", items: undefined}];
    }

    function test_emptyListShowsTheItem(data) {
        const item = pictures(["alone.jpg"])[0];
        const viewer = shown(item, {items: data.items, initialIndex: 3});
        compare(viewer.count, 1);
        compare(viewer.currentIndex, 0);
        compare(viewer.currentItem.path, item.path);
        compare(part(viewer, "viewerName").text, "alone.jpg");
    }

    function test_arrowKeysStopAtBothEnds() {
        const items = pictures(["a.png", "b.png", "c.png"]);
        const viewer = shown(items[1], {items: items});
        compare(viewer.currentIndex, 0);
        compare(part(viewer, "viewerCounter").text, "1 / 3");
        verify(!showing(part(viewer, "viewerPrevious")));
        verify(showing(part(viewer, "viewerNext")));

        keyClick(Qt.Key_Left);
        compare(viewer.currentIndex, 0);
        keyClick(Qt.Key_Right);
        compare(viewer.currentIndex, 1);
        compare(part(viewer, "viewerName").text, "b.png");
        compare(part(viewer, "viewerCounter").text, "2 / 3");
        verify(showing(part(viewer, "viewerPrevious")));
        verify(showing(part(viewer, "viewerNext")));
        keyClick(Qt.Key_Right);
        compare(viewer.currentIndex, 2);
        keyClick(Qt.Key_Right);
        compare(viewer.currentIndex, 2);
        compare(part(viewer, "viewerName").text, "c.png");
        verify(!showing(part(viewer, "viewerNext")));
        keyClick(Qt.Key_Left);
        compare(viewer.currentIndex, 1);
        compare(viewer.opened, true);
    }

    function test_edgeButtonsMove() {
        const items = pictures(["left.png", "right.png"]);
        const viewer = shown(items[0], {items: items});
        mouseClick(part(viewer, "viewerNext"));
        compare(viewer.currentIndex, 1);
        verify(!showing(part(viewer, "viewerNext")));
        mouseClick(part(viewer, "viewerPrevious"));
        compare(viewer.currentIndex, 0);
        verify(!showing(part(viewer, "viewerPrevious")));
        // The keys still reach the viewer after a button took the focus.
        keyClick(Qt.Key_Right);
        compare(viewer.currentIndex, 1);
    }

    function test_singlePicture() {
        const item = pictures(["single.png"])[0];
        const viewer = shown(item, {});
        verify(!showing(part(viewer, "viewerCounter")));
        verify(!showing(part(viewer, "viewerPrevious")));
        verify(!showing(part(viewer, "viewerNext")));
        verify(!showing(part(viewer, "viewerShare")));
        compare(part(viewer, "viewerHint").text, "Pinch or scroll to zoom");
        compare(part(viewer, "viewerSize").text, item.formattedSize);
        // The bar's buttons by their names.
        verify(showing(buttonNamed(viewer, "Close (Esc)")));
        verify(showing(buttonNamed(viewer, "Show in Folder")));
        verify(showing(buttonNamed(viewer, "Open with default app")));
        verify(!showing(part(viewer, "viewerPreviewCard")));
        tryCompare(part(viewer, "viewerImage"), "status", Image.Ready);
        verify(!showing(part(viewer, "viewerBrokenImage")));
    }

    function test_pictureDecodedToTheWindow() {
        const path = SceneStage.makeFiles([{name: "viewer/large.png",
                                            image: {width: 3000, height: 1500, color: "#E8875A"}}])[0];
        const viewer = shown(FileActions.describeFile(path), {});
        const image = part(viewer, "viewerImage");
        verify(image.asynchronous);
        tryCompare(image, "status", Image.Ready);
        // Decoded no larger than the window's pixels, the proportions kept.
        const ratio = testCase.Screen.devicePixelRatio;
        verify(ratio >= 1);
        verify(image.implicitWidth <= Math.ceil(testCase.width * ratio), image.implicitWidth);
        compare(image.implicitWidth, 2 * image.implicitHeight);
        // Fitted whole to the window.
        fuzzyCompare(image.paintedWidth, testCase.width, 1);
    }

    function test_wheelZoomIsBoundedAndResetOnMoving() {
        const items = pictures(["zoom1.png", "zoom2.png"]);
        const viewer = shown(items[0], {items: items});
        const view = part(viewer, "viewerImageView");
        tryCompare(part(viewer, "viewerImage"), "status", Image.Ready);
        compare(view.zoom, 1);

        mouseWheel(view, view.width / 2, view.height / 2, 0, 120);
        fuzzyCompare(view.zoom, 1.2, 1e-6);
        for (let i = 0; i < 20; ++i)
            mouseWheel(view, view.width / 2 + 100, view.height / 2 + 50, 0, 120);
        compare(view.zoom, 5);
        // Zoomed about the pointer: the picture moved, within its bounds.
        verify(view.panX < 0 && view.panX >= -view.limitX, view.panX);
        for (let j = 0; j < 30; ++j)
            mouseWheel(view, view.width / 2, view.height / 2, 0, -120);
        compare(view.zoom, 0.5);
        compare(view.panX, 0);
        compare(view.panY, 0);

        for (let k = 0; k < 10; ++k)
            mouseWheel(view, view.width / 4, view.height / 4, 0, 120);
        verify(view.zoom > 2, view.zoom);
        verify(view.panX > 0 && view.panY > 0);
        keyClick(Qt.Key_Right);
        compare(viewer.currentIndex, 1);
        compare(view.zoom, 1);
        compare(view.panX, 0);
        compare(view.panY, 0);
    }

    function test_dragMovesOnlyAZoomedPicture() {
        const item = pictures(["drag.png"])[0];
        const viewer = shown(item, {});
        const view = part(viewer, "viewerImageView");
        tryCompare(part(viewer, "viewerImage"), "status", Image.Ready);
        mouseDrag(view, view.width / 2, view.height / 2, 120, 60);
        compare(view.panX, 0);
        compare(view.panY, 0);

        for (let i = 0; i < 8; ++i)
            mouseWheel(view, view.width / 2, view.height / 2, 0, 120);
        verify(view.zoom > 4);
        mouseDrag(view, view.width / 2, view.height / 2, 120, 60);
        verify(view.panX > 50 && view.panX <= view.limitX, view.panX);
        verify(view.panY > 20 && view.panY <= view.limitY, view.panY);
    }

    function test_brokenPicture() {
        const path = SceneStage.makeFiles([{name: "viewer/not a picture.png", size: 700}])[0];
        const item = FileActions.describeFile(path);
        verify(item.isImage);
        const viewer = shown(item, {});
        tryCompare(part(viewer, "viewerImage"), "status", Image.Error);
        verify(showing(part(viewer, "viewerBrokenImage")));
        const text = part(viewer, "viewerBrokenText");
        compare(text.text, "Could not load image preview");
        verify(text instanceof Label);
        verify(!showing(part(viewer, "viewerPreviewCard")));
        // Still a picture: its hint stays.
        compare(part(viewer, "viewerHint").text, "Pinch or scroll to zoom");
    }

    function test_documentCard() {
        const path = SceneStage.makeFiles([{name: "viewer/Quarterly report.pdf", size: 1258291}])[0];
        const pictureList = pictures(["before.png"]);
        const items = [pictureList[0], FileActions.describeFile(path)];
        const viewer = shown(items[1], {items: items, initialIndex: 1});
        const card = part(viewer, "viewerPreviewCard");
        verify(showing(card));
        verify(!showing(part(viewer, "viewerImageView")));
        compare(part(viewer, "viewerPreviewName").text, "Quarterly report.pdf");
        compare(FileActions.stripIsolates(part(viewer, "viewerPreviewType").text), "PDF \u2022 1.2 MB");
        compare(part(viewer, "viewerPreviewIcon").name, "description");
        verify(showing(buttonNamed(viewer, "Open with System App")));
        // Two "Show in Folder": the bar's and the card's.
        verify(allItems(viewer.contentItem).filter(child => child.Accessible.role === Accessible.Button
                                                   && child.Accessible.name === "Show in Folder"
                                                   && showing(child)).length === 2);
        verify(!showing(part(viewer, "viewerHint").parent));
        keyClick(Qt.Key_Left);
        compare(viewer.currentIndex, 0);
        verify(!showing(card));
        verify(showing(part(viewer, "viewerImageView")));
    }

    function test_shareClosesThenRuns() {
        const items = pictures(["share1.png", "share2.png"]);
        const calls = [];
        const viewer = shown(items[0], {items: items, onShare: item => calls.push({open: viewer.visible,
                                                                                  closedSignals: closedSpy.count,
                                                                                  path: item.path})});
        // Told of the close before the share runs.
        viewer.closed.connect(() => calls.push("closed"));
        const share = part(viewer, "viewerShare");
        verify(showing(share));
        verify(buttonNamed(viewer, "Share via Kitewave") === share);
        // The picture on screen is the one shared.
        keyClick(Qt.Key_Right);
        mouseClick(share);
        tryVerify(() => calls.length === 2);
        compare(calls[0], "closed");
        compare(calls[1].open, false);
        compare(calls[1].closedSignals, 1);
        compare(calls[1].path, items[1].path);
        compare(closedSpy.count, 1);
        // Once.
        wait(50);
        compare(calls.length, 2);
    }

    function test_escapeCloses() {
        const viewer = shown(pictures(["esc.png"])[0], {});
        keyClick(Qt.Key_Escape);
        tryCompare(closedSpy, "count", 1);
        compare(viewer.visible, false);
    }

    function test_closeButtonCloses() {
        let shared = 0;
        const viewer = shown(pictures(["close.png"])[0], {onShare: () => shared += 1});
        mouseClick(buttonNamed(viewer, "Close (Esc)"));
        tryCompare(closedSpy, "count", 1);
        compare(viewer.visible, false);
        // Closing is not sharing.
        compare(shared, 0);
    }

    // The window under the viewer: blurred, then darkened by the veil and the
    // dim layer.
    function test_backdrop() {
        // A sharp edge: black left of x = 150, yellow right of it.
        leftShade.visible = true;
        const document = SceneStage.makeFiles([{name: "viewer/veil.pdf", size: 10}])[0];
        const viewer = shown(FileActions.describeFile(document), {});
        const overlay = testCase.Overlay.overlay;
        const layers = allItems(overlay);
        const veil = layers.filter(child => child.objectName === "viewerVeil")[0];
        const blur = layers.filter(child => child.objectName === "viewerBlur")[0];
        verify(veil && blur);
        fuzzyCompare(veil.color.a, 0.85, 0.01);
        compare(veil.width, testCase.width);
        compare(veil.height, testCase.height);
        verify(blur.visible);
        verify(blur.sourceItem !== null);
        compare(blur.width, testCase.width);
        verify(blur.textureSize.width > 0 && blur.textureSize.width <= testCase.width / 16);

        // Below the preview card, away from the bar and the buttons.
        const y = testCase.height - 40;
        const shot = grabImage(testCase.Window.window.contentItem);
        const far = shot.pixel(20, y);
        const nearEdge = shot.pixel(142, y);
        const bright = shot.pixel(600, y);
        // The yellow shows only darkly through (channels from 0 to 1).
        verify(bright.r > 0.05 && bright.r < 0.25, bright);
        // The edge is blurred: yellow bleeds into the black beside it, not far.
        verify(nearEdge.r > far.r + 0.02, nearEdge + " beside " + far);
        verify(nearEdge.r < bright.r, nearEdge + " against " + bright);
        verify(far.r < 0.02, far);
    }
}
