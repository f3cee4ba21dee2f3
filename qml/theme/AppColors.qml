pragma Singleton
import QtQuick

// The colours the screens pick by the theme's brightness, the fixed signal
// colours, and the accent colour of a device name. The brightness comes from
// AppTheme.dark; every brightness-dependent colour eases over 200 ms when it
// flips.
QtObject {
    id: colors

    readonly property bool isDark: AppTheme.dark

    property color textPrimary: isDark ? "#F3F5F8" : "#1A1917"
    property color textSecondary: isDark ? "#A8B0C2" : "#5C5852"
    property color ink: isDark ? "#EAE3D5" : "#1A1917"
    property color surface: isDark ? "#1E232E" : "#FFFDF8"
    // White at 14 % in the dark theme, black at 8 % in the light one.
    property color subtleBorder: isDark ? "#24FFFFFF" : "#14000000"
    // White at 7 % in the dark theme, black at 4 % in the light one.
    property color subtleFill: isDark ? "#12FFFFFF" : "#0A000000"

    Behavior on textPrimary { ColorAnimation { duration: AppTheme.themeChangeDuration } }
    Behavior on textSecondary { ColorAnimation { duration: AppTheme.themeChangeDuration } }
    Behavior on ink { ColorAnimation { duration: AppTheme.themeChangeDuration } }
    Behavior on surface { ColorAnimation { duration: AppTheme.themeChangeDuration } }
    Behavior on subtleBorder { ColorAnimation { duration: AppTheme.themeChangeDuration } }
    Behavior on subtleFill { ColorAnimation { duration: AppTheme.themeChangeDuration } }

    // The same in both themes.
    readonly property color accent: "#2B50EC"
    readonly property color accentEnd: "#3B66FF"
    readonly property color success: "#159960"
    readonly property color warning: "#E68A00"
    readonly property color danger: "#E04F3E"
    readonly property color info: "#00B8D9"

    // The device colours, indexed by the sum of a name's UTF-16 code units
    // modulo their count.
    readonly property var devicePalette: ["#007AFF", "#34C759", "#AF52DE", "#FF9500",
        "#FF2D55", "#00C7BE", "#5856D6"]

    // The colour of a device, from its name alone: two devices named alike
    // share it. An empty name gets the first colour.
    function accentColor(name) {
        const text = name === undefined || name === null ? "" : String(name);
        let sum = 0;
        for (let i = 0; i < text.length; ++i)
            sum += text.charCodeAt(i);
        return devicePalette[sum % devicePalette.length];
    }

    // The colour of a signal tone: "accent", "success", "warning", "danger";
    // anything else is secondary text. The accent takes the theme's lighter
    // blue on the dark theme, where the accent itself reads poorly.
    function toneColor(tone) {
        switch (tone) {
        case "accent": return AppTheme.labelColor;
        case "success": return colors.success;
        case "warning": return colors.warning;
        case "danger": return colors.danger;
        default: return colors.textSecondary;
        }
    }
}
