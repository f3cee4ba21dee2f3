#include "services/tray_and_window_service.h"

#include "config/constants.h"
#include "services/logger.h"
#include "services/shared_instance.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QQuickWindow>
#include <QScreen>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto kTag = u"TrayAndWindowService";

QCoro::Task<bool> yield(bool value) {
    co_return value;
}

} // namespace

TrayAndWindowService::TrayAndWindowService(QObject* parent)
    : QObject(parent) {
    // Launch at login: this program as it runs now, started hidden.
    _launchAtLogin.setup(u"Kitewave"_s, QCoreApplication::applicationFilePath(),
                         {u"--autostart"_s});
}

TrayAndWindowService::~TrayAndWindowService() {
    _releaseTray();
}

TrayAndWindowService& TrayAndWindowService::instance() {
    return sharedInstance<TrayAndWindowService>();
}

TrayAndWindowService* TrayAndWindowService::create(QQmlEngine*, QJSEngine*) {
    return qmlSharedInstance<TrayAndWindowService>();
}

void TrayAndWindowService::attachWindow(QQuickWindow* window) {
    _window = window;
}

void TrayAndWindowService::init(bool startHidden) {
    if (_isInitialized) {
        return;
    }
    _isInitialized = true;
    _startHidden = startHidden;

    if (_window.isNull()) {
        Logger::write(kTag, u"Initialization error: there is no main window"_s);
        return;
    }
    _applyWindowSettings();
    _window->installEventFilter(this);
    _closePrevented = true;
    if (_startHidden) {
        _window->hide();
    } else {
        showWindow();
    }
    _setUpTray();
}

void TrayAndWindowService::_applyWindowSettings() {
    _window->setTitle(DesktopShell::kWindowTitle);
    _window->setMinimumSize(
        QSize(DesktopShell::kWindowMinimumWidth, DesktopShell::kWindowMinimumHeight));
    _window->resize(DesktopShell::kWindowWidth, DesktopShell::kWindowHeight);
    // Centred on the display that holds the pointer, else on the primary one.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen != nullptr) {
        _window->setScreen(screen);
        // The frame as far as the platform knows it before the window is shown.
        _window->create();
        const QRect area = screen->availableGeometry();
        const QSize frame = _window->frameGeometry().size();
        _window->setFramePosition(QPoint(area.x() + (area.width() - frame.width()) / 2,
                                         area.y() + (area.height() - frame.height()) / 2));
    }
}

QAction* TrayAndWindowService::_addMenuItem(const char* key, const QString& label) {
    QAction* action = _trayMenu->addAction(label);
    const QString name = QString::fromLatin1(key);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, [this, name] { _onTrayMenuItemClick(name); });
    return action;
}

void TrayAndWindowService::_setUpTray() {
    _trayMenu = std::make_unique<QMenu>();
    _addMenuItem(kOpenApp, u"Open Kitewave"_s);
    _trayMenu->addSeparator();
    _autostartAction = _addMenuItem(kToggleAutostart, u"Launch on Windows Startup"_s);
    _autostartAction->setCheckable(true);
    _trayMenu->addSeparator();
    _addMenuItem(kExitApp, u"Exit Kitewave"_s);

    _trayIcon = std::make_unique<QSystemTrayIcon>();
    connect(_trayIcon.get(), &QSystemTrayIcon::activated, this,
            &TrayAndWindowService::_onTrayIconActivated);
    _trayIcon->setIcon(QIcon(u":/icons/app_icon.png"_s));
    _trayIcon->setToolTip(DesktopShell::kTrayToolTip);
    _updateContextMenu();
    // The tray host pops this menu up itself on a right click (and exports it
    // where the tray is a D-Bus service).
    _trayIcon->setContextMenu(_trayMenu.get());
    // Shown even without a tray host for now: the icon appears as soon as
    // one starts (at login the panel may come up after the program).
    _trayIcon->show();
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        Logger::write(kTag, u"Tray setup error: no system tray is available"_s);
    }
}

void TrayAndWindowService::_updateContextMenu() {
    if (_autostartAction == nullptr) {
        Logger::write(kTag, u"updateContextMenu error: the tray menu is not set up"_s);
        return;
    }
    _autostartAction->setChecked(_isAutostartEnabled());
}

bool TrayAndWindowService::_isAutostartEnabled() {
    return _launchAtLogin.isEnabled();
}

bool TrayAndWindowService::_setAutostart(bool enabled) {
    QString error;
    const bool done = enabled ? _launchAtLogin.enable(error) : _launchAtLogin.disable(error);
    if (!done) {
        Logger::write(kTag, u"setAutostart error: "_s + error);
    }
    _updateContextMenu();
    return done;
}

QCoro::QmlTask TrayAndWindowService::isAutostartEnabled() {
    return yield(_isAutostartEnabled());
}

QCoro::QmlTask TrayAndWindowService::setAutostart(bool enabled) {
    return yield(_setAutostart(enabled));
}

void TrayAndWindowService::showWindow() {
    if (_window.isNull()) {
        return;
    }
    if (_window->windowState() & Qt::WindowMinimized) {
        _window->setWindowStates(_window->windowStates() & ~Qt::WindowMinimized);
    }
    _window->show();
    _window->raise();
    _window->requestActivate();
}

void TrayAndWindowService::_onTrayIconActivated(QSystemTrayIcon::ActivationReason reason) {
    if (reason != QSystemTrayIcon::Trigger) {
        return; // the context menu is the tray host's; other clicks mean nothing
    }
    if (!_window.isNull() && _window->isVisible()) {
        _window->hide();
    } else {
        showWindow();
    }
}

void TrayAndWindowService::_onTrayMenuItemClick(const QString& key) {
    if (key == QLatin1StringView(kOpenApp)) {
        showWindow();
    } else if (key == QLatin1StringView(kToggleAutostart)) {
        _setAutostart(!_isAutostartEnabled());
    } else if (key == QLatin1StringView(kExitApp)) {
        exitApp();
    }
}

bool TrayAndWindowService::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _window && event->type() == QEvent::Close && _closePrevented) {
        // Closing only hides: discovery and the transfer server keep running.
        event->ignore();
        _window->hide();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void TrayAndWindowService::exitApp() {
    _closePrevented = false;
    if (_trayIcon != nullptr) {
        _trayIcon->disconnect(this);
        _trayIcon->hide();
    }
    if (!_window.isNull()) {
        _window->removeEventFilter(this);
        _window->close();
    }
    // The icon and its menu are destroyed when the loop has ended (this may
    // run inside a click on that very menu), while the application stands.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            &TrayAndWindowService::_releaseTray, Qt::SingleShotConnection);
    QCoreApplication::exit(0);
}

void TrayAndWindowService::_releaseTray() {
    _trayIcon.reset();
    _autostartAction = nullptr;
    _trayMenu.reset();
}
