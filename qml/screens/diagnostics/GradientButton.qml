import QtQuick
import QtQuick.Controls
import Kitewave

// A full-width button 48 pixels high on the blue accent gradient, with an ink
// outline and a hard shadow it sinks into when pressed.
AbstractButton {
    id: control

    readonly property real sink: down ? 1 : 0

    implicitHeight: 48
    implicitWidth: 200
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
            objectName: "gradientFace"
            width: parent.width
            height: parent.height
            x: 2.5 * control.sink
            y: 3 * control.sink
            radius: AppTheme.buttonRadius
            border.color: control.visualFocus ? AppColors.info : AppColors.ink
            border.width: control.visualFocus ? 2.5 : 1.8
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: AppColors.accent }
                GradientStop { position: 1; color: AppColors.accentEnd }
            }

            Behavior on x { NumberAnimation { duration: AppTheme.pressDuration; easing.type: Easing.OutQuad } }
            Behavior on y { NumberAnimation { duration: AppTheme.pressDuration; easing.type: Easing.OutQuad } }
        }
    }

    contentItem: Item {
        StyledLabel {
            x: (parent.width - width) / 2 + 2.5 * control.sink
            y: (parent.height - height) / 2 + 3 * control.sink
            width: Math.min(implicitWidth, parent.width)
            textStyle: AppTheme.body
            font.pixelSize: AppTheme.buttonTextSize
            font.weight: AppTheme.buttonTextWeight
            color: AppTheme.buttonTextColor
            elide: Text.ElideRight
            maximumLineCount: 1
            text: control.text
        }
    }
}
