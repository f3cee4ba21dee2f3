/*
 * Tests the tray-and-window service against a real QQuickWindow and tray icon on the offscreen
 * platform, which main sets up with two screens side by side (1600x1000 at the origin and
 * 1920x1200 at x=1600). Each test builds a fresh window and service through start(), which
 * attaches the window before init. Before each test, init() deletes the autostart entry, so
 * autostart starts off. Tests reach the menu through actions found by object name, reach the icon
 * through its activated signal, and run the QML-facing calls through qmlTaskResult.
 */
#include "app/launch_files.h"
#include "app/qml_module.h"
#include "qml_task.h"
#include "services/tray_and_window_service.h"
#include "test_env.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::Literals::StringLiterals;

// The tray and window service on a real window and a real tray icon (on the
// offscreen platform no tray host shows it; its menu and clicks are driven
// through the icon's own actions and signal).
class TestTrayAndWindow : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QQuickWindow> _window;
    std::unique_ptr<TrayAndWindowService> _service;

    // The tests treat the existence of this file as autostart being on, so they check it directly
    // instead of asking the service.
    static QString autostartEntry() {
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
               u"/autostart/Kitewave.desktop"_s;
    }

    // The service gets no parent, so the unique_ptr alone owns it. attachWindow must come before
    // init, because init without a window only logs an error (see
    // withoutWindowInitLogsAndCompletes).
    void start(bool startHidden) {
        _window = std::make_unique<QQuickWindow>();
        _service = std::make_unique<TrayAndWindowService>(nullptr);
        _service->attachWindow(_window.get());
        _service->init(startHidden);
    }

    // Finds the action among the tray menu's children by object name. If no action has that name
    // the result is null, so callers pass only the names the service exports.
    QAction* menuItem(const char* key) const {
        return _service->trayMenu()->findChild<QAction*>(QString::fromLatin1(key));
    }

