import QtQuick
import Kitewave

// Makes any content press like a button that sinks into its hard shadow.
// Pressing drives `progress` from 0 to 1 in `pressDuration` (ease-out-quad);
// releasing or cancelling takes it back in 140 ms with a slight overshoot
// (ease-out-back). The content is scaled by 1 - (1 - pressedScale) * progress
// and moved by (2.5, 3) * progress; a still picture may set `progress`
// itself. A click, or the press action of assistive
// technology, or Space or Return with the focus, emits `tapped`. A single
// content item is resized to the card, which takes its implicit size from it.
// Give the card an Accessible.name: it is a button to assistive technology.
Item {
    id: root

    default property alias content: face.data
    readonly property Item contentItem: face

    property real pressedScale: AppTheme.pressedScale
    property int pressDuration: AppTheme.pressDuration
    readonly property bool pressed: mouse.pressed
    property real progress: 0

    signal tapped()

    implicitWidth: face.implicitWidth
    implicitHeight: face.implicitHeight
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.focusable: true
    Accessible.onPressAction: root.tapped()
    Keys.onSpacePressed: root.tapped()
    Keys.onReturnPressed: root.tapped()
    Keys.onEnterPressed: root.tapped()

    onPressedChanged: {
        if (pressed) {
            releaseAnimation.stop();
            pressAnimation.restart();
        } else {
            pressAnimation.stop();
            releaseAnimation.restart();
        }
    }

    Item {
        id: face

        readonly property Item child: children.length > 0 ? children[0] : null

        width: root.width
        height: root.height
        implicitWidth: child ? child.implicitWidth : 0
        implicitHeight: child ? child.implicitHeight : 0
        scale: 1 - (1 - root.pressedScale) * root.progress
        transform: Translate {
            x: 2.5 * root.progress
            y: 3 * root.progress
        }

        Binding {
            target: face.child
            property: "width"
            value: face.width
            when: face.child !== null
            restoreMode: Binding.RestoreNone
        }
        Binding {
            target: face.child
            property: "height"
            value: face.height
            when: face.child !== null
            restoreMode: Binding.RestoreNone
        }
    }

    NumberAnimation {
        id: pressAnimation

        target: root
        property: "progress"
        to: 1
        duration: root.pressDuration
        easing.type: Easing.OutQuad
    }
    NumberAnimation {
        id: releaseAnimation

        target: root
        property: "progress"
        to: 0
        duration: AppTheme.releaseDuration
        easing.type: Easing.OutBack
    }

    MouseArea {
        id: mouse

        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.tapped()
    }
}
