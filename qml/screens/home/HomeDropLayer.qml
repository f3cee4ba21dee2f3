import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// Takes files dragged from the desktop anywhere over the screen. While they
// hover, the screen is tinted with the accent blue at 15 percent under a card
// that says what a drop does. Drags of file cards inside the window carry
// other keys and pass through to the device items.
DropArea {
    id: layer

    readonly property bool dragOver: containsDrag

    // The dropped URLs, in drop order.
    signal filesDropped(var urls)

    objectName: "dropLayer"
    keys: ["text/uri-list"]
    onDropped: drop => {
        const urls = Array.from(drop.urls || []).map(url => String(url));
        if (urls.length === 0) {
            drop.accepted = false;
            return;
        }
        drop.acceptProposedAction();
        layer.filesDropped(urls);
    }

    Rectangle {
        objectName: "dropTint"
        anchors.fill: parent
        visible: layer.dragOver
        color: Qt.rgba(0.169, 0.314, 0.925, 0.15)

        GlassContainer {
            anchors.centerIn: parent
            width: Math.min(360, parent.width - 48)
            padding: 24
            borderColor: AppColors.accent
            borderWidth: 2.5

            ColumnLayout {
                spacing: 8

                MaterialIcon {
                    Layout.alignment: Qt.AlignHCenter
                    name: "file_download"
                    size: 48
                    color: AppColors.accent
                }
                StyledLabel {
                    Layout.fillWidth: true
                    textStyle: AppTheme.title
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: "Drop files to share"
                }
                StyledLabel {
                    Layout.fillWidth: true
                    textStyle: AppTheme.bodySecondary
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: "Release files to discover nearby devices"
                }
            }
        }
    }
}
