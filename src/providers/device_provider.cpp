/*
 * Keeps this device's name, addresses, mode, peers and last error for the screens, and runs the
 * air hand-off in both directions. The nearby service reports through the callbacks installed by
 * _wireNearby, while the public coroutines flip mode flags and await nearby-service calls; both
 * paths end in _notify, which compares a Snapshot of the fields with the previous one, emits only
 * the group signals whose values differ, then changed(). The display name is read on the first
 * event-loop turn, and every mode start and offer waits on that load first. The outgoing offer's
 * token is the shared guard: timers, repeats and pushes capture it and act only while it is still
 * the staged token.
 */
#include "providers/device_provider.h"

#include "config/preference_keys.h"
#include "services/logger.h"
#include "services/network_info_service.h"
#include "services/preferences_store.h"
#include "services/tied_task.h"

#include <QJsonDocument>
#include <QMetaObject>
#include <QRandomGenerator>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kTag = u"DeviceProvider";

// Set by _ensureNetworkReady when the refreshed addresses give no usable LAN address.
const QString kNoNetworkText =
    u"No Wi-Fi or hotspot connection found. Please connect both devices to the same Wi-Fi "
    u"network or enable a Personal Hotspot."_s;
const QString kDiscoveryFailedText = u"Failed to start discovery. Please try again."_s;
// Set when startAdvertising answers false; an exception gives a "Receiver failed: " text instead.
const QString kReceiverFailedText =
    u"Failed to start receiver service. Please check Wi-Fi and network permissions."_s;

// The JSON form of a record as the screens read it.
QVariantMap jsonMap(const Json& value) {
    // Goes through text: json::dump serializes the value and QJsonDocument parses it back, so a
    // value that is not a JSON object, or text that fails to parse, ends as an empty map.
    return QJsonDocument::fromJson(json::dump(value)).toVariant().toMap();
}

QString errorText(const std::exception& error) {
    // The exception text is read as UTF-8.
    return QString::fromUtf8(error.what());
}

} // namespace

DeviceProvider::DeviceProvider(quint16 serverPort, QObject* parent)
    : QObject(parent)
    , _nearby(serverPort)
    , _displayNameLoad(std::make_shared<OneShotEvent>()) {
    _wireNearby();
    // Baseline for the first _notify: the default Snapshot has an empty displayName while the
    // field starts as "User", so without this the first notice would report a name change that
    // never happened.
    _notified = _snapshot();
    // The saved name is read on the first turn of the event loop, so listeners
    // connected after construction see it arrive; mode starts wait for it.
    QMetaObject::invokeMethod(
        this, [this] { _loadDisplayName(); }, Qt::QueuedConnection);
    // Unforced read at start-up; the addresses arrive later through _notify.
    startTied(this, refreshNetworkStatus());
}

DeviceProvider::~DeviceProvider() {
    // Stops the air timers and drops both offers without broadcasting a cancel.
    _clearAllAirState();
}

DeviceProvider::Snapshot DeviceProvider::_snapshot() const {
    // Only the incoming offer's token is compared, so a repeat of the same offer with new details
    // does not emit airSessionsChanged.
    return {
        .displayName = _displayName,
        .isDisplayNameLoaded = _isDisplayNameLoaded,
        .localIp = _localIp,
        .localIps = _localIps,
        .isAdvertising = _isAdvertising,
        .isDiscovering = _isDiscovering,
        .isWarmDiscovering = _isWarmDiscovering,
        .errorMessage = _errorMessage,
        .peerCount = warmDiscoveredCount(),
        .outgoingAirToken = _outgoingAirToken,
        .incomingAirToken = _incomingAirSession
                                ? std::optional<QString>(_incomingAirSession->token())
                                : std::nullopt,
    };
}

void DeviceProvider::_notify() {
    const Snapshot now = _snapshot();
    // The new state becomes the baseline before any signal goes out, so a slot that re-enters
    // _notify compares against the current state and does not repeat the same signals.
    const Snapshot before = std::exchange(_notified, now);
    if (now.displayName != before.displayName ||
        now.isDisplayNameLoaded != before.isDisplayNameLoaded) {
        Q_EMIT displayNameChanged();
    }
    if (now.localIp != before.localIp || now.localIps != before.localIps) {
        Q_EMIT networkChanged();
    }
    if (now.isAdvertising != before.isAdvertising || now.isDiscovering != before.isDiscovering ||
        now.isWarmDiscovering != before.isWarmDiscovering) {
        Q_EMIT modeChanged();
    }
    if (now.errorMessage != before.errorMessage) {
        Q_EMIT errorMessageChanged();
    }
    if (now.peerCount != before.peerCount) {
        Q_EMIT warmDiscoveredCountChanged();
    }
    if (now.outgoingAirToken != before.outgoingAirToken ||
        now.incomingAirToken != before.incomingAirToken) {
        Q_EMIT airSessionsChanged();
    }
    // Emitted on every call, even when no group differed.
    Q_EMIT changed();
}

