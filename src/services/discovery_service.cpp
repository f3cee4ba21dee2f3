/*
 * Finds peers on the LAN with UDP datagrams on one shared port, plus a subnet sweep of probes.
 * `startDiscovery` bumps `_generation`, opens the socket, sends a burst and starts the announce,
 * cleanup and (for senders) sweep timers. Async steps capture the generation they began with and
 * stop once `stopDiscovery`, the destructor or a restart has moved it on. Incoming datagrams that
 * are not our own feed `_devices`, the heard statistics and the found, lost and air callbacks.
 * Socket errors, an OS close or repeated send failures drop the socket and schedule a rebind that
 * retries until a socket opens or the run is over. The cleanup timer pings silent peers and
 * removes those that stay quiet.
 */
#include "services/discovery_service.h"

#include "config/constants.h"
#include "services/logger.h"
#include "services/network_info_service.h"
#include "services/tied_task.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QScopedValueRollback>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto kTag = u"DiscoveryService";
const QHostAddress kMulticastGroup(u"224.0.0.167"_s);
// A TTL of 1 keeps discovery traffic on the local link; routers do not forward it.
constexpr int kTimeToLive = 1;
// One send happens at once; these are the delays of the three repeats after it.
constexpr std::chrono::milliseconds kBurstRepeats[] = {
    std::chrono::milliseconds(150), std::chrono::milliseconds(400), std::chrono::milliseconds(900)};
constexpr std::chrono::milliseconds kAnnouncePeriod{1500};
constexpr std::chrono::milliseconds kPassiveAnnouncePeriod{3500};
constexpr std::chrono::milliseconds kCleanupPeriod{4000};
constexpr std::chrono::milliseconds kSweepPeriod{8000};
constexpr std::chrono::milliseconds kPassiveSweepPeriod{20000};
constexpr std::chrono::milliseconds kInitialSweepDelay{350};
constexpr std::chrono::milliseconds kAnnounceRepeat{80};
constexpr std::chrono::milliseconds kRebindRetryDelay{2000};
constexpr std::chrono::milliseconds kStalePingTimeout{900};
// A peer silent for 9 s is pinged; one silent for 16 s with no answer is dropped.
constexpr qint64 kPingAfterSeconds = 9;
constexpr qint64 kRemoveAfterSeconds = 16;
// Upper bound on concurrent sweep probes.
constexpr int kSweepWorkers = 64;

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// One UDP socket on 0.0.0.0:53317 with SO_REUSEADDR, optionally SO_REUSEPORT
// (Qt's bind flags do not set it), time to live 1 and broadcast allowed.
int openBoundSocket(bool reusePort, QString* error) {
    // Non-blocking and close-on-exec, because the descriptor is handed to QUdpSocket afterwards.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *error = errnoText();
        return -1;
    }
    const int on = 1;
    const int ttl = kTimeToLive;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(DiscoveryService::kPort);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    // The chain stops at the first failing call, so errno, and the error text, belong to that
    // call.
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        (reusePort && ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0) ||
        ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
        ::setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0 ||
        ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        *error = errnoText();
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

DiscoveryService::DiscoveryService(QObject* parent)
    : QObject(parent) {}

DiscoveryService::~DiscoveryService() {
    _isRunning = false;
    // Advancing the generation makes any coroutine still pending treat its work as stale.
    ++_generation;
    if (_socket != nullptr) {
        // Handlers are disconnected before closing, so the close does not reach the stateChanged
        // handler and schedule a rebind during destruction.
        _socket->disconnect(this);
        _socket->close();
    }
}

// A sender accepts only packets whose role is "receiver"; a receiver, or a packet with no role, is
// always accepted.
bool DiscoveryService::shouldAcceptPacket(bool isReceiver, const std::optional<QString>& role) {
    if (isReceiver || !role) {
        return true;
    }
    return *role == u"receiver";
}

QString DiscoveryService::_burstType() const {
    // Receivers announce themselves; senders ask who is there.
    return _isReceiver ? u"ANNOUNCE"_s : u"DISCOVER"_s;
}

DiscoveryService::TimerPeriods DiscoveryService::timerPeriods() const {
    // A timer that is deleted or stopped is reported as none.
    const auto period = [](const QTimer* timer) -> std::optional<std::chrono::milliseconds> {
        if (timer == nullptr || !timer->isActive()) {
            return std::nullopt;
        }
        return timer->intervalAsDuration();
    };
    return {period(_announceTimer), period(_cleanupTimer), period(_sweepTimer)};
}

// ---------------------------------------------------------------------------
// Socket

