import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// Above the files: their number, a hint, and "Gallery View" once a file of a
// batch of several has completed.
RowLayout {
    id: header

    property int count: 0
    property bool complete: false
    property bool showsGallery: false

    signal galleryRequested()

    spacing: 12

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 0

        StyledLabel {
            objectName: "filesTitle"
            Layout.fillWidth: true
            textStyle: AppTheme.heading
            text: TransferLogic.filesTitle(header.count)
            elide: Text.ElideRight
        }
        StyledLabel {
            objectName: "filesSubtitle"
            Layout.fillWidth: true
            textStyle: AppTheme.caption
            text: TransferLogic.filesSubtitle(header.complete)
            elide: Text.ElideRight
        }
    }

    AbstractButton {
        id: gallery

        objectName: "galleryView"
        visible: header.showsGallery
        implicitHeight: 34
        implicitWidth: galleryRow.implicitWidth + 24
        text: "Gallery View"
        hoverEnabled: true
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: gallery.clicked()
        onClicked: header.galleryRequested()

        background: Rectangle {
            radius: height / 2
            color: gallery.down ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.2)
                                : Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.1)
            border.color: gallery.visualFocus ? AppColors.accent : "transparent"
            border.width: 2
        }
        contentItem: Item {
            Row {
                id: galleryRow

                anchors.centerIn: parent
                spacing: 6

                MaterialIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "photo_library"
                    size: 17
                    color: AppTheme.labelColor
                }
                StyledLabel {
                    anchors.verticalCenter: parent.verticalCenter
                    textStyle: AppTheme.bodySecondary
                    font.weight: Font.Bold
                    color: AppTheme.labelColor
                    text: gallery.text
                }
            }
        }
    }
}
