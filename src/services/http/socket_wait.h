#pragma once

#include <QAbstractSocket>
#include <QCoroTask>
#include <QObject>

#include <chrono>

// Waiting for a socket in a coroutine. Unlike waiting for readyRead alone, these
// also wake when the peer goes away or the socket fails, and they never return
// at once merely because older bytes are still buffered. Each yields false only
// when the time ran out; a negative time-out waits without limit.
namespace SocketWait {

QCoro::Task<bool> readable(QAbstractSocket* socket, std::chrono::milliseconds timeout);
QCoro::Task<bool> written(QAbstractSocket* socket, std::chrono::milliseconds timeout);

} // namespace SocketWait

// Funnels the socket signals a wait cares about into one signal to await.
class SocketActivity : public QObject {
    Q_OBJECT

public:
    SocketActivity(QAbstractSocket* socket, bool forWriting);

Q_SIGNALS:
    void happened();
};
