import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// The transfer screen's title bar: a round close button, the title, and on a
// wide window, once the batch is complete, "Close All".
RowLayout {
    id: bar

    property string title
    property string closeToolTip
    property bool showsCloseAll: false

    signal closeRequested()
    signal closeAllRequested()

    spacing: 12

    RoundIconButton {
        objectName: "titleBarBack"
        iconName: "close"
        toolTipText: bar.closeToolTip
        onClicked: bar.closeRequested()
    }

    StyledLabel {
        objectName: "transferTitle"
        Layout.fillWidth: true
        textStyle: AppTheme.title
        text: bar.title
        elide: Text.ElideRight
        maximumLineCount: 1
    }

    AbstractButton {
        id: closeAll

        objectName: "titleCloseAll"
        visible: bar.showsCloseAll
        implicitHeight: 38
        implicitWidth: closeAllRow.implicitWidth + 28
        text: "Close All"
        hoverEnabled: true
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: closeAll.clicked()
        onClicked: bar.closeAllRequested()

        background: Rectangle {
            radius: height / 2
            color: closeAll.down ? AppColors.subtleBorder : closeAll.hovered ? AppColors.subtleFill : "transparent"
            border.color: closeAll.visualFocus ? AppColors.accent : AppColors.subtleBorder
            border.width: closeAll.visualFocus ? 2 : 1
        }
        contentItem: Item {
            Row {
                id: closeAllRow

                anchors.centerIn: parent
                spacing: 6

                MaterialIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "home"
                    size: 18
                    color: AppTheme.labelColor
                }
                StyledLabel {
                    anchors.verticalCenter: parent.verticalCenter
                    textStyle: AppTheme.body
                    font.weight: Font.Bold
                    color: AppTheme.labelColor
                    text: closeAll.text
                }
            }
        }
    }
}
