import QtQuick
import QtQuick.Controls
import Kitewave

// The radar at four points of its 2200 ms loop (0, 0.25, 0.5, 0.75), light
// above and in the ink and accent of the dark theme below it.
Item {
    width: 1000
    height: 680

    Component.onCompleted: {
        AppTheme.dark = false;
        AppTheme.rtl = false;
    }

    AmbientBackground {
        anchors.fill: parent

        Row {
            x: 20
            y: 40
            spacing: 40

            Repeater {
                model: [0, 0.25, 0.5, 0.75]

                RadarWidget {
                    required property real modelData

                    animated: false
                    phase: modelData
                    label: "phase " + modelData
                }
            }
        }

        Rectangle {
            x: 20
            y: 330
            width: 960
            height: 310
            radius: 24
            color: "#14161C"

            Label {
                x: 24
                y: 16
                text: "A live radar, animating:"
                font.family: AppTheme.fontFamily
                font.pixelSize: 15
                color: "#F3F5F8"
            }
            RadarWidget {
                anchors.centerIn: parent
                label: "Ready to send and receive"
            }
        }
    }
}
