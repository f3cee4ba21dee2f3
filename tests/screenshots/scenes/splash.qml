import QtQuick
import Kitewave

// The splash screen as it starts, held so that it does not hand over to the
// home screen before the capture.
SplashScreen {
    settleTime: 60000
}
