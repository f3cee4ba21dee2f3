/*
 * Keeps a chain of registries through a file-level pointer. Each constructed AppCore becomes
 * current and remembers the one before it, and destruction restores that one only while the
 * destroyed instance is still current. Each accessor builds its object once, on first call, and
 * the three state objects record their names. Making the device or the transfer provider checks
 * whether the other exists, so the join happens once, when the second of the two is made.
 */
#include "providers/qml/app_core.h"

#include "providers/qml/qml_device_provider.h"
#include "providers/qml/qml_file_actions.h"
#include "providers/qml/qml_locale_provider.h"
#include "providers/qml/qml_network_doctor.h"
#include "providers/qml/qml_transfer_provider.h"
#include "providers/transfer_events.h"
#include "services/hands/video_capture_frame_source.h"

#include <QCoreApplication>
#include <QCoroQml>

using namespace Qt::Literals::StringLiterals;

namespace {

// The registry current() returns; null until one is made.
AppCore* currentCore = nullptr;

} // namespace

AppCore::AppCore(quint16 serverPort, QObject* parent)
    : QObject(parent)
    , _serverPort(serverPort)
    , _previous(currentCore) {
    currentCore = this;
    // Lets QML call then() on the tasks the singletons' actions return.
    QCoro::Qml::registerTypes();
}

AppCore::~AppCore() {
    // Destroying a registry that is no longer the newest leaves the current one unchanged.
    if (currentCore == this) {
        currentCore = _previous;
    }
}

AppCore& AppCore::current() {
    if (currentCore == nullptr) {
        // Sets itself as current; the application deletes it on exit.
        new AppCore(Protocol::kTransferPort, QCoreApplication::instance());
    }
    return *currentCore;
}

LocaleProvider& AppCore::locale() {
    return _qmlLocale();
}

DeviceProvider& AppCore::device() {
    return _qmlDevice();
}

TransferProvider& AppCore::transfer() {
    return _qmlTransfer();
}

std::shared_ptr<FrameSource> AppCore::cameraSource() {
    // Made lazily, so a source set before the first request means the webcam source is never
    // created.
    if (!_cameraSource) {
        _cameraSource = std::make_shared<VideoCaptureFrameSource>();
    }
    return _cameraSource;
}

void AppCore::setCameraSource(std::shared_ptr<FrameSource> source) {
    _cameraSource = std::move(source);
}

QmlLocaleProvider& AppCore::_qmlLocale() {
    if (!_locale) {
        _locale = std::unique_ptr<QmlLocaleProvider>(new QmlLocaleProvider());
        _created.append(u"LocaleProvider"_s);
    }
    return *_locale;
}

QmlDeviceProvider& AppCore::_qmlDevice() {
    if (!_device) {
        _device = std::unique_ptr<QmlDeviceProvider>(new QmlDeviceProvider(_serverPort));
        _created.append(u"DeviceProvider"_s);
        _joinWhenBothExist();
    }
    return *_device;
}

QmlTransferProvider& AppCore::_qmlTransfer() {
    if (!_transfer) {
        // The transfer provider is given the registry itself.
        _transfer = std::unique_ptr<QmlTransferProvider>(new QmlTransferProvider(*this));
        _created.append(u"TransferProvider"_s);
        _joinWhenBothExist();
    }
    return *_transfer;
}

QmlFileActions& AppCore::_qmlFileActions() {
    // Unlike the three state objects, not recorded in _created.
    if (!_fileActions) {
        _fileActions = std::unique_ptr<QmlFileActions>(new QmlFileActions(*this));
    }
    return *_fileActions;
}

QmlNetworkDoctor& AppCore::_qmlNetworkDoctor() {
    if (!_networkDoctor) {
        _networkDoctor = std::unique_ptr<QmlNetworkDoctor>(new QmlNetworkDoctor(*this));
    }
    return *_networkDoctor;
}

void AppCore::_joinWhenBothExist() {
    if (_device && _transfer) {
        // The device provider's nearby service is the source of the joined events.
        joinTransferEvents(_device->nearby(), *_transfer);
    }
}
