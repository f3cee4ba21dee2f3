#include "services/http/http_client.h"

#include "services/http/http_message_parser.h"

#include <QDeadlineTimer>
#include <QNetworkProxy>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <exception>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// Body bytes handed to the socket at a time (each flushed to the system at
// once), and how many may wait in it before the next block is written: enough
// to keep the connection busy, little enough that a paused or slow transfer
// holds almost nothing in memory.
constexpr qsizetype kBlockSize = 256 * 1024;
constexpr qint64 kMaxPending = 256 * 1024;
// Responses of this protocol are small JSON objects.
constexpr qsizetype kMaxResponseBody = 16 * 1024 * 1024;

QDeadlineTimer earliest(QDeadlineTimer a, QDeadlineTimer b) {
    return b < a ? b : a;
}

// Wakes one waiting coroutine when anything happens on a socket (bytes in,
// bytes out, a state change, an error) or when its deadline passes. The wake is
// remembered when nobody waits, and the waiter is resumed from the event loop,
// never from inside the socket's own signal, so the resumed code may abort or
// delete the socket freely.
class SocketEvents {
public:
    explicit SocketEvents(QAbstractSocket* socket) {
        _timer.setSingleShot(true);
        _timer.setTimerType(Qt::PreciseTimer);
        const auto wake = [this] {
            notify();
        };
        QObject::connect(socket, &QIODevice::readyRead, &_context, wake);
        QObject::connect(socket, &QIODevice::bytesWritten, &_context, wake);
        QObject::connect(socket, &QAbstractSocket::stateChanged, &_context, wake);
        QObject::connect(socket, &QAbstractSocket::errorOccurred, &_context, wake);
        QObject::connect(&_timer, &QTimer::timeout, &_context, wake);
    }
    SocketEvents(const SocketEvents&) = delete;
    SocketEvents& operator=(const SocketEvents&) = delete;

    // Completes after the next event (at once when one came since the last
    // wait) or when `deadline` has passed.
    auto next(QDeadlineTimer deadline) { return Awaiter{this, deadline}; }

private:
    struct Awaiter {
        SocketEvents* events;
        QDeadlineTimer deadline;

        bool await_ready() const noexcept { return events->_pending || deadline.hasExpired(); }
        void await_suspend(std::coroutine_handle<> waiter) {
            events->_waiter = waiter;
            if (!deadline.isForever()) {
                events->_timer.start(
                    std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())));
            }
        }
        void await_resume() const noexcept { events->_pending = false; }
    };

    void notify() {
        _pending = true;
        if (_waiter && !_resumeQueued) {
            _resumeQueued = true;
            QMetaObject::invokeMethod(
                &_context, [this] { resumeWaiter(); }, Qt::QueuedConnection);
        }
    }

    void resumeWaiter() {
        _resumeQueued = false;
        _timer.stop();
        if (const auto waiter = std::exchange(_waiter, nullptr)) {
            waiter.resume();
        }
    }

    QObject _context; // receiver of the connections; queued wakes die with it
    QTimer _timer;
    std::coroutine_handle<> _waiter;
    bool _pending = false;
    bool _resumeQueued = false;
};

bool hasLineBreak(QByteArrayView text) {
    return text.contains('\r') || text.contains('\n');
}

// One request, from connecting (or taking a kept-alive connection) to the last
// response byte. Lives in the frame of HttpClient::send, so it outlives every
// wait of run().
class ClientExchange {
public:
    ClientExchange(HttpClient::Request request, const HttpClient::Timeouts& timeouts)
        : _request(std::move(request))
        , _connectTimeout(timeouts.connect)
        , _sendTimeout(_request.sendTimeout.value_or(timeouts.send))
        , _receiveTimeout(_request.receiveTimeout.value_or(timeouts.receive))
        , _overall(_request.timeout ? QDeadlineTimer(*_request.timeout)
                                    : QDeadlineTimer(QDeadlineTimer::Forever))
        , _socket(_request.connection ? _request.connection->take(_request.host, _request.port)
                                      : nullptr)
        , _reused(_socket != nullptr) {
        if (!_socket) {
            _socket = std::make_unique<QTcpSocket>();
            _socket->setProxy(QNetworkProxy::NoProxy);
        }
        _events = std::make_unique<SocketEvents>(_socket.get());
    }

