#pragma once

#include "services/http/http_cancel_handle.h"
#include "services/http/http_connection.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroAsyncGenerator>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringView>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// A small HTTP/1.1 client on QTcpSocket. A request has a connection of its own
// ("Connection: close") unless it names a kept-alive HttpConnection to go
// over (see Request::connection). Bodies go out in blocks of 256 KiB with at most about
// one block waiting in the socket, so a streamed body is never held whole in
// memory and a slow receiver slows the stream down. Every outcome, including
// time-outs, refusals and aborts, comes back as a Response; nothing throws.
class HttpClient {
public:
    struct Timeouts {
        // From connectToHost until the connection is open.
        std::chrono::milliseconds connect;
        // Bytes are waiting in the socket and none of them leave for this long.
        // A body stream that takes its time producing the next block (a paused
        // upload) is not waiting to send, so it never runs into this limit.
        std::chrono::milliseconds send;
        // Once the request is out: no response byte arrives for this long.
        std::chrono::milliseconds receive;
    };

    // Header names and values as they go on the wire, in order.
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    // A body pulled block by block; a throw inside it fails the request.
    using BodyStream = QCoro::AsyncGenerator<QByteArray>;
    // (body bytes that have left the socket, body length), each time it grows.
    using SendProgress = std::function<void(qint64 sent, qint64 total)>;

    struct Request {
        QByteArray method = QByteArrayLiteral("GET");
        QString host;
        quint16 port = 0;
        // Path and query, already percent-encoded.
        QByteArray target = QByteArrayLiteral("/");
        // Host, Connection and (unless given here) Content-Length are added.
        Headers headers;
        QByteArray body;
        // Sent instead of `body` when set. Needs a content-length header; a
        // stream that ends short of it or runs past it fails the request.
        std::optional<BodyStream> bodyStream;
        // Replace the client's send and receive time-outs for this request.
        std::optional<std::chrono::milliseconds> sendTimeout;
        std::optional<std::chrono::milliseconds> receiveTimeout;
        // The whole request, from connecting to the last response byte. It
        // cannot cut short a body stream that is busy producing a block.
        std::optional<std::chrono::milliseconds> timeout;
        SendProgress onBytesSent;
        std::shared_ptr<HttpCancelHandle> cancelHandle;
        // Goes over this connection when it holds an open one to the same
        // peer, else over a new one; either is kept there afterwards when the
        // exchange ended cleanly and the peer keeps it alive. Unset: a
        // connection of its own, closed at the end ("Connection: close").
        std::shared_ptr<HttpConnection> connection;
    };

    // What kind of failure a response reports.
    enum class Failure {
        none,
        refused,         // nothing listens on the port
        unreachable,     // no route to the host, or no such host
        connectTimedOut, // the connection did not open in time
        timedOut,        // the peer stopped taking bytes or answering
        connectionLost,  // the connection closed or broke mid-exchange
        status,          // a whole response with a status outside 200..299
        other,           // the request itself, its body stream, a bad response
    };

    struct Response {
        int status = 0;  // 0 when no response head arrived
        Headers headers; // names lower-cased
        QByteArray body;
        // Empty for a complete 2xx response; otherwise what went wrong, e.g.
        // "Connection refused", "Receive timed out" or "HTTP status 403".
        QString error;
        Failure failure = Failure::none;
        // The request was ended through its cancel handle.
        bool aborted = false;

        bool ok() const { return error.isEmpty(); }
        // The first header of that (lower-case) name, or a null array.
        QByteArray header(QByteArrayView lowerName) const;
    };

    explicit HttpClient(Timeouts timeouts);

    const Timeouts& timeouts() const { return _timeouts; }

    // The client must outlive the requests it runs.
    QCoro::Task<Response> send(Request request) const;

    // Opens a TCP connection and closes it again at once: true when it opened
    // within `timeout`. A refused port answers in about a millisecond.
    static QCoro::Task<bool> canConnect(QString host, quint16 port,
                                        std::chrono::milliseconds timeout);

    // UTF-8 percent-encoding that leaves letters, digits and - _ . ! ~ * ' ( )
    // as they are, for query values and header values that must stay ASCII.
    static QByteArray encodeUriComponent(QStringView text);

private:
    Timeouts _timeouts;
};
