import QtQuick
import QtQuick.Controls
import Kitewave

// The window a scene is rendered in. Like the program's frame, it takes the
// theme and the text direction from the language state.
ApplicationWindow {
    id: window

    property url scene
    readonly property bool loaded: loader.status === Loader.Ready
    // How long the scene needs before it is captured (its `captureDelay`
    // when it has one): transitions, and the theme's colours easing in.
    readonly property int captureDelay: loaded && loader.item.captureDelay !== undefined
                                        ? loader.item.captureDelay : 400

    title: "Kitewave"
    color: AppTheme.pageBackground

    Binding {
        target: AppTheme
        property: "dark"
        value: LocaleProvider.isDarkMode
    }
    Binding {
        target: AppTheme
        property: "rtl"
        value: LocaleProvider.isRTL
    }

    Loader {
        id: loader

        anchors.fill: parent
        source: window.scene
        LayoutMirroring.enabled: LocaleProvider.isRTL
        LayoutMirroring.childrenInherit: true
    }
}
