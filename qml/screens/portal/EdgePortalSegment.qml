import QtQuick
import QtQuick.Controls
import Kitewave

// One peer on the edge portal dock: a glow of the peer's accent colour
// against the trailing edge, and near the edge the device icon over the
// name, turned to run along the edge. A drop target for dragged file cards
// (any list of files); the dock decides what an enter, a leave and a drop
// mean. Active while it is the dock's hovered segment or a drag is over it:
// wide and bright, with a forward arrow under the name; at rest it pulses.
// `device` is a map with the peers model's roles.
Item {
    id: segment

    property var device: ({})
    // The dock's hovered segment is this one.
    property bool hovered: false
    property real pulse: 0
    property real segmentHeight: 105
    property bool rightToLeft: false

    readonly property bool dragOver: dropArea.containsDrag
    readonly property bool active: hovered || dragOver
    readonly property string deviceName: device && device.name ? String(device.name) : ""
    readonly property color accent: AppColors.accentColor(deviceName)
    readonly property real strength: PortalLogic.auraStrength(active, pulse)
    readonly property real restingWidth: PortalLogic.segmentWidth(false, pulse)
    readonly property real activeWidth: PortalLogic.segmentWidth(true, pulse)
    // 0 at rest, 1 active; eased between the two so the width follows the
    // pulse at rest and grows or shrinks over 280 ms when that changes.
    property real activeness: active ? 1 : 0
    // Set once the segment has its first height: it takes that one at once.
    property bool _placed: false

    signal dragEntered()
    signal dragExited()
    signal filesDropped(var files)

    width: restingWidth + (activeWidth - restingWidth) * activeness
    height: segmentHeight

    Accessible.role: Accessible.Grouping
    Accessible.name: "Edge portal: " + deviceName

    Behavior on activeness {
        NumberAnimation { duration: 280; easing.type: Easing.OutCubic }
    }
    Component.onCompleted: Qt.callLater(() => segment._placed = true)

    Behavior on height {
        enabled: segment._placed

        NumberAnimation { duration: 280; easing.type: Easing.OutCubic }
    }

    FeatheredEdgeAura {
        objectName: "aura"
        anchors.fill: parent
        color: segment.accent
        strength: segment.strength
        active: segment.active
        rightToLeft: segment.rightToLeft
    }

    // Icon, name and arrow, 12 pixels from the trailing edge.
    Column {
        id: face

        readonly property real iconSize: segment.active ? 18 : 15
        readonly property real contentAlpha: segment.active ? 1 : 0.85

        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        enabled: false

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: face.iconSize
            height: face.iconSize

            // The blue glow: alpha 0.8, blur 16 when active; 0.4, blur 8 at rest.
            BlurredOval {
                centerX: parent.width / 2
                centerY: parent.height / 2
                ovalWidth: parent.width * 0.8
                ovalHeight: parent.height * 0.8
                sigma: segment.active ? 8 : 4
                color: PortalLogic.glowBlue
                alpha: segment.active ? 0.8 : 0.4
            }
            MaterialIcon {
                objectName: "segmentIcon"
                anchors.centerIn: parent
                name: PortalLogic.deviceIcon(segment.device ? segment.device.deviceType : "")
                size: face.iconSize
                color: Qt.rgba(1, 1, 1, face.contentAlpha)
                // The glow's core, hugging the glyph.
                style: Text.Outline
                styleColor: Qt.rgba(0.169, 0.314, 0.925, segment.active ? 0.8 : 0.5)
            }
        }

        Item {
            width: 1
            height: 8
        }

        // The name, turned: its box here is the turned label's.
        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: nameLabel.height
            height: nameLabel.width

            // A soft white glow and a blue one along the name.
            BlurredOval {
                centerX: parent.width / 2
                centerY: parent.height / 2
                ovalWidth: parent.width
                ovalHeight: parent.height
                sigma: 5
                color: PortalLogic.glowBlue
                alpha: segment.active ? 0.55 : 0.35
            }
            BlurredOval {
                centerX: parent.width / 2
                centerY: parent.height / 2
                ovalWidth: parent.width * 0.6
                ovalHeight: parent.height
                sigma: 3
                color: "white"
                alpha: 0.12
            }
            Label {
                id: nameLabel

                objectName: "segmentName"
                anchors.centerIn: parent
                // Along the edge, what the icon and the arrow leave of the height.
                width: Math.min(implicitWidth, Math.max(0, segment.segmentHeight - 16
                    - face.iconSize - 8 - (segment.active ? 6 + 12 : 0)))
                rotation: PortalLogic.nameRotation(segment.rightToLeft)
                text: segment.deviceName.toUpperCase()
                color: Qt.rgba(1, 1, 1, segment.active ? 1 : 0.88)
                font.family: AppTheme.fontFamily
                font.pixelSize: 10
                font.weight: Font.Light
                font.capitalization: Font.SmallCaps
                font.letterSpacing: PortalLogic.nameLetterSpacing(segment.rightToLeft)
                // The blue glow's core, hugging the letters: it keeps the
                // white name legible on the light page too.
                style: Text.Outline
                styleColor: Qt.rgba(0.169, 0.314, 0.925, segment.active ? 0.7 : 0.45)
                maximumLineCount: 1
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
                Accessible.ignored: true
            }
        }

        Item {
            width: 1
            height: 6
            visible: segment.active
        }

        MaterialIcon {
            objectName: "segmentArrow"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: segment.active
            name: "arrow_forward_ios"
            size: 12
            color: "white"
            transform: Scale {
                origin.x: 6
                xScale: segment.rightToLeft ? -1 : 1
            }
        }
    }

    DropArea {
        id: dropArea

        function filesOf(drag) {
            const files = drag.source ? drag.source.dragFiles : undefined;
            return files ? Array.from(files) : [];
        }

        anchors.fill: parent
        keys: ["kitewave/files"]
        onEntered: drag => {
            drag.accepted = true;
            segment.dragEntered();
        }
        onExited: segment.dragExited()
        onDropped: drop => {
            drop.acceptProposedAction();
            segment.filesDropped(filesOf(drop));
        }
    }
}
