#include "services/http/http_connection.h"

#include <QTcpSocket>

#include <sys/socket.h>

#include <cerrno>

namespace {

// True while the peer has not closed its side and sent nothing: a look at the
// socket itself, since the event loop may not have noticed a close yet.
bool quietAndOpen(QTcpSocket& socket) {
    if (socket.state() != QAbstractSocket::ConnectedState || socket.bytesAvailable() > 0) {
        return false;
    }
    char byte = 0;
    const auto seen =
        ::recv(static_cast<int>(socket.socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return seen < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

} // namespace

HttpConnection::HttpConnection(std::chrono::milliseconds maxIdle)
    : _maxIdle(maxIdle) {}

HttpConnection::~HttpConnection() {
    close();
}

bool HttpConnection::isOpenTo(const QString& host, quint16 port) const {
    return _socket && _host == host && _port == port &&
           _socket->state() == QAbstractSocket::ConnectedState;
}

void HttpConnection::close() {
    if (_socket) {
        _socket->abort();
        _socket.reset();
    }
}

std::unique_ptr<QTcpSocket> HttpConnection::take(const QString& host, quint16 port) {
    if (!isOpenTo(host, port) || _idle.elapsed() > _maxIdle.count() || !quietAndOpen(*_socket)) {
        close();
        return nullptr;
    }
    ++_reuses;
    return std::move(_socket);
}

void HttpConnection::give(std::unique_ptr<QTcpSocket> socket, const QString& host, quint16 port) {
    close();
    _socket = std::move(socket);
    _host = host;
    _port = port;
    _idle.start();
}
