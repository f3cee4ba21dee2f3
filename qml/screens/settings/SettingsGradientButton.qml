import QtQuick
import QtQuick.Controls
import Kitewave

// A full-width button on a horizontal gradient with an ink outline: a white
// icon and a bold white text, centred. It shrinks a little while pressed.
AbstractButton {
    id: control

    property string iconName
    property color startColor: AppColors.accent
    property color endColor: AppColors.accentEnd

    implicitWidth: contentRow.implicitWidth + leftPadding + rightPadding
    implicitHeight: 50
    leftPadding: 16
    rightPadding: 16
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: control.clicked()

    scale: down ? AppTheme.pressedScale : 1
    Behavior on scale {
        NumberAnimation { duration: AppTheme.pressDuration; easing.type: Easing.OutQuad }
    }

    background: Rectangle {
        radius: AppTheme.buttonRadius
        border.color: control.visualFocus ? AppColors.accent : AppColors.ink
        border.width: control.visualFocus ? 2.5 : 1.8
        opacity: control.hovered && !control.down ? 0.94 : 1
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: control.startColor }
            GradientStop { position: 1; color: control.endColor }
        }
    }

    contentItem: Item {
        implicitWidth: contentRow.implicitWidth
        implicitHeight: contentRow.implicitHeight

        Row {
            id: contentRow

            anchors.centerIn: parent
            spacing: 8

            MaterialIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: control.iconName !== ""
                name: control.iconName
                size: 20
                color: "#FFFFFF"
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, control.availableWidth - 28)
                text: control.text
                color: "#FFFFFF"
                font.family: AppTheme.latinFamily
                font.pixelSize: 15
                font.weight: Font.Bold
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.ignored: true
            }
        }
    }
}
