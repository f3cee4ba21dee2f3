import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Kitewave

// The QR scanner: a dark sheet from the bottom with the live camera preview,
// a frame to aim with, the title and a close button. open() starts the
// camera; the first text read (or typed, or read from a picture where there
// is no camera) is given once through scanned() and closes the sheet.
// Closing it any other way gives nothing. The camera is released as the
// sheet closes.
Drawer {
    id: sheet

    // At most once per opening.
    signal scanned(string text)

    readonly property color sheetColor: "#1A1917"
    readonly property color frameColor: "#FFB800"
    readonly property real cornerRadius: 24
    readonly property alias cameraState: scanner.cameraState
    // What went wrong with the last picture; empty otherwise.
    property string pictureMessage: ""

    parent: Overlay.overlay
    edge: Qt.BottomEdge
    width: parent ? parent.width : 0
    height: Math.round((parent ? parent.height : 0) * 0.75)
    modal: true
    // Opened by the program only, never by a swipe from the window's edge.
    dragMargin: 0
    padding: 0

    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.55) }

    onAboutToShow: {
        pictureMessage = "";
        connectionField.text = "";
        scanner.start();
    }
    onAboutToHide: scanner.stop()

    background: Item {
        // Reaches past the window's bottom edge: only the top corners show round.
        Rectangle {
            anchors.fill: parent
            anchors.bottomMargin: -sheet.cornerRadius
            radius: sheet.cornerRadius
            color: sheet.sheetColor
        }
    }

    component SheetText: Label {
        property TextStyle textStyle: AppTheme.body

        // Set, so that a mirrored layout aligns it to the right as well.
        horizontalAlignment: Text.AlignLeft
        font.family: textStyle.family
        font.pixelSize: textStyle.pixelSize
        font.weight: textStyle.weight
        font.letterSpacing: textStyle.letterSpacing
        lineHeight: Math.round(font.pixelSize * textStyle.lineHeight)
        lineHeightMode: Text.FixedHeight
        color: "#FFFFFF"
    }

    component PillButton: AbstractButton {
        id: pill

        property string iconName
        property bool filled: false
        property bool busy: false

        implicitHeight: 44
        implicitWidth: pillRow.implicitWidth + 36
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: pill.clicked()

        background: Rectangle {
            radius: height / 2
            color: pill.filled ? (pill.down ? Qt.darker(AppColors.accent, 1.15) : AppColors.accent)
                               : (pill.down ? "#33FFFFFF" : "#1FFFFFFF")
            border.width: pill.visualFocus ? 2 : 1
            border.color: pill.visualFocus ? sheet.frameColor
                                           : (pill.filled ? AppColors.accent : "#4DFFFFFF")
        }

        contentItem: Item {
            RowLayout {
                id: pillRow

                anchors.centerIn: parent
                spacing: 8

                Spinner {
                    visible: pill.busy
                    running: pill.busy
                    implicitWidth: 18
                    implicitHeight: 18
                    color: "#FFFFFF"
                }
                MaterialIcon {
                    visible: !pill.busy && pill.iconName !== ""
                    name: pill.iconName
                    size: 20
                    color: "#FFFFFF"
                }
                SheetText {
                    textStyle: AppTheme.heading
                    text: pill.text
                }
            }
        }
    }

    contentItem: Item {
        LayoutMirroring.enabled: AppTheme.rtl
        LayoutMirroring.childrenInherit: true

        QrScanner {
            id: scanner

            anchors.fill: parent
            topCornerRadius: sheet.cornerRadius

            onScanned: text => {
                sheet.scanned(text);
                sheet.close();
            }
            onPictureFailed: message => sheet.pictureMessage = message
            onCameraStateChanged: {
                if (scanner.cameraState === QrScanner.Unavailable)
                    connectionField.forceActiveFocus();
            }
        }

        // Keeps the title readable over a bright picture.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            height: 110
            radius: sheet.cornerRadius
            visible: scanner.cameraState === QrScanner.Live
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.6) }
                GradientStop { position: 1; color: "transparent" }
            }
        }

        RowLayout {
            id: titleRow

            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 20
            spacing: 12

            SheetText {
                Layout.fillWidth: true
                textStyle: AppTheme.title
                text: "Scan Device QR Code"
                elide: Text.ElideRight
            }

            RoundIconButton {
                objectName: "qrScannerClose"
                iconName: "close"
                iconColor: "#FFFFFF"
                fillColor: "#33FFFFFF"
                borderColor: "#4DFFFFFF"
                toolTipText: "Close"
                onClicked: sheet.close()
            }
        }

        // The frame to aim with, while the camera is starting or live.
        Rectangle {
            id: aimFrame

            objectName: "qrAimFrame"
            anchors.centerIn: parent
            anchors.verticalCenterOffset: 10
            width: 240
            height: 240
            radius: 16
            color: "transparent"
            border.width: 3
            border.color: sheet.frameColor
            visible: scanner.cameraState === QrScanner.Opening
                     || scanner.cameraState === QrScanner.Live

            ColumnLayout {
                anchors.centerIn: parent
                visible: scanner.cameraState === QrScanner.Opening
                spacing: 10

                Spinner {
                    Layout.alignment: Qt.AlignHCenter
                    running: parent.visible
                    color: sheet.frameColor
                }
                SheetText {
                    Layout.alignment: Qt.AlignHCenter
                    textStyle: AppTheme.bodySecondary
                    color: "#CCFFFFFF"
                    text: "Starting the camera…"
                }
            }
        }

        // The hint under the frame, on a dark pill so it reads over any picture.
        Rectangle {
            anchors.top: aimFrame.bottom
            anchors.topMargin: 14
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(hint.implicitWidth + 28, parent.width - 40)
            height: hint.implicitHeight + 12
            radius: height / 2
            color: Qt.rgba(0, 0, 0, 0.55)
            visible: scanner.cameraState === QrScanner.Live

            SheetText {
                id: hint

                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 28)
                textStyle: AppTheme.bodySecondary
                color: "#F2FFFFFF"
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: "Point the camera at the QR code on the other device."
            }
        }

        PillButton {
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 24
            anchors.horizontalCenter: parent.horizontalCenter
            objectName: "qrToggleFlash"
            visible: scanner.hasTorch && scanner.cameraState === QrScanner.Live
            iconName: "flash_on"
            text: "Toggle Flash"
            onClicked: scanner.toggleTorch()
        }

        // No camera: type the text, or read the code from a picture.
        ColumnLayout {
            objectName: "qrNoCamera"
            // Centred in the room under the title.
            anchors.horizontalCenter: parent.horizontalCenter
            y: titleRow.y + titleRow.height
               + Math.max(8, (parent.height - titleRow.y - titleRow.height - implicitHeight) / 2 - 12)
            width: Math.min(440, parent.width - 48)
            visible: scanner.cameraState === QrScanner.Unavailable
            spacing: 10

            RowLayout {
                Layout.fillWidth: true
                spacing: 10

                MaterialIcon {
                    name: "no_photography"
                    size: 26
                    color: sheet.frameColor
                }
                SheetText {
                    Layout.fillWidth: true
                    textStyle: AppTheme.heading
                    text: "No camera found"
                }
            }

            SheetText {
                Layout.fillWidth: true
                textStyle: AppTheme.bodySecondary
                color: "#CCFFFFFF"
                wrapMode: Text.WordWrap
                text: "Type the address or connection text the other device shows, or open a picture of its QR code."
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 4
                spacing: 10

                TextField {
                    id: connectionField

                    objectName: "qrConnectionText"
                    Layout.fillWidth: true
                    implicitHeight: 44
                    leftPadding: 14
                    rightPadding: 14
                    color: "#FFFFFF"
                    placeholderText: "e.g. 192.168.1.45 or kitewave://…"
                    placeholderTextColor: "#80FFFFFF"
                    selectionColor: AppColors.accent
                    selectedTextColor: "#FFFFFF"
                    font.family: AppTheme.latinFamily
                    font.pixelSize: 15
                    // Addresses and connection texts read left to right in
                    // every language.
                    LayoutMirroring.enabled: false
                    LayoutMirroring.childrenInherit: true
                    horizontalAlignment: Text.AlignLeft
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                    Accessible.name: "Connection text"

                    background: Rectangle {
                        radius: 14
                        color: "#14FFFFFF"
                        border.width: connectionField.activeFocus ? 2 : 1
                        border.color: connectionField.activeFocus ? sheet.frameColor : "#4DFFFFFF"
                    }

                    onAccepted: scanner.submitText(text)
                }

                PillButton {
                    objectName: "qrConnect"
                    filled: true
                    text: "Connect"
                    onClicked: scanner.submitText(connectionField.text)
                }
            }

            PillButton {
                objectName: "qrOpenPicture"
                Layout.topMargin: 2
                iconName: "photo_library"
                text: "Open picture"
                busy: scanner.isReadingPicture
                enabled: !scanner.isReadingPicture
                onClicked: {
                    sheet.pictureMessage = "";
                    pictureDialog.open();
                }
            }

            SheetText {
                objectName: "qrPictureMessage"
                Layout.fillWidth: true
                visible: sheet.pictureMessage !== ""
                textStyle: AppTheme.bodySecondary
                color: sheet.frameColor
                wrapMode: Text.WordWrap
                text: sheet.pictureMessage
            }
        }
    }

    FileDialog {
        id: pictureDialog

        title: "Open a picture of the QR code"
        fileMode: FileDialog.OpenFile
        nameFilters: ["Pictures (*.png *.jpg *.jpeg *.webp *.bmp *.gif)", "All files (*)"]
        onAccepted: scanner.readPicture(selectedFile)
    }
}
