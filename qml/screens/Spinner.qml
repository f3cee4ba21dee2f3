import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Kitewave

// A small indeterminate progress ring: a three-quarter arc that turns.
BusyIndicator {
    id: control

    property color color: AppColors.accent
    property real lineWidth: 2.5

    implicitWidth: 24
    implicitHeight: 24
    padding: 0

    contentItem: Shape {
        id: ring

        implicitWidth: control.implicitWidth
        implicitHeight: control.implicitHeight
        visible: control.running
        antialiasing: true

        ShapePath {
            strokeColor: control.color
            strokeWidth: control.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap

            PathAngleArc {
                centerX: ring.width / 2
                centerY: ring.height / 2
                radiusX: ring.width / 2 - control.lineWidth
                radiusY: radiusX
                startAngle: 0
                sweepAngle: 270
            }
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: control.running && control.visible
        }
    }
}
