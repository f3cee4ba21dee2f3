#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// Which processes hold a port, read from /proc: the sockets of this network
// namespace in /proc/net/{tcp,udp}[6], and their owners through the socket
// links in /proc/PID/fd.
namespace SocketOwners {

struct Owner {
    qint64 pid = 0; // 0: no process this user can see holds the socket
    QString name;   // /proc/PID/comm
    friend bool operator==(const Owner&, const Owner&) = default;
};

struct PortUse {
    int sockets = 0;
    // One per socket whose owner was found, each process once; sockets beyond
    // those are held by processes this user cannot see.
    QList<Owner> owners;
    int unseen = 0;
};

// The inodes of the sockets on local `port` in one /proc/net table's text;
// with `listeningOnly`, TCP sockets in the LISTEN state only.
QSet<quint64> inodesOnPort(const QString& table, quint16 port, bool listeningOnly);

// UDP sockets bound to `port`, or TCP sockets listening on it, over IPv4 and
// IPv6; none when /proc/net cannot be read.
std::optional<PortUse> portUse(bool tcp, quint16 port);

// "python3 (pid 4242)".
QString describe(const Owner& owner);

} // namespace SocketOwners
