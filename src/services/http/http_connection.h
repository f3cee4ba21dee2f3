#pragma once

#include "config/constants.h"

#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <memory>

class QTcpSocket;

// A kept-alive HTTP/1.1 connection that HttpClient sends several requests over,
// one after the other, so that a run of requests to one peer (the files of a
// batch) costs no connection set-up and no close per request. The client
// borrows the socket for each request and gives it back only when the
// exchange ended cleanly; a failed, aborted or cut exchange drops it, and the
// next request opens a fresh connection. The holder must outlive the requests
// that use it, and only one of them may run at a time.
class HttpConnection {
public:
    // A connection idle for longer than `maxIdle` is not reused.
    explicit HttpConnection(std::chrono::milliseconds maxIdle = ClientLimits::kMaxReuseIdle);
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    // An open, idle connection to that peer is held.
    bool isOpenTo(const QString& host, quint16 port) const;
    // Closes the held connection, if any.
    void close();

    // For HttpClient: the held socket when it is still open to that peer, has
    // not been idle too long, and the peer has neither closed it nor sent
    // anything unasked; otherwise nothing (and whatever was held is closed).
    std::unique_ptr<QTcpSocket> take(const QString& host, quint16 port);
    // For HttpClient: keeps a socket whose exchange ended cleanly.
    void give(std::unique_ptr<QTcpSocket> socket, const QString& host, quint16 port);
    // How many times a request went over a kept connection (tests).
    int reuseCount() const { return _reuses; }

private:
    std::chrono::milliseconds _maxIdle;
    QElapsedTimer _idle; // since the socket was given back
    std::unique_ptr<QTcpSocket> _socket;
    QString _host;
    quint16 _port = 0;
    int _reuses = 0;
};
