import QtQuick
import QtQuick.Controls
import Kitewave

// A pushed screen on the ambient background with a title bar (back button and
// title) at the top; its content goes below the bar.
Page {
    id: screen

    property var router: null
    property string route: ""

    Accessible.name: title
    background: AmbientBackground {}
    topPadding: titleBar.y + titleBar.height + 16
    leftPadding: 24
    rightPadding: 24
    bottomPadding: 16

    ScreenTitleBar {
        id: titleBar

        parent: screen
        x: 24
        y: 16
        width: screen.width - 48
        title: screen.title
        onBackRequested: screen.router.pop()
    }
}
