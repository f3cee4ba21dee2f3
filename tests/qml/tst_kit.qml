import QtQuick
import QtQuick.Controls
import QtTest
import Kitewave

// The visual kit: device colours, the theme switch and typefaces, the comic
// panel's limits, the avatar's icon tables and the pressing card.
TestCase {
    id: testCase

    name: "Kit"
    width: 400
    height: 400
    // Shown, so that the parts under test take mouse presses.
    visible: true
    when: windowShown

    Component {
        id: panelComponent

        GlassContainer {
            Item {
                implicitWidth: 100
                implicitHeight: 40
            }
        }
    }

    Component {
        id: avatarComponent

        DeviceAvatar {}
    }

    Component {
        id: cardComponent

        BouncingCard {
            property real lowest: 0

            width: 160
            height: 80
            onProgressChanged: lowest = Math.min(lowest, progress)

            Rectangle {
                color: "steelblue"
            }
        }
    }

    SignalSpy {
        id: tapSpy

        signalName: "tapped"
    }

    function colorIs(actual, expected) {
        return Qt.colorEqual(actual, expected);
    }

    // Back to the light left-to-right theme, with every colour settled.
    function cleanup() {
        AppTheme.dark = false;
        AppTheme.rtl = false;
        tryVerify(() => colorIs(AppColors.textPrimary, "#1A1917") && colorIs(AppColors.ink, "#1A1917")
                  && colorIs(AppColors.subtleFill, "#0A000000") && colorIs(AppTheme.panelFill, "#FFFDF8")
                  && colorIs(AppTheme.pageBackground, "#FAF6EE") && colorIs(AppTheme.labelColor, "#2B50EC"),
                  2000);
        tapSpy.clear();
    }

    function test_accentColor_data() {
        return [
            { tag: "A is 65, 65 mod 7 = 2", name: "A", color: "#FFAF52DE" },
            { tag: "empty name", name: "", color: "#FF007AFF" },
            { tag: "AB is 131, mod 7 = 5", name: "AB", color: "#FF00C7BE" },
            { tag: "sum of the UTF-16 units, not the code point", name: "\u{1F600}", color: "#FF007AFF" },
            { tag: "Pixel 7", name: "Pixel 7", color: "#FF5856D6" }
        ];
    }

    function test_accentColor(data) {
        verify(colorIs(AppColors.accentColor(data.name), data.color),
               "got " + AppColors.accentColor(data.name));
    }

    function test_accentColor_dependsOnTheNameAlone() {
        verify(colorIs(AppColors.accentColor("Office PC"), AppColors.accentColor("Office PC")));
        // Same code units in another order: same sum, same colour.
        verify(colorIs(AppColors.accentColor("AB"), AppColors.accentColor("BA")));
        verify(!colorIs(AppColors.accentColor("A"), AppColors.accentColor("B")));
    }

    function test_panelLimits_data() {
        return [
            { tag: "radius above 26", radius: 30, width: 1.8, expectRadius: 26, expectWidth: 1.8 },
            { tag: "radius below 12", radius: 5, width: 1.8, expectRadius: 12, expectWidth: 1.8 },
            { tag: "radius within", radius: 20, width: 1.8, expectRadius: 20, expectWidth: 1.8 },
            { tag: "thin border", radius: 24, width: 1.0, expectRadius: 24, expectWidth: 1.8 },
            { tag: "border at the limit", radius: 24, width: 1.6, expectRadius: 24, expectWidth: 1.6 },
            { tag: "thick border", radius: 24, width: 2.5, expectRadius: 24, expectWidth: 2.5 }
        ];
    }

    function test_panelLimits(data) {
        const panel = createTemporaryObject(panelComponent, testCase,
                                            { radius: data.radius, borderWidth: data.width });
        verify(panel);
        compare(panel.effectiveRadius, data.expectRadius);
        compare(panel.effectiveBorderWidth, data.expectWidth);
        // What is drawn: the face's outline, centred on the card's edge.
        const face = findChild(panel, "face");
        verify(face);
        compare(face.border.width, data.expectWidth);
        compare(face.radius, data.expectRadius + data.expectWidth / 2);
    }

    function test_panelBorderColour_data() {
        return [
            { tag: "unset means ink", set: false, border: "", light: "#1A1917", dark: "#EAE3D5" },
            { tag: "white means ink", set: true, border: "white", light: "#1A1917", dark: "#EAE3D5" },
            { tag: "a colour is kept", set: true, border: "#2B50EC", light: "#2B50EC", dark: "#2B50EC" }
        ];
    }

    function test_panelBorderColour(data) {
        const panel = createTemporaryObject(panelComponent, testCase,
                                            data.set ? { borderColor: data.border } : {});
        verify(panel);
        const face = findChild(panel, "face");
        verify(colorIs(face.border.color, data.light), "light: " + face.border.color);
        AppTheme.dark = true;
        tryVerify(() => colorIs(face.border.color, data.dark), 2000);
    }

    function test_panelPaddingAndMargin() {
        const panel = createTemporaryObject(panelComponent, testCase, { padding: 10, margin: 6 });
        verify(panel);
        compare(panel.implicitWidth, 100 + 2 * (10 + 6));
        compare(panel.implicitHeight, 40 + 2 * (10 + 6));
        panel.width = 200;
        panel.height = 100;
        const child = panel.contentItem.children[0];
        const origin = child.mapToItem(panel, 0, 0);
        compare(origin.x, 16);
        compare(origin.y, 16);
        compare(child.width, 200 - 32);
        compare(child.height, 100 - 32);
        // The card lies inside the margin; the outline straddles its edge.
        const face = findChild(panel, "face");
        const faceOrigin = face.mapToItem(panel, 0, 0);
        compare(faceOrigin.x, 6 - face.border.width / 2);
        compare(face.width, 200 - 12 + face.border.width);
    }

    function test_avatarTables_data() {
        return [
            { tag: "windows", type: "windows", icon: "laptop_windows", badge: "mdi:windows", color: "#0078D4" },
            { tag: "Win10", type: "Win10", icon: "laptop_windows", badge: "mdi:windows", color: "#0078D4" },
            { tag: "macos", type: "macOS", icon: "laptop_mac", badge: "mdi:apple", color: "#1F1F24" },
            { tag: "linux", type: "Linux", icon: "computer", badge: "mdi:console", color: "#E95420" },
            { tag: "ios", type: "ios", icon: "phone_iphone", badge: "mdi:apple", color: "#1F1F24" },
            { tag: "iphone", type: "iPhone", icon: "phone_iphone", badge: "devices", color: "#6B7280" },
            { tag: "ipad", type: "iPad", icon: "tablet_mac", badge: "devices", color: "#6B7280" },
            { tag: "android", type: "android", icon: "smartphone", badge: "mdi:android", color: "#3DDC84" },
            { tag: "anything else", type: "toaster", icon: "smartphone", badge: "devices", color: "#6B7280" },
            { tag: "no type", type: "", icon: "smartphone", badge: "devices", color: "#6B7280" }
        ];
    }

    function test_avatarTables(data) {
        const avatar = createTemporaryObject(avatarComponent, testCase,
                                             { device: { name: "Desk", deviceType: data.type } });
        verify(avatar);
        compare(avatar.iconName, data.icon);
        compare(avatar.badgeIcon, data.badge);
        verify(colorIs(avatar.badgeColor, data.color), "badge " + avatar.badgeColor);
        compare(avatar.width, 48);
        compare(avatar.height, 48);
    }

    function test_avatarColourFollowsTheName() {
        const a = createTemporaryObject(avatarComponent, testCase, { device: { name: "A", deviceType: "linux" } });
        const b = createTemporaryObject(avatarComponent, testCase, { device: { name: "A", deviceType: "windows" } });
        verify(colorIs(a.accent, "#AF52DE"));
        verify(colorIs(b.accent, a.accent));
    }

    // Each icon the kit uses resolves to one glyph of its icon font, not to
    // the letters of its name.
    function test_iconsAreGlyphs_data() {
        return ["laptop_windows", "laptop_mac", "computer", "phone_iphone", "tablet_mac", "smartphone",
                "devices", "wifi_tethering", "mdi:windows", "mdi:apple", "mdi:android", "mdi:console"]
            .map(n => ({ tag: n, name: n }))
            .concat([{ tag: "glyph F33D (linux)", name: "mdi:linux", glyph: 0xF33D }]);
    }

    function test_iconsAreGlyphs(data) {
        const icon = createTemporaryObject(iconComponent, testCase, data.glyph ? { glyph: data.glyph } : { name: data.name });
        verify(icon);
        verify(icon.text.length > 0);
        verify(icon.contentWidth > 10 && icon.contentWidth <= icon.size + 1,
               "content width " + icon.contentWidth);
        compare(icon.fontInfo.family, data.name.startsWith("mdi:") ? "Material Design Icons" : "Material Icons");
    }

    Component {
        id: iconComponent

        MaterialIcon {
            size: 24
        }
    }

    function test_themeSwitch() {
        compare(AppColors.isDark, false);
        verify(colorIs(AppColors.textPrimary, "#1A1917"));
        verify(colorIs(AppTheme.pageBackground, "#FAF6EE"));
        verify(colorIs(AppTheme.body.color, "#1A1917"));
        const started = Date.now();
        AppTheme.dark = true;
        compare(AppColors.isDark, true);
        // The colours ease over 200 ms instead of jumping.
        verify(!colorIs(AppColors.textPrimary, "#F3F5F8"));
        verify(!colorIs(AppTheme.pageBackground, "#0D0F14"));
        tryVerify(() => colorIs(AppColors.textPrimary, "#F3F5F8"), 2000);
        verify(Date.now() - started >= 150, "eased in " + (Date.now() - started) + " ms");
        wait(50);
        const dark = {
            textPrimary: "#F3F5F8", textSecondary: "#A8B0C2", ink: "#EAE3D5", surface: "#1E232E",
            subtleBorder: "#24FFFFFF", subtleFill: "#12FFFFFF"
        };
        for (const key in dark)
            verify(colorIs(AppColors[key], dark[key]), key + " " + AppColors[key]);
        verify(colorIs(AppTheme.pageBackground, "#0D0F14"));
        verify(colorIs(AppTheme.ambientBackground, "#14161C"));
        verify(colorIs(AppTheme.panelFill, "#1C2029"));
        verify(colorIs(AppTheme.body.color, "#F3F5F8"));
        verify(colorIs(AppTheme.bodySecondary.color, "#9BA3B4"));
        verify(colorIs(AppTheme.label.color, "#5B7BFF"));
        // The fixed colours stay.
        verify(colorIs(AppColors.accent, "#2B50EC"));
        verify(colorIs(AppColors.success, "#159960"));
    }

    function test_typeface() {
        const loaders = [];
        for (let i = 0; i < AppTheme.outfitFonts.length; ++i)
            loaders.push(AppTheme.outfitFonts[i], AppTheme.cairoFonts[i]);
        for (const loader of loaders)
            tryCompare(loader, "status", FontLoader.Ready);
        compare(AppTheme.fontFamily, "Outfit");
        compare(AppTheme.display.family, "Outfit");
        compare(AppTheme.display.letterSpacing, -0.5);
        compare(AppTheme.display.lineHeight, 1.2);
        compare(AppTheme.label.letterSpacing, 1);
        compare(label.fontInfo.family, "Outfit");

        AppTheme.rtl = true;
        compare(AppTheme.fontFamily, "Cairo");
        compare(AppTheme.display.family, "Cairo");
        compare(AppTheme.display.letterSpacing, 0);
        compare(AppTheme.display.lineHeight, 1.3);
        compare(AppTheme.caption.lineHeight, 1.35);
        compare(AppTheme.label.letterSpacing, 0);
        // The embedded face is used, not a fallback.
        compare(label.fontInfo.family, "Cairo");
        compare(label.fontInfo.bold, true);
    }

    Label {
        id: label

        text: "\u0643\u0627\u064a\u062a\u0648\u064a\u0641 Kitewave"
        font.family: AppTheme.fontFamily
        font.weight: Font.Bold
    }

    function test_bouncingCard() {
        const card = createTemporaryObject(cardComponent, testCase);
        verify(card);
        tapSpy.target = card;
        const face = card.contentItem;
        compare(card.progress, 0);
        compare(face.scale, 1);

        mousePress(card);
        tryCompare(card, "progress", 1, 1000);
        compare(face.scale, 0.97);
        compare(face.transform[0].x, 2.5);
        compare(face.transform[0].y, 3);
        compare(tapSpy.count, 0);

        mouseRelease(card);
        compare(tapSpy.count, 1);
        tryCompare(card, "progress", 0, 1000);
        // The way back overshoots a little (ease-out-back).
        verify(card.lowest < -0.01, "lowest " + card.lowest);
        compare(face.scale, 1);
        compare(face.transform[0].x, 0);
    }

    function test_bouncingCardScale() {
        const card = createTemporaryObject(cardComponent, testCase, { pressedScale: 0.98 });
        mousePress(card);
        tryCompare(card, "progress", 1, 1000);
        compare(card.contentItem.scale, 0.98);
        // The single content item fills the card.
        compare(card.contentItem.children[0].width, 160);
        mouseRelease(card);
        tryCompare(card, "progress", 0, 1000);
    }

    function test_bouncingCardCancel() {
        const card = createTemporaryObject(cardComponent, testCase);
        tapSpy.target = card;
        mousePress(card, 10, 10);
        tryCompare(card, "progress", 1, 1000);
        mouseMove(card, 300, 300);
        mouseRelease(card, 300, 300);
        tryCompare(card, "progress", 0, 1000);
        compare(tapSpy.count, 0);
    }

    function test_bouncingCardKeys() {
        const card = createTemporaryObject(cardComponent, testCase);
        tapSpy.target = card;
        card.forceActiveFocus();
        keyClick(Qt.Key_Space);
        keyClick(Qt.Key_Return);
        compare(tapSpy.count, 2);
    }

    Component {
        id: radarComponent

        RadarWidget {
            label: "Looking for nearby devices..."
        }
    }

    function test_radarRunsWhileShown() {
        const radar = createTemporaryObject(radarComponent, testCase);
        verify(radar);
        verify(radar.implicitWidth >= 200);
        verify(radar.implicitHeight > 200 + 12);
        verify(radar.running);
        tryVerify(() => radar.phase > 0.05, 1000);
        radar.visible = false;
        verify(!radar.running);
        radar.visible = true;
        verify(radar.running);
        verify(radar.phase < 0.05, "phase " + radar.phase);
        radar.animated = false;
        verify(!radar.running);
    }

    Component {
        id: paperComponent

        AmbientBackground {
            width: 300
            height: 300
        }
    }

    // The dot grid starts at (14, 14) with a step of 26; the blue blob tints
    // the top left corner.
    function test_paperDots() {
        const paper = createTemporaryObject(paperComponent, testCase);
        verify(paper);
        waitForRendering(paper);
        const image = grabImage(paper);
        const plain = image.pixel(27, 27);
        for (const at of [[14, 14], [40, 14], [14, 66], [274, 274]]) {
            const dot = image.pixel(at[0] - 1, at[1] - 1);
            verify(dot.r < plain.r - 0.02, "no dot at " + at + ": " + dot + " against " + plain);
        }
        verify(image.pixel(20, 20).b - image.pixel(20, 20).r > image.pixel(290, 120).b - image.pixel(290, 120).r,
               "the top left is not tinted blue");
    }
}