    ~ClientExchange() {
        if (_request.cancelHandle) {
            _request.cancelHandle->unbind(_ticket);
        }
        _events.reset();
        if (reusable()) {
            _request.connection->give(std::move(_socket), _request.host, _request.port);
        } else {
            _socket->abort();
        }
    }

    ClientExchange(const ClientExchange&) = delete;
    ClientExchange& operator=(const ClientExchange&) = delete;

    QCoro::Task<HttpClient::Response> run() {
        try {
            const bool connected = co_await connectSocket();
            if (connected) {
                const bool sent = co_await sendRequest();
                if (sent) {
                    co_await awaitResponse();
                }
            }
        } catch (const std::exception& e) {
            // Thrown by the body stream (a file that cannot be read) or by the
            // progress report.
            fail(QString::fromUtf8(e.what()));
        } catch (...) {
            fail(u"Unknown error while sending the request"_s);
        }
        HttpClient::Response response = _response;
        if (!_done) {
            response.error = u"The request ended without a response"_s;
        }
        co_return response;
    }

private:
    bool cancelled() const { return _request.cancelHandle && _request.cancelHandle->isCancelled(); }

    // The exchange ended cleanly with a whole response on a connection the
    // peer keeps alive, and nothing else is on the wire.
    bool reusable() const {
        return _request.connection && _complete && !_response.aborted && !cancelled() &&
               _parser.head().keepAlive && _bodyWritten == _bodyTotal && _inbox.isEmpty() &&
               _socket->state() == QAbstractSocket::ConnectedState &&
               _socket->bytesAvailable() == 0 && _socket->bytesToWrite() == 0;
    }

    void fail(const QString& error, HttpClient::Failure failure = HttpClient::Failure::other) {
        if (!_done) {
            _done = true;
            _response.error = error;
            _response.failure = failure;
        }
    }

    void abortByHandle() {
        if (!_done) {
            _done = true;
            _response.aborted = true;
            _response.error = u"Request aborted"_s;
        }
    }

    void failTimeout(const QString& which, HttpClient::Failure failure) {
        fail(_overall.hasExpired() ? u"Request timed out"_s : which, failure);
    }

    HttpClient::Failure connectFailure() const {
        switch (_socket->error()) {
        case QAbstractSocket::ConnectionRefusedError:
            return HttpClient::Failure::refused;
        case QAbstractSocket::HostNotFoundError:
        case QAbstractSocket::NetworkError:
            return HttpClient::Failure::unreachable;
        case QAbstractSocket::SocketTimeoutError:
            return HttpClient::Failure::connectTimedOut;
        default:
            return HttpClient::Failure::other;
        }
    }

    QString socketError(const QString& fallback) const {
        return _socket->error() == QAbstractSocket::UnknownSocketError ? fallback
                                                                       : _socket->errorString();
    }

    QCoro::Task<bool> connectSocket() {
        if (cancelled()) {
            abortByHandle();
            co_return false;
        }
        if (_request.port == 0) {
            fail(u"Invalid port"_s);
            co_return false;
        }
        if (_request.cancelHandle) {
            _ticket = _request.cancelHandle->bind([socket = _socket.get()] { socket->abort(); });
        }
        if (_reused) {
            co_return true;
        }
        _socket->connectToHost(_request.host, _request.port);
        const QDeadlineTimer deadline = earliest(QDeadlineTimer(_connectTimeout), _overall);
        while (true) {
            if (cancelled()) {
                abortByHandle();
                co_return false;
            }
            const auto state = _socket->state();
            if (state == QAbstractSocket::ConnectedState) {
                // Heads and the last bytes of a body go out at once, not when
                // the peer has acknowledged what went before.
                _socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                co_return true;
            }
            if (state == QAbstractSocket::UnconnectedState) {
                fail(socketError(u"Connection failed"_s), connectFailure());
                co_return false;
            }
            if (deadline.hasExpired()) {
                failTimeout(u"Connection timed out"_s, HttpClient::Failure::connectTimedOut);
                co_return false;
            }
            co_await _events->next(deadline);
        }
    }

