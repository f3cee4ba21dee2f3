/*
 * Joins discovery, the transfer server, the HTTP client and the direct-link service into one
 * service for the user interface. Sightings from discovery and from incoming requests are merged
 * into a registry keyed by device id, where _deviceOrder keeps the insertion order, and are
 * reported through onDeviceFound and onDeviceLost. The start and stop coroutines set the mode
 * flags _isAdvertising, _isActiveDiscovery and _isWarmDiscovery, and some of them check the flags
 * again after suspending. Outgoing batches run one at a time: sendFilesStream queues them, and
 * _runBatch announces the files and uploads them over one connection. Cancel and pause calls
 * change shared flags and wake the loop through _signalStateChange.
 */
#include "services/nearby_service.h"

#include "services/logger.h"
#include "services/network_info_service.h"
#include "services/tied_task.h"

#include <QCoroSignal>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <deque>
#include <exception>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kTag = u"NearbyService";

// An already finished coroutine, returned as the state-change wait once the service is gone.
QCoro::Task<> noWait() {
    co_return;
}
const QString kBlePrefix = u"ble-"_s;
// Address given to the local record when no LAN address is known; _airRecipients skips peers that
// have it.
const QString kNoAddress = u"0.0.0.0"_s;

QString boolText(bool value) {
    return value ? u"true"_s : u"false"_s;
}

// `device` with its four direct-link fields replaced (absent ones stay absent).
NearbyDevice withDirectFields(const NearbyDevice& device, std::optional<QString> address,
                              std::optional<QString> ssid, std::optional<QString> passphrase,
                              std::optional<QString> goIp) {
    return NearbyDevice(device.id(), device.name(), device.ip(), device.port(), device.deviceType(),
                        device.serviceId(), device.lastSeen(), device.connectionType(),
                        std::move(address), std::move(ssid), std::move(passphrase),
                        std::move(goIp));
}

// A present value wins even when it is empty. It is used for the device address, unlike the three
// fields merged with nonEmptyOr.
std::optional<QString> presentOr(const std::optional<QString>& incoming,
                                 const std::optional<QString>& stored) {
    return incoming ? incoming : stored;
}

std::optional<QString> nonEmptyOr(const std::optional<QString>& incoming,
                                  const std::optional<QString>& stored) {
    // An empty incoming string never clears a stored one: incoming "" with stored "Net" gives
    // "Net".
    return incoming && !incoming->isEmpty() ? incoming : stored;
}

// The incoming record's direct-link fields merged over the stored ones.
NearbyDevice withMergedDirectFields(const NearbyDevice& target, const NearbyDevice& incoming,
                                    const NearbyDevice& stored) {
    return withDirectFields(target,
                            presentOr(incoming.p2pDeviceAddress(), stored.p2pDeviceAddress()),
                            nonEmptyOr(incoming.p2pSsid(), stored.p2pSsid()),
                            nonEmptyOr(incoming.p2pPassphrase(), stored.p2pPassphrase()),
                            nonEmptyOr(incoming.p2pGoIp(), stored.p2pGoIp()));
}

// Whole seconds from `then` to `now` (an invalid `then` counts as long ago).
qint64 ageSeconds(const QDateTime& then, const QDateTime& now) {
    // Callers compare the result with <, so an invalid timestamp never counts as fresh.
    return then.isValid() ? then.secsTo(now) : std::numeric_limits<qint64>::max();
}

} // namespace

// _localId is the first eight characters of a new UUID, lower-cased, so it changes on every run;
// records that carry it are dropped as sightings of this device.
NearbyService::NearbyService(quint16 serverPort, QObject* parent)
    : QObject(parent)
    , _server(serverPort)
    , _localId(QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toLower()) {
    // Callbacks are wired in the constructor, so every later event from discovery or the server
    // reaches this service.
    _wireDiscovery();
    _wireServer();
}

NearbyService::~NearbyService() {
    // An upload still on its way stops now rather than when its peer gives up.
    if (_currentCancelToken) {
        _currentCancelToken->cancel();
    }
}

// ---------------------------------------------------------------------------
// Wiring

void NearbyService::_wireDiscovery() {
    _discovery.onDeviceFound = [this](const NearbyDevice& device) {
        // Discovery may report this device's own announcement; it is dropped before merging.
        if (device.id() == _localId) {
            return;
        }
        _mergeDiscoveredDevice(device);
    };
    _discovery.onDeviceLost = [this](const QString& id) {
        _handleDeviceLost(id);
    };
    _discovery.onAirGrab = [this](const AirGrabSession& offer) {
        _handleAirGrab(offer);
    };
    _discovery.onAirCancel = [this](const QString& token) {
        if (onAirCancel) {
            onAirCancel(token);
        }
    };
    _discovery.onAirClaim = [this](const QString& token, const NearbyDevice& claimer) {
        _handleAirClaim(token, claimer);
    };
}

void NearbyService::_wireServer() {
    // Every prepare request is accepted, because _handlePrepare returns true after notifying the
    // callbacks.
    _server.onPrepareRequest = [this](const QString& sessionId, const NearbyDevice& sender,
                                      const QList<FileTransfer>& files) {
        return _handlePrepare(sessionId, sender, files);
    };
    // The server's session id is dropped here and in the next three forwards; the outer callbacks
    // are keyed by file id only.
    _server.onUploadProgress = [this](const QString&, const QString& fileId, qint64 bytes,
                                      qint64 total, double speed) {
        if (onTransferProgress) {
            onTransferProgress(fileId, bytes, total, speed);
        }
    };
    _server.onUploadComplete = [this](const QString&, const QString& fileId,
                                      const QString& savedPath) {
        if (onTransferCompleted) {
            onTransferCompleted(fileId, savedPath);
        }
    };
    _server.onUploadError = [this](const QString&, const QString& fileId, const QString& error) {
        if (onTransferFailed) {
            onTransferFailed(fileId, error);
        }
    };
    _server.onUploadCancelled = [this](const QString&, const QString& fileId) {
        if (onTransferCancelled) {
            onTransferCancelled(fileId);
        }
    };
    _server.onPortalEvent = [this](const Json& message) {
        if (onPortalEvent) {
            onPortalEvent(message);
        }
    };
    _server.onAirGrab = [this](const AirGrabSession& offer) {
        _handleAirGrab(offer);
    };
    _server.onAirCancel = [this](const QString& token) {
        if (onAirCancel) {
            onAirCancel(token);
        }
    };
    _server.onAirClaim = [this](const QString& token, const NearbyDevice& claimer) {
        _handleAirClaim(token, claimer);
    };
    _server.activeAirGrab = [this]() -> std::optional<AirGrabSession> {
        // With no outer provider set, the server sees no active air-grab.
        return activeAirGrab ? activeAirGrab() : std::nullopt;
    };
}

