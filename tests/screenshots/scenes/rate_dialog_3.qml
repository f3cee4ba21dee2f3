import QtQuick
import Kitewave

// The rating dialog over the home screen with three stars: "Send Feedback".
KitewaveApp {
    property int captureDelay: 700

    initialRoute: "/home"

    RateUsDialog {
        id: dialog
    }

    Component.onCompleted: {
        dialog.open();
        dialog.selectedStars = 3;
    }
}