QUdpSocket* DiscoveryService::_bindDiscoverySocket(QString* error) {
    // SO_REUSEPORT is tried first so other sockets can share the port; where that attempt fails,
    // one without it follows, and its error text replaces the first.
    int fd = openBoundSocket(true, error);
    if (fd < 0) {
        fd = openBoundSocket(false, error);
    }
    if (fd < 0) {
        return nullptr;
    }
    auto* socket = new QUdpSocket(this);
    // When the descriptor is not adopted, the socket is deleted and the descriptor closed here.
    if (!socket->setSocketDescriptor(fd, QAbstractSocket::BoundState)) {
        *error = socket->errorString();
        delete socket;
        ::close(fd);
        return nullptr;
    }
    return socket;
}

QCoro::Task<bool> DiscoveryService::_openAndAttachSocket(quint64 generation) {
    QString error;
    QUdpSocket* socket = _bindDiscoverySocket(&error);
    if (socket == nullptr) {
        Logger::write(kTag, u"Failed to bind discovery socket: "_s + error);
        co_return false;
    }
    // A socket opened for a superseded run is discarded.
    if (!_stillCurrent(generation)) {
        delete socket;
        co_return false;
    }
    _socket = socket;
    _sendFailureCount = 0;
    // Each handler captures its own socket and compares it with `_socket`, so events from a socket
    // already dropped do nothing.
    connect(socket, &QUdpSocket::readyRead, this, [this, socket] { _readDatagrams(socket); });
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket, generation] {
        if (_sending) {
            return; // a refused send: the sender counts it, the socket is fine
        }
        Logger::write(kTag, u"Socket error: "_s + socket->errorString());
        if (_socket == socket) {
            _dropSocket(socket);
            if (_stillCurrent(generation)) {
                _scheduleSocketRebind(generation);
            }
        }
    });
    connect(socket, &QAbstractSocket::stateChanged, this,
            [this, socket, generation](QAbstractSocket::SocketState state) {
                // Only the current socket going unconnected counts as an OS close. `_dropSocket`
                // disconnects before it closes, so its own close never lands here.
                if (state != QAbstractSocket::UnconnectedState || _socket != socket) {
                    return;
                }
                _dropSocket(socket);
                if (_stillCurrent(generation)) {
                    Logger::write(kTag, u"UDP socket closed by OS — scheduling self-heal rebind"_s);
                    _scheduleSocketRebind(generation);
                }
            });
    // The QPointer lets the join loop stop if the socket is dropped during the interface lookup.
    co_await _joinMulticastOnLanInterfaces(socket);
    co_return true;
}

void DiscoveryService::_dropSocket(QUdpSocket* socket) {
    if (_socket == socket) {
        _socket = nullptr;
    }
    // `deleteLater` rather than `delete`, since this can run inside one of the socket's own signal
    // handlers.
    socket->disconnect(this);
    socket->close();
    socket->deleteLater();
}

// The group is joined on every LAN interface; the default-interface join is only a fallback for
// when none succeeds. Failures are logged, not fatal.
QCoro::Task<> DiscoveryService::_joinMulticastOnLanInterfaces(QPointer<QUdpSocket> socket) {
    bool joined = false;
    const NetworkInfoService::InterfaceList interfaces =
        co_await NetworkInfoService::getLanInterfaces();
    for (const NetworkInfoService::Interface& entry : interfaces) {
        if (!socket) {
            co_return;
        }
        const QNetworkInterface iface = QNetworkInterface::interfaceFromName(entry.name);
        if (socket->joinMulticastGroup(kMulticastGroup, iface)) {
            joined = true;
        } else {
            Logger::write(kTag, u"Multicast join note on "_s + entry.name + u": " +
                                    socket->errorString());
        }
    }
    if (!joined && socket && !socket->joinMulticastGroup(kMulticastGroup)) {
        Logger::write(kTag, u"Default multicast join note: "_s + socket->errorString());
    }
}

void DiscoveryService::_scheduleSocketRebind(quint64 generation, std::chrono::milliseconds delay) {
    // A rebind already running will open the socket itself, so no second one is queued.
    if (!_stillCurrent(generation) || _rebindInProgress) {
        return;
    }
    // Replacing the timer keeps at most one rebind pending.
    delete _rebindTimer;
    _rebindTimer = new QTimer(this);
    _rebindTimer->setSingleShot(true);
    connect(_rebindTimer, &QTimer::timeout, this,
            [this, generation] { startTied(this, _rebind(generation)); });
    _rebindTimer->start(delay);
}