QCoro::Task<bool> NearbyService::_handlePrepare(QString sessionId, NearbyDevice sender,
                                                QList<FileTransfer> files) {
    // Stores the sender, then reports a connection request, the batch (or each file when only
    // onIncomingTransfer is set) and a successful connection result, in that order. The parameters
    // are taken by value so that they outlive the caller's references while the coroutine runs.
    Logger::write(kTag, u"Incoming transfer request from "_s + sender.name() + u" ("_s +
                            QString::number(files.size()) + u" files)"_s);
    _storeDevice(sender.id(), sender);
    if (onConnectionRequest) {
        onConnectionRequest(sender.id(), sender.name());
    }
    if (onIncomingBatch) {
        onIncomingBatch(sessionId, sender, files);
    } else if (onIncomingTransfer) {
        for (const auto& file : files) {
            onIncomingTransfer(sender, file);
        }
    }
    if (onConnectionResult) {
        onConnectionResult(sender.id(), true);
    }
    co_return true;
}

void NearbyService::_handleAirGrab(const AirGrabSession& offer) {
    // An offer from this device itself is ignored; any other sender enters the registry before the
    // callback sees the offer.
    if (offer.sender().id() == _localId) {
        return;
    }
    _mergeDiscoveredDevice(offer.sender());
    if (onAirGrab) {
        onAirGrab(offer);
    }
}

void NearbyService::_handleAirClaim(const QString& token, const NearbyDevice& claimer) {
    // A claim from this device is dropped as well, and the claimer is merged before onAirClaim
    // runs.
    if (claimer.id() == _localId) {
        return;
    }
    _mergeDiscoveredDevice(claimer);
    if (onAirClaim) {
        onAirClaim(token, claimer);
    }
}

// ---------------------------------------------------------------------------
// Local record and modes

QCoro::Task<NearbyDevice> NearbyService::_ensureLocalDevice(QString displayName) {
    // The record is rebuilt on each call with the current address and the default port; callers
    // that bound another port overwrite it afterwards.
    const std::optional<QString> ip = co_await NetworkInfoService::getLocalIpAddress();
    NearbyDevice device(_localId, displayName, ip && !ip->isEmpty() ? *ip : kNoAddress,
                        NearbyDevice::kDefaultPort, u"linux"_s);
    _localDevice = device;
    co_return device;
}

QCoro::Task<bool> NearbyService::startAdvertising(QString displayName) {
    try {
        Logger::write(kTag, u"Starting advertising as "_s + displayName + u"..."_s);
        // Discovery stops and the registry empties before the server starts, so no device from the
        // previous mode stays listed while advertising.
        co_await _stopDiscoveryOnly();
        _clearDevices();

        co_await _directP2p.ensureLanWifiRouting(true);
        const NearbyDevice local = co_await _ensureLocalDevice(displayName);

        const std::optional<quint16> port = co_await _server.startServer(local);
        // No port means the listener could not be bound; the mode flags stay as _stopDiscoveryOnly
        // left them.
        if (!port) {
            Logger::write(kTag, u"Failed to start HTTP server"_s);
            co_return false;
        }
        _isAdvertising = true;
        _isActiveDiscovery = false;
        _isWarmDiscovery = false;
        // The copy carries the port actually bound, which is not the default when the preferred
        // port was taken.
        const NearbyDevice bound = local.copyWith({.port = int(*port)});
        _localDevice = bound;

        // Discovery starts with the bound record, so its announcements carry the real port. The
        // LAN and direct results are only logged: advertising counts as started once the server
        // runs.
        const bool lan = co_await _discovery.startDiscovery(bound, true, false);
        co_await _directP2p.startNsdAdvertising(bound.deviceType(), bound.id(), bound.name(),
                                                bound.port());
        const bool direct = co_await _directP2p.startWifiDirectAdvertising();

        Logger::write(kTag, u"Advertising active on "_s + bound.ip() + u':' +
                                QString::number(bound.port()) + u" (lan="_s + boolText(lan) +
                                u", direct="_s + boolText(direct) + u')');
        co_return true;
    } catch (const std::exception& e) {
        Logger::write(kTag, u"Advertising error: "_s + QString::fromUtf8(e.what()));
    }
    co_return false;
}

QCoro::Task<bool> NearbyService::startWarmDiscovery(QString displayName) {
    try {
        // Warm discovery never replaces advertising or active discovery, and it reports success
        // when either one is on.
        if (_isAdvertising || _isActiveDiscovery) {
            co_return true;
        }
        co_await _directP2p.ensureLanWifiRouting(true);
        const NearbyDevice local = co_await _ensureLocalDevice(displayName);
        // Another operation may have changed the mode while the record was built.
        if (_isAdvertising || _isActiveDiscovery) {
            co_return true;
        }
        _isWarmDiscovery = true;
        co_await _discovery.startDiscovery(local, false, true);
        co_await _directP2p.ensureLanWifiRouting(_localId);
        co_await _directP2p.startWifiDirectDiscovery(true);
        // The cleanup timer checks stale direct-link records while discovery runs; each call
        // replaces any earlier timer.
        _ensureP2pCleanupTimer();
        Logger::write(kTag, u"Warm discovery active for "_s + displayName);
        co_return true;
    } catch (const std::exception& e) {
        Logger::write(kTag, u"startWarmDiscovery error: "_s + QString::fromUtf8(e.what()));
    }
    co_return false;
}

