import QtQuick

// The kit's sheet right to left in the dark theme.
Loader {
    width: 1000
    height: 680
    Component.onCompleted: setSource("kit_sheet.qml", { "rtl": true, "dark": true })
}
