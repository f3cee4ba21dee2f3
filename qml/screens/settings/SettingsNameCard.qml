import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// The device's display name. The field starts with the name the device had
// when the card was made and is never refilled; every edit hands the whole
// text to the device state, which stores it trimmed.
SettingsCard {
    id: card

    readonly property alias field: nameField

    caption: LocaleProvider.texts.settingsDeviceName || "DEVICE DISPLAY NAME"

    TextField {
        id: nameField

        objectName: "displayNameField"
        Layout.fillWidth: true
        implicitHeight: 50
        leftPadding: AppTheme.rtl ? 14 : 46
        rightPadding: AppTheme.rtl ? 46 : 14
        // The start of the field in either direction.
        horizontalAlignment: TextInput.AlignLeft
        placeholderText: LocaleProvider.texts.settingsDeviceNameHint || "Enter your device name"
        placeholderTextColor: Qt.rgba(AppColors.textSecondary.r, AppColors.textSecondary.g,
                                      AppColors.textSecondary.b, 0.7)
        color: AppColors.textPrimary
        selectionColor: AppColors.accent
        selectedTextColor: "#FFFFFF"
        font.family: AppTheme.fontFamily
        font.pixelSize: 16
        Accessible.name: card.caption
        Accessible.description: placeholderText

        background: Rectangle {
            radius: 14
            color: AppColors.subtleFill
            border.color: nameField.activeFocus ? AppColors.accent : AppColors.subtleBorder
            border.width: nameField.activeFocus ? 2 : 1

            MaterialIcon {
                anchors.verticalCenter: parent.verticalCenter
                anchors.left: parent.left
                anchors.leftMargin: 14
                name: "devices"
                size: 22
                color: nameField.activeFocus ? AppColors.accent : AppColors.textSecondary
            }
        }

        Component.onCompleted: text = DeviceProvider.displayName
        onTextEdited: DeviceProvider.updateDisplayName(text)
    }
}
