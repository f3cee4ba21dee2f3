import QtQuick
import Kitewave

// The radar held still at four points of its 2200 ms loop (0, 0.25, 0.5,
// 0.75), and below them a live one, on the paper. Laid out for 1000 x 680 and
// scaled down to smaller windows.
Item {
    id: scene

    AmbientBackground {
        anchors.fill: parent

        Item {
            width: 1000
            height: 680
            scale: Math.min(1, scene.width / 1000, scene.height / 680)
            transformOrigin: Item.TopLeft

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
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

            RadarWidget {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 360
                label: AppTheme.rtl ? "\u062c\u0627\u0647\u0632 \u0644\u0644\u0625\u0631\u0633\u0627\u0644 \u0648\u0627\u0644\u0627\u0633\u062a\u0642\u0628\u0627\u0644"
                                    : "Ready to send and receive"
            }
        }
    }
}
