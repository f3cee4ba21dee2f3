import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// A discovered device: its avatar with the platform badge, its name on at most
// two lines and the friendly platform name, on a comic panel 124 to 164 pixels
// wide. It is also a drop target for dragged file cards: while a non-empty
// list of files hovers it, the outline turns accent blue and 2 pixels wide,
// the card grows to 108 percent, the name turns blue and the subtitle reads
// "Drop to send". `device` is a map with the peers model's roles.
BouncingCard {
    id: item

    property var device: ({})
    // Dragged file cards are over the item.
    readonly property bool dropHovered: dropArea.hovering

    readonly property string deviceName: device && device.name ? String(device.name) : ""
    readonly property string subtitle: dropHovered
        ? "Drop to send" : HomeLogic.friendlyPlatformName(device ? device.deviceType : "")

    // The files dropped on the item (never empty).
    signal filesDropped(var files)

    implicitWidth: Math.max(124, Math.min(164, column.implicitWidth + 2 * 14))
    implicitHeight: column.implicitHeight + 2 * 14
    Accessible.name: deviceName
    Accessible.description: subtitle

    GlassContainer {
        objectName: "deviceCard"
        padding: 14
        borderColor: item.dropHovered ? AppColors.accent : "transparent"
        borderWidth: item.dropHovered ? 2 : AppTheme.panelBorderWidth
        scale: item.dropHovered ? 1.08 : 1

        Behavior on scale {
            NumberAnimation { duration: 180; easing.type: Easing.OutBack }
        }

        ColumnLayout {
            id: column

            spacing: 6

            DeviceAvatar {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                Layout.bottomMargin: 4
                device: item.device
            }
            Label {
                objectName: "deviceName"
                Layout.fillWidth: true
                Layout.maximumWidth: 164 - 2 * 14
                text: item.deviceName
                color: item.dropHovered ? AppColors.accent : AppColors.textPrimary
                font.family: AppTheme.fontFamily
                font.pixelSize: 14
                font.weight: Font.Bold
                // Always two lines high, so every item of a row is as tall.
                Layout.preferredHeight: 2 * lineHeight
                lineHeight: Math.round(14 * 1.25)
                lineHeightMode: Text.FixedHeight
                verticalAlignment: Text.AlignVCenter
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Label {
                objectName: "deviceSubtitle"
                Layout.fillWidth: true
                Layout.maximumWidth: 164 - 2 * 14
                text: item.subtitle
                color: item.dropHovered ? AppColors.accent : AppColors.textSecondary
                font.family: AppTheme.fontFamily
                font.pixelSize: AppTheme.caption.pixelSize
                font.weight: item.dropHovered ? Font.Bold : Font.Normal
                horizontalAlignment: Text.AlignHCenter
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
    }

    DropArea {
        id: dropArea

        property bool hovering: false

        function filesOf(drag) {
            const files = drag.source ? drag.source.dragFiles : undefined;
            return files ? Array.from(files) : [];
        }

        anchors.fill: parent
        keys: ["kitewave/files"]
        onEntered: drag => {
            hovering = filesOf(drag).length > 0;
            drag.accepted = hovering;
        }
        onExited: hovering = false
        onDropped: drop => {
            hovering = false;
            const files = filesOf(drop);
            if (files.length === 0) {
                drop.accepted = false;
                return;
            }
            drop.acceptProposedAction();
            item.filesDropped(files);
        }
    }
}
