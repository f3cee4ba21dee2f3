#include "services/http/http_server_connection.h"

#include "services/http/socket_wait.h"

#include <QDeadlineTimer>

#include <sys/socket.h>

#include <algorithm>

#include <QUrl>

namespace {

constexpr qint64 kReadBlock = 256 * 1024;
constexpr std::chrono::milliseconds kLingerTime{2000};
constexpr qint64 kMaxLingerBytes = 64 * 1024 * 1024;

HttpRequest makeRequest(const HttpHead& head, const QHostAddress& peer) {
    const QUrl url = QUrl::fromEncoded(head.target);
    return {head, url.path(), QUrlQuery(url), QByteArray(), peer};
}

} // namespace

HttpServerConnection::HttpServerConnection(QTcpSocket* socket, HttpRequestHandler& handler,
                                           Limits limits, UpgradeHandler upgrade, QObject* parent)
    : QObject(parent)
    , _socket(socket)
    , _handler(handler)
    , _limits(limits)
    , _upgrade(std::move(upgrade)) {
    socket->setParent(this);
}

HttpServerConnection::~HttpServerConnection() = default;

void HttpServerConnection::start() {
    _run();
}

void HttpServerConnection::abort() {
    if (_socket && !_handedOver) {
        _socket->abort();
    }
}

QCoro::Task<> HttpServerConnection::_run() {
    try {
        co_await _serve();
    } catch (const std::exception&) {
        // The handler reports its own failures; nothing else is expected to
        // throw, and the connection is dropped either way.
    }
    if (!_handedOver) {
        co_await _closeGracefully();
    }
    Q_EMIT finished();
}

QCoro::Task<> HttpServerConnection::_closeGracefully() {
    QTcpSocket* socket = _socket.data();
    if (socket == nullptr) {
        co_return;
    }
    // Let the last response leave before closing.
    while (_socket && socket->state() == QAbstractSocket::ConnectedState &&
           socket->bytesToWrite() > 0) {
        if (!co_await SocketWait::written(socket, kLingerTime)) {
            break;
        }
    }
    // Closing with unread request bytes would reset the connection and could
    // destroy the response before the client reads it: end our side, then
    // discard what still arrives until the client closes (or a short while).
    if (_socket && socket->state() == QAbstractSocket::ConnectedState) {
        ::shutdown(static_cast<int>(socket->socketDescriptor()), SHUT_WR);
        QDeadlineTimer linger(kLingerTime);
        qint64 discarded = 0;
        while (_socket && socket->state() == QAbstractSocket::ConnectedState &&
               !linger.hasExpired() && discarded < kMaxLingerBytes) {
            discarded += socket->skip(socket->bytesAvailable());
            // Woken by new bytes or by the close; the loop's test tells which
            // (skipping on a closed socket only draws a Qt warning).
            if (!co_await SocketWait::readable(socket,
                                               std::chrono::milliseconds(linger.remainingTime()))) {
                break;
            }
        }
    }
    if (_socket) {
        socket->abort();
    }
}

std::chrono::milliseconds HttpServerConnection::_headTimeLeft() const {
    return std::chrono::milliseconds(_headDeadline.remainingTime());
}

std::chrono::milliseconds HttpServerConnection::_bodyWait() const {
    if (_bodyDeadline.isForever()) {
        return _limits.idleTimeout;
    }
    return std::min(_limits.idleTimeout, std::chrono::milliseconds(_bodyDeadline.remainingTime()));
}

QCoro::Task<bool> HttpServerConnection::_waitForBytes(std::chrono::milliseconds timeout) {
    if (!_socket) {
        co_return false;
    }
    if (_socket->bytesAvailable() > 0) {
        co_return true;
    }
    if (_socket->state() != QAbstractSocket::ConnectedState || timeout.count() <= 0) {
        co_return false;
    }
    co_await SocketWait::readable(_socket.data(), timeout);
    co_return _socket && _socket->bytesAvailable() > 0;
}

QCoro::Task<bool> HttpServerConnection::_offerUpgrade() {
    // Only a head that has not been read can be handed over: the WebSocket
    // handshake reads it again.
    while (_socket && _pending.isEmpty()) {
        const QByteArray head = _socket->peek(_limits.maxHead);
        const qsizetype end = head.indexOf("\r\n\r\n");
        if (end >= 0) {
            if (_upgrade && _upgrade(_socket.data(), head.left(end + 4))) {
                _handedOver = true;
                co_return true;
            }
            co_return false;
        }
        if (head.size() >= _limits.maxHead) {
            co_return false; // the parser reports the oversized head
        }
        const qint64 seen = _socket->bytesAvailable();
        if (_socket->state() != QAbstractSocket::ConnectedState) {
            co_return false;
        }
        // readyRead comes again for new bytes even while older ones stay unread.
        if (_headDeadline.hasExpired()) {
            co_return false; // the parser sees the time run out too
        }
        co_await SocketWait::readable(_socket.data(), _headTimeLeft());
        if (!_socket || _socket->bytesAvailable() == seen) {
            co_return false;
        }
    }
    co_return false;
}

