#pragma once

#include "config/constants.h"
#include "models/air_session.h"
#include "models/device.h"
#include "models/json.h"
#include "models/transfer.h"
#include "services/direct_p2p_service.h"
#include "services/discovery_service.h"
#include "services/http_transfer_client.h"
#include "services/http_transfer_server.h"
#include "services/one_shot_event.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

// The hotspot a direct link opened, as reported to the device state.
struct DirectHotspotInfo {
    QString ssid;
    QString passphrase;
    QString ownerIp;
};

// The nearby network as the rest of the program sees it: this device's
// identity and record, its mode (receiving, warm or active search, idle), the
// registry of known peers with its merge and expiry rules, and the wiring of
// the discovery and transfer-server events up to the state objects.
class NearbyService : public QObject {
    Q_OBJECT

public:
    // `serverPort` is the port the transfer server tries first (tests pass 0
    // so that the system picks one).
    explicit NearbyService(quint16 serverPort = Protocol::kTransferPort, QObject* parent = nullptr);
    ~NearbyService() override;

    // --- Modes -------------------------------------------------------------
    QCoro::Task<bool> startAdvertising(QString displayName);
    QCoro::Task<bool> startWarmDiscovery(QString displayName);
    QCoro::Task<bool> promoteToActiveDiscovery(QString displayName);
    QCoro::Task<> boostWarmDiscovery();
    QCoro::Task<> pauseWarmDiscovery();
    QCoro::Task<> refreshAdvertisingNetwork(QString displayName);
    QCoro::Task<> stopAll(bool leaveDirectRouting = false);

    // Pings the peer (found by id or by the same hex prefix); true when it answered.
    QCoro::Task<bool> requestConnection(QString id);

    // --- Batch sending ---------------------------------------------------------
    // Announces the batch to `peer`, then uploads the files one at a time in
    // order; `files` are the paths of `transfers` (same length and order). True
    // when every file was sent. Every change of a file goes to the transfer
    // callbacks. A batch started while another runs waits for it to end.
    QCoro::Task<bool> sendFilesStream(QStringList files, NearbyDevice peer,
                                      QList<FileTransfer> transfers);
    QCoro::Task<> cancelActiveBatch();
    void setBatchPaused(bool paused);
    QCoro::Task<> cancelFileTransfer(QString fileId);
    void setFilePaused(const QString& fileId, bool paused);

    const std::optional<QString>& activeSessionId() const { return _activeSessionId; }
    const std::optional<NearbyDevice>& activeBatchPeer() const { return _activeBatchPeer; }
    const QStringList& pendingFileIds() const { return _pendingFileIds; }
    bool isBatchCancelled() const { return _batchCancelled; }
    bool isBatchPaused() const { return _batchPaused; }
    const QSet<QString>& cancelledFileIds() const { return _cancelledFileIds; }
    const QSet<QString>& pausedFileIds() const { return _pausedFileIds; }
    const std::optional<QString>& currentFileId() const { return _currentFileId; }

    // --- Air hand-off --------------------------------------------------------
    // Makes this device reachable for an offer or a claim: the transfer server
    // runs (started with the local record when it did not) and discovery runs
    // with the local record. Yields that record, with the server's port.
    QCoro::Task<NearbyDevice> ensureAirDeviceReady(QString displayName);
    // AIR_GRAB to discovery's peers and as a broadcast, then an HTTP offer to
    // every registry peer with an address (those are not waited for).
    QCoro::Task<> broadcastAirGrab(AirGrabSession offer);
    // AIR_CANCEL as a broadcast, then HTTP cancels as for broadcastAirGrab.
    QCoro::Task<> broadcastAirCancel(QString token);
    // The claim to the offer's sender, by datagram and by HTTP.
    QCoro::Task<> sendAirClaim(AirGrabSession offer);
    // The offer to one peer with a LAN address, by datagram and by HTTP.
    QCoro::Task<> pushAirGrabToDevice(AirGrabSession offer, NearbyDevice peer);

    // --- Connection from a scanned or typed QR text -------------------------
    // Tries the text's LAN addresses in order, then its hotspot address; the
    // first that answers a ping is registered and yielded. None when the text
    // does not parse or nobody answered.
    QCoro::Task<std::optional<NearbyDevice>> connectFromQrData(QString text);

    // --- Registry ----------------------------------------------------------
    std::optional<NearbyDevice> getDevice(const QString& id) const;
    void addManualDevice(const NearbyDevice& device);
    // The registry in insertion order.
    QList<NearbyDevice> devices() const;
    QStringList deviceIds() const { return _deviceOrder; }

    // --- State -------------------------------------------------------------
    const QString& localId() const { return _localId; }
    const std::optional<NearbyDevice>& localDevice() const { return _localDevice; }
    bool isAdvertising() const { return _isAdvertising; }
    bool isActiveDiscovery() const { return _isActiveDiscovery; }
    bool isWarmDiscovery() const { return _isWarmDiscovery; }
    bool isP2pCleanupTimerActive() const;

    DiscoveryService& discovery() { return _discovery; }
    HttpTransferServer& server() { return _server; }
    HttpTransferClient& client() { return _client; }
    DirectP2pService& directP2p() { return _directP2p; }