QCoro::Task<bool> NearbyService::promoteToActiveDiscovery(QString displayName) {
    try {
        co_await _directP2p.ensureLanWifiRouting(true);
        const NearbyDevice local = co_await _ensureLocalDevice(displayName);
        // Active discovery takes over from advertising and also stops the server, through
        // stopAll(false).
        if (_isAdvertising) {
            co_await stopAll(false);
        }
        _isActiveDiscovery = true;
        _isWarmDiscovery = false;
        // A running discovery that has a socket is switched to active mode in place instead of
        // being restarted.
        if (!_discovery.isRunning() || !_discovery.hasSocket()) {
            co_await _discovery.startDiscovery(local, false, false);
        } else {
            _discovery.setLocalDevice(local);
            _discovery.setPassiveMode(false);
        }
        co_await _directP2p.ensureLanWifiRouting(_localId);
        co_await _directP2p.startWifiDirectDiscovery(false);
        _ensureP2pCleanupTimer();
        Logger::write(kTag, u"Active discovery running for "_s + displayName);
        co_return true;
    } catch (const std::exception& e) {
        Logger::write(kTag, u"promoteToActiveDiscovery error: "_s + QString::fromUtf8(e.what()));
    }
    co_return false;
}

QCoro::Task<> NearbyService::boostWarmDiscovery() {
    if (_isAdvertising) {
        co_return;
    }
    try {
        co_await _directP2p.ensureLanWifiRouting(true);
        // The cached address is dropped so that the read below sees the current network.
        NetworkInfoService::invalidateCache();
        if (_localDevice) {
            const std::optional<QString> ip = co_await NetworkInfoService::getLocalIpAddress();
            // The record may have gone while the address was read.
            if (_localDevice) {
                const NearbyDevice updated =
                    _localDevice->copyWith({.ip = ip && !ip->isEmpty() ? *ip : kNoAddress});
                _localDevice = updated;
                _discovery.setLocalDevice(updated);
            }
        }
        // Errors in this refresh are only logged as notes; the coroutine has no result.
        co_await _discovery.triggerBurst();
        co_await _directP2p.startWifiDirectDiscovery(false);
    } catch (const std::exception& e) {
        Logger::write(kTag, u"boostWarmDiscovery note: "_s + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> NearbyService::pauseWarmDiscovery() {
    // Only pure warm discovery is paused; in any other mode nothing is stopped.
    if (!_isWarmDiscovery || _isAdvertising || _isActiveDiscovery) {
        co_return;
    }
    _isWarmDiscovery = false;
    _cancelP2pCleanupTimer();
    co_await _discovery.stopDiscovery();
    co_await _directP2p.stopWifiDirectDiscovery();
    co_await _directP2p.stopWifiDirectAdvertising();
}

QCoro::Task<> NearbyService::refreshAdvertisingNetwork(QString displayName) {
    if (!_isAdvertising) {
        co_return;
    }
    try {
        co_await _directP2p.ensureLanWifiRouting(true);
        NetworkInfoService::invalidateCache();
        const std::optional<QString> ip = co_await NetworkInfoService::getLocalIpAddress();
        // The stored record is the base so that its bound port is kept; a fresh record with the
        // default port is built only when none exists.
        std::optional<NearbyDevice> base = _localDevice;
        if (!base) {
            base = co_await _ensureLocalDevice(displayName);
        }
        const NearbyDevice updated =
            base->copyWith({.ip = ip && !ip->isEmpty() ? *ip : kNoAddress});
        _localDevice = updated;
        // With no running discovery socket, discovery is restarted in advertising mode; otherwise
        // the record is swapped in and the interfaces are refreshed.
        if (!_discovery.isRunning() || !_discovery.hasSocket()) {
            co_await _discovery.startDiscovery(updated, true, false);
        } else {
            _discovery.setLocalDevice(updated);
            co_await _discovery.refreshInterfacesAndMulticast();
            co_await _discovery.triggerBurst();
        }
    } catch (const std::exception& e) {
        Logger::write(kTag, u"refreshAdvertisingNetwork note: "_s + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> NearbyService::_stopDiscoveryOnly() {
    // The advertising flag is left alone here; stopAll clears it separately.
    _isActiveDiscovery = false;
    _isWarmDiscovery = false;
    _cancelP2pCleanupTimer();
    co_await _discovery.stopDiscovery();
    co_await _directP2p.stopWifiDirectDiscovery();
    co_await _directP2p.stopWifiDirectAdvertising();
}

QCoro::Task<> NearbyService::stopAll(bool leaveDirectRouting) {
    try {
        _isAdvertising = false;
        co_await _stopDiscoveryOnly();
        co_await _server.stopServer();
        co_await _directP2p.stopWifiDirectDiscovery();
        co_await _directP2p.stopWifiDirectAdvertising();
        if (leaveDirectRouting) {
            co_await _directP2p.stopWifiDirectAdvertising();
            co_await _directP2p.ensureLanWifiRouting(false);
        }
        // The hotspot is reported as gone with nullopt.
        if (onDirectHotspotChanged) {
            onDirectHotspotChanged(std::nullopt);
        }
        _clearDevices();
        Logger::write(kTag, u"Stopped all services"_s);
    } catch (const std::exception& e) {
        // After an exception every mode flag is cleared anyway, so no mode stays reported after a
        // failed stop.
        _isAdvertising = false;
        _isActiveDiscovery = false;
        _isWarmDiscovery = false;
        Logger::write(kTag, u"stopAll error: "_s + QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------------------
// Connection check

QCoro::Task<bool> NearbyService::requestConnection(QString id) {
    // getDevice also matches by hex prefix, so the stored record's id can differ from `id`; the
    // result is still reported under the id the caller gave.
    const std::optional<NearbyDevice> found = getDevice(id);
    if (!found) {
        Logger::write(kTag, u"Unknown endpointId: "_s + id);
        co_return false;
    }
    const NearbyDevice stored = *found;
    bool connected = false;
    try {
        if (onConnectionRequest) {
            onConnectionRequest(stored.id(), stored.name());
        }
        co_await _directP2p.ensureLanWifiRouting(true);
        // Only a LAN record that is not a direct link is pinged; any other record is reported as
        // not connected without a ping.
        if (stored.hasLanIp() && !stored.isWifiDirect()) {
            const std::optional<NearbyDevice> answer =
                co_await whileAlive(this, _client.ping(stored.ip(), stored.port()));
            if (answer) {
                // The ping answer replaces the record, and the stored direct-link fields are
                // carried over onto it.
                const NearbyDevice fresh = withDirectFields(
                    answer->copyWith({.lastSeen = _now(), .connectionType = u"lan"_s}),
                    stored.p2pDeviceAddress(), stored.p2pSsid(), stored.p2pPassphrase(),
                    stored.p2pGoIp());
                _storeDevice(stored.id(), fresh);
                _fireFound(fresh);
                connected = true;
            }
        }
    } catch (const std::exception& e) {
        Logger::write(kTag, u"requestConnection error: "_s + QString::fromUtf8(e.what()));
        connected = false;
    }
    if (onConnectionResult) {
        onConnectionResult(id, connected);
    }
    co_return connected;
}

// ---------------------------------------------------------------------------
// Air hand-off

QCoro::Task<NearbyDevice> NearbyService::ensureAirDeviceReady(QString displayName) {
    NearbyDevice local = co_await _ensureLocalDevice(displayName);
    // A server that is already bound is reused; otherwise one is started, and if that fails the
    // record keeps the default port.
    if (const std::optional<quint16> bound = _server.port()) {
        local = local.copyWith({.port = int(*bound)});
    } else if (const std::optional<quint16> started = co_await _server.startServer(local)) {
        local = local.copyWith({.port = int(*started)});
    }
    _localDevice = local;
    if (!_discovery.isRunning() || !_discovery.hasSocket()) {
        // Discovery starts in advertising mode only when this service already advertises.
        co_await _discovery.startDiscovery(local, _isAdvertising, false);
    } else {
        _discovery.setLocalDevice(local);
    }
    co_return local;
}

QList<NearbyDevice> NearbyService::_airRecipients() const {
    QList<NearbyDevice> recipients;
    for (const NearbyDevice& peer : devices()) {
        // Only peers with a usable address, and never this device, receive the HTTP copies of air
        // messages.
        if (!peer.ip().isEmpty() && peer.ip() != kNoAddress && peer.id() != _localId) {
            recipients.append(peer);
        }
    }
    return recipients;
}

QCoro::Task<> NearbyService::broadcastAirGrab(AirGrabSession offer) {
    // The multicast goes out first and is awaited; the HTTP posts after it are started without
    // being awaited.
    co_await _discovery.broadcastAirGrab(offer);
    for (const NearbyDevice& peer : _airRecipients()) {
        // Best effort: the offer is repeated, nobody waits for the answers.
        startTied(this, _client.postAirGrab(peer, offer));
    }
}

QCoro::Task<> NearbyService::broadcastAirCancel(QString token) {
    co_await _discovery.broadcastAirCancel(token);
    for (const NearbyDevice& peer : _airRecipients()) {
        startTied(this, _client.postAirCancel(peer, token));
    }
}

QCoro::Task<> NearbyService::sendAirClaim(AirGrabSession offer) {
    // The offering device is stored first so that later lookups find it.
    _storeDevice(offer.sender().id(), offer.sender());
    std::optional<NearbyDevice> claimer = _localDevice;
    if (!claimer) {
        // With no local record yet, the claimer gets a placeholder name.
        claimer = co_await _ensureLocalDevice(u"Receiver"_s);
    }
    co_await _discovery.sendAirClaim(offer);
    co_await whileAlive(this, _client.postAirClaim(offer, *claimer));
}

QCoro::Task<> NearbyService::pushAirGrabToDevice(AirGrabSession offer, NearbyDevice peer) {
    // Peers without a LAN address are skipped, and so is this device.
    if (!peer.hasLanIp() || peer.id() == _localId) {
        co_return;
    }
    // The discovery message is sent without waiting; then the HTTP post is awaited.
    _discovery.sendAirGrabDirect(peer, offer);
    co_await whileAlive(this, _client.postAirGrab(peer, offer));
}

// ---------------------------------------------------------------------------
// Connection from a QR text

QCoro::Task<std::optional<NearbyDevice>> NearbyService::connectFromQrData(QString text) {
    const std::optional<ParsedQrPayload> parsed = DirectP2pService::parseQrPayload(text);
    if (!parsed) {
        co_return std::nullopt;
    }
    co_await _directP2p.ensureLanWifiRouting(true);

    const QStringList lanIps = parsed->allLanIps();
    // Each LAN address from the text is tried in order, and the first that answers wins. The
    // direct-link address is tried last, and only when it is not one of the LAN addresses.
    for (const QString& address : lanIps) {
        if (std::optional<NearbyDevice> peer =
                co_await _connectToQrAddress(*parsed, address, u"lan"_s)) {
            co_return peer;
        }
    }
    if (parsed->p2pIp && !parsed->p2pIp->isEmpty() && !lanIps.contains(*parsed->p2pIp)) {
        if (std::optional<NearbyDevice> peer =
                co_await _connectToQrAddress(*parsed, *parsed->p2pIp, u"wifi_direct"_s)) {
            co_return peer;
        }
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<NearbyDevice>>
NearbyService::_connectToQrAddress(ParsedQrPayload parsed, QString address,
                                   QString connectionType) {
    const std::optional<NearbyDevice> answer =
        co_await whileAlive(this, _client.pingWithRetry(address, parsed.port));
    if (!answer) {
        co_return std::nullopt;
    }
    // The text's hotspot fields, where it has them, over those of the answer.
    const NearbyDevice peer =
        withDirectFields(answer->copyWith({.lastSeen = _now(), .connectionType = connectionType}),
                         answer->p2pDeviceAddress(), presentOr(parsed.ssid, answer->p2pSsid()),
                         presentOr(parsed.pass, answer->p2pPassphrase()),
                         presentOr(parsed.p2pIp, answer->p2pGoIp()));
    // The peer goes into the registry and is also registered with discovery.
    addManualDevice(peer);
    co_return peer;
}

// ---------------------------------------------------------------------------
// Registry

QString NearbyService::_hexPrefix12(const QString& id) {
    // Reduces an id to twelve hex digits so that a BLE id can be matched to a LAN id. The ble-
    // prefix and dashes are dropped, letters are lowered, non-hex characters removed, and the rest
    // is cut or zero-padded to 12. Example: ble-AB:CD:EF gives abcdef000000. An id with no hex
    // digit gives an empty string, which callers treat as no match.
    if (id.isEmpty()) {
        return {};
    }
    QString rest = id.startsWith(kBlePrefix) ? id.mid(kBlePrefix.size()) : id;
    rest.remove(u'-');
    rest = rest.toLower();
    QString hex;
    for (const QChar c : std::as_const(rest)) {
        if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')) {
            hex.append(c);
        }
    }
    if (hex.isEmpty()) {
        return {};
    }
    return hex.left(12).leftJustified(12, u'0');
}

bool NearbyService::_isRealName(const QString& name) {
    // The two placeholder names, which a sighting may not use to replace a known name.
    return name != u"Unknown" && name != u"Kitewave Device";
}

void NearbyService::_mergeDiscoveredDevice(const NearbyDevice& sighting) {
    if (sighting.id().isEmpty() || sighting.id() == _localId) {
        return;
    }
    NearbyDevice incoming = sighting;
    const QString prefix = _hexPrefix12(incoming.id());

    // A BLE sighting whose prefix matches this device is this device. One whose prefix matches a
    // known non-BLE record takes that record's id, so both reports land on one entry.
    if (incoming.id().startsWith(kBlePrefix) && !prefix.isEmpty()) {
        if (prefix == _hexPrefix12(_localId)) {
            return;
        }
        for (const QString& key : std::as_const(_deviceOrder)) {
            if (!key.startsWith(kBlePrefix) && _hexPrefix12(key) == prefix) {
                incoming = incoming.copyWith({.id = key});
                break;
            }
        }
    }

    std::optional<NearbyDevice> fallback;
    // A non-BLE sighting replaces an earlier BLE-only entry with the same prefix. That entry is
    // removed and reported lost, and it serves as the base for merging when nothing is stored
    // under the new id.
    if (!incoming.id().startsWith(kBlePrefix) && !prefix.isEmpty()) {
        const QString bleKey = kBlePrefix + prefix;
        if (_devices.contains(bleKey)) {
            fallback = *_devices.constFind(bleKey);
            _removeDevice(bleKey);
            _fireLost(bleKey);
        }
    }

    const QDateTime now = _now();
    std::optional<NearbyDevice> existing;
    if (const auto it = _devices.constFind(incoming.id()); it != _devices.constEnd()) {
        existing = *it;
    } else {
        existing = fallback;
    }

    std::optional<NearbyDevice> merged;
    if (!existing) {
        merged = incoming.copyWith({.lastSeen = now});
    } else {
        const NearbyDevice& e = *existing;
        // A real incoming name wins. An incoming placeholder replaces only a stored "Unknown", so
        // a stored real name survives.
        const QString mergedName = _isRealName(incoming.name()) ? incoming.name()
                                   : e.name() == u"Unknown"     ? incoming.name()
                                                                : e.name();
        // A device type of "unknown" never overwrites a stored one.
        const QString mergedType =
            incoming.deviceType() == u"unknown" ? e.deviceType() : incoming.deviceType();
        // A LAN sighting with an address replaces the record. A direct-link sighting keeps a LAN
        // record seen less than kLanPreferredSeconds ago, and any other direct-link sighting
        // replaces the record. Anything else replaces it as it is. Direct-link fields are merged
        // in the first three cases only.
        if (incoming.connectionType() == u"lan" && incoming.hasLanIp()) {
            merged = withMergedDirectFields(incoming.copyWith({.name = mergedName,
                                                               .deviceType = mergedType,
                                                               .lastSeen = now,
                                                               .connectionType = u"lan"_s}),
                                            incoming, e);
        } else if (incoming.isWifiDirect() && e.connectionType() == u"lan" && e.hasLanIp() &&
                   ageSeconds(e.lastSeen(), now) < kLanPreferredSeconds) {
            // A fresh LAN record wins over a direct-link sighting: keep its address.
            const QString keptName = _isRealName(incoming.name()) ? incoming.name() : e.name();
            merged = withMergedDirectFields(
                e.copyWith({.id = incoming.id(), .name = keptName, .lastSeen = now}), incoming, e);
        } else if (incoming.isWifiDirect()) {
            merged = withMergedDirectFields(
                incoming.copyWith({.name = mergedName, .deviceType = mergedType, .lastSeen = now}),
                incoming, e);
        } else {
            merged = incoming.copyWith({.lastSeen = now});
        }
    }

    // Every merge ends in a found report, even when the record did not change.
    _storeDevice(merged->id(), *merged);
    _fireFound(*merged);
}

void NearbyService::_handleDeviceLost(const QString& id) {
    const auto it = _devices.constFind(id);
    if (it == _devices.constEnd()) {
        return;
    }
    const NearbyDevice record = *it;
    // A record with direct credentials seen within kLostDirectGraceSeconds is kept as a
    // direct-link entry without an IP and reported found again, not lost.
    if (record.hasDirectCredentials() &&
        ageSeconds(record.lastSeen(), _now()) < kLostDirectGraceSeconds) {
        const NearbyDevice direct =
            record.copyWith({.ip = QString(), .connectionType = u"wifi_direct"_s});
        _storeDevice(id, direct);
        _fireFound(direct);
        return;
    }
    _removeDevice(id);
    _fireLost(id);
}

void NearbyService::_ensureP2pCleanupTimer() {
    _cancelP2pCleanupTimer();
    // Parented to this service; each call replaces the previous timer, which runs every
    // kP2pCleanupPeriod.
    _p2pCleanupTimer = new QTimer(this);
    _p2pCleanupTimer->setInterval(kP2pCleanupPeriod);
    connect(_p2pCleanupTimer, &QTimer::timeout, this, [this] { _p2pCleanupTick(); });
    _p2pCleanupTimer->start();
}

void NearbyService::_cancelP2pCleanupTimer() {
    if (_p2pCleanupTimer) {
        _p2pCleanupTimer->stop();
        _p2pCleanupTimer->deleteLater();
        _p2pCleanupTimer = nullptr;
    }
}

bool NearbyService::isP2pCleanupTimerActive() const {
    return _p2pCleanupTimer && _p2pCleanupTimer->isActive();
}

QCoro::Task<> NearbyService::_p2pCleanupTick() {
    // Copies are iterated because each ping suspends the loop and the registry may change
    // meanwhile; updates after a ping go to the live registry.
    const QStringList keys = _deviceOrder;
    const QHash<QString, NearbyDevice> snapshot = _devices;
    for (const QString& key : keys) {
        const auto found = snapshot.constFind(key);
        if (found == snapshot.constEnd()) {
            continue;
        }
        const NearbyDevice record = *found;
        // Only direct-link records last seen more than kDirectStaleSeconds ago are checked.
        if (!record.isWifiDirect() ||
            ageSeconds(record.lastSeen(), _now()) <= kDirectStaleSeconds) {
            continue;
        }
        bool answered = false;
        if (record.hasLanIp()) {
            const QPointer<NearbyService> self(this);
            answered = (co_await whileAlive(
                            this, _client.ping(record.ip(), record.port(), kP2pPingTimeout)))
                           .has_value();
            // If the service was destroyed during the ping, the loop stops without touching any
            // member.
            if (!self) {
                co_return;
            }
        }
        // An answering record is refreshed only if it still exists. A record with no LAN address,
        // or one that did not answer, is removed and reported lost if it is still present.
        if (answered) {
            if (const auto it = _devices.constFind(key); it != _devices.constEnd()) {
                _storeDevice(key, it->copyWith({.lastSeen = _now()}));
            }
            continue;
        }
        if (_removeDevice(key)) {
            _fireLost(key);
        }
    }
}

std::optional<NearbyDevice> NearbyService::getDevice(const QString& id) const {
    if (const auto it = _devices.constFind(id); it != _devices.constEnd()) {
        return *it;
    }
    // Falls back to comparing hex prefixes with each key in insertion order, so the first matching
    // record is returned.
    const QString prefix = _hexPrefix12(id);
    if (prefix.isEmpty()) {
        return std::nullopt;
    }
    for (const QString& key : _deviceOrder) {
        if (_hexPrefix12(key) == prefix) {
            return *_devices.constFind(key);
        }
    }
    return std::nullopt;
}

void NearbyService::addManualDevice(const NearbyDevice& device) {
    _storeDevice(device.id(), device);
    _discovery.registerManualDevice(device);
}

QList<NearbyDevice> NearbyService::devices() const {
    QList<NearbyDevice> list;
    list.reserve(_deviceOrder.size());
    for (const QString& key : _deviceOrder) {
        // Relies on _deviceOrder listing exactly the keys of _devices; _storeDevice, _removeDevice
        // and _clearDevices keep the two in step.
        list.append(*_devices.constFind(key));
    }
    return list;
}

void NearbyService::_storeDevice(const QString& key, const NearbyDevice& device) {
    // A new key goes to the end of the order; an update keeps the key's position.
    if (!_devices.contains(key)) {
        _deviceOrder.append(key);
    }
    _devices.insert(key, device);
}

bool NearbyService::_removeDevice(const QString& key) {
    // Returns false when the key was absent, so callers report each loss only once.
    if (_devices.remove(key) == 0) {
        return false;
    }
    _deviceOrder.removeOne(key);
    return true;
}

void NearbyService::_clearDevices() {
    _devices.clear();
    _deviceOrder.clear();
}

void NearbyService::_fireFound(const NearbyDevice& device) {
    if (onDeviceFound) {
        onDeviceFound(device);
    }
}

void NearbyService::_fireLost(const QString& id) {
    if (onDeviceLost) {
        onDeviceLost(id);
    }
}

// ---------------------------------------------------------------------------
// Batch sending

QCoro::Task<> NearbyService::_waitForStateChange() {
    // Every waiter shares one event until the next signal. _signalStateChange completes it and
    // clears the field, so the next waiter gets a fresh one. A wake-up carries no reason, and
    // callers check their condition again in a loop.
    if (!_stateChange) {
        _stateChange = std::make_shared<OneShotEvent>();
    }
    co_await whileAlive(this, OneShotEvent::wait(_stateChange));
}

void NearbyService::_signalStateChange() {
    if (const std::shared_ptr<OneShotEvent> event = std::exchange(_stateChange, nullptr)) {
        event->complete();
    }
}

void NearbyService::_fireProgress(const QString& id, qint64 bytes, qint64 total, double speed) {
    if (onTransferProgress) {
        onTransferProgress(id, bytes, total, speed);
    }
}

void NearbyService::_fireCancelled(const QString& id) {
    if (onTransferCancelled) {
        onTransferCancelled(id);
    }
}

void NearbyService::_fireFailed(const QString& id, const QString& error, const QString& reason) {
    // The detail callback runs first, and only for a non-empty reason.
    if (!reason.isEmpty() && onTransferFailureDetail) {
        onTransferFailureDetail(id, reason);
    }
    if (onTransferFailed) {
        onTransferFailed(id, error);
    }
}

QString NearbyService::_nextSessionId(qint64 nowMs) {
    // Shared by every service of the process: no two batches of one run may
    // share an id, even when the clock stands still or steps back.
    static qint64 last = std::numeric_limits<qint64>::min();
    // Example: calls at 1000, 1000 and 999 ms give sess_1000, sess_1001 and sess_1002.
    last = nowMs > last ? nowMs : last + 1;
    return u"sess_"_s + QString::number(last);
}

// Runs both before a batch starts and after it ends, so cancel and pause requests made outside a
// batch never reach the next one.
void NearbyService::_resetBatchState() {
    _activeSessionId.reset();
    _activeBatchPeer.reset();
    _pendingFileIds.clear();
    _batchCancelled = false;
    _batchPaused = false;
    _cancelledFileIds.clear();
    _pausedFileIds.clear();
    _currentFileId.reset();
    _currentCancelToken.reset();
}

QCoro::Task<bool> NearbyService::sendFilesStream(QStringList files, NearbyDevice peer,
                                                 QList<FileTransfer> transfers) {
    // One batch at a time: a later one waits for the running one to end.
    while (_batchRunning) {
        co_await _waitForStateChange();
    }
    _batchRunning = true;
    std::exception_ptr escaped;
    bool result = false;
    try {
        result = co_await _runBatch(std::move(files), std::move(peer), std::move(transfers));
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        escaped = std::current_exception();
    }
    _resetBatchState();
    _batchRunning = false;
    _signalStateChange();
    if (escaped) {
        std::rethrow_exception(escaped);
    }
    co_return result;
}

QCoro::Task<bool> NearbyService::_runBatch(QStringList files, NearbyDevice peer,
                                           QList<FileTransfer> transfers) {
    // A batch may start before any mode has built a local record; a placeholder record is made
    // then.
    if (!_localDevice) {
        co_await _ensureLocalDevice(u"Sender"_s);
    }
    const NearbyDevice local = *_localDevice;
    const QString sessionId = _nextSessionId(_now().toMSecsSinceEpoch());

    _resetBatchState();
    _activeSessionId = sessionId;
    _activeBatchPeer = peer;
    for (const auto& transfer : transfers) {
        _pendingFileIds.append(transfer.id());
    }

    // One kept-alive connection carries the announcement and every upload of
    // the batch; an upload that fails or is cancelled drops it, and the next
    // request opens a new one.
    const auto connection = std::make_shared<HttpConnection>();
    const HttpTransferClient::Outcome announced = co_await whileAlive(
        this, _client.prepareTransfer(transfers, local, sessionId, peer, connection));
    const bool accepted = announced.ok;

    // Cancelled during the announcement: every file is reported cancelled and none is sent.
    if (_batchCancelled) {
        if (accepted) {
            // Not waited for: the batch ends now.
            startTied(this, _client.cancelTransfer(sessionId, peer));
        }
        for (const auto& transfer : transfers) {
            _fireCancelled(transfer.id());
        }
        co_return false;
    }
    // Declined or unreachable: each file fails with the reason from the announcement.
    if (!accepted) {
        Logger::write(kTag, u"Target declined or unreachable"_s);
        for (const auto& transfer : transfers) {
            _fireFailed(transfer.id(), u"Target device declined or unreachable"_s,
                        announced.reason);
        }
        co_return false;
    }

    // The queue holds indexes into transfers, in batch order; files holds the path for the same
    // index where it has one.
    std::deque<qsizetype> queue;
    for (qsizetype i = 0; i < transfers.size(); ++i) {
        queue.push_back(i);
    }
    bool result = true;

    // Cancelled ids already taken out of the queue: the queue is scanned
    // again only when a file was cancelled since.
    qsizetype cancelledSeen = 0;
    while (!queue.empty()) {
        // Example: two files cancelled while one uploads raise the set size from 0 to 2, so the
        // next pass removes both from the queue and records 2.
        if (_cancelledFileIds.size() != cancelledSeen) {
            for (auto it = queue.begin(); it != queue.end();) {
                const QString& id = transfers.at(*it).id();
                if (_cancelledFileIds.contains(id)) {
                    _pendingFileIds.removeOne(id);
                    it = queue.erase(it);
                } else {
                    ++it;
                }
            }
            cancelledSeen = _cancelledFileIds.size();
        }
        // The batch cancel is checked after the purge, so only files still queued are reported
        // cancelled here; files cancelled one by one were reported by cancelFileTransfer.
        if (_batchCancelled) {
            for (const qsizetype index : queue) {
                _fireCancelled(transfers.at(index).id());
            }
            co_return false;
        }
        if (queue.empty()) {
            break;
        }

        // The first queued file that is not paused is picked, so later files go ahead of a paused
        // one. When the whole batch or every queued file is paused, the loop waits for the next
        // state change and looks again.
        auto picked = queue.end();
        if (!_batchPaused) {
            picked = std::find_if(queue.begin(), queue.end(), [&](qsizetype index) {
                return !_pausedFileIds.contains(transfers.at(index).id());
            });
        }
        if (picked == queue.end()) {
            co_await _waitForStateChange();
            continue;
        }

        const qsizetype index = *picked;
        queue.erase(picked);
        const FileTransfer transfer = transfers.at(index);
        const QString id = transfer.id();
        // The path list wins where it has an entry for the index; otherwise the transfer's own
        // path is used, or an empty one.
        const QString path =
            index < files.size() ? files.at(index) : transfer.filePath().value_or(QString());
        // Kept in _currentCancelToken so that cancelActiveBatch, cancelFileTransfer and the
        // destructor can abort this upload.
        auto cancelHandle = std::make_shared<HttpCancelHandle>();
        _currentFileId = id;
        _currentCancelToken = cancelHandle;
        // Progress is reported at zero before any byte is sent.
        _fireProgress(id, 0, transfer.fileSize(), 0.0);

        // Named first: temporaries inside a co_await expression are fragile here.
        // The body is read while the socket takes it, which may go on after
        // this service is gone: then the upload counts as cancelled.
        const QPointer<NearbyService> self(this);
        HttpTransferClient::CancelledTest isCancelled = [self, id] {
            return !self || self->_batchCancelled || self->_cancelledFileIds.contains(id);
        };
        HttpTransferClient::PausedTest isPaused = [self, id] {
            if (!self) {
                return false;
            }
            if (self->_onPausedQuery) {
                self->_onPausedQuery(id);
            }
            return self->_batchPaused || self->_pausedFileIds.contains(id);
        };
        HttpTransferClient::ProgressReport report = [self, id](qint64 bytes, qint64 total,
                                                               double speed) {
            if (self) {
                self->_fireProgress(id, bytes, total, speed);
            }
        };
        // Once the service is gone, the client's wait returns at once instead of waiting on an
        // event nobody will signal.
        HttpTransferClient::StateChangeWait wait = [self]() {
            return self ? self->_waitForStateChange() : noWait();
        };
        const HttpTransferClient::Outcome upload = co_await whileAlive(
            this, _client.uploadFile(cancelHandle, path, transfer, std::move(isCancelled),
                                     std::move(isPaused), std::move(report), sessionId, peer,
                                     std::move(wait), connection));
        const bool sent = upload.ok;

        _currentFileId.reset();
        _currentCancelToken.reset();
        // Files mostly finish in batch order, so the id is near the front.
        _pendingFileIds.removeOne(id);

        // A sent file is reported with its local path, and the loop goes on.
        if (sent) {
            if (onTransferCompleted) {
                onTransferCompleted(id, path);
            }
            continue;
        }
        // A failed upload is sorted by the flags. A whole-batch cancel ends the batch with every
        // queued file cancelled. A cancel of this file alone lets the batch go on but makes it
        // return false. Anything else counts as a lost connection and fails this file and every
        // queued one.
        if (_batchCancelled) {
            _fireCancelled(id);
            for (const qsizetype rest : queue) {
                _fireCancelled(transfers.at(rest).id());
            }
            co_return false;
        }
        if (_cancelledFileIds.contains(id)) {
            _fireCancelled(id);
            result = false;
            continue;
        }
        _fireFailed(id, u"Connection lost during transfer"_s, upload.reason);
        for (const qsizetype rest : queue) {
            _fireFailed(transfers.at(rest).id(), u"Transfer cancelled after connection error"_s,
                        upload.reason);
        }
        co_return false;
    }
    co_return result;
}

QCoro::Task<> NearbyService::cancelActiveBatch() {
    // Pauses are lifted so that a loop waiting on a paused queue wakes and sees the cancel. The
    // running upload is aborted through its handle, and the peer is told only after the local
    // state has changed.
    _batchCancelled = true;
    _batchPaused = false;
    _pausedFileIds.clear();
    if (_currentCancelToken) {
        Logger::write(kTag, u"Batch cancelled by user"_s);
        _currentCancelToken->cancel();
    }
    _signalStateChange();
    if (_activeBatchPeer && _activeSessionId) {
        const QString sessionId = *_activeSessionId;
        const NearbyDevice peer = *_activeBatchPeer;
        co_await whileAlive(this, _client.cancelTransfer(sessionId, peer));
    }
}

void NearbyService::setBatchPaused(bool paused) {
    _batchPaused = paused;
    // Resuming the batch also clears every per-file pause.
    if (!paused) {
        _pausedFileIds.clear();
    }
    _signalStateChange();
}

QCoro::Task<> NearbyService::cancelFileTransfer(QString fileId) {
    _cancelledFileIds.insert(fileId);
    _pausedFileIds.remove(fileId);
    // Only the running upload is aborted here; a queued file is dropped by the loop's next purge.
    if (_currentFileId == fileId && _currentCancelToken) {
        Logger::write(kTag, u"File cancelled by user"_s);
        _currentCancelToken->cancel();
    }
    _signalStateChange();
    // Reported cancelled at once, before the peer is told.
    _fireCancelled(fileId);
    if (_activeBatchPeer && _activeSessionId) {
        const QString sessionId = *_activeSessionId;
        const NearbyDevice peer = *_activeBatchPeer;
        co_await whileAlive(this, _client.cancelTransfer(sessionId, peer, fileId));
    }
}

void NearbyService::setFilePaused(const QString& fileId, bool paused) {
    if (paused) {
        _pausedFileIds.insert(fileId);
    } else {
        // Resuming one file while the whole batch is paused turns the batch pause into per-file
        // pauses for every other pending, uncancelled file, so only this file goes on. Example:
        // with a, b and c pending and the batch paused, resuming b leaves a and c paused.
        if (_batchPaused) {
            _batchPaused = false;
            for (const auto& id : std::as_const(_pendingFileIds)) {
                if (id != fileId && !_cancelledFileIds.contains(id)) {
                    _pausedFileIds.insert(id);
                }
            }
        }
        _pausedFileIds.remove(fileId);
    }
    if (onTransferPaused) {
        onTransferPaused(fileId, paused);
    }
    // Every pause change wakes the batch loop so that it picks a file again.
    _signalStateChange();
}