QCoro::Task<> DiscoveryService::_rebind(quint64 generation) {
    // Nothing to do if a socket appeared meanwhile.
    if (!_stillCurrent(generation) || _socket != nullptr || _rebindInProgress) {
        co_return;
    }
    _rebindInProgress = true;
    // The cache is cleared so addresses gained after a network change are seen.
    NetworkInfoService::invalidateCache();
    co_await _refreshLocalIps();
    const bool opened = co_await _openAndAttachSocket(generation);
    // Cleared before a retry is scheduled, because `_scheduleSocketRebind` refuses while the flag
    // is set.
    _rebindInProgress = false;
    if (opened && _stillCurrent(generation)) {
        Logger::write(kTag,
                      u"Self-healed UDP discovery socket on port "_s + QString::number(kPort));
        _scheduleInitialBurst();
        co_return;
    }
    if (_stillCurrent(generation)) {
        _scheduleSocketRebind(generation, kRebindRetryDelay);
    }
}

QCoro::Task<> DiscoveryService::_refreshLocalIps() {
    const QStringList addresses = co_await NetworkInfoService::getLocalIpAddresses();
    _localIps = QSet<QString>(addresses.begin(), addresses.end());
    // If the advertised ip is no longer one of ours, for example after moving from 192.168.1.x to
    // 10.0.0.x, the first current address takes its place.
    if (_localDevice && !addresses.isEmpty() && !_localIps.contains(_localDevice->ip())) {
        _localDevice = _localDevice->copyWith({.ip = addresses.first()});
    }
}

// ---------------------------------------------------------------------------
// Start, stop, modes

QCoro::Task<bool> DiscoveryService::startDiscovery(NearbyDevice localDevice, bool isReceiver,
                                                   bool passive) {
    _localDevice = std::move(localDevice);
    _isReceiver = isReceiver;
    _passive = passive;
    // Already running with a socket: the new modes are applied in place without reopening.
    if (_isRunning && _socket != nullptr) {
        co_await refreshInterfacesAndMulticast();
        _refreshTimers();
        co_await triggerBurst();
        co_return true;
    }
    // The new generation invalidates tasks still pending from the previous run.
    const quint64 generation = ++_generation;
    delete _rebindTimer;
    _rebindTimer = nullptr;
    _devices.clear();
    _isRunning = true;
    _sendFailureCount = 0;
    co_await _refreshLocalIps();
    if (!_stillCurrent(generation)) {
        co_return false;
    }
    // On failure the run stays marked running, with timers and a rebind scheduled, so discovery
    // keeps trying even though false is returned.
    if (!co_await _openAndAttachSocket(generation)) {
        _scheduleSocketRebind(generation);
        _refreshTimers();
        co_return false;
    }
    if (!_stillCurrent(generation)) {
        co_return false;
    }
    _scheduleInitialBurst();
    _refreshTimers();
    // Only senders sweep; the first sweep starts 350 ms after the start.
    if (!_isReceiver) {
        delete _initialSweepTimer;
        _initialSweepTimer = new QTimer(this);
        _initialSweepTimer->setSingleShot(true);
        connect(_initialSweepTimer, &QTimer::timeout, this, [this] {
            if (_isRunning && !_isReceiver) {
                startTied(this, _performSubnetSweep());
            }
        });
        _initialSweepTimer->start(kInitialSweepDelay);
    }
    Logger::write(kTag, u"Started (receiver="_s + (_isReceiver ? u"true" : u"false") +
                            u", passive=" + (_passive ? u"true" : u"false") + u") on port " +
                            QString::number(kPort) + u" for " + _localDevice->name());
    co_return true;
}

QCoro::Task<> DiscoveryService::stopDiscovery() {
    // The generation moves first so in-flight steps give up before the teardown below.
    ++_generation;
    _isRunning = false;
    _cancelBurstTimers();
    delete _rebindTimer;
    _rebindTimer = nullptr;
    delete _initialSweepTimer;
    _initialSweepTimer = nullptr;
    if (_socket != nullptr && _localDevice) {
        // `evenIfStopped` is needed because `_isRunning` is already false.
        co_await _sendBroadcastPayload(u"BYE"_s, Json::object(), true);
    }
    delete _announceTimer;
    _announceTimer = nullptr;
    delete _cleanupTimer;
    _cleanupTimer = nullptr;
    delete _sweepTimer;
    _sweepTimer = nullptr;
    if (_socket != nullptr) {
        _dropSocket(_socket);
    }
    _devices.clear();
    // The sweep's workers give up at their next step (each step is one short
    // probe); nothing of them is left running once discovery has stopped.
    if (_sweepInProgress && _sweepEnded) {
        co_await whileAlive(this, OneShotEvent::wait(_sweepEnded));
    }
    Logger::write(kTag, u"Stopped discovery"_s);
}

