import QtQuick
import QtQuick.Controls
import Kitewave

// The search field of the received files: a search icon at its start, the
// hint while empty, and a clear button at its end while the search (the
// trimmed text) is not empty.
TextField {
    id: field

    readonly property string hint: LocaleProvider.texts.receivedSearchHint || "Search received files..."
    readonly property bool searching: text.trim() !== ""
    // The field's start is on the right in a right-to-left layout.
    readonly property bool rtl: AppTheme.rtl

    implicitHeight: 50
    leftPadding: rtl ? (searching ? 48 : 16) : 46
    rightPadding: rtl ? 46 : (searching ? 48 : 16)
    // Set, so that the text starts where the layout starts (a mirrored
    // layout aligns it to the right) whatever its own direction.
    horizontalAlignment: TextInput.AlignLeft
    placeholderText: hint
    placeholderTextColor: Qt.rgba(AppColors.textSecondary.r, AppColors.textSecondary.g,
                                  AppColors.textSecondary.b, 0.8)
    color: AppColors.textPrimary
    selectionColor: AppColors.accent
    selectedTextColor: "#FFFFFF"
    font.family: AppTheme.fontFamily
    font.pixelSize: 15
    inputMethodHints: Qt.ImhNoPredictiveText
    Accessible.name: hint

    background: Rectangle {
        radius: 16
        color: AppColors.surface
        border.color: field.activeFocus ? AppColors.accent : AppColors.ink
        border.width: field.activeFocus ? 2 : 1.8

        MaterialIcon {
            anchors.verticalCenter: parent.verticalCenter
            x: field.rtl ? parent.width - width - 14 : 14
            name: "search"
            size: 22
            color: field.activeFocus ? AppColors.accent : AppColors.textSecondary
        }
    }

    RoundIconButton {
        objectName: "clearSearchButton"
        visible: field.searching
        anchors.verticalCenter: parent.verticalCenter
        x: field.rtl ? 8 : field.width - width - 8
        implicitWidth: 32
        implicitHeight: 32
        iconName: "close"
        fillColor: "transparent"
        borderColor: "transparent"
        iconColor: AppColors.textSecondary
        toolTipText: "Clear"
        focusPolicy: Qt.NoFocus
        onClicked: field.clear()
    }
}
