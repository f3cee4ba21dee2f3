import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// The settings screen: one scrolling page of cards (display name, dark mode,
// language, download folder, desktop integration, companion app, rating, the
// version). Each control hands its change to the state or service that owns
// the setting; the screen keeps only what it shows.
//
// Launch at login and the companion app are asked once, when the screen
// opens. A reply that arrives once the screen has left the stack is dropped.
Page {
    id: screen

    property var router: null
    property string route: ""

    // Shown state of the launch-at-login switch: it changes only when the
    // service reports that the change was made.
    property bool autostartEnabled: false
    // A change of launch at login is on its way; the switch waits for it.
    property bool autostartPending: false
    property bool isCompanionInstalled: false
    readonly property alias rateDialog: rateDialog
    readonly property alias flickable: scroll
    readonly property alias desktopCard: desktopCard

    // Shared with the replies this screen waits for; `open` turns false when
    // the screen leaves, so that late replies touch nothing.
    readonly property var _session: ({ "open": true })

    // Asks launch at login to be `enabled`; the switch follows on success.
    function requestAutostart(enabled) {
        if (autostartPending)
            return;
        autostartPending = true;
        const session = _session;
        TrayAndWindowService.setAutostart(enabled).then(done => {
            if (!session.open)
                return;
            screen.autostartPending = false;
            if (done === true)
                screen.autostartEnabled = enabled;
        });
    }

    function _close() {
        _session.open = false;
    }

    objectName: "settingsScreen"
    title: LocaleProvider.texts.settingsTitle || "Settings"
    Accessible.name: title
    background: AmbientBackground {}
    padding: 0

    Component.onCompleted: {
        const session = _session;
        EcosystemService.isLeafmoorInstalled().then(installed => {
            if (session.open)
                screen.isCompanionInstalled = installed === true;
        });
        TrayAndWindowService.isAutostartEnabled().then(enabled => {
            if (session.open)
                screen.autostartEnabled = enabled === true;
        });
    }
    Component.onDestruction: _close()
    StackView.onRemoved: _close()

    Flickable {
        id: scroll

        objectName: "settingsScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.implicitHeight + 32
        boundsBehavior: Flickable.DragAndOvershootBounds
        flickableDirection: Flickable.VerticalFlick
        clip: true

        ScrollBar.vertical: ScrollBar {
            policy: scroll.contentHeight > scroll.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
        }

        ColumnLayout {
            id: content

            x: (scroll.width - width) / 2
            y: 16
            width: Math.min(600, scroll.width - 48)
            spacing: 16

            // The title bar: back (an arrow that turns with the layout) and
            // the title.
            RowLayout {
                objectName: "settingsTitleBar"
                Layout.fillWidth: true
                spacing: 12

                RoundIconButton {
                    id: backButton

                    objectName: "titleBarBack"
                    iconName: "arrow_back"
                    mirrorIcon: true
                    toolTipText: LocaleProvider.texts.commonBack || "Back"
                    scale: down ? AppTheme.pressedScale : 1
                    Behavior on scale {
                        NumberAnimation { duration: AppTheme.pressDuration; easing.type: Easing.OutQuad }
                    }
                    onClicked: screen.router.pop()
                }

                StyledLabel {
                    Layout.fillWidth: true
                    textStyle: AppTheme.title
                    text: screen.title
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }

            SettingsNameCard {
                objectName: "nameCard"
            }

            SettingsDarkModeCard {
                objectName: "darkModeCard"
            }

            SettingsLanguageCard {
                objectName: "languageCard"
            }

            SettingsStorageCard {
                objectName: "storageCard"
            }

            SettingsDesktopCard {
                id: desktopCard

                objectName: "desktopCard"
                autostartEnabled: screen.autostartEnabled
                onAutostartRequested: enabled => screen.requestAutostart(enabled)
            }

            SettingsCompanionCard {
                objectName: "companionCard"
                isCompanionInstalled: screen.isCompanionInstalled
            }

            SettingsRateCard {
                objectName: "rateCard"
                onTapped: rateDialog.open()
            }

            StyledLabel {
                objectName: "versionLabel"
                Layout.fillWidth: true
                Layout.topMargin: 4
                textStyle: AppTheme.caption
                horizontalAlignment: Text.AlignHCenter
                text: "Kitewave v" + Qt.application.version
            }
        }
    }

    RateUsDialog {
        id: rateDialog

        objectName: "rateDialog"
    }
}
