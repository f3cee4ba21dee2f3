#include "app/launch_files.h"
#include "app/launch_options.h"
#include "app/qml_module.h"
#include "services/file_handler.h"
#include "services/logger.h"
#include "services/tray_and_window_service.h"

#include <QApplication>
#include <QCoroTask>
#include <QDesktopServices>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto kTag = u"Kitewave";

QCoro::Task<bool> openWithDesktop(const QString& path) {
    co_return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace

int main(int argc, char* argv[]) {
    // 1. The toolkit's binding to the platform. A QApplication, not a
    // QGuiApplication: the tray icon's menu is a widget.
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Kitewave"_s);
    QApplication::setApplicationDisplayName(u"Kitewave"_s);
    // The window only hides when closed; the program ends through the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    FileHandler::setOpener(openWithDesktop);

    // 2. The autostart flag, and 4. the launch files (one pass over the
    // arguments).
    const LaunchOptions options = LaunchOptions::parse(app.arguments().mid(1));
    LaunchFiles::instance().setInitial(options.files);
    Logger::write(kTag,
                  u"Launch files: "_s + QString::number(options.files.size()) +
                      (options.files.isEmpty() ? QString() : u" " + options.files.join(u", ")));

    // 6. The interface. Its root is the main window, declared hidden, so
    // loading it shows nothing.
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
        Logger::write(kTag, u"Window shown: "_s + window->title() + u" (" +
                                QString::number(window->width()) + u'x' +
                                QString::number(window->height()) + u')');
    } else if (options.autostart) {
        Logger::write(kTag, u"Started hidden (autostart)"_s);
    }
    return QApplication::exec();
}