    // --- Callbacks, each optional ------------------------------------------
    std::function<void(const NearbyDevice&)> onDeviceFound;
    std::function<void(const QString& id)> onDeviceLost;
    std::function<void(const QString& id, const QString& name)> onConnectionRequest;
    std::function<void(const QString& id, bool connected)> onConnectionResult;
    std::function<void(const std::optional<DirectHotspotInfo>&)> onDirectHotspotChanged;
    std::function<void(const AirGrabSession&)> onAirGrab;
    std::function<void(const QString& token)> onAirCancel;
    std::function<void(const QString& token, const NearbyDevice& claimer)> onAirClaim;
    std::function<std::optional<AirGrabSession>()> activeAirGrab;
    std::function<void(const NearbyDevice& sender, const FileTransfer& file)> onIncomingTransfer;
    std::function<void(const QString& sessionId, const NearbyDevice& sender,
                       const QList<FileTransfer>& files)>
        onIncomingBatch;
    std::function<void(const QString& fileId, qint64 bytes, qint64 totalBytes, double speed)>
        onTransferProgress;
    std::function<void(const QString& fileId, const std::optional<QString>& savedPath)>
        onTransferCompleted;
    std::function<void(const QString& fileId, const QString& error)> onTransferFailed;
    // Just before onTransferFailed of a file this device sends, when the cause
    // is known: why, in words for the user (for example "10.0.0.5 refused the
    // connection on port 53318", "the receiver declined the batch", or the
    // receiver's own error text).
    std::function<void(const QString& fileId, const QString& reason)> onTransferFailureDetail;
    std::function<void(const QString& fileId)> onTransferCancelled;
    std::function<void(const QString& fileId, bool paused)> onTransferPaused;
    std::function<void(const Json& message)> onPortalEvent;

    // --- Seams for tests ---------------------------------------------------
    // The clock that dates sightings and judges their age.
    void setClock(std::function<QDateTime()> clock) { _clock = std::move(clock); }

    // --- Internals, public for tests ---------------------------------------
    static QString _hexPrefix12(const QString& id);
    static bool _isRealName(const QString& name);
    QCoro::Task<NearbyDevice> _ensureLocalDevice(QString displayName);
    void _mergeDiscoveredDevice(const NearbyDevice& incoming);
    void _handleDeviceLost(const QString& id);
    void _ensureP2pCleanupTimer();
    // One tick of the direct-link expiry.
    QCoro::Task<> _p2pCleanupTick();
    // "sess_" + `nowMs`, or one more than the last id made in this process
    // when that is not earlier: session ids never repeat within a run.
    static QString _nextSessionId(qint64 nowMs);
    // Completes at the next _signalStateChange.
    QCoro::Task<> _waitForStateChange();
    void _signalStateChange();
    // Runs whenever an upload asks whether its file is paused (before each
    // block and with each progress report), before the answer is made.
    std::function<void(const QString& fileId)> _onPausedQuery;

    static constexpr std::chrono::seconds kP2pCleanupPeriod{8};
    static constexpr int kLanPreferredSeconds = 12;
    static constexpr int kLostDirectGraceSeconds = 30;
    static constexpr int kDirectStaleSeconds = 35;
    static constexpr std::chrono::milliseconds kP2pPingTimeout{900};

private:
    void _wireDiscovery();
    void _wireServer();
    QCoro::Task<bool> _handlePrepare(QString sessionId, NearbyDevice sender,
                                     QList<FileTransfer> files);
    void _handleAirGrab(const AirGrabSession& offer);
    void _handleAirClaim(const QString& token, const NearbyDevice& claimer);
    // Registry peers that HTTP air messages go to: an address, and not this device.
    QList<NearbyDevice> _airRecipients() const;
    // One ping of a QR text's address; the answer registered with the text's
    // hotspot fields and `connectionType`.
    QCoro::Task<std::optional<NearbyDevice>>
    _connectToQrAddress(ParsedQrPayload parsed, QString address, QString connectionType);
    QCoro::Task<> _stopDiscoveryOnly();
    void _cancelP2pCleanupTimer();
    QCoro::Task<bool> _runBatch(QStringList files, NearbyDevice peer,
                                QList<FileTransfer> transfers);
    void _resetBatchState();
    void _fireProgress(const QString& id, qint64 bytes, qint64 total, double speed);
    void _fireCancelled(const QString& id);
    void _fireFailed(const QString& id, const QString& error, const QString& reason = {});

    void _storeDevice(const QString& key, const NearbyDevice& device);
    bool _removeDevice(const QString& key);
    void _clearDevices();
    void _fireFound(const NearbyDevice& device);
    void _fireLost(const QString& id);
    QDateTime _now() const { return _clock ? _clock() : QDateTime::currentDateTime(); }

    DiscoveryService _discovery;
    DirectP2pService _directP2p;
    HttpTransferServer _server;
    HttpTransferClient _client;

    QStringList _deviceOrder;
    QHash<QString, NearbyDevice> _devices;
    std::optional<NearbyDevice> _localDevice;
    QString _localId;
    bool _isAdvertising = false;
    bool _isActiveDiscovery = false;
    bool _isWarmDiscovery = false;
    QTimer* _p2pCleanupTimer = nullptr;
    std::function<QDateTime()> _clock;

    // Batch state (one batch at a time).
    bool _batchRunning = false;
    std::optional<QString> _activeSessionId;
    std::optional<NearbyDevice> _activeBatchPeer;
    QStringList _pendingFileIds;
    bool _batchCancelled = false;
    bool _batchPaused = false;
    QSet<QString> _cancelledFileIds;
    QSet<QString> _pausedFileIds;
    std::optional<QString> _currentFileId;
    std::shared_ptr<HttpCancelHandle> _currentCancelToken;
    // The batch's next pause, resume or cancel.
    std::shared_ptr<OneShotEvent> _stateChange;
};
