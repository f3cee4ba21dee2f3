import QtQuick
import QtQuick.Controls
import QtTest
import Kitewave

// The rating dialog: the stars chosen, and what the main button offers for them.
TestCase {
    id: testCase

    name: "RateUsDialog"
    width: 600
    height: 700
    visible: true
    when: windowShown

    Component {
        id: dialogComponent

        RateUsDialog {}
    }

    function findByObjectName(item, name) {
        if (item.objectName === name)
            return item;
        for (let i = 0; i < item.children.length; ++i) {
            const found = findByObjectName(item.children[i], name);
            if (found)
                return found;
        }
        return null;
    }

    function openDialog() {
        const dialog = createTemporaryObject(dialogComponent, testCase);
        dialog.open();
        tryCompare(dialog, "opened", true);
        return dialog;
    }

    function test_opensWithFiveStars() {
        const dialog = openDialog();
        compare(dialog.selectedStars, 5);
        compare(findByObjectName(dialog.contentItem, "rateMainButton").text, "Rate on Store");
        verify(dialog.width <= 380);
    }

    function test_mainButtonFollowsTheStars_data() {
        return [
            {tag: "1 star", stars: 1, text: "Send Feedback", gradientStart: "#2B50EC"},
            {tag: "3 stars", stars: 3, text: "Send Feedback", gradientStart: "#2B50EC"},
            {tag: "4 stars", stars: 4, text: "Rate on Store", gradientStart: "#FF9500"},
            {tag: "5 stars", stars: 5, text: "Rate on Store", gradientStart: "#FF9500"}
        ];
    }

    function test_mainButtonFollowsTheStars(data) {
        const dialog = openDialog();
        const star = findByObjectName(dialog.contentItem, "rateStar" + data.stars);
        verify(star);
        mouseClick(star);
        compare(dialog.selectedStars, data.stars);

        const button = findByObjectName(dialog.contentItem, "rateMainButton");
        compare(button.text, data.text);
        verify(Qt.colorEqual(button.background.gradient.stops[0].color, data.gradientStart));
        compare(button.Accessible.name, data.text);

        // Chosen stars are lit and enlarged; the others are outlines.
        for (let n = 1; n <= 5; ++n) {
            const icon = findByObjectName(dialog.contentItem, "rateStar" + n).contentItem;
            if (n <= data.stars) {
                compare(icon.name, "star");
                tryCompare(icon, "scale", 1.15);
            } else {
                compare(icon.name, "star_border");
                tryCompare(icon, "scale", 1);
            }
        }
    }

    function test_maybeLaterCloses() {
        const dialog = openDialog();
        const later = findByObjectName(dialog.contentItem, "rateLaterButton");
        compare(later.text, "Maybe Later");
        mouseClick(later);
        tryCompare(dialog, "visible", false);
    }
}
