import QtQuick

// The kit's sheet right to left (Arabic typeface, mirrored layout), light.
Loader {
    width: 1000
    height: 680
    Component.onCompleted: setSource("kit_sheet.qml", { "rtl": true })
}
