import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// What the received files screen shows when no file is listed or none
// matches the search: a folder, the title and line, and three buttons: back
// to where the screen was opened from, the download folder, list again.
GlassContainer {
    id: panel

    signal readyRequested()
    signal openFolderRequested()
    signal refreshRequested()

    padding: 20

    ColumnLayout {
        spacing: 0

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 60
            Layout.preferredHeight: 60
            radius: 30
            color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, AppColors.isDark ? 0.22 : 0.12)
            border.color: AppColors.ink
            border.width: 1.8

            MaterialIcon {
                anchors.centerIn: parent
                name: "folder_open"
                size: 30
                color: AppColors.accent
            }
        }

        StyledLabel {
            objectName: "emptyTitle"
            Layout.fillWidth: true
            Layout.topMargin: 12
            textStyle: AppTheme.title
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: LocaleProvider.texts.receivedEmptyTitle || "No files received yet"
        }

        StyledLabel {
            objectName: "emptySubtitle"
            Layout.fillWidth: true
            Layout.topMargin: 6
            textStyle: AppTheme.bodySecondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: LocaleProvider.texts.receivedEmptySubtitle || "Files you receive from nearby devices will show up here."
        }

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 16
            spacing: 10

            Button {
                id: readyButton

                objectName: "emptyReadyButton"
                implicitHeight: 44
                text: LocaleProvider.texts.homeReady || "Ready to send and receive"
                Accessible.name: text
                Accessible.onPressAction: readyButton.clicked()

                background: Rectangle {
                    radius: 14
                    opacity: readyButton.down ? 0.85 : 1
                    border.color: AppColors.ink
                    border.width: 1.8
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: AppColors.accent }
                        GradientStop { position: 1; color: AppColors.accentEnd }
                    }
                }
                contentItem: RowLayout {
                    spacing: 6

                    MaterialIcon {
                        Layout.leftMargin: 8
                        name: "download"
                        size: 20
                        color: "#FFFFFF"
                    }
                    StyledLabel {
                        Layout.rightMargin: 8
                        textStyle: AppTheme.bodySecondary
                        font.weight: Font.Bold
                        color: "#FFFFFF"
                        text: readyButton.text
                    }
                }

                onClicked: panel.readyRequested()
            }

            Button {
                id: folderButton

                objectName: "emptyOpenFolderButton"
                implicitHeight: 44
                text: LocaleProvider.texts.receivedOpenFolder || "Open Folder"
                Accessible.name: text
                Accessible.onPressAction: folderButton.clicked()

                background: Rectangle {
                    radius: 14
                    color: folderButton.down ? AppColors.subtleBorder : AppColors.surface
                    border.color: AppColors.ink
                    border.width: 1.8
                }
                contentItem: RowLayout {
                    spacing: 6

                    MaterialIcon {
                        Layout.leftMargin: 8
                        name: "folder_open"
                        size: 20
                        color: AppColors.textPrimary
                    }
                    StyledLabel {
                        Layout.rightMargin: 8
                        textStyle: AppTheme.bodySecondary
                        font.weight: Font.Bold
                        color: AppColors.textPrimary
                        text: folderButton.text
                    }
                }

                onClicked: panel.openFolderRequested()
            }

            RoundIconButton {
                objectName: "emptyRefreshButton"
                implicitWidth: 44
                implicitHeight: 44
                iconName: "refresh"
                fillColor: AppColors.surface
                borderColor: AppColors.ink
                toolTipText: "Refresh"
                onClicked: panel.refreshRequested()
            }
        }
    }
}
