import QtQuick
import QtQuick.Shapes
import Kitewave

// An oval of `color` at `alpha`, `ovalWidth` x `ovalHeight`, blurred with a
// Gaussian of `sigma` pixels and centred on (`centerX`, `centerY`) of its
// parent. Drawn as a radial gradient on a circle stretched to the oval's
// reach (3 sigma past its edge), so it needs no blur effect and renders with
// every scene graph backend, the software one included.
Item {
    id: oval

    property real centerX: 0
    property real centerY: 0
    property real ovalWidth: 0
    property real ovalHeight: 0
    property real sigma: 1
    property color color: "white"
    property real alpha: 1

    readonly property var stops: PortalLogic.ovalStops(ovalWidth, ovalHeight, sigma)

    function stopColor(index) {
        return Qt.rgba(color.r, color.g, color.b, alpha * stops[index].opacity);
    }

    x: centerX - width / 2
    y: centerY - height / 2
    width: ovalWidth + 6 * Math.max(0.5, sigma)
    height: ovalHeight + 6 * Math.max(0.5, sigma)
    visible: alpha > 0 && ovalWidth > 0 && ovalHeight > 0
    enabled: false

    // A circle of radius 100, stretched to the item: its geometry never
    // changes, only the stretch and the gradient's colours do.
    Shape {
        width: 200
        height: 200
        transform: Scale {
            xScale: oval.width / 200
            yScale: oval.height / 200
        }

        ShapePath {
            strokeColor: "transparent"
            strokeWidth: 0
            fillGradient: RadialGradient {
                centerX: 100
                centerY: 100
                centerRadius: 100
                focalX: 100
                focalY: 100
                focalRadius: 0

                GradientStop { position: oval.stops[0].position; color: oval.stopColor(0) }
                GradientStop { position: oval.stops[1].position; color: oval.stopColor(1) }
                GradientStop { position: oval.stops[2].position; color: oval.stopColor(2) }
                GradientStop { position: oval.stops[3].position; color: oval.stopColor(3) }
                GradientStop { position: oval.stops[4].position; color: oval.stopColor(4) }
                GradientStop { position: oval.stops[5].position; color: oval.stopColor(5) }
                GradientStop { position: oval.stops[6].position; color: oval.stopColor(6) }
                GradientStop { position: oval.stops[7].position; color: oval.stopColor(7) }
                GradientStop { position: oval.stops[8].position; color: oval.stopColor(8) }
            }

            PathAngleArc {
                centerX: 100
                centerY: 100
                radiusX: 100
                radiusY: 100
                startAngle: 0
                sweepAngle: 360
            }
        }
    }
}
