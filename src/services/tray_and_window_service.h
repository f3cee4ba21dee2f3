#pragma once

#include "services/launch_at_login.h"

#include <QCoroQmlTask>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QAction;
class QMenu;
class QQmlEngine;
class QJSEngine;
class QQuickWindow;

// Keeps the program on the desktop when its window is not: readies the main
// window (closing it only hides it, so the program keeps receiving), puts an
// icon with a small menu in the system tray, and turns launch at login on and
// off. Only exitApp() ends the program.
class TrayAndWindowService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Keys of the tray menu's items (each item's objectName).
    static constexpr auto kOpenApp = "open_app";
    static constexpr auto kToggleAutostart = "toggle_autostart";
    static constexpr auto kExitApp = "exit_app";

    // No default constructor: QML would make its own instance with it instead
    // of asking create() for the shared one.
    explicit TrayAndWindowService(QObject* parent);
    ~TrayAndWindowService() override;

    // The one the program uses; needs the application object.
    static TrayAndWindowService& instance();
    static TrayAndWindowService* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    // The main window, which the QML root creates hidden. Give it before init().
    void attachWindow(QQuickWindow* window);

    // Readies the window (shown and focused, or hidden when `startHidden`),
    // the launch-at-login entry and the tray icon. Logs its own failures and
    // always completes; a second call does nothing.
    void init(bool startHidden);
    bool isInitialized() const { return _isInitialized; }

    Q_INVOKABLE void showWindow();
    // Tasks yielding a boolean: whether launch at login is on, and what
    // turning it on or off reported.
    Q_INVOKABLE QCoro::QmlTask isAutostartEnabled();
    Q_INVOKABLE QCoro::QmlTask setAutostart(bool enabled);
    // Removes the tray icon, closes the window and ends the program.
    Q_INVOKABLE void exitApp();

    // What init() set up, for a look from outside (the tray host, tests).
    QSystemTrayIcon* trayIcon() const { return _trayIcon.get(); }
    QMenu* trayMenu() const { return _trayMenu.get(); }
    const LaunchAtLogin& launchAtLogin() const { return _launchAtLogin; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _applyWindowSettings();
    void _setUpTray();
    void _updateContextMenu();
    bool _isAutostartEnabled();
    bool _setAutostart(bool enabled);
    void _onTrayIconActivated(QSystemTrayIcon::ActivationReason reason);
    void _onTrayMenuItemClick(const QString& key);
    QAction* _addMenuItem(const char* key, const QString& label);
    void _releaseTray();

    bool _isInitialized = false;
    bool _startHidden = false;
    bool _closePrevented = false;
    QPointer<QQuickWindow> _window;
    LaunchAtLogin _launchAtLogin;
    std::unique_ptr<QMenu> _trayMenu;
    std::unique_ptr<QSystemTrayIcon> _trayIcon;
    QAction* _autostartAction = nullptr;
};
