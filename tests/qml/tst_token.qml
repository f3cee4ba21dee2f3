import QtQuick
import QtQuick.Controls
import QtTest
import Kitewave
import KitewaveTest

// The file token on real files: what it shows for one, several and missing
// files, thumbnails, the hint and the outer card, its buttons, and drags with
// the mouse onto drop targets of the files' drag type.
TestCase {
    id: testCase

    name: "FileToken"
    width: 900
    height: 700
    visible: true
    when: windowShown

    readonly property string lri: "\u2066"
    readonly property string pdi: "\u2069"
    property var made: []

    Component {
        id: tokenComponent

        DraggableFileToken {
            width: 520
        }
    }

    // The token in a right-to-left layout.
    Component {
        id: mirroredComponent

        Item {
            property alias token: mirroredToken

            width: 520
            height: 400
            LayoutMirroring.enabled: true
            LayoutMirroring.childrenInherit: true

            DraggableFileToken {
                id: mirroredToken

                width: 520
            }
        }
    }

    // A drop target like the device items and the portal dock.
    Component {
        id: targetComponent

        DropArea {
            property var received: null
            property int entered: 0

            keys: ["kitewave/files"]
            width: 200
            height: 120
            onEntered: drag => entered += 1
            onDropped: drop => {
                received = drop.source.dragFiles;
                drop.accept(Qt.CopyAction);
            }
        }
    }

    // A drop target of another kind, which the token's drags must not reach.
    Component {
        id: otherTargetComponent

        DropArea {
            property int entered: 0

            keys: ["text/uri-list"]
            width: 200
            height: 120
            onEntered: drag => entered += 1
        }
    }

    SignalSpy {
        id: movedSpy

        signalName: "dragMoved"
    }
    SignalSpy {
        id: removeSpy

        signalName: "removeFile"
    }
    SignalSpy {
        id: addSpy

        signalName: "addMore"
    }
    SignalSpy {
        id: clearSpy

        signalName: "clearAll"
    }

    function initTestCase() {
        made = SceneStage.makeFiles([
            { name: "photo.png", image: { width: 320, height: 200, color: "#3B82F6" } },
            { name: "report.pdf", size: 2048 },
            { name: "notes.TXT", size: 100 },
            { name: "notes.txt", size: 200 },
            { name: "archive.tar.gz", size: 4096 },
            { name: "README", size: 10 },
            { name: "broken.png", size: 300 },
            { name: "empty.bin", size: 0 }
        ]);
        compare(made.length, 8);
    }

    function path(name) {
        return made.find(p => p.endsWith("/" + name));
    }

    function missing(name) {
        return path("README").replace(/README$/, name);
    }

    function sizeOf(bytes) {
        return lri + FileActions.stripIsolates(FileActions.formatFileSize(bytes)) + pdi;
    }

    function cleanup() {
        movedSpy.clear();
        removeSpy.clear();
        addSpy.clear();
        clearSpy.clear();
        LocaleProvider.setLanguage("en");
    }

    function makeToken(files, extra) {
        const props = Object.assign({ files: files }, extra || {});
        const token = createTemporaryObject(tokenComponent, testCase, props);
        verify(token);
        movedSpy.target = token;
        removeSpy.target = token;
        addSpy.target = token;
        clearSpy.target = token;
        // Laid out, as on screen before a pointer can reach it.
        waitForRendering(token);
        return token;
    }

    function find(item, name) {
        const found = findChild(item, name);
        verify(found, name);
        return found;
    }

    function listCard(token, index) {
        const list = find(token, "fileList");
        list.forceLayout();
        const card = list.itemAtIndex(index);
        verify(card, "card " + index);
        return card;
    }

    function test_noFilesTakesNoSpace() {
        const token = makeToken([]);
        compare(token.visible, false);
        compare(token.implicitHeight, 0);
        compare(token.implicitWidth, 0);
    }

    function test_oneFile() {
        const token = makeToken([path("report.pdf")]);
        compare(token.visible, true);
        verify(token.implicitHeight > 0);
        compare(find(token, "dragAllPill").visible, false);
        compare(find(token, "fileList").visible, false);
        const header = find(token, "singleHeader");
        compare(header.visible, true);
        compare(header.text, "1 file \u2022 " + sizeOf(2048));
        const card = find(token, "singleCard");
        compare(card.visible, true);
        compare(card.width, find(token, "tokenPanel").width - 2 * 14);
        compare(find(card, "secondaryText").text, sizeOf(2048) + " \u2022 PDF");
        compare(find(token, "hintText").text, "Drag card to nearby device or edge to send");
    }

    function test_severalFiles() {
        const files = [path("report.pdf"), path("notes.txt"), path("archive.tar.gz")];
        const token = makeToken(files);
        compare(find(token, "singleHeader").visible, false);
        compare(find(token, "singleCard").visible, false);
        compare(find(token, "dragAllPill").visible, true);
        compare(find(token, "dragAllText").text, "DRAG ALL (3)");
        compare(find(token, "dragAllSize").text, "\u2022 " + sizeOf(2048 + 200 + 4096));
        const list = find(token, "fileList");
        compare(list.visible, true);
        compare(list.height, 146);
        compare(list.count, 3);
        compare(list.spacing, 10);
        for (let i = 0; i < 3; ++i) {
            const card = listCard(token, i);
            compare(card.width, 156);
            compare(card.path, files[i]);
            // Cards follow the picking order, 10 pixels apart.
            compare(card.x, i * (156 + 10));
        }
        compare(find(listCard(token, 0), "secondaryText").text, sizeOf(2048));
        compare(find(token, "hintText").text, "Drop file per file or drag header to send all");
        verify(find(token, "tokenPanel").width <= 520);
    }

    function test_tokenIsAtMost520Wide() {
        const token = makeToken([path("report.pdf"), path("README")]);
        token.width = 800;
        compare(find(token, "tokenPanel").width, 520);
        token.width = 300;
        compare(find(token, "tokenPanel").width, 300);
    }

    function test_missingFile() {
        const gone = missing("gone.pdf");
        verify(!FileActions.exists(gone));
        const token = makeToken([path("report.pdf"), gone]);
        // Left out of the total.
        compare(find(token, "dragAllSize").text, "\u2022 " + sizeOf(2048));
        // Its card shows the type instead of a size.
        compare(find(listCard(token, 1), "secondaryText").text, "PDF");
    }

    function test_onlyMissingFiles() {
        const one = makeToken([missing("gone.pdf")]);
        compare(find(one, "singleHeader").text, "1 file");
        compare(find(find(one, "singleCard"), "secondaryText").text, "PDF");
        const two = makeToken([missing("gone.pdf"), missing("gone.png")]);
        compare(find(two, "dragAllSize").text, "");
        compare(find(two, "dragAllSize").visible, false);
    }

    function test_emptyFileHasASizeButNoTotal() {
        const token = makeToken([path("empty.bin")]);
        compare(find(token, "singleHeader").text, "1 file");
        compare(find(find(token, "singleCard"), "secondaryText").text, sizeOf(0) + " \u2022 BIN");
    }

    function test_badgesOfCards_data() {
        return [
            { tag: "notes.TXT", name: "notes.TXT", kind: "document", secondary: () => sizeOf(100) + " \u2022 TXT" },
            { tag: "notes.txt", name: "notes.txt", kind: "document", secondary: () => sizeOf(200) + " \u2022 TXT" },
            { tag: "archive.tar.gz", name: "archive.tar.gz", kind: "archive", secondary: () => sizeOf(4096) + " \u2022 GZ" },
            { tag: "README", name: "README", kind: "file", secondary: () => sizeOf(10) }
        ];
    }

    function test_badgesOfCards(data) {
        const token = makeToken([path(data.name)]);
        const card = find(token, "singleCard");
        const image = find(card, "leadingImage");
        compare(image.badge.kind, data.kind);
        compare(image.showsThumbnail, false);
        compare(find(image, "typeBadge").visible, true);
        compare(image.width, 42);
        compare(find(card, "secondaryText").text, data.secondary());
    }

    function test_thumbnail() {
        const token = makeToken([path("photo.png"), path("report.pdf")]);
        const image = find(listCard(token, 0), "leadingImage");
        compare(image.width, 30);
        tryCompare(image, "showsThumbnail", true, 5000);
        const thumbnail = find(image, "thumbnail");
        compare(thumbnail.asynchronous, true);
        compare(thumbnail.fillMode, Image.PreserveAspectCrop);
        compare(thumbnail.sourceSize.width, 100);
        compare(thumbnail.sourceSize.height, 100);
        compare(find(image, "typeBadge").visible, false);
    }

    function test_undecodablePictureShowsTheBadge() {
        const token = makeToken([path("broken.png")]);
        const image = find(find(token, "singleCard"), "leadingImage");
        const thumbnail = find(image, "thumbnail");
        tryCompare(thumbnail, "status", Image.Error, 5000);
        compare(image.showsThumbnail, false);
        compare(find(image, "typeBadge").visible, true);
        compare(image.badge.kind, "picture");
    }

    function test_missingPictureHasNoThumbnail() {
        const token = makeToken([missing("gone.png")]);
        const image = find(find(token, "singleCard"), "leadingImage");
        compare(image.wantsThumbnail, false);
        compare(String(find(image, "thumbnail").source), "");
        compare(find(image, "typeBadge").visible, true);
    }

    function test_hintAndOuterCard_data() {
        return [
            { tag: "staged wins over the hand", staged: true, hand: true, cyan: true, border: "#00B8D9", width: 2.8,
              scale: 0.92, text: "\u2728 Grabbed! Move to the other device and open your hand to drop" },
            { tag: "hand", staged: false, hand: true, cyan: true, border: "#C700B8D9", width: 2.0, scale: 1,
              text: "\u270B Hand detected \u2014 close fingers to grab" },
            { tag: "rest", staged: false, hand: false, cyan: false, border: "#1A1917", width: 2.0, scale: 1,
              text: "Drop file per file or drag header to send all" }
        ];
    }

    function test_hintAndOuterCard(data) {
        const token = makeToken([path("report.pdf"), path("README")]);
        token.isAirGrabStaged = data.staged;
        token.isHandVisible = data.hand;
        const hint = find(token, "hintText");
        compare(hint.text, data.text);
        compare(hint.font.bold, data.cyan);
        verify(Qt.colorEqual(hint.color, data.cyan ? "#00B8D9" : AppColors.textSecondary), String(hint.color));
        const panel = find(token, "tokenPanel");
        // Border and scale ease to the state's values.
        tryVerify(() => Qt.colorEqual(panel.borderColor, data.border), 1000, "border " + panel.borderColor);
        tryCompare(panel, "borderWidth", data.width, 1000);
        tryCompare(panel.parent, "scale", data.scale, 1000);
    }

    function test_buttons() {
        const files = [path("report.pdf"), path("README")];
        const token = makeToken(files);
        mouseClick(find(token, "addButton"));
        compare(addSpy.count, 1);
        mouseClick(find(token, "clearAllButton"));
        compare(clearSpy.count, 1);
        const close = findChild(listCard(token, 1), "removeButton");
        verify(close);
        mouseClick(close);
        compare(removeSpy.count, 1);
        compare(removeSpy.signalArguments[0][0], files[1]);
        compare(find(token, "addButton").Accessible.name, "ADD");
    }

    // Drags the item from its centre to the scene point (x, y) in `steps`
    // moves, checking each step with `during`, and releases it there.
    function dragTo(item, x, y, steps, during) {
        const start = item.mapToItem(null, item.width / 2, item.height / 2);
        mousePress(item, item.width / 2, item.height / 2);
        for (let i = 1; i <= steps; ++i) {
            const sx = start.x + (x - start.x) * i / steps;
            const sy = start.y + (y - start.y) * i / steps;
            const local = item.mapFromItem(null, sx, sy);
            mouseMove(item, local.x, local.y);
            // Drop targets hear of a move once the event loop runs.
            wait(0);
            if (during)
                during(i, sx, sy);
        }
        const end = item.mapFromItem(null, x, y);
        mouseRelease(item, end.x, end.y);
    }

    function test_dragOneCardOntoATarget() {
        const files = [path("report.pdf"), path("notes.txt"), path("README")];
        const token = makeToken(files);
        const target = createTemporaryObject(targetComponent, testCase, { x: 600, y: 400 });
        const card = listCard(token, 1);
        const feedback = find(token, "dragFeedback");
        let sawDragLook = false;
        const steps = 12;
        dragTo(card, 700, 460, steps, (i, sx, sy) => {
            if (!token.draggingFilePath)
                return;
            compare(token.draggingFilePath, files[1]);
            // The card keeps its place, faded, with the accent outline.
            compare(card.opacity, 0.35);
            const face = find(card, "cardFace");
            verify(Qt.colorEqual(face.border.color, "#2B50EC"));
            compare(face.border.width, 1.8);
            // The feedback follows the pointer.
            compare(feedback.visible, true);
            const at = feedback.mapToItem(null, 0, 0);
            fuzzyCompare(at.x, sx, 1);
            fuzzyCompare(at.y, sy, 1);
            compare(find(feedback, "feedbackTitle").text, "notes.txt");
            compare(find(feedback, "feedbackSubtitle").text, "Drop on device or portal");
            compare(find(feedback, "feedbackCard").width, 250);
            sawDragLook = true;
        });
        verify(sawDragLook);
        compare(target.received, [files[1]]);
        // Every move once the drag began, with the scene position and the name.
        verify(movedSpy.count >= steps - 3, "moves reported: " + movedSpy.count);
        for (let i = 0; i < movedSpy.count; ++i)
            compare(movedSpy.signalArguments[i][1], "notes.txt");
        const last = movedSpy.signalArguments[movedSpy.count - 1][0];
        fuzzyCompare(last.x, 700, 1);
        fuzzyCompare(last.y, 460, 1);
        // Released: back to rest.
        compare(token.draggingFilePath, "");
        compare(card.opacity, 1);
        compare(feedback.visible, false);
    }

    function test_dragTheSingleCard() {
        const token = makeToken([path("report.pdf")]);
        const target = createTemporaryObject(targetComponent, testCase, { x: 100, y: 450 });
        dragTo(find(token, "singleCard"), 150, 500, 8);
        compare(target.received, [path("report.pdf")]);
        verify(movedSpy.count > 0);
        compare(movedSpy.signalArguments[0][1], "report.pdf");
    }

    function test_dragAllFiles() {
        LocaleProvider.setLanguage("ar");
        const files = [path("report.pdf"), path("notes.txt"), path("README")];
        const token = makeToken(files);
        const target = createTemporaryObject(targetComponent, testCase, { x: 600, y: 400 });
        const pill = find(token, "dragAllPill");
        const feedback = find(token, "dragFeedback");
        let sawDragLook = false;
        dragTo(pill, 650, 450, 10, () => {
            if (!token.isDraggingAll)
                return;
            compare(pill.opacity, 0.4);
            compare(pill.strong, true);
            compare(token.outerState.name, "draggingAll");
            compare(find(feedback, "feedbackCard").width, 270);
            compare(find(feedback, "feedbackTitle").text, "Sending all 3 files");
            compare(find(feedback, "feedbackSubtitle").text, sizeOf(2048 + 200 + 10) + " \u2022 Drop to send");
            sawDragLook = true;
        });
        verify(sawDragLook);
        compare(target.received, files);
        verify(movedSpy.count > 0);
        // The localized plural text for the count.
        const plural = LocaleProvider.plural("homeFilesCount", 3);
        verify(plural !== "3 files", plural);
        for (let i = 0; i < movedSpy.count; ++i)
            compare(movedSpy.signalArguments[i][1], plural);
        compare(token.isDraggingAll, false);
        compare(pill.opacity, 1);
    }

    function test_cardDragsSidewaysInsideTheList() {
        const files = [path("report.pdf"), path("notes.txt"), path("README"), path("notes.TXT")];
        const token = makeToken(files);
        const list = find(token, "fileList");
        const target = createTemporaryObject(targetComponent, testCase, { x: 700, y: 0, height: 700 });
        const card = listCard(token, 0);
        const start = card.mapToItem(null, card.width / 2, card.height / 2);
        dragTo(card, 750, start.y, 10);
        compare(list.contentX, list.originX);
        compare(target.received, [files[0]]);
    }

    function test_dropElsewhere() {
        const files = [path("report.pdf"), path("README")];
        const token = makeToken(files);
        const other = createTemporaryObject(otherTargetComponent, testCase, { x: 600, y: 400 });
        const target = createTemporaryObject(targetComponent, testCase, { x: 600, y: 100 });
        dragTo(listCard(token, 0), 650, 450, 8);
        compare(other.entered, 0);
        compare(target.received, null);
        verify(movedSpy.count > 0);
        compare(token.draggingFilePath, "");
        compare(find(token, "dragFeedback").visible, false);
    }

    function test_dragAcrossATargetWithoutDropping() {
        const files = [path("report.pdf"), path("README")];
        const token = makeToken(files);
        const target = createTemporaryObject(targetComponent, testCase, { x: 600, y: 300 });
        const card = listCard(token, 0);
        const start = card.mapToItem(null, card.width / 2, card.height / 2);
        mousePress(card, card.width / 2, card.height / 2);
        const points = [[start.x + 30, start.y + 30], [650, 350], [660, 360], [850, 650]];
        for (const p of points) {
            const local = card.mapFromItem(null, p[0], p[1]);
            mouseMove(card, local.x, local.y);
            wait(0);
        }
        compare(target.entered, 1);
        const end = card.mapFromItem(null, 850, 650);
        mouseRelease(card, end.x, end.y);
        compare(target.received, null);
    }
    function test_newFilesDuringADragEndIt() {
        const files = [path("report.pdf"), path("README")];
        const token = makeToken(files);
        const target = createTemporaryObject(targetComponent, testCase, { x: 600, y: 300 });
        const card = listCard(token, 0);
        const start = card.mapToItem(null, card.width / 2, card.height / 2);
        mousePress(card, card.width / 2, card.height / 2);
        for (const p of [[start.x + 20, start.y + 20], [start.x + 60, start.y + 60], [650, 350]]) {
            const local = card.mapFromItem(null, p[0], p[1]);
            mouseMove(card, local.x, local.y);
            wait(0);
        }
        compare(token.draggingFilePath, files[0]);
        token.files = [files[1]];
        compare(token.draggingFilePath, "");
        compare(find(token, "dragFeedback").visible, false);
        mouseRelease(testCase, 650, 350);
        compare(target.received, null);
    }
    // The feedback hangs outside the token, above the window, and still
    // follows the token's direction: the badge on the right in a mirrored
    // layout.
    function test_feedbackFollowsTheDirection() {
        const holder = createTemporaryObject(mirroredComponent, testCase, {});
        const token = holder.token;
        token.files = [path("report.pdf"), path("README")];
        // Laid out, as on screen before a pointer can reach it.
        waitForRendering(holder);
        const target = createTemporaryObject(targetComponent, testCase, { x: 600, y: 400 });
        const list = find(token, "fileList");
        list.forceLayout();
        const card = list.itemAtIndex(0);
        const feedback = find(token, "dragFeedback");
        let checked = false;
        dragTo(card, 650, 450, 8, () => {
            if (!feedback.visible || checked)
                return;
            const title = find(feedback, "feedbackTitle");
            const card = find(feedback, "feedbackCard");
            const badge = find(feedback, "feedbackBadge");
            // Laid out on the next frame.
            tryVerify(() => badge.mapToItem(card, 0, 0).x > card.width / 2, 1000,
                      "badge at " + badge.mapToItem(card, 0, 0).x);
            compare(feedback.LayoutMirroring.enabled, true);
            compare(title.effectiveHorizontalAlignment, Text.AlignRight);
            checked = true;
        });
        verify(checked);
        compare(target.received, [path("report.pdf")]);
    }
    // The cards keep the mouse for dragging; the wheel scrolls the list,
    // within its ends.
    function test_wheelScrollsTheList() {
        const files = [path("report.pdf"), path("notes.txt"), path("README"), path("notes.TXT"),
                       path("archive.tar.gz")];
        const token = makeToken(files);
        const list = find(token, "fileList");
        verify(list.contentWidth > list.width);
        compare(list.contentX, list.originX);
        mouseWheel(list, 50, 50, 0, -120);
        verify(list.contentX > list.originX, "contentX " + list.contentX);
        for (let i = 0; i < 20; ++i)
            mouseWheel(list, 50, 50, 0, -120);
        const end = list.originX + list.contentWidth + list.rightMargin - list.width;
        fuzzyCompare(list.contentX, end, 0.5);
        for (let i = 0; i < 20; ++i)
            mouseWheel(list, 50, 50, 0, 120);
        compare(list.contentX, list.originX);
    }
}
