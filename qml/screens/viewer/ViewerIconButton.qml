import QtQuick
import Kitewave

// A round white-on-glass icon button of the viewer, drawn for the dark veil
// in both themes.
RoundIconButton {
    implicitWidth: 44
    implicitHeight: 44
    iconColor: "#FFFFFF"
    fillColor: Qt.rgba(1, 1, 1, 0.14)
    borderColor: Qt.rgba(1, 1, 1, 0.24)
}
