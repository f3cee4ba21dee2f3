#pragma once

#include "config/constants.h"
#include "models/air_session.h"
#include "models/device.h"
#include "models/json.h"
#include "providers/peer_list_model.h"
#include "services/nearby_service.h"
#include "services/one_shot_event.h"
#include "services/permission_service.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

class QTimer;

// The nearby network as the screens see and steer it: this device's name and
// addresses, its mode (receiving, active search, background search), the peers,
// the last error, connecting by address or QR text, and the air hand-off (the
// offer this device staged and the latest offer heard from another one). Owns
// the one nearby service. Each group of properties has its own change signal,
// emitted only when a value of the group changed; changed() follows every
// step that may have changed anything.
class DeviceProvider : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString displayName READ displayName NOTIFY displayNameChanged)
    Q_PROPERTY(bool isDisplayNameLoaded READ isDisplayNameLoaded NOTIFY displayNameChanged)
    // Empty when there is none.
    Q_PROPERTY(QString localIp READ localIpText NOTIFY networkChanged)
    Q_PROPERTY(QStringList localIps READ localIps NOTIFY networkChanged)
    Q_PROPERTY(bool hasLanIp READ hasLanIp NOTIFY networkChanged)
    Q_PROPERTY(bool hasAnyNetworkReady READ hasAnyNetworkReady NOTIFY networkChanged)
    Q_PROPERTY(bool isAdvertising READ isAdvertising NOTIFY modeChanged)
    Q_PROPERTY(bool isDiscovering READ isDiscovering NOTIFY modeChanged)
    Q_PROPERTY(bool isWarmDiscovering READ isWarmDiscovering NOTIFY modeChanged)
    // Empty when there is none.
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
    // The peers in the order first stored (roles: see PeerListModel).
    Q_PROPERTY(QAbstractListModel* peers READ peers CONSTANT)
    Q_PROPERTY(int warmDiscoveredCount READ warmDiscoveredCount NOTIFY warmDiscoveredCountChanged)
    // Empty while no offer is staged.
    Q_PROPERTY(QString outgoingAirToken READ outgoingAirTokenText NOTIFY airSessionsChanged)
    // The JSON form of the live incoming offer; empty when there is none.
    Q_PROPERTY(QVariantMap activeIncomingAirSession READ activeIncomingAirSessionMap NOTIFY
                   airSessionsChanged)

