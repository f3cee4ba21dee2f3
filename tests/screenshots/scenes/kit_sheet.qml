import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// Every part of the visual kit on the ambient paper: the radar (held still),
// a resting and a pressed card, the text styles in a comic panel, the panel's
// limits, icons, and the avatar of each platform. Laid out for 1000 x 680 and
// scaled down to smaller windows.
Item {
    id: sheet

    readonly property bool rtl: AppTheme.rtl

    component StyleLine: Label {
        property TextStyle textStyle: AppTheme.body

        Layout.fillWidth: true
        font.family: textStyle.family
        font.pixelSize: textStyle.pixelSize
        font.weight: textStyle.weight
        font.letterSpacing: textStyle.letterSpacing
        color: textStyle.color
        lineHeight: textStyle.lineHeightPixels
        lineHeightMode: Text.FixedHeight
        horizontalAlignment: Text.AlignLeft
        elide: Text.ElideRight
    }

    AmbientBackground {
        anchors.fill: parent

        RowLayout {
            width: 1000 - 2 * 32
            height: 680 - 2 * 32
            x: 32 * scale
            y: 32 * scale
            scale: Math.min(1, sheet.width / 1000, sheet.height / 680)
            transformOrigin: Item.TopLeft
            spacing: 28

            // The radar and the two cards.
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                spacing: 24

                RadarWidget {
                    Layout.alignment: Qt.AlignHCenter
                    label: sheet.rtl ? "\u062c\u0627\u0631\u064d \u0627\u0644\u0628\u062d\u062b..." : "Looking for nearby devices..."
                    animated: false
                    phase: 0.3
                }

                Repeater {
                    model: [{ "title": "Resting", "progress": 0 }, { "title": "Pressed", "progress": 1 }]

                    BouncingCard {
                        required property var modelData

                        Layout.preferredWidth: 240
                        Layout.preferredHeight: 96
                        progress: modelData.progress
                        Accessible.name: modelData.title

                        Rectangle {
                            radius: 22
                            border.color: AppColors.ink
                            border.width: 2
                            gradient: Gradient {
                                orientation: Gradient.Horizontal
                                GradientStop { position: 0; color: "#2B50EC" }
                                GradientStop { position: 1; color: "#3E68FF" }
                            }

                            RowLayout {
                                anchors.fill: parent
                                anchors.margins: 18
                                spacing: 12

                                MaterialIcon {
                                    name: "north"
                                    size: 30
                                    color: "white"
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 2

                                    StyleLine {
                                        textStyle: AppTheme.title
                                        text: "SEND"
                                        color: "white"
                                    }
                                    StyleLine {
                                        textStyle: AppTheme.caption
                                        text: modelData.title + " card"
                                        color: "#E6FFFFFF"
                                    }
                                }
                            }
                        }
                    }
                }
            }

            // The text styles, and the panel's limits.
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 330
                spacing: 22

                GlassContainer {
                    Layout.fillWidth: true
                    padding: 18

                    ColumnLayout {
                        spacing: 4

                        StyleLine { textStyle: AppTheme.display; text: sheet.rtl ? "\u0643\u0627\u064a\u062a\u0648\u064a\u0641" : "Kitewave" }
                        StyleLine { textStyle: AppTheme.title; text: sheet.rtl ? "\u0627\u0644\u0623\u062c\u0647\u0632\u0629 \u0627\u0644\u0642\u0631\u064a\u0628\u0629" : "Nearby devices" }
                        StyleLine { textStyle: AppTheme.heading; text: "Office PC" }
                        StyleLine { textStyle: AppTheme.body; text: sheet.rtl ? "\u0634\u0627\u0631\u0643 \u0627\u0644\u0645\u0644\u0641\u0627\u062a \u0645\u0639 \u0627\u0644\u0623\u062c\u0647\u0632\u0629" : "Share files with nearby devices" }
                        StyleLine { textStyle: AppTheme.bodySecondary; text: "Make your device discoverable" }
                        StyleLine { textStyle: AppTheme.caption; text: "2 files \u00b7 4.2 MB" }
                        StyleLine { textStyle: AppTheme.label; text: "DISCOVERED DEVICES" }
                    }
                }

                RowLayout {
                    spacing: 18

                    Repeater {
                        model: [
                            { "text": "radius 30", "radius": 30, "width": 1.8, "border": "transparent" },
                            { "text": "radius 5", "radius": 5, "width": 1.0, "border": "white" },
                            { "text": "accent 2.5", "radius": 18, "width": 2.5, "border": "#2B50EC" }
                        ]

                        GlassContainer {
                            required property var modelData

                            Layout.preferredWidth: 96
                            Layout.preferredHeight: 72
                            radius: modelData.radius
                            borderWidth: modelData.width
                            borderColor: modelData.border
                            padding: 8

                            StyleLine {
                                textStyle: AppTheme.caption
                                text: parent ? modelData.text : ""
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                wrapMode: Text.WordWrap
                            }
                        }
                    }
                }

                GlassContainer {
                    Layout.fillWidth: true
                    padding: 14

                    RowLayout {
                        spacing: 12

                        Repeater {
                            model: ["settings", "history", "wifi_tethering", "mdi:windows", "mdi:apple",
                                "mdi:android", "mdi:console", "mdi:linux"]

                            MaterialIcon {
                                required property string modelData

                                name: modelData
                                size: 24
                                color: AppColors.textPrimary
                            }
                        }
                    }
                }
            }

            // One avatar per platform.
            GlassContainer {
                Layout.alignment: Qt.AlignTop
                Layout.fillWidth: true
                padding: 16

                GridLayout {
                    columns: 2
                    columnSpacing: 12
                    rowSpacing: 14

                    Repeater {
                        model: [
                            { "name": "Office PC", "deviceType": "windows" },
                            { "name": "MacBook", "deviceType": "macos" },
                            { "name": "Workstation", "deviceType": "linux" },
                            { "name": "iPhone", "deviceType": "ios" },
                            { "name": "iPad", "deviceType": "ipad" },
                            { "name": "Pixel 7", "deviceType": "android" },
                            { "name": "Fridge", "deviceType": "smart-tv" },
                            { "name": "", "deviceType": "" }
                        ]

                        RowLayout {
                            required property var modelData

                            Layout.fillWidth: true
                            spacing: 10

                            DeviceAvatar {
                                Layout.preferredWidth: 52
                                Layout.preferredHeight: 52
                                device: modelData
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 0

                                StyleLine { textStyle: AppTheme.heading; text: modelData.name || "(no name)" }
                                StyleLine { textStyle: AppTheme.caption; text: modelData.deviceType || "(no type)" }
                            }
                        }
                    }
                }
            }
        }
    }
}