QCoro::Task<> DiscoveryService::triggerBurst() {
    if (!_isRunning || !_localDevice) {
        co_return;
    }
    // Without a socket, the refresh tries to reopen one; otherwise only the address list is
    // refreshed.
    if (_socket == nullptr) {
        co_await refreshInterfacesAndMulticast();
    } else {
        co_await _refreshLocalIps();
    }
    if (_socket != nullptr) {
        _scheduleInitialBurst();
        if (!_isReceiver) {
            startTied(this, _performSubnetSweep());
        }
    }
}

QCoro::Task<> DiscoveryService::refreshInterfacesAndMulticast() {
    if (!_isRunning) {
        co_return;
    }
    NetworkInfoService::invalidateCache();
    co_await _refreshLocalIps();
    if (_socket == nullptr) {
        // The current generation, so a socket opened here is treated like one from
        // `startDiscovery`.
        if (co_await _openAndAttachSocket(_generation)) {
            _scheduleInitialBurst();
        }
    } else {
        // Named first: converting `_socket` to the argument inside the
        // co_await leaked the callee's frame with GCC 12 (seen by ASan).
        const QPointer<QUdpSocket> socket = _socket;
        co_await _joinMulticastOnLanInterfaces(socket);
    }
}

void DiscoveryService::setPassiveMode(bool passive) {
    const bool wasPassive = _passive;
    _passive = passive;
    if (_isRunning) {
        _refreshTimers();
        // Leaving passive mode sends a burst at once rather than waiting for the slower timer.
        if (wasPassive && !passive) {
            startTied(this, triggerBurst());
        }
    }
}

void DiscoveryService::registerManualDevice(const NearbyDevice& device) {
    // Manual devices enter the same list, so cleanup pings them and may remove them like heard
    // peers.
    _storeDevice(device);
    if (onDeviceFound) {
        onDeviceFound(device);
    }
}

// ---------------------------------------------------------------------------
// Timers and bursts

void DiscoveryService::_cancelBurstTimers() {
    qDeleteAll(_burstTimers);
    _burstTimers.clear();
}

void DiscoveryService::_scheduleInitialBurst() {
    // Repeats of an earlier burst are cancelled so bursts never overlap. The type is captured now,
    // so a later mode change does not alter the pending repeats.
    _cancelBurstTimers();
    const QString type = _burstType();
    startTied(this, _sendBroadcastPayload(type));
    for (const std::chrono::milliseconds delay : kBurstRepeats) {
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this, type] {
            if (_isRunning) {
                startTied(this, _sendBroadcastPayload(type));
            }
        });
        timer->start(delay);
        _burstTimers.append(timer);
    }
}

void DiscoveryService::_refreshTimers() {
    // Recreating the timers restarts all periods from now; `_sweepTimer` is nulled because
    // receivers get none.
    delete _announceTimer;
    delete _cleanupTimer;
    delete _sweepTimer;
    _sweepTimer = nullptr;

    _announceTimer = new QTimer(this);
    connect(_announceTimer, &QTimer::timeout, this, [this] {
        if (_isRunning) {
            startTied(this, _sendBroadcastPayload(_burstType()));
        }
    });
    _announceTimer->start(_passive ? kPassiveAnnouncePeriod : kAnnouncePeriod);

    _cleanupTimer = new QTimer(this);
    connect(_cleanupTimer, &QTimer::timeout, this, [this] {
        if (_isRunning) {
            startTied(this, _cleanupStaleDevices());
        }
    });
    _cleanupTimer->start(kCleanupPeriod);

    if (!_isReceiver) {
        _sweepTimer = new QTimer(this);
        connect(_sweepTimer, &QTimer::timeout, this, [this] {
            // A passive sender sweeps only while it knows no device.
            if (!_isRunning || _isReceiver || (_passive && !_devices.isEmpty())) {
                return;
            }
            startTied(this, _performSubnetSweep());
        });
        _sweepTimer->start(_passive ? kPassiveSweepPeriod : kSweepPeriod);
    }
}

// ---------------------------------------------------------------------------
// Sending

QByteArray DiscoveryService::_buildPayload(const QString& type, const Json& extra) const {
    Json message = Json::object();
    message["protocol"] = json::utf8(Protocol::kName);
    message["type"] = json::utf8(type);
    // Other instances read this role in `shouldAcceptPacket`.
    message["role"] = _isReceiver ? "receiver" : "sender";
    message["device"] = _localDevice ? _localDevice->toJson() : Json::object();
    // Extra keys overwrite base fields of the same name.
    for (const auto& [key, value] : extra.items()) {
        message[key] = value;
    }
    return json::dump(message);
}

