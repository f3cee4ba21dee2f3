import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// The desktop integration: launch at login (its switch shows what the screen
// was told, `autostartEnabled`, and asks for a change through
// `autostartRequested`) and the tray, which is always on.
SettingsCard {
    id: card

    property bool autostartEnabled: false
    readonly property alias autostartSwitch: toggle

    signal autostartRequested(bool enabled)

    caption: LocaleProvider.texts.settingsWindowsSection || "WINDOWS & TASKBAR SETTINGS"

    SettingsRow {
        objectName: "autostartRow"
        iconName: "power_settings_new"
        iconColor: AppTheme.labelColor
        title: LocaleProvider.texts.settingsLaunchAtStartup || "Launch on Windows Startup"
        subtitle: LocaleProvider.texts.settingsLaunchAtStartupSubtitle
                  || "Start Kitewave automatically in the background on PC boot"

        SettingsSwitch {
            id: toggle

            objectName: "autostartSwitch"
            text: LocaleProvider.texts.settingsLaunchAtStartup || "Launch on Windows Startup"
            checked: card.autostartEnabled
            onClicked: card.autostartRequested(!card.autostartEnabled)
        }
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: AppColors.subtleBorder
    }

    SettingsRow {
        objectName: "trayRow"
        iconName: "move_to_inbox"
        iconColor: AppColors.success
        title: LocaleProvider.texts.settingsTrayIcon || "Taskbar System Tray Icon"
        subtitle: LocaleProvider.texts.settingsTrayIconSubtitle
                  || "Closing the window hides Kitewave to the tray so you can always receive files"

        Rectangle {
            objectName: "trayEnabledBadge"
            implicitWidth: badgeText.implicitWidth + 20
            implicitHeight: 26
            width: implicitWidth
            height: implicitHeight
            radius: 8
            color: Qt.rgba(AppColors.success.r, AppColors.success.g, AppColors.success.b, 0.14)
            border.color: Qt.rgba(AppColors.success.r, AppColors.success.g, AppColors.success.b, 0.45)
            border.width: 1

            Label {
                id: badgeText

                anchors.centerIn: parent
                text: LocaleProvider.texts.settingsEnabled || "ENABLED"
                color: AppColors.success
                font.family: AppTheme.fontFamily
                font.pixelSize: 11
                font.weight: Font.ExtraBold
                font.letterSpacing: AppTheme.rtl ? 0 : 0.8
            }
        }
    }
}
