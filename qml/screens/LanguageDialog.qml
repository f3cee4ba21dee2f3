import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// The home screen's language dialog: one row per language option; the row of
// the current choice is marked, and tapping a row chooses its language.
Dialog {
    id: dialog

    parent: Overlay.overlay
    width: Math.min(360, parent.width - 48)
    x: (parent.width - width) / 2
    y: (parent.height - height) / 2
    modal: true
    padding: 0
    title: LocaleProvider.texts.settingsAppLanguage || "Language"
    header: null
    footer: null

    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.35) }

    background: null

    contentItem: GlassContainer {
        padding: 20
        LayoutMirroring.enabled: AppTheme.rtl
        LayoutMirroring.childrenInherit: true

        ColumnLayout {
            width: parent.width
            spacing: 10

            RowLayout {
                Layout.fillWidth: true
                spacing: 10

                MaterialIcon {
                    name: "language"
                    size: 22
                    color: AppColors.accent
                }

                StyledLabel {
                    Layout.fillWidth: true
                    textStyle: AppTheme.heading
                    text: dialog.title
                    elide: Text.ElideRight
                }

                RoundIconButton {
                    implicitWidth: 34
                    implicitHeight: 34
                    iconName: "close"
                    toolTipText: "Close"
                    onClicked: dialog.close()
                }
            }

            Repeater {
                model: LocaleProvider.languageOptions

                delegate: AbstractButton {
                    id: row

                    required property var modelData
                    readonly property bool selected: modelData.code === LocaleProvider.currentCode

                    objectName: "languageOption_" + modelData.code
                    Layout.fillWidth: true
                    implicitHeight: 48
                    leftPadding: 16
                    rightPadding: 14
                    checkable: false
                    text: modelData.label
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: text
                    Accessible.checkable: true
                    Accessible.checked: selected
                    Accessible.onPressAction: row.clicked()

                    background: Rectangle {
                        radius: 14
                        color: row.selected ? AppColors.accent : AppColors.subtleFill
                        border.color: row.selected ? AppColors.accent : AppColors.subtleBorder
                        border.width: 1
                        Behavior on color { ColorAnimation { duration: 200 } }
                        Behavior on border.color { ColorAnimation { duration: 200 } }
                    }

                    contentItem: RowLayout {
                        spacing: 8

                        StyledLabel {
                            Layout.fillWidth: true
                            textStyle: AppTheme.body
                            font.weight: row.selected ? Font.Bold : Font.Normal
                            color: row.selected ? "#FFFFFF" : AppColors.textPrimary
                            text: row.modelData.label
                            elide: Text.ElideRight
                        }

                        StyledLabel {
                            visible: row.modelData.code !== "system"
                            textStyle: AppTheme.caption
                            color: row.selected ? Qt.rgba(1, 1, 1, 0.8) : AppColors.textSecondary
                            text: row.modelData.englishLabel
                        }

                        MaterialIcon {
                            visible: row.selected
                            name: "check"
                            size: 20
                            color: "#FFFFFF"
                        }
                    }

                    onClicked: {
                        LocaleProvider.setLanguage(modelData.code);
                        dialog.close();
                    }
                }
            }
        }
    }
}
