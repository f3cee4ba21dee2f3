import QtQuick
import QtQuick.Layouts
import Kitewave

// A row of a settings card: an icon on a tinted square, a title with a
// subtitle under it, and a trailing control (`trailing`).
RowLayout {
    id: row

    property string iconName
    property color iconColor: AppTheme.labelColor
    property string title
    property string subtitle
    // Titles and subtitles that read the same in every language stay
    // left-to-right text; they still align to the layout's start.
    default property alias trailing: trailingArea.data

    Layout.fillWidth: true
    spacing: 14

    Rectangle {
        Layout.alignment: Qt.AlignVCenter
        implicitWidth: 44
        implicitHeight: 44
        radius: 14
        color: Qt.rgba(row.iconColor.r, row.iconColor.g, row.iconColor.b, AppColors.isDark ? 0.18 : 0.12)

        MaterialIcon {
            anchors.centerIn: parent
            name: row.iconName
            size: 24
            color: row.iconColor
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        spacing: 2

        StyledLabel {
            objectName: "settingsRowTitle"
            Layout.fillWidth: true
            textStyle: AppTheme.heading
            wrapMode: Text.WordWrap
            text: row.title
        }
        StyledLabel {
            objectName: "settingsRowSubtitle"
            Layout.fillWidth: true
            visible: row.subtitle !== ""
            textStyle: AppTheme.bodySecondary
            wrapMode: Text.WordWrap
            text: row.subtitle
        }
    }

    Item {
        id: trailingArea

        readonly property Item child: children.length > 0 ? children[0] : null

        Layout.alignment: Qt.AlignVCenter
        implicitWidth: child ? child.implicitWidth : 0
        implicitHeight: child ? child.implicitHeight : 0
        visible: child !== null
    }
}