qint64 DiscoveryService::_transmitDatagram(const QByteArray& payload, const QHostAddress& to,
                                           quint16 port) {
    // QUdpSocket reports a failed send as an error event as well; while
    // sending, that event must not tear the socket down.
    const QScopedValueRollback sending(_sending, true);
    // When set, the `_transmit` hook replaces the socket send.
    if (_transmit) {
        return _transmit(payload, to, port);
    }
    return _socket != nullptr ? _socket->writeDatagram(payload, to, port) : -1;
}

QCoro::Task<> DiscoveryService::_sendBroadcastPayload(QString type, Json extra,
                                                      bool evenIfStopped) {
    if ((!_isRunning && !evenIfStopped) || !_localDevice) {
        co_return;
    }
    if (_socket == nullptr) {
        // Without a socket, a rebind is scheduled and nothing is sent.
        _scheduleSocketRebind(_generation);
        co_return;
    }
    try {
        const QStringList locals = co_await NetworkInfoService::getLocalIpAddresses();
        // With no local address nothing is sent, and no failure is counted.
        if (locals.isEmpty()) {
            co_return;
        }
        const QStringList destinations = co_await NetworkInfoService::getBroadcastAddresses();
        // Checked again because the socket may have been dropped during the awaits.
        if (_socket == nullptr) {
            co_return; // lost while the addresses were looked up
        }
        const QByteArray payload = _buildPayload(type, extra);
        int delivered = 0;
        for (const QString& destination : destinations) {
            const QHostAddress address(destination);
            if (address.isNull()) {
                continue;
            }
            if (_transmitDatagram(payload, address, kPort) > 0) {
                ++delivered;
            }
        }
        // An empty destination list or a goodbye send does not count as a failure.
        if (destinations.isEmpty() || evenIfStopped) {
            co_return;
        }
        if (delivered > 0) {
            _sendFailureCount = 0;
        } else if (++_sendFailureCount > 2 && _isRunning) {
            Logger::write(kTag, u"Repeated UDP send failures — rebinding discovery socket"_s);
            _dropSocket(_socket);
            _scheduleSocketRebind(_generation);
        }
    } catch (const std::exception& e) {
        Logger::write(kTag, u"Broadcast error: "_s + QString::fromUtf8(e.what()));
    }
}

void DiscoveryService::_sendDirect(const QHostAddress& address, quint16 port, const QString& type,
                                   const Json& extra) {
    if (_socket == nullptr || !_localDevice) {
        return;
    }
    const QPointer<QUdpSocket> socket = _socket;
    // Only real socket sends are logged; a failing `_transmit` hook stays silent.
    if (_transmitDatagram(_buildPayload(type, extra), address, port) < 0 && !_transmit) {
        Logger::write(kTag, u"Direct send error: "_s +
                                (socket ? socket->errorString() : u"socket closed"_s));
    }
}

// ---------------------------------------------------------------------------
// Receiving

void DiscoveryService::_readDatagrams(QUdpSocket* socket) {
    // Draining stops if handling a datagram replaced the socket.
    while (_socket == socket && socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        if (datagram.isValid()) {
            _handleIncomingDatagram(datagram.data(), datagram.senderAddress(),
                                    static_cast<quint16>(datagram.senderPort()));
        }
    }
}

void DiscoveryService::_storeDevice(const NearbyDevice& device) {
    for (NearbyDevice& known : _devices) {
        if (known.id() == device.id()) {
            known = device;
            return;
        }
    }
    _devices.append(device);
}

void DiscoveryService::_removeDevice(const QString& id) {
    _devices.removeIf([&id](const NearbyDevice& device) { return device.id() == id; });
}

