import QtQuick

// One of the theme's text styles. lineHeight is proportional (for
// Text.ProportionalHeight); pixelSize may be fractional and is rounded to whole
// pixels where a font takes it.
QtObject {
    property string family
    property real pixelSize
    property int weight: Font.Normal
    property color color
    property real letterSpacing: 0
    property real lineHeight: 1
}
