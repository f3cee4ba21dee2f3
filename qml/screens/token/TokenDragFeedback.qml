import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// What follows the pointer during a drag, and what drop targets receive: an
// in-window drag whose `dragFiles` is the list of paths it carries. The item
// itself sits at the pointer (its hot spot); the card hangs from it, tilted
// and slightly lifted: a file card with the badge, the name and "Drop on
// device or portal", or for all files a deck card with their count and size.
Item {
    id: feedback

    property var dragFiles: []
    property bool all: false
    property string total
    // Follows the token's mirroring: the feedback lives outside it, above
    // the whole window.
    property bool mirrored: false
    readonly property string firstPath: dragFiles.length > 0 ? dragFiles[0] : ""
    readonly property string firstType: FileTokenLogic.fileType(firstPath)

    width: 1
    height: 1
    visible: Drag.active
    z: 1000
    LayoutMirroring.enabled: mirrored
    LayoutMirroring.childrenInherit: true

    Drag.dragType: Drag.Internal
    Drag.keys: ["kitewave/files"]
    Drag.hotSpot: Qt.point(0, 0)
    Drag.supportedActions: Qt.CopyAction
    Drag.proposedAction: Qt.CopyAction

    Item {
        id: visual

        objectName: "feedbackCard"
        width: feedback.all ? FileTokenLogic.deckFeedbackWidth : FileTokenLogic.fileFeedbackWidth
        height: 72
        rotation: FileTokenLogic.feedbackRotation * 180 / Math.PI
        scale: FileTokenLogic.feedbackScale

        // The deck: two cards peeking out behind the first.
        Repeater {
            model: feedback.all ? 2 : 0

            Rectangle {
                required property int index

                width: visual.width
                height: visual.height
                x: 6 * (2 - index)
                y: 6 * (2 - index)
                radius: 18
                color: AppColors.surface
                border.color: AppColors.ink
                border.width: 1.5
            }
        }
        Rectangle {
            x: 4
            y: 5
            width: visual.width
            height: visual.height
            radius: 18
            color: AppTheme.hardShadow
            visible: !feedback.all
        }
        Rectangle {
            anchors.fill: parent
            radius: 18
            color: AppColors.surface
            border.color: FileTokenLogic.dragBorderColor
            border.width: 2

            RowLayout {
                anchors.fill: parent
                anchors.margins: 14
                spacing: 12

                TokenBadge {
                    objectName: "feedbackBadge"
                    visible: !feedback.all
                    thumbnails: false
                    type: feedback.firstType
                    size: FileTokenLogic.fullBadgeSize
                }
                Rectangle {
                    visible: feedback.all
                    implicitWidth: FileTokenLogic.fullBadgeSize
                    implicitHeight: FileTokenLogic.fullBadgeSize
                    radius: 10
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: AppColors.accent }
                        GradientStop { position: 1; color: AppColors.accentEnd }
                    }

                    MaterialIcon {
                        anchors.centerIn: parent
                        name: "send"
                        size: 22
                        color: "white"
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    StyledLabel {
                        objectName: "feedbackTitle"
                        Layout.fillWidth: true
                        textStyle: AppTheme.heading
                        font.pixelSize: 15
                        text: feedback.all ? FileTokenLogic.deckTitle(feedback.dragFiles.length)
                                           : FileTokenLogic.fileName(feedback.firstPath)
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    StyledLabel {
                        objectName: "feedbackSubtitle"
                        Layout.fillWidth: true
                        textStyle: AppTheme.caption
                        color: feedback.all ? AppTheme.textSecondary : AppTheme.labelColor
                        text: feedback.all ? FileTokenLogic.deckSubtitle(feedback.total) : "Drop on device or portal"
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
            }
        }
    }
}
