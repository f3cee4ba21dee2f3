/*
 * Implements the socket waits as one coroutine that gathers readiness, disconnection, socket
 * errors and destruction into a single signal and awaits it with a time-out. readable and written
 * differ only in whether readyRead or bytesWritten counts as progress.
 */
#include "services/http/socket_wait.h"

#include <QCoroSignal>

SocketActivity::SocketActivity(QAbstractSocket* socket, bool forWriting) {
    if (forWriting) {
        connect(socket, &QIODevice::bytesWritten, this, &SocketActivity::happened);
    } else {
        connect(socket, &QIODevice::readyRead, this, &SocketActivity::happened);
    }
    connect(socket, &QAbstractSocket::disconnected, this, &SocketActivity::happened);
    connect(socket, &QAbstractSocket::errorOccurred, this, &SocketActivity::happened);
    connect(socket, &QObject::destroyed, this, &SocketActivity::happened);
}

namespace {

QCoro::Task<bool> waitFor(QAbstractSocket* socket, bool forWriting,
                          std::chrono::milliseconds timeout) {
    // A null or unconnected socket counts as activity and yields true at once, so a wait never
    // sits on a socket that can no longer signal.
    if (socket == nullptr || socket->state() == QAbstractSocket::UnconnectedState) {
        co_return true;
    }
    SocketActivity activity(socket, forWriting);
    // qCoro yields an empty optional only when the time-out expires; any of the signals connected
    // above fills it, so true means activity and false means time ran out.
    const auto result = co_await qCoro(&activity, &SocketActivity::happened, timeout);
    co_return result.has_value();
}

} // namespace

namespace SocketWait {

QCoro::Task<bool> readable(QAbstractSocket* socket, std::chrono::milliseconds timeout) {
    return waitFor(socket, false, timeout);
}

QCoro::Task<bool> written(QAbstractSocket* socket, std::chrono::milliseconds timeout) {
    return waitFor(socket, true, timeout);
}

} // namespace SocketWait