public:
    // `serverPort` is the port the transfer server tries first (tests pass 0).
    explicit DeviceProvider(quint16 serverPort = Protocol::kTransferPort,
                            QObject* parent = nullptr);
    ~DeviceProvider() override;

    NearbyService& nearby() { return _nearby; }

    // --- Fields --------------------------------------------------------------
    const QString& displayName() const { return _displayName; }
    bool isDisplayNameLoaded() const { return _isDisplayNameLoaded; }
    const std::optional<QString>& localIp() const { return _localIp; }
    QString localIpText() const { return _localIp.value_or(QString()); }
    const QStringList& localIps() const { return _localIps; }
    bool isAdvertising() const { return _isAdvertising; }
    bool isDiscovering() const { return _isDiscovering; }
    bool isWarmDiscovering() const { return _isWarmDiscovering; }
    const std::optional<QString>& errorMessage() const { return _errorMessage; }
    QString errorMessageText() const { return _errorMessage.value_or(QString()); }
    const std::optional<DirectHotspotInfo>& hotspotInfo() const { return _hotspotInfo; }
    std::optional<NearbyDevice> device(const QString& id) const;

    // --- Derived values --------------------------------------------------------
    bool hasLanIp() const;
    bool hasAnyNetworkReady() const { return hasLanIp(); }
    // In the order first stored.
    QList<NearbyDevice> nearbyDevices() const { return _peers.devices(); }
    PeerListModel* peers() { return &_peers; }
    int warmDiscoveredCount() const { return _peers.rowCount(); }

    // --- Modes and network -----------------------------------------------------
    QCoro::Task<> initWarmDiscovery();
    QCoro::Task<> startActiveDiscovery();
    QCoro::Task<> boostWarmDiscovery();
    QCoro::Task<> toggleAdvertising();
    // Falls back to background search.
    QCoro::Task<> stopAll();
    // Suspended pauses background search; active resumes the mode in force.
    QCoro::Task<> onAppLifecycleChanged(Qt::ApplicationState state);
    QCoro::Task<> refreshNetworkStatus(bool forceRefresh = false);

    // --- Connecting ------------------------------------------------------------
    QCoro::Task<bool> requestConnectionAndWait(QString id);
    QCoro::Task<bool> connectByIp(QString address);
    // Pings the address on the transfer port; the answer is stored as a peer.
    QCoro::Task<std::optional<NearbyDevice>> connectAndGetDevice(QString address);
    // A scanned or typed connection text (a kitewave:// text or ADDRESS[:PORT]).
    QCoro::Task<std::optional<NearbyDevice>> connectFromQr(QString text);

    QCoro::Task<> updateDisplayName(QString name);
    // The display name for this run only (kitewave-cli --name): in force from
    // the next mode start, never stored; the saved name is left as it is.
    QCoro::Task<> useDisplayNameForRun(QString name);
    Q_INVOKABLE void clearError();
    // Sets the error the home screen shows (an empty text clears it), as a
    // failed start does; notifies.
    void reportError(const QString& message);
    // Clears the air state without announcing anything, then drops every listener.
    void dispose();

    // --- Air hand-off ----------------------------------------------------------
    const std::optional<QString>& outgoingAirToken() const { return _outgoingAirToken; }
    QString outgoingAirTokenText() const { return _outgoingAirToken.value_or(QString()); }
    const std::optional<AirGrabSession>& outgoingAirSession() const { return _outgoingAirSession; }
    bool isPushingAirGrab() const { return _isPushingAirGrab; }
    // The latest offer heard, whether or not it has expired.
    const std::optional<AirGrabSession>& incomingAirSession() const { return _incomingAirSession; }
    // The latest offer heard while it has not expired.
    std::optional<AirGrabSession> activeIncomingAirSession() const;
    QVariantMap activeIncomingAirSessionMap() const;
    // The staged offer while it has not expired (asked by the transfer server).
    std::optional<AirGrabSession> activeAirGrab() const;

    // Withdraws any earlier offer, makes this device reachable and stages a new
    // offer for 30 s, repeated 220 ms later and then every 2 s. Yields its token.
    QCoro::Task<QString> stageAirGrab(int fileCount, QString previewName, qint64 totalBytes);
    // Withdraws the staged offer (AIR_CANCEL and HTTP cancels) when there is one.
    QCoro::Task<> cancelAirGrab();
    // Claims the live incoming offer; false when there is none.
    QCoro::Task<bool> claimIncomingAirSession();

    // --- Seams for tests ---------------------------------------------------------
    // The clock that dates offers and judges their expiry.
    void setClock(std::function<QDateTime()> clock) { _clock = std::move(clock); }
    // The air timers while they exist (a test may restart one to fire it early).
    QTimer* airRebroadcastTimer() const { return _airRebroadcastTimer; }
    QTimer* airExpiryTimer() const { return _airExpiryTimer; }
    QTimer* incomingAirTimer() const { return _incomingAirTimer; }

    static constexpr std::chrono::milliseconds kAirLifetime{30000};
    static constexpr std::chrono::milliseconds kAirFirstRepeat{220};
    static constexpr std::chrono::milliseconds kAirRepeatPeriod{2000};
    static constexpr std::chrono::milliseconds kIncomingGrace{100};
    static constexpr std::chrono::milliseconds kClaimRepeat{180};
    static constexpr std::chrono::milliseconds kDirectPushRepeat{250};

    // --- Internals, public for tests ---------------------------------------------
    void _setIncomingAirSession(const AirGrabSession& offer);
    void _handleAirCancel(const QString& token);
    void _handleAirClaim(const QString& token, const NearbyDevice& claimer);
    QCoro::Task<> _connectAndPushAirGrabToDirectPeer(AirGrabSession offer, NearbyDevice peer);
    void _clearAllAirState();
    void _clearOutgoingAirTimers();

