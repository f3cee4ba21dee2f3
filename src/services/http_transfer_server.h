#pragma once

#include "config/constants.h"
#include "models/air_session.h"
#include "models/device.h"
#include "models/json.h"
#include "models/transfer.h"
#include "services/http/http_exchange.h"

#include <QCoroTask>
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
class QFile;
class QTcpServer;
class QTcpSocket;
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
    // defaults are the PeerLimits constants; tests shorten the times. Applies
    // to connections accepted after the call.
    struct Limits {
        std::chrono::milliseconds headTimeout = PeerLimits::kHeadTimeout;
        std::chrono::milliseconds keepAliveIdle = PeerLimits::kKeepAliveIdle;
        int maxConnectionsPerPeer = PeerLimits::kMaxConnectionsPerPeer;
        int maxConnections = PeerLimits::kMaxConnections;
    };
    void setLimits(const Limits& limits) { _limits = limits; }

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
    // Files of one announced batch, in announcement order.
    class FileRegistry {
    public:
        void insert(const FileTransfer& file);
        const FileTransfer* find(const QString& fileId) const;
        void remove(const QString& fileId);
        QStringList ids() const;
        bool isEmpty() const { return _index.isEmpty(); }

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

    void _cleanUpCancelled(const QString& sessionId, const QString& fileId);
    void _forgetFile(const QString& sessionId, const QString& fileId);

    quint16 _preferredPort;
    Limits _limits;
    // Open connections, HTTP and portal, by peer address and in all.
    QHash<QString, int> _openByPeer;
    int _openTotal = 0;
    QTcpServer* _listener = nullptr;
    QString _listenError;
    QWebSocketServer* _portalServer = nullptr;
    QSet<HttpServerConnection*> _connections;
    QList<QPointer<QWebSocket>> _portalSockets;
    std::optional<NearbyDevice> _localDevice;

    QHash<QString, FileRegistry> _sessions;
    QHash<QString, std::shared_ptr<QFile>> _openSinks;
    QHash<QString, QString> _tempFiles;
    QSet<QString> _cancelledKeys;
};
