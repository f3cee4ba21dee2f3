import QtQuick
import QtQuick.Controls
import Kitewave

// The root of the interface: one navigator over the named routes, the theme and
// the text direction taken from the language state, and the transfer screen
// brought up when a batch arrives.
//
// Screens are made with two properties: `router` (this object) and `route`
// (their own route name). They navigate through `router.push`, `replace`,
// `pop` and `popUntil`. A push may pass `onClosed`, called with the result of
// `pop(result)` when that screen leaves the stack (undefined when it leaves
// any other way).
Item {
    id: app

    readonly property var routes: ({
            "/splash": splashRoute,
            "/home": homeRoute,
            "/transfer": transferRoute,
            "/settings": settingsRoute,
            "/received_files": receivedFilesRoute
        })
    // The first screen shown.
    property string initialRoute: "/splash"
    readonly property alias navigator: stack
    readonly property string currentRoute: stack.currentItem ? stack.currentItem.route : ""
    readonly property alias transferRoutePending: transferPush.pending

    // The screens pushed with a close callback: [{screen, onClosed}].
    property var _closeCallbacks: []

    // Pushes a fresh screen of `route` and returns it. `onClosed(result)`,
    // when given, runs once that screen has left the stack.
    function push(route, properties, onClosed) {
        const screen = stack.push(app.routes[route], app._screenProperties(route, properties));
        if (screen && onClosed)
            app._closeCallbacks.push({ "screen": screen, "onClosed": onClosed });
        return screen;
    }

    // Replaces the screen on top by a fresh screen of `route`.
    function replace(route, properties) {
        const screen = stack.replace(app.routes[route], app._screenProperties(route, properties));
        app._runCloseCallbacks(undefined);
        return screen;
    }

    // Closes the screen on top; its close callback gets `result`.
    function pop(result) {
        if (stack.depth > 1) {
            stack.pop();
            app._runCloseCallbacks(result);
        }
    }

    // Goes back until `route` (or the first screen) is on top.
    function popUntil(route) {
        const target = stack.find(item => item.route === route);
        if (target)
            stack.pop(target);
        else if (stack.depth > 1)
            stack.pop(null);
        app._runCloseCallbacks(undefined);
    }

    // Calls, with `result`, the callbacks of the screens no longer on the
    // stack, each once.
    function _runCloseCallbacks(result) {
        const closed = [];
        const open = [];
        for (const entry of app._closeCallbacks) {
            const onStack = entry.screen && stack.find(item => item === entry.screen) !== null;
            (onStack ? open : closed).push(entry);
        }
        app._closeCallbacks = open;
        for (const entry of closed)
            entry.onClosed(result);
    }

    function _screenProperties(route, properties) {
        const all = Object.assign({}, properties || {});
        all.router = app;
        all.route = route;
        return all;
    }

    LayoutMirroring.enabled: LocaleProvider.isRTL
    LayoutMirroring.childrenInherit: true

    Binding {
        target: AppTheme
        property: "dark"
        value: LocaleProvider.isDarkMode
    }
    Binding {
        target: AppTheme
        property: "rtl"
        value: LocaleProvider.isRTL
    }

    StackView {
        id: stack

        // Pages slide in from the trailing edge: the right, or the left when
        // the layout is mirrored (StackView does not mirror its transitions).
        readonly property real slide: (LocaleProvider.isRTL ? -1 : 1) * width
        readonly property int slideDuration: 300

        anchors.fill: parent
        focus: true

        pushEnter: Transition {
            NumberAnimation { property: "x"; from: stack.slide; to: 0; duration: stack.slideDuration; easing.type: Easing.OutCubic }
        }
        pushExit: Transition {
            NumberAnimation { property: "x"; from: 0; to: -stack.slide / 3; duration: stack.slideDuration; easing.type: Easing.OutCubic }
        }
        popEnter: Transition {
            NumberAnimation { property: "x"; from: -stack.slide / 3; to: 0; duration: stack.slideDuration; easing.type: Easing.OutCubic }
        }
        popExit: Transition {
            NumberAnimation { property: "x"; from: 0; to: stack.slide; duration: stack.slideDuration; easing.type: Easing.OutCubic }
        }
        replaceEnter: Transition {
            NumberAnimation { property: "x"; from: stack.slide; to: 0; duration: stack.slideDuration; easing.type: Easing.OutCubic }
        }
        replaceExit: Transition {
            NumberAnimation { property: "x"; from: 0; to: -stack.slide / 3; duration: stack.slideDuration; easing.type: Easing.OutCubic }
        }
    }

    TransferRouteScheduler {
        id: transferPush
        transferScreenVisible: TransferProvider.isTransferScreenVisible
        onPushDue: app.push("/transfer")
    }

    Connections {
        target: TransferProvider

        function onTransferStarted() {
            console.info("[KitewaveApp] Transfer started \u2014 ensuring transfer screen is visible");
            TrayAndWindowService.showWindow();
            transferPush.request();
        }

        function onBatchCompleted() {
            console.info("[KitewaveApp] Transfer completed!");
        }
    }

    Component { id: splashRoute; SplashScreen {} }
    Component { id: homeRoute; HomeScreen {} }
    Component { id: transferRoute; TransferScreen {} }
    Component { id: settingsRoute; SettingsScreen {} }
    Component { id: receivedFilesRoute; ReceivedFilesScreen {} }

    Component.onCompleted: stack.push(app.routes[app.initialRoute], app._screenProperties(app.initialRoute), StackView.Immediate)
}
