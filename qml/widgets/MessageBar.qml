import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// A transient bar at the bottom of the window that tells the user one short
// message, optionally with one action. One message at a time: a new one
// replaces the one on screen.
//
//   show(text, {color, duration, actionText}) -> the message's serial
//   hide()
//
// `duration` is in milliseconds (4000 when absent); 0 keeps the bar until it
// is dismissed: by its action, its close button, hide() or a newer message.
// `dismissed()` follows every message that goes away, whatever the reason;
// during it (and during `action()`) `serial` is still that message's, so a
// caller can tell its own message from another one.
Popup {
    id: bar

    readonly property int defaultDuration: 4000
    readonly property color defaultColor: AppColors.isDark ? "#2C313C" : "#1A1917"

    property string text
    property color barColor: defaultColor
    property string actionText
    property int duration: defaultDuration
    // Numbers the messages shown, from 1.
    property int serial: 0
    // A message is on screen (or is sliding in).
    readonly property bool showing: _showing
    property bool _showing: false

    signal action
    signal dismissed

    function show(text, options) {
        const settings = options || {};
        if (_showing)
            _finish();
        serial += 1;
        bar.text = text;
        barColor = settings.color !== undefined ? settings.color : defaultColor;
        actionText = settings.actionText || "";
        duration = settings.duration !== undefined ? settings.duration : defaultDuration;
        _showing = true;
        if (duration > 0)
            timer.restart();
        else
            timer.stop();
        open();
        return serial;
    }

    function hide() {
        if (!_showing)
            return;
        _finish();
        close();
    }

    function _finish() {
        _showing = false;
        timer.stop();
        dismissed();
    }

    parent: Overlay.overlay
    z: 100
    modal: false
    focus: false
    closePolicy: Popup.NoAutoClose
    width: Math.min(560, parent ? parent.width - 32 : 560)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height - 16 : 0
    padding: 0

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 160; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 140; easing.type: Easing.InCubic }
    }

    Timer {
        id: timer

        interval: Math.max(1, bar.duration)
        onTriggered: bar.hide()
    }

    background: Item {
        Rectangle {
            x: AppTheme.panelShadowX * 0.7
            y: AppTheme.panelShadowY * 0.7
            width: parent.width
            height: parent.height
            radius: 14
            color: AppTheme.hardShadow
        }
        Rectangle {
            objectName: "messageBarFace"
            anchors.fill: parent
            radius: 14
            color: bar.barColor
            border.color: AppColors.ink
            border.width: AppTheme.panelBorderWidth
        }
    }

    contentItem: RowLayout {
        LayoutMirroring.enabled: AppTheme.rtl
        LayoutMirroring.childrenInherit: true
        spacing: 4

        StyledLabel {
            id: messageLabel

            objectName: "messageBarText"
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            Layout.rightMargin: actionButton.visible || closeButton.visible ? 0 : 18
            textStyle: AppTheme.body
            font.weight: Font.DemiBold
            color: "#FFFFFF"
            wrapMode: Text.Wrap
            maximumLineCount: 4
            elide: Text.ElideRight
            text: bar.text
        }

        Button {
            id: actionButton

            objectName: "messageBarAction"
            visible: bar.actionText !== ""
            Layout.rightMargin: closeButton.visible ? 0 : 8
            flat: true
            text: bar.actionText
            Accessible.name: text
            Accessible.onPressAction: actionButton.clicked()

            background: Rectangle {
                radius: 10
                color: actionButton.down ? Qt.rgba(1, 1, 1, 0.22)
                                         : actionButton.hovered ? Qt.rgba(1, 1, 1, 0.12) : "transparent"
            }
            contentItem: StyledLabel {
                textStyle: AppTheme.body
                font.weight: Font.ExtraBold
                font.letterSpacing: 0.5
                color: "#FFFFFF"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: actionButton.text
            }

            onClicked: {
                const shown = bar.serial;
                bar.action();
                if (bar._showing && bar.serial === shown)
                    bar.hide();
            }
        }

        // A bar that stays can always be put away.
        RoundIconButton {
            id: closeButton

            objectName: "messageBarClose"
            visible: bar.duration === 0
            Layout.rightMargin: 8
            implicitWidth: 32
            implicitHeight: 32
            iconName: "close"
            iconColor: "#FFFFFF"
            fillColor: "transparent"
            borderColor: "transparent"
            toolTipText: "Dismiss"
            onClicked: bar.hide()
        }
    }
}