void DiscoveryService::_handleIncomingDatagram(const QByteArray& payload,
                                               const QHostAddress& source, quint16 sourcePort) {
    try {
        // Malformed UTF-8 is replaced rather than rejected.
        const Json message = json::parse(QString::fromUtf8(payload).toUtf8());
        if (!message.is_object() || json::optString(message, "protocol") != Protocol::kName) {
            return;
        }
        const std::optional<QString> type = json::optString(message, "type");
        const std::optional<QString> role = json::optString(message, "role");
        const auto deviceIt = message.find("device");
        if (deviceIt == message.end() || !deviceIt->is_object()) {
            return;
        }
        const NearbyDevice advertised = NearbyDevice::fromJson(*deviceIt);
        QHostAddress sourceV4 = source;
        bool mapped = false;
        if (const quint32 v4 = source.toIPv4Address(&mapped); mapped) {
            sourceV4 = QHostAddress(v4);
        }
        const QString sourceIp = sourceV4.toString();
        if (_localDevice) {
            const bool advertisesLocalIp =
                isKnownIpv4(advertised.ip()) && _localIps.contains(advertised.ip());
            // Our own packets are recognised by id, by a source that is one of our addresses, or
            // by an advertised ip that is one of ours.
            if (advertised.id() == _localDevice->id() || _localIps.contains(sourceIp) ||
                advertisesLocalIp) {
                return;
            }
        }
        // The advertised address wins when `isKnownIpv4` accepts it; otherwise the packet's source
        // is used.
        const QString peerIp = isKnownIpv4(advertised.ip()) ? advertised.ip() : sourceIp;
        const QDateTime now = _now();
        // Heard statistics count every non-own packet of any type, before the type is looked at.
        ++_heard.count;
        _heard.last = now;
        _heard.lastIp = sourceIp;
        _heard.lastName = advertised.name();
        _heardIps.insert(sourceIp);
        _heardIps.insert(peerIp);
        _heardIds.insert(advertised.id());
        const NearbyDevice peer =
            advertised.copyWith({.ip = peerIp, .lastSeen = now, .connectionType = u"lan"_s});

        if (type == u"AIR_GRAB") {
            const auto airIt = message.find("air");
            if (airIt == message.end() || !airIt->is_object()) {
                return;
            }
            const AirGrabSession read = AirGrabSession::fromJson(*airIt);
            // Here the address written in the offer wins over the source.
            const QString senderIp = isKnownIpv4(read.sender().ip()) ? read.sender().ip() : peerIp;
            const auto ttl =
                json::optTruncated(message, "ttlMs", std::numeric_limits<qint64>::min(),
                                   std::numeric_limits<qint64>::max());
            // The offer is restamped with the chosen sender address, its ttl and the current time;
            // an offer already expired is dropped.
            const AirGrabSession offer = read.received(senderIp, ttl, now);
            if (!offer.isExpired(now) && onAirGrab) {
                onAirGrab(offer);
            }
            return;
        }
        if (type == u"AIR_CANCEL") {
            const QString token = json::optString(message, "token").value_or(QString());
            if (!token.isEmpty() && onAirCancel) {
                onAirCancel(token);
            }
            return;
        }
        if (type == u"AIR_CLAIM") {
            const QString token = json::optString(message, "token").value_or(QString());
            if (!token.isEmpty()) {
                _storeDevice(peer);
                if (onDeviceFound) {
                    onDeviceFound(peer);
                }
                if (onAirClaim) {
                    onAirClaim(token, peer);
                }
            }
            return;
        }
        // A receiver answers a DISCOVER directly on the shared port, also on the source port when
        // that differs, and once more 80 ms later in case the first answer is lost. It then falls
        // through.
        if (type == u"DISCOVER" && _isReceiver && _localDevice) {
            _sendDirect(sourceV4, kPort, u"ANNOUNCE"_s);
            if (sourcePort != kPort) {
                _sendDirect(sourceV4, sourcePort, u"ANNOUNCE"_s);
            }
            QTimer::singleShot(kAnnounceRepeat, this, [this, sourceV4] {
                if (_isRunning && _isReceiver) {
                    _sendDirect(sourceV4, kPort, u"ANNOUNCE"_s);
                }
            });
        }
        // Past this point only senders continue, so receivers never store peers from datagrams; a
        // sender drops packets from other senders here.
        if (!shouldAcceptPacket(_isReceiver, role) || _isReceiver) {
            return;
        }
        if (type == u"ANNOUNCE" || type == u"DISCOVER") {
            _storeDevice(peer);
            if (onDeviceFound) {
                onDeviceFound(peer);
            }
        } else if (type == u"BYE") {
            // A goodbye reports the device lost even when it was never stored.
            _removeDevice(peer.id());
            if (onDeviceLost) {
                onDeviceLost(peer.id());
            }
        }
    } catch (const std::exception&) {
        // A malformed or foreign datagram is dropped without a trace.
    }
}

// ---------------------------------------------------------------------------
// Stale peers

