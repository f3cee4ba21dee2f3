import QtQuick
import QtQuick.Controls
import Kitewave

// A round icon button with a tool tip; the tool tip text is its accessible name.
AbstractButton {
    id: control

    property string iconName
    property color iconColor: AppColors.textPrimary
    property color fillColor: AppColors.subtleFill
    property color borderColor: AppColors.subtleBorder
    property string toolTipText
    // Arrows point the other way when the layout is mirrored.
    property bool mirrorIcon: false

    implicitWidth: 40
    implicitHeight: 40
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    Accessible.role: Accessible.Button
    Accessible.name: toolTipText
    Accessible.onPressAction: control.clicked()

    ToolTip.visible: hovered && toolTipText !== ""
    ToolTip.text: toolTipText
    ToolTip.delay: 500

    background: Rectangle {
        radius: width / 2
        color: control.down ? Qt.darker(control.fillColor, 1.15) : control.fillColor
        border.color: control.visualFocus ? AppColors.accent : control.borderColor
        border.width: control.visualFocus ? 2 : 1
    }

    contentItem: Item {
        MaterialIcon {
            anchors.centerIn: parent
            name: control.iconName
            size: 22
            color: control.iconColor
            transform: Scale {
                origin.x: 11
                xScale: control.mirrorIcon && control.mirrored ? -1 : 1
            }
        }
    }
}
