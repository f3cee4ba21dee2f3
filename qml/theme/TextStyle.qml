import QtQuick

// One of the theme's text styles. `lineHeight` is a multiple of the font size
// (not of the font's natural line height): set `lineHeightMode:
// Text.FixedHeight` and `lineHeight: lineHeightPixels` on a Text or Label.
// `pixelSize` may be fractional; a font takes it rounded to whole pixels.
QtObject {
    property string family
    property real pixelSize
    property int weight: Font.Normal
    property color color
    property real letterSpacing: 0
    property real lineHeight: 1
    readonly property real lineHeightPixels: Math.round(pixelSize * lineHeight)
}
