import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// What the download folder holds: search, open, show in the folder and delete
// the received files. The folder is listed when the screen opens and again on
// refresh and after a deletion. Pictures open in the viewer, anything else in
// its default application. Space opens the first file shown, Escape closes.
Page {
    id: screen

    property var router: null
    property string route: ""

    // The companion reader app (always absent on a desktop), asked on opening
    // and after each deletion.
    property bool leafmoorInstalled: false
    // The companion banner was closed on this visit.
    property bool bannerDismissed: false

    readonly property alias files: fileModel
    readonly property bool bannerShown: ReceivedLogic.bannerVisible(leafmoorInstalled, bannerDismissed,
                                                                    fileModel.hasDocument)
    readonly property string countLine: ReceivedLogic.headerText(FileTokenLogic.filesCountText(fileModel.totalCount),
                                                                 fileModel.formattedTotalSize)

    // Told after an item was handed to the viewer or its default application.
    signal opened(var item)

    // Gives the keyboard to the screen itself (not to its search field), so
    // that Space and Escape act on it.
    function takeFocus() {
        keyTarget.forceActiveFocus();
    }

    function close() {
        if (screen.router)
            screen.router.pop();
    }

    function reload() {
        fileModel.reload();
    }

    function askLeafmoor() {
        EcosystemService.isLeafmoorInstalled().then(installed => screen.leafmoorInstalled = installed);
    }

    function openItem(item) {
        if (!item || !item.path)
            return;
        if (ReceivedLogic.opensInViewer(item)) {
            viewerLoader.active = true;
            viewerLoader.item.show(item, {});
        } else {
            FileActions.openFile(item.path);
        }
        screen.opened(item);
    }

    function openFirst() {
        const row = ReceivedLogic.spaceRow(fileModel.count);
        if (row >= 0)
            screen.openItem(fileModel.itemAt(row));
    }

    function deleteFile(item) {
        deleteDialog.ask(item);
    }

    function _deleteConfirmed(item) {
        fileModel.remove(item.path).then(error => {
            // The screen may have closed meanwhile.
            if (!screen || !fileModel)
                return;
            if (error !== "") {
                messageBar.show(ReceivedLogic.deleteErrorText(error), {color: AppColors.danger});
                return;
            }
            screen.reload();
            screen.askLeafmoor();
        });
    }

    title: LocaleProvider.texts.receivedTitle || "Received Files"
    Accessible.name: title
    background: AmbientBackground {}
    focus: true

    Keys.onSpacePressed: screen.openFirst()
    Keys.onEscapePressed: screen.close()

    StackView.onActivated: screen.takeFocus()
    Component.onCompleted: {
        screen.takeFocus();
        screen.reload();
        screen.askLeafmoor();
    }

    // Holds the focus when no control has it; its keys go on to the screen.
    Item {
        id: keyTarget

        objectName: "keyTarget"
        focus: true
    }

    ReceivedFilesModel {
        id: fileModel

        query: searchField.text
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.topMargin: 16
        spacing: 0

        ReceivedHeader {
            Layout.fillWidth: true
            countLine: screen.countLine
            onBackRequested: screen.close()
            onOpenFolderRequested: FileActions.openFolder("")
            onRefreshRequested: screen.reload()
        }

        ReceivedSearchField {
            id: searchField

            objectName: "searchField"
            Layout.fillWidth: true
            Layout.topMargin: 16
        }

        CompanionBanner {
            objectName: "companionBanner"
            visible: screen.bannerShown
            Layout.fillWidth: true
            Layout.topMargin: 14
            onGetAppRequested: EcosystemService.openLeafmoorStore()
            onCloseRequested: screen.bannerDismissed = true
        }

        Item {
            id: body

            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 14

            Spinner {
                objectName: "loadingIndicator"
                anchors.centerIn: parent
                implicitWidth: 36
                implicitHeight: 36
                lineWidth: 3
                visible: running
                running: fileModel.loading
            }

            ListView {
                id: list

                objectName: "fileList"
                anchors.fill: parent
                // Room for the cards' outlines and hard shadows.
                topMargin: 2
                leftMargin: 2
                bottomMargin: 16
                visible: !fileModel.loading && fileModel.count > 0
                clip: true
                spacing: 8
                boundsBehavior: Flickable.StopAtBounds
                model: fileModel
                Accessible.role: Accessible.List
                Accessible.name: "Received files"

                ScrollBar.vertical: ScrollBar {}

                delegate: ReceivedFileCard {
                    required property int index

                    width: ListView.view.width - 8
                    // Cards are made again when the rows change.
                    item: fileModel.itemAt(index)
                    onOpenRequested: fileItem => screen.openItem(fileItem)
                    onOpenFolderRequested: path => FileActions.openFolder(path)
                    onDeleteRequested: fileItem => screen.deleteFile(fileItem)
                }
            }

            // Centred in the body; scrolls when the window is too low for it.
            Flickable {
                id: emptyArea

                anchors.fill: parent
                visible: !fileModel.loading && fileModel.count === 0
                clip: true
                contentWidth: width
                contentHeight: Math.max(height, emptyState.height + 24)
                boundsBehavior: Flickable.StopAtBounds
                interactive: contentHeight > height

                ReceivedEmptyState {
                    id: emptyState

                    objectName: "emptyState"
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: Math.max(2, (emptyArea.height - height) / 2 - 24)
                    width: Math.min(580, emptyArea.width - 8)
                    onReadyRequested: screen.close()
                    onOpenFolderRequested: FileActions.openFolder("")
                    onRefreshRequested: screen.reload()
                }
            }
        }
    }

    DeleteFileDialog {
        id: deleteDialog

        objectName: "deleteDialog"
        onConfirmed: fileItem => screen._deleteConfirmed(fileItem)
        onClosed: screen.takeFocus()
    }

    // The viewer is made the first time a picture is opened: most visits
    // never need it, and making it would hold up the screen's first frame.
    Loader {
        id: viewerLoader

        active: false
        sourceComponent: Component {
            MediaViewerModal {
                objectName: "mediaViewer"
                onClosed: screen.takeFocus()
            }
        }
    }

    MessageBar {
        id: messageBar

        objectName: "messageBar"    }
}
