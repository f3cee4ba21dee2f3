import QtQuick
import QtQuick.Layouts
import Kitewave

// A figure of the batch: a small upper-case caption over its value.
Rectangle {
    id: counter

    property string caption
    property string value

    implicitHeight: column.implicitHeight + 20
    implicitWidth: Math.max(captionLabel.implicitWidth, valueLabel.implicitWidth) + 24
    radius: 14
    color: AppColors.subtleFill
    border.color: AppColors.subtleBorder
    border.width: 1

    ColumnLayout {
        id: column

        anchors.fill: parent
        anchors.margins: 10
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 2

        StyledLabel {
            id: captionLabel

            Layout.fillWidth: true
            textStyle: AppTheme.label
            font.pixelSize: 11
            text: counter.caption
            elide: Text.ElideRight
        }
        StyledLabel {
            id: valueLabel

            objectName: "counterValue"
            Layout.fillWidth: true
            textStyle: AppTheme.heading
            text: counter.value
            elide: Text.ElideRight
        }
    }
}
