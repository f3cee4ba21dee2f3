import Kitewave

// The settings screen: for now its title bar only.
TitledScreen {
    title: LocaleProvider.texts.settingsTitle || "Settings"
}
