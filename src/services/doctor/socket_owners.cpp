/*
 * Finds the processes that hold a local port by reading /proc. portUse collects the socket inodes
 * on the port from the IPv4 and IPv6 tables through inodesOnPort. It then walks each /proc/PID/fd
 * directory, matching "socket:[inode]" links against the inodes still unclaimed, and stops as soon
 * as none are left. Owners are named from /proc/PID/comm, and inodes that no visible process holds
 * are counted as unseen.
 */
#include "services/doctor/socket_owners.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace SocketOwners {

namespace {

std::optional<QString> readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return QString::fromUtf8(file.readAll());
}

// The hex state code that /proc/net TCP tables print for LISTEN.
constexpr auto kListenState = u"0A";

// The text of a symbolic link as it is ("socket:[123]" for a socket).
QString linkText(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // readlink writes no terminating NUL, so the returned length bounds the string; an error or
    // empty link gives an empty QString.
    char buffer[128];
    const ssize_t length = ::readlink(name.constData(), buffer, sizeof buffer);
    return length > 0 ? QString::fromLatin1(buffer, length) : QString();
}

} // namespace

QSet<quint64> inodesOnPort(const QString& table, quint16 port, bool listeningOnly) {
    QSet<quint64> inodes;
    const QStringList lines = table.split(u'\n', Qt::SkipEmptyParts);
    // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // simplified() collapses the aligning runs of spaces, so the split yields one entry per
        // column.
        const QStringList fields = lines.at(i).simplified().split(u' ');
        if (fields.size() < 10) {
            continue;
        }
        const QString& local = fields.at(1);
        bool ok = false;
        // The port is the hex after the last colon: "0100007F:D0C5" gives 0xD0C5 = 53445.
        const uint localPort = local.section(u':', -1).toUInt(&ok, 16);
        if (!ok || localPort != port) {
            continue;
        }
        if (listeningOnly && fields.at(3) != kListenState) {
            continue;
        }
        const quint64 inode = fields.at(9).toULongLong(&ok);
        if (ok && inode != 0) {
            inodes.insert(inode);
        }
    }
    return inodes;
}

std::optional<PortUse> portUse(bool tcp, quint16 port) {
    const QString base = tcp ? u"/proc/net/tcp"_s : u"/proc/net/udp"_s;
    QSet<quint64> inodes;
    bool readable = false;
    // Reads both tables, for example /proc/net/tcp and /proc/net/tcp6; an unreadable one is
    // skipped, and nullopt comes only when neither opens.
    for (const QString& path : QStringList{base, base + u"6"_s}) {
        if (const std::optional<QString> table = readText(path)) {
            readable = true;
            // For TCP only LISTEN sockets count; for UDP any state does.
            inodes.unite(inodesOnPort(*table, port, tcp));
        }
    }
    if (!readable) {
        return std::nullopt;
    }
    PortUse use;
    use.sockets = static_cast<int>(inodes.size());
    // Shrinks as owners are found, so the scan of /proc can end early.
    QSet<quint64> unfound = inodes;
    const QStringList pids = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pidText : pids) {
        if (unfound.isEmpty()) {
            break;
        }
        bool ok = false;
        const qint64 pid = pidText.toLongLong(&ok);
        if (!ok) {
            continue;
        }
        const QString fdDir = u"/proc/"_s + pidText + u"/fd"_s;
        const QStringList fds = QDir(fdDir).entryList(QDir::System | QDir::NoDotAndDotDot);
        bool holds = false;
        for (const QString& fd : fds) {
            const QString link = linkText(fdDir + u'/' + fd);
            if (!link.startsWith(u"socket:[") || !link.endsWith(u']')) {
                continue;
            }
            // "socket:[" is 8 characters: "socket:[123]" (size 12) gives mid(8, 3) = "123".
            const quint64 inode = link.mid(8, link.size() - 9).toULongLong(&ok);
            // remove() succeeds only once per inode, so a socket shared by several processes is
            // credited to the first one scanned.
            if (ok && unfound.remove(inode)) {
                holds = true;
            }
        }
        if (holds) {
            const QString name =
                readText(u"/proc/"_s + pidText + u"/comm"_s).value_or(QString()).trimmed();
            const Owner owner{pid, name.isEmpty() ? u"?"_s : name};
            // A process holding several matching sockets is listed once.
            if (!use.owners.contains(owner)) {
                use.owners.append(owner);
            }
        }
    }
    // Sockets that no readable fd directory linked to.
    use.unseen = static_cast<int>(unfound.size());
    return use;
}

QString describe(const Owner& owner) {
    return owner.name + u" (pid "_s + QString::number(owner.pid) + u')';
}

} // namespace SocketOwners
