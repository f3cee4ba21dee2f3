/*
 * Keeps at most one WebSocket open to a peer's portal stream path and sends drag events over it as
 * JSON text frames. connect closes any earlier socket through disconnect, and _isConnecting makes
 * an overlapping attempt return false. A new socket becomes _socket only once it is open. The
 * three send methods go through _send, which drops messages while no connection is open. _socket
 * is a QPointer, so it reads as null if the socket object has been deleted.
 */
#include "services/portal_stream_client.h"

#include "config/constants.h"
#include "models/json.h"
#include "services/logger.h"

#include <QCoroSignal>
#include <QCoroWebSocket>
#include <QUrl>
#include <QWebSocket>

#include <chrono>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto kTag = u"PortalClient";
constexpr std::chrono::milliseconds kConnectTimeout{2500};
constexpr std::chrono::milliseconds kCloseTimeout{1000};

} // namespace

PortalStreamClient::PortalStreamClient(QObject* parent)
    : QObject(parent) {}

PortalStreamClient::~PortalStreamClient() {
    if (_socket) {
        _socket->abort();
    }
}

bool PortalStreamClient::isConnected() const {
    return _socket && _socket->state() == QAbstractSocket::ConnectedState;
}

QCoro::Task<bool> PortalStreamClient::connect(QString ip, quint16 port) {
    // Same address and still connected: the open socket is reused, even if the port differs.
    if (isConnected() && _connectedIp == ip) {
        co_return true;
    }
    if (_isConnecting) {
        co_return false;
    }
    // The flag is set after this await because disconnect clears _isConnecting.
    co_await disconnect();
    _isConnecting = true;

    const QString address = ip + u':' + QString::number(port);
    // Parented to this client so it is destroyed with it. The QPointer shows whether the socket
    // was deleted while the open below was suspended.
    QPointer<QWebSocket> socket =
        new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // The peer never writes to this socket; whatever it sends is kept small.
    socket->setMaxAllowedIncomingFrameSize(PeerLimits::kMaxPortalFrame);
    socket->setMaxAllowedIncomingMessageSize(PeerLimits::kMaxPortalMessage);
    QUrl url;
    url.setScheme(u"ws"_s);
    url.setHost(ip);
    url.setPort(port);
    url.setPath(u"/api/v1/portal/stream"_s);
    const bool opened = co_await qCoro(socket.data()).open(url, kConnectTimeout);
    if (socket && opened && socket->state() == QAbstractSocket::ConnectedState) {
        _socket = socket;
        _connectedIp = ip;
        _isConnecting = false;
        Logger::write(kTag, u"Connected to portal stream at "_s + address);
        co_return true;
    }
    // No socket error recorded after a failed open is taken to mean the 2.5 s limit ran out.
    const QString error = !socket ? u"socket gone"_s
                          : socket->error() == QAbstractSocket::UnknownSocketError
                              ? u"timed out"_s
                              : socket->errorString();
    Logger::write(kTag,
                  u"Failed to connect to portal stream at "_s + address + u" (" + error + u')');
    _isConnecting = false;
    if (socket) {
        socket->abort();
        socket->deleteLater();
    }
    _socket = nullptr;
    _connectedIp.reset();
    co_return false;
}

QCoro::Task<> PortalStreamClient::disconnect() {
    if (QWebSocket* socket = _socket.data()) {
        // Cleared before the await, so isConnected and the sends see no connection while the close
        // is in progress. The wait for disconnected lasts at most 1 s; the socket is then deleted
        // either way.
        _socket = nullptr;
        if (socket->state() == QAbstractSocket::ConnectedState) {
            socket->close();
            co_await qCoro(socket, &QWebSocket::disconnected, kCloseTimeout);
        }
        socket->deleteLater();
    }
    _connectedIp.reset();
    _isConnecting = false;
}

bool PortalStreamClient::_send(const QByteArray& message, QString* error) {
    if (!isConnected()) {
        return true; // nothing to send to: the message is dropped
    }
    const qint64 sent = _socket->sendTextMessage(QString::fromUtf8(message));
    // A short count is treated as failure, and the socket's error text is handed back for logging.
    if (sent != message.size()) {
        *error = _socket->errorString();
        return false;
    }
    return true;
}

void PortalStreamClient::sendDragMove(const QString& fileName, double y, double penetration) {
    Json message = Json::object();
    message["type"] = "DRAG_MOVE";
    message["fileName"] = json::utf8(fileName);
    message["penetration"] = penetration;
    message["y"] = y;
    QString error;
    if (!_send(json::dump(message), &error)) {
        Logger::write(kTag, u"sendDragMove error: "_s + error);
    }
}

void PortalStreamClient::sendDragCancel() {
    QString ignored;
    // Errors from cancel and drop are ignored; only sendDragMove logs one.
    _send(json::dump(Json{{"type", "DRAG_CANCEL"}}), &ignored);
}

void PortalStreamClient::sendDragDrop(const QString& fileName) {
    Json message = Json::object();
    message["type"] = "DRAG_DROP";
    message["fileName"] = json::utf8(fileName);
    QString ignored;
    _send(json::dump(message), &ignored);
}
