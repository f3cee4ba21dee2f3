import QtQuick
import QtQuick.Controls
import Kitewave

// A switch that shows a state it does not own: a click only asks for the
// other position (`clicked`), and the switch moves when `checked` follows.
// So a change the owner refuses never shows. `text` is its accessible name.
Switch {
    id: control

    checkable: false
    implicitWidth: indicator.implicitWidth
    implicitHeight: indicator.implicitHeight
    padding: 0
    spacing: 0
    focusPolicy: Qt.StrongFocus

    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onPressAction: control.clicked()
    Accessible.onToggleAction: control.clicked()

    indicator: Rectangle {
        implicitWidth: 50
        implicitHeight: 28
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.checked ? AppColors.accent : AppColors.subtleFill
        border.color: control.visualFocus ? AppColors.accent
                                          : (control.checked ? AppColors.ink : AppColors.subtleBorder)
        border.width: control.visualFocus ? 2 : (control.checked ? 1.8 : 1)
        Behavior on color { ColorAnimation { duration: 200 } }

        Rectangle {
            readonly property real travel: parent.width - width - 6

            objectName: "switchKnob"
            width: 22
            height: 22
            radius: 11
            y: 3
            // The knob sits at the end the layout reads as "on".
            x: 3 + (control.checked !== control.mirrored ? travel : 0)
            color: control.checked ? "#FFFFFF" : AppColors.surface
            border.color: AppColors.ink
            border.width: 1.5
            scale: control.down ? AppTheme.pressedScale : 1
            Behavior on x { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
            Behavior on scale { NumberAnimation { duration: AppTheme.pressDuration; easing.type: Easing.OutQuad } }
        }
    }
    contentItem: Item {}
}
