import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// The home screen at rest: the recent files (or a card that leads to the
// received files), the SEND and RECEIVE buttons and the network pill.
ColumnLayout {
    id: pane

    // At most 10 recent files, newest first (maps of FileActions.loadRecentFiles).
    property var recentFiles: []

    signal receivedFilesRequested()
    signal sendRequested()
    signal receiveRequested()
    signal recentSendRequested(string path)
    signal recentOpenRequested(int index)

    objectName: "readyPane"
    spacing: 16

    RowLayout {
        Layout.fillWidth: true
        spacing: 8

        StyledLabel {
            Layout.fillWidth: true
            textStyle: AppTheme.title
            text: "Recents"
        }
        HomePillButton {
            objectName: "receivedFilesButton"
            filled: false
            textSize: 13
            implicitHeight: 34
            text: LocaleProvider.texts.receivedTitle || "See all"
            onClicked: pane.receivedFilesRequested()
        }
    }

    ListView {
        objectName: "recentStrip"
        Layout.fillWidth: true
        // Room for the cards' hard shadows below and beside them.
        Layout.preferredHeight: 172 + 6
        visible: pane.recentFiles.length > 0
        orientation: ListView.Horizontal
        spacing: 12
        clip: true
        boundsBehavior: Flickable.DragAndOvershootBounds
        model: pane.recentFiles
        Accessible.name: "Recents"

        delegate: RecentFileCard {
            required property var modelData
            // The card's own index, filled from the model.
            required index

            width: 148
            height: 172
            item: modelData
            onSendRequested: path => pane.recentSendRequested(path)
            onOpenRequested: openedIndex => pane.recentOpenRequested(openedIndex)
        }
    }

    BouncingCard {
        objectName: "recentEmptyCard"
        Layout.fillWidth: true
        visible: pane.recentFiles.length === 0
        Accessible.name: LocaleProvider.texts.receivedTitle || "Received Files"
        onTapped: pane.receivedFilesRequested()

        GlassContainer {
            padding: 16

            RowLayout {
                spacing: 12

                Rectangle {
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                    radius: 20
                    color: AppColors.subtleFill
                    border.color: AppColors.subtleBorder

                    MaterialIcon {
                        anchors.centerIn: parent
                        name: "history"
                        size: 22
                        color: AppColors.textSecondary
                    }
                }
                StyledLabel {
                    Layout.fillWidth: true
                    textStyle: AppTheme.heading
                    text: LocaleProvider.texts.receivedTitle || "Received Files"
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                MaterialIcon {
                    name: "chevron_right"
                    size: 22
                    color: AppColors.textSecondary
                    transform: Scale {
                        origin.x: 11
                        xScale: AppTheme.rtl ? -1 : 1
                    }
                }
            }
        }
    }

    HomeActionCard {
        objectName: "sendButton"
        Layout.fillWidth: true
        title: LocaleProvider.texts.homeSend || "SEND"
        subtitle: LocaleProvider.texts.homeSendSubtitle || "Send files to a nearby device"
        badgeIcon: "arrow_upward"
        gradientStart: "#2B50EC"
        gradientEnd: "#3E68FF"
        onTapped: pane.sendRequested()
    }

    HomeActionCard {
        objectName: "receiveButton"
        Layout.fillWidth: true
        title: LocaleProvider.texts.homeReceive || "RECEIVE"
        subtitle: LocaleProvider.texts.homeReceiveSubtitle || "Receive files right now"
        badgeIcon: "arrow_downward"
        gradientStart: "#159960"
        gradientEnd: "#1DB574"
        onTapped: pane.receiveRequested()
    }

    NetworkStatusPill {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 4
    }
}
