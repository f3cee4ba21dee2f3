import QtQuick
import QtQuick.Shapes
import Kitewave

// The batch's progress ring: a track, an arc from the top, clockwise, an icon
// and the percentage below it. Progress reports come every 100 ms; the arc
// and the percentage glide between them so that progress moves smoothly.
Item {
    id: ring

    // 0 to 1.
    property real value: 0
    property string iconName: "sync"
    property color color: AppColors.accent
    property real iconSize: 28
    property real percentSize: 30
    property real lineWidth: 10
    // The value drawn, easing towards `value`. It follows `value` only once the
    // arc would move by at least a pixel (or at the ends): a batch of many small
    // files updates its progress far more often than the arc can show, and a
    // glide started over on every update would redraw the window without end.
    property real shownValue: 0
    readonly property string percentText: TransferLogic.percentText(shownValue)
    // The value the arc glides to, and the part of a turn one pixel of arc is.
    property real _aim: 0
    readonly property real _pixelStep: 1 / Math.max(1, Math.PI * (width - lineWidth))

    implicitWidth: 140
    implicitHeight: 140

    function _follow() {
        const target = Math.max(0, Math.min(1, value));
        if (target === _aim)
            return;
        if (target === 0 || target === 1 || Math.abs(target - _aim) >= _pixelStep) {
            _aim = target;
            shownValue = target;
        }
    }

    onValueChanged: _follow()
    on_PixelStepChanged: _follow()
    Component.onCompleted: _follow()

    Behavior on shownValue {
        NumberAnimation { duration: 160; easing.type: Easing.Linear }
    }

    Accessible.role: Accessible.ProgressBar
    Accessible.name: "Progress " + TransferLogic.percentText(value)

    Shape {
        anchors.fill: parent

        ShapePath {
            fillColor: "transparent"
            strokeColor: Qt.rgba(ring.color.r, ring.color.g, ring.color.b, 0.16)
            strokeWidth: ring.lineWidth
            capStyle: ShapePath.FlatCap

            PathAngleArc {
                centerX: ring.width / 2
                centerY: ring.height / 2
                radiusX: (ring.width - ring.lineWidth) / 2
                radiusY: radiusX
                startAngle: 0
                sweepAngle: 360
            }
        }
        ShapePath {
            fillColor: "transparent"
            strokeColor: ring.shownValue > 0 ? ring.color : "transparent"
            strokeWidth: ring.lineWidth
            capStyle: ShapePath.RoundCap

            PathAngleArc {
                centerX: ring.width / 2
                centerY: ring.height / 2
                radiusX: (ring.width - ring.lineWidth) / 2
                radiusY: radiusX
                startAngle: -90
                // Clockwise from the top; counter-clockwise when mirrored.
                sweepAngle: (ring.LayoutMirroring.enabled ? -360 : 360) * Math.max(0, Math.min(1, ring.shownValue))
            }
        }
    }

    Column {
        anchors.centerIn: parent
        spacing: 0

        MaterialIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: ring.iconName
            size: ring.iconSize
            color: ring.color
        }
        StyledLabel {
            objectName: "ringPercent"
            anchors.horizontalCenter: parent.horizontalCenter
            textStyle: AppTheme.display
            font.pixelSize: ring.percentSize
            font.weight: Font.ExtraBold
            lineHeight: Math.round(ring.percentSize * 1.15)
            horizontalAlignment: Text.AlignHCenter
            text: ring.percentText
        }
    }
}
