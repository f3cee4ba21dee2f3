import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// The bar under the home screen while there is a current transfer: the current
// file's name, with "(completed/total)" for a batch of two or more files, the
// batch's progress, and a round arrow that asks to show the transfer. Hidden,
// and taking no space, while there is no current transfer.
Item {
    id: statusBar

    readonly property var current: TransferProvider.currentActiveFile
    readonly property bool hasTransfer: current !== undefined && current.fileName !== undefined
    readonly property string statusText: {
        if (!hasTransfer)
            return "";
        const total = TransferProvider.batchCount;
        return total >= 2 ? current.fileName + " (" + TransferProvider.completedBatchCount + "/" + total + ")"
                          : current.fileName;
    }
    readonly property real progress: Math.max(0, Math.min(1, TransferProvider.batchProgress))

    signal openRequested

    visible: hasTransfer
    implicitWidth: card.implicitWidth
    implicitHeight: hasTransfer ? card.implicitHeight : 0

    GlassContainer {
        id: card

        anchors.fill: parent
        margin: 16
        padding: 12

        RowLayout {
            spacing: 12

            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 6
                spacing: 8

                StyledLabel {
                    objectName: "statusBarText"
                    Layout.fillWidth: true
                    textStyle: AppTheme.heading
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    text: statusBar.statusText
                }

                Rectangle {
                    objectName: "statusBarTrack"
                    Layout.fillWidth: true
                    implicitHeight: 6
                    radius: 3
                    color: AppColors.subtleBorder
                    Accessible.role: Accessible.ProgressBar
                    Accessible.name: Math.round(statusBar.progress * 100) + "%"

                    Rectangle {
                        objectName: "statusBarFill"
                        // Fills from the leading edge.
                        x: statusBar.LayoutMirroring.enabled ? parent.width - width : 0
                        width: parent.width * statusBar.progress
                        height: parent.height
                        radius: 3
                        color: AppColors.accent
                        Behavior on width { NumberAnimation { duration: 200 } }
                    }
                }
            }

            RoundIconButton {
                objectName: "statusBarOpen"
                implicitWidth: 44
                implicitHeight: 44
                iconName: "arrow_forward"
                iconColor: "#FFFFFF"
                fillColor: AppColors.accent
                borderColor: AppColors.ink
                mirrorIcon: true
                toolTipText: "Show transfer"
                onClicked: statusBar.openRequested()
            }
        }
    }
}