QCoro::Task<> HttpServerConnection::_parseWhile(HttpMessageParser::State state) {
    while (_parser.state() == state) {
        if (_pending.isEmpty()) {
            // A head has a deadline, and so has a buffered body; a streamed
            // body may pause (a paused upload) for the idle time-out.
            const bool inHead = state == HttpMessageParser::State::head;
            if (!co_await _waitForBytes(inHead ? _headTimeLeft() : _bodyWait())) {
                if (_socket && _socket->state() == QAbstractSocket::ConnectedState) {
                    _timedOut = true;
                }
                _parser.finish();
                co_return;
            }
            // No more than has arrived: a fixed-size read would allocate a
            // whole block for every few bytes of a small request.
            _pending = _socket->read(std::min(_socket->bytesAvailable(), kReadBlock));
        }
        const qsizetype used = _parser.feed(_pending);
        _pending.remove(0, used);
    }
}

void HttpServerConnection::_send(const HttpResponse& response, bool keepAlive, bool headOnly) {
    QTcpSocket* socket = _socket.data();
    if (socket == nullptr || socket->state() != QAbstractSocket::ConnectedState) {
        return;
    }
    socket->write(response.serialize(keepAlive, headOnly));
}

QCoro::Task<> HttpServerConnection::_serve() {
    for (bool first = true;; first = false) {
        _parser.reset();
        _headDeadline.setRemainingTime(_limits.headTimeout);
        _awaitingRequest = true;
        if (_pending.isEmpty()) {
            const std::chrono::milliseconds idle =
                first ? _limits.headTimeout : std::min(_limits.keepAliveIdle, _limits.headTimeout);
            if (!co_await _waitForBytes(idle)) {
                co_return; // closed or idle between requests
            }
            if (co_await _offerUpgrade()) {
                co_return;
            }
        }
        co_await _parseWhile(HttpMessageParser::State::head);
        _awaitingRequest = false;
        if (_timedOut) {
            co_return; // a head that never completes gets no answer
        }
        if (_parser.state() == HttpMessageParser::State::failed) {
            // http_parser reports an oversized head as a header overflow.
            const bool tooLarge = _parser.error().contains("overflow");
            _send(HttpResponse::plainJson(
                      tooLarge ? 431 : 400,
                      {{"error", tooLarge ? "Request header too large" : "Malformed request"}}),
                  false);
            co_return;
        }
        HttpRequest request = makeRequest(_parser.head(), _socket->peerAddress());
        // After an upgrade request nothing on the connection is HTTP any more.
        const bool keepAlive = request.head.keepAlive && !request.head.upgrade;
        // A response to HEAD never carries a body, or the next one would be misread.
        const bool headOnly = request.method() == "HEAD";
        HttpRequestHandler::Start start = _handler.begin(request);
        if (start.response) {
            // The body is not wanted: answer, and close unless there is none.
            const bool noBody =
                !request.head.chunked && request.head.contentLength.value_or(0) == 0;
            _send(*start.response, keepAlive && noBody, headOnly);
            if (!(keepAlive && noBody)) {
                co_return;
            }
            co_await _parseWhile(HttpMessageParser::State::body);
            continue;
        }
        if (request.head.header("expect").compare("100-continue", Qt::CaseInsensitive) == 0) {
            _socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        }
        bool bodyTooLarge = false;
        _bodyDeadline = start.sink ? QDeadlineTimer(QDeadlineTimer::Forever)
                                   : QDeadlineTimer(_limits.bufferedBodyTimeout);
        if (start.sink) {
            HttpBodySink* sink = start.sink.get();
            _parser.setBodySink([sink](QByteArrayView chunk) { return sink->write(chunk); });
        } else {
            _parser.setBodySink([&request, &bodyTooLarge, this](QByteArrayView chunk) {
                if (request.body.size() + chunk.size() > _limits.maxBufferedBody) {
                    bodyTooLarge = true;
                    return false;
                }
                request.body.append(chunk);
                return true;
            });
        }
        co_await _parseWhile(HttpMessageParser::State::body);

        if (_parser.state() == HttpMessageParser::State::failed) {
            if (start.sink) {
                const HttpResponse response =
                    co_await start.sink->fail(QString::fromUtf8(_parser.error()));
                _send(response, false);
            } else if (_timedOut) {
                _send(HttpResponse::plainJson(408, {{"error", "Request body timed out"}}), false);
            } else if (bodyTooLarge) {
                _send(HttpResponse::plainJson(413, {{"error", "Request body too large"}}), false);
            } else {
                _send(HttpResponse::plainJson(400, {{"error", "Malformed request"}}), false);
            }
            co_return;
        }
        HttpResponse response;
        if (start.sink) {
            response = co_await start.sink->finish();
        } else {
            response = co_await _handler.handle(std::move(request));
        }
        _send(response, keepAlive, headOnly);
        // Once the connection is gone (or was aborted while the handler ran),
        // nothing more is served, not even a request already buffered.
        if (!keepAlive || !_socket || _socket->state() != QAbstractSocket::ConnectedState) {
            co_return;
        }
    }
}
