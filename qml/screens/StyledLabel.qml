import QtQuick
import QtQuick.Controls
import Kitewave

// A Label in one of the theme's text styles (AppTheme.display, .title, ...).
Label {
    property TextStyle textStyle: AppTheme.body

    font.family: textStyle.family
    font.pixelSize: textStyle.pixelSize
    font.weight: textStyle.weight
    font.letterSpacing: textStyle.letterSpacing
    color: textStyle.color
    lineHeight: textStyle.lineHeight
    lineHeightMode: Text.ProportionalHeight
}
