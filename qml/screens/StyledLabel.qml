import QtQuick
import QtQuick.Controls
import Kitewave

// A Label in one of the theme's text styles (AppTheme.display, .title, ...).
// A style's line height is a multiple of its font size, so lines are as far
// apart in Cairo as in Outfit whatever the typefaces' own line spacing.
Label {
    // Set, so that a mirrored layout aligns it to the right as well.
    horizontalAlignment: Text.AlignLeft
    property TextStyle textStyle: AppTheme.body

    font.family: textStyle.family
    font.pixelSize: textStyle.pixelSize
    font.weight: textStyle.weight
    font.letterSpacing: textStyle.letterSpacing
    color: textStyle.color
    lineHeight: Math.round(font.pixelSize * textStyle.lineHeight)
    lineHeightMode: Text.FixedHeight
}
