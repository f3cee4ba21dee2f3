import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kitewave

// The network checks under the help steps: what they found, one card per
// check, a busy line while they run, and buttons to run them again and to
// copy the report.
ColumnLayout {
    id: section

    // Whether the checks run; a still picture may hold it.
    property bool running: NetworkDoctor.running
    readonly property var checks: NetworkDoctor.checks

    signal reportCopied()

    function copyReport() {
        FileActions.copyText(NetworkDoctor.reportText);
        section.reportCopied();
    }

    objectName: "doctorSection"
    spacing: 10

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 6
        spacing: 8

        StyledLabel {
            Layout.fillWidth: true
            textStyle: AppTheme.label
            text: "NETWORK CHECKS"
        }
        StyledLabel {
            objectName: "doctorCheckedAt"
            visible: !section.running && text !== ""
            textStyle: AppTheme.caption
            text: DiagnosticsLogic.checkedAtText(NetworkDoctor.checkedAt)
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 10

        Spinner {
            objectName: "doctorBusy"
            visible: section.running
            running: section.running
        }
        StyledLabel {
            objectName: "doctorSummary"
            Layout.fillWidth: true
            textStyle: AppTheme.bodySecondary
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
            text: DiagnosticsLogic.checksSummary(section.running, section.checks)
        }
    }

    Repeater {
        model: section.checks

        DoctorCheckCard {
            required property var modelData

            objectName: "doctorCheck_" + modelData.id
            Layout.fillWidth: true
            check: modelData
            // The last results stay, faded, while the checks run again.
            faded: section.running
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 2
        spacing: 10

        HomePillButton {
            objectName: "runChecksAgain"
            opacity: enabled ? 1 : 0.45
            filled: false
            textSize: 13
            iconName: "refresh"
            enabled: !section.running
            text: "Run checks again"
            onClicked: NetworkDoctor.run()
        }
        HomePillButton {
            objectName: "copyReport"
            opacity: enabled ? 1 : 0.45
            filled: false
            textSize: 13
            iconName: "content_copy"
            enabled: !section.running && NetworkDoctor.reportText !== ""
            text: "Copy report"
            onClicked: section.copyReport()
        }
    }
}
