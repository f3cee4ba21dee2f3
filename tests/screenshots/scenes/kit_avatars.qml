import QtQuick
import QtQuick.Controls
import Kitewave

// The avatar of each platform at its own size (top row) and magnified three
// times (below), on the paper. Laid out for 1000 x 680 and scaled down to
// smaller windows.
Item {
    id: scene

    readonly property var devices: [{
            "name": "Office PC",
            "deviceType": "windows"
        }, {
            "name": "MacBook",
            "deviceType": "macos"
        }, {
            "name": "Workstation",
            "deviceType": "linux"
        }, {
            "name": "iPhone",
            "deviceType": "ios"
        }, {
            "name": "iPad",
            "deviceType": "ipad"
        }, {
            "name": "Pixel 7",
            "deviceType": "android"
        }, {
            "name": "Fridge",
            "deviceType": "smart-tv"
        }, {
            "name": "",
            "deviceType": ""
        }]

    AmbientBackground {
        anchors.fill: parent

        Item {
            width: 1000
            height: 680
            scale: Math.min(1, scene.width / 1000, scene.height / 680)
            transformOrigin: Item.TopLeft

            Row {
                x: 40
                y: 40
                spacing: 60

                Repeater {
                    model: scene.devices

                    Column {
                        required property var modelData

                        spacing: 10

                        DeviceAvatar {
                            anchors.horizontalCenter: parent.horizontalCenter
                            device: modelData
                        }
                        Label {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: modelData.deviceType || "(none)"
                            font.family: AppTheme.fontFamily
                            font.pixelSize: 12
                            color: AppColors.textSecondary
                        }
                    }
                }
            }

            Grid {
                x: 40
                y: 170
                columns: 4
                columnSpacing: 86
                rowSpacing: 70

                Repeater {
                    model: scene.devices

                    Item {
                        required property var modelData

                        width: 160
                        height: 160

                        DeviceAvatar {
                            device: modelData
                            scale: 3
                            transformOrigin: Item.TopLeft
                        }
                    }
                }
            }
        }
    }
}
