/*
 * Accepts TCP connections on an IPv4 port, admits them under per-peer and total caps, and gives
 * each to an HttpServerConnection that calls begin() and handle() for every request. A prepare
 * request records a FileRegistry under a peer-and-session key and counts that session's files
 * against pending limits. An upload streams its body through a TrackedUpload wrapping an
 * UploadSink, into an incoming file that is named only once complete. Cancel, the expiry timer and
 * stopServer drop sessions, and _syncUsage keeps the pending and announcer counts in step with
 * _sessions. Air routes pass offers and claims to callbacks, and a GET upgraded to WebSocket on
 * the portal path leaves HTTP and relays JSON objects to onPortalEvent.
 */
#include "services/http_transfer_server.h"

#include "services/file_handler.h"
#include "services/http/http_server_connection.h"
#include "services/logger.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>

#include <malloc.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto kTag = u"HttpServer";
// Minimum gap between two progress reports of one upload. The chunk that completes the announced
// size reports regardless of this gap.
constexpr qint64 kProgressIntervalMs = 100;
const QString kNoSpace = u"No space left on device"_s;
const QString kNotYours = u"Session belongs to another device"_s;
// Wait before a listener that ran out of file descriptors resumes accepting.
constexpr std::chrono::seconds kAcceptRetryDelay{1};

// Sessions are looked at this often, so one expires at most a quarter of its
// expiry time late (and at most a minute).
std::chrono::milliseconds expiryCheckInterval(std::chrono::milliseconds expiry) {
    // Examples: a 2 minute expiry gives checks every 30 s; 20 ms gives 5 ms, raised to 10 ms; 10
    // minutes gives 150 s, cut to 60 s.
    return std::clamp(expiry / 4, std::chrono::milliseconds(10),
                      std::chrono::milliseconds(std::chrono::minutes(1)));
}

// The peer's address as sessions are keyed by it (IPv4 in its usual form).
QString peerKey(const QHostAddress& address) {
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    return isIpv4 ? QHostAddress(ipv4).toString() : address.toString();
}

// Sessions belong to the peer that announced them: two peers may announce the
// same session id. An address never contains "|".
QString sessionKey(const QString& peer, const QString& sessionId) {
    return peer + u'|' + sessionId;
}

QString uploadKey(const QString& peer, const QString& sessionId, const QString& fileId) {
    // The length keeps the session id and the file id apart whatever they hold.
    return sessionKey(peer, QString::number(sessionId.size())) + u':' + sessionId + fileId;
}

// The sender's address as seen on the connection, unless it is unusable, in
// which case the address written in the message is kept.
QString peerIpOr(const QHostAddress& peer, const QString& written) {
    const QString seen = peer.toString();
    // An empty string comes from a null address. Anything with ':' is IPv6, including IPv4-mapped
    // forms, so only a plain IPv4 address from the socket replaces the written one.
    if (seen.isEmpty() || seen == u"0.0.0.0" || seen.contains(u':')) {
        return written;
    }
    return seen;
}

// Parse or type errors propagate as exceptions out of the route handlers, and handle() turns them
// into error responses.
Json parseBody(const QByteArray& body) {
    const Json value = json::parse(body);
    return json::requireObject(value, "request body");
}

// A missing key and a non-string value are both refused with the same exception.
QString requiredString(const Json& object, const char* key) {
    const auto value = json::optString(object, key);
    if (!value) {
        throw JsonTypeError(std::string("\"") + key + "\" must be a string");
    }
    return *value;
}

// A missing key or a non-string value both give an empty string, which the air handlers treat as
// "no token".
QString textOrEmpty(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? json::text(it->get<std::string>()) : QString();
}

const QString kRouteInfo = u"/api/v1/info"_s;
const QString kRoutePrepare = u"/api/v1/prepare"_s;
const QString kRouteUpload = u"/api/v1/upload"_s;
const QString kRouteCancel = u"/api/v1/cancel"_s;
const QString kRouteAirGrab = u"/api/v1/air/grab"_s;
const QString kRouteAirCancel = u"/api/v1/air/cancel"_s;
const QString kRouteAirClaim = u"/api/v1/air/claim"_s;
const QString kRouteAirActive = u"/api/v1/air/active"_s;
const QByteArray kPortalPath = QByteArrayLiteral("/api/v1/portal/stream");