Q_SIGNALS:
    void displayNameChanged();
    // localIp, localIps, hasLanIp, hasAnyNetworkReady.
    void networkChanged();
    // isAdvertising, isDiscovering, isWarmDiscovering.
    void modeChanged();
    void errorMessageChanged();
    void warmDiscoveredCountChanged();
    // The staged offer or the live incoming offer.
    void airSessionsChanged();
    // After every step that may have changed anything, following the signals above.
    void changed();
    // A portal message of a peer (for the home screen).
    void portalEvent(const QVariantMap& message);
    // Another device claimed the staged offer; the claimer is among the peers.
    void airGrabClaimed(const QString& claimerId, const QString& token);
    // A peer was stored (new or updated) or removed; changed() follows.
    void deviceFound(const QString& id);
    void deviceLost(const QString& id);

private:
    // What the change signals compare.
    struct Snapshot {
        QString displayName;
        bool isDisplayNameLoaded = false;
        std::optional<QString> localIp;
        QStringList localIps;
        bool isAdvertising = false;
        bool isDiscovering = false;
        bool isWarmDiscovering = false;
        std::optional<QString> errorMessage;
        int peerCount = 0;
        std::optional<QString> outgoingAirToken;
        std::optional<QString> incomingAirToken;
    };
    Snapshot _snapshot() const;
    // Emits the signal of each group that differs from the last notice, then changed().
    void _notify();

    void _wireNearby();
    void _loadDisplayName();
    QCoro::Task<> _waitForDisplayName();
    QCoro::Task<bool> _ensureNetworkReady();
    void _storeDevice(const NearbyDevice& device);
    void _clearDevices();
    void _handleDeviceFound(const NearbyDevice& device);
    // The air part of a found device: late joiners get the staged offer at once.
    void _pushOfferToLateJoiner(const NearbyDevice& device);
    // Some peer has a LAN address and is not a direct-link peer.
    bool _hasLanPeer() const;
    void _setError(const QString& message);
    QDateTime _now() const { return _clock ? _clock() : QDateTime::currentDateTime(); }
    // Stops the timer and lets it go; `timer` becomes null.
    static void _dropTimer(QTimer*& timer);

    NearbyService _nearby;
    PermissionService _permissions;

    // Completed once the saved name has been read; every mode start waits for it.
    std::shared_ptr<OneShotEvent> _displayNameLoad;
    QString _displayName = QStringLiteral("User");
    bool _isDisplayNameLoaded = false;
    std::optional<QString> _localIp;
    QStringList _localIps;
    bool _isAdvertising = false;
    bool _isDiscovering = false;
    bool _isWarmDiscovering = false;
    std::optional<QString> _errorMessage;
    std::optional<DirectHotspotInfo> _hotspotInfo;
    PeerListModel _peers;
    Snapshot _notified;

    std::optional<QString> _outgoingAirToken;
    std::optional<AirGrabSession> _outgoingAirSession;
    QTimer* _airRebroadcastTimer = nullptr;
    QTimer* _airExpiryTimer = nullptr;
    bool _isPushingAirGrab = false;
    std::optional<AirGrabSession> _incomingAirSession;
    // The offer this device claimed last: copies of it still on their way
    // (repeats, or the sender answering the claimer as a new peer) are ignored.
    std::optional<QString> _claimedAirToken;
    QTimer* _incomingAirTimer = nullptr;
    std::function<QDateTime()> _clock;
};
