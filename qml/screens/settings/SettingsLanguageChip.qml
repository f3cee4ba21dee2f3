import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// One language choice: the selected one is filled with the accent, bold and
// white with a check mark; the change eases over 200 ms.
AbstractButton {
    id: chip

    property bool selected: false
    // The typeface of the chip's own text (a language's name in its script).
    property string fontFamily: AppTheme.fontFamily

    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: 40
    leftPadding: 16
    rightPadding: 16
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    Accessible.role: Accessible.RadioButton
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: chip.clicked()

    scale: down ? AppTheme.pressedScale : 1
    Behavior on scale {
        NumberAnimation { duration: AppTheme.pressDuration; easing.type: Easing.OutQuad }
    }

    background: Rectangle {
        radius: 20
        color: chip.selected ? AppColors.accent
                             : (chip.hovered ? Qt.darker(AppColors.subtleFill, 1.3) : AppColors.subtleFill)
        border.color: chip.visualFocus ? AppColors.accent
                                       : (chip.selected ? AppColors.ink : AppColors.subtleBorder)
        border.width: chip.visualFocus ? 2 : (chip.selected ? 1.8 : 1)
        Behavior on color { ColorAnimation { duration: 200 } }
        Behavior on border.color { ColorAnimation { duration: 200 } }
    }

    contentItem: RowLayout {
        spacing: 6

        MaterialIcon {
            objectName: "chipCheck"
            Layout.alignment: Qt.AlignVCenter
            Layout.preferredWidth: chip.selected ? 18 : 0
            visible: Layout.preferredWidth > 0
            name: "check"
            size: 18
            color: "#FFFFFF"
            opacity: chip.selected ? 1 : 0
            Behavior on Layout.preferredWidth { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
            Behavior on opacity { NumberAnimation { duration: 200 } }
        }
        Label {
            Layout.alignment: Qt.AlignVCenter
            text: chip.text
            color: chip.selected ? "#FFFFFF" : AppColors.textPrimary
            font.family: chip.fontFamily
            font.pixelSize: 14
            font.weight: chip.selected ? Font.Bold : Font.Medium
            Accessible.ignored: true
            Behavior on color { ColorAnimation { duration: 200 } }
        }
    }
}
