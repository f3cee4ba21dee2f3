#pragma once

#include "config/constants.h"
#include "models/air_session.h"
#include "models/device.h"
#include "models/json.h"
#include "models/transfer.h"
#include "services/file_handler.h"
#include "services/http/http_exchange.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class HttpServerConnection;
class QTcpServer;
class QTcpSocket;
class QTimer;
class QWebSocket;
class QWebSocketServer;

// The receiving end of the transfer protocol: who this device is, batch
// announcements, streamed uploads placed in the download folder, cancellations,
// air-grab messages, and the portal WebSocket on the same port.
class HttpTransferServer : public QObject, private HttpRequestHandler {
    Q_OBJECT

public:
    // `preferredPort` is the port tried first; when it is taken the system picks one.
    explicit HttpTransferServer(quint16 preferredPort = Protocol::kTransferPort,
                                QObject* parent = nullptr);
    ~HttpTransferServer() override;

    // Time-outs and caps that keep hostile or broken peers in check. The
    // defaults are the PeerLimits constants; tests shorten the times. The
    // connection time-outs apply to connections accepted after the call.
    struct Limits {
        std::chrono::milliseconds headTimeout = PeerLimits::kHeadTimeout;
        std::chrono::milliseconds keepAliveIdle = PeerLimits::kKeepAliveIdle;
        std::chrono::milliseconds bufferedBodyTimeout = PeerLimits::kBufferedBodyTimeout;
        int maxConnectionsPerPeer = PeerLimits::kMaxConnectionsPerPeer;
        int maxConnections = PeerLimits::kMaxConnections;
        std::chrono::milliseconds sessionExpiry = PeerLimits::kSessionExpiry;
        qsizetype maxFilesPerAnnouncement = PeerLimits::kMaxFilesPerAnnouncement;
        qint64 maxPendingFilesPerPeer = PeerLimits::kMaxPendingFilesPerPeer;
        qint64 maxPendingFiles = PeerLimits::kMaxPendingFiles;
    };
    void setLimits(const Limits& limits);

    QCoro::Task<std::optional<quint16>> startServer(const NearbyDevice& localDevice);
    QCoro::Task<> stopServer();
    std::optional<quint16> port() const;

    // Callbacks, each optional.
    std::function<QCoro::Task<bool>(const QString& sessionId, const NearbyDevice& sender,
                                    const QList<FileTransfer>& files)>
        onPrepareRequest;
    std::function<void(const QString& sessionId, const QString& fileId, qint64 bytesReceived,
                       qint64 totalBytes, double speed)>
        onUploadProgress;
    std::function<void(const QString& sessionId, const QString& fileId, const QString& savedPath)>
        onUploadComplete;
    std::function<void(const QString& sessionId, const QString& fileId, const QString& error)>
        onUploadError;
    std::function<void(const QString& sessionId, const QString& fileId)> onUploadCancelled;
    std::function<void(const Json& message)> onPortalEvent;
    std::function<void(const AirGrabSession& offer)> onAirGrab;
    std::function<void(const QString& token)> onAirCancel;
    std::function<void(const QString& token, const NearbyDevice& claimer)> onAirClaim;
    std::function<std::optional<AirGrabSession>()> activeAirGrab;

private:
    class UploadSink;
    class TrackedUpload;
    // What the pending-file caps and the expiry know of an announced session.
    struct SessionUsage {
        QString peer;
        qint64 counted = 0; // pending files counted against the peer
        int openUploads = 0;
        QDeadlineTimer expires; // once no upload is open
    };
    // Files of one announced batch, in announcement order.
    class FileRegistry {
    public:
        void insert(const FileTransfer& file);
        const FileTransfer* find(const QString& fileId) const;
        void remove(const QString& fileId);
        QStringList ids() const;
        bool isEmpty() const { return _index.isEmpty(); }
        qsizetype size() const { return _index.size(); }

    private:
        QHash<QString, quint64> _index;
        std::map<quint64, FileTransfer> _files;
        quint64 _next = 0;
    };

    Start begin(const HttpRequest& request) override;
    QCoro::Task<HttpResponse> handle(HttpRequest request) override;

    bool _tryListen(quint16 port);
    void _acceptConnections();
    // Counts a new connection (HTTP or portal) from `peer`; false, counting
    // nothing, when that peer or the server as a whole is at its cap.
    bool _admit(const QString& peer);
    void _release(const QString& peer);
    // Drops the connection that has waited longest for a request head, if
    // any, freeing its slot.
    void _evictIdleConnection();
    bool _takeUpgrade(QTcpSocket* socket, const QByteArray& head);
    void _handlePortalSocket(QWebSocket* socket);

    HttpResponse _handleInfo() const;
    QCoro::Task<HttpResponse> _handlePrepare(const HttpRequest& request);
    Start _beginUpload(const HttpRequest& request);
    HttpResponse _handleCancel(const HttpRequest& request);
    HttpResponse _handleAirGrab(const HttpRequest& request);
    HttpResponse _handleAirCancel(const HttpRequest& request);
    HttpResponse _handleAirClaim(const HttpRequest& request);
    HttpResponse _handleAirActive() const;

    // True when a peer other than `peer` has announced `sessionId`.
    bool _isOtherPeersSession(const QString& peer, const QString& sessionId) const;
    void _cleanUpCancelled(const QString& peer, const QString& sessionId, const QString& fileId);
    // Brings the counts of pending files in line with the session's registry
    // after it changed (or went away); `key` as in _sessions.
    void _syncUsage(const QString& key);
    void _countPending(const QString& peer, qint64 change);
    void _expireSessions();
    void _forgetFile(const QString& peer, const QString& sessionId, const QString& fileId);

    quint16 _preferredPort;
    Limits _limits;
    // Open connections, HTTP and portal, by peer address and in all.
    QHash<QString, int> _openByPeer;
    int _openTotal = 0;
    QTcpServer* _listener = nullptr;
    QString _listenError;
    QWebSocketServer* _portalServer = nullptr;
    QHash<HttpServerConnection*, QString> _connections; // with their peer address
    QList<QPointer<QWebSocket>> _portalSockets;
    std::optional<NearbyDevice> _localDevice;

    // Keyed by the announcing peer's address and the session id.
    QHash<QString, FileRegistry> _sessions;
    QHash<QString, SessionUsage> _sessionUsage; // same keys as _sessions
    // How many peers hold a session of each session id (for the 403 of a
    // request about another peer's session).
    QHash<QString, int> _announcers;
    QHash<QString, qint64> _pendingByPeer;
    qint64 _pendingTotal = 0;
    QTimer* _expiryTimer = nullptr;
    // Files of running uploads, by peer, session and file.
    QHash<QString, std::shared_ptr<FileHandler::IncomingFile>> _openSinks;
    QSet<QString> _cancelledKeys;
};
