import Kitewave

// The received files screen: for now its title bar only.
TitledScreen {
    title: LocaleProvider.texts.receivedTitle || "Received Files"
}
