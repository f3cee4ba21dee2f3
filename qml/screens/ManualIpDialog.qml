import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// Reaching a peer that discovery did not find by typing its address. The form
// of the address is not checked: connecting closes the dialog and asks for
// any text that is not blank, without the blanks around it.
Dialog {
    id: dialog

    readonly property string connectText: LocaleProvider.texts.homeConnectByIp || "Connect"
    property alias address: ipField.text

    signal connectRequested(string address)

    // Closes the dialog; tells the trimmed address when there is one.
    function submit() {
        const typed = ipField.text.trim();
        dialog.close();
        if (typed !== "")
            connectRequested(typed);
    }

    parent: Overlay.overlay
    width: Math.min(400, parent.width - 48)
    x: (parent.width - width) / 2
    y: (parent.height - height) / 2
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    title: LocaleProvider.texts.homeConnectByIp || "Connect by IP"
    header: null
    footer: null
    background: null

    Overlay.modal: ModalBackdrop {}

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 160; easing.type: Easing.OutCubic }
        NumberAnimation { property: "scale"; from: 0.94; to: 1; duration: 200; easing.type: Easing.OutBack }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 120 }
    }

    onAboutToShow: ipField.clear()
    onOpened: ipField.forceActiveFocus()

    contentItem: GlassContainer {
        padding: 22
        LayoutMirroring.enabled: AppTheme.rtl
        LayoutMirroring.childrenInherit: true

        ColumnLayout {
            width: parent.width
            spacing: 0

            StyledLabel {
                Layout.fillWidth: true
                textStyle: AppTheme.title
                wrapMode: Text.WordWrap
                text: dialog.title
            }

            StyledLabel {
                Layout.fillWidth: true
                Layout.topMargin: 10
                textStyle: AppTheme.bodySecondary
                wrapMode: Text.WordWrap
                text: "Enter the IP shown on the receiver:"
            }

            TextField {
                id: ipField

                objectName: "ipAddressField"
                Layout.fillWidth: true
                Layout.topMargin: 14
                implicitHeight: 50
                leftPadding: 46
                rightPadding: 14
                // Addresses read left to right in every language.
                horizontalAlignment: TextInput.AlignLeft
                LayoutMirroring.enabled: false
                LayoutMirroring.childrenInherit: true
                placeholderText: "e.g. 192.168.1.45"
                placeholderTextColor: Qt.rgba(AppColors.textSecondary.r, AppColors.textSecondary.g,
                                              AppColors.textSecondary.b, 0.7)
                color: AppColors.textPrimary
                selectionColor: AppColors.accent
                selectedTextColor: "#FFFFFF"
                font.family: AppTheme.latinFamily
                font.pixelSize: 16
                inputMethodHints: Qt.ImhPreferNumbers | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                Accessible.name: "IP address"
                Accessible.description: placeholderText

                background: Rectangle {
                    radius: 14
                    color: AppColors.subtleFill
                    border.color: ipField.activeFocus ? AppColors.accent : AppColors.subtleBorder
                    border.width: ipField.activeFocus ? 2 : 1

                    MaterialIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        x: 14
                        name: "wifi"
                        size: 22
                        color: ipField.activeFocus ? AppColors.accent : AppColors.textSecondary
                    }
                }

                onAccepted: dialog.submit()
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 20
                spacing: 10

                Item { Layout.fillWidth: true }

                Button {
                    id: cancelButton

                    objectName: "ipCancelButton"
                    implicitHeight: 46
                    flat: true
                    text: LocaleProvider.texts.commonCancel || "Cancel"
                    Accessible.name: text
                    Accessible.onPressAction: cancelButton.clicked()

                    background: Rectangle {
                        radius: AppTheme.buttonRadius
                        color: cancelButton.down ? AppColors.subtleBorder
                                                 : cancelButton.hovered ? AppColors.subtleFill : "transparent"
                    }
                    contentItem: StyledLabel {
                        textStyle: AppTheme.body
                        font.weight: Font.DemiBold
                        color: AppColors.textSecondary
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        leftPadding: 8
                        rightPadding: 8
                        text: cancelButton.text
                    }

                    onClicked: dialog.close()
                }

                Button {
                    id: connectButton

                    objectName: "ipConnectButton"
                    implicitHeight: 46
                    text: dialog.connectText
                    Accessible.name: text
                    Accessible.onPressAction: connectButton.clicked()

                    background: Rectangle {
                        radius: AppTheme.buttonRadius
                        opacity: connectButton.down ? 0.85 : 1
                        border.color: AppColors.ink
                        border.width: 1.8
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: AppColors.accent }
                            GradientStop { position: 1; color: AppColors.accentEnd }
                        }
                    }
                    contentItem: StyledLabel {
                        textStyle: AppTheme.body
                        font.weight: Font.Bold
                        color: "#FFFFFF"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        leftPadding: 14
                        rightPadding: 14
                        elide: Text.ElideRight
                        text: connectButton.text
                    }

                    onClicked: dialog.submit()
                }
            }
        }
    }
}
