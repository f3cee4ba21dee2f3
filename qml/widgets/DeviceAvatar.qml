import QtQuick
import QtQuick.Shapes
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
    // The fill: a gradient from the top left corner to the bottom right one,
    // from the accent colour to the same at 80 % opacity. Its edge hides under
    // the outline drawn above it.
    Shape {
        anchors.fill: parent

        ShapePath {
            strokeColor: "transparent"
            fillGradient: LinearGradient {
                x1: 0
                y1: 0
                x2: 48
                y2: 48

                GradientStop {
                    position: 0
                    color: root.accent
                }
                GradientStop {
                    position: 1
                    color: Qt.rgba(root.accent.r, root.accent.g, root.accent.b, 0.8)
                }
            }

            PathAngleArc {
                centerX: 24
                centerY: 24
                radiusX: 23
                radiusY: 23
                startAngle: 0
                sweepAngle: 360
            }
        }
    }
    Rectangle {
        width: 48
        height: 48
        radius: 24
        color: "transparent"
        border.color: "#1A1917"
        border.width: 2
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
