import QtQuick
import Kitewave

// The rating dialog over the home screen with five stars: "Rate on Store".
KitewaveApp {
    property int captureDelay: 700

    initialRoute: "/home"

    RateUsDialog {
        id: dialog
    }

    Component.onCompleted: {
        dialog.open();
        dialog.selectedStars = 5;
    }
}
