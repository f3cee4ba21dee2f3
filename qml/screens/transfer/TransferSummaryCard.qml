import QtQuick
import QtQuick.Layouts
import Kitewave

// The batch at a glance: the progress ring, the headline, the status line
// (with the speed in a chip while bytes move) and the file and size counters.
GlassContainer {
    id: card

    // The screen's summary of the batch (see TransferLogic).
    property var summary
    property string totalSize
    property real ringSize: 140
    property real ringIconSize: 28
    property real percentSize: 30

    readonly property var ring: TransferLogic.ringState(summary)
    readonly property var status: TransferLogic.statusLine(summary)


    padding: 20

    ColumnLayout {
        spacing: 0

        TransferRing {
            objectName: "progressRing"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: card.ringSize
            Layout.preferredHeight: card.ringSize
            value: TransferLogic.ringValue(card.summary)
            iconName: card.ring.icon
            color: AppColors.toneColor(card.ring.tone)
            iconSize: card.ringIconSize
            percentSize: card.percentSize
        }

        StyledLabel {
            objectName: "transferHeadline"
            Layout.fillWidth: true
            Layout.topMargin: 16
            textStyle: AppTheme.title
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            text: TransferLogic.headline(card.summary)
        }

        // The status line, or the speed in a chip.
        StyledLabel {
            objectName: "statusLine"
            Layout.fillWidth: true
            Layout.topMargin: 6
            visible: !card.status.speed
            textStyle: AppTheme.bodySecondary
            font.weight: card.status.tone === "secondary" ? Font.Normal : Font.DemiBold
            color: AppColors.toneColor(card.status.tone)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            text: card.status.text
        }
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            Layout.maximumWidth: parent.width
            visible: card.status.speed
            implicitWidth: speedRow.implicitWidth + 20
            implicitHeight: 28
            radius: 14
            color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.12)

            Row {
                id: speedRow

                anchors.centerIn: parent
                spacing: 4

                MaterialIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "bolt"
                    size: 16
                    color: AppTheme.labelColor
                }
                StyledLabel {
                    objectName: "speedChip"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, card.width - 80)
                    textStyle: AppTheme.bodySecondary
                    font.weight: Font.Bold
                    color: AppTheme.labelColor
                    elide: Text.ElideRight
                    text: card.status.text
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 16
            spacing: 10

            TransferCounter {
                objectName: "filesCounter"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                caption: "FILES"
                value: card.summary.completed + " / " + card.summary.count
            }
            TransferCounter {
                objectName: "sizeCounter"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                caption: "TOTAL SIZE"
                value: card.totalSize
            }
        }
    }
}
