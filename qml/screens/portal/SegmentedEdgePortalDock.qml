import QtQuick
import Kitewave

// The edge portal dock: the first four peers of `devices`, top to bottom, as
// glowing segments in a column at the vertical middle of the dock's trailing
// edge (the parent anchors the dock to the window's trailing edge: right, or
// left when the layout is mirrored). Nothing shows without a peer. Dragging
// file cards onto a segment reports the hover with `portalHover` (the device,
// penetration 1 and the middle of the height; no device, 0, 0 when it
// ends) and dropping them `portalHover` with no device and then
// `portalDrop`. `devices` is a model with the roles id, name, ip, port,
// deviceType and connectionType (DeviceProvider.peers); a device is handed
// on as a map of them. The resting segments pulse while the dock is visible.
Item {
    id: dock

    property var devices: null
    // The id of the peer whose segment a drag hovers ("" when none).
    property string hoveredDeviceId: ""
    // The pulse, 0 to 1 and back, 2400 ms each way, eased in and out; a
    // still picture may stop it and set it.
    property bool pulsing: true
    property real pulse: 0

    readonly property bool rightToLeft: LayoutMirroring.enabled
    readonly property int shownCount: PortalLogic.dockCount(segments.count)
    readonly property real segmentHeight: PortalLogic.segmentHeight(shownCount)

    signal portalHover(var device, real penetration, real y)
    signal portalDrop(var device, var files)

    function _dragEntered(device) {
        if (hoveredDeviceId === device.id)
            return;
        hoveredDeviceId = device.id;
        portalHover(device, 1.0, 0.5);
    }

    function _dragExited(device) {
        if (hoveredDeviceId !== device.id)
            return;
        hoveredDeviceId = "";
        portalHover(null, 0, 0);
    }

    function _filesDropped(device, files) {
        hoveredDeviceId = "";
        portalHover(null, 0, 0);
        portalDrop(device, files);
    }

    implicitWidth: column.width
    implicitHeight: column.height

    // Stepped 15 times a second rather than animated: a running animation
    // would have the window drawn at the display's rate for as long as the
    // dock shows, and a glow this slow looks the same at this rate.
    Timer {
        property double startedAt: 0

        objectName: "pulseTimer"
        interval: 66
        repeat: true
        running: dock.pulsing && dock.visible && dock.shownCount > 0
        onRunningChanged: if (running) startedAt = Date.now()
        onTriggered: dock.pulse = HomeLogic.pulseAt(Date.now() - startedAt, PortalLogic.pulseEach)
    }

    Column {
        id: column

        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter

        Repeater {
            id: segments

            model: dock.devices

            delegate: EdgePortalSegment {
                required property var model
                required property int index

                objectName: "portalSegment" + index
                anchors.right: parent ? parent.right : undefined
                visible: index < PortalLogic.maxSegments
                device: ({ "id": model.id, "name": model.name, "ip": model.ip, "port": model.port,
                           "deviceType": model.deviceType, "connectionType": model.connectionType })
                hovered: dock.hoveredDeviceId !== "" && dock.hoveredDeviceId === device.id
                pulse: dock.pulse
                segmentHeight: dock.segmentHeight
                rightToLeft: dock.rightToLeft
                onDragEntered: dock._dragEntered(device)
                onDragExited: dock._dragExited(device)
                onFilesDropped: files => dock._filesDropped(device, files)
            }
        }
    }
}
