// Renders every scene (a QML file in the scenes folder) in both themes, in
// English and Arabic and at two window sizes, into PNG files named
// NAME-{light,dark}-{en,ar}-WIDTHxHEIGHT.png. The language, the theme and the
// device's name are set through the program's own state objects; the scene
// window binds the theme and the text direction to them as the program does.
//
//   screenshot-renderer --scenes DIR --out DIR [NAME...]
//
// Run it under a display server with QSG_RENDER_LOOP=basic (render.sh does).

#include "app/qml_module.h"
#include "providers/qml/app_core.h"
#include "providers/qml/qml_device_provider.h"
#include "providers/qml/qml_locale_provider.h"
#include "scene_stage.h"
#include "scripted_camera.h"
#include "test_env.h"

#include <QCommandLineParser>
#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>

#include <array>
#include <cstdio>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The device name every picture shows.
constexpr auto kDisplayName = u"Studio Desk";

struct Size {
    int width;
    int height;
};
// The window's default and minimum size.
constexpr std::array<Size, 2> kSizes{{{1000, 680}, {720, 520}}};

void print(const QString& line) {
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

// Renders one picture; false (with the reason printed) when the scene fails.
bool render(const QUrl& scene, Size size, const QString& path) {
    QQmlEngine engine;
    // As the program prepares its own: the linked-in module's import path,
    // the task types and the image providers (image://qr/).
    prepareQmlEngine(engine);
    QQmlComponent component(&engine, QUrl(u"qrc:/screenshots/SceneWindow.qml"_s));
    std::unique_ptr<QObject> root(component.createWithInitialProperties(
        {{u"scene"_s, scene}, {u"width"_s, size.width}, {u"height"_s, size.height}}));
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    if (window == nullptr) {
        print(u"error: "_s + component.errorString());
        return false;
    }
    if (!root->property("loaded").toBool()) {
        print(u"error: the scene did not load: "_s + scene.toString());
        return false;
    }
    window->show();
    if (!QTest::qWaitForWindowExposed(window)) {
        print(u"error: the window was never shown"_s);
        return false;
    }
    // Lets the scene finish its entrance (transitions, the theme's colours).
    QTest::qWait(root->property("captureDelay").toInt());
    const QImage image = window->grabWindow();
    if (image.isNull() || !image.save(path)) {
        print(u"error: could not write "_s + path);
        return false;
    }
    print(path);
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    // Whatever the state objects store goes to a private, temporary home.
    const TestHome home;
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(u"Kitewave"_s);
    // As the program's: the settings screen shows it.
    QGuiApplication::setApplicationVersion(QStringLiteral(KITEWAVE_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(u"Renders the interface's scenes to PNG files."_s);
    parser.addHelpOption();
    const QCommandLineOption scenesOption(u"scenes"_s, u"The folder of scenes."_s, u"dir"_s);
    const QCommandLineOption outOption(u"out"_s, u"The folder for the pictures."_s, u"dir"_s);
    parser.addOption(scenesOption);
    parser.addOption(outOption);
    parser.addPositionalArgument(u"name"_s, u"Only the scenes of these names."_s, u"[NAME...]"_s);
    parser.process(app);
    if (!parser.isSet(scenesOption) || !parser.isSet(outOption)) {
        parser.showHelp(2);
    }
    const QDir scenes(parser.value(scenesOption));
    const QDir out(parser.value(outOption));
    if (!out.mkpath(u"."_s)) {
        print(u"error: cannot create "_s + out.path());
        return 1;
    }
    const QStringList only = parser.positionalArguments();

    AppCore core(0);
    // No scene reaches a real webcam (the home screen's hand tracker, the QR
    // scanner): none opens unless a scene scripts one (CameraStage).
    core.setCameraSource(std::make_shared<ScriptedFrameSource>(false, std::vector<cv::Mat>{}));
    // Scenes script the state objects with SceneStage (import KitewaveTest).
    SceneStage::registerQmlType();
    auto& locale = core.locale();
    DeviceProvider& device = core.device();
    QCoro::waitFor(device.updateDisplayName(QString::fromUtf16(kDisplayName)));

    int failures = 0;
    int pictures = 0;
    for (const QFileInfo& file : scenes.entryInfoList({u"*.qml"_s}, QDir::Files, QDir::Name)) {
        const QString name = file.completeBaseName();
        if (!only.isEmpty() && !only.contains(name)) {
            continue;
        }
        for (const bool dark : {false, true}) {
            locale.toggleDarkMode(dark);
            for (const QString& language : {u"en"_s, u"ar"_s}) {
                locale.setLanguage(language);
                for (const Size size : kSizes) {
                    const QString path = out.filePath(
                        u"%1-%2-%3-%4x%5.png"_s.arg(name, dark ? u"dark"_s : u"light"_s, language)
                            .arg(size.width)
                            .arg(size.height));
                    ++pictures;
                    if (!render(QUrl::fromLocalFile(file.absoluteFilePath()), size, path)) {
                        ++failures;
                    }
                }
            }
        }
    }
    print(u"%1 pictures, %2 failed"_s.arg(pictures).arg(failures));
    return failures == 0 && pictures > 0 ? 0 : 1;
}
