import QtQuick
import QtQuick.Layouts
import Kitewave

// Dark mode: the switch shows the language state's flag and sets it.
SettingsCard {
    id: card

    readonly property alias darkSwitch: toggle
    readonly property bool dark: LocaleProvider.isDarkMode

    SettingsRow {
        objectName: "darkModeRow"
        iconName: card.dark ? "dark_mode" : "light_mode"
        iconColor: card.dark ? AppTheme.labelColor : AppColors.warning
        title: "Dark Mode"
        subtitle: card.dark ? "Dark theme enabled" : "Switch between light and dark theme"

        SettingsSwitch {
            id: toggle

            objectName: "darkModeSwitch"
            text: "Dark Mode"
            checked: card.dark
            onClicked: LocaleProvider.toggleDarkMode(!card.dark)
        }
    }
}