// Only these GET and POST routes are served. A known path with the other method, or any other
// method, gets 404 from begin(). The portal path is absent because its upgrade is taken before
// requests are dispatched.
bool isEndpoint(const QByteArray& method, const QString& path) {
    if (method == "GET") {
        return path == kRouteInfo || path == kRouteAirActive;
    }
    if (method == "POST") {
        return path == kRoutePrepare || path == kRouteUpload || path == kRouteCancel ||
               path == kRouteAirGrab || path == kRouteAirCancel || path == kRouteAirClaim;
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// Registry of announced files

void HttpTransferServer::FileRegistry::insert(const FileTransfer& file) {
    // Removing first keeps one entry per id and moves a re-inserted id to a fresh counter value.
    // Example: inserting a, b, a leaves b under 1 and a under 2.
    remove(file.id());
    _index.insert(file.id(), _next);
    _files.emplace(_next++, file);
}

// The pointer refers to the entry held in _files. Removing that id, or replacing it by insert(),
// ends its use.
const FileTransfer* HttpTransferServer::FileRegistry::find(const QString& fileId) const {
    const auto it = _index.constFind(fileId);
    return it == _index.constEnd() ? nullptr : &_files.at(*it);
}

void HttpTransferServer::FileRegistry::remove(const QString& fileId) {
    const auto it = _index.constFind(fileId);
    if (it != _index.constEnd()) {
        _files.erase(*it);
        _index.erase(it);
    }
}

// Walks _files, whose keys are the insertion counter, so each id appears once.
QStringList HttpTransferServer::FileRegistry::ids() const {
    QStringList ids;
    for (const auto& [order, file] : _files) {
        ids.append(file.id());
    }
    return ids;
}

// ---------------------------------------------------------------------------
// One upload: the body goes straight into a file in the download folder that
// gets its name only once every announced byte has arrived.

class HttpTransferServer::UploadSink : public HttpBodySink {
public:
    // _key is computed once and equals the key _beginUpload stored in _openSinks for this file,
    // which _releaseKey and fail() rely on.
    UploadSink(HttpTransferServer& server, QString peer, QString sessionId, QString fileId,
               QString fileName, qint64 expected, std::shared_ptr<FileHandler::IncomingFile> file)
        : _server(&server)
        , _peer(std::move(peer))
        , _sessionId(std::move(sessionId))
        , _fileId(std::move(fileId))
        , _key(uploadKey(_peer, _sessionId, _fileId))
        , _fileName(std::move(fileName))
        , _expected(expected)
        , _file(std::move(file)) {
        _stopwatch.start();
    }

    // Returning false refuses the chunk, and _writeError keeps the reason, which fail() then
    // prefers over the error it is given.
    bool write(QByteArrayView chunk) override {
        // A cancellation closes the file under a running upload.
        if (!_file->isOpen()) {
            _writeError = u"Upload stream closed"_s;
            return false;
        }
        // Nothing past the announced size is stored.
        const qint64 wanted = std::clamp<qint64>(_expected - _received, 0, chunk.size());
        if (wanted > 0 && !_file->write(chunk.first(wanted))) {
            _writeError = _file->error();
            return false;
        }
        _received += wanted;
        const qint64 now = _stopwatch.elapsed();
        // Throttled to one report per kProgressIntervalMs. The completing chunk always reports so
        // listeners see 100%. Chunks that store nothing never report.
        if (wanted > 0 && (now - _lastReport >= kProgressIntervalMs || _received == _expected)) {
            _lastReport = now;
            // Average bytes per second since the sink was created. Example: 5,000,000 bytes after
            // 2500 ms gives 2,000,000.
            const double speed = now > 0 ? static_cast<double>(_received) / (now / 1000.0) : 0.0;
            if (_server && _server->onUploadProgress) {
                _server->onUploadProgress(_sessionId, _fileId, _received, _expected, speed);
            }
        }
        // The permitted part is already stored and reported, so the error stops only the surplus.
        if (wanted < chunk.size()) {
            _writeError = u"the sender sent more than the announced "_s +
                          FileHandler::fileSizeText(_expected);
            return false;
        }
        return true;
    }

    // A body shorter than announced fails and discards the file. Only a complete one is named, and
    // its record is then dropped from the session.
    QCoro::Task<HttpResponse> finish() override {
        if (_received < _expected) {
            _writeError = _shortBody();
            co_return co_await fail(_writeError);
        }
        // _server is a QPointer, null once the server object is destroyed. The file is then
        // discarded instead of being named.
        if (!_server) {
            _file->discard();
            co_return HttpResponse::plainJson(500, {{"error", "Server stopped"}});
        }
        // Linking a finished file under its name is cheap: no copy.
        const std::optional<QString> savedPath = _file->place(_fileName);
        if (!savedPath) {
            _writeError = _file->error();
            co_return co_await fail(_writeError);
        }
        _releaseKey();
        // May remove the whole session when this was its last file, which in turn updates the
        // pending counts through _syncUsage.
        _server->_forgetFile(_peer, _sessionId, _fileId);
        if (_server->onUploadComplete) {
            _server->onUploadComplete(_sessionId, _fileId, *savedPath);
        }
        co_return HttpResponse::json(200, {{"status", "completed"},
                                           {"fileId", json::utf8(_fileId)},
                                           {"savedPath", json::utf8(*savedPath)}});
    }

    // The cancelled flag comes from removing this upload's key from _cancelledKeys, so each
    // cancellation is consumed once. A cancelled upload answers 499 and skips onUploadError.
    QCoro::Task<HttpResponse> fail(QString error) override {
        const bool cancelled = _server && _server->_cancelledKeys.remove(_key);
        QString logged = error;
        // Example: 400 of 1000 bytes received and the connection reports an error. The peer gets
        // the short-body text, and the log gets that text followed by the connection's error in
        // parentheses.
        if (!_writeError.isEmpty()) {
            error = logged = _writeError;
        } else if (!cancelled && _received < _expected) {
            // The body broke off: the peer hears it in words, the log also
            // keeps the cause.
            error = _shortBody();
            logged = error + u" ("_s + logged + u')';
        }
        Logger::write(kTag, u"Upload stream error: "_s + logged);
        _releaseKey();
        _file->discard();
        const Json body = {{"error", json::utf8(error)}};
        if (cancelled) {
            co_return HttpResponse::plainJson(499, body);
        }
        if (_server && _server->onUploadError) {
            _server->onUploadError(_sessionId, _fileId, error);
        }
        co_return HttpResponse::plainJson(500, body);
    }

private:
    QString _shortBody() const {
        return u"the sender stopped sending after "_s + FileHandler::fileSizeText(_received) +
               u" of "_s + FileHandler::fileSizeText(_expected);
    }

    // Drops this upload's entry unless a newer upload of the same file owns it
    // now (or a cancellation removed it).
    void _releaseKey() {
        if (!_server) {
            return;
        }
        const auto it = _server->_openSinks.constFind(_key);
        // Comparing the shared file pointers tells this upload apart from a newer one that stored
        // its own file under the same key.
        if (it != _server->_openSinks.constEnd() && *it == _file) {
            _server->_openSinks.erase(it);
        }
    }

    // Becomes null when the server is destroyed. Every use checks it first.
    QPointer<HttpTransferServer> _server;
    QString _peer;
    QString _sessionId;
    QString _fileId;
    QString _key;
    QString _fileName;
    qint64 _expected;
    std::shared_ptr<FileHandler::IncomingFile> _file;
    QElapsedTimer _stopwatch;
    // Stopwatch time in ms of the last progress report.
    qint64 _lastReport = 0;
    qint64 _received = 0;
    QString _writeError;
};

// ---------------------------------------------------------------------------
// An upload as its session's expiry sees it: the session does not expire while
// the upload is open, and its time starts again when the upload ends.

class HttpTransferServer::TrackedUpload : public HttpBodySink {
public:
    // `sessionKey` as in _sessions.
    TrackedUpload(HttpTransferServer& server, QString sessionKey,
                  std::unique_ptr<HttpBodySink> upload)
        : _server(&server)
        , _sessionKey(std::move(sessionKey))
        , _upload(std::move(upload)) {
        // The upload is counted only when the session's usage record exists now. _counted makes
        // the destructor undo just that.
        if (const auto usage = server._sessionUsage.find(_sessionKey);
            usage != server._sessionUsage.end()) {
            ++usage->openUploads;
            _counted = true;
        }
    }
    // Each decrement also restarts the session's expiry at the full sessionExpiry, measured from
    // the end of the upload.
    ~TrackedUpload() override {
        if (!_server || !_counted) {
            return;
        }
        // The session may have been replaced meanwhile; never count below 0.
        if (const auto usage = _server->_sessionUsage.find(_sessionKey);
            usage != _server->_sessionUsage.end() && usage->openUploads > 0) {
            --usage->openUploads;
            usage->expires.setRemainingTime(_server->_limits.sessionExpiry);
        }
    }
    TrackedUpload(const TrackedUpload&) = delete;
    TrackedUpload& operator=(const TrackedUpload&) = delete;

    // All body handling goes to the wrapped sink. This class only tracks the session's open-upload
    // count.
    bool write(QByteArrayView chunk) override { return _upload->write(chunk); }
    QCoro::Task<HttpResponse> finish() override { return _upload->finish(); }
    QCoro::Task<HttpResponse> fail(QString error) override {
        return _upload->fail(std::move(error));
    }

private:
    QPointer<HttpTransferServer> _server;
    QString _sessionKey;
    std::unique_ptr<HttpBodySink> _upload;
    bool _counted = false;
};

// The timer is restarted only when running, so limits set before startServer do not start expiry
// checks. Deadlines already running keep their old length.
void HttpTransferServer::setLimits(const Limits& limits) {
    _limits = limits;
    if (_expiryTimer != nullptr && _expiryTimer->isActive()) {
        _expiryTimer->start(expiryCheckInterval(_limits.sessionExpiry));
    }
}

// Adjusts the peer's and the total pending counts by the same amount. Example: a peer at 3 with
// change -3 drops to 0, and its entry is removed.
void HttpTransferServer::_countPending(const QString& peer, qint64 change) {
    if (change == 0) {
        return;
    }
    qint64& pending = _pendingByPeer[peer];
    pending += change;
    _pendingTotal += change;
    if (pending <= 0) {
        _pendingByPeer.remove(peer);
    }
}

// Brings one usage record in line with _sessions. A session that has gone gives back everything it
// counted and leaves _announcers. A session still present counts max(1, files).
void HttpTransferServer::_syncUsage(const QString& key) {
    const auto usage = _sessionUsage.find(key);
    if (usage == _sessionUsage.end()) {
        return;
    }
    const auto session = _sessions.constFind(key);
    if (session == _sessions.constEnd()) {
        _countPending(usage->peer, -usage->counted);
        // The session id is everything after the first '|', which the peer part never contains.
        const QString sessionId = key.mid(key.indexOf(u'|') + 1);
        if (--_announcers[sessionId] <= 0) {
            _announcers.remove(sessionId);
        }
        _sessionUsage.erase(usage);
        return;
    }
    // Example: counted 3 while the session now holds 2 files gives a change of -1. An emptied
    // session still holds one slot.
    const auto counted = std::max<qint64>(1, session->size());
    _countPending(usage->peer, counted - usage->counted);
    usage->counted = counted;
}

void HttpTransferServer::_expireSessions() {
    QStringList expired;
    // Keys are collected first, because _syncUsage erases from _sessionUsage while a loop would
    // still be walking it. Sessions with open uploads never expire here.
    for (auto it = _sessionUsage.cbegin(); it != _sessionUsage.cend(); ++it) {
        if (it->openUploads == 0 && it->expires.hasExpired()) {
            expired.append(it.key());
        }
    }
    for (const QString& key : std::as_const(expired)) {
        _sessions.remove(key);
        _syncUsage(key);
    }
    if (!expired.isEmpty()) {
        // Shrinks both hashes' capacity to their current size.
        _sessions.squeeze();
        _sessionUsage.squeeze();
        // Hand the freed records' memory back to the system.
        ::malloc_trim(0);
    }
}

// ---------------------------------------------------------------------------

HttpTransferServer::HttpTransferServer(quint16 preferredPort, QObject* parent)
    : QObject(parent)
    , _preferredPort(preferredPort)
    , _expiryTimer(new QTimer(this)) {
    // The timer stays stopped until startServer.
    connect(_expiryTimer, &QTimer::timeout, this, &HttpTransferServer::_expireSessions);
}

HttpTransferServer::~HttpTransferServer() {
    // After abort() a connection's coroutine still resumes once, from a queued
    // event, to wind down; deleting the connection with this server would make
    // it resume into a destroyed object. So each one deletes itself when done.
    const QList<HttpServerConnection*> connections = _connections.keys();
    for (HttpServerConnection* connection : connections) {
        connection->setParent(nullptr);
        connect(connection, &HttpServerConnection::finished, connection, &QObject::deleteLater);
        connection->abort();
    }
}

// nullopt before startServer, after stopServer, or when binding failed.
std::optional<quint16> HttpTransferServer::port() const {
    if (_listener == nullptr || !_listener->isListening()) {
        return std::nullopt;
    }
    return _listener->serverPort();
}

// A fresh QTcpServer per attempt. On failure its errorString is kept in _listenError for
// startServer's log, and the object is deleted.
bool HttpTransferServer::_tryListen(quint16 port) {
    auto* listener = new QTcpServer(this);
    listener->setListenBacklogSize(PeerLimits::kListenBacklog);
    if (!listener->listen(QHostAddress::AnyIPv4, port)) {
        _listenError = listener->errorString();
        delete listener;
        return false;
    }
    _listener = listener;
    connect(listener, &QTcpServer::newConnection, this, &HttpTransferServer::_acceptConnections);
    // Out of file descriptors, the listener stops accepting for good; try
    // again shortly, once connections have ended.
    connect(listener, &QTcpServer::acceptError, listener,
            [listener](QAbstractSocket::SocketError error) {
                if (error == QAbstractSocket::SocketResourceError) {
                    QTimer::singleShot(kAcceptRetryDelay, listener, &QTcpServer::resumeAccepting);
                }
            });
    return true;
}

// A repeated call only updates _localDevice and returns the current port.
QCoro::Task<std::optional<quint16>>
HttpTransferServer::startServer(const NearbyDevice& localDevice) {
    _localDevice = localDevice;
    if (_listener != nullptr) {
        co_return port();
    }
    // The WebSocket server is created once and reused across stop and start. It never listens
    // itself and only handles sockets passed in by _takeUpgrade.
    if (!_portalServer) {
        _portalServer = new QWebSocketServer(u"Kitewave"_s, QWebSocketServer::NonSecureMode, this);
        connect(_portalServer, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket* socket = _portalServer->nextPendingConnection()) {
                _handlePortalSocket(socket);
            }
        });
        connect(_portalServer, &QWebSocketServer::serverError, this, [this] {
            Logger::write(kTag, u"WebSocket upgrade failed: "_s + _portalServer->errorString());
        });
    }
    // Hidden files of uploads cut short by a crash (where the file system has
    // no unnamed files) go before anything new arrives.
    FileHandler::removeAbandonedIncomingFiles();
    _expiryTimer->start(expiryCheckInterval(_limits.sessionExpiry));
    if (_tryListen(_preferredPort)) {
        connect(_listener, &QTcpServer::acceptError, this,
                [this] { Logger::write(kTag, u"Server error: "_s + _listener->errorString()); });
        Logger::write(kTag, u"Running on port "_s + QString::number(_listener->serverPort()));
        co_return _listener->serverPort();
    }
    Logger::write(kTag, u"Failed to bind to port "_s + QString::number(_preferredPort) +
                            u", trying ephemeral port...: " + _listenError);
    // Port 0 lets the system pick any free port.
    if (_tryListen(0)) {
        Logger::write(kTag,
                      u"Running on fallback port "_s + QString::number(_listener->serverPort()));
        co_return _listener->serverPort();
    }
    Logger::write(kTag, u"Critical server start error: "_s + _listenError);
    co_return std::nullopt;
}