QCoro::Task<> DiscoveryService::_cleanupStaleDevices() {
    // Overlapping runs are skipped; each run works on a snapshot because `_devices` changes during
    // the pings.
    if (_cleanupInProgress) {
        co_return;
    }
    _cleanupInProgress = true;
    const quint64 generation = _generation;
    const QList<NearbyDevice> snapshot = _devices;
    const QDateTime now = _now();
    for (const NearbyDevice& device : snapshot) {
        const qint64 silentSeconds = device.lastSeen().secsTo(now);
        if (silentSeconds < kPingAfterSeconds) {
            continue;
        }
        // Only peers with a LAN address are pinged; others just age out.
        if (device.hasLanIp()) {
            const std::optional<NearbyDevice> answer = co_await whileAlive(
                this, _transferClient.ping(device.ip(), device.port(), kStalePingTimeout));
            if (generation != _generation) {
                break; // stopped or restarted meanwhile
            }
            if (answer) {
                // Stored direct-link details are kept, and the fresh answer only fills the gaps.
                const auto either = [](const std::optional<QString>& stored,
                                       const std::optional<QString>& fresh) {
                    return stored ? stored : fresh;
                };
                const NearbyDevice refreshed(
                    answer->id(), answer->name(), answer->ip(), answer->port(),
                    answer->deviceType(), answer->serviceId(), _now(), u"lan"_s,
                    either(device.p2pDeviceAddress(), answer->p2pDeviceAddress()),
                    either(device.p2pSsid(), answer->p2pSsid()),
                    either(device.p2pPassphrase(), answer->p2pPassphrase()),
                    either(device.p2pGoIp(), answer->p2pGoIp()));
                // In place of the entry it refreshes, even when the address
                // now answers with another id.
                const auto entry = std::find_if(
                    _devices.begin(), _devices.end(),
                    [&device](const NearbyDevice& known) { return known.id() == device.id(); });
                if (entry != _devices.end()) {
                    *entry = refreshed;
                } else {
                    _devices.append(refreshed);
                }
                continue;
            }
        }
        // A peer that did not answer is removed only after 16 s of silence; between 9 and 16 s it
        // stays.
        if (silentSeconds >= kRemoveAfterSeconds) {
            _removeDevice(device.id());
            if (onDeviceLost) {
                onDeviceLost(device.id());
            }
        }
    }
    _cleanupInProgress = false;
}

// ---------------------------------------------------------------------------
// Subnet sweep

QList<int> DiscoveryService::_buildPrioritizedOctets(int own) {
    // Each octet from 1 to 254 appears once, and `own` never does. For own 10: 11, 9, 12, 8, and
    // so on up to 35 (values below 1 are skipped), then whatever of 1..40 and 100..160 is left,
    // then the rest.
    QList<int> order;
    std::array<bool, 256> listed{};
    const auto add = [&](int value) {
        if (value >= 1 && value <= 254 && value != own && !listed[static_cast<size_t>(value)]) {
            listed[static_cast<size_t>(value)] = true;
            order.append(value);
        }
    };
    // An unknown own octet (-1) skips the neighbourhood part.
    if (own >= 1 && own <= 254) {
        for (int i = 1; i <= 25; ++i) {
            add(own + i);
            add(own - i);
        }
    }
    for (int v = 1; v <= 40; ++v) {
        add(v);
    }
    for (int v = 100; v <= 160; ++v) {
        add(v);
    }
    for (int v = 1; v <= 254; ++v) {
        add(v);
    }
    return order;
}

QCoro::Task<> DiscoveryService::_performSubnetSweep() {
    if (_sweepInProgress || !_localDevice || !_isRunning) {
        co_return;
    }
    _sweepInProgress = true;
    // `stopDiscovery` waits on this event until the sweep has finished.
    _sweepEnded = std::make_shared<OneShotEvent>();
    _sweepAnswers.clear();
    QElapsedTimer clock;
    clock.start();
    // The workers share this cursor, so each takes the next unprobed index and every target is
    // probed once.
    auto cursor = std::make_shared<int>(0);
    int targetCount = 0;
    try {
        const QStringList locals = co_await NetworkInfoService::getLocalIpAddresses();
        auto targets = std::make_shared<QStringList>();
        QSet<QString> prefixes;
        for (const QString& address : locals) {
            const QStringList parts = address.split(u'.');
            if (parts.size() != 4) {
                continue;
            }
            // One /24 prefix per local IPv4 address; repeated prefixes and addresses that are not
            // four dotted parts are skipped.
            const QString prefix = parts.mid(0, 3).join(u'.') + u'.';
            if (prefixes.contains(prefix)) {
                continue;
            }
            prefixes.insert(prefix);
            bool ok = false;
            const int own = parts[3].toInt(&ok);
            const QList<int> octets = _buildPrioritizedOctets(ok ? own : -1);
            for (const int octet : octets) {
                targets->append(prefix + QString::number(octet));
            }
        }
        targetCount = static_cast<int>(targets->size());
        if (!targets->isEmpty()) {
            std::vector<QCoro::Task<>> workers;
            const int count = std::min<int>(kSweepWorkers, static_cast<int>(targets->size()));
            for (int i = 0; i < count; ++i) {
                workers.push_back(_sweepWorker(targets, cursor));
            }
            for (auto& worker : workers) {
                co_await worker;
            }
        }
    } catch (const std::exception& e) {
        Logger::write(kTag, u"Subnet sweep error: "_s + QString::fromUtf8(e.what()));
    }
    _sweepInProgress = false;
    _lastSweep = SweepResult{_now(), std::chrono::milliseconds(clock.elapsed()),
                             std::min(*cursor, targetCount), std::exchange(_sweepAnswers, {})};
    if (const std::shared_ptr<OneShotEvent> ended = std::exchange(_sweepEnded, nullptr)) {
        ended->complete();
    }
    if (onSweepFinished) {
        onSweepFinished(std::chrono::milliseconds(clock.elapsed()));
    }
}

