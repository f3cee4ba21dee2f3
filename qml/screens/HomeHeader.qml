import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// The home screen's header card: a back button while busy, the application
// icon, the title and this device's name, a language button while not busy
// and the settings button.
GlassContainer {
    id: header

    property bool busy: false
    // Narrow windows get less side padding and a smaller icon.
    property bool narrow: false

    signal backRequested()
    signal languageRequested()
    signal settingsRequested()

    padding: narrow ? 12 : 16

    RowLayout {
        spacing: 12

        RoundIconButton {
            objectName: "homeBackButton"
            visible: header.busy
            iconName: "arrow_back"
            iconColor: AppColors.danger
            fillColor: Qt.rgba(0.878, 0.310, 0.243, 0.12)
            borderColor: Qt.rgba(0.878, 0.310, 0.243, 0.35)
            mirrorIcon: true
            toolTipText: LocaleProvider.texts.commonBack || "Back"
            onClicked: header.backRequested()
        }

        AppIconBadge {
            size: header.narrow ? 38 : 46
            ringWidth: 2.5
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0

            StyledLabel {
                Layout.fillWidth: true
                textStyle: AppTheme.title
                font.weight: Font.ExtraBold
                text: "Kitewave"
                elide: Text.ElideRight
                maximumLineCount: 1
            }

            StyledLabel {
                Layout.fillWidth: true
                textStyle: AppTheme.bodySecondary
                font.weight: Font.DemiBold
                // The accent as text: a lighter blue on the dark theme's cards.
                color: AppTheme.labelColor
                text: DeviceProvider.displayName
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }

        RoundIconButton {
            objectName: "homeLanguageButton"
            visible: !header.busy
            iconName: "language"
            toolTipText: LocaleProvider.texts.settingsAppLanguage || "Language"
            onClicked: header.languageRequested()
        }

        RoundIconButton {
            objectName: "homeSettingsButton"
            iconName: "settings"
            toolTipText: LocaleProvider.texts.settingsTitle || "Settings"
            onClicked: header.settingsRequested()
        }
    }
}
