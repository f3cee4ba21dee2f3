import QtQuick
import Kitewave

// An icon from the icon fonts: `name` is a Material Icons ligature
// ("settings", "wifi_tethering") or a brand glyph written "mdi:<name>"
// ("mdi:windows", see AppTheme.brandGlyphs); `glyph`, when not 0, is a code
// point of the brand font and wins over `name`. The icon is decoration, hidden
// from assistive technology: the control that holds it carries the name.
Text {
    id: icon

    property string name
    property int glyph: 0
    property real size: 24

    readonly property bool isBrand: glyph !== 0 || name.startsWith("mdi:")
    readonly property int brandCode: glyph !== 0 ? glyph : (AppTheme.brandGlyphs[name.slice(4)] || 0)

    width: size
    height: size
    color: AppColors.textPrimary
    font.family: isBrand ? AppTheme.brandIconFamily : AppTheme.iconFamily
    font.pixelSize: size
    font.weight: Font.Normal
    font.letterSpacing: 0
    text: isBrand ? (brandCode !== 0 ? String.fromCodePoint(brandCode) : "") : name
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.QtRendering
    Accessible.ignored: true
}
