import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// Asks before a received file is deleted. Only "Delete" confirms: "Cancel",
// Escape and a press outside the dialog all leave the file.
//
//   ask(item): opens the dialog for that item
//   confirmed(item): "Delete" was pressed
Dialog {
    id: dialog

    property var item: ({})
    readonly property string fileName: item.name || ""
    readonly property string confirmText: {
        // The name is isolated so that it keeps its own direction in Arabic.
        const name = FileActions.isolate(dialog.fileName);
        const text = LocaleProvider.effectiveLanguage && LocaleProvider.textWith("receivedDeleteConfirm", name);
        return text ? text : "Are you sure you want to delete \"" + name + "\"? This cannot be undone.";
    }

    signal confirmed(var item)

    function ask(fileItem) {
        dialog.item = fileItem;
        dialog.open();
    }

    parent: Overlay.overlay
    width: Math.min(420, parent.width - 48)
    x: (parent.width - width) / 2
    y: (parent.height - height) / 2
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    title: LocaleProvider.texts.receivedDeleteTitle || "Delete File?"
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

    contentItem: GlassContainer {
        padding: 22
        LayoutMirroring.enabled: AppTheme.rtl
        LayoutMirroring.childrenInherit: true

        ColumnLayout {
            width: parent.width
            spacing: 0

            StyledLabel {
                objectName: "deleteTitle"
                Layout.fillWidth: true
                textStyle: AppTheme.title
                wrapMode: Text.WordWrap
                text: dialog.title
            }

            StyledLabel {
                objectName: "deleteText"
                Layout.fillWidth: true
                Layout.topMargin: 10
                textStyle: AppTheme.bodySecondary
                wrapMode: Text.Wrap
                text: dialog.confirmText
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 20
                spacing: 10

                Item { Layout.fillWidth: true }

                Button {
                    id: cancelButton

                    objectName: "deleteCancelButton"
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
                    id: deleteButton

                    objectName: "deleteConfirmButton"
                    implicitHeight: 46
                    text: LocaleProvider.texts.commonDelete || "Delete"
                    Accessible.name: text
                    Accessible.onPressAction: deleteButton.clicked()

                    background: Rectangle {
                        radius: AppTheme.buttonRadius
                        color: deleteButton.down ? Qt.darker(AppColors.danger, 1.15) : AppColors.danger
                        border.color: AppColors.ink
                        border.width: 1.8
                    }
                    contentItem: StyledLabel {
                        textStyle: AppTheme.body
                        font.weight: Font.Bold
                        color: "#FFFFFF"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        leftPadding: 14
                        rightPadding: 14
                        text: deleteButton.text
                    }

                    onClicked: {
                        const confirmedItem = dialog.item;
                        dialog.close();
                        dialog.confirmed(confirmedItem);
                    }
                }
            }
        }
    }
}