void DeviceProvider::_wireNearby() {
    _nearby.onDeviceFound = [this](const NearbyDevice& device) {
        _handleDeviceFound(device);
    };
    _nearby.onDeviceLost = [this](const QString& id) {
        // deviceLost only for an id that was stored, but _notify runs either way.
        if (_peers.remove(id)) {
            Q_EMIT deviceLost(id);
        }
        _notify();
    };
    // Only logged; no state changes here.
    _nearby.onConnectionRequest = [](const QString& id, const QString& name) {
        Logger::write(kTag, u"Handshake initiated with "_s + name + u" ("_s + id + u')');
    };
    _nearby.onConnectionResult = [this](const QString& id, bool connected) {
        Logger::write(kTag, u"Connection result: "_s + id + u" -> "_s +
                                (connected ? u"true"_s : u"false"_s));
        _notify();
    };
    _nearby.onDirectHotspotChanged = [this](const std::optional<DirectHotspotInfo>& info) {
        // Hotspot info is not part of the Snapshot, so a change shows only through changed().
        _hotspotInfo = info;
        _notify();
    };
    _nearby.onPortalEvent = [this](const Json& message) {
        Q_EMIT portalEvent(jsonMap(message));
    };
    _nearby.onAirGrab = [this](const AirGrabSession& offer) {
        _setIncomingAirSession(offer);
    };
    _nearby.onAirCancel = [this](const QString& token) {
        _handleAirCancel(token);
    };
    _nearby.onAirClaim = [this](const QString& token, const NearbyDevice& claimer) {
        _handleAirClaim(token, claimer);
    };
    // The nearby service asks through this getter, so it only ever sees the staged offer while it
    // has not expired.
    _nearby.activeAirGrab = [this] {
        return activeAirGrab();
    };
}

// ---------------------------------------------------------------------------
// Display name

void DeviceProvider::_loadDisplayName() {
    PreferencesStore& store = PreferencesStore::instance();
    const std::optional<QString> saved = store.getString(PreferenceKeys::displayName);
    // An empty saved name counts as none.
    if (saved && !saved->isEmpty()) {
        _displayName = *saved;
    } else {
        // bounded(999) yields 0 to 998, so a new name runs from "Device 0" to "Device 998"; it is
        // saved at once so later runs keep it.
        _displayName = u"Device "_s + QString::number(QRandomGenerator::global()->bounded(999));
        // A failed save is only logged; the name is still used for this run.
        if (!store.setString(PreferenceKeys::displayName, _displayName)) {
            Logger::write(kTag, u"Could not save the display name"_s);
        }
    }
    _isDisplayNameLoaded = true;
    // Completed after the name is set, so every waiter resumes with the loaded name.
    _displayNameLoad->complete();
    _notify();
}

QCoro::Task<> DeviceProvider::_waitForDisplayName() {
    co_await whileAlive(this, OneShotEvent::wait(_displayNameLoad));
}

QCoro::Task<> DeviceProvider::updateDisplayName(QString name) {
    // "  Ann " becomes "Ann". An all-space name is saved as empty, and the next load replaces an
    // empty saved name with a random one.
    _displayName = name.trimmed();
    if (!PreferencesStore::instance().setString(PreferenceKeys::displayName, _displayName)) {
        Logger::write(kTag, u"Could not save the display name"_s);
    }
    _notify();
    co_return;
}

QCoro::Task<> DeviceProvider::useDisplayNameForRun(QString name) {
    // After the load, which would otherwise put the saved name back.
    co_await _waitForDisplayName();
    // Not written to the preferences.
    _displayName = name.trimmed();
    _notify();
}

// ---------------------------------------------------------------------------
// Devices

std::optional<NearbyDevice> DeviceProvider::device(const QString& id) const {
    return _peers.device(id);
}

