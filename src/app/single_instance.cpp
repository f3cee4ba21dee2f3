/*
 * Keeps one running program per user. claim() takes an exclusive flock on a lock file beside the
 * runtime-folder socket. The start that gets the lock listens on the socket; a start that does not
 * connects there, writes one JSON line holding its files and the autostart flag, and waits for
 * "ok\n". On the listening side, _accept() checks the peer's uid, reads one line per connection,
 * answers, and emits handedOver(). The lock descriptor stays open in _lockFd until the object is
 * destroyed.
 */
#include "app/single_instance.h"

#include "config/constants.h"
#include "services/logger.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto kTag = u"Kitewave";
// The whole answer a hand-over waits for; _handOver compares the bytes it read with it exactly, so
// a partial or different reply counts as not accepted.
constexpr auto kAccepted = "ok\n";

// The user id at the other end of a connected local socket (-1 when unknown).
qint64 peerUid(qintptr descriptor) {
    // SO_PEERCRED reports the uid, gid and pid of the process at the other end of a Unix socket,
    // as they were when it connected.
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) !=
        0) {
        return -1;
    }
    return credentials.uid;
}

bool sameUser(qintptr descriptor) {
    // getuid() returns an unsigned uid_t, and widened to qint64 it is never negative, so an
    // unknown peer (-1) never matches.
    return peerUid(descriptor) == static_cast<qint64>(::getuid());
}

} // namespace

SingleInstance::SingleInstance(QObject* parent)
    : QObject(parent) {
    connect(&_server, &QLocalServer::newConnection, this, &SingleInstance::_accept);
}

SingleInstance::~SingleInstance() {
    if (_lockFd >= 0) {
        ::close(_lockFd);
    }
}

QString SingleInstance::socketPath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // An empty path makes claim() run Alone without a lock or a socket.
    return folder.isEmpty() ? QString() : QDir(folder).filePath(u"kitewave-instance"_s);
}

SingleInstance::Role SingleInstance::claim(const QStringList& files, bool autostart) {
    const QString path = socketPath();
    if (path.isEmpty()) {
        Logger::write(kTag, u"No runtime folder: other starts cannot reach this one"_s);
        return Role::Alone;
    }
    // The lock is held for the life of the process and released by the
    // kernel however it ends, so a killed program never blocks the next.
    const QByteArray lockPath = QFile::encodeName(path + u".lock"_s);
    // O_CLOEXEC keeps programs this one execs from inheriting the descriptor, and with it the
    // lock.
    _lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (_lockFd < 0) {
        Logger::write(kTag, u"Cannot open the instance lock "_s + path + u".lock");
        return Role::Alone;
    }
    // With LOCK_NB a lock held elsewhere fails at once instead of waiting; that failure is taken
    // to mean another start is running.
    if (::flock(_lockFd, LOCK_EX | LOCK_NB) == 0) {
        // If listening fails, the lock stays held in _lockFd and this start still runs Alone.
        return _listen(path) ? Role::Primary : Role::Alone;
    }
    ::close(_lockFd);
    // Reset so the destructor does not close the descriptor a second time.
    _lockFd = -1;
    if (_handOver(path, files, autostart)) {
        return Role::HandedOver;
    }
    Logger::write(kTag, u"The running Kitewave did not answer; starting another"_s);
    return Role::Alone;
}

bool SingleInstance::_listen(const QString& path) {
    // A socket left by a killed program: nobody listens there any more, and
    // only the holder of the lock may listen.
    QLocalServer::removeServer(path);
    // UserAccessOption limits the socket file's permissions to its owner.
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server.listen(path)) {
        Logger::write(kTag, u"Cannot listen for other starts on "_s + path + u": " +
                                _server.errorString());
        return false;
    }
    return true;
}

void SingleInstance::_accept() {
    // Drains every pending connection, since one newConnection signal may stand for several.
    while (QLocalSocket* socket = _server.nextPendingConnection()) {
        if (!sameUser(socket->socketDescriptor())) {
            Logger::write(kTag, u"Refused a hand-over from another user"_s);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A start that connects and says nothing is dropped after a while.
        auto* timeout = new QTimer(socket);
        timeout->setSingleShot(true);
        connect(timeout, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        timeout->start(DesktopShell::kHandOverTimeout);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Data may arrive in pieces, so the handler waits for a whole line. A sender that
            // piles up more than kMaxHandOverBytes without a newline is cut off.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > DesktopShell::kMaxHandOverBytes) {
                    socket->abort();
                    socket->deleteLater();
                }
                return;
            }
            const QJsonObject message =
                QJsonDocument::fromJson(socket->readLine(DesktopShell::kMaxHandOverBytes)).object();
            QStringList files;
            for (const QJsonValue& file : message.value(u"files"_s).toArray()) {
                files.append(file.toString());
            }
            socket->write(kAccepted);
            // Closing the socket triggers disconnected, which schedules its deletion.
            socket->disconnectFromServer();
            Q_EMIT handedOver(files, message.value(u"autostart"_s).toBool());
        });
    }
}

bool SingleInstance::_handOver(const QString& path, const QStringList& files, bool autostart) {
    const QByteArray message =
        QJsonDocument(QJsonObject{{u"files"_s, QJsonArray::fromStringList(files)},
                                  {u"autostart"_s, autostart}})
            .toJson(QJsonDocument::Compact) +
        '\n';
    // The running program may be starting up and not listen yet.
    const QDeadlineTimer deadline(DesktopShell::kHandOverTimeout);
    QLocalSocket socket;
    while (true) {
        socket.connectToServer(path);
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            break;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        // Retries every 50 ms, for example while the running program holds the lock but has not
        // called listen() yet.
        QThread::msleep(50);
    }
    // The uid is checked on this side too, so files are never written to a socket that another
    // user's process listens on.
    if (!sameUser(socket.socketDescriptor())) {
        Logger::write(kTag, u"The socket "_s + path + u" belongs to another user");
        return false;
    }
    socket.write(message);
    QByteArray answer;
    // Reads until the answer ends in a newline, the deadline passes, or no data arrives before it.
    while (!answer.endsWith('\n') && !deadline.hasExpired() &&
           socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
        answer += socket.readAll();
    }
    return answer == kAccepted;
}
