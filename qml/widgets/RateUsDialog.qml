import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// The rating prompt: five stars and one main button whose meaning follows
// them (below four stars: feedback by mail; four or five: the project page),
// and "Maybe Later". Dismissing it by tapping outside records nothing more.
Dialog {
    id: dialog

    // 1 to 5.
    property int selectedStars: 5
    readonly property bool ratesOnStore: selectedStars >= 4
    readonly property string mainButtonText: ratesOnStore
                                             ? (LocaleProvider.texts.rateOnStore || "Rate on Store")
                                             : (LocaleProvider.texts.rateSendFeedback || "Send Feedback")

    parent: Overlay.overlay
    width: Math.min(380, parent.width - 48)
    x: (parent.width - width) / 2
    y: (parent.height - height) / 2
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    title: LocaleProvider.texts.rateTitle || "Enjoying Kitewave?"
    header: null
    footer: null
    background: null

    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.45) }

    enter: Transition {
        NumberAnimation { property: "scale"; from: 0; to: 1; duration: 320; easing.type: Easing.OutBack }
    }

    onAboutToShow: selectedStars = 5

    contentItem: GlassContainer {
        padding: 24
        LayoutMirroring.enabled: AppTheme.rtl
        LayoutMirroring.childrenInherit: true

        ColumnLayout {
            width: parent.width
            spacing: 0

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 72
                implicitHeight: 72
                radius: 36
                gradient: Gradient {
                    GradientStop { position: 0; color: "#FFD700" }
                    GradientStop { position: 1; color: "#FF9500" }
                }

                MaterialIcon {
                    anchors.centerIn: parent
                    name: "star"
                    size: 40
                    color: "#FFFFFF"
                }
            }

            StyledLabel {
                Layout.fillWidth: true
                Layout.topMargin: 18
                textStyle: AppTheme.title
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: dialog.title
            }

            StyledLabel {
                Layout.fillWidth: true
                Layout.topMargin: 8
                textStyle: AppTheme.bodySecondary
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: LocaleProvider.texts.rateMessage
                      || "If you love ultra-fast offline file sharing, please take a moment to rate us on the Store!"
            }

            Row {
                objectName: "rateStars"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 18
                spacing: 6

                Repeater {
                    model: 5

                    delegate: AbstractButton {
                        id: star

                        required property int index
                        readonly property int stars: index + 1
                        readonly property bool lit: stars <= dialog.selectedStars

                        objectName: "rateStar" + stars
                        implicitWidth: 40
                        implicitHeight: 40
                        text: stars === 1 ? "1 star" : stars + " stars"
                        Accessible.role: Accessible.Button
                        Accessible.name: text
                        Accessible.checkable: true
                        Accessible.checked: lit
                        Accessible.onPressAction: star.clicked()

                        background: null
                        contentItem: MaterialIcon {
                            name: star.lit ? "star" : "star_border"
                            size: 34
                            color: star.lit ? "#FFB300" : Qt.rgba(AppColors.textSecondary.r, AppColors.textSecondary.g, AppColors.textSecondary.b, 0.35)
                            scale: star.lit ? 1.15 : 1
                            Behavior on scale { NumberAnimation { duration: 200; easing.type: Easing.OutBack } }
                        }

                        onClicked: dialog.selectedStars = stars
                    }
                }
            }

            Button {
                id: mainButton

                objectName: "rateMainButton"
                Layout.fillWidth: true
                Layout.topMargin: 22
                implicitHeight: 50
                text: dialog.mainButtonText
                Accessible.name: text
                Accessible.onPressAction: mainButton.clicked()

                background: Rectangle {
                    radius: AppTheme.buttonRadius
                    opacity: mainButton.down ? 0.85 : 1
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: dialog.ratesOnStore ? "#FF9500" : "#2B50EC" }
                        GradientStop { position: 1; color: dialog.ratesOnStore ? "#FF5E3A" : "#3B66FF" }
                    }
                }
                contentItem: StyledLabel {
                    textStyle: AppTheme.body
                    font.weight: Font.Bold
                    color: "#FFFFFF"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    text: mainButton.text
                }

                onClicked: {
                    const toStore = dialog.ratesOnStore;
                    dialog.close();
                    if (toStore)
                        RatingService.launchStoreReview();
                    else
                        RatingService.launchFeedbackEmail();
                }
            }

            Button {
                id: laterButton

                objectName: "rateLaterButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 6
                flat: true
                text: LocaleProvider.texts.rateMaybeLater || "Maybe Later"
                Accessible.name: text
                Accessible.onPressAction: laterButton.clicked()

                background: null
                contentItem: StyledLabel {
                    textStyle: AppTheme.bodySecondary
                    font.weight: Font.DemiBold
                    horizontalAlignment: Text.AlignHCenter
                    text: laterButton.text
                }

                onClicked: {
                    RatingService.markPostponed();
                    dialog.close();
                }
            }
        }
    }
}
