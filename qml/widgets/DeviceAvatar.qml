import QtQuick
import Kitewave

// A device's round 48-pixel avatar: a diagonal gradient of the device's accent
// colour (from its name) with an ink outline and a hard shadow, a white icon
// for the kind of device, and a platform badge at the lower right. `device`
// is any object with `name` and `deviceType`. The icon and the badge come
// from the lower-cased type, first match wins.
Item {
    id: root

    property var device: null

    readonly property string deviceName: device && device.name ? String(device.name) : ""
    readonly property string type: device && device.deviceType
        ? String(device.deviceType).toLowerCase() : ""
    readonly property color accent: AppColors.accentColor(deviceName)

    readonly property string iconName: {
        if (type.includes("windows") || type.includes("win"))
            return "laptop_windows";
        if (type.includes("mac") || type.includes("osx"))
            return "laptop_mac";
        if (type.includes("linux"))
            return "computer";
        if (type.includes("ios") || type.includes("iphone"))
            return "phone_iphone";
        if (type.includes("ipad"))
            return "tablet_mac";
        return "smartphone";
    }
    // The badge: a brand glyph ("mdi:...") or a Material icon, and its colour.
    readonly property var badge: {
        if (type.includes("windows") || type.includes("win"))
            return { "icon": "mdi:windows", "color": "#0078D4" };
        if (type.includes("ios") || type.includes("mac") || type.includes("apple"))
            return { "icon": "mdi:apple", "color": "#1F1F24" };
        if (type.includes("android"))
            return { "icon": "mdi:android", "color": "#3DDC84" };
        if (type.includes("linux"))
            return { "icon": "mdi:console", "color": "#E95420" };
        return { "icon": "devices", "color": "#6B7280" };
    }
    readonly property string badgeIcon: badge.icon
    readonly property color badgeColor: badge.color

    implicitWidth: 48
    implicitHeight: 48
    Accessible.role: Accessible.Graphic
    Accessible.name: deviceName

    Rectangle {
        x: 2.5
        y: 3
        width: 48
        height: 48
        radius: 24
        color: AppTheme.hardShadow
    }
    // A horizontal gradient turned by 45 degrees runs from the top left to
    // the bottom right; its ends are the colours a gradient over the whole
    // square shows at the circle's edge (opacity 1 to 0.8 corner to corner).
    Rectangle {
        width: 48
        height: 48
        radius: 24
        rotation: 45
        border.color: "#1A1917"
        border.width: 2
        gradient: Gradient {
            orientation: Gradient.Horizontal

            GradientStop {
                position: 0
                color: Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.971)
            }
            GradientStop {
                position: 1
                color: Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.829)
            }
        }
    }
    MaterialIcon {
        anchors.centerIn: parent
        name: root.iconName
        size: 23.04
        color: "white"
    }

    // The badge: 19.2 pixels, one pixel past the avatar's lower right edge.
    Item {
        x: 48 + 1 - width
        y: 48 + 1 - height
        width: 19.2
        height: 19.2

        Rectangle {
            x: -0.5
            y: 0.5
            width: parent.width + 1
            height: parent.height + 1
            radius: width / 2
            color: "#33000000"
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: root.badgeColor
            border.color: "white"
            border.width: 1.5
        }
        MaterialIcon {
            anchors.centerIn: parent
            name: root.badgeIcon
            size: 11.52
            color: "white"
        }
    }
}