    // The request head; false (with the failure set) for a request that cannot
    // be sent as given.
    bool buildHead(QByteArray& head) {
        if (_request.method.isEmpty() || hasLineBreak(_request.method) ||
            _request.method.contains(' ') || _request.target.isEmpty() ||
            hasLineBreak(_request.target) || _request.target.contains(' ')) {
            fail(u"Invalid request line"_s);
            return false;
        }
        bool hasHost = false;
        bool hasConnection = false;
        std::optional<qint64> declaredLength;
        for (const auto& [name, value] : _request.headers) {
            if (name.isEmpty() || hasLineBreak(name) || name.contains(':') || hasLineBreak(value)) {
                fail(u"Invalid header "_s + QString::fromLatin1(name));
                return false;
            }
            const QByteArray lower = name.toLower();
            hasHost = hasHost || lower == "host";
            hasConnection = hasConnection || lower == "connection";
            if (lower == "content-length") {
                bool ok = false;
                const qint64 length = value.trimmed().toLongLong(&ok);
                if (!ok || length < 0) {
                    fail(u"Invalid content-length header"_s);
                    return false;
                }
                declaredLength = length;
            }
        }
        if (_request.bodyStream) {
            if (!declaredLength) {
                fail(u"A streamed request body needs a content-length header"_s);
                return false;
            }
            _bodyTotal = *declaredLength;
        } else {
            if (declaredLength && *declaredLength != _request.body.size()) {
                fail(u"The content-length header does not match the body"_s);
                return false;
            }
            _bodyTotal = _request.body.size();
        }
        const bool sendsLength =
            !declaredLength && (!_request.body.isEmpty() || _request.method == "POST" ||
                                _request.method == "PUT" || _request.method == "PATCH");

        head = _request.method + ' ' + _request.target + " HTTP/1.1\r\n";
        if (!hasHost) {
            const QByteArray host = _request.host.toUtf8();
            head += "Host: " + (host.contains(':') ? '[' + host + ']' : host) + ':' +
                    QByteArray::number(_request.port) + "\r\n";
        }
        for (const auto& [name, value] : _request.headers) {
            head += name + ": " + value + "\r\n";
        }
        if (!hasConnection && !_request.connection) {
            head += "Connection: close\r\n";
        }
        if (sendsLength) {
            head += "Content-Length: " + QByteArray::number(_bodyTotal) + "\r\n";
        }
        head += "\r\n";
        return true;
    }

    QCoro::Task<bool> sendRequest() {
        QByteArray head;
        if (!buildHead(head)) {
            co_return false;
        }
        _headSize = head.size();
        const bool headSent = co_await write(head, false);
        if (!headSent) {
            co_return false;
        }
        if (_request.bodyStream) {
            HttpClient::BodyStream& stream = *_request.bodyStream;
            auto it = co_await stream.begin();
            while (it != stream.end()) {
                {
                    // Let go of the block before the stream makes the next
                    // one, so that it may reuse its buffer.
                    const QByteArray& block = *it;
                    if (_bodyWritten + block.size() > _bodyTotal) {
                        fail(u"The request body is longer than its content-length"_s);
                        co_return false;
                    }
                    if (!block.isEmpty()) {
                        const bool written = co_await write(block, true);
                        if (!written) {
                            co_return false;
                        }
                    }
                }
                co_await ++it;
            }
            // The stream may have waited long; look at the connection again.
            if (service()) {
                co_return false;
            }
            if (_bodyWritten < _bodyTotal) {
                fail(u"The request body ended after %1 of %2 bytes"_s.arg(_bodyWritten)
                         .arg(_bodyTotal));
                co_return false;
            }
        } else {
            for (qsizetype offset = 0; offset < _request.body.size(); offset += kBlockSize) {
                const bool written = co_await write(_request.body.mid(offset, kBlockSize), true);
                if (!written) {
                    co_return false;
                }
            }
        }
        const bool flushed = co_await drain(0);
        co_return flushed;
    }

