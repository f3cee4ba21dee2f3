import QtQuick
import QtQuick.Controls
import QtTest
import Kitewave

// The application frame: its routes, the transfer screen brought up at most
// once per frame when batches arrive, the theme and the text direction from
// the language state, and the splash screen handing over to the home screen.
TestCase {
    id: testCase

    name: "Frame"
    width: 800
    height: 600
    visible: true
    when: windowShown

    property string savedLanguage
    property bool savedDarkMode

    Component {
        id: appComponent

        KitewaveApp {
            width: testCase.width
            height: testCase.height
        }
    }

    Component {
        id: schedulerComponent

        TransferRouteScheduler {
            property int pushes: 0
            onPushDue: pushes += 1
        }
    }

    function initTestCase() {
        savedLanguage = LocaleProvider.currentCode;
        savedDarkMode = LocaleProvider.isDarkMode;
    }

    function cleanup() {
        LocaleProvider.setLanguage("en");
        LocaleProvider.toggleDarkMode(false);
    }

    function cleanupTestCase() {
        LocaleProvider.setLanguage(savedLanguage);
        LocaleProvider.toggleDarkMode(savedDarkMode);
    }

    // A frame with the home screen on top, once its entrance has settled.
    function homeFrame() {
        const app = createTemporaryObject(appComponent, testCase, {initialRoute: "/home"});
        verify(app);
        compare(app.currentRoute, "/home");
        return app;
    }

    function waitForStack(app) {
        tryCompare(app.navigator, "busy", false);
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

    function test_firstRouteIsTheSplashScreen() {
        const app = createTemporaryObject(appComponent, testCase);
        compare(app.currentRoute, "/splash");
        compare(app.navigator.depth, 1);
        compare(app.navigator.currentItem.router, app);
    }

    function test_routes_data() {
        return [
            {tag: "settings", route: "/settings", title: "Settings"},
            {tag: "received files", route: "/received_files", title: "Received Files"},
            {tag: "transfer", route: "/transfer", title: "Transfer"}
        ];
    }

    function test_routes(data) {
        const app = homeFrame();
        const home = app.navigator.currentItem;
        const page = app.push(data.route);
        waitForStack(app);
        compare(app.currentRoute, data.route);
        compare(app.navigator.currentItem, page);
        compare(page.title, data.title);
        compare(app.navigator.depth, 2);

        // Its back button goes back to the same home screen.
        const back = findByObjectName(page, "titleBarBack");
        verify(back);
        mouseClick(back);
        waitForStack(app);
        compare(app.currentRoute, "/home");
        compare(app.navigator.currentItem, home);
    }

    function test_popUntilStopsAtTheRoute() {
        const app = homeFrame();
        app.push("/transfer");
        app.push("/received_files");
        waitForStack(app);
        compare(app.navigator.depth, 3);
        app.popUntil("/home");
        waitForStack(app);
        compare(app.currentRoute, "/home");
        compare(app.navigator.depth, 1);
    }

    function test_settingsButtonOpensSettings() {
        const app = homeFrame();
        const button = findByObjectName(app.navigator.currentItem, "homeSettingsButton");
        verify(button);
        mouseClick(button);
        waitForStack(app);
        compare(app.currentRoute, "/settings");
    }

    function test_languageButtonChoosesALanguage() {
        const app = homeFrame();
        const home = app.navigator.currentItem;
        mouseClick(findByObjectName(home, "homeLanguageButton"));
        const dialog = findChild(home, "languageDialog");
        verify(dialog);
        tryCompare(dialog, "opened", true);

        // The current choice is marked.
        const english = findByObjectName(dialog.contentItem, "languageOption_en");
        const arabic = findByObjectName(dialog.contentItem, "languageOption_ar");
        verify(english.selected);
        verify(!arabic.selected);
        compare(findByObjectName(dialog.contentItem, "languageOption_system").text, "System Default");

        mouseClick(arabic);
        compare(LocaleProvider.currentCode, "ar");
        verify(LocaleProvider.isRTL);
        tryCompare(dialog, "visible", false);
        compare(app.navigator.currentItem, home);
    }

    function test_schedulerPushesOncePerFrame() {
        const scheduler = createTemporaryObject(schedulerComponent, testCase);
        scheduler.request();
        scheduler.request();
        verify(scheduler.pending);
        compare(scheduler.pushes, 0);
        tryCompare(scheduler, "pending", false);
        compare(scheduler.pushes, 1);

        // A new frame may push again.
        scheduler.request();
        tryCompare(scheduler, "pending", false);
        compare(scheduler.pushes, 2);
    }

    function test_schedulerLeavesAShownTransferScreen() {
        const scheduler = createTemporaryObject(schedulerComponent, testCase, {transferScreenVisible: true});
        scheduler.request();
        verify(!scheduler.pending);
        wait(50);
        compare(scheduler.pushes, 0);

        // The screen appears between the request and the end of the frame.
        scheduler.transferScreenVisible = false;
        scheduler.request();
        scheduler.transferScreenVisible = true;
        tryCompare(scheduler, "pending", false);
        compare(scheduler.pushes, 0);
    }

    function test_twoBatchesInOneFramePushOneTransferScreen() {
        const app = homeFrame();
        TransferProvider.transferStarted();
        TransferProvider.transferStarted();
        verify(app.transferRoutePending);
        compare(app.navigator.depth, 1);
        tryCompare(app, "transferRoutePending", false);
        waitForStack(app);
        compare(app.currentRoute, "/transfer");
        compare(app.navigator.depth, 2);
        verify(TransferProvider.isTransferScreenVisible);

        // With the transfer screen shown, another batch pushes nothing.
        TransferProvider.transferStarted();
        verify(!app.transferRoutePending);
        wait(50);
        waitForStack(app);
        compare(app.navigator.depth, 2);

        // Closed, it clears the flag, and the next batch opens it again.
        app.pop();
        waitForStack(app);
        verify(!TransferProvider.isTransferScreenVisible);
        TransferProvider.transferStarted();
        tryCompare(app, "currentRoute", "/transfer");
    }

    function test_themeFollowsDarkModeWithoutRebuildingTheScreen() {
        const app = homeFrame();
        const home = app.navigator.currentItem;
        verify(!AppTheme.dark);
        verify(Qt.colorEqual(AppTheme.ambientBackground, "#FAF6EE"));

        LocaleProvider.toggleDarkMode(true);
        verify(AppTheme.dark);
        // The colours ease over to the dark ones.
        tryVerify(() => Qt.colorEqual(AppTheme.ambientBackground, "#14161C"), 1000);
        compare(app.navigator.currentItem, home);
        compare(app.navigator.depth, 1);

        LocaleProvider.toggleDarkMode(false);
        verify(!AppTheme.dark);
        compare(app.navigator.currentItem, home);
    }

    function test_arabicMirrorsTheLayout() {
        const app = homeFrame();
        const home = app.navigator.currentItem;
        const settings = findByObjectName(home, "homeSettingsButton");
        const header = findByObjectName(home, "homeHeader");
        const centreOf = item => item.mapToItem(header, item.width / 2, 0).x;
        verify(centreOf(settings) > header.width / 2);
        verify(app.navigator.slide > 0);

        LocaleProvider.setLanguage("ar");
        verify(AppTheme.rtl);
        verify(app.LayoutMirroring.enabled);
        tryVerify(() => centreOf(settings) < header.width / 2);
        // Pages slide in from the left.
        verify(app.navigator.slide < 0);
        compare(app.navigator.currentItem, home);

        LocaleProvider.setLanguage("en");
        verify(!AppTheme.rtl);
        tryVerify(() => centreOf(settings) > header.width / 2);
    }

    function test_splashHandsOverToHome() {
        const app = createTemporaryObject(appComponent, testCase);
        const splash = app.navigator.currentItem;
        compare(app.currentRoute, "/splash");
        // Not before the half second.
        wait(300);
        compare(app.currentRoute, "/splash");
        tryCompare(app, "currentRoute", "/home", 2000);
        waitForStack(app);
        // Replaced: there is no way back to it.
        compare(app.navigator.depth, 1);
        verify(app.navigator.find(item => item === splash) === null);
    }

    function test_splashRemovedBeforeTheWaitDoesNotNavigate() {
        const app = createTemporaryObject(appComponent, testCase);
        compare(app.currentRoute, "/splash");
        const splash = app.navigator.currentItem;
        // Replaced shortly before its wait ends: still sliding out when it does.
        wait(400);
        app.replace("/settings");
        verify(splash.visible);
        wait(700);
        waitForStack(app);
        compare(app.currentRoute, "/settings");
        compare(app.navigator.depth, 1);
    }
}