private Q_SLOTS:
    // Runs before every test function. Removing a file that is not there just returns false, so
    // each test starts with autostart off unless it writes the entry itself.
    void init() { QFile::remove(autostartEntry()); }

    // The service is destroyed before the window, so the service never outlives the window it was
    // attached to.
    void cleanup() {
        _service.reset();
        _window.reset();
    }

    void secondInitChangesNothing_data() {
        QTest::addColumn<bool>("firstHidden");
        QTest::newRow("first shown, then asked hidden") << false;
        QTest::newRow("first hidden, then asked shown") << true;
    }

    // Each row calls init a second time with the opposite flag. The resize to 800x600 in between
    // shows that the default size is not applied again, and the same icon pointer shows that no
    // second tray icon was made.
    void secondInitChangesNothing() {
        QFETCH(bool, firstHidden);
        start(firstHidden);
        QCOMPARE(_window->isVisible(), !firstHidden);
        QSystemTrayIcon* icon = _service->trayIcon();
        QVERIFY(icon != nullptr);

        _window->resize(800, 600);
        _service->init(!firstHidden);
        QVERIFY(_service->isInitialized());
        QCOMPARE(_window->isVisible(), !firstHidden);
        QCOMPARE(_window->size(), QSize(800, 600)); // settings not applied again
        QCOMPARE(_service->trayIcon(), icon);       // no second icon
    }

    void windowSettings_data() {
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<int>("screen");
        QTest::newRow("pointer on the first display") << QPoint(100, 100) << 0;
        QTest::newRow("pointer on the second display") << QPoint(2000, 900) << 1;
        QTest::newRow("pointer on none: the primary") << QPoint(5000, 5000) << 0;
    }

    // The cursor position picks the screen the window is centred on. (2000, 900) lies inside the
    // right screen, whose x runs from 1600 to 3520 and y from 0 to 1200. (5000, 5000) lies on
    // neither screen, so the first screen is expected.
    void windowSettings() {
        QFETCH(QPoint, pointer);
        QFETCH(int, screen);
        // If the configfile written in main did not give two screens, the rows would test nothing,
        // so the test stops here.
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QCursor::setPos(pointer);
        start(false);
        QCOMPARE(_window->title(), u"Kitewave - Fast Nearby File Share"_s);
        QCOMPARE(_window->size(), QSize(1000, 680));
        QCOMPARE(_window->minimumSize(), QSize(720, 520));
        const QRect area = QGuiApplication::screens().at(screen)->availableGeometry();
        QCOMPARE(_window->frameGeometry().center(), area.center());
    }

    void trayIconAndMenu() {
        start(true);
        QSystemTrayIcon* icon = _service->trayIcon();
        // The icon is checked while the window is hidden, since start(true) is used.
        QCOMPARE(icon->toolTip(), u"Kitewave - Ready to share"_s);
        QVERIFY(!icon->icon().isNull());
        // The icon rendered at build time: a blue face with rounded corners.
        const QImage image(u":/icons/app_icon.png"_s);
        QCOMPARE(image.size(), QSize(256, 256));
        // A transparent corner pixel shows the rounded corner. An opaque pixel at (40, 128) on the
        // face must be mostly blue, and on failure the message prints its ARGB hex.
        QCOMPARE(image.pixelColor(2, 2).alpha(), 0);
        const QColor face = image.pixelColor(40, 128);
        QVERIFY2(face.blue() > 200 && face.red() < 80 && face.alpha() == 255,
                 qPrintable(face.name(QColor::HexArgb)));
        QCOMPARE(icon->contextMenu(), _service->trayMenu());

        // Each action becomes one string: "-" for a separator, otherwise name:text plus ":check"
        // when checkable. This lets order, labels and checkability be compared in a single
        // QCOMPARE.
        QStringList shape;
        for (const QAction* action : _service->trayMenu()->actions()) {
            shape.append(action->isSeparator()
                             ? u"-"_s
                             : action->objectName() + u':' + action->text() +
                                   (action->isCheckable() ? u":check"_s : QString()));
        }
        QCOMPARE(shape, (QStringList{u"open_app:Open Kitewave"_s, u"-"_s,
                                     u"toggle_autostart:Launch on Windows Startup:check"_s, u"-"_s,
                                     u"exit_app:Exit Kitewave"_s}));
    }

    void toggleAutostartTwiceRestores_data() {
        QTest::addColumn<bool>("enabledAtStart");
        QTest::newRow("off at start") << false;
        QTest::newRow("on at start") << true;
    }

    // In the "on" row an empty entry file is created first. Opening it WriteOnly creates it, and
    // it is closed when entry leaves scope. The menu's check state at start must mirror that file,
    // and two triggers must bring both the file and the check back to where they began.
    void toggleAutostartTwiceRestores() {
        QFETCH(bool, enabledAtStart);
        if (enabledAtStart) {
            QVERIFY(QDir().mkpath(QFileInfo(autostartEntry()).path()));
            QFile entry(autostartEntry());
            QVERIFY(entry.open(QIODevice::WriteOnly));
        }
        start(true);
        QAction* toggle = menuItem(TrayAndWindowService::kToggleAutostart);
        QCOMPARE(toggle->isChecked(), enabledAtStart);

        toggle->trigger();
        QCOMPARE(QFile::exists(autostartEntry()), !enabledAtStart);
        QCOMPARE(toggle->isChecked(), !enabledAtStart);

        toggle->trigger();
        QCOMPARE(QFile::exists(autostartEntry()), enabledAtStart);
        QCOMPARE(toggle->isChecked(), enabledAtStart);
    }

    // The autostart folder is replaced by a plain file of the same name, so writing the entry
    // fails. The trigger must log the error and leave the box unchecked.
    void failedAutostartKeepsTheCheckBoxTrue() {
        start(true);
        // A file where the autostart folder should be: the entry cannot be written.
        const QString folder = QFileInfo(autostartEntry()).path();
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        LogCapture log;
        QAction* toggle = menuItem(TrayAndWindowService::kToggleAutostart);
        toggle->trigger();
        // The blocker is removed right after the trigger, so the later setAutostart call and the
        // next test's setup can create the folder.
        QVERIFY(QFile::remove(folder));
        QVERIFY2(log.contains(u"[TrayAndWindowService] setAutostart error: "_s),
                 qPrintable(log.lines().join(u'\n')));
        QVERIFY(!toggle->isChecked());
        // Once the path is free again, a successful setAutostart(true) must also set the menu's
        // check.
        QCOMPARE(qmlTaskResult(_service->setAutostart(true)), std::optional<QVariant>(true));
        QVERIFY(toggle->isChecked());
    }

    // Each task resolves to a bool. setAutostart yields true on success, and every change must
    // also show in the menu's check state.
    void autostartTasksForQml() {
        start(true);
        QCOMPARE(qmlTaskResult(_service->isAutostartEnabled()), std::optional<QVariant>(false));
        QCOMPARE(qmlTaskResult(_service->setAutostart(true)), std::optional<QVariant>(true));
        QCOMPARE(qmlTaskResult(_service->isAutostartEnabled()), std::optional<QVariant>(true));
        QVERIFY(menuItem(TrayAndWindowService::kToggleAutostart)->isChecked());
        QCOMPARE(qmlTaskResult(_service->setAutostart(false)), std::optional<QVariant>(true));
        QVERIFY(!QFile::exists(autostartEntry()));
        QVERIFY(!menuItem(TrayAndWindowService::kToggleAutostart)->isChecked());
    }

    void closeHidesAndTheProgramGoesOn() {
        start(false);
        QVERIFY(QGuiApplication::quitOnLastWindowClosed()); // as strict as can be
        // Closing the last window would end the loop with 0; it must hide
        // the window and leave the loop running until the timer ends it.
        QTimer::singleShot(0, _window.get(), [this] { _window->close(); });
        // Quitting because the last window closed would end exec with 0. Getting 7 from this timer
        // proves the loop kept running for the full 300 ms.
        QTimer::singleShot(300, [] { QCoreApplication::exit(7); });
        QCOMPARE(QCoreApplication::exec(), 7);
        QVERIFY(!_window->isVisible());
        // A non-null platform handle means the window was hidden, not destroyed, so the Open item
        // can show it again.
        QVERIFY(_window->handle() != nullptr); // hidden, not destroyed

        menuItem(TrayAndWindowService::kOpenApp)->trigger();
        QVERIFY(_window->isVisible());
    }

    // Each Trigger activation flips visibility: shown to hidden, then back to shown. A Context
    // activation must not change it.
    void leftClickToggles() {
        start(false);
        QSystemTrayIcon* icon = _service->trayIcon();
        Q_EMIT icon->activated(QSystemTrayIcon::Trigger);
        QVERIFY(!_window->isVisible());
        Q_EMIT icon->activated(QSystemTrayIcon::Trigger);
        QVERIFY(_window->isVisible());
        // A right click is the menu's; it leaves the window alone.
        Q_EMIT icon->activated(QSystemTrayIcon::Context);
        QVERIFY(_window->isVisible());
    }

    // showWindow must clear the minimized state as well as make the window visible.
    void showWindowRestoresAMinimizedWindow() {
        start(false);
        _window->showMinimized();
        _service->showWindow();
        QVERIFY(!(_window->windowStates() & Qt::WindowMinimized));
        QVERIFY(_window->isVisible());
    }

    // The Exit item must end the loop with 0 before the 5-second fallback, which would return 3.
    // Afterwards the tray icon must be gone and the window hidden.
    void exitEndsTheProgram() {
        start(false);
        QTimer::singleShot(0, this,
                           [this] { menuItem(TrayAndWindowService::kExitApp)->trigger(); });
        QTimer::singleShot(5'000, [] { QCoreApplication::exit(3); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(_service->trayIcon(), nullptr);
        QVERIFY(!_window->isVisible());
    }

    // Without attachWindow, init still marks the service initialized and logs an initialization
    // error.
    void withoutWindowInitLogsAndCompletes() {
        LogCapture log;
        TrayAndWindowService service(nullptr);
        service.init(false);
        QVERIFY(service.isInitialized());
        QVERIFY(log.contains(u"[TrayAndWindowService] Initialization error: "_s));
    }

    // The singletons QML uses, under their names in the module Kitewave.
    void qmlSeesTheSingletons() {
        // Set before the engine is made, so the QML binding on LaunchFiles.files sees this list on
        // creation.
        LaunchFiles::instance().setInitial({u"/tmp/a.txt"_s});
        QQmlEngine engine;
        prepareQmlEngine(engine);
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQml
            import Kitewave
            QtObject {
                property var enabled: null
                property var leafmoor: null
                property string files: LaunchFiles.files.join("|")
                property string handed
                property bool ratingCallable: typeof RatingService.recordSuccessfulTransfer
                                              === "function"
                property Connections launch: Connections {
                    target: LaunchFiles
                    function onHandedOver(list) { handed = list.join("|") }
                }
                Component.onCompleted: {
                    TrayAndWindowService.setAutostart(true).then(
                        done => TrayAndWindowService.isAutostartEnabled().then(on => enabled = on))
                    EcosystemService.isLeafmoorInstalled().then(installed => leafmoor = installed)
                }
            }
        )",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object != nullptr, qPrintable(component.errorString()));
        // The then() chain resolves asynchronously, so QTRY keeps processing events until enabled
        // becomes true.
        QTRY_COMPARE(object->property("enabled"), QVariant(true));
        QVERIFY(QFile::exists(autostartEntry()));
        // The program's own instance, the one start-up gives the window.
        QCOMPARE(engine.singletonInstance<TrayAndWindowService*>(
                     qmlTypeId("Kitewave", 1, 0, "TrayAndWindowService")),
                 &TrayAndWindowService::instance());
        // The Leafmoor check is also asynchronous, so it is polled the same way.
        QTRY_COMPARE(object->property("leafmoor"), QVariant(false));
        QVERIFY(object->property("ratingCallable").toBool());
        QCOMPARE(object->property("files").toString(), u"/tmp/a.txt"_s);

        // handOver must both emit handedOver with the list and replace files, so both QML
        // properties read b|c.
        LaunchFiles::instance().handOver({u"/tmp/b.txt"_s, u"/tmp/c.txt"_s});
        QCOMPARE(object->property("handed").toString(), u"/tmp/b.txt|/tmp/c.txt"_s);
        QCOMPARE(object->property("files").toString(), u"/tmp/b.txt|/tmp/c.txt"_s);
    }
};

// The offscreen config is written inside the test home before QApplication exists, so the platform
// reads it when it starts.
int main(int argc, char* argv[]) {
    TestHome home;
    // Two displays side by side, each larger than the window.
    const QString screens = home.path() + u"/screens.json"_s;
    QFile config(screens);
    if (!config.open(QIODevice::WriteOnly) || config.write(R"({"screens": [
            {"name": "left", "x": 0, "y": 0, "width": 1600, "height": 1000},
            {"name": "right", "x": 1600, "y": 0, "width": 1920, "height": 1200}]})") < 0) {
        // If the screen config cannot be written, no test can rely on two screens, so the run
        // fails with 1.
        return 1;
    }
    config.close();
    // The platform is chosen when QApplication is constructed, so this variable must be set before
    // the next line.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens));
    QApplication app(argc, argv);
    TestTrayAndWindow tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "test_tray_and_window.moc"
