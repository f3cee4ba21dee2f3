import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// The title bar of a pushed screen: a round back button and the title.
RowLayout {
    id: bar

    property string title
    property string backText: LocaleProvider.texts.commonBack || "Back"

    signal backRequested()

    spacing: 12

    RoundIconButton {
        objectName: "titleBarBack"
        iconName: "arrow_back"
        mirrorIcon: true
        toolTipText: bar.backText
        onClicked: bar.backRequested()
    }

    StyledLabel {
        Layout.fillWidth: true
        textStyle: AppTheme.title
        text: bar.title
        elide: Text.ElideRight
        maximumLineCount: 1
    }
}