// Drops every session and count immediately, while aborted connections leave _connections later,
// through their finished handlers.
QCoro::Task<> HttpTransferServer::stopServer() {
    // Uploads cut short by the stop leave nothing behind, even when the
    // program exits before their connections notice the abort.
    for (const auto& file : std::as_const(_openSinks)) {
        file->discard();
    }
    _openSinks.clear();
    _cancelledKeys.clear();
    _sessions.clear();
    _sessionUsage.clear();
    _announcers.clear();
    _pendingByPeer.clear();
    _pendingTotal = 0;
    if (_expiryTimer != nullptr) {
        _expiryTimer->stop();
    }
    if (_listener != nullptr) {
        _listener->close();
        _listener->deleteLater();
        _listener = nullptr;
    }
    const QList<HttpServerConnection*> connections = _connections.keys();
    for (HttpServerConnection* connection : connections) {
        connection->abort();
    }
    // An aborted socket's disconnected handler takes it out of _portalSockets,
    // so walk a copy.
    const QList<QPointer<QWebSocket>> portalSockets = _portalSockets;
    for (const auto& socket : portalSockets) {
        if (socket) {
            socket->abort();
        }
    }
    Logger::write(kTag, u"Server stopped"_s);
    co_return;
}

bool HttpTransferServer::_admit(const QString& peer) {
    // operator[] creates a zero entry, which is removed again on refusal so refused peers leave
    // nothing behind. Example: with a per-peer cap of 4, a peer holding 4 is refused even when
    // total slots are free.
    int& open = _openByPeer[peer];
    if (open >= _limits.maxConnectionsPerPeer || _openTotal >= _limits.maxConnections) {
        if (open == 0) {
            _openByPeer.remove(peer);
        }
        return false;
    }
    ++open;
    ++_openTotal;
    return true;
}

