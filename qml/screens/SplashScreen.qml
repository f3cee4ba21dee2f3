import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Shapes
import Kitewave

// The first screen: the application's name while the platform permissions are
// asked for, then the home screen. The desktop needs no runtime permission, so
// the request answers at once and the screen stays for `settleTime` more.
Page {
    id: screen

    property var router: null
    property string route: ""
    property int settleTime: 500

    title: "Kitewave"
    Accessible.name: title
    background: AmbientBackground {}

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 0

        Item {
            id: emblem

            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 104
            implicitHeight: 104

            SequentialAnimation on scale {
                loops: Animation.Infinite
                NumberAnimation { from: 0.95; to: 1.05; duration: 1400; easing.type: Easing.InOutQuad }
                NumberAnimation { from: 1.05; to: 0.95; duration: 1400; easing.type: Easing.InOutQuad }
            }

            // A soft blue glow under the circle.
            Shape {
                x: -28
                y: -16
                width: emblem.width + 56
                height: emblem.height + 56

                ShapePath {
                    strokeColor: "transparent"
                    fillGradient: RadialGradient {
                        centerX: 80; centerY: 80; centerRadius: 80
                        focalX: 80; focalY: 80
                        GradientStop { position: 0.55; color: Qt.rgba(0.17, 0.31, 0.93, 0.35) }
                        GradientStop { position: 1; color: Qt.rgba(0.17, 0.31, 0.93, 0) }
                    }
                    PathAngleArc { centerX: 80; centerY: 80; radiusX: 80; radiusY: 80; startAngle: 0; sweepAngle: 360 }
                }
            }

            AppIconBadge {
                anchors.fill: parent
                size: 104
                ringWidth: 12
                borderWidth: 3
            }
        }

        StyledLabel {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 36
            textStyle: AppTheme.display
            font.weight: Font.Black
            text: "Kitewave"
        }

        StyledLabel {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 4
            textStyle: AppTheme.bodySecondary
            text: "Fast Nearby Share"
        }

        Spinner {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 36
            color: Qt.rgba(0.17, 0.31, 0.93, 0.8)
            Accessible.name: "Loading"
        }
    }

    Timer {
        id: settle

        interval: screen.settleTime
        onTriggered: {
            // Still the screen on top: not removed, and not leaving.
            if (screen.StackView.status === StackView.Active)
                screen.router.replace("/home");
        }
    }

    Component.onCompleted: settle.start()
}
