import QtQuick
import QtQuick.Layouts
import Kitewave

// The interface language: one chip per option, in the options' order,
// wrapping onto more lines. "System" reads the localized "System Default";
// the others read the language's name in that language.
SettingsCard {
    id: card

    caption: LocaleProvider.texts.settingsAppLanguage || "APP LANGUAGE"

    Flow {
        objectName: "languageChips"
        Layout.fillWidth: true
        spacing: 8

        Repeater {
            model: LocaleProvider.languageOptions

            delegate: SettingsLanguageChip {
                required property var modelData

                objectName: "languageChip_" + modelData.code
                selected: modelData.code === LocaleProvider.currentCode
                text: modelData.code === "system"
                      ? (LocaleProvider.texts.settingsSystemDefault || "System Default")
                      : modelData.label
                fontFamily: modelData.code === "ar" ? AppTheme.arabicFamily : AppTheme.fontFamily
                onClicked: LocaleProvider.setLanguage(modelData.code)
            }
        }
    }
}
