#include "app/launch_options.h"
#include "services/file_handler.h"
#include "services/logger.h"

#include <QCoroTask>
#include <QDesktopServices>
#include <QGuiApplication>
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
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(u"Kitewave"_s);
    QGuiApplication::setApplicationDisplayName(u"Kitewave"_s);
    FileHandler::setOpener(openWithDesktop);

    const LaunchOptions options = LaunchOptions::parse(app.arguments().mid(1));
    Logger::write(kTag,
                  u"Launch files: "_s + QString::number(options.files.size()) +
                      (options.files.isEmpty() ? QString() : u" " + options.files.join(u", ")));

    QQmlApplicationEngine engine;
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
    if (options.autostart) {
        Logger::write(kTag, u"Started hidden (autostart)"_s);
    } else {
        window->show();
        window->raise();
        window->requestActivate();
        Logger::write(kTag, u"Window shown: "_s + window->title() + u" (" +
                                QString::number(window->width()) + u'x' +
                                QString::number(window->height()) + u')');
    }
    return QGuiApplication::exec();
}