QCoro::Task<> DiscoveryService::_sweepWorker(std::shared_ptr<QStringList> targets,
                                             std::shared_ptr<int> cursor) {
    const quint64 generation = _generation;
    // A worker stops when the generation changes or the socket is gone.
    while (_stillCurrent(generation) && _socket != nullptr) {
        const int index = (*cursor)++;
        if (index >= targets->size()) {
            break;
        }
        const std::optional<NearbyDevice> answer =
            co_await whileAlive(this, _transferClient.fastProbe(targets->at(index)));
        // Answers from our own device are skipped.
        if (!answer || !_stillCurrent(generation) || !_localDevice ||
            answer->id() == _localDevice->id()) {
            continue;
        }
        const NearbyDevice peer =
            answer->copyWith({.lastSeen = _now(), .connectionType = u"lan"_s});
        _noteSweepAnswer(peer);
        _storeDevice(peer);
        if (onDeviceFound) {
            onDeviceFound(peer);
        }
        Logger::write(kTag, u"Discovered via fast sweep: "_s + peer.name() + u" at " + peer.ip());
    }
}

void DiscoveryService::_noteSweepAnswer(const NearbyDevice& peer) {
    // One entry per ip; `heardByDatagram` is left false here and filled in by `lastSweep`.
    const auto known = std::find_if(_sweepAnswers.begin(), _sweepAnswers.end(),
                                    [&peer](const SweepAnswer& a) { return a.ip == peer.ip(); });
    if (known == _sweepAnswers.end()) {
        _sweepAnswers.append({peer.ip(), peer.name(), peer.id(), false});
    }
}

std::optional<DiscoveryService::SweepResult> DiscoveryService::lastSweep() const {
    std::optional<SweepResult> result = _lastSweep;
    if (result) {
        for (SweepAnswer& answer : result->answered) {
            // Worked out at read time, so datagrams heard after the sweep still count.
            answer.heardByDatagram = _heardIps.contains(answer.ip) || _heardIds.contains(answer.id);
        }
    }
    return result;
}

// ---------------------------------------------------------------------------
// Air messages

QCoro::Task<> DiscoveryService::broadcastAirGrab(AirGrabSession offer) {
    Json extra = Json::object();
    extra["air"] = offer.toJson();
    // The receiver turns this remaining time back into an expiry of its own.
    extra["ttlMs"] = static_cast<qint64>(offer.remainingDuration().count());
    const QList<NearbyDevice> peers = _devices;
    // Known LAN peers get the offer directly, and the broadcast after the loop reaches peers not
    // yet known.
    for (const NearbyDevice& peer : peers) {
        const QHostAddress address(peer.ip());
        if (peer.hasLanIp() && !address.isNull()) {
            _sendDirect(address, kPort, u"AIR_GRAB"_s, extra);
        }
    }
    co_await _sendBroadcastPayload(u"AIR_GRAB"_s, extra);
}

void DiscoveryService::sendAirGrabDirect(const NearbyDevice& peer, const AirGrabSession& offer) {
    const QHostAddress address(peer.ip());
    if (!peer.hasLanIp() || address.isNull()) {
        return;
    }
    Json extra = Json::object();
    extra["air"] = offer.toJson();
    extra["ttlMs"] = static_cast<qint64>(offer.remainingDuration().count());
    _sendDirect(address, kPort, u"AIR_GRAB"_s, extra);
}

QCoro::Task<> DiscoveryService::broadcastAirCancel(QString token) {
    Json extra = Json::object();
    extra["token"] = json::utf8(token);
    co_await _sendBroadcastPayload(u"AIR_CANCEL"_s, extra);
}

QCoro::Task<> DiscoveryService::sendAirClaim(AirGrabSession offer) {
    Json extra = Json::object();
    extra["token"] = json::utf8(offer.token());
    const QHostAddress address(offer.sender().ip());
    // The claim goes directly to the offer's sender and is also broadcast.
    if (offer.sender().hasLanIp() && !address.isNull()) {
        _sendDirect(address, kPort, u"AIR_CLAIM"_s, extra);
    }
    co_await _sendBroadcastPayload(u"AIR_CLAIM"_s, extra);
}
