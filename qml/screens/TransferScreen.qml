import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQml.Models
import Kitewave

// The current batch while it runs and after it ends: the progress ring, the
// headline and status line, the counters, one row per file with its own
// actions, and the batch actions. Wide windows (740 px and more) show a
// summary pane beside the files; narrow ones one scrolling column. While the
// screen exists the transfer state knows it is shown, so that no second one
// is pushed.
Page {
    id: screen

    property var router: null
    property string route: ""

    // The batch's first successful end has been reported to the rating service.
    property bool ratingRecorded: false

    // Told after the rating service answered (whether it prompted).
    signal ratingReported(bool prompted)

    readonly property bool wide: width >= 740
    readonly property var currentFile: TransferProvider.currentActiveFile
    // Every file of a batch goes the same way; an incoming record, or one
    // saved here without a source, means a received batch.
    readonly property bool receiving: TransferProvider.isIncomingBatch || currentFile.isIncoming === true
                                      || (!!currentFile.savedPath && !currentFile.filePath)
    readonly property var summary: ({
            count: TransferProvider.batchCount,
            complete: TransferProvider.isBatchComplete,
            paused: TransferProvider.isBatchPaused,
            receiving: screen.receiving,
            completed: TransferProvider.completedBatchCount,
            failed: TransferProvider.failedBatchCount,
            cancelled: TransferProvider.cancelledBatchCount,
            progress: TransferProvider.batchProgress,
            speed: TransferProvider.currentBatchSpeed,
            peerName: TransferProvider.peerName,
            firstName: screen.currentFile.fileName || ""
        })
    readonly property bool empty: summary.count === 0
    readonly property bool complete: summary.complete
    readonly property string totalSize: FileActions.formatFileSize(TransferProvider.totalBatchBytes)
    readonly property alias messageBar: messages
    // Whether late answers (the rating service's) still find the screen.
    readonly property var _life: ({shown: true})

    // --- Actions -----------------------------------------------------------------

    // Ends the batch, stops receiving or searching and goes back to the home
    // screen, telling the screen that opened this one that the user is done.
    function closeAll() {
        TransferProvider.closeSession();
        try {
            DeviceProvider.stopAll();
        } catch (error) {
            console.warn("[TransferScreen] stopAll error: " + error);
        }
        if (!screen.router)
            return;
        screen.router.pop("main_menu");
        screen.router.popUntil("/home");
    }

    // Back one screen; the batch goes on.
    function minimize() {
        if (screen.router)
            screen.router.pop();
    }

    // Opens a file of the batch: with the system's application when `forced`.
    // A picture opens in the viewer, among the batch's other completed files
    // when there are any.
    function openFile(path, forced) {
        if (!path || !FileActions.exists(path)) {
            messages.show(TransferLogic.unavailableFileMessage, {color: AppColors.danger});
            return;
        }
        if (forced || !TransferLogic.isGalleryImage(path)) {
            FileActions.openFile(path);
            return;
        }
        const items = completedItems();
        const index = items.findIndex(item => item.path === path);
        if (items.length < 2 || index < 0)
            mediaViewer.show(FileActions.describeFile(path), {});
        else
            mediaViewer.show(items[index], {items: items, initialIndex: index});
    }

    function openFolder(path) {
        FileActions.openFolder(path);
    }

    // The completed files still on disk, in batch order, as item maps: the
    // size is the record's (the length on disk when the record has none).
    function completedItems() {
        const items = [];
        for (let i = 0; i < batchRows.items.count; ++i) {
            const record = batchRows.items.get(i).model;
            const path = record.savedPath || record.filePath;
            if (record.status !== "completed" || !path || !FileActions.exists(path))
                continue;
            const item = FileActions.describeFile(path);
            if (record.fileSize >= 1) {
                item.size = record.fileSize;
                item.formattedSize = FileActions.formatFileSize(record.fileSize);
            }
            items.push(item);
        }
        return items;
    }

    // The completed files in the viewer, from the first picture (or the
    // first file).
    function openGallery() {
        const items = completedItems();
        if (items.length === 0) {
            messages.show(TransferLogic.unavailableFilesMessage, {color: AppColors.danger});
            return;
        }
        const first = items.findIndex(item => TransferLogic.category(item.name) === "image");
        mediaViewer.show(items[Math.max(0, first)], {items: items, initialIndex: Math.max(0, first)});
    }

    // The folder of the first completed file.
    function openReceivedFolder() {
        for (let i = 0; i < batchRows.items.count; ++i) {
            const record = batchRows.items.get(i).model;
            if (record.status === "completed") {
                openFolder(record.savedPath || record.filePath);
                return;
            }
        }
    }

    // The first successful end of the batch is reported once, after the
    // frame that shows it; the rating service may then ask for the prompt.
    function _reportSuccess() {
        if (screen.ratingRecorded || !screen.complete || screen.summary.completed < 1)
            return;
        screen.ratingRecorded = true;
        const life = screen._life;
        Qt.callLater(() => {
            if (!life.shown)
                return;
            RatingService.recordSuccessfulTransfer().then(prompt => {
                if (!life.shown)
                    return;
                if (prompt)
                    rateDialog.open();
                screen.ratingReported(prompt);
            });
        });
    }

    function _showSelf() {
        if (!TransferProvider.isTransferScreenVisible)
            TransferProvider.isTransferScreenVisible = true;
    }

    title: TransferLogic.title(summary)
    Accessible.name: title
    focus: true
    padding: 0
    background: Rectangle {
        color: AppTheme.pageBackground
    }

    Keys.onEscapePressed: event => {
        if (screen.complete && !screen.empty)
            screen.closeAll();
        else
            event.accepted = false;
    }

    onCompleteChanged: _reportSuccess()
    StackView.onActivated: screen.forceActiveFocus()
    Component.onCompleted: {
        _showSelf();
        _reportSuccess();
        screen.forceActiveFocus();
    }
    Component.onDestruction: {
        _life.shown = false;
        TransferProvider.isTransferScreenVisible = false;
    }

    Connections {
        target: TransferProvider

        function onBatchStatusChanged() {
            screen._showSelf();
            screen._reportSuccess();
        }
    }

    // Reads any row of the batch without making its view (through `items`:
    // without a delegate the model's own count stays 0).
    DelegateModel {
        id: batchRows

        model: TransferProvider.batchModel
    }

    TransferTitleBar {
        id: titleBar

        x: 24
        y: 16
        width: screen.width - 48
        title: screen.title
        closeToolTip: screen.empty ? "Back" : screen.complete ? "Close all & return to main menu"
                                                              : "Minimize to background"
        showsCloseAll: screen.wide && screen.complete && !screen.empty
        onCloseRequested: {
            if (screen.complete && !screen.empty)
                screen.closeAll();
            else
                screen.minimize();
        }
        onCloseAllRequested: screen.closeAll()
    }

    Loader {
        id: body

        anchors.top: titleBar.bottom
        anchors.topMargin: 16
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        sourceComponent: screen.empty ? emptyView : screen.wide ? wideLayout : narrowLayout
    }

    Component {
        id: emptyView

        Item {
            ColumnLayout {
                anchors.centerIn: parent
                anchors.verticalCenterOffset: -40
                width: Math.min(360, parent.width - 48)
                spacing: 20

                MaterialIcon {
                    Layout.alignment: Qt.AlignHCenter
                    name: "swap_vert"
                    size: 56
                    color: AppColors.textSecondary
                }
                StyledLabel {
                    objectName: "emptyText"
                    Layout.fillWidth: true
                    textStyle: AppTheme.title
                    horizontalAlignment: Text.AlignHCenter
                    text: "No active transfers"
                }
                TransferButton {
                    Layout.fillWidth: true
                    filled: true
                    iconName: "home"
                    text: "BACK TO MAIN MENU"
                    onClicked: screen.closeAll()
                }
            }
        }
    }

    // The actions below the summary, or at the bottom of the column.
    Component {
        id: actionsComponent

        TransferActions {
            summary: screen.summary
            paused: TransferProvider.isBatchPaused
            onPauseAllRequested: TransferProvider.togglePauseAll()
            onCancelAllRequested: TransferProvider.cancelAll()
            onMinimizeRequested: screen.minimize()
            onOpenFolderRequested: screen.openReceivedFolder()
            onLibraryRequested: screen.router.push("/received_files")
            onCloseAllRequested: screen.closeAll()
        }
    }

    Component {
        id: fileRowComponent

        TransferFileRow {
            width: ListView.view ? ListView.view.width : 0
            receiving: screen.receiving
            roomForDefaultApp: screen.width >= 430
            onOpenRequested: (path, forced) => screen.openFile(path, forced)
            onFolderRequested: path => screen.openFolder(path)
            onPauseRequested: fileId => TransferProvider.togglePauseFile(fileId)
            onCancelRequested: fileId => TransferProvider.cancelFile(fileId)
        }
    }

    // Wide: the summary and actions on the left, the files on the right.
    Component {
        id: wideLayout

        Item {
            RowLayout {
                x: (parent.width - width) / 2
                width: Math.min(1040, parent.width - 48)
                height: parent.height - 24
                spacing: 24

                Flickable {
                    id: leftPane

                    Layout.preferredWidth: 340
                    Layout.fillHeight: true
                    contentWidth: width
                    contentHeight: Math.max(height, leftColumn.implicitHeight + 8)
                    clip: contentHeight > height
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {
                        policy: leftPane.contentHeight > leftPane.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
                    }

                    ColumnLayout {
                        id: leftColumn

                        width: leftPane.width - 6
                        height: leftPane.contentHeight - 8
                        spacing: 20

                        TransferSummaryCard {
                            Layout.fillWidth: true
                            summary: screen.summary
                            totalSize: screen.totalSize
                        }
                        Item {
                            Layout.fillHeight: true
                        }
                        Loader {
                            Layout.fillWidth: true
                            sourceComponent: actionsComponent
                        }
                    }
                }

                GlassContainer {
                    id: filesPane

                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    padding: 20

                    ColumnLayout {
                        spacing: 14

                        TransferFilesHeader {
                            Layout.fillWidth: true
                            count: screen.summary.count
                            complete: screen.complete
                            showsGallery: TransferLogic.showsGallery(screen.summary)
                            onGalleryRequested: screen.openGallery()
                        }

                        Loader {
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            sourceComponent: TransferLogic.showsSpotlight(screen.summary, true) ? spotlight : fileList
                        }
                    }
                }
            }

            Component {
                id: spotlight

                TransferSpotlight {
                    paneHeight: filesPane.height
                    fileName: screen.currentFile.fileName || ""
                    fileSize: screen.currentFile.fileSize || 0
                    path: screen.currentFile.savedPath || screen.currentFile.filePath || ""
                    onOpenRequested: path => screen.openFile(path, false)
                    onFolderRequested: path => screen.openFolder(path)
                }
            }

            Component {
                id: fileList

                ListView {
                    objectName: "fileList"
                    clip: true
                    spacing: 10
                    model: TransferProvider.batchModel
                    delegate: fileRowComponent
                    boundsBehavior: Flickable.StopAtBounds
                    reuseItems: true
                    Accessible.role: Accessible.List
                    Accessible.name: TransferLogic.filesTitle(count)
                    ScrollBar.vertical: ScrollBar {}
                }
            }
        }
    }

    // Narrow: one scrolling column: the summary card, the files card, the
    // actions. The rows are the list's own, so only those in view are made.
    Component {
        id: narrowLayout

        ListView {
            id: column

            // The column's side margins, and the rows' inset in the files card.
            readonly property real side: Math.max(16, (width - 520) / 2)
            readonly property real cardInset: 16
            readonly property real columnWidth: width - 2 * side

            objectName: "fileList"
            clip: true
            spacing: 10
            model: TransferProvider.batchModel
            boundsBehavior: Flickable.StopAtBounds
            flickableDirection: Flickable.VerticalFlick
            reuseItems: true
            Accessible.role: Accessible.List
            Accessible.name: TransferLogic.filesTitle(count)
            ScrollBar.vertical: ScrollBar {}

            delegate: TransferFileRow {
                width: column.width
                leftInset: column.side + column.cardInset
                rightInset: column.side + column.cardInset
                leftPadding: column.side + column.cardInset
                rightPadding: column.side + column.cardInset
                receiving: screen.receiving
                roomForDefaultApp: screen.width >= 430
                onOpenRequested: (path, forced) => screen.openFile(path, forced)
                onFolderRequested: path => screen.openFolder(path)
                onPauseRequested: fileId => TransferProvider.togglePauseFile(fileId)
                onCancelRequested: fileId => TransferProvider.cancelFile(fileId)
            }

            header: Item {
                readonly property real filesCardTop: summaryCard.height + 20

                width: column.width
                implicitHeight: headerColumn.implicitHeight

                ColumnLayout {
                    id: headerColumn

                    x: column.side
                    width: column.columnWidth
                    spacing: 0

                    TransferSummaryCard {
                        id: summaryCard

                        Layout.fillWidth: true
                        summary: screen.summary
                        totalSize: screen.totalSize
                        ringSize: 136
                        ringIconSize: 26
                        percentSize: 28
                    }
                    TransferFilesHeader {
                        Layout.fillWidth: true
                        Layout.topMargin: 20 + column.cardInset
                        Layout.leftMargin: column.cardInset + 4
                        Layout.rightMargin: column.cardInset + 4
                        Layout.bottomMargin: 14
                        count: screen.summary.count
                        complete: screen.complete
                        showsGallery: TransferLogic.showsGallery(screen.summary)
                        onGalleryRequested: screen.openGallery()
                    }
                }
            }

            footer: Item {
                readonly property real filesCardBottom: column.cardInset

                width: column.width
                implicitHeight: footerColumn.implicitHeight

                ColumnLayout {
                    id: footerColumn

                    x: column.side
                    width: column.columnWidth
                    spacing: 0

                    Loader {
                        Layout.fillWidth: true
                        Layout.topMargin: column.cardInset + 24
                        Layout.bottomMargin: 20
                        sourceComponent: actionsComponent
                    }
                }
            }

            // The files card, behind the rows: from below the summary card to
            // the top of the actions.
            GlassContainer {
                parent: column.contentItem
                z: -1
                x: column.side
                width: column.columnWidth
                y: column.headerItem ? column.headerItem.y + column.headerItem.filesCardTop : 0
                height: column.footerItem ? column.footerItem.y + column.footerItem.filesCardBottom - y : 0
            }
        }
    }

    MediaViewerModal {
        id: mediaViewer

        objectName: "mediaViewer"
        onClosed: screen.forceActiveFocus()
    }

    MessageBar {
        id: messages

        objectName: "messageBar"
    }

    RateUsDialog {
        id: rateDialog

        objectName: "rateDialog"
    }
}
