#pragma once

#include "services/http/http_exchange.h"
#include "services/http/http_message_parser.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include <chrono>
#include <functional>

// Serves the requests of one TCP connection, one at a time, for an
// HttpRequestHandler: parses heads, answers "Expect: 100-continue", streams or
// buffers bodies, writes responses and keeps the connection alive between them.
// A request that upgrades to a WebSocket can be taken over before any of its
// bytes are read.
class HttpServerConnection : public QObject {
    Q_OBJECT

public:
    struct Limits {
        std::chrono::milliseconds idleTimeout; // silence in the middle of a body
        qsizetype maxBufferedBody;             // bytes of a body held in memory
        qsizetype maxHead;                     // bytes of a request head
        // A whole request head must arrive this soon after the connection
        // opened or the previous response was sent.
        std::chrono::milliseconds headTimeout;
        // Silence allowed between requests before the next one begins.
        std::chrono::milliseconds keepAliveIdle;
        // A body held in memory must arrive in full this soon after its head
        // (streamed bodies may pause for the idle time-out).
        std::chrono::milliseconds bufferedBodyTimeout;
    };

    // Decides, from a complete request head that is still unread, whether the
    // socket is handed over (true: the connection lets go of the socket).
    using UpgradeHandler = std::function<bool(QTcpSocket* socket, const QByteArray& head)>;

    HttpServerConnection(QTcpSocket* socket, HttpRequestHandler& handler, Limits limits,
                         UpgradeHandler upgrade, QObject* parent = nullptr);
    ~HttpServerConnection() override;

    // Starts serving. finished() is emitted once the connection is over.
    void start();
    // Drops the connection at once; the request in progress fails.
    void abort();
    // Waiting for a request head (none of it has arrived yet, or it is still
    // incomplete): nothing is lost when the connection is dropped.
    bool isAwaitingRequest() const { return _awaitingRequest; }
    // When the current wait for a request head runs out.
    const QDeadlineTimer& headDeadline() const { return _headDeadline; }

Q_SIGNALS:
    void finished();

private:
    QCoro::Task<> _run();
    QCoro::Task<> _serve();
    // Sends what is left, then closes without resetting the connection.
    QCoro::Task<> _closeGracefully();
    // Waits for more bytes; false when the peer closed or the time ran out.
    QCoro::Task<bool> _waitForBytes(std::chrono::milliseconds timeout);
    // What is left of the time for the current request head.
    std::chrono::milliseconds _headTimeLeft() const;
    // How long the next wait for body bytes may last.
    std::chrono::milliseconds _bodyWait() const;
    // Peeks at the next request head without reading it; true when the socket
    // was handed over.
    QCoro::Task<bool> _offerUpgrade();
    // Reads and parses until the parser leaves `state`.
    QCoro::Task<> _parseWhile(HttpMessageParser::State state);
    void _send(const HttpResponse& response, bool keepAlive, bool headOnly = false);

    QPointer<QTcpSocket> _socket;
    HttpRequestHandler& _handler;
    Limits _limits;
    UpgradeHandler _upgrade;
    HttpMessageParser _parser{HttpMessageParser::Kind::request};
    QByteArray _pending; // read from the socket, not yet parsed
    bool _handedOver = false;
    QDeadlineTimer _headDeadline;
    QDeadlineTimer _bodyDeadline{QDeadlineTimer::Forever};
    // A head or body wait ran out of time while the peer was still there.
    bool _timedOut = false;
    bool _awaitingRequest = true;
};
