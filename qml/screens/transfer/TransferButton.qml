import QtQuick
import QtQuick.Controls
import Kitewave

// A batch action: a comic button with an icon and an upper-case text that
// sinks into its hard shadow when pressed. Filled buttons carry white text on
// `fillColor`; the others are outlined on the panel fill.
AbstractButton {
    id: control

    property string iconName
    property bool filled: false
    property color fillColor: AppColors.accent
    property color contentColor: filled ? "#FFFFFF" : AppColors.ink
    readonly property real sink: down ? 1 : 0

    implicitHeight: 50
    implicitWidth: Math.max(120, row.implicitWidth + 32)
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: control.clicked()

    background: Item {
        Rectangle {
            x: 2.5
            y: 3
            width: parent.width
            height: parent.height
            radius: AppTheme.buttonRadius
            color: AppTheme.buttonShadow
        }
        Rectangle {
            id: face

            width: parent.width
            height: parent.height
            x: 2.5 * control.sink
            y: 3 * control.sink
            radius: AppTheme.buttonRadius
            color: control.filled ? control.fillColor : AppTheme.panelFill
            border.color: control.visualFocus ? AppColors.accent : AppColors.ink
            border.width: control.visualFocus ? 2.5 : 1.8

            Behavior on x { NumberAnimation { duration: AppTheme.pressDuration; easing.type: Easing.OutQuad } }
            Behavior on y { NumberAnimation { duration: AppTheme.pressDuration; easing.type: Easing.OutQuad } }
        }
    }

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight

        Row {
            id: row

            x: (parent.width - width) / 2 + 2.5 * control.sink
            y: (parent.height - height) / 2 + 3 * control.sink
            width: Math.min(implicitWidth, parent.width)
            spacing: 8

            MaterialIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: control.iconName !== ""
                name: control.iconName
                size: 20
                color: control.contentColor
            }
            StyledLabel {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, row.parent.width - (control.iconName !== "" ? 28 : 0))
                textStyle: AppTheme.body
                font.weight: Font.ExtraBold
                font.letterSpacing: AppTheme.rtl ? 0 : 0.6
                color: control.contentColor
                elide: Text.ElideRight
                maximumLineCount: 1
                text: control.text
            }
        }
    }
}
