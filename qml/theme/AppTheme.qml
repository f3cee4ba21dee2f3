pragma Singleton
import QtQuick

// The two themes of the program. The application frame sets `dark` and `rtl`;
// the colours below ease over 200 ms when `dark` flips, and the typeface is
// Cairo for right-to-left languages and Outfit otherwise. Both typefaces are
// embedded in the module's resources.
QtObject {
    id: theme

    property bool dark: false
    property bool rtl: false

    readonly property int themeChangeDuration: 200

    // Typefaces: the four weights the text styles use.
    readonly property list<FontLoader> outfitFonts: [
        FontLoader { source: "../fonts/Outfit_400Regular.ttf" },
        FontLoader { source: "../fonts/Outfit_600SemiBold.ttf" },
        FontLoader { source: "../fonts/Outfit_700Bold.ttf" },
        FontLoader { source: "../fonts/Outfit_800ExtraBold.ttf" }
    ]
    readonly property list<FontLoader> cairoFonts: [
        FontLoader { source: "../fonts/Cairo_400Regular.ttf" },
        FontLoader { source: "../fonts/Cairo_600SemiBold.ttf" },
        FontLoader { source: "../fonts/Cairo_700Bold.ttf" },
        FontLoader { source: "../fonts/Cairo_800ExtraBold.ttf" }
    ]
    readonly property string latinFamily: outfitFonts[0].name || "Outfit"
    readonly property string arabicFamily: cairoFonts[0].name || "Cairo"
    readonly property string fontFamily: rtl ? arabicFamily : latinFamily

    // Icon fonts, installed with the system: Material Icons (by ligature) and
    // Material Design Icons (brand glyphs by code point).
    readonly property string iconFamily: "Material Icons"
    readonly property string brandIconFamily: "Material Design Icons"
    readonly property var brandGlyphs: ({
            "android": 0xF032,
            "apple": 0xF035,
            "cellphone": 0xF11C,
            "console": 0xF18D,
            "laptop-windows": 0xF325,
            "linux": 0xF33D,
            "tablet": 0xF4F6,
            "windows": 0xF5B3
        })

    // Colour scheme, seeded from the accent blue.
    readonly property color primary: AppColors.accent
    readonly property color secondary: AppColors.info
    property color schemeSurface: dark ? "#171B24" : "#FFFDF8"
    // The page behind every screen, and the warmer page of the ambient
    // background.
    property color pageBackground: dark ? "#0D0F14" : "#FAF6EE"
    property color ambientBackground: dark ? "#14161C" : "#FAF6EE"
    // Cards of the theme: fill and thin border (grey at 8 % in the light
    // theme, white at 8 % in the dark one).
    property color cardFill: dark ? "#171B24" : "#FFFDF8"
    property color cardBorder: dark ? "#14FFFFFF" : "#149E9E9E"
    // Comic panels (GlassContainer and the kit's chips): fill and hard shadow
    // (the ink at 88 % in the light theme, black at 75 % in the dark one).
    property color panelFill: dark ? "#1C2029" : "#FFFDF8"
    property color panelShadow: dark ? "#BF000000" : "#E01A1917"
    // Hard shadows of small parts and large buttons: the ink in the light
    // theme, black at 75 % (parts) and 85 % (large buttons) in the dark one.
    property color hardShadow: dark ? "#BF000000" : "#1A1917"
    property color buttonShadow: dark ? "#D9000000" : "#1A1917"
    // Text colours of the styles.
    property color textPrimary: dark ? "#F3F5F8" : "#1A1917"
    property color textSecondary: dark ? "#9BA3B4" : "#5C5852"
    property color labelColor: dark ? "#5B7BFF" : "#2B50EC"
    // Sketchbook paper: the blue and green blobs and the dot grid.
    property color paperBlue: dark ? "#142B50EC" : "#0D2B50EC"
    property color paperGreen: dark ? "#12159960" : "#0D159960"

    Behavior on schemeSurface { ColorAnimation { duration: theme.themeChangeDuration } }
    Behavior on pageBackground { ColorAnimation { duration: theme.themeChangeDuration } }
    Behavior on ambientBackground { ColorAnimation { duration: theme.themeChangeDuration } }
    Behavior on cardFill { ColorAnimation { duration: theme.themeChangeDuration } }
    Behavior on cardBorder { ColorAnimation { duration: theme.themeChangeDuration } }
    Behavior on panelFill { ColorAnimation { duration: theme.themeChangeDuration } }
    Behavior on panelShadow { ColorAnimation { duration: theme.themeChangeDuration } }
    Behavior on hardShadow { ColorAnimation { duration: theme.themeChangeDuration } }
    Behavior on buttonShadow { ColorAnimation { duration: theme.themeChangeDuration } }
    Behavior on textPrimary { ColorAnimation { duration: theme.themeChangeDuration } }
    Behavior on textSecondary { ColorAnimation { duration: theme.themeChangeDuration } }
    Behavior on labelColor { ColorAnimation { duration: theme.themeChangeDuration } }
    Behavior on paperBlue { ColorAnimation { duration: theme.themeChangeDuration } }
    Behavior on paperGreen { ColorAnimation { duration: theme.themeChangeDuration } }

    // Text styles, largest first. Latin values, then the Arabic ones.
    readonly property TextStyle display: TextStyle {
        family: theme.fontFamily
        pixelSize: 30
        weight: Font.Bold
        color: theme.textPrimary
        letterSpacing: theme.rtl ? 0 : -0.5
        lineHeight: theme.rtl ? 1.3 : 1.2
    }
    readonly property TextStyle title: TextStyle {
        family: theme.fontFamily
        pixelSize: 20
        weight: Font.Bold
        color: theme.textPrimary
        letterSpacing: theme.rtl ? 0 : -0.2
        lineHeight: theme.rtl ? 1.35 : 1.25
    }
    readonly property TextStyle heading: TextStyle {
        family: theme.fontFamily
        pixelSize: 16
        weight: Font.DemiBold
        color: theme.textPrimary
        lineHeight: theme.rtl ? 1.35 : 1.25
    }
    readonly property TextStyle body: TextStyle {
        family: theme.fontFamily
        pixelSize: 15
        color: theme.textPrimary
        lineHeight: theme.rtl ? 1.4 : 1.3
    }
    readonly property TextStyle bodySecondary: TextStyle {
        family: theme.fontFamily
        pixelSize: 13.5
        color: theme.textSecondary
        lineHeight: theme.rtl ? 1.4 : 1.3
    }
    readonly property TextStyle caption: TextStyle {
        family: theme.fontFamily
        pixelSize: 11.5
        color: theme.textSecondary
        lineHeight: theme.rtl ? 1.35 : 1.2
    }
    readonly property TextStyle label: TextStyle {
        family: theme.fontFamily
        pixelSize: 12
        weight: Font.ExtraBold
        color: theme.labelColor
        letterSpacing: theme.rtl ? 0 : 1
        // The face's own spacing: Outfit's is 1.25 of its size; Cairo's
        // natural spacing is much taller, so it gets the 1.35 of the other
        // Arabic styles.
        lineHeight: theme.rtl ? 1.35 : 1.25
    }

    // Cards of the theme.
    readonly property real cardRadius: 24
    readonly property real cardElevation: 0
    readonly property real cardBorderWidth: 1

    // Raised buttons.
    readonly property real buttonRadius: 16
    readonly property color buttonColor: AppColors.accent
    readonly property color buttonTextColor: "#FFFFFF"
    readonly property real buttonPaddingHorizontal: 32
    readonly property real buttonPaddingVertical: 16
    readonly property real buttonTextSize: 15
    readonly property int buttonTextWeight: Font.Bold

    // Comic panels.
    readonly property real panelRadius: 24
    readonly property real panelMinRadius: 12
    readonly property real panelMaxRadius: 26
    readonly property real panelBorderWidth: 1.8
    readonly property real panelMinBorderWidth: 1.6
    readonly property real panelShadowX: 3.5
    readonly property real panelShadowY: 4

    // Pressing: the screens' pressed scale (large home buttons sink less),
    // and the press and release times.
    readonly property real pressedScale: 0.97
    readonly property real largePressedScale: 0.98
    readonly property int pressDuration: 95
    readonly property int releaseDuration: 140
}
