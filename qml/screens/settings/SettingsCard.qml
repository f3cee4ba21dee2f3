import QtQuick
import QtQuick.Layouts
import Kitewave

// One card of the settings page: a comic panel with an optional caption in the
// label style above its items, which are laid out in a column.
Item {
    id: card

    property string caption
    default property alias items: column.data

    Layout.fillWidth: true
    implicitHeight: panel.implicitHeight

    GlassContainer {
        id: panel

        width: card.width
        padding: 20

        ColumnLayout {
            id: column

            spacing: 14

            StyledLabel {
                objectName: "settingsCardCaption"
                Layout.fillWidth: true
                visible: card.caption !== ""
                textStyle: AppTheme.label
                wrapMode: Text.WordWrap
                text: card.caption
            }
        }
    }
}
