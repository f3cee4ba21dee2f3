import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Kitewave

// The hand-drawn radar: twelve tick marks and three wobbly rings that grow
// and fade every 2200 ms around an accent-blue disc with the tethering icon,
// and below it a chip with `label`. The animation runs while the radar is
// visible and `animated`, and starts over whenever it is shown again; a still
// picture may turn it off and set `phase` (0 to 1) itself.
Item {
    id: root

    property string label
    property bool animated: true
    readonly property bool running: sweep.running

    // The radar square, and its animation value from 0 to 1.
    readonly property real side: 200
    property real phase: 0

    implicitWidth: Math.max(side, chip.width + 2 * 3)
    implicitHeight: side + 12 + chip.height + 3

    NumberAnimation {
        id: sweep

        target: root
        property: "phase"
        from: 0
        to: 1
        duration: 2200
        loops: Animation.Infinite
        running: root.visible && root.animated
    }

    Item {
        id: radar

        readonly property real half: root.side / 2
        // Per ring: the 37 unit directions scaled by the wobble-free radius,
        // and the wobble added to it. The wobble depends on the ring and the
        // angle only, so it is computed once.
        readonly property var cosines: unitCircle(Math.cos)
        readonly property var sines: unitCircle(Math.sin)
        readonly property var wobbles: [wobble(1), wobble(2), wobble(3)]
        readonly property var ring0: ring(0, root.phase)
        readonly property var ring1: ring(1, root.phase)
        readonly property var ring2: ring(2, root.phase)

        function unitCircle(f) {
            const values = [];
            for (let j = 0; j <= 36; ++j)
                values.push(f(2 * Math.PI * j / 36));
            return values;
        }

        function wobble(n) {
            const values = [];
            for (let j = 0; j <= 36; ++j) {
                const theta = 2 * Math.PI * j / 36;
                values.push(1.6 * Math.sin(5 * theta + 1.7 * n) + 1.1 * Math.cos(3 * theta - n));
            }
            return values;
        }

        // Ring i at animation value v: its points and its fade.
        function ring(i, v) {
            const t = (i * 0.33 + v) % 1;
            const eased = 1 - Math.pow(1 - t, 3);
            const rho = eased * (half - 40) + 36;
            const w = wobbles[i];
            const points = [];
            for (let j = 0; j <= 36; ++j) {
                const r = rho + w[j];
                points.push(Qt.point(half + r * cosines[j], half + r * sines[j]));
            }
            return { "points": points, "fade": Math.max(0, Math.min(1, 1 - t)) };
        }

        function halo(fade) {
            return Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.28 * fade);
        }

        function pencil(fade) {
            const ink = AppColors.ink;
            return Qt.rgba(ink.r, ink.g, ink.b, 0.55 * fade * ink.a);
        }

        anchors.horizontalCenter: parent.horizontalCenter
        width: root.side
        height: root.side
        Accessible.ignored: true

        // Only this Shape's geometry changes from frame to frame. It is drawn
        // without a layer: a layer (plain, supersampled or multisampled) cost
        // a further 25 to 40 % of a core with software OpenGL.
        Shape {
            anchors.fill: parent

            ShapePath {
                strokeColor: Qt.rgba(AppColors.ink.r, AppColors.ink.g, AppColors.ink.b, 0.18)
                strokeWidth: 1.4
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap

                PathMultiline {
                    paths: {
                        const lines = [];
                        for (let k = 0; k < 12; ++k) {
                            const a = k * Math.PI / 6;
                            const c = Math.cos(a), s = Math.sin(a);
                            lines.push([Qt.point(radar.half + (radar.half - 14) * c, radar.half + (radar.half - 14) * s),
                                        Qt.point(radar.half + (radar.half - 6) * c, radar.half + (radar.half - 6) * s)]);
                        }
                        return lines;
                    }
                }
            }
            ShapePath {
                strokeColor: radar.halo(radar.ring0.fade)
                strokeWidth: 4.5
                fillColor: "transparent"
                PathPolyline { path: radar.ring0.points }
            }
            ShapePath {
                strokeColor: radar.pencil(radar.ring0.fade)
                strokeWidth: 1.8
                fillColor: "transparent"
                PathPolyline { path: radar.ring0.points }
            }
            ShapePath {
                strokeColor: radar.halo(radar.ring1.fade)
                strokeWidth: 4.5
                fillColor: "transparent"
                PathPolyline { path: radar.ring1.points }
            }
            ShapePath {
                strokeColor: radar.pencil(radar.ring1.fade)
                strokeWidth: 1.8
                fillColor: "transparent"
                PathPolyline { path: radar.ring1.points }
            }
            ShapePath {
                strokeColor: radar.halo(radar.ring2.fade)
                strokeWidth: 4.5
                fillColor: "transparent"
                PathPolyline { path: radar.ring2.points }
            }
            ShapePath {
                strokeColor: radar.pencil(radar.ring2.fade)
                strokeWidth: 1.8
                fillColor: "transparent"
                PathPolyline { path: radar.ring2.points }
            }
        }

        // The centre disc: hard shadow, accent fill with an ink outline, icon.
        Rectangle {
            x: radar.half - 37 + 3.5
            y: radar.half - 37 + 4
            width: 74
            height: 74
            radius: 37
            color: AppTheme.hardShadow
        }
        Rectangle {
            x: radar.half - 37
            y: radar.half - 37
            width: 74
            height: 74
            radius: 37
            color: AppColors.accent
            border.color: AppColors.ink
            border.width: 2.5

            MaterialIcon {
                anchors.centerIn: parent
                name: "wifi_tethering"
                size: 34
                color: "white"
            }
        }
    }

    // The label chip, 12 pixels below the radar.
    Item {
        id: chip

        readonly property real textSize: 12.5

        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: radar.bottom
        anchors.topMargin: 12
        width: chipRow.implicitWidth + 2 * 14
        height: chipRow.implicitHeight + 2 * 8

        Rectangle {
            x: 2.5
            y: 3
            width: chip.width
            height: chip.height
            radius: 18
            color: AppTheme.hardShadow
        }
        Rectangle {
            anchors.fill: parent
            radius: 18
            color: AppTheme.panelFill
            border.color: AppColors.ink
            border.width: 1.8
        }
        Row {
            id: chipRow

            anchors.centerIn: parent
            spacing: 8

            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 8
                height: 8
                radius: 4
                color: AppColors.accent
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: root.label
                color: AppColors.ink
                font.family: AppTheme.fontFamily
                font.pixelSize: chip.textSize
                font.weight: Font.ExtraBold
            }
        }
    }
}