// A peer without an entry is ignored, so a late release never drives the counts negative.
void HttpTransferServer::_release(const QString& peer) {
    const auto it = _openByPeer.find(peer);
    if (it == _openByPeer.end()) {
        return;
    }
    if (--*it <= 0) {
        _openByPeer.erase(it);
    }
    --_openTotal;
}

// Picks, among connections still waiting for their request head, the one whose head deadline comes
// first.
void HttpTransferServer::_evictIdleConnection() {
    HttpServerConnection* oldest = nullptr;
    for (auto it = _connections.cbegin(); it != _connections.cend(); ++it) {
        if (it.key()->isAwaitingRequest() &&
            (oldest == nullptr || it.key()->headDeadline() < oldest->headDeadline())) {
            oldest = it.key();
        }
    }
    if (oldest == nullptr) {
        return;
    }
    // take() removes the connection from _connections first, so its finished handler finds nothing
    // and does not release the peer a second time.
    _release(_connections.take(oldest));
    // No longer counted; it deletes itself once wound down.
    oldest->setParent(nullptr);
    connect(oldest, &HttpServerConnection::finished, oldest, &QObject::deleteLater);
    oldest->abort();
}

void HttpTransferServer::_acceptConnections() {
    while (QTcpSocket* socket = _listener->nextPendingConnection()) {
        const QString peer = peerKey(socket->peerAddress());
        // With every slot taken, a connection that has not sent its request
        // yet makes room, so idle connections cannot lock senders out.
        if (_openTotal >= _limits.maxConnections &&
            _openByPeer.value(peer) < _limits.maxConnectionsPerPeer) {
            _evictIdleConnection();
        }
        // Past a cap, refuse at once rather than let every peer wait.
        if (!_admit(peer)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        const HttpServerConnection::Limits limits{
            ServerLimits::kIdleTimeout, ServerLimits::kMaxBufferedBody,
            ServerLimits::kMaxHead,     _limits.headTimeout,
            _limits.keepAliveIdle,      _limits.bufferedBodyTimeout};
        // The upgrade callback lets the connection hand a portal WebSocket handshake to
        // _takeUpgrade instead of answering it.
        auto* connection = new HttpServerConnection(
            socket, *this, limits,
            [this](QTcpSocket* s, const QByteArray& head) { return _takeUpgrade(s, head); }, this);
        _connections.insert(connection, peer);
        connect(connection, &HttpServerConnection::finished, this, [this, connection, peer] {
            if (_connections.remove(connection)) {
                _release(peer); // not yet released by an eviction
            }
            connection->deleteLater();
        });
        connection->start();
    }
}

// ---------------------------------------------------------------------------
// Dispatch

HttpRequestHandler::Start HttpTransferServer::begin(const HttpRequest& request) {
    // Any OPTIONS request gets an empty 200, whatever its path.
    if (request.method() == "OPTIONS") {
        return {HttpResponse::text(200, {}), nullptr};
    }
    if (!isEndpoint(request.method(), request.path)) {
        return {HttpResponse::text(404, QByteArrayLiteral("Not Found")), nullptr};
    }
    // Uploads return a streaming sink, so their bodies never reach handle().
    if (request.path == kRouteUpload) {
        return _beginUpload(request);
    }
    return {}; // buffer the body, then handle()
}

// handle() sees only paths that passed isEndpoint and are not uploads, so the final fallthrough
// can only be the air active route.
QCoro::Task<HttpResponse> HttpTransferServer::handle(HttpRequest request) {
    const QString path = request.path;
    try {
        if (path == kRouteInfo) {
            co_return _handleInfo();
        }
        if (path == kRoutePrepare) {
            co_return co_await _handlePrepare(request);
        }
        if (path == kRouteCancel) {
            co_return _handleCancel(request);
        }
        if (path == kRouteAirGrab) {
            co_return _handleAirGrab(request);
        }
        if (path == kRouteAirCancel) {
            co_return _handleAirCancel(request);
        }
        if (path == kRouteAirClaim) {
            co_return _handleAirClaim(request);
        }
        // Only GET /api/v1/air/active reaches this line.
        co_return _handleAirActive();
    } catch (const JsonDepthError& e) {
        // Refused before parsing: the request, not the server, is at fault.
        const QString error = QString::fromUtf8(e.what());
        Logger::write(kTag, u"Error handling request "_s + path + u": " + error);
        co_return HttpResponse::plainJson(400, {{"error", json::utf8(error)}});
    } catch (const std::exception& e) {
        // C++ exceptions carry no stack trace; the message says what failed.
        const QString error = QString::fromUtf8(e.what());
        Logger::write(kTag, u"Error handling request "_s + path + u": " + error);
        co_return HttpResponse::plainJson(500, {{"error", json::utf8(error)}});
    }
}

HttpResponse HttpTransferServer::_handleInfo() const {
    // Without a local device or a bound port, fixed defaults fill the reply.
    const std::optional<quint16> bound = port();
    Json info = Json::object();
    info["id"] = _localDevice ? json::utf8(_localDevice->id()) : std::string();
    info["name"] = _localDevice ? json::utf8(_localDevice->name()) : std::string("Kitewave Device");
    info["port"] = bound ? *bound : Protocol::kTransferPort;
    info["deviceType"] =
        _localDevice ? json::utf8(_localDevice->deviceType()) : std::string("linux");
    info["serviceId"] =
        json::utf8(_localDevice ? _localDevice->serviceId() : NearbyDevice::kDefaultServiceId);
    info["protocol"] = json::utf8(Protocol::kName);
    return HttpResponse::json(200, info);
}

QCoro::Task<HttpResponse> HttpTransferServer::_handlePrepare(const HttpRequest& request) {
    const Json body = parseBody(request.body);
    const QString sessionId = requiredString(body, "sessionId");
    const auto senderIt = body.find("sender");
    // A missing "sender" is parsed from JSON null.
    const NearbyDevice sender =
        NearbyDevice::fromJson(senderIt != body.end() ? *senderIt : Json(nullptr));
    const auto filesIt = body.find("files");
    if (filesIt == body.end() || !filesIt->is_array()) {
        throw JsonTypeError("\"files\" must be an array");
    }
    // Checked before any record is made. An empty session still holds a slot.
    const auto announced = std::max<qint64>(1, static_cast<qint64>(filesIt->size()));
    if (announced > _limits.maxFilesPerAnnouncement) {
        co_return HttpResponse::plainJson(413, {{"error", "Too many files in one announcement"}});
    }
    const QString peer = peerKey(request.peerAddress);
    const QString key = sessionKey(peer, sessionId);
    // A session this peer announces again replaces its earlier registrations.
    const auto previous = _sessionUsage.constFind(key);
    const qint64 replaced = previous == _sessionUsage.constEnd() ? 0 : previous->counted;
    if (_pendingByPeer.value(peer) - replaced + announced > _limits.maxPendingFilesPerPeer ||
        _pendingTotal - replaced + announced > _limits.maxPendingFiles) {
        co_return HttpResponse::plainJson(413, {{"error", "Too many pending files"}});
    }
    // Any malformed entry throws before _sessions is touched, so a bad announcement records
    // nothing. A repeated id keeps only its last entry in the registry, while `files` handed to
    // the callback keeps every entry.
    QList<FileTransfer> files;
    FileRegistry registry;
    for (const Json& entry : *filesIt) {
        json::requireObject(entry, "file entry");
        const auto sizeIt = entry.find("size");
        if (sizeIt == entry.end() || !sizeIt->is_number_integer()) {
            throw JsonTypeError("\"size\" must be an integer");
        }
        const FileTransfer file(requiredString(entry, "id"), requiredString(entry, "name"),
                                sizeIt->get<qint64>(), TransferStatus::pending, true);
        files.append(file);
        registry.insert(file);
    }
    // Replaces any earlier registry under this key. The usage record starts at 0 counted so that
    // _syncUsage charges the new size.
    _sessions.insert(key, registry);
    // Uploads of the earlier announcement that are still open keep the
    // session alive as before.
    int openUploads = 0;
    if (previous == _sessionUsage.constEnd()) {
        ++_announcers[sessionId];
    } else {
        _countPending(previous->peer, -previous->counted);
        openUploads = previous->openUploads;
    }
    _sessionUsage.insert(key, {peer, 0, openUploads, QDeadlineTimer(_limits.sessionExpiry)});
    _syncUsage(key);

    // The session is registered before the callback is awaited, so it exists while the answer is
    // pending.
    bool accepted = true;
    if (onPrepareRequest) {
        accepted = co_await onPrepareRequest(sessionId, sender, files);
    }
    // On rejection the key's registry is removed, which also drops its usage record, pending count
    // and announcer count.
    if (!accepted) {
        _sessions.remove(key);
        _syncUsage(key);
        co_return HttpResponse::json(
            403, {{"status", "rejected"}, {"sessionId", json::utf8(sessionId)}});
    }
    co_return HttpResponse::json(200,
                                 {{"status", "accepted"}, {"sessionId", json::utf8(sessionId)}});
}

HttpRequestHandler::Start HttpTransferServer::_beginUpload(const HttpRequest& request) {
    const QString sessionId = request.query.queryItemValue(u"sessionId"_s, QUrl::FullyDecoded);
    const QString fileId = request.query.queryItemValue(u"fileId"_s, QUrl::FullyDecoded);
    // hasQueryItem tells a missing parameter apart from an empty one, which queryItemValue alone
    // cannot.
    if (!request.query.hasQueryItem(u"sessionId"_s) || !request.query.hasQueryItem(u"fileId"_s)) {
        return {HttpResponse::plainJson(400, {{"error", "Missing sessionId or fileId"}}), nullptr};
    }
    const QString peer = peerKey(request.peerAddress);
    const auto session = _sessions.constFind(sessionKey(peer, sessionId));
    // 403 is given only when this peer has no such session and some other peer announced the same
    // id. Otherwise an unknown session gets 404.
    if (session == _sessions.constEnd() && _isOtherPeersSession(peer, sessionId)) {
        return {HttpResponse::plainJson(403, {{"error", json::utf8(kNotYours)}}), nullptr};
    }
    const FileTransfer* file = session == _sessions.constEnd() ? nullptr : session->find(fileId);
    if (file == nullptr) {
        return {HttpResponse::plainJson(404, {{"error", "Transfer not registered"}}), nullptr};
    }
    // Errors found after the file was matched are logged and reported through onUploadError,
    // unlike the 400, 403 and 404 above.
    const auto refuse = [&](int status, const QString& error) -> Start {
        Logger::write(kTag, u"Upload stream error: "_s + error);
        if (onUploadError) {
            onUploadError(sessionId, fileId, error);
        }
        return {HttpResponse::plainJson(status, {{"error", json::utf8(error)}}), nullptr};
    };
    const QString key = uploadKey(peer, sessionId, fileId);
    // A newer upload of the same file takes over; the older one fails at its next write.
    if (const auto previous = _openSinks.take(key)) {
        previous->discard();
    }
    QString error;
    std::shared_ptr<FileHandler::IncomingFile> incoming = FileHandler::createIncomingFile(&error);
    if (!incoming) {
        return refuse(500, error);
    }
    // Refused before a byte is read when the file cannot fit; the unnamed file
    // goes with `incoming`.
    const std::optional<qint64> space = incoming->availableSpace();
    // An unknown amount of free space skips this check. Example: a 2 GB file with 1 GB free is
    // refused with 507.
    if (space && *space < file->fileSize()) {
        return refuse(507, kNoSpace + u" (the file needs "_s +
                               FileHandler::fileSizeText(file->fileSize()) + u", "_s +
                               FileHandler::fileSizeText(*space) + u" free)"_s);
    }
    _openSinks.insert(key, incoming);
    return {std::nullopt,
            std::make_unique<TrackedUpload>(
                *this, sessionKey(peer, sessionId),
                std::make_unique<UploadSink>(*this, peer, sessionId, fileId, file->fileName(),
                                             file->fileSize(), std::move(incoming)))};
}

bool HttpTransferServer::_isOtherPeersSession(const QString& peer, const QString& sessionId) const {
    // The announcer count includes this peer's own session when it has one. Example: 2 announcers,
    // this peer one of them, gives 2 > 1, so true.
    const int announcers = _announcers.value(sessionId);
    return announcers > (_sessions.contains(sessionKey(peer, sessionId)) ? 1 : 0);
}

// The last file removed takes the session with it. Either way, the usage counts are synced.
void HttpTransferServer::_forgetFile(const QString& peer, const QString& sessionId,
                                     const QString& fileId) {
    const auto session = _sessions.find(sessionKey(peer, sessionId));
    if (session == _sessions.end()) {
        return;
    }
    session->remove(fileId);
    if (session->isEmpty()) {
        _sessions.erase(session);
    }
    _syncUsage(sessionKey(peer, sessionId));
}

void HttpTransferServer::_cleanUpCancelled(const QString& peer, const QString& sessionId,
                                           const QString& fileId) {
    const QString key = uploadKey(peer, sessionId, fileId);
    const auto session = _sessions.constFind(sessionKey(peer, sessionId));
    // Checked before the sink is taken, because only a registered file or a running upload counts
    // as this peer's.
    const bool registered = session != _sessions.constEnd() && session->find(fileId) != nullptr;
    // Only a running upload needs to know it was cancelled (it then answers
    // 499); keys of files that were not uploading would pile up for nothing.
    const auto file = _openSinks.take(key);
    if (file) {
        _cancelledKeys.insert(key);
        file->discard();
    }
    // A peer cancels only what it announced itself: files are reported by id
    // alone, and another peer's file may carry the same id.
    if (!registered && !file) {
        return;
    }
    if (onUploadCancelled) {
        onUploadCancelled(sessionId, fileId);
    }
}

// Without sessionId nothing is cancelled, and the reply is still 200.
HttpResponse HttpTransferServer::_handleCancel(const HttpRequest& request) {
    const bool hasSession = request.query.hasQueryItem(u"sessionId"_s);
    const QString sessionId = request.query.queryItemValue(u"sessionId"_s, QUrl::FullyDecoded);
    const QString fileId = request.query.queryItemValue(u"fileId"_s, QUrl::FullyDecoded);
    const QString peer = peerKey(request.peerAddress);
    const QString key = sessionKey(peer, sessionId);
    if (hasSession && !_sessions.contains(key) && _isOtherPeersSession(peer, sessionId)) {
        return HttpResponse::plainJson(403, {{"error", json::utf8(kNotYours)}});
    }
    // A single file is cancelled and then dropped from the session. Without fileId, every
    // registered file is cancelled and the whole session is removed.
    if (hasSession && !fileId.isEmpty()) {
        _cleanUpCancelled(peer, sessionId, fileId);
        _forgetFile(peer, sessionId, fileId);
    } else if (hasSession) {
        const auto session = _sessions.constFind(key);
        const QStringList ids = session == _sessions.constEnd() ? QStringList() : session->ids();
        for (const QString& id : ids) {
            _cleanUpCancelled(peer, sessionId, id);
        }
        _sessions.remove(key);
        _syncUsage(key);
    }
    return HttpResponse::json(200, {{"status", "cancelled"}});
}

HttpResponse HttpTransferServer::_handleAirGrab(const HttpRequest& request) {
    const Json body = parseBody(request.body);
    const auto airIt = body.find("air");
    // A missing or null "air" is ignored, and the reply is 200 either way.
    if (airIt != body.end() && !airIt->is_null()) {
        const AirGrabSession read = AirGrabSession::fromJson(*airIt);
        const QDateTime now = QDateTime::currentDateTime();
        // Any integer "ttlMs" is accepted across the full qint64 range.
        const auto ttl = json::optTruncated(body, "ttlMs", std::numeric_limits<qint64>::min(),
                                            std::numeric_limits<qint64>::max());
        // The offer's sender address becomes the one seen on the connection when that address is
        // usable.
        const AirGrabSession offer =
            read.received(peerIpOr(request.peerAddress, read.sender().ip()), ttl, now);
        // Expired offers are dropped without a callback.
        if (!offer.isExpired() && onAirGrab) {
            onAirGrab(offer);
        }
    }
    return HttpResponse::json(200, {{"status", "ok"}});
}

HttpResponse HttpTransferServer::_handleAirCancel(const HttpRequest& request) {
    const Json body = parseBody(request.body);
    const QString token = textOrEmpty(body, "token");
    if (!token.isEmpty() && onAirCancel) {
        onAirCancel(token);
    }
    return HttpResponse::json(200, {{"status", "ok"}});
}

HttpResponse HttpTransferServer::_handleAirClaim(const HttpRequest& request) {
    const Json body = parseBody(request.body);
    const QString token = textOrEmpty(body, "token");
    const auto claimerIt = body.find("claimer");
    // Both a non-empty token and a claimer object are required. Otherwise the request is
    // acknowledged without effect.
    if (!token.isEmpty() && claimerIt != body.end() && claimerIt->is_object()) {
        const NearbyDevice read = NearbyDevice::fromJson(*claimerIt);
        // The claimer is recorded with the connection's address, the current time and a LAN
        // connection type.
        const NearbyDevice claimer = read.copyWith({.ip = peerIpOr(request.peerAddress, read.ip()),
                                                    .lastSeen = QDateTime::currentDateTime(),
                                                    .connectionType = u"lan"_s});
        if (onAirClaim) {
            onAirClaim(token, claimer);
        }
    }
    return HttpResponse::json(200, {{"status", "ok"}});
}

HttpResponse HttpTransferServer::_handleAirActive() const {
    const std::optional<AirGrabSession> offer = activeAirGrab ? activeAirGrab() : std::nullopt;
    // 204 when no callback is set, it gives nothing, or the offer has expired.
    if (!offer || offer->isExpired()) {
        return HttpResponse::text(204, {});
    }
    return HttpResponse::json(200,
                              {{"air", offer->toJson()},
                               {"ttlMs", static_cast<qint64>(offer->remainingDuration().count())}});
}

// ---------------------------------------------------------------------------
// Portal stream

bool HttpTransferServer::_takeUpgrade(QTcpSocket* socket, const QByteArray& head) {
    // Request line: "GET /api/v1/portal/stream?… HTTP/1.1"
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    // Returning false leaves the request to normal HTTP handling. Example: "GET
    // /api/v1/portal/stream?x=1 HTTP/1.1" splits into three parts, and the target before '?' must
    // equal kPortalPath.
    if (requestLine.size() != 3 || requestLine[0] != "GET") {
        return false;
    }
    const QByteArray target = requestLine[1];
    const qsizetype query = target.indexOf('?');
    if ((query < 0 ? target : target.left(query)) != kPortalPath) {
        return false;
    }
    bool upgradeToWebSocket = false;
    // Lines are split on '\n' only, so trimming removes the '\r' and surrounding spaces before the
    // case-insensitive comparison.
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "upgrade" &&
            line.mid(colon + 1).trimmed().toLower() == "websocket") {
            upgradeToWebSocket = true;
        }
    }
    if (!upgradeToWebSocket || _portalServer == nullptr) {
        return false;
    }
    // Removes every signal connection from the socket, so the HTTP connection no longer reacts to
    // it.
    socket->disconnect();
    // Out of the HTTP connection (which ends now), into this server: the
    // WebSocket made from it does not own it.
    socket->setParent(this);
    // QWebSocketServer performs the handshake and later emits newConnection, which reaches
    // _handlePortalSocket.
    _portalServer->handleConnection(socket);
    return true;
}

