import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Kitewave

// The main screen. At rest (ready) it offers SEND and RECEIVE and the recent
// files; busy (receiving or searching) it shows the radar, the picked files
// and the discovered devices. It takes files dropped from the desktop, sends
// the picked files to a device (checking first that the device answers), and
// reaches devices discovery missed through a QR code or a typed address.
Page {
    id: screen

    property var router: null
    property string route: ""

    // The files picked for sending (local paths, in picking order).
    property var selectedFiles: []
    // At most 10 recent files, newest first.
    property var recentFiles: []
    property bool isSearchExpanded: false
    property bool isAppInForeground: true

    readonly property bool receiving: DeviceProvider.isAdvertising
    readonly property bool searching: DeviceProvider.isDiscovering
    readonly property bool busy: receiving || searching
    readonly property bool narrow: HomeLogic.isNarrow(width)
    readonly property bool isDragOver: dropLayer.dragOver
    readonly property bool isAirGrabStaged: DeviceProvider.outgoingAirToken !== ""
    // Sends and loads of the recent files this screen started that have not
    // finished yet (the listing runs off the event loop).
    property int pendingTasks: 0
    // Set once the first frame is shown and discovery has been started.
    property bool started: false

    // Tells late continuations whether the screen is still shown: they hold
    // this object, which outlives the screen.
    readonly property var _life: ({ "alive": true })

    objectName: "homeScreen"
    title: "Kitewave"
    focus: true
    Accessible.name: title
    background: AmbientBackground {}

    // The send action: pick files to replace the selection, then search.
    function handleSend() {
        DeviceProvider.boostWarmDiscovery();
        filePicker.appending = false;
        filePicker.open();
    }

    // The add action: pick more files to append to the selection.
    function pickAdditionalFiles() {
        filePicker.appending = true;
        filePicker.open();
    }

    // What the picker returned (URLs or paths; entries without a local path
    // are skipped). Cancelling never gets here.
    function applyPickedFiles(entries, appending) {
        const picked = HomeLogic.localPaths(entries);
        if (appending) {
            screen.selectedFiles = HomeLogic.appendUnseen(screen.selectedFiles, picked);
            return;
        }
        screen.selectedFiles = picked;
        if (picked.length > 0 && !DeviceProvider.isDiscovering)
            DeviceProvider.startActiveDiscovery();
    }

    // Files from outside (a drop, or another start of the program): they
    // replace the selection, and searching starts unless it runs already.
    function replaceSelection(paths) {
        screen.selectedFiles = Array.from(paths);
        if (screen.selectedFiles.length > 0 && !DeviceProvider.isDiscovering)
            DeviceProvider.startActiveDiscovery();
    }

    // Files dropped from the desktop: folders are expanded (off the event
    // loop) into the files they hold. A drop with nothing readable keeps the
    // selection and says why.
    function handleDesktopDrop(urls) {
        const life = screen._life;
        FileActions.expandDrop(urls).then(result => {
            if (!life.alive)
                return;
            const message = HomeLogic.dropMessage(result);
            if (result.files.length === 0) {
                messageBar.show(message, { "color": AppColors.danger });
                return;
            }
            screen.replaceSelection(result.files);
            if (message !== "")
                messageBar.show(message, {});
        });
    }

    // Sends `files` (the selection when none are given) to `device`, a map
    // with the peers model's roles, once it answers.
    function initiateTransfer(device, files) {
        const list = Array.from(files && files.length > 0 ? files : screen.selectedFiles);
        if (list.length === 0 || !device)
            return;
        connectingSheet.openFor(device.name, HomeLogic.needsDirectLink(device));
        const life = screen._life;
        DeviceProvider.requestConnectionAndWait(device.id).then(reached => {
            if (!life.alive)
                return;
            connectingSheet.close();
            screen.continueTransfer(device, list, reached);
        });
    }

    // The rest of a send once the device answered (or did not).
    function continueTransfer(device, files, reached) {
        if (!reached) {
            messageBar.show("Failed to connect. Make sure Wi-Fi is turned ON on both devices.",
                { "color": AppColors.danger, "duration": 4000 });
            return;
        }
        screen.selectedFiles = HomeLogic.without(screen.selectedFiles, files);
        if (!TransferProvider.isTransferScreenVisible && screen.router)
            screen.router.push("/transfer", {}, result => screen.transferClosed(result));
        const life = screen._life;
        screen.pendingTasks += 1;
        TransferProvider.sendFiles(device.id, files).then(() => {
            if (!life.alive)
                return;
            screen.pendingTasks -= 1;
            screen.loadRecentFiles();
        });
    }

    // The transfer screen a send opened was closed with `result`.
    function transferClosed(result) {
        if (!screen._life.alive)
            return;
        screen.loadRecentFiles();
        const next = HomeLogic.afterTransferClosed(result, screen.selectedFiles,
            DeviceProvider.isDiscovering);
        screen.selectedFiles = next.selection;
        if (next.restartSearch)
            DeviceProvider.startActiveDiscovery();
    }

    function loadRecentFiles() {
        const life = screen._life;
        screen.pendingTasks += 1;
        FileActions.loadRecentFiles().then(items => {
            if (!life.alive)
                return;
            screen.pendingTasks -= 1;
            if (items)
                screen.recentFiles = items;
        });
    }

    // Back to ready mode: stop receiving or searching and drop the selection.
    function stopAndClear() {
        DeviceProvider.stopAll();
        screen.selectedFiles = [];
    }

    function goBack() {
        screen.stopAndClear();
        screen.isSearchExpanded = false;
    }

    function clearAllFiles() {
        air.withdraw();
        screen.selectedFiles = [];
    }

    function removeFile(path) {
        screen.selectedFiles = HomeLogic.without(screen.selectedFiles, [path]);
        if (screen.selectedFiles.length === 0 && screen.isAirGrabStaged)
            air.withdraw();
    }

    // A recent file's send button: that file alone, if it still exists.
    function sendRecentFile(path) {
        if (!FileActions.exists(path))
            return;
        screen.selectedFiles = [path];
        DeviceProvider.startActiveDiscovery();
    }

    // A recent file's card: a picture opens in the viewer among the recent
    // files, where sharing sends the picture shown as the send button does;
    // anything else opens in the system's application.
    function openRecentFile(index) {
        const item = screen.recentFiles[index];
        if (!item)
            return;
        if (!item.isImage) {
            FileActions.openFile(item.path);
            return;
        }
        mediaViewer.show(item, {
            items: screen.recentFiles,
            initialIndex: index,
            onShare: shown => screen.sendRecentFile(shown.path)
        });
    }

    function openReceivedFiles() {
        screen.router.push("/received_files", {}, () => screen.loadRecentFiles());
    }

    function openTransferScreen() {
        screen.router.push("/transfer", {}, result => {
            if (!screen._life.alive)
                return;
            screen.loadRecentFiles();
            if (result === true)
                screen.handleSend();
        });
    }

    // Reaches a device through the text of its QR code.
    function handleScanQr() {
        qrScanner.open();
    }

    function connectWithQrText(text) {
        if (!text || text.trim() === "")
            return;
        messageBar.show("Connecting...", { "duration": 2000 });
        const life = screen._life;
        DeviceProvider.connectFromQr(text).then(device => {
            if (!life.alive)
                return;
            if (!device) {
                messageBar.show("Could not reach device. Ensure Wi-Fi is ON (or re-open QR on receiver if your router isolates Ethernet & Wi-Fi).",
                    { "color": AppColors.danger, "duration": 4000 });
            } else if (screen.selectedFiles.length > 0) {
                screen.initiateTransfer(device, screen.selectedFiles);
            } else {
                messageBar.show("Connected to " + device.name + "! Choose files to send.",
                    { "color": AppColors.success });
                screen.handleSend();
            }
        });
    }

    function connectToAddress(address) {
        const life = screen._life;
        DeviceProvider.connectByIp(address).then(reached => {
            if (life.alive && !reached)
                messageBar.show("Could not reach device at " + address, { "color": AppColors.danger });
        });
    }

    function handleKey(event) {
        const command = event.modifiers & (Qt.ControlModifier | Qt.MetaModifier);
        if (event.key === Qt.Key_O && command) {
            event.accepted = true;
            screen.handleSend();
        } else if (event.key === Qt.Key_Escape
                   && HomeLogic.escapeStops(DeviceProvider.isAdvertising, DeviceProvider.isDiscovering)) {
            event.accepted = true;
            screen.stopAndClear();
        }
    }

    Keys.onPressed: event => screen.handleKey(event)

    StackView.onActivated: screen.forceActiveFocus()

    Component.onCompleted: {
        if (LaunchFiles.files.length > 0)
            screen.selectedFiles = Array.from(LaunchFiles.files);
        screen.loadRecentFiles();
    }
    Component.onDestruction: screen._life.alive = false

    // After the first frame: search for the launch files, or start the
    // background search.
    Connections {
        target: screen.Window.window
        enabled: !screen.started

        function onFrameSwapped() {
            screen.started = true;
            if (screen.selectedFiles.length > 0 && !DeviceProvider.isDiscovering)
                DeviceProvider.startActiveDiscovery();
            else
                DeviceProvider.initWarmDiscovery();
        }
    }

    Connections {
        target: LaunchFiles

        function onHandedOver(files) {
            screen.replaceSelection(files);
        }
    }

    Connections {
        target: Qt.application

        function onStateChanged() {
            const state = Qt.application.state;
            DeviceProvider.onAppLifecycleChanged(state);
            screen.isAppInForeground = state === Qt.ApplicationActive;
            if (screen.isAppInForeground) {
                air.isAirTrackingUnavailable = false;
                screen.loadRecentFiles();
                air.syncBackgroundAirTracking();
            } else {
                air.stopBackgroundAirTracking();
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Flickable {
            objectName: "homeScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: content.implicitHeight + 32
            boundsBehavior: Flickable.DragAndOvershootBounds
            clip: true

            ColumnLayout {
                id: content

                x: (parent.width - width) / 2
                y: 16
                width: Math.min(600, screen.width - 48)
                spacing: 16

                HomeHeader {
                    objectName: "homeHeader"
                    Layout.fillWidth: true
                    busy: screen.busy
                    narrow: screen.narrow
                    onBackRequested: screen.goBack()
                    onLanguageRequested: languageDialog.open()
                    onSettingsRequested: screen.router.push("/settings")
                }

                // The two modes, cross-faded: the incoming one eases out, the
                // outgoing one eases in.
                Item {
                    Layout.fillWidth: true
                    implicitHeight: screen.busy ? busyPane.implicitHeight : readyPane.implicitHeight

                    HomeReadyPane {
                        id: readyPane

                        width: parent.width
                        opacity: screen.busy ? 0 : 1
                        visible: opacity > 0
                        enabled: !screen.busy
                        recentFiles: screen.recentFiles
                        onReceivedFilesRequested: screen.openReceivedFiles()
                        onSendRequested: screen.handleSend()
                        onReceiveRequested: DeviceProvider.toggleAdvertising()
                        onRecentSendRequested: path => screen.sendRecentFile(path)
                        onRecentOpenRequested: index => screen.openRecentFile(index)

                        Behavior on opacity {
                            NumberAnimation {
                                duration: 350
                                easing.type: screen.busy ? Easing.InCubic : Easing.OutCubic
                            }
                        }
                    }

                    HomeBusyPane {
                        id: busyPane

                        width: parent.width
                        opacity: screen.busy ? 1 : 0
                        visible: opacity > 0
                        enabled: screen.busy
                        selectedFiles: screen.selectedFiles
                        searchExpanded: screen.isSearchExpanded
                        airGrabStaged: screen.isAirGrabStaged
                        handVisible: air.isHandVisible
                        edgePortalHintShown: portal.hintShown(screen.searching,
                            screen.selectedFiles.length, deviceCount)
                        onEdgePortalHintDismissed: portal.dismissHint()
                        onAddFilesRequested: screen.pickAdditionalFiles()
                        onClearAllRequested: screen.clearAllFiles()
                        onRemoveFileRequested: path => screen.removeFile(path)
                        onFileDragMoved: (scenePos, fileName) => portal.onDragUpdate(scenePos,
                            Qt.size(screen.width, screen.height), fileName)
                        onQrCodeRequested: receiverQrSheet.open()
                        onDeviceTapped: device => screen.initiateTransfer(device, screen.selectedFiles)
                        onFilesDroppedOnDevice: (device, files) => screen.initiateTransfer(device, files)
                        onSearchToggleRequested: screen.isSearchExpanded = !screen.isSearchExpanded
                        onScanQrRequested: screen.handleScanQr()
                        onConnectByIpRequested: manualIpDialog.open()

                        Behavior on opacity {
                            NumberAnimation {
                                duration: 350
                                easing.type: screen.busy ? Easing.OutCubic : Easing.InCubic
                            }
                        }
                    }
                }
            }
        }

        TransferStatusBar {
            objectName: "transferStatusBar"
            Layout.fillWidth: true
            onOpenRequested: screen.openTransferScreen()
        }
    }

    HomeDropLayer {
        id: dropLayer

        anchors.fill: parent
        onFilesDropped: urls => screen.handleDesktopDrop(urls)
    }

    // The edge portal: the stream of a drag over a dock segment to its peer,
    // and the ghost card of a peer's drag.
    EdgePortal {
        id: portalStream
    }

    EdgePortalController {
        id: portal

        objectName: "edgePortalController"
        screen: screen
        stream: portalStream
    }

    // On the trailing edge while searching with peers: dragging a file card
    // onto a segment streams it to that peer, dropping it sends.
    SegmentedEdgePortalDock {
        objectName: "portalDock"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        visible: screen.searching && busyPane.deviceCount > 0
        devices: DeviceProvider.peers
        onPortalHover: (device, penetration, y) => portal.onPortalHover(device, penetration, y)
        onPortalDrop: (device, files) => portal.onPortalDrop(device, files)
    }

    // In every mode, shown while receiving: a peer's drag, or its air offer.
    PortalGhostCard {
        readonly property var offer: DeviceProvider.activeIncomingAirSession

        objectName: "portalGhost"
        fileName: portal.ghostCardName(offer)
        isVisible: screen.receiving && fileName !== ""
        progress: portal.ghostCardProgress(offer, air.ghostClaimProgress)
        verticalPosition: portal.ghostY
    }

    Connections {
        target: DeviceProvider

        function onPortalEvent(message) {
            portal.handleIncomingPortalEvent(message);
        }
    }

    FileDialog {
        id: filePicker

        // Whether the picked files are added to the selection or replace it.
        property bool appending: false

        objectName: "filePicker"
        fileMode: FileDialog.OpenFiles
        onAccepted: screen.applyPickedFiles(filePicker.selectedFiles, filePicker.appending)
    }

    LanguageDialog {
        id: languageDialog

        objectName: "languageDialog"
    }

    ManualIpDialog {
        id: manualIpDialog

        objectName: "manualIpDialog"
        onConnectRequested: address => screen.connectToAddress(address)
    }

    ConnectingSheet {
        id: connectingSheet

        objectName: "connectingSheet"
    }

    ReceiverQrSheet {
        id: receiverQrSheet

        objectName: "receiverQrSheet"
        messageBar: messageBar
    }

    QrScannerSheet {
        id: qrScanner

        objectName: "qrScannerSheet"
        onScanned: text => screen.connectWithQrText(text)
    }

    MediaViewerModal {
        id: mediaViewer

        objectName: "mediaViewer"
        onClosed: screen.forceActiveFocus()
    }

    MessageBar {
        id: messageBar

        objectName: "messageBar"
    }

    // Background air tracking: the webcam runs only while a hand gesture
    // means something, and is brought in line after every frame and when the
    // state it depends on changes.
    AirGestureTracker {
        id: airTracker
    }

    BackgroundAirTracking {
        id: air

        objectName: "airTracking"
        screen: screen
        tracker: airTracker
        stream: portalStream
    }

    AirAuraOverlay {
        objectName: "airAura"
        handVisible: air.isHandVisible
        strong: AirLogic.auraStrong(DeviceProvider.outgoingAirToken, screen.receiving,
            DeviceProvider.activeIncomingAirSession)
    }

    Connections {
        target: screen.Window.window
        enabled: screen.started

        function onFrameSwapped() {
            air.syncBackgroundAirTracking();
        }
    }

    Connections {
        target: DeviceProvider
        enabled: screen.started

        function onModeChanged() {
            Qt.callLater(air.syncBackgroundAirTracking);
        }
        function onAirSessionsChanged() {
            Qt.callLater(air.syncBackgroundAirTracking);
        }
        function onAirGrabClaimedBy(claimer, token) {
            air.onAirGrabClaimed(claimer, token);
        }
    }

    Connections {
        target: TransferProvider
        enabled: screen.started

        function onTransferScreenVisibleChanged() {
            Qt.callLater(air.syncBackgroundAirTracking);
        }
    }

    onSelectedFilesChanged: if (screen.started) Qt.callLater(air.syncBackgroundAirTracking)

    // The device state's errors, in the message bar while this screen is on
    // top.
    ErrorDisplay {
        id: errorDisplay

        objectName: "errorDisplay"
        messageBar: messageBar
        active: screen.StackView.status === StackView.Active
    }
}
