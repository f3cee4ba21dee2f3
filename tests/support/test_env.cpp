/*
 * Implements the helpers declared in test_env.h. A TestHome points HOME and the XDG variables at
 * folders inside its own temporary directory. A LogCapture swaps a collecting sink into Logger and
 * puts the previous sink back when it is destroyed. Two free functions ask the loopback interface
 * for a port nobody is listening on and read this process's resident memory from /proc.
 */
#include "test_env.h"

#include <QDir>
#include <QTcpServer>

#include <cstdlib>

#include <unistd.h>

TestHome::TestHome() {
    const QDir root(_dir.path());
    const auto set = [&root](const char* variable, const char* sub) {
        root.mkpath(QString::fromLatin1(sub));
        qputenv(variable, QFile::encodeName(root.filePath(QString::fromLatin1(sub))));
    };
    qputenv("HOME", QFile::encodeName(root.path()));
    set("XDG_CONFIG_HOME", ".config");
    set("XDG_DATA_HOME", ".local/share");
    set("XDG_CACHE_HOME", ".cache");
    set("XDG_STATE_HOME", ".local/state");
    set("XDG_RUNTIME_DIR", "runtime");
    // Owner-only access (0700) on the runtime folder, the mode the XDG base directory rules
    // require of XDG_RUNTIME_DIR.
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Downloads resolve to $HOME/Downloads unless user-dirs.dirs says otherwise.
    root.mkpath(QStringLiteral("Downloads"));
}

QString TestHome::downloads() const {
    return QDir(_dir.path()).filePath(QStringLiteral("Downloads/Kitewave"));
}

LogCapture::LogCapture() {
    // The sink lambda captures this, so the capture must not outlive its own destruction; the
    // destructor hands back whatever sink was installed before.
    _previous = Logger::setSink([this](const QString& line) { _lines.append(line); });
}

LogCapture::~LogCapture() {
    Logger::setSink(std::move(_previous));
}

bool LogCapture::contains(const QString& fragment) const {
    return std::any_of(_lines.begin(), _lines.end(),
                       [&fragment](const QString& line) { return line.contains(fragment); });
}

// Port 0 lets the system pick a free ephemeral port; it is read back and the listener closed,
// leaving the port unbound.
quint16 closedLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

qint64 residentBytes() {
    QFile file(QStringLiteral("/proc/self/statm"));
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QList<QByteArray> fields = file.readAll().split(' ');
    // The second field of statm is the resident page count; for example 2500 pages times a
    // 4096-byte page is 10,240,000 bytes. A file with fewer than two fields yields -1.
    return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : -1;
}