void DeviceProvider::_storeDevice(const NearbyDevice& device) {
    _peers.store(device);
    // Emitted for new and updated peers alike; callers run _notify afterwards.
    Q_EMIT deviceFound(device.id());
}

void DeviceProvider::_clearDevices() {
    // Each removed id gets its own deviceLost.
    for (const QString& id : _peers.clear()) {
        Q_EMIT deviceLost(id);
    }
}

void DeviceProvider::_handleDeviceFound(const NearbyDevice& device) {
    _storeDevice(device);
    _pushOfferToLateJoiner(device);
    _notify();
}

bool DeviceProvider::_hasLanPeer() const {
    for (const NearbyDevice& device : nearbyDevices()) {
        // A direct-link peer counts only when it is not a Wi-Fi Direct record.
        if (device.hasLanIp() && !device.isWifiDirect()) {
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Network and errors

bool DeviceProvider::hasLanIp() const {
    return _localIp && !_localIp->isEmpty() && *_localIp != u"0.0.0.0";
}

void DeviceProvider::_setError(const QString& message) {
    // Does not notify; each caller runs _notify itself.
    _errorMessage = message;
}

void DeviceProvider::clearError() {
    _errorMessage.reset();
    _notify();
}

void DeviceProvider::reportError(const QString& message) {
    if (message.isEmpty()) {
        _errorMessage.reset();
    } else {
        _setError(message);
    }
    _notify();
}

QCoro::Task<> DeviceProvider::refreshNetworkStatus(bool forceRefresh) {
    if (forceRefresh) {
        // Dropped before the forced read so the service cannot answer from stale data.
        NetworkInfoService::invalidateCache();
    }
    const QStringList addresses = co_await NetworkInfoService::getLocalIpAddresses(forceRefresh);
    _localIps = addresses;
    // The first address is the primary one; an empty list leaves none, so hasLanIp turns false.
    _localIp = addresses.isEmpty() ? std::nullopt : std::optional<QString>(addresses.first());
    // Any error, not only the no-network text, is cleared once an address appears.
    if (hasLanIp() && _errorMessage) {
        _errorMessage.reset();
    }
    _notify();
}

QCoro::Task<bool> DeviceProvider::_ensureNetworkReady() {
    // Cleared first so the refresh's notice drops an old message; on failure the new text is set
    // without a notice, which is why callers notify when this returns false.
    _errorMessage.reset();
    co_await refreshNetworkStatus(true);
    if (hasLanIp()) {
        co_return true;
    }
    _setError(kNoNetworkText);
    Logger::write(kTag, u"No LAN IP or active Wi-Fi radio found"_s);
    co_return false;
}

// ---------------------------------------------------------------------------
// Modes

QCoro::Task<> DeviceProvider::initWarmDiscovery() {
    // Waits so the background search announces the loaded name, not the "User" default.
    co_await _waitForDisplayName();
    co_await refreshNetworkStatus();
    // Background search starts only from idle and with an address; it is skipped while receiving
    // or actively searching.
    if (_isAdvertising || _isDiscovering || !hasAnyNetworkReady()) {
        co_return;
    }
    _isWarmDiscovering = true;
    co_await whileAlive(this, _nearby.startWarmDiscovery(_displayName));
    _notify();
}

QCoro::Task<> DeviceProvider::startActiveDiscovery() {
    co_await _waitForDisplayName();
    // A running search is only boosted; the network and permission steps are skipped.
    if (_isDiscovering) {
        co_await whileAlive(this, _nearby.boostWarmDiscovery());
        co_return;
    }
    _errorMessage.reset();
    const bool ready = co_await _ensureNetworkReady();
    if (!ready) {
        _notify();
        co_return;
    }
    // Permissions are asked only once the network is known to be usable.
    co_await whileAlive(this, _permissions.requestAllPermissions());
    if (_isAdvertising) {
        // Leaving receive mode stops what the nearby service runs and empties the peer list before
        // searching begins.
        co_await whileAlive(this, _nearby.stopAll(false));
        _clearDevices();
    }
    // Flags change and are announced before the promotion is awaited, so the screens show the
    // search at once; failure rolls them back below.
    _isDiscovering = true;
    _isAdvertising = false;
    _isWarmDiscovering = false;
    _errorMessage.reset();
    _notify();
    try {
        const bool started =
            co_await whileAlive(this, _nearby.promoteToActiveDiscovery(_displayName));
        if (!started) {
            _isDiscovering = false;
            _setError(kDiscoveryFailedText);
        }
        // Either way the local record has changed.
        _notify();
    } catch (const std::exception& error) {
        Logger::write(kTag, u"Discovery error: "_s + errorText(error));
        _isDiscovering = false;
        _setError(u"Discovery failed: "_s + errorText(error));
        _notify();
    }
}

QCoro::Task<> DeviceProvider::boostWarmDiscovery() {
    // Ignored while receiving.
    if (_isAdvertising) {
        co_return;
    }
    co_await _waitForDisplayName();
    co_await refreshNetworkStatus(true);
    if (!hasLanIp()) {
        co_return;
    }
    // Starts background search first when no search of either kind is running, then boosts it.
    if (!_isWarmDiscovering && !_isDiscovering) {
        _isWarmDiscovering = true;
        co_await whileAlive(this, _nearby.startWarmDiscovery(_displayName));
        _notify();
    }
    co_await whileAlive(this, _nearby.boostWarmDiscovery());
}

QCoro::Task<> DeviceProvider::toggleAdvertising() {
    if (_isAdvertising) {
        // Flag and hotspot are cleared and announced before the stop is awaited, so the screens
        // leave receive mode at once.
        _isAdvertising = false;
        _hotspotInfo.reset();
        _notify();
        co_await whileAlive(this, _nearby.stopAll(true));
        // The transfer server has stopped.
        _notify();
        // Started, not awaited, so this call ends when the stop is done; initWarmDiscovery itself
        // returns early without an address.
        startTied(this, initWarmDiscovery());
        co_return;
    }
    co_await _waitForDisplayName();
    _errorMessage.reset();
    const bool ready = co_await _ensureNetworkReady();
    if (!ready) {
        _notify();
        co_return;
    }
    // Mode flags switch and the peer list empties before the start, so stale peers never show in
    // receive mode.
    _isAdvertising = true;
    _isDiscovering = false;
    _isWarmDiscovering = false;
    _clearDevices();
    _notify();
    try {
        co_await whileAlive(this, _nearby.stopAll(false));
        const bool started = co_await whileAlive(this, _nearby.startAdvertising(_displayName));
        if (!started) {
            // Failure rolls back the flag and hotspot and sets the receiver error.
            _isAdvertising = false;
            _hotspotInfo.reset();
            _setError(kReceiverFailedText);
        }
        // Either way the local record and the transfer server have changed.
        _notify();
    } catch (const std::exception& error) {
        Logger::write(kTag, u"Advertising error: "_s + errorText(error));
        _isAdvertising = false;
        _hotspotInfo.reset();
        _setError(u"Receiver failed: "_s + errorText(error));
        _notify();
    }
}

QCoro::Task<> DeviceProvider::stopAll() {
    if (_outgoingAirToken) {
        // The token is read as the argument here, before _clearAllAirState resets it.
        startTied(this, _nearby.broadcastAirCancel(*_outgoingAirToken));
    }
    _clearAllAirState();
    co_await whileAlive(this, _nearby.stopAll(true));
    _isAdvertising = false;
    _isDiscovering = false;
    _isWarmDiscovering = false;
    _hotspotInfo.reset();
    _clearDevices();
    _errorMessage.reset();
    _notify();
    startTied(this, initWarmDiscovery());
}

QCoro::Task<> DeviceProvider::onAppLifecycleChanged(Qt::ApplicationState state) {
    // Only background search is paused on suspend; receive mode and active search keep running.
    if (state == Qt::ApplicationSuspended) {
        if (!_isAdvertising && !_isDiscovering) {
            _isWarmDiscovering = false;
            co_await whileAlive(this, _nearby.pauseWarmDiscovery());
            _notify();
        }
    } else if (state == Qt::ApplicationActive) {
        // On return the addresses are re-read (they may have changed while away) and the mode in
        // force is resumed.
        co_await refreshNetworkStatus(true);
        if (_isDiscovering) {
            co_await whileAlive(this, _nearby.boostWarmDiscovery());
        } else if (_isAdvertising) {
            co_await whileAlive(this, _nearby.refreshAdvertisingNetwork(_displayName));
        } else {
            co_await initWarmDiscovery();
        }
    }
}

// ---------------------------------------------------------------------------
// Connecting

QCoro::Task<bool> DeviceProvider::requestConnectionAndWait(QString id) {
    try {
        // Exceptions are logged and turned into false.
        co_return co_await whileAlive(this, _nearby.requestConnection(id));
    } catch (const std::exception& error) {
        Logger::write(kTag, u"requestConnectionAndWait error: "_s + errorText(error));
    }
    co_return false;
}

QCoro::Task<std::optional<NearbyDevice>> DeviceProvider::connectAndGetDevice(QString address) {
    // The direct-link helper's routing is ensured before the ping on the fixed transfer port.
    co_await whileAlive(this, _nearby.directP2p().ensureLanWifiRouting(true));
    const std::optional<NearbyDevice> answer =
        co_await whileAlive(this, _nearby.client().pingWithRetry(address, Protocol::kTransferPort));
    if (!answer) {
        co_return std::nullopt;
    }
    _storeDevice(*answer);
    // Stored in the peer list and also handed to the nearby service.
    _nearby.addManualDevice(*answer);
    _notify();
    co_return answer;
}

QCoro::Task<bool> DeviceProvider::connectByIp(QString address) {
    const std::optional<NearbyDevice> found = co_await connectAndGetDevice(address);
    // Only reports whether a device answered.
    co_return found.has_value();
}

QCoro::Task<std::optional<NearbyDevice>> DeviceProvider::connectFromQr(QString text) {
    const std::optional<NearbyDevice> peer =
        co_await whileAlive(this, _nearby.connectFromQrData(text));
    // Stored only when the text led to a device.
    if (peer) {
        _storeDevice(*peer);
        _notify();
    }
    co_return peer;
}

void DeviceProvider::dispose() {
    _clearAllAirState();
    // Drops every connection from this object's signals, so no screen hears of later changes.
    disconnect(this, nullptr, nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// Air hand-off: the offer this device stages

void DeviceProvider::_dropTimer(QTimer*& timer) {
    if (timer != nullptr) {
        timer->stop();
        // It may be the timer whose timeout is running right now.
        timer->deleteLater();
        timer = nullptr;
    }
}

void DeviceProvider::_clearOutgoingAirTimers() {
    _dropTimer(_airRebroadcastTimer);
    _dropTimer(_airExpiryTimer);
}

// Broadcasts nothing; stopAll sends the cancel itself before calling this.
void DeviceProvider::_clearAllAirState() {
    _clearOutgoingAirTimers();
    _dropTimer(_incomingAirTimer);
    _outgoingAirToken.reset();
    _outgoingAirSession.reset();
    _isPushingAirGrab = false;
    _incomingAirSession.reset();
}

std::optional<AirGrabSession> DeviceProvider::activeAirGrab() const {
    // A stored offer past its expiry is withheld even if the expiry timer has not fired yet.
    if (_outgoingAirSession && !_outgoingAirSession->isExpired(_now())) {
        return _outgoingAirSession;
    }
    return std::nullopt;
}

QCoro::Task<QString> DeviceProvider::stageAirGrab(int fileCount, QString previewName,
                                                  qint64 totalBytes) {
    // Withdraws any earlier offer first, broadcasting its cancel, so at most one offer is staged.
    co_await cancelAirGrab();
    co_await _waitForDisplayName();
    const NearbyDevice sender =
        co_await whileAlive(this, _nearby.ensureAirDeviceReady(_displayName));

    // Twelve characters of a brace-less UUID, the first hyphen included, e.g. "1a2b3c4d-5e6".
    const QString token = QUuid::createUuid().toString(QUuid::WithoutBraces).left(12).toLower();
    // Expires kAirLifetime (30000 ms) after staging, by the provider's clock.
    const AirGrabSession offer(token, sender, fileCount, previewName, totalBytes,
                               _now().addMSecs(kAirLifetime.count()));
    _outgoingAirToken = token;
    _outgoingAirSession = offer;
    _notify();

    co_await whileAlive(this, _nearby.broadcastAirGrab(offer));

    // One early repeat after 220 ms, sent only if this token is still staged.
    QTimer::singleShot(kAirFirstRepeat, this, [this, token] {
        if (_outgoingAirToken == token && _outgoingAirSession) {
            startTied(this, _nearby.broadcastAirGrab(*_outgoingAirSession));
        }
    });

    // Without a LAN peer, the offer goes to the first direct-link peer lacking a LAN address; one
    // peer only, as a push already running blocks others.
    if (!_hasLanPeer()) {
        for (const NearbyDevice& device : nearbyDevices()) {
            if (device.isWifiDirect() && !device.hasLanIp()) {
                startTied(this, _connectAndPushAirGrabToDirectPeer(offer, device));
                break;
            }
        }
    }

    // A newer offer may have been staged while this one went out.
    if (_outgoingAirToken != token) {
        // A newer offer staged during the awaits keeps its own timers; this call creates none.
        co_return token;
    }
    // Timers left by any earlier offer are dropped before new ones are made.
    _clearOutgoingAirTimers();
    _airRebroadcastTimer = new QTimer(this);
    _airRebroadcastTimer->setInterval(kAirRepeatPeriod);
    // Fires every 2000 ms, so up to about 15 repeats fit in the 30000 ms lifetime; each checks the
    // token and the expiry.
    connect(_airRebroadcastTimer, &QTimer::timeout, this, [this, token] {
        if (_outgoingAirToken == token && _outgoingAirSession &&
            !_outgoingAirSession->isExpired(_now())) {
            startTied(this, _nearby.broadcastAirGrab(*_outgoingAirSession));
        }
    });
    _airRebroadcastTimer->start();

    _airExpiryTimer = new QTimer(this);
    _airExpiryTimer->setSingleShot(true);
    _airExpiryTimer->setInterval(kAirLifetime);
    // At expiry the offer is cancelled, which broadcasts the cancel and drops both timers, this
    // one included.
    connect(_airExpiryTimer, &QTimer::timeout, this, [this, token] {
        if (_outgoingAirToken == token) {
            startTied(this, cancelAirGrab());
        }
    });
    _airExpiryTimer->start();
    co_return token;
}

QCoro::Task<> DeviceProvider::cancelAirGrab() {
    // The token is taken and cleared first, so timers and pushes that check it stop even while the
    // cancel is being sent.
    const std::optional<QString> token = std::exchange(_outgoingAirToken, std::nullopt);
    _clearOutgoingAirTimers();
    _outgoingAirSession.reset();
    _isPushingAirGrab = false;
    // A cancel is broadcast only when an offer was staged; the notice goes out either way.
    if (token) {
        co_await whileAlive(this, _nearby.broadcastAirCancel(*token));
    }
    _notify();
}

void DeviceProvider::_pushOfferToLateJoiner(const NearbyDevice& device) {
    const std::optional<AirGrabSession> offer = activeAirGrab();
    if (!offer) {
        return;
    }
    // A LAN peer gets the offer directly; a direct-link-only peer is connected to only when no LAN
    // peer exists.
    if (device.hasLanIp() && !device.isWifiDirect()) {
        startTied(this, _nearby.pushAirGrabToDevice(*offer, device));
    } else if (device.isWifiDirect() && !device.hasLanIp() && !_hasLanPeer()) {
        startTied(this, _connectAndPushAirGrabToDirectPeer(*offer, device));
    }
}

QCoro::Task<> DeviceProvider::_connectAndPushAirGrabToDirectPeer(AirGrabSession offer,
                                                                 NearbyDevice peer) {
    // One direct push at a time, and only for the offer still staged.
    if (_isPushingAirGrab || _outgoingAirToken != offer.token()) {
        co_return;
    }
    _isPushingAirGrab = true;
    const QString token = offer.token();
    try {
        const bool connected = co_await whileAlive(this, _nearby.requestConnection(peer.id()));
        // The token is checked after each await, since the offer may have been cancelled or
        // replaced meanwhile.
        if (!connected || _outgoingAirToken != token) {
            _isPushingAirGrab = false;
            co_return;
        }
        // The new link changes this device's addresses, so the sender record is rebuilt from fresh
        // data.
        NetworkInfoService::invalidateCache();
        const NearbyDevice sender =
            co_await whileAlive(this, _nearby.ensureAirDeviceReady(_displayName));
        const AirGrabSession restamped =
            _outgoingAirSession ? _outgoingAirSession->copyWith(sender) : offer.copyWith(sender);
        if (_outgoingAirToken != token) {
            _isPushingAirGrab = false;
            co_return;
        }
        _outgoingAirSession = restamped;
        // The nearby service's newer record of the peer is used when it has one.
        const NearbyDevice target = _nearby.getDevice(peer.id()).value_or(peer);
        co_await whileAlive(this, _nearby.pushAirGrabToDevice(restamped, target));
        // A single repeat after 250 ms while the same offer is staged.
        QTimer::singleShot(kDirectPushRepeat, this, [this, token, restamped, target] {
            if (_outgoingAirToken == token) {
                startTied(this, _nearby.pushAirGrabToDevice(restamped, target));
            }
        });
    } catch (const std::exception& error) {
        Logger::write(kTag, u"_connectAndPushAirGrabToDirectPeer error: "_s + errorText(error));
    }
    // Cleared on the normal path and after an exception; the early returns clear it themselves.
    _isPushingAirGrab = false;
}

void DeviceProvider::_handleAirClaim(const QString& token, const NearbyDevice& claimer) {
    // A claim for any other token is ignored.
    if (!_outgoingAirSession || _outgoingAirToken != token) {
        return;
    }
    // Nobody is told: those who heard the offer see it run out.
    _clearOutgoingAirTimers();
    _outgoingAirToken.reset();
    _outgoingAirSession.reset();
    // Stored before airGrabClaimed is emitted, so listeners can find the claimer among the peers.
    _storeDevice(claimer);
    _notify();
    Q_EMIT airGrabClaimed(claimer.id(), token);
}

// ---------------------------------------------------------------------------
// Air hand-off: offers heard from other devices

std::optional<AirGrabSession> DeviceProvider::activeIncomingAirSession() const {
    if (_incomingAirSession && !_incomingAirSession->isExpired(_now())) {
        return _incomingAirSession;
    }
    return std::nullopt;
}

QVariantMap DeviceProvider::activeIncomingAirSessionMap() const {
    const std::optional<AirGrabSession> offer = activeIncomingAirSession();
    // An empty map when no live offer exists.
    return offer ? jsonMap(offer->toJson()) : QVariantMap();
}

void DeviceProvider::_setIncomingAirSession(const AirGrabSession& offer) {
    // Offers this device already claimed are ignored, so repeats still on their way cannot bring
    // them back.
    if (_claimedAirToken == offer.token()) {
        return;
    }
    // A repeat of the current offer replaces its details and restarts the timer but sends no
    // notice.
    const bool repeat = _incomingAirSession && _incomingAirSession->token() == offer.token();
    _incomingAirSession = offer;

    _dropTimer(_incomingAirTimer);
    _incomingAirTimer = new QTimer(this);
    _incomingAirTimer->setSingleShot(true);
    // A peer may carry an expiry far away; a timer cannot wait longer than this.
    _incomingAirTimer->setInterval(std::min<std::chrono::milliseconds>(
        offer.remainingDuration(_now()) + kIncomingGrace,
        std::chrono::milliseconds(std::numeric_limits<int>::max())));
    connect(_incomingAirTimer, &QTimer::timeout, this, [this, token = offer.token()] {
        // Fires only if the same offer is still the current one.
        if (_incomingAirSession && _incomingAirSession->token() == token) {
            _incomingAirSession.reset();
            _dropTimer(_incomingAirTimer);
            _notify();
        }
    });
    _incomingAirTimer->start();

    if (!repeat) {
        _notify();
    }
}

void DeviceProvider::_handleAirCancel(const QString& token) {
    // A cancel for any other offer is ignored.
    if (!_incomingAirSession || _incomingAirSession->token() != token) {
        return;
    }
    _incomingAirSession.reset();
    _dropTimer(_incomingAirTimer);
    _notify();
}

QCoro::Task<bool> DeviceProvider::claimIncomingAirSession() {
    const std::optional<AirGrabSession> offer = activeIncomingAirSession();
    if (!offer) {
        co_return false;
    }
    // Recorded before the awaits, so repeats of this offer arriving meanwhile are ignored.
    _claimedAirToken = offer->token();
    NetworkInfoService::invalidateCache();
    co_await _waitForDisplayName();
    co_await whileAlive(this, _nearby.ensureAirDeviceReady(_displayName));
    co_await whileAlive(this, _nearby.sendAirClaim(*offer));
    // One repeated claim after 180 ms, sent from a copy whatever the state is by then.
    QTimer::singleShot(kClaimRepeat, this, [this, claimed = *offer] {
        startTied(this, _nearby.sendAirClaim(claimed));
    });
    // Dropped locally once the claim is sent.
    _incomingAirSession.reset();
    _dropTimer(_incomingAirTimer);
    _notify();
    co_return true;
}
