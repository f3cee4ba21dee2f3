/*
 * Binds DeviceProvider's coroutines to QML. Actions without a result are started with startTied on
 * this object and not awaited. Actions with a result hand their task back as a QmlTask, and the
 * two that yield an optional peer are wrapped so QML gets a peer map or undefined.
 * receiverQrPayload is rebuilt once at construction and again on every changed() signal.
 * airGrabClaimed is re-emitted with the claimer looked up in the peers model. The one instance
 * belongs to AppCore and reaches the engine through create().
 */
#include "providers/qml/qml_device_provider.h"

#include "providers/qml/app_core.h"
#include "services/direct_p2p_service.h"
#include "services/http_transfer_server.h"
#include "services/tied_task.h"

#include <QJSEngine>

using namespace Qt::Literals::StringLiterals;

namespace {

// Awaits the peer task. An empty optional becomes an invalid QVariant, which reaches QML as
// undefined, and a found peer becomes the peers model's role map.
QCoro::Task<QVariant> peerOrUndefined(QCoro::Task<std::optional<NearbyDevice>> task) {
    const std::optional<NearbyDevice> peer = co_await task;
    co_return peer ? QVariant(PeerListModel::recordMap(*peer)) : QVariant();
}

} // namespace

QmlDeviceProvider::QmlDeviceProvider(quint16 serverPort)
    : DeviceProvider(serverPort) {
    // Every step that may change the name, the addresses, the local record or
    // the server ends with changed().
    connect(this, &DeviceProvider::changed, this, &QmlDeviceProvider::_updateReceiverQrPayload);
    // Built once here because nothing guarantees a changed() before QML first reads the property.
    // The member starts empty, so any non-empty payload is announced.
    _updateReceiverQrPayload();
    // The claimer was stored among the peers just before the claim is told.
    connect(this, &DeviceProvider::airGrabClaimed, this,
            [this](const QString& claimerId, const QString& token) {
                // A claimer missing from the peers model still reaches QML as a map holding just
                // its id, so handlers can always read claimer.id.
                const std::optional<NearbyDevice> claimer = peers()->device(claimerId);
                Q_EMIT airGrabClaimedBy(claimer ? PeerListModel::recordMap(*claimer)
                                                : QVariantMap{{u"id"_s, claimerId}},
                                        token);
            });
}

void QmlDeviceProvider::_updateReceiverQrPayload() {
    // The id is passed only once a mode has made the local record, and the primary address only
    // while hasLanIp(). With no running server the port falls back to Protocol::kTransferPort.
    const std::optional<NearbyDevice>& local = nearby().localDevice();
    const QString payload = DirectP2pService::buildQrPayload(
        localIps(), local ? std::optional<QString>(local->id()) : std::nullopt, displayName(),
        hasLanIp() ? localIp() : std::nullopt,
        nearby().server().port().value_or(Protocol::kTransferPort));
    // The comparison keeps receiverQrPayloadChanged quiet on changed() signals that leave the text
    // the same.
    if (payload != _receiverQrPayload) {
        _receiverQrPayload = payload;
        Q_EMIT receiverQrPayloadChanged();
    }
}

QmlDeviceProvider* QmlDeviceProvider::create(QQmlEngine*, QJSEngine*) {
    QmlDeviceProvider* state = &AppCore::current()._qmlDevice();
    // CppOwnership stops the QML engine from deleting AppCore's member when it disposes of the
    // singleton.
    QJSEngine::setObjectOwnership(state, QJSEngine::CppOwnership);
    return state;
}

void QmlDeviceProvider::initWarmDiscovery() {
    // Started with startTied(this, ...) and not awaited, so the call returns at once. Like the
    // other void actions below, its outcome shows only through the properties and signals.
    startTied(this, DeviceProvider::initWarmDiscovery());
}

void QmlDeviceProvider::startActiveDiscovery() {
    startTied(this, DeviceProvider::startActiveDiscovery());
}

void QmlDeviceProvider::boostWarmDiscovery() {
    startTied(this, DeviceProvider::boostWarmDiscovery());
}

void QmlDeviceProvider::toggleAdvertising() {
    startTied(this, DeviceProvider::toggleAdvertising());
}

void QmlDeviceProvider::stopAll() {
    startTied(this, DeviceProvider::stopAll());
}

void QmlDeviceProvider::onAppLifecycleChanged(int state) {
    // The int from QML is cast straight to Qt::ApplicationState, so QML must pass one of the
    // Qt.Application* values.
    startTied(this,
              DeviceProvider::onAppLifecycleChanged(static_cast<Qt::ApplicationState>(state)));
}

void QmlDeviceProvider::refreshNetworkStatus(bool forceRefresh) {
    startTied(this, DeviceProvider::refreshNetworkStatus(forceRefresh));
}

void QmlDeviceProvider::updateDisplayName(const QString& name) {
    startTied(this, DeviceProvider::updateDisplayName(name));
}

void QmlDeviceProvider::cancelAirGrab() {
    startTied(this, DeviceProvider::cancelAirGrab());
}

QCoro::QmlTask QmlDeviceProvider::requestConnectionAndWait(const QString& id) {
    return DeviceProvider::requestConnectionAndWait(id);
}

QCoro::QmlTask QmlDeviceProvider::connectByIp(const QString& address) {
    return DeviceProvider::connectByIp(address);
}

QCoro::QmlTask QmlDeviceProvider::connectAndGetDevice(const QString& address) {
    // peerOrUndefined turns the optional NearbyDevice into a map or undefined. The bool and token
    // tasks around it pass their result through unchanged.
    return peerOrUndefined(DeviceProvider::connectAndGetDevice(address));
}

QCoro::QmlTask QmlDeviceProvider::connectFromQr(const QString& text) {
    return peerOrUndefined(DeviceProvider::connectFromQr(text));
}

QCoro::QmlTask QmlDeviceProvider::stageAirGrab(int fileCount, const QString& previewName,
                                               qint64 totalBytes) {
    return DeviceProvider::stageAirGrab(fileCount, previewName, totalBytes);
}

QCoro::QmlTask QmlDeviceProvider::claimIncomingAirSession() {
    return DeviceProvider::claimIncomingAirSession();
}
