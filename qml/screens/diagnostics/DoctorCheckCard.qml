import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// One network check: its verdict as a coloured icon, the title, what was
// found, what to do about it, and its details folded under a small toggle.
GlassContainer {
    id: card

    // {id, title, verdict, summary, advice, details}
    property var check: ({})
    property bool expanded: false
    // Shown faded (the card itself stays opaque).
    property bool faded: false
    readonly property var look: DiagnosticsLogic.verdictLook(check.verdict)
    readonly property color tone: AppColors.toneColor(look.tone)
    readonly property string details: DiagnosticsLogic.detailsText(check.details)

    radius: 16
    padding: 12

    RowLayout {
        objectName: "checkContent"
        opacity: card.faded ? 0.45 : 1
        spacing: 10

        MaterialIcon {
            objectName: "checkVerdictIcon"
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 1
            name: card.look.icon
            size: 22
            color: card.tone
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 3

            StyledLabel {
                objectName: "checkTitle"
                Layout.fillWidth: true
                textStyle: AppTheme.body
                font.weight: Font.Bold
                wrapMode: Text.Wrap
                text: card.check.title || ""
                Accessible.description: card.look.name
            }
            StyledLabel {
                objectName: "checkSummary"
                Layout.fillWidth: true
                textStyle: AppTheme.bodySecondary
                color: AppColors.textPrimary
                wrapMode: Text.Wrap
                text: card.check.summary || ""
            }
            StyledLabel {
                objectName: "checkAdvice"
                Layout.fillWidth: true
                visible: text !== ""
                textStyle: AppTheme.bodySecondary
                color: card.look.tone === "" || card.look.tone === "success" ? AppColors.textSecondary : card.tone
                wrapMode: Text.Wrap
                text: card.check.advice || ""
            }

            AbstractButton {
                id: toggle

                objectName: "checkDetailsToggle"
                visible: card.details !== ""
                Layout.topMargin: 2
                implicitHeight: 26
                implicitWidth: toggleRow.implicitWidth
                hoverEnabled: true
                focusPolicy: Qt.StrongFocus
                text: card.expanded ? "Hide details" : "Show details"
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.onPressAction: toggle.clicked()

                contentItem: Item {
                    implicitWidth: toggleRow.implicitWidth
                    implicitHeight: toggleRow.implicitHeight

                    RowLayout {
                        id: toggleRow

                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2

                        StyledLabel {
                            textStyle: AppTheme.caption
                            font.weight: Font.Bold
                            color: toggle.hovered || toggle.visualFocus ? AppColors.accent : AppTheme.labelColor
                            text: toggle.text
                        }
                        MaterialIcon {
                            name: card.expanded ? "expand_less" : "expand_more"
                            size: 16
                            color: AppTheme.labelColor
                        }
                    }
                }
                background: null

                onClicked: card.expanded = !card.expanded
            }

            StyledLabel {
                objectName: "checkDetails"
                Layout.fillWidth: true
                visible: card.expanded && card.details !== ""
                textStyle: AppTheme.caption
                font.family: "monospace"
                wrapMode: Text.WrapAnywhere
                // Addresses, names and command output read left to right.
                text: card.details
            }
        }
    }
}
