#pragma once

#include "models/air_session.h"
#include "models/device.h"
#include "models/json.h"
#include "services/http_transfer_client.h"
#include "services/one_shot_event.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QTimer;
class QUdpSocket;

// Finds peers with JSON datagrams on UDP port 53317 and carries the short
// air-grab messages. Receivers announce themselves and answer every DISCOVER;
// senders search (actively, or passively in the background), keep a list of
// the receivers they hear, sweep their /24 subnets for peers the datagrams
// miss, and forget peers that fall silent. The socket heals itself when lost.
class DiscoveryService : public QObject {
    Q_OBJECT

public:
    static constexpr quint16 kPort = 53317;

    explicit DiscoveryService(QObject* parent = nullptr);
    ~DiscoveryService() override;

    QCoro::Task<bool> startDiscovery(NearbyDevice localDevice, bool isReceiver, bool passive);
    QCoro::Task<> stopDiscovery();
    QCoro::Task<> triggerBurst();
    QCoro::Task<> refreshInterfacesAndMulticast();
    void setPassiveMode(bool passive);
    void registerManualDevice(const NearbyDevice& device);

    QCoro::Task<> broadcastAirGrab(AirGrabSession offer);
    void sendAirGrabDirect(const NearbyDevice& peer, const AirGrabSession& offer);
    QCoro::Task<> broadcastAirCancel(QString token);
    QCoro::Task<> sendAirClaim(AirGrabSession offer);

    static bool shouldAcceptPacket(bool isReceiver, const std::optional<QString>& role);

    bool isRunning() const { return _isRunning; }
    bool hasSocket() const { return _socket != nullptr; }
    // The local record as last given (its ip follows the local addresses).
    const std::optional<NearbyDevice>& localDevice() const { return _localDevice; }
    void setLocalDevice(const NearbyDevice& device) { _localDevice = device; }
    // Peers currently known, in the order they were first heard.
    const QList<NearbyDevice>& devices() const { return _devices; }

    std::function<void(const NearbyDevice&)> onDeviceFound;
    std::function<void(const QString& id)> onDeviceLost;
    std::function<void(const AirGrabSession&)> onAirGrab;
    std::function<void(const QString& token)> onAirCancel;
    std::function<void(const QString& token, const NearbyDevice& claimer)> onAirClaim;
    // After every finished sweep run, with its duration.
    std::function<void(std::chrono::milliseconds)> onSweepFinished;

    // --- What has been heard, for the network doctor --------------------------
    // Datagrams of the protocol from other devices since this service was made.
    struct HeardDatagrams {
        int count = 0;
        QDateTime last; // invalid until the first one
        QString lastIp;
        QString lastName;
    };
    // A host that answered on the transfer port during a sweep.
    struct SweepAnswer {
        QString ip;
        QString name;
        QString id;
        // A datagram ever came from its address or its id (judged when asked).
        bool heardByDatagram = false;
    };
    struct SweepResult {
        QDateTime finishedAt;
        std::chrono::milliseconds duration{0};
        int probed = 0;
        QList<SweepAnswer> answered;
    };
    const HeardDatagrams& heardDatagrams() const { return _heard; }
    // The last sweep that ended (a stop may have cut it short).
    std::optional<SweepResult> lastSweep() const;
    bool isSweeping() const { return _sweepInProgress; }

    // --- Seams for tests ---------------------------------------------------
    // Where datagrams go instead of the socket: the payload, its destination
    // and port; the result counts as the bytes sent (<= 0: nothing sent).
    using Transmit = std::function<qint64(const QByteArray&, const QHostAddress&, quint16)>;
    void setTransmit(Transmit transmit) { _transmit = std::move(transmit); }
    // The clock that judges how long peers have been silent.
    void setClock(std::function<QDateTime()> clock) { _clock = std::move(clock); }
    // Periods of the running timers (none when a timer is not running).
    struct TimerPeriods {
        std::optional<std::chrono::milliseconds> announce, cleanup, sweep;
    };
    TimerPeriods timerPeriods() const;
    QUdpSocket* socketForTesting() const { return _socket; }

    // The datagram for `type`, compact UTF-8 JSON, members in wire order.
    QByteArray _buildPayload(const QString& type, const Json& extra) const;
    void _handleIncomingDatagram(const QByteArray& payload, const QHostAddress& source,
                                 quint16 sourcePort);
    QCoro::Task<> _cleanupStaleDevices();
    QCoro::Task<> _performSubnetSweep();
    static QList<int> _buildPrioritizedOctets(int own);
    // Notes a host that answered the running sweep.
    void _noteSweepAnswer(const NearbyDevice& peer);

private:
    QUdpSocket* _bindDiscoverySocket(QString* error);
    QCoro::Task<bool> _openAndAttachSocket(quint64 generation);
    QCoro::Task<> _joinMulticastOnLanInterfaces(QPointer<QUdpSocket> socket);
    void _scheduleSocketRebind(quint64 generation, std::chrono::milliseconds delay = kRebindDelay);
    QCoro::Task<> _rebind(quint64 generation);
    QCoro::Task<> _refreshLocalIps();
    void _scheduleInitialBurst();
    void _cancelBurstTimers();
    QCoro::Task<> _sendBroadcastPayload(QString type, Json extra = Json::object(),
                                        bool evenIfStopped = false);
    void _sendDirect(const QHostAddress& address, quint16 port, const QString& type,
                     const Json& extra = Json::object());
    void _refreshTimers();
    void _dropSocket(QUdpSocket* socket);
    void _readDatagrams(QUdpSocket* socket);
    qint64 _transmitDatagram(const QByteArray& payload, const QHostAddress& to, quint16 port);
    QCoro::Task<> _sweepWorker(std::shared_ptr<QStringList> targets, std::shared_ptr<int> cursor);
    QCoro::Task<> _periodicTick();
    QCoro::Task<> _sweepTick();
    void _storeDevice(const NearbyDevice& device);
    void _removeDevice(const QString& id);
    QString _burstType() const;
    QDateTime _now() const { return _clock ? _clock() : QDateTime::currentDateTime(); }
    bool _stillCurrent(quint64 generation) const { return _isRunning && generation == _generation; }

    static constexpr std::chrono::milliseconds kRebindDelay{600};

    HttpTransferClient _transferClient;
    QUdpSocket* _socket = nullptr;
    std::optional<NearbyDevice> _localDevice;
    QSet<QString> _localIps;
    bool _isReceiver = false;
    bool _passive = false;
    bool _isRunning = false;
    quint64 _generation = 0;
    int _sendFailureCount = 0;
    bool _rebindInProgress = false;
    bool _cleanupInProgress = false;
    bool _sweepInProgress = false;
    // Completed when the running sweep has ended; stopping waits for it.
    std::shared_ptr<OneShotEvent> _sweepEnded;
    bool _sending = false; // inside _transmitDatagram
    QList<NearbyDevice> _devices;
    HeardDatagrams _heard;
    QSet<QString> _heardIps;
    QSet<QString> _heardIds;
    QList<SweepAnswer> _sweepAnswers; // of the running sweep
    std::optional<SweepResult> _lastSweep;
    QList<QTimer*> _burstTimers;
    QTimer* _announceTimer = nullptr;
    QTimer* _cleanupTimer = nullptr;
    QTimer* _sweepTimer = nullptr;
    QTimer* _initialSweepTimer = nullptr;
    QTimer* _rebindTimer = nullptr;
    Transmit _transmit;
    std::function<QDateTime()> _clock;
};
