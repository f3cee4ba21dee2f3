import QtQuick
import QtQuick.Layouts
import Kitewave

// Where received files go, and a button that opens that folder in the file
// manager.
SettingsCard {
    id: card

    caption: LocaleProvider.texts.settingsStorage || "STORAGE & DOWNLOADS"

    SettingsRow {
        objectName: "storageRow"
        iconName: "folder"
        iconColor: AppTheme.labelColor
        title: LocaleProvider.texts.settingsAppFolder || "Kitewave Folder"
        subtitle: "Downloads/Kitewave"

        HomePillButton {
            objectName: "openFolderButton"
            iconName: "folder_open"
            text: LocaleProvider.texts.commonOpen || "Open"
            onClicked: FileActions.openFolder("")
        }
    }
}
