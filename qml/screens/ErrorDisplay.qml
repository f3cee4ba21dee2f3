import QtQuick
import Kitewave

// Tells the device state's errors in the screen's message bar: each error once
// (it is cleared from the state as it is shown), in a red bar that stays, with
// "FIX", which opens the system's settings of the program. A newer error
// replaces the bar. The bar goes away by itself when the device gains a LAN
// address. Nothing is shown while the screen is not `active`; the error then
// waits in the state until it is.
QtObject {
    id: display

    required property MessageBar messageBar
    // The screen is shown.
    property bool active: true
    // The error bar is on screen.
    property bool isErrorSnackVisible: false

    readonly property color errorColor: "#E04F3E"
    readonly property string fixText: "FIX"

    property int _serial: 0
    // The LAN address as last seen: only gaining one hides the bar.
    property bool _hadLanIp: false

    // Runs the rules against the current state; they act once the changes
    // under way have been handled.
    function check() {
        if (DeviceProvider.errorMessage !== "")
            Qt.callLater(display._showError);
    }

    function _showError() {
        const error = DeviceProvider.errorMessage;
        if (!active || error === "")
            return;
        DeviceProvider.clearError();
        messageBar.hide();
        _serial = messageBar.show(error, { color: errorColor, duration: 0, actionText: fixText });
        isErrorSnackVisible = true;
    }

    function _hideOnLan() {
        if (active && isErrorSnackVisible && DeviceProvider.hasLanIp)
            messageBar.hide();
    }

    function _isOurs() {
        return isErrorSnackVisible && messageBar.serial === _serial;
    }

    onActiveChanged: check()
    Component.onCompleted: {
        _hadLanIp = DeviceProvider.hasLanIp;
        check();
    }

    property Connections _device: Connections {
        target: DeviceProvider

        function onErrorMessageChanged() {
            display.check();
        }

        function onNetworkChanged() {
            const gained = DeviceProvider.hasLanIp && !display._hadLanIp;
            display._hadLanIp = DeviceProvider.hasLanIp;
            if (gained && display.isErrorSnackVisible)
                Qt.callLater(display._hideOnLan);
        }
    }

    property Connections _bar: Connections {
        target: display.messageBar

        function onAction() {
            if (!display._isOurs())
                return;
            display.isErrorSnackVisible = false;
            display.messageBar.hide();
            FileActions.openAppSettings();
        }

        function onDismissed() {
            if (display._isOurs())
                display.isErrorSnackVisible = false;
        }
    }
}