    QCoro::Task<bool> write(QByteArray data, bool isBody) {
        if (service()) {
            co_return false;
        }
        if (_socket->write(data) != data.size()) {
            fail(socketError(u"Write failed"_s), HttpClient::Failure::connectionLost);
            co_return false;
        }
        _wireWritten += data.size();
        if (isBody) {
            _bodyWritten += data.size();
            // Hand what the socket holds (the head, then this block) to the
            // system now. Left to the event loop, every queued piece waits for
            // a pass of its own, which keeps a file of a few blocks at a
            // fraction of the link's speed.
            _socket->flush();
        }
        const bool drained = co_await drain(kMaxPending);
        co_return drained;
    }

    // Waits until at most `limit` bytes wait in the socket. False when the
    // exchange ended meanwhile (failure, abort, or an early response).
    QCoro::Task<bool> drain(qint64 limit) {
        qint64 pending = _socket->bytesToWrite();
        QDeadlineTimer deadline(_sendTimeout);
        while (true) {
            if (service()) {
                co_return false;
            }
            const qint64 now = _socket->bytesToWrite();
            if (now <= limit) {
                co_return true;
            }
            if (now < pending) {
                pending = now;
                deadline = QDeadlineTimer(_sendTimeout);
            }
            if (deadline.hasExpired() || _overall.hasExpired()) {
                failTimeout(u"Send timed out"_s, HttpClient::Failure::timedOut);
                co_return false;
            }
            co_await _events->next(earliest(deadline, _overall));
        }
    }

    QCoro::Task<> awaitResponse() {
        QDeadlineTimer deadline(_receiveTimeout);
        qint64 seen = _received;
        while (true) {
            if (service()) {
                co_return;
            }
            if (_received != seen) {
                seen = _received;
                deadline = QDeadlineTimer(_receiveTimeout);
            }
            if (deadline.hasExpired() || _overall.hasExpired()) {
                failTimeout(u"Receive timed out"_s, HttpClient::Failure::timedOut);
                co_return;
            }
            co_await _events->next(earliest(deadline, _overall));
        }
    }

    // Takes in what the socket has, reports progress and notices the end of
    // the exchange. True once it is over.
    bool service() {
        if (_done) {
            return true;
        }
        if (cancelled()) {
            abortByHandle();
            return true;
        }
        readResponse();
        if (_done) {
            return true;
        }
        reportProgress();
        if (cancelled()) { // the progress report may have cancelled
            abortByHandle();
            return true;
        }
        if (_socket->state() == QAbstractSocket::UnconnectedState) {
            peerClosed();
            return true;
        }
        return false;
    }

    void readResponse() {
        if (_socket->bytesAvailable() <= 0) {
            return;
        }
        const QByteArray data = _socket->readAll();
        _received += data.size();
        _inbox.append(data);
        qsizetype used = 0;
        while (!_done) {
            used += _parser.feed(QByteArrayView(_inbox).sliced(used));
            const auto state = _parser.state();
            if (state == HttpMessageParser::State::failed) {
                fail(_bodyTooLarge
                         ? u"The response body is too large"_s
                         : u"Malformed response: "_s + QString::fromLatin1(_parser.error()));
            } else if (state == HttpMessageParser::State::complete) {
                const int status = _parser.head().status;
                if (status >= 100 && status < 200 && status != 101) {
                    // An interim response (100 Continue); the real one follows.
                    _parser.reset();
                    _sinkSet = false;
                    _body.clear();
                    continue;
                }
                complete();
            } else if (state == HttpMessageParser::State::body && !_sinkSet) {
                _sinkSet = true;
                _parser.setBodySink([this](QByteArrayView chunk) {
                    if (_body.size() + chunk.size() > kMaxResponseBody) {
                        _bodyTooLarge = true;
                        return false;
                    }
                    _body.append(chunk);
                    return true;
                });
                continue;
            }
            break;
        }
        _inbox.remove(0, used);
    }

