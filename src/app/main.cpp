#include "app/launch_files.h"
#include "app/launch_options.h"
#include "app/qml_module.h"
#include "app/single_instance.h"
#include "providers/qml/app_core.h"
#include "services/file_handler.h"
#include "services/hands/picture_file_frame_source.h"
#include "services/logger.h"
#include "services/tray_and_window_service.h"

#include <QApplication>
#include <QCoroTask>
#include <QDesktopServices>
#include <QFileInfo>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QUrl>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto kTag = u"Kitewave";

QCoro::Task<bool> openWithDesktop(const QString& path) {
    co_return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void logWindowShown(const QQuickWindow& window) {
    Logger::write(kTag, u"Window shown: "_s + window.title() + u" (" +
                            QString::number(window.width()) + u'x' +
                            QString::number(window.height()) + u')');
}

} // namespace

int main(int argc, char* argv[]) {
    // 1. The toolkit's binding to the platform. A QApplication, not a
    // QGuiApplication: the tray icon's menu is a widget.
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Kitewave"_s);
    QApplication::setApplicationVersion(QStringLiteral(KITEWAVE_VERSION));
    QApplication::setWindowIcon(QIcon(u":/icons/app_icon.png"_s));
    // The window only hides when closed; the program ends through the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    FileHandler::setOpener(openWithDesktop);

    // 2. The autostart flag, and 4. the launch files (one pass over the
    // arguments).
    const LaunchOptions options = LaunchOptions::parse(app.arguments().mid(1));

    // One program per user: a later start gives its files to the running one
    // (which shows its window with them) and ends here.
    SingleInstance instance;
    QStringList absoluteFiles;
    for (const QString& file : options.files) {
        absoluteFiles.append(QFileInfo(file).absoluteFilePath());
    }
    if (instance.claim(absoluteFiles, options.autostart) == SingleInstance::Role::HandedOver) {
        Logger::write(kTag, u"Handed "_s + QString::number(absoluteFiles.size()) +
                                u" files to the running Kitewave");
        return 0;
    }
    LaunchFiles::instance().setInitial(options.files);
    Logger::write(kTag,
                  u"Launch files: "_s + QString::number(options.files.size()) +
                      (options.files.isEmpty() ? QString() : u" " + options.files.join(u", ")));

    // 6. The interface. Its root is the main window, declared hidden, so
    // loading it shows nothing. The state objects are made on their first
    // lookup by the registry; it outlives the engine, which is destroyed
    // first, while the event loop's objects still exist.
    AppCore core;
    // A camera that shows pictures named in a control file instead of the
    // webcam, for runs on machines without one (the end-to-end tests).
    if (const QString script = qEnvironmentVariable("KITEWAVE_CAMERA_SCRIPT"); !script.isEmpty()) {
        core.setCameraSource(std::make_shared<PictureFileFrameSource>(script));
        Logger::write(u"AirGesture", u"Camera: scripted pictures from "_s + script);
    }
    QQmlApplicationEngine engine;
    prepareQmlEngine(engine);
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app,
        [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(u"qrc:/qt/qml/Kitewave/Main.qml"_s));
    auto* window = engine.rootObjects().isEmpty()
                       ? nullptr
                       : qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    if (window == nullptr) {
        Logger::write(kTag, u"Could not create the main window"_s);
        return 1;
    }

    // 3. The window and the tray. This comes after the interface is loaded
    // rather than before it, because here the window is the interface's root:
    // it exists only once QML has made it. Nothing has been shown yet and the
    // event loop has not run, so the window still first appears (or stays
    // hidden) as the service decides.
    TrayAndWindowService& shell = TrayAndWindowService::instance();
    shell.attachWindow(window);
    shell.init(options.autostart);
    if (window->isVisible()) {
        logWindowShown(*window);
    } else if (options.autostart) {
        Logger::write(kTag, u"Started hidden (autostart)"_s);
    }

    // 5. Screen orientations and the status bar concern phones only.

    QObject::connect(&instance, &SingleInstance::handedOver, &app,
                     [window, &shell](const QStringList& handed, bool autostart) {
                         // Only files that still exist, as from the command line.
                         const QStringList files = LaunchOptions::parse(handed).files;
                         Logger::write(
                             kTag, u"Files handed over: "_s + QString::number(files.size()) +
                                       (files.isEmpty() ? QString() : u" " + files.join(u", ")));
                         LaunchFiles::instance().handOver(files);
                         // Launch at login while running already asks for nothing.
                         if (!autostart || !files.isEmpty()) {
                             shell.showWindow();
                             logWindowShown(*window);
                         }
                     });
    return QApplication::exec();
}
