import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// A rounded button with an icon and a one-line text: filled (white on
// `fillColor`, an ink outline) or, with `filled` false, a faint neutral one.
AbstractButton {
    id: control

    property string iconName
    property color fillColor: AppColors.accent
    property bool filled: true
    property int textSize: 14
    readonly property color foreground: filled ? "white" : AppColors.textPrimary

    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(40, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 16
    rightPadding: 16
    topPadding: 8
    bottomPadding: 8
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
        radius: Math.min(height / 2, 16)
        color: control.filled ? (control.hovered ? Qt.lighter(control.fillColor, 1.08) : control.fillColor)
                              : (control.hovered ? Qt.darker(AppColors.subtleFill, 1.3) : AppColors.subtleFill)
        border.color: control.visualFocus ? AppColors.accent
                                          : (control.filled ? AppColors.ink : AppColors.subtleBorder)
        border.width: control.visualFocus ? 2 : (control.filled ? 1.8 : 1)
    }

    // Centred icon and text; the text is cut short when the button is
    // narrower than both.
    contentItem: Item {
        implicitWidth: (control.iconName !== "" ? 18 + row.spacing : 0) + label.implicitWidth
        implicitHeight: Math.max(18, label.implicitHeight)

        Row {
            id: row

            anchors.centerIn: parent
            spacing: 8

            MaterialIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: control.iconName !== ""
                name: control.iconName
                size: 18
                color: control.foreground
            }
            Label {
                id: label

                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, control.availableWidth - (control.iconName !== "" ? 26 : 0))
                text: control.text
                color: control.foreground
                font.family: AppTheme.fontFamily
                font.pixelSize: control.textSize
                font.weight: Font.Bold
                horizontalAlignment: Text.AlignLeft
                maximumLineCount: 1
                elide: Text.ElideRight
                Accessible.ignored: true
            }
        }
    }
}
