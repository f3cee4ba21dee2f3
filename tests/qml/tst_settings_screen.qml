import QtQuick
import QtQuick.Controls
import QtTest
import Kitewave
import KitewaveTest

// The settings screen on the real device and language state, the real tray
// service (launch at login in the test home's config folder, made to fail
// where a test needs it) and the program's version.
TestCase {
    id: testCase

    name: "SettingsScreen"
    width: 800
    height: 640
    visible: true
    when: windowShown

    Component {
        id: appComponent

        KitewaveApp {
            width: testCase.width
            height: testCase.height
        }
    }

    SignalSpy {
        id: checkedSpy

        signalName: "checkedChanged"
    }

    function init() {
        LocaleProvider.setLanguage("en");
        LocaleProvider.toggleDarkMode(false);
        DeviceProvider.updateDisplayName("Studio Desk");
        SceneStage.setLaunchAtLogin("off");
    }

    function cleanup() {
        checkedSpy.clear();
        checkedSpy.target = null;
        LocaleProvider.setLanguage("en");
        LocaleProvider.toggleDarkMode(false);
        SceneStage.setLaunchAtLogin("off");
    }

    function findByObjectName(item, name) {
        if (!item)
            return null;
        if (item.objectName === name)
            return item;
        for (let i = 0; i < item.children.length; ++i) {
            const found = findByObjectName(item.children[i], name);
            if (found)
                return found;
        }
        return null;
    }

    function part(item, name) {
        const found = findByObjectName(item, name);
        verify(found, name);
        return found;
    }

    // A frame with the settings screen on top, once it has its answers.
    function settingsScreen() {
        const app = createTemporaryObject(appComponent, testCase, { initialRoute: "/settings" });
        verify(app);
        const screen = app.navigator.currentItem;
        compare(screen.objectName, "settingsScreen");
        return screen;
    }

    // Scrolls the page so that `item` lies inside the window.
    function reveal(screen, item) {
        const scroll = part(screen, "settingsScroll");
        const top = item.mapToItem(scroll.contentItem, 0, 0).y;
        scroll.contentY = Math.max(0, Math.min(top - 40, scroll.contentHeight - scroll.height));
        waitForRendering(scroll);
    }

    function click(screen, item) {
        reveal(screen, item);
        mouseClick(item);
    }

    // Types `text` into the focused field, one key at a time.
    function type(text) {
        for (const c of text)
            keyClick(c === " " ? Qt.Key_Space : c);
    }

    function autostartEnabled() {
        let answer;
        TrayAndWindowService.isAutostartEnabled().then(enabled => answer = enabled);
        tryVerify(() => answer !== undefined, 2000);
        return answer;
    }

    function iconXScale(item) {
        return item.transform[0].xScale;
    }

    function test_nameFieldStartsWithTheDeviceName() {
        const field = part(settingsScreen(), "displayNameField");
        compare(field.text, "Studio Desk");
        compare(field.Accessible.name, "DEVICE DISPLAY NAME");
        compare(field.placeholderText, "Enter your device name");
    }

    function test_typedNameIsStoredTrimmed_data() {
        return [
            { tag: "blanks around", typed: "  garden pc  ", stored: "garden pc" },
            { tag: "plain", typed: "attic", stored: "attic" },
            { tag: "blanks only", typed: "   ", stored: "" }
        ];
    }

    function test_typedNameIsStoredTrimmed(data) {
        const screen = settingsScreen();
        const field = part(screen, "displayNameField");
        mouseClick(field);
        field.selectAll();
        keyClick(Qt.Key_Delete);
        type(data.typed);
        compare(field.text, data.typed);
        compare(DeviceProvider.displayName, data.stored);
        compare(SceneStage.preferenceText("display_name"), data.stored);
    }

    function test_clearingTheFieldStoresAnEmptyName() {
        const field = part(settingsScreen(), "displayNameField");
        mouseClick(field);
        field.selectAll();
        keyClick(Qt.Key_Backspace);
        compare(field.text, "");
        compare(DeviceProvider.displayName, "");
        compare(SceneStage.preferenceText("display_name"), "");
    }

    function test_nameFieldIsNotRefilledWhileOpen() {
        const field = part(settingsScreen(), "displayNameField");
        mouseClick(field);
        keyClick(Qt.Key_End);
        type(" ");
        compare(field.text, "Studio Desk ");
        DeviceProvider.updateDisplayName("Renamed Elsewhere");
        compare(field.text, "Studio Desk ");
    }

    function test_launchAtLogin_data() {
        return [
            { tag: "turned on", state: "off", before: false, after: true },
            { tag: "turned off", state: "on", before: true, after: false },
            { tag: "turning on fails", state: "stuckOff", before: false, after: false },
            { tag: "turning off fails", state: "stuckOn", before: true, after: true }
        ];
    }

    function test_launchAtLogin(data) {
        SceneStage.setLaunchAtLogin(data.state);
        const screen = settingsScreen();
        const toggle = part(screen, "autostartSwitch");
        tryCompare(toggle, "checked", data.before, 2000);
        compare(toggle.Accessible.name, "Launch on Windows Startup");
        reveal(screen, toggle);
        // The knob at rest on the side of the state read when the screen opened.
        const knob = part(toggle, "switchKnob");
        const knobX = 3 + (data.before ? knob.travel : 0);
        tryCompare(knob, "x", knobX, 2000);
        checkedSpy.target = toggle;

        mouseClick(toggle);
        tryCompare(screen, "autostartPending", false, 2000);
        compare(toggle.checked, data.after);
        compare(autostartEnabled(), data.after);
        // A refused change never shows, not even for a moment.
        compare(checkedSpy.count, data.before === data.after ? 0 : 1);
        if (data.before === data.after) {
            wait(250);
            compare(knob.x, knobX);
        }
    }

    function test_choosingTheCurrentLanguageChangesNothing() {
        const screen = settingsScreen();
        const field = part(screen, "displayNameField");
        const chip = part(screen, "languageChip_en");
        verify(chip.selected);
        click(screen, chip);
        compare(LocaleProvider.currentCode, "en");
        verify(!LocaleProvider.isRTL);
        verify(chip.selected);
        compare(part(screen, "languageChip_system").selected, false);
        compare(screen.title, "Settings");
        compare(field.text, "Studio Desk");
        compare(screen.StackView.view.currentItem, screen);
    }

    function test_languageChipsInOptionOrder() {
        const screen = settingsScreen();
        const flow = part(screen, "languageChips");
        const chips = [];
        for (let i = 0; i < flow.children.length; ++i) {
            if (flow.children[i].objectName.startsWith("languageChip_"))
                chips.push(flow.children[i]);
        }
        compare(chips.map(c => c.text), ["System Default", "English", "Français", "العربية", "Español"]);
        compare(chips.filter(c => c.selected).map(c => c.objectName), ["languageChip_en"]);
        verify(Qt.colorEqual(chips[1].background.color, "#2B50EC"));
        verify(!Qt.colorEqual(chips[0].background.color, "#2B50EC"));
    }

    function test_arabicMirrorsAndSwitchesCaptions() {
        const screen = settingsScreen();
        const back = part(screen, "titleBarBack");
        const chevron = part(screen, "rateChevron");
        compare(iconXScale(back.contentItem.children[0]), 1);
        compare(iconXScale(chevron), 1);

        click(screen, part(screen, "languageChip_ar"));
        compare(LocaleProvider.currentCode, "ar");
        verify(LocaleProvider.isRTL);
        compare(iconXScale(back.contentItem.children[0]), -1);
        compare(iconXScale(chevron), -1);
        compare(screen.title, "الإعدادات");
        compare(part(screen, "displayNameField").Accessible.name, "اسم الجهاز الظاهر");
        compare(part(screen, "autostartSwitch").Accessible.name, "تشغيل تلقائي عند بدء ويندوز");
        compare(part(screen, "rateCard").Accessible.name, "تقييم Kitewave");
        compare(part(screen, "openFolderButton").text, "فتح");
        compare(part(screen, "languageChip_system").text, "افتراضي النظام");
        // What reads the same in every language.
        compare(part(part(screen, "darkModeRow"), "settingsRowTitle").text, "Dark Mode");
        compare(part(part(screen, "darkModeRow"), "settingsRowSubtitle").text,
                "Switch between light and dark theme");
        compare(part(part(screen, "storageRow"), "settingsRowSubtitle").text, "Downloads/Kitewave");
        compare(part(screen, "companionButton").text, "Get Leafmoor on Google Play");
        compare(part(screen, "versionLabel").text, "Kitewave v" + Qt.application.version);
    }

    function test_darkModeSwitchSetsTheTheme() {
        const screen = settingsScreen();
        const toggle = part(screen, "darkModeSwitch");
        const row = part(screen, "darkModeRow");
        verify(!toggle.checked);
        compare(row.iconName, "light_mode");

        click(screen, toggle);
        verify(LocaleProvider.isDarkMode);
        verify(AppTheme.dark);
        verify(toggle.checked);
        compare(row.iconName, "dark_mode");
        compare(part(row, "settingsRowSubtitle").text, "Dark theme enabled");

        click(screen, toggle);
        verify(!LocaleProvider.isDarkMode);
        verify(!AppTheme.dark);
        verify(!toggle.checked);
    }

    function test_pressShrinksTheControl_data() {
        return [
            { tag: "back", name: "titleBarBack" },
            { tag: "language chip", name: "languageChip_fr" },
            { tag: "open folder", name: "openFolderButton" },
            { tag: "companion", name: "companionButton" },
            { tag: "rate card", name: "rateCard", face: true }
        ];
    }

    function test_pressShrinksTheControl(data) {
        const screen = settingsScreen();
        const control = part(screen, data.name);
        const shrinking = data.face ? control.contentItem : control;
        reveal(screen, control);
        compare(shrinking.scale, 1);
        mousePress(control);
        tryCompare(shrinking, "scale", 0.97, 1000);
        // Pressed and dragged off: no click, nothing happens.
        mouseMove(control, -300, -300);
        mouseRelease(control, -300, -300);
        tryCompare(shrinking, "scale", 1, 1000);
        compare(screen.StackView.view.currentItem, screen);
        compare(LocaleProvider.currentCode, "en");
        verify(!screen.rateDialog.visible);
    }

    function test_versionLineShowsTheBuildsVersion() {
        const label = part(settingsScreen(), "versionLabel");
        verify(/^\d+\.\d+\.\d+$/.test(Qt.application.version), Qt.application.version);
        compare(label.text, "Kitewave v" + Qt.application.version);
    }

    function test_companionButtonWhenNotInstalled() {
        const screen = settingsScreen();
        compare(screen.isCompanionInstalled, false);
        const button = part(screen, "companionButton");
        compare(button.text, "Get Leafmoor on Google Play");
        compare(button.iconName, "download");
    }

    function test_rateCardOpensTheRatingDialog() {
        const screen = settingsScreen();
        const dialog = screen.rateDialog;
        click(screen, part(screen, "rateCard"));
        tryCompare(dialog, "opened", true, 2000);
        dialog.close();
        tryCompare(dialog, "visible", false, 2000);
    }

    function test_backClosesTheScreen() {
        const first = settingsScreen();
        const app = first.router;
        const screen = app.push("/settings");
        tryCompare(app.navigator, "busy", false, 2000);
        compare(app.navigator.depth, 2);
        mouseClick(part(screen, "titleBarBack"));
        tryCompare(app.navigator, "depth", 1, 2000);
        compare(app.navigator.currentItem, first);
    }
}