    void complete() {
        _done = true;
        _complete = true;
        const HttpHead& head = _parser.head();
        _response.status = head.status;
        _response.headers = head.headers;
        _response.body = _body;
        if (head.status < 200 || head.status > 299) {
            _response.error = u"HTTP status "_s + QString::number(head.status);
            _response.failure = HttpClient::Failure::status;
        }
    }

    void peerClosed() {
        if (_received > 0) {
            // A body that runs until the connection closes ends here.
            _parser.finish();
            if (_parser.state() == HttpMessageParser::State::complete) {
                complete();
                return;
            }
        }
        fail(socketError(u"Connection closed before the response was complete"_s),
             HttpClient::Failure::connectionLost);
    }

    void reportProgress() {
        if (!_request.onBytesSent || _headSize == 0 ||
            _socket->state() != QAbstractSocket::ConnectedState) {
            return;
        }
        const qint64 flushed = _wireWritten - _socket->bytesToWrite();
        const qint64 sent = std::clamp<qint64>(flushed - _headSize, 0, _bodyWritten);
        if (sent > _bodyReported) {
            _bodyReported = sent;
            _request.onBytesSent(sent, _bodyTotal);
        }
    }

    HttpClient::Request _request;
    std::chrono::milliseconds _connectTimeout;
    std::chrono::milliseconds _sendTimeout;
    std::chrono::milliseconds _receiveTimeout;
    QDeadlineTimer _overall;
    // Declared before _events, which must go first.
    std::unique_ptr<QTcpSocket> _socket;
    // The socket came open from the request's kept-alive connection.
    bool _reused = false;
    std::unique_ptr<SocketEvents> _events;
    quint64 _ticket = 0;

    HttpMessageParser _parser{HttpMessageParser::Kind::response};
    QByteArray _inbox;
    QByteArray _body;
    bool _sinkSet = false;
    bool _bodyTooLarge = false;
    qint64 _received = 0;

    qint64 _headSize = 0;
    qint64 _wireWritten = 0;
    qint64 _bodyTotal = 0;
    qint64 _bodyWritten = 0;
    qint64 _bodyReported = 0;

    bool _done = false;
    // A whole response arrived.
    bool _complete = false;
    HttpClient::Response _response;
};

} // namespace

QByteArray HttpClient::Response::header(QByteArrayView lowerName) const {
    for (const auto& [name, value] : headers) {
        if (name == lowerName) {
            return value;
        }
    }
    return {};
}

HttpClient::HttpClient(Timeouts timeouts)
    : _timeouts(timeouts) {}

QCoro::Task<HttpClient::Response> HttpClient::send(Request request) const {
    ClientExchange exchange(std::move(request), _timeouts);
    Response response = co_await exchange.run();
    co_return response;
}

QCoro::Task<bool> HttpClient::canConnect(QString host, quint16 port,
                                         std::chrono::milliseconds timeout) {
    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    SocketEvents events(&socket);
    socket.connectToHost(host, port);
    const QDeadlineTimer deadline(timeout);
    bool opened = false;
    while (true) {
        const auto state = socket.state();
        if (state == QAbstractSocket::ConnectedState) {
            opened = true;
            break;
        }
        if (state == QAbstractSocket::UnconnectedState || deadline.hasExpired()) {
            break;
        }
        co_await events.next(deadline);
    }
    socket.abort();
    co_return opened;
}

QByteArray HttpClient::encodeUriComponent(QStringView text) {
    return text.toUtf8().toPercentEncoding("!~*'()");
}
