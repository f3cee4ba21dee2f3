import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Shapes
import Kitewave

// The card of a drag that a peer streams in through its edge portal: it
// slides in from the left edge of the screen as far as the drag has come
// (`progress`, 0..1) at the drag's height (`verticalPosition`, 0..1), and
// grows solid on the way. It fills its parent, places the card itself, and
// never takes pointer input: what lies under it stays usable.
Item {
    id: ghost

    property bool isVisible: false
    property string fileName: ""
    property real progress: 0
    property real verticalPosition: 0.5

    readonly property real shownProgress: PortalLogic.ghostProgress(progress)
    readonly property color amber: "#FFB800"
    readonly property color blue: "#2B50EC"
    // Room around the card for the soft glow and shadow.
    readonly property real haloMargin: 48

    anchors.fill: parent
    visible: PortalLogic.ghostShown(isVisible, progress)
    enabled: false

    Item {
        id: card

        objectName: "ghostCard"
        // From the left edge in every layout direction: the drag comes in
        // from the sender's right edge, which faces this screen's left one.
        x: PortalLogic.ghostLeft(ghost.progress)
        y: PortalLogic.ghostTop(ghost.verticalPosition, ghost.height)
        width: PortalLogic.ghostWidth
        height: PortalLogic.ghostHeight
        opacity: PortalLogic.ghostOpacity(ghost.progress)

        Behavior on opacity {
            NumberAnimation { duration: 100 }
        }

        // The glow trailing behind the card and its amber shadow, drawn sharp
        // and softened by stretching a tiny copy of them (a blur every
        // renderer draws, the software one included).
        Item {
            id: halo

            x: -ghost.haloMargin
            y: -ghost.haloMargin
            width: card.width + 2 * ghost.haloMargin
            height: card.height + 2 * ghost.haloMargin
            visible: false

            Rectangle {
                x: ghost.haloMargin - 36
                y: ghost.haloMargin - 14
                width: card.width + 36 + 64
                height: card.height + 28
                radius: height / 2
                gradient: Gradient {
                    orientation: Gradient.Horizontal

                    GradientStop {
                        position: 0
                        color: Qt.rgba(ghost.amber.r, ghost.amber.g, ghost.amber.b, 0.55 * ghost.shownProgress)
                    }
                    GradientStop {
                        position: 0.45
                        color: Qt.rgba(ghost.blue.r, ghost.blue.g, ghost.blue.b, 0.3 * ghost.shownProgress)
                    }
                    GradientStop {
                        position: 1
                        color: Qt.rgba(ghost.blue.r, ghost.blue.g, ghost.blue.b, 0)
                    }
                }
            }
            Rectangle {
                x: ghost.haloMargin - 4
                y: ghost.haloMargin + 6
                width: card.width + 8
                height: card.height + 8
                radius: face.radius + 4
                color: Qt.rgba(ghost.amber.r, ghost.amber.g, ghost.amber.b, 0.28 * ghost.shownProgress)
            }
        }
        ShaderEffectSource {
            objectName: "ghostHalo"
            x: halo.x
            y: halo.y
            width: halo.width
            height: halo.height
            sourceItem: halo
            smooth: true
            textureSize: Qt.size(Math.ceil(width / 12), Math.ceil(height / 12))
        }

        // Frosted glass: what shows through the surface is the screen under
        // the card blurred, which on the home screen averages to its page
        // colour; a sharp copy would show the text under the card.
        Rectangle {
            anchors.fill: face
            radius: face.radius
            color: AppTheme.pageBackground
        }
        Rectangle {
            id: face

            objectName: "ghostFace"
            anchors.fill: parent
            radius: 20
            color: Qt.rgba(AppColors.surface.r, AppColors.surface.g, AppColors.surface.b, 0.92)
            border.color: AppColors.ink
            border.width: 1.6
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 16
            spacing: 12

            // The badge: a download arrow on an amber to blue disc.
            Item {
                Layout.preferredWidth: 44
                Layout.preferredHeight: 44

                Shape {
                    anchors.fill: parent

                    ShapePath {
                        strokeColor: "transparent"
                        fillGradient: LinearGradient {
                            x1: 0
                            y1: 0
                            x2: 44
                            y2: 44

                            GradientStop {
                                position: 0
                                color: ghost.amber
                            }
                            GradientStop {
                                position: 1
                                color: ghost.blue
                            }
                        }

                        PathAngleArc {
                            centerX: 22
                            centerY: 22
                            radiusX: 22
                            radiusY: 22
                            startAngle: 0
                            sweepAngle: 360
                        }
                    }
                }
                MaterialIcon {
                    anchors.centerIn: parent
                    name: "download"
                    size: 24
                    color: "white"
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                spacing: 3

                Label {
                    objectName: "ghostFileName"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignLeft
                    text: ghost.fileName !== "" ? ghost.fileName : "Incoming Transfer"
                    font.family: AppTheme.fontFamily
                    font.pixelSize: 15
                    font.weight: Font.Bold
                    color: AppColors.textPrimary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignLeft
                    text: "HANDOFF PORTAL"
                    font.family: AppTheme.latinFamily
                    font.pixelSize: 10
                    font.weight: Font.ExtraBold
                    font.letterSpacing: 2.2
                    color: ghost.amber
                    maximumLineCount: 1
                }
            }
        }
    }
}