void HttpTransferServer::_handlePortalSocket(QWebSocket* socket) {
    // Frame and message caps bound what one peer can make the socket buffer.
    socket->setParent(this);
    socket->setMaxAllowedIncomingFrameSize(PeerLimits::kMaxPortalFrame);
    socket->setMaxAllowedIncomingMessageSize(PeerLimits::kMaxPortalMessage);
    const QString peer = peerKey(socket->peerAddress());
    // Portal sockets share the connection caps with HTTP connections, and a refused socket is
    // aborted at once.
    if (!_admit(peer)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    _portalSockets.append(socket);
    const auto cancelEvent = [this] {
        if (onPortalEvent) {
            onPortalEvent(Json{{"type", "DRAG_CANCEL"}});
        }
    };
    // Only JSON objects reach onPortalEvent. Anything else is logged and dropped.
    connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString& message) {
        try {
            const Json value = json::parse(message.toUtf8());
            json::requireObject(value, "portal message");
            if (onPortalEvent) {
                onPortalEvent(value);
            }
        } catch (const std::exception& e) {
            Logger::write(kTag, u"Portal socket parse error: "_s + QString::fromUtf8(e.what()));
        }
    });
    // Removing its own handlers with disconnect(this) makes disconnection and error clean up only
    // once between them, so the peer is released once. Each ends the drag with a DRAG_CANCEL
    // event.
    connect(socket, &QWebSocket::disconnected, this, [this, socket, peer, cancelEvent] {
        _portalSockets.removeAll(socket);
        _release(peer);
        socket->disconnect(this);
        socket->deleteLater();
        cancelEvent();
    });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, socket, peer, cancelEvent] {
                // Listening stops at the first error.
                _portalSockets.removeAll(socket);
                _release(peer);
                socket->disconnect(this);
                socket->deleteLater();
                cancelEvent();
            });
}
