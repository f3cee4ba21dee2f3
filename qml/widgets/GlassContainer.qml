import QtQuick
import Kitewave

// An opaque comic-panel card: a hard shadow offset by (3.5, 4), the fill, an
// ink outline and a faint inner pencil line. The radius is kept within 12..26,
// an outline thinner than 1.6 is drawn 1.8 wide, and a border colour left
// unset (transparent) or white means the ink colour. `padding` lies inside the
// card, `margin` outside it. A single content item is resized to the padded
// area, and the card takes its implicit size from that item.
Item {
    id: root

    default property alias content: contentArea.data
    readonly property Item contentItem: contentArea

    property real radius: AppTheme.panelRadius
    property real padding: 16
    property real margin: 0
    property color borderColor: "transparent"
    property real borderWidth: AppTheme.panelBorderWidth

    readonly property real effectiveRadius: Math.max(AppTheme.panelMinRadius,
        Math.min(AppTheme.panelMaxRadius, radius))
    readonly property real effectiveBorderWidth: borderWidth < AppTheme.panelMinBorderWidth
        ? AppTheme.panelBorderWidth : borderWidth
    readonly property color effectiveBorderColor: borderColor.a === 0
        || Qt.colorEqual(borderColor, "white") ? AppColors.ink : borderColor

    implicitWidth: contentArea.implicitWidth + 2 * (padding + margin)
    implicitHeight: contentArea.implicitHeight + 2 * (padding + margin)

    // The card itself, inside the margin.
    Item {
        id: card

        anchors.fill: parent
        anchors.margins: root.margin

        Rectangle {
            x: AppTheme.panelShadowX
            y: AppTheme.panelShadowY
            width: card.width
            height: card.height
            radius: root.effectiveRadius
            color: AppTheme.panelShadow
        }
        // The outline is centred on the card's edge, half of it outside.
        Rectangle {
            objectName: "face"
            anchors.fill: parent
            anchors.margins: -root.effectiveBorderWidth / 2
            radius: root.effectiveRadius + root.effectiveBorderWidth / 2
            color: AppTheme.panelFill
            border.color: root.effectiveBorderColor
            border.width: root.effectiveBorderWidth
        }
        // The pencil line: 0.9 wide, centred 1.1 inside the edge.
        Rectangle {
            anchors.fill: parent
            anchors.margins: 1.1 - 0.45
            radius: Math.max(4, root.effectiveRadius - 1.2) + 0.45
            color: "transparent"
            border.color: Qt.rgba(root.effectiveBorderColor.r, root.effectiveBorderColor.g,
                root.effectiveBorderColor.b, 0.32 * root.effectiveBorderColor.a)
            border.width: 0.9
        }
    }

    Item {
        id: contentArea

        readonly property Item child: children.length > 0 ? children[0] : null

        anchors.fill: parent
        anchors.margins: root.margin + root.padding
        implicitWidth: child ? child.implicitWidth : 0
        implicitHeight: child ? child.implicitHeight : 0

        Binding {
            target: contentArea.child
            property: "width"
            value: contentArea.width
            when: contentArea.child !== null
            restoreMode: Binding.RestoreNone
        }
        Binding {
            target: contentArea.child
            property: "height"
            value: contentArea.height
            when: contentArea.child !== null
            restoreMode: Binding.RestoreNone
        }
    }
}
