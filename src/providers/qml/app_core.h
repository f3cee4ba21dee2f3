#pragma once

#include "config/constants.h"

#include <QObject>
#include <QStringList>

#include <memory>

class DeviceProvider;
class FrameSource;
class LocaleProvider;
class TransferProvider;
class QmlDeviceProvider;
class QmlFileActions;
class QmlLocaleProvider;
class QmlNetworkDoctor;
class QmlTransferProvider;

// The one place that owns the three state objects of the desktop program, so
// that the C++ side (tray, renderer, tests) and the QML singletons share the
// same instances. Each is made on its first request (the QML singletons ask
// when first looked up); once the device and the transfer state both exist,
// the nearby service's transfer events are joined to the transfer state.
//
// The QML singletons ask current(): the registry made last that still exists
// (tests make fresh ones), else one made for the application and destroyed
// with it. Every QML engine that looked the singletons up must be destroyed
// before the registry that handed them out.
class AppCore : public QObject {
    Q_OBJECT

public:
    // `serverPort` is the port the transfer server tries first (tests pass 0).
    explicit AppCore(quint16 serverPort = Protocol::kTransferPort, QObject* parent = nullptr);
    ~AppCore() override;

    static AppCore& current();

    LocaleProvider& locale();
    DeviceProvider& device();
    TransferProvider& transfer();

    // The NetworkDoctor singleton (made on first request).
    QmlNetworkDoctor& networkDoctor() { return _qmlNetworkDoctor(); }

    // "LocaleProvider", "DeviceProvider", "TransferProvider" in the order they
    // were made.
    const QStringList& createdStates() const { return _created; }

    // Where the QR scanner's camera comes from: the machine's webcams unless
    // another source was set (tests and screenshots script one). A scanner
    // takes the source when it is first started.
    std::shared_ptr<FrameSource> cameraSource();
    void setCameraSource(std::shared_ptr<FrameSource> source);

private:
    friend class QmlLocaleProvider;
    friend class QmlDeviceProvider;
    friend class QmlTransferProvider;
    friend class QmlFileActions;
    friend class QmlNetworkDoctor;
    QmlLocaleProvider& _qmlLocale();
    QmlDeviceProvider& _qmlDevice();
    QmlTransferProvider& _qmlTransfer();
    // The screens' file actions (FileActions), made on first lookup.
    QmlFileActions& _qmlFileActions();
    // The network doctor (NetworkDoctor) over the device state's services,
    // made on first lookup.
    QmlNetworkDoctor& _qmlNetworkDoctor();
    // Joins the nearby service's transfer events to the transfer state once
    // both exist.
    void _joinWhenBothExist();

    quint16 _serverPort;
    std::shared_ptr<FrameSource> _cameraSource;
    AppCore* _previous = nullptr;
    QStringList _created;
    // Destroyed in reverse: transfer, device, language.
    std::unique_ptr<QmlLocaleProvider> _locale;
    std::unique_ptr<QmlDeviceProvider> _device;
    std::unique_ptr<QmlTransferProvider> _transfer;
    // Reads the transfer state: destroyed before it.
    std::unique_ptr<QmlFileActions> _fileActions;
    // Reads the device state's services: destroyed before it.
    std::unique_ptr<QmlNetworkDoctor> _networkDoctor;
};
