// HttpTransferServer driven by real clients: curl for the HTTP endpoints, raw
// sockets for broken requests and dropped connections.

#include "file_size_limit.h"
#include "models/air_session.h"
#include "models/device.h"
#include "models/json.h"
#include "models/transfer.h"
#include "services/file_handler.h"
#include "services/http_transfer_server.h"
#include "test_env.h"

#include <QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// The identity every server in these tests starts with. Receiver::info() repeats its id, name and
// device type by hand, so a change here must be made there too.
const NearbyDevice kLocalDevice(u"0f0e0d0c"_s, u"Receiver Box"_s, u"127.0.0.1"_s, 0, u"linux"_s);
// The device named as "sender" in every prepareBody() announcement. prepareAccepted checks that
// its id, name, IP and type reach onPrepareRequest unchanged.
const NearbyDevice kSender(u"a1b2c3d4"_s, u"Sender Laptop"_s, u"10.0.0.7"_s, 53318, u"windows"_s);

// One HTTP response as curl printed it (interim 1xx responses skipped).
struct Reply {
    // The default of -1 means an empty Reply, as runCurl returns on a time-out, fails
    // VERIFY_REPLY's exit-code check instead of passing by accident.
    int exitCode = -1; // curl's exit code; -1 when it did not finish in time
    // Stays 0 when curl's output held no final response head at all.
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers; // names lower-cased
    QByteArray body;
    QByteArray stderrText;

    // A linear search in which the first header of that name wins. The argument must already be
    // lower-case because stored names are lower-cased. An absent header gives an empty array,
    // which tests compare with QByteArray() to assert absence (for example no Content-Length on a
    // 204).
    QByteArray header(const QByteArray& lowerName) const {
        for (const auto& [name, value] : headers) {
            if (name == lowerName) {
                return value;
            }
        }
        return {};
    }
    // Callers check is_object() on the result before reading fields, so a body that is not JSON
    // fails a check with the body printed.
    Json json() const { return Json::parse(body.toStdString(), nullptr, false); }
};

// Peels head blocks, each ending in a blank line, off curl's -i output and keeps the first non-1xx
// one. For example, "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nA: b\r\n\r\n{}": the first
// pass reads 100, drops that block and loops; the second reads 200, header ("a", "b") and body
// "{}". If no blank line is left, the reply is returned as built so far, with status 0 when no
// final head was found.
Reply parseCurlOutput(QByteArray out) {
    Reply reply;
    for (;;) {
        const qsizetype end = out.indexOf("\r\n\r\n");
        if (end < 0) {
            return reply;
        }
        // Splits on '\n' alone. The '\r' left at each line's end is removed by the trimmed() calls
        // below.
        const QList<QByteArray> lines = out.left(end).split('\n');
        const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
        // "HTTP/1.1 404 Not Found" splits on spaces into tokens whose second is "404". A status
        // line without a space yields 0.
        const int status = statusLine.size() > 1 ? statusLine[1].toInt() : 0;
        // The + 4 also drops the CRLFCRLF, so out now starts at the next response head or at the
        // body.
        out.remove(0, end + 4);
        // Interim answers such as 100 Continue are dropped and the loop goes on to the response
        // that follows.
        if (status >= 100 && status < 200) {
            continue;
        }
        reply.status = status;
        // Index 0 is the status line. Lines with no colon, or with a colon in first position, are
        // skipped.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0) {
                reply.headers.append(
                    {lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed()});
            }
        }
        // Everything after the final head counts as body. Each curl run here makes a single
        // request.
        reply.body = out;
        return reply;
    }
}

// curl running in the background; waiting keeps the event loop (and so the
// server) running.
class Curl {
public:
    // Fixed options go first and the caller's arguments after them. -sS silences progress but
    // keeps error text for stderrText. -i puts the response heads into stdout for parseCurlOutput.
    // --noproxy "*" keeps proxy settings in the environment from redirecting loopback requests.
    // --max-time 60 bounds every run.
    explicit Curl(const QStringList& arguments) {
        _process.start(u"curl"_s, QStringList{u"-sS"_s, u"-i"_s, u"--http1.1"_s, u"--noproxy"_s,
                                              u"*"_s, u"--max-time"_s, u"60"_s} +
                                      arguments);
    }
    // A curl still running, for example after a failed check returned early, is killed and reaped,
    // so no process outlives its Curl object.
    ~Curl() {
        // Skips the kill when curl has already ended.
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished(2'000);
        }
    }
    Curl(const Curl&) = delete;
    Curl& operator=(const Curl&) = delete;

    // Succeeds at once if curl has already ended or its finished signal was already recorded.
    // Otherwise the spy's wait runs the event loop for up to timeoutMs, and that loop is what lets
    // the in-process server accept and answer.
    bool wait(int timeoutMs) {
        return _process.state() == QProcess::NotRunning || !_finished.isEmpty() ||
               _finished.wait(timeoutMs);
    }
    // Reads all output collected so far. The exit code is reported only for a normal exit; a curl
    // still running, crashed or killed gives -1.
    Reply reply() {
        Reply reply = parseCurlOutput(_process.readAllStandardOutput());
        reply.stderrText = _process.readAllStandardError();
        reply.exitCode = _process.state() == QProcess::NotRunning &&
                                 _process.exitStatus() == QProcess::NormalExit
                             ? _process.exitCode()
                             : -1;
        return reply;
    }

private:
    QProcess _process;
    // Declared after _process so that it is built after the process exists and can connect to its
    // finished signal.
    QSignalSpy _finished{&_process, &QProcess::finished};
};

// On a time-out, returns a default Reply (exit code -1, status 0), and the Curl destructor kills
// the process.
Reply runCurl(const QStringList& arguments, int timeoutMs = 30'000) {
    Curl curl(arguments);
    if (!curl.wait(timeoutMs)) {
        return {};
    }
    return curl.reply();
}

// One file entry of an announcement. Tests pass zero, negative and huge sizes on purpose.
struct Announced {
    QString id;
    QString name;
    qint64 size;
};

// Builds {"sessionId", "sender", "files": [{id, name, size}, ...]}, keeping the order of the list.
// The sender is always kSender.
QByteArray prepareBody(const QString& sessionId, const QList<Announced>& files) {
    Json list = Json::array();
    for (const Announced& file : files) {
        list.push_back(
            {{"id", json::utf8(file.id)}, {"name", json::utf8(file.name)}, {"size", file.size}});
    }
    return json::dump(
        {{"sessionId", json::utf8(sessionId)}, {"sender", kSender.toJson()}, {"files", list}});
}

// The same seed always gives the same bytes, so a source file and its expected content match and a
// failure can be reproduced. fillRange writes size/4 whole 32-bit words and the loop fills the
// last 0 to 3 bytes. For size 10 003, 2 500 words cover bytes 0 to 9 999 and the loop fills bytes
// 10 000 to 10 002.
QByteArray randomBytes(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    for (qsizetype i = size / 4 * 4; i < size; ++i) {
        bytes[i] = static_cast<char>(generator.bounded(256));
    }
    return bytes;
}

// Gives an empty array when the file cannot be opened, so a missing saved file fails the "==
// bytes" checks rather than aborting the test.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The folder under the home directory's Downloads where the tests expect received files to be
// stored. cleanup() deletes it after each test.
QString downloads() {
    return QDir::home().filePath(u"Downloads/Kitewave"_s);
}

// Files only, hidden ones included, sorted by name, so tests can compare the result with sorted
// expected lists.
QStringList downloadedNames() {
    return QDir(downloads()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Everything in the (private) temporary folder: uploads never go there.
QStringList tempUploads() {
    // initTestCase points TMPDIR at a private folder, so any entry found here was left by the
    // server.
    return QDir(QDir::tempPath())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Hidden entries of the download folder (files of uploads in progress where
// unnamed files are unavailable, or leftovers).
QStringList hiddenDownloads() {
    // The ".*" filter, together with the Hidden flag, keeps only names that start with a dot,
    // whether they are files or folders.
    return QDir(downloads())
        .entryList({u".*"_s},
                   QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Files this process holds open in the download folder: uploads in progress,
// whether their files have a name yet or not.
int openDownloads() {
    // Creates the folder first because canonicalFilePath() is empty for a path that does not
    // exist. The prefix would then be "/" and would match almost every descriptor.
    QDir().mkpath(downloads());
    // The canonical path resolves symbolic links, as the link targets read from /proc/self/fd are
    // resolved paths. The trailing '/' keeps the folder itself and siblings such as
    // "<folder>-moved" from matching.
    const QByteArray folder = QFile::encodeName(QFileInfo(downloads()).canonicalFilePath()) + '/';
    int count = 0;
    for (const QFileInfo& fd :
         QDir(u"/proc/self/fd"_s)
             .entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        // readlink writes no terminating NUL, so only the first n bytes are used below. Targets of
        // sockets and pipes do not start with the folder path and are not counted.
        char target[4096];
        const ssize_t n =
            ::readlink(QFile::encodeName(fd.filePath()).constData(), target, sizeof target);
        if (n > 0 && QByteArray(target, n).startsWith(folder)) {
            ++count;
        }
    }
    return count;
}

// The second loopback address, so that a client can be another peer.
const QString kOtherPeer = u"127.0.0.2"_s;

// Counts this process's descriptors. The directory listing opens one descriptor itself, but it
// does so on every call, so comparisons between calls stay fair.
int openFdCount() {
    return static_cast<int>(QDir(u"/proc/self/fd"_s)
                                .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                                .size());
}

// A plain connection to the server that collects what comes back.
struct RawConnection {
    // The readyRead handler is connected before connecting, so every byte the server sends ends up
    // in received. The handler captures this, so a RawConnection must stay where it was built.
    explicit RawConnection(quint16 port) {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    // True if the connection was already made or is made within 5 s, during which the event loop
    // runs.
    bool waitConnected() { return !connected.isEmpty() || connected.wait(5'000); }

    QTcpSocket socket;
    QByteArray received;
    // Both spies are declared after socket and attach to it once it exists. disconnected is used
    // to tell when the server closed the connection.
    QSignalSpy connected{&socket, &QTcpSocket::connected};
    QSignalSpy disconnected{&socket, &QTcpSocket::disconnected};
};

// Raw bytes sent on a new connection, and what came back until the server
// ended the connection (or 10 s passed). closeAfterSending: end our side too.
struct RawExchange {
    // Whether the TCP connection was made within 5 s.
    bool connected = false;
    // Whether a disconnect was seen within 10 s of sending.
    bool ended = false;
    QByteArray received;
};

// Opens a connection, writes the bytes once, and optionally closes our side after they are
// flushed. It then waits for the disconnect, and the final readAll() picks up bytes that arrived
// without a readyRead being handled.
RawExchange exchangeRaw(quint16 port, const QByteArray& bytes, bool closeAfterSending = false) {
    RawExchange result;
    RawConnection raw(port);
    result.connected = raw.waitConnected();
    if (result.connected) {
        raw.socket.write(bytes);
        if (closeAfterSending) {
            raw.socket.disconnectFromHost();
        }
        result.ended = !raw.disconnected.isEmpty() || raw.disconnected.wait(10'000);
        raw.received += raw.socket.readAll();
    }
    result.received = raw.received;
    return result;
}

// Lets this process open at least `wanted` descriptors (up to the hard limit).
bool raiseFileLimit(rlim_t wanted) {
    // Returns true only if the soft limit ends at or above wanted. The soft limit cannot exceed
    // the hard limit: with a hard limit of 1 024 and wanted 4 096, the soft limit becomes 1 024
    // and the function returns false.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return false;
    }
    if (limit.rlim_cur >= wanted) {
        return true;
    }
    limit.rlim_cur = std::min(wanted, limit.rlim_max);
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur >= wanted;
}

// Client connections opened from one local address, counting how many the
// server ended.
class ConnectionCrowd {
public:
    // Each socket binds to `from` before connecting, so the server sees that address as the peer.
    // Connections are only started here; callers wait for them with QTRY. The lambdas capture
    // this, so a crowd must stay where it was built, which is why
    // stopWithManyConnectionsAndSessions holds its crowds through unique_ptr.
    ConnectionCrowd(const QString& from, quint16 port, int count) {
        for (int i = 0; i < count; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            // Counts connections that the server ended after they were made.
            QObject::connect(socket.get(), &QTcpSocket::disconnected, [this] { ++ended; });
            QObject::connect(socket.get(), &QTcpSocket::errorOccurred,
                             [this](QAbstractSocket::SocketError error) {
                                 // A remote close is the expected way to be turned away. Any other
                                 // error, such as a refused connect, counts as failed, so tests
                                 // can tell a closed connection from one that never opened.
                                 if (error != QAbstractSocket::RemoteHostClosedError) {
                                     ++failed;
                                 }
                             });
            socket->bind(QHostAddress(from));
            socket->connectToHost(QHostAddress::LocalHost, port);
            sockets.push_back(std::move(socket));
        }
    }
    int connected() const {
        return int(std::count_if(sockets.begin(), sockets.end(), [](const auto& socket) {
            return socket->state() == QAbstractSocket::ConnectedState;
        }));
    }

    // Held through unique_ptr because QTcpSocket cannot be moved and must keep its address while
    // the vector grows.
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    int ended = 0;
    int failed = 0;
};

// An announcement of `count` small files "<prefix><n>", written to a file
// (too large for a command line).
QByteArray manyFilesBody(const QString& sessionId, int count, const QByteArray& prefix = "f") {
    QByteArray files;
    // About 40 bytes per entry, so the text is seldom reallocated while it grows.
    files.reserve(count * 40);
    for (int i = 0; i < count; ++i) {
        // Written as text rather than through Json. Ids are prefix plus index, names are
        // "file-<i>.txt", and every size is 1. With prefix "s1", file 0 gets the id "s10", which
        // is the id pendingFilesPerPeer uploads to free one of session s1's files.
        files += (i == 0 ? "{\"id\":\"" : ",{\"id\":\"") + prefix + QByteArray::number(i) +
                 "\",\"name\":\"file-" + QByteArray::number(i) + ".txt\",\"size\":1}";
    }
    return R"({"sessionId":")" + sessionId.toUtf8() + R"(","sender":)" +
           json::dump(kSender.toJson()) + R"(,"files":[)" + files + "]}";
}

// One call of onPrepareRequest, with the files as the server built them.
struct PrepareCall {
    QString sessionId;
    NearbyDevice sender;
    QList<FileTransfer> files;
};

// One call of onUploadProgress. received and total are byte counts.
struct ProgressCall {
    QString sessionId;
    QString fileId;
    qint64 received;
    qint64 total;
    double speed;
};

// A started server whose callbacks record what they were told.
class Receiver {
public:
    // Each callback appends to a member, so tests can check what the server reported and in what
    // order.
    Receiver() {
        server.onPrepareRequest = [this](const QString& sessionId, const NearbyDevice& sender,
                                         const QList<FileTransfer>& files) {
            prepares.push_back({sessionId, sender, files});
            // Reads accept when the call is made, so a test may set it to false before posting.
            // answer() turns the bool into an already finished task.
            return answer(accept);
        };
        server.onUploadProgress = [this](const QString& sessionId, const QString& fileId,
                                         qint64 received, qint64 total, double speed) {
            progress.push_back({sessionId, fileId, received, total, speed});
        };
        server.onUploadComplete = [this](const QString& sessionId, const QString& fileId,
                                         const QString& savedPath) {
            // Each entry is {sessionId, fileId, savedPath}. errors and cancelled below hold
            // {sessionId, fileId, error} and {sessionId, fileId}.
            completed.append({sessionId, fileId, savedPath});
        };
        server.onUploadError = [this](const QString& sessionId, const QString& fileId,
                                      const QString& error) {
            errors.append({sessionId, fileId, error});
        };
        server.onUploadCancelled = [this](const QString& sessionId, const QString& fileId) {
            cancelled.append({sessionId, fileId});
        };
        server.onAirGrab = [this](const AirGrabSession& offer) {
            grabs.push_back(offer);
        };
        server.onAirCancel = [this](const QString& token) {
            airCancels.append(token);
        };
        server.onAirClaim = [this](const QString& token, const NearbyDevice& claimer) {
            claims.emplace_back(token, claimer);
        };
        // Returns `active` as it is when the request arrives. airActive either sets `active` or
        // removes this callback.
        server.activeAirGrab = [this] {
            return active;
        };
    }

    // waitFor runs the event loop until startServer finishes. A failed start gives no value, which
    // maps to port 0 and so to false. The server was built with port 0, so the system picks a free
    // port.
    bool start() {
        port = QCoro::waitFor(server.startServer(kLocalDevice)).value_or(0);
        return port != 0;
    }

    // Always addresses 127.0.0.1. Which address the client sends from is chosen separately,
    // through source().
    QString url(const QString& pathAndQuery) const {
        return u"http://127.0.0.1:"_s + QString::number(port) + pathAndQuery;
    }

    // `from`: the local address the client sends from (default 127.0.0.1).
    Reply post(const QString& pathAndQuery, const QByteArray& body,
               const QString& from = {}) const {
        // The body goes inline on curl's command line, so this suits only small bodies; postFile
        // sends large ones from a file. An empty body sends a POST with no content.
        return runCurl(source(from) +
                       QStringList{u"-X"_s, u"POST"_s, u"-H"_s, u"Content-Type: application/json"_s,
                                   u"--data-binary"_s, QString::fromUtf8(body), url(pathAndQuery)});
    }

    // --data-binary without -X makes curl send a POST with the file's bytes as they are. Session
    // and file ids go into the query unencoded, so hostileNames writes its URL by hand with %2F in
    // the id.
    QStringList uploadArguments(const QString& sessionId, const QString& fileId,
                                const QString& path, const QString& from = {}) const {
        return source(from) +
               QStringList{u"-H"_s, u"Content-Type: application/octet-stream"_s, u"--data-binary"_s,
                           u'@' + path,
                           url(u"/api/v1/upload?sessionId="_s + sessionId + u"&fileId=" + fileId)};
    }

    Reply upload(const QString& sessionId, const QString& fileId, const QString& path,
                 const QString& from = {}) const {
        return runCurl(uploadArguments(sessionId, fileId, path, from));
    }

    // Returns only the status, which is 0 if curl did not finish in time.
    int announce(const QString& sessionId, const QList<Announced>& files,
                 const QString& from = {}) const {
        return post(u"/api/v1/prepare"_s, prepareBody(sessionId, files), from).status;
    }

    static QStringList source(const QString& from) {
        return from.isEmpty() ? QStringList() : QStringList{u"--interface"_s, from};
    }

    // POSTs the file's content as JSON, from a local address of choice.
    Reply postFile(const QString& pathAndQuery, const QString& bodyFile,
                   const QString& from = u"127.0.0.1"_s) const {
        // Reads the body from the file, which is needed for bodies far too large for a command
        // line. Unlike post(), it always binds to `from`.
        return runCurl({u"--interface"_s, from, u"-H"_s, u"Content-Type: application/json"_s,
                        u"--data-binary"_s, u'@' + bodyFile, url(pathAndQuery)});
    }

    // What /api/v1/info answers, byte for byte.
    QByteArray info() const {
        // Compared byte for byte with the server's answer, so field order and formatting here must
        // match what the server writes. The port is whatever start() obtained.
        return json::dump(Json{{"id", "0f0e0d0c"},
                               {"name", "Receiver Box"},
                               {"port", port},
                               {"deviceType", "linux"},
                               {"serviceId", "com.quartzhollow.kitewave"},
                               {"protocol", "kitewave-v1"}});
    }

    static QCoro::Task<bool> answer(bool accepted) { co_return accepted; }

    // true by default, so announcements are accepted unless a test turns this off.
    bool accept = true;
    // Empty means no offer: GET /api/v1/air/active then answers 204.
    std::optional<AirGrabSession> active;
    std::vector<PrepareCall> prepares;
    std::vector<ProgressCall> progress;
    QList<QStringList> completed;
    QList<QStringList> errors;
    QList<QStringList> cancelled;
    std::vector<AirGrabSession> grabs;
    QStringList airCancels;
    std::vector<std::pair<QString, NearbyDevice>> claims;
    quint16 port = 0;
    // Built before server and destroyed after it, so it records the server's first log line; the
    // info test expects that line to be the only one.
    LogCapture log;
    // Last, so it goes first: its callbacks write into the members above.
    HttpTransferServer server{0};
};

} // namespace

// Every response carries the three access-control headers.
#define VERIFY_CORS(reply)                                                                         \
    do {                                                                                           \
        QCOMPARE((reply).header("access-control-allow-origin"), QByteArray("*"));                  \
        QCOMPARE((reply).header("access-control-allow-methods"),                                   \
                 QByteArray("GET, POST, OPTIONS"));                                                \
        QCOMPARE((reply).header("access-control-allow-headers"), QByteArray("*"));                 \
    } while (false)

// Checks curl's exit code first, printing its error text on failure, then the status, the three
// CORS headers and the exact body. An expected body of "" therefore requires the body to be empty.
#define VERIFY_REPLY(reply, expectedStatus, expectedBody)                                          \
    do {                                                                                           \
        QVERIFY2((reply).exitCode == 0, (reply).stderrText.constData());                           \
        QCOMPARE((reply).status, expectedStatus);                                                  \
        VERIFY_CORS(reply);                                                                        \
        QCOMPARE((reply).body, QByteArray(expectedBody));                                          \
    } while (false)

// Content type of the JSON answers. Error and 404 answers use kPlainType instead, even when their
// body is JSON text.
constexpr auto kJsonType = "application/json; charset=utf-8";
constexpr auto kPlainType = "text/plain; charset=utf-8";

// init() gives every test function, and every data row, a fresh server on its own port. cleanup()
// stops it and checks that no upload left a file behind.
class TestHttpServer : public QObject {
    Q_OBJECT

private:
    // Source files for uploads and large request bodies. Tests reuse names, and dataFile
    // overwrites them.
    QTemporaryDir _data;      // files the clients send
    QTemporaryDir _serverTmp; // holds the server's temporary folder, "tmp"
    std::unique_ptr<Receiver> _rx;

    // Returns an empty path if writing fails, so the curl call that follows fails instead of
    // sending a stale file.
    QString dataFile(const QString& name, const QByteArray& bytes) {
        const QString path = QDir(_data.path()).filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size()) {
            return {};
        }
        return path;
    }

private Q_SLOTS:
    // TMPDIR is set before any server starts, so QDir::tempPath() and the server's temporary files
    // point into a private folder that tempUploads() can inspect. The canonical comparison
    // confirms the variable took effect. The curl check fails the whole run early when curl is
    // missing.
    void initTestCase() {
        QVERIFY(_data.isValid() && _serverTmp.isValid());
        QVERIFY(QDir(_serverTmp.path()).mkdir(u"tmp"_s));
        qputenv("TMPDIR", QFile::encodeName(_serverTmp.path() + u"/tmp"_s));
        QCOMPARE(QDir::tempPath(), QDir(_serverTmp.path() + u"/tmp"_s).canonicalPath());
        QProcess curl;
        curl.start(u"curl"_s, {u"--version"_s});
        QVERIFY2(curl.waitForFinished(10'000) && curl.exitCode() == 0, "curl is needed");
    }

    void init() {
        // A new Receiver for each test function and data row, so callbacks, limits and logs never
        // carry over between tests.
        _rx = std::make_unique<Receiver>();
        QVERIFY(_rx->start());
    }

    void cleanup() {
        // Stopping the server first closes its files and connections before the leftover checks
        // below run.
        _rx.reset();
        // Some tests turn unnamed files off; this restores the setting for the next test.
        FileHandler::setUnnamedFilesAllowed(true);
        QTest::qWait(20); // connections closed above wind down on the event loop
        // No case leaves a file of an upload behind.
        QTRY_COMPARE(tempUploads(), QStringList());
        QTRY_COMPARE(hiddenDownloads(), QStringList());
        // Leaves the next test an empty, or absent, download folder.
        QDir(downloads()).removeRecursively();
    }

    // OPTIONS answers anything; other methods and paths outside the table are 404.
    void routing_data() {
        // OPTIONS rows expect 200 with an empty body whatever the path; every other row expects
        // 404 with "Not Found".
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("OPTIONS known") << u"OPTIONS"_s << u"/api/v1/info"_s << 200 << QByteArray();
        QTest::newRow("OPTIONS upload")
            << u"OPTIONS"_s << u"/api/v1/upload?sessionId=x"_s << 200 << QByteArray();
        QTest::newRow("OPTIONS unknown")
            << u"OPTIONS"_s << u"/no/such/path"_s << 200 << QByteArray();
        QTest::newRow("GET prepare")
            << u"GET"_s << u"/api/v1/prepare"_s << 404 << QByteArray("Not Found");
        QTest::newRow("POST info")
            << u"POST"_s << u"/api/v1/info"_s << 404 << QByteArray("Not Found");
        // The upload path with a valid-looking query, but with the wrong method, must still be
        // 404.
        QTest::newRow("GET upload") << u"GET"_s << u"/api/v1/upload?sessionId=s&fileId=f"_s << 404
                                    << QByteArray("Not Found");
        QTest::newRow("portal without upgrade")
            << u"GET"_s << u"/api/v1/portal/stream"_s << 404 << QByteArray("Not Found");
        QTest::newRow("unknown path")
            << u"GET"_s << u"/api/v1/nothing"_s << 404 << QByteArray("Not Found");
        QTest::newRow("path case differs")
            << u"GET"_s << u"/API/v1/info"_s << 404 << QByteArray("Not Found");
    }

    // Every row, OPTIONS included, expects the plain-text content type.
    void routing() {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // -X sets the method without adding a body, so each request arrives with nothing after its
        // head.
        const Reply reply = runCurl({u"-X"_s, method, _rx->url(path)});
        VERIFY_REPLY(reply, status, body);
        QCOMPARE(reply.header("content-type"), QByteArray(kPlainType));
        // Nothing reached a handler.
        QVERIFY(_rx->prepares.empty());
        // Guards against a row reaching a handler and failing there, which is a different path
        // from an answer the router gives.
        QVERIFY(!_rx->log.contains(u"Error handling request"_s));
    }

    // The first check shows that starting logged exactly one line before any request was made.
    void info() {
        QCOMPARE(_rx->log.lines(),
                 QStringList{u"[HttpServer] Running on port "_s + QString::number(_rx->port)});
        const Reply reply = runCurl({_rx->url(u"/api/v1/info"_s)});
        QCOMPARE(reply.status, 200);
        VERIFY_CORS(reply);
        QCOMPARE(reply.header("content-type"), QByteArray(kJsonType));
        QCOMPARE(reply.body, _rx->info());
    }

    // Sizes of 0 and 5 000 000 000 bytes (above the 32-bit range) test both edges of the size
    // field. The names are not in alphabetical order, so the loop below also shows the server
    // keeps the announced order.
    void prepareAccepted() {
        const QList<Announced> files{{u"1700000000000_0"_s, u"b-second.txt"_s, 12},
                                     {u"1700000000000_1"_s, u"a-first.bin"_s, 0},
                                     {u"1700000000000_2"_s, u"c.jpg"_s, 5'000'000'000}};
        const Reply reply = _rx->post(u"/api/v1/prepare"_s, prepareBody(u"sess_1"_s, files));
        VERIFY_REPLY(reply, 200, R"({"status":"accepted","sessionId":"sess_1"})");
        QCOMPARE(reply.header("content-type"), QByteArray(kJsonType));

        QCOMPARE(_rx->prepares.size(), size_t(1));
        const PrepareCall& call = _rx->prepares.front();
        QCOMPARE(call.sessionId, u"sess_1"_s);
        QCOMPARE(call.sender.id(), kSender.id());
        QCOMPARE(call.sender.name(), kSender.name());
        QCOMPARE(call.sender.ip(), kSender.ip());
        QCOMPARE(call.sender.deviceType(), kSender.deviceType());
        QCOMPARE(call.files.size(), files.size());
        for (qsizetype i = 0; i < files.size(); ++i) {
            QCOMPARE(call.files[i].id(), files[i].id);
            QCOMPARE(call.files[i].fileName(), files[i].name);
            QCOMPARE(call.files[i].fileSize(), files[i].size);
            QVERIFY(call.files[i].status() == TransferStatus::pending);
            QVERIFY(call.files[i].isIncoming());
        }
    }

    // A refused announcement answers 403, registers nothing, and a later upload to it is 404 with
    // nothing written.
    void prepareRejected() {
        _rx->accept = false;
        const Reply reply =
            _rx->post(u"/api/v1/prepare"_s, prepareBody(u"sess_2"_s, {{u"f0"_s, u"x.txt"_s, 3}}));
        VERIFY_REPLY(reply, 403, R"({"status":"rejected","sessionId":"sess_2"})");
        QCOMPARE(reply.header("content-type"), QByteArray(kJsonType));
        QCOMPARE(_rx->prepares.size(), size_t(1));

        const Reply upload = _rx->upload(u"sess_2"_s, u"f0"_s, dataFile(u"x.txt"_s, "abc"));
        VERIFY_REPLY(upload, 404, R"({"error":"Transfer not registered"})");
        QVERIFY(_rx->completed.isEmpty());
        QCOMPARE(downloadedNames(), QStringList());
    }

    // A body the handler cannot read answers 500 with the error, logs one line,
    // and the server goes on serving.
    void prepareMalformed_data() {
        QTest::addColumn<QByteArray>("body");
        const QByteArray sender = json::dump(kSender.toJson());
        QTest::newRow("not JSON") << QByteArray(R"({"sessionId": "s", "files": [)");
        QTest::newRow("size is text")
            << QByteArray(R"({"sessionId":"s","sender":)" + sender +
                          R"(,"files":[{"id":"f","name":"n","size":"12"}]})");
        QTest::newRow("size is fractional")
            << QByteArray(R"({"sessionId":"s","sender":)" + sender +
                          R"(,"files":[{"id":"f","name":"n","size":1.5}]})");
        QTest::newRow("files missing")
            << QByteArray(R"({"sessionId":"s","sender":)" + sender + "}");
        QTest::newRow("not an object") << QByteArray("[1,2,3]");
    }

    // The status is 500 and the content type plain text, yet the body must be a JSON object whose
    // single "error" field is a non-empty string. That same text must end the single log line, and
    // the server must keep serving, both to GET info and to a fresh announcement.
    void prepareMalformed() {
        QFETCH(QByteArray, body);
        const Reply reply = _rx->post(u"/api/v1/prepare"_s, body);
        QCOMPARE(reply.status, 500);
        VERIFY_CORS(reply);
        QCOMPARE(reply.header("content-type"), QByteArray(kPlainType));
        const Json error = reply.json();
        QVERIFY2(error.is_object() && error.size() == 1 && error.contains("error") &&
                     error["error"].is_string() && !error["error"].get<std::string>().empty(),
                 reply.body.constData());
        const QString prefix = u"[HttpServer] Error handling request /api/v1/prepare: "_s;
        QCOMPARE(_rx->log.lines().filter(u"Error handling request"_s).size(), 1);
        QVERIFY2(_rx->log.lines().last().startsWith(
                     prefix + QString::fromStdString(error["error"].get<std::string>())),
                 qPrintable(_rx->log.lines().last()));
        QVERIFY(_rx->prepares.empty());

        const Reply next = runCurl({_rx->url(u"/api/v1/info"_s)});
        QCOMPARE(next.status, 200);
        QCOMPARE(_rx->announce(u"sess_ok"_s, {{u"f"_s, u"n"_s, 1}}), 200);
    }

    // Text nested 100,000 deep (about 600 KB) is refused with 400 on every
    // endpoint that reads JSON; the server survives it and goes on serving.
    void deeplyNestedBody_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        const QByteArray objects =
            QByteArray(R"({"a":)").repeated(100'000) + "1" + QByteArray("}").repeated(100'000);
        const QByteArray arrays =
            QByteArray("[").repeated(100'000) + QByteArray("]").repeated(100'000);
        QTest::newRow("prepare, objects") << u"/api/v1/prepare"_s << objects;
        QTest::newRow("prepare, arrays inside files")
            << u"/api/v1/prepare"_s << QByteArray(R"({"sessionId":"s","files":)" + arrays + "}");
        QTest::newRow("air grab") << u"/api/v1/air/grab"_s
                                  << QByteArray(R"({"air":)" + objects + "}");
        QTest::newRow("air cancel") << u"/api/v1/air/cancel"_s << arrays;
        QTest::newRow("air claim")
            << u"/api/v1/air/claim"_s << QByteArray(R"({"token":"t","claimer":)" + objects + "}");
    }

    // The body is sent from a file because it is far too long for a command line. The answer must
    // be 400 with an error object, no callback must fire, and the next info request must match
    // byte for byte.
    void deeplyNestedBody() {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        const QString bodyFile = dataFile(u"nested.json"_s, body);
        const Reply reply =
            runCurl({u"-X"_s, u"POST"_s, u"-H"_s, u"Content-Type: application/json"_s,
                     u"--data-binary"_s, u'@' + bodyFile, _rx->url(path)});
        QVERIFY2(reply.exitCode == 0, reply.stderrText.constData());
        QCOMPARE(reply.status, 400);
        VERIFY_CORS(reply);
        const Json error = reply.json();
        QVERIFY2(error.is_object() && error.size() == 1 && error.contains("error") &&
                     error["error"].is_string(),
                 reply.body.constData());
        QVERIFY(_rx->prepares.empty());
        QVERIFY(_rx->grabs.empty() && _rx->airCancels.isEmpty() && _rx->claims.empty());

        const Reply next = runCurl({_rx->url(u"/api/v1/info"_s)});
        QCOMPARE(next.status, 200);
        QCOMPARE(next.body, _rx->info());
    }

    // A connection must bring a whole request head soon after it opens (or
    // after the last response); one that stays silent, or trickles its head
    // byte by byte, is closed without an answer.
    void headTimeout_data() {
        QTest::addColumn<bool>("trickle");
        QTest::addColumn<bool>("afterResponse");
        QTest::newRow("silent from the start") << false << false;
        QTest::newRow("head trickled byte by byte") << true << false;
        QTest::newRow("silent after a kept-alive response") << false << true;
    }

    // The head deadline is 600 ms and keep-alive idling 300 ms. A connection closed with no answer
    // has received exactly nothing, which the empty comparison checks.
    void headTimeout() {
        QFETCH(bool, trickle);
        QFETCH(bool, afterResponse);
        _rx->server.setLimits({.headTimeout = std::chrono::milliseconds(600),
                               .keepAliveIdle = std::chrono::milliseconds(300)});
        RawConnection raw(_rx->port);
        QVERIFY(raw.waitConnected());
        // Sends one full request and waits for its answer, so the silence that follows tests the
        // keep-alive idle limit rather than the first-head deadline.
        if (afterResponse) {
            raw.socket.write("GET /api/v1/info HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            QTRY_VERIFY(raw.received.endsWith(_rx->info()));
            raw.received.clear();
        }
        // 46 bytes. The trickle sends the first 45, one at most every 100 ms, which would take
        // about 4.5 s. The head never completes, and the 600 ms deadline must fire even though
        // bytes keep arriving.
        const QByteArray head = "GET /api/v1/info HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        // The loop stops as soon as the server has closed the connection, so no writes go to a
        // closed socket.
        for (qsizetype sent = 0; trickle && sent < head.size() - 1 && raw.disconnected.isEmpty();
             ++sent) {
            raw.socket.write(head.mid(sent, 1));
            raw.disconnected.wait(100);
        }
        // Waits for the close in the cases that send nothing at all.
        QVERIFY(!raw.disconnected.isEmpty() || raw.disconnected.wait(10'000));
        QCOMPARE(raw.received, QByteArray());
        QCOMPARE(runCurl({_rx->url(u"/api/v1/info"_s)}).status, 200);
    }

    // A body held in memory must arrive in full soon after its head: one
    // trickled byte by byte is answered 408 and its connection closed.
    void slowBufferedBody() {
        // Only the time-out for buffered bodies is shortened; the head itself arrives at once.
        _rx->server.setLimits({.bufferedBodyTimeout = std::chrono::milliseconds(600)});
        RawConnection raw(_rx->port);
        QVERIFY(raw.waitConnected());
        // Announces 1 000 body bytes. The loop below sends at most 100 single spaces about 100 ms
        // apart, so the body never completes, and the 600 ms limit must end it with a 408 whose
        // JSON error closes the answer.
        raw.socket.write("POST /api/v1/air/cancel HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                         "Content-Length: 1000\r\n\r\n");
        for (int sent = 0; sent < 100 && raw.disconnected.isEmpty(); ++sent) {
            raw.socket.write(" ");
            raw.disconnected.wait(100);
        }
        QVERIFY(!raw.disconnected.isEmpty() || raw.disconnected.wait(10'000));
        QVERIFY2(raw.received.startsWith("HTTP/1.1 408 ") &&
                     raw.received.endsWith(R"({"error":"Request body timed out"})"),
                 raw.received.constData());
        QVERIFY(_rx->airCancels.isEmpty());
        QCOMPARE(runCurl({_rx->url(u"/api/v1/info"_s)}).status, 200);
    }

    // The head has a deadline, an upload's body does not: an upload paused in
    // the middle of its body for longer than every other time-out still
    // completes.
    void pausedBodyOutlastsHeadTimeout() {
        // All three time-outs are shortened to 300 ms; none of them may end an upload's body.
        _rx->server.setLimits({.headTimeout = std::chrono::milliseconds(300),
                               .keepAliveIdle = std::chrono::milliseconds(300),
                               .bufferedBodyTimeout = std::chrono::milliseconds(300)});
        const QByteArray bytes = randomBytes(10'000, 5);
        QCOMPARE(_rx->announce(u"sess_p"_s, {{u"f0"_s, u"paused.bin"_s, bytes.size()}}), 200);
        RawConnection raw(_rx->port);
        QVERIFY(raw.waitConnected());
        // Sends the head and 4 000 of the 10 000 bytes, then goes silent.
        raw.socket.write("POST /api/v1/upload?sessionId=sess_p&fileId=f0 HTTP/1.1\r\n"
                         "Host: 127.0.0.1\r\nContent-Length: 10000\r\n\r\n" +
                         bytes.left(4'000));
        // wait() returning false means no disconnect was seen during the 1.5 s pause, five times
        // each time-out.
        QVERIFY(!raw.disconnected.wait(1'500)); // paused past both time-outs
        raw.socket.write(bytes.mid(4'000));
        QTRY_VERIFY_WITH_TIMEOUT(raw.received.contains("\"status\":\"completed\""), 10'000);
        QVERIFY2(raw.received.startsWith("HTTP/1.1 200 "), raw.received.constData());
        QVERIFY(readAll(QDir(downloads()).filePath(u"paused.bin"_s)) == bytes);
    }

    // 2,000 idle connections from one address: past the per-peer cap they
    // are refused at once, and a sender from another address gets through.
    void idleCrowdFromOnePeer() {
        // Needs descriptors for 2 000 client sockets plus the ones the server accepts, all in this
        // one process.
        QVERIFY(raiseFileLimit(4'096));
        ConnectionCrowd crowd(u"127.0.0.1"_s, _rx->port, 2'000);
        // Every connection above the per-peer cap must be ended. failed staying 0 shows they were
        // ended by the server rather than refused by a connect error.
        QTRY_VERIFY_WITH_TIMEOUT(crowd.ended >= 2'000 - PeerLimits::kMaxConnectionsPerPeer, 20'000);
        QCOMPARE(crowd.failed, 0);
        // A pause that lets any further closes arrive before the remaining connections are
        // counted.
        QTest::qWait(200);
        QCOMPARE(crowd.connected(), PeerLimits::kMaxConnectionsPerPeer);

        const QByteArray bytes = randomBytes(50'000, 9);
        const QString source = dataFile(u"through.bin"_s, bytes);
        // A second address is a separate peer, so the crowd's cap does not apply to it. Its
        // announcement and upload must go through, and the crowd's kept connections must stay
        // open.
        const QStringList from{u"--interface"_s, u"127.0.0.2"_s};
        const Reply prepared = runCurl(
            from + QStringList{u"-H"_s, u"Content-Type: application/json"_s, u"--data-binary"_s,
                               QString::fromUtf8(
                                   prepareBody(u"sess_c"_s, {{u"f0"_s, u"through.bin"_s, 50'000}})),
                               _rx->url(u"/api/v1/prepare"_s)});
        QCOMPARE(prepared.status, 200);
        const Reply uploaded = runCurl(from + _rx->uploadArguments(u"sess_c"_s, u"f0"_s, source));
        QCOMPARE(uploaded.status, 200);
        QVERIFY(readAll(QDir(downloads()).filePath(u"through.bin"_s)) == bytes);
        QCOMPARE(crowd.connected(), PeerLimits::kMaxConnectionsPerPeer);
    }

    // With every slot taken by connections that have sent no request, a new
    // one takes the slot of the one that waited longest; with every slot busy
    // with a request, a new connection is refused at once.
    void totalConnectionCap() {
        // Four per peer and eight in all, so two crowds of four fill every slot without reaching
        // any peer's cap.
        _rx->server.setLimits({.maxConnectionsPerPeer = 4, .maxConnections = 8});
        ConnectionCrowd first(u"127.0.0.3"_s, _rx->port, 4);
        QTRY_COMPARE(first.connected(), 4);
        ConnectionCrowd second(u"127.0.0.4"_s, _rx->port, 4);
        QTRY_COMPARE(second.connected(), 4);
        QTest::qWait(100);
        QCOMPARE(first.ended + second.ended, 0);

        // A ninth connection, from a third address, arrives with every slot held by an idle
        // connection. It is served, and the oldest idle one, from `first` because `first`
        // connected before `second`, must be the one ended.
        QCOMPARE(runCurl({u"--interface"_s, u"127.0.0.6"_s, _rx->url(u"/api/v1/info"_s)}).status,
                 200);
        QTRY_COMPARE(first.ended, 1); // the longest waiting
        QCOMPARE(second.ended, 0);

        // Refills the slot freed above, so all eight slots are taken again.
        ConnectionCrowd third(u"127.0.0.5"_s, _rx->port, 1);
        QTRY_COMPARE(third.connected(), 1);
        std::vector<QTcpSocket*> busy;
        for (ConnectionCrowd* crowd : {&first, &second, &third}) {
            for (const auto& socket : crowd->sockets) {
                if (socket->state() == QAbstractSocket::ConnectedState) {
                    // A head announcing 100 body bytes followed by 1 byte of body: each connection
                    // is then busy in the middle of a request rather than idle.
                    socket->write("POST /api/v1/air/cancel HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                  "Content-Length: 100\r\n\r\n{");
                    busy.push_back(socket.get());
                }
            }
        }
        QCOMPARE(busy.size(), size_t(8));
        QTest::qWait(300); // the heads arrive
        // With all eight slots busy, this connection must be ended at once, while none of the busy
        // ones is, so the total of ended connections stays at the 1 from the eviction above.
        ConnectionCrowd late(u"127.0.0.6"_s, _rx->port, 1);
        QTRY_COMPARE(late.ended, 1);
        QCOMPARE(first.ended + second.ended + third.ended, 1);

        // Dropping one busy connection frees a slot. QTRY repeats the request until the server has
        // noticed.
        busy.front()->abort();
        QTRY_COMPARE(
            runCurl({u"--interface"_s, u"127.0.0.6"_s, _rx->url(u"/api/v1/info"_s)}).status, 200);
    }

    // Out of descriptors, the listener cannot accept; once descriptors are
    // free again it serves again, by itself.
    void recoversFromDescriptorExhaustion() {
        // The original limits, restored by the guard even if a check returns early.
        rlimit saved{};
        QVERIFY(::getrlimit(RLIMIT_NOFILE, &saved) == 0);
        const auto restore = qScopeGuard([&saved] { ::setrlimit(RLIMIT_NOFILE, &saved); });
        {
            rlimit tight = saved;
            // Room for only six new descriptors, and the six client sockets use them up, so
            // accepting a connection must fail and the server must log "Server error".
            tight.rlim_cur = rlim_t(openFdCount() + 6);
            QVERIFY(::setrlimit(RLIMIT_NOFILE, &tight) == 0);
            ConnectionCrowd crowd(u"127.0.0.7"_s, _rx->port, 6);
            QTRY_VERIFY(_rx->log.contains(u"[HttpServer] Server error: "_s));
            // The limit is restored while the crowd still exists; the crowd's sockets close when
            // the block ends.
            QVERIFY(::setrlimit(RLIMIT_NOFILE, &saved) == 0);
        }
        // Each try takes up to 2 s: bounded by the clock, not by a count.
        QElapsedTimer clock;
        clock.start();
        int status = 0;
        // Each try is capped at 2 s, so at least 7 tries fit in 15 s. The first success ends the
        // loop.
        while (status != 200 && clock.elapsed() < 15'000) {
            status = runCurl({u"--max-time"_s, u"2"_s, _rx->url(u"/api/v1/info"_s)}).status;
        }
        QCOMPARE(status, 200);
    }

    // A burst of connections waits in the listen queue while the server is
    // busy, instead of being dropped.
    void connectionBurstIsQueued() {
        // The test passes only if the server's listen queue holds at least this many pending
        // connections.
        constexpr int kBurst = 200;
        std::vector<int> fds;
        const auto closeAll = qScopeGuard([&fds] {
            for (const int fd : fds) {
                ::close(fd);
            }
        });
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(_rx->port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < kBurst; ++i) {
            // Non-blocking, so connect returns at once with the handshake in progress. Its return
            // value is not needed because each socket is judged by poll and SO_ERROR below.
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            QVERIFY(fd >= 0);
            fds.push_back(fd);
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
        }
        // No event loop runs meanwhile: nothing is accepted, all wait queued.
        std::vector<pollfd> polls;
        for (const int fd : fds) {
            polls.push_back({fd, POLLOUT, 0});
        }
        QElapsedTimer clock;
        clock.start();
        int ready = 0;
        // Runs for at most 500 ms and stops early once every socket is writable.
        while (ready < kBurst && clock.elapsed() < 500) {
            ::poll(polls.data(), polls.size(), 50);
            ready = int(std::count_if(polls.begin(), polls.end(),
                                      [](const pollfd& p) { return p.revents & POLLOUT; }));
        }
        int established = 0;
        for (const pollfd& p : polls) {
            int error = -1;
            socklen_t length = sizeof(error);
            // A socket counts as established only if it became writable with no pending error. A
            // queued connection qualifies, while one the kernel dropped stays in progress or
            // carries an error.
            if ((p.revents & POLLOUT) &&
                ::getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
                ++established;
            }
        }
        QCOMPARE(established, kBurst);
    }

    // One announcement may carry up to 100,000 files; one more is refused
    // before any record is made.
    void filesPerAnnouncement_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("status");
        QTest::newRow("100,000") << 100'000 << 200;
        QTest::newRow("100,001") << 100'001 << 413;
    }

    void filesPerAnnouncement() {
        QFETCH(int, count);
        QFETCH(int, status);
        // At this count, each entry is about 45 bytes, so the body is roughly 4.5 MB and must be
        // sent from a file.
        const QString body = dataFile(u"many.json"_s, manyFilesBody(u"sess_m"_s, count));
        const Reply reply = _rx->postFile(u"/api/v1/prepare"_s, body);
        QCOMPARE(reply.status, status);
        VERIFY_CORS(reply);
        if (status == 413) {
            QCOMPARE(reply.body, QByteArray(R"({"error":"Too many files in one announcement"})"));
            QVERIFY(_rx->prepares.empty());
            // Nothing was registered, so even the first id of the refused announcement is unknown.
            QCOMPARE(_rx->upload(u"sess_m"_s, u"f0"_s, dataFile(u"one"_s, "x")).status, 404);
            return;
        }
        QCOMPARE(_rx->prepares.size(), size_t(1));
        QCOMPARE(_rx->prepares.front().files.size(), qsizetype(count));
        // "f99999" is the last of the 100 000 ids, so the whole list was registered.
        QCOMPARE(_rx->upload(u"sess_m"_s, u"f99999"_s, dataFile(u"one"_s, "x")).status, 200);
    }

    // Files announced and not yet uploaded are capped per peer address and
    // in all; uploads, cancellations and replaced announcements free them.
    void pendingFilesPerPeer() {
        // Trace of the counts: s1 makes peer one's count 6. s2 would make it 11 > 10, so 413. s1
        // announced again replaces its 6 with 10. s3 from peer two would make the total 16 > 15,
        // so 413 while peer two itself holds none; 5 files fit exactly at 15. The two refusals
        // never reach onPrepareRequest, so three prepares are recorded.
        _rx->server.setLimits({.maxPendingFilesPerPeer = 10, .maxPendingFiles = 15});
        // The session id doubles as the id prefix, so every file id is distinct across sessions.
        const auto announce = [this](const QString& sessionId, int count, const QString& from) {
            const QString body =
                dataFile(u"pending.json"_s, manyFilesBody(sessionId, count, sessionId.toUtf8()));
            return _rx->postFile(u"/api/v1/prepare"_s, body, from);
        };
        const QString one = u"127.0.0.1"_s;
        const QString two = u"127.0.0.2"_s;
        QCOMPARE(announce(u"s1"_s, 6, one).status, 200);
        const Reply refused = announce(u"s2"_s, 5, one);
        QCOMPARE(refused.status, 413);
        QCOMPARE(refused.body, QByteArray(R"({"error":"Too many pending files"})"));
        QCOMPARE(announce(u"s1"_s, 10, one).status, 200); // replaces its 6 files
        QCOMPARE(announce(u"s3"_s, 6, two).status, 413);  // 16 in all
        QCOMPARE(announce(u"s3"_s, 5, two).status, 200);
        QCOMPARE(_rx->prepares.size(), size_t(3));

        // Uploading file 0 of s1 ("s1" + "0") leaves peer one with 9 and the total at 14. Then s4
        // with 2 files would make 11, refused; 1 file makes 10. Cancelling all of s1 frees its 9,
        // leaving peer one with 1 and the total at 6, so 9 more fit (10 for the peer, 15 in all).
        QCOMPARE(_rx->upload(u"s1"_s, u"s10"_s, dataFile(u"one"_s, "x")).status, 200);
        QCOMPARE(announce(u"s4"_s, 2, one).status, 413);
        QCOMPARE(announce(u"s4"_s, 1, one).status, 200);
        QCOMPARE(runCurl({u"-X"_s, u"POST"_s, _rx->url(u"/api/v1/cancel?sessionId=s1"_s)}).status,
                 200);
        QCOMPARE(announce(u"s5"_s, 9, one).status, 200);
    }

    // Announced sessions that see no upload expire and are forgotten: many
    // large announcements, then (after a shortened expiry) the memory they
    // took is given back and the peer may announce again.
    void sessionFlood() {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("AddressSanitizer's allocator keeps freed memory: resident size tells nothing");
#endif
        // Long enough for the announcements to go in well before any expires,
        // even on a loaded machine (the flood took over 5 s with the whole
        // suite running three times at once).
        constexpr std::chrono::milliseconds kExpiry{12'000};
        constexpr int kSessions = 10;
        constexpr int kFiles = 10'000;
        // With no callback, no copy of the 100 000 announced files is kept, and the memory
        // measured is the server's own.
        _rx->server.onPrepareRequest = nullptr; // keep no copies here
        // The per-peer cap equals exactly the flood's 10 × 10 000 files, so one more file must be
        // refused while the flood is still registered.
        _rx->server.setLimits(
            {.sessionExpiry = kExpiry, .maxPendingFilesPerPeer = kSessions * kFiles});
        ::malloc_trim(0);
        const qint64 baseline = residentBytes();
        QStringList bodies;
        for (int i = 0; i < kSessions; ++i) {
            const QString sessionId = u"flood"_s + QString::number(i);
            bodies.append(dataFile(sessionId + u".json"_s, manyFilesBody(sessionId, kFiles)));
        }
        QElapsedTimer flood;
        flood.start();
        for (const QString& body : std::as_const(bodies)) {
            QCOMPARE(_rx->postFile(u"/api/v1/prepare"_s, body).status, 200);
        }
        const qint64 peak = residentBytes();
        const QString extra = dataFile(u"extra.json"_s, manyFilesBody(u"extra"_s, 1));
        // The single extra file goes over the per-peer cap while every flood session is still
        // alive.
        QCOMPARE(_rx->postFile(u"/api/v1/prepare"_s, extra).status, 413);
        // All were announced within the expiry, so none has gone yet.
        QVERIFY2(flood.elapsed() < kExpiry.count(), qPrintable(QString::number(flood.elapsed())));
        // The growth must be large enough that the comparison after expiry below means something.
        QVERIFY2(peak - baseline > 30 * 1024 * 1024, qPrintable(QString::number(peak - baseline)));

        // Past the expiry, plus two checks (a quarter of it apart), plus a margin.
        QTest::qWait(int(kExpiry.count() * 3 / 2 + 500));
        const QString one = dataFile(u"one"_s, "x");
        for (int i = 0; i < kSessions; ++i) {
            // Each flood session is gone, so each upload is refused as unknown.
            QCOMPARE(_rx->upload(u"flood"_s + QString::number(i), u"f1"_s, one).status, 404);
        }
        const qint64 after = residentBytes();
        // At least three quarters of the memory gained during the flood must have been given back.
        QVERIFY2(
            after - baseline < (peak - baseline) / 4,
            qPrintable(u"baseline %1, peak %2, after %3"_s.arg(baseline).arg(peak).arg(after)));
        // The peer's pending files were released with them.
        QCOMPARE(_rx->postFile(u"/api/v1/prepare"_s, extra).status, 200);
        // A full 10 000-file session fits again, so the expired sessions no longer count against
        // the peer.
        QCOMPARE(_rx->postFile(u"/api/v1/prepare"_s, bodies.first()).status, 200);
    }

    // A session does not expire while an upload for it is open, however long
    // that upload is paused; its time starts again when the upload ends.
    void expiryWaitsForOpenUploads() {
        // Sessions expire after 300 ms without an open upload.
        _rx->server.setLimits({.sessionExpiry = std::chrono::milliseconds(300)});
        const QByteArray bytes = randomBytes(5'000, 11);
        QCOMPARE(_rx->announce(u"sess_e"_s, {{u"f0"_s, u"slow.bin"_s, bytes.size()},
                                             {u"f1"_s, u"next.bin"_s, bytes.size()}}),
                 200);
        RawConnection raw(_rx->port);
        QVERIFY(raw.waitConnected());
        // Sends 1 000 of the 5 000 bytes, then pauses for four times the expiry while the upload
        // stays open.
        raw.socket.write("POST /api/v1/upload?sessionId=sess_e&fileId=f0 HTTP/1.1\r\n"
                         "Host: 127.0.0.1\r\nContent-Length: 5000\r\n\r\n" +
                         bytes.left(1'000));
        QTest::qWait(1'200); // paused well past the expiry
        raw.socket.write(bytes.mid(1'000));
        QTRY_VERIFY_WITH_TIMEOUT(raw.received.contains("\"status\":\"completed\""), 10'000);
        // f1 is still registered right after; left alone, the session expires.
        const QString source = dataFile(u"next.bin"_s, bytes);
        // Four expiry periods with no upload open, so the session, f1 included, is gone and its
        // upload is 404.
        QTest::qWait(1'200);
        QCOMPARE(_rx->upload(u"sess_e"_s, u"f1"_s, source).status, 404);
    }

    // A few MiB, slowed down so that progress is reported several times.
    void uploadArrivesWhole() {
        // 3 MiB plus 17 bytes. At the rate cap below, the upload takes most of a second, long
        // enough for several progress reports.
        const QByteArray bytes = randomBytes(3 * 1024 * 1024 + 17, 7);
        const QString source = dataFile(u"random.bin"_s, bytes);
        QCOMPARE(_rx->announce(u"sess_3"_s, {{u"f0"_s, u"random.bin"_s, bytes.size()}}), 200);

        QElapsedTimer clock;
        clock.start();
        const Reply reply = runCurl(_rx->uploadArguments(u"sess_3"_s, u"f0"_s, source) +
                                    QStringList{u"--limit-rate"_s, u"4M"_s});
        const qint64 elapsed = clock.elapsed();

        const QString saved = QDir(downloads()).filePath(u"random.bin"_s);
        const Json expected = {
            {"status", "completed"}, {"fileId", "f0"}, {"savedPath", json::utf8(saved)}};
        VERIFY_REPLY(reply, 200, json::dump(expected));
        QCOMPARE(reply.header("content-type"), QByteArray(kJsonType));
        QVERIFY(readAll(saved) == bytes);
        QCOMPARE(downloadedNames(), QStringList{u"random.bin"_s});
        QCOMPARE(_rx->completed, (QList<QStringList>{{u"sess_3"_s, u"f0"_s, saved}}));
        QVERIFY(_rx->errors.isEmpty());

        const auto& progress = _rx->progress;
        QVERIFY(!progress.empty());
        qint64 previous = 0;
        for (const ProgressCall& call : progress) {
            QCOMPARE(call.sessionId, u"sess_3"_s);
            QCOMPARE(call.fileId, u"f0"_s);
            QCOMPARE(call.total, bytes.size());
            // Each report must show more bytes than the one before, so no duplicate or backward
            // report is allowed.
            QVERIFY2(call.received > previous, "progress goes forward");
            QVERIFY(call.speed >= 0.0);
            previous = call.received;
        }
        // The final report accounts for every byte.
        QCOMPARE(progress.back().received, bytes.size());
        // At most one report per 100 ms, plus the last one.
        QVERIFY2(qint64(progress.size()) <= elapsed / 100 + 2,
                 qPrintable(QString::number(progress.size()) + u" reports in "_s +
                            QString::number(elapsed) + u" ms"_s));
    }

    // Same names are kept apart; a file is received once, then forgotten.
    void sameNamesAndRepeatedUpload() {
        // Five and seven bytes, matching the sizes announced below.
        const QString first = dataFile(u"one"_s, "first");
        const QString second = dataFile(u"two"_s, "second!");
        QCOMPARE(_rx->announce(u"sess_4"_s,
                               {{u"f0"_s, u"notes.txt"_s, 5}, {u"f1"_s, u"notes.txt"_s, 7}}),
                 200);

        const Reply a = _rx->upload(u"sess_4"_s, u"f0"_s, first);
        const Reply b = _rx->upload(u"sess_4"_s, u"f1"_s, second);
        // The second file with the same name gets "_1" before its extension.
        const QString pathA = QDir(downloads()).filePath(u"notes.txt"_s);
        const QString pathB = QDir(downloads()).filePath(u"notes_1.txt"_s);
        QCOMPARE(a.status, 200);
        QCOMPARE(b.status, 200);
        QCOMPARE(QString::fromStdString(a.json()["savedPath"].get<std::string>()), pathA);
        QCOMPARE(QString::fromStdString(b.json()["savedPath"].get<std::string>()), pathB);
        QCOMPARE(readAll(pathA), QByteArray("first"));
        QCOMPARE(readAll(pathB), QByteArray("second!"));
        QCOMPARE(_rx->completed, (QList<QStringList>{{u"sess_4"_s, u"f0"_s, pathA},
                                                     {u"sess_4"_s, u"f1"_s, pathB}}));

        // Both files completed, so their registrations are gone and a second upload of either is
        // 404 without another completion.
        for (const QString& fileId : {u"f0"_s, u"f1"_s}) {
            const Reply again = _rx->upload(u"sess_4"_s, fileId, first);
            VERIFY_REPLY(again, 404, R"({"error":"Transfer not registered"})");
        }
        QCOMPARE(_rx->completed.size(), 2);
        QCOMPARE(downloadedNames(), (QStringList{u"notes.txt"_s, u"notes_1.txt"_s}));
    }

    // Refused before the body is read; the registered file stays uploadable.
    void uploadRefusals_data() {
        // Rows cover missing parameters (400) and unknown ids (404).
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        const QByteArray missing = R"({"error":"Missing sessionId or fileId"})";
        const QByteArray unknown = R"({"error":"Transfer not registered"})";
        QTest::newRow("no fileId") << u"?sessionId=sess_5"_s << 400 << missing;
        QTest::newRow("no sessionId") << u"?fileId=f0"_s << 400 << missing;
        QTest::newRow("no query") << QString() << 400 << missing;
        QTest::newRow("unknown session") << u"?sessionId=sess_x&fileId=f0"_s << 404 << unknown;
        QTest::newRow("unknown file") << u"?sessionId=sess_5&fileId=f9"_s << 404 << unknown;
    }

    void uploadRefusals() {
        QFETCH(QString, query);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // 200 KiB, so the refusal has to come while most of the body is still unsent.
        const QByteArray bytes = randomBytes(200 * 1024, 5);
        const QString source = dataFile(u"refused.bin"_s, bytes);
        QCOMPARE(_rx->announce(u"sess_5"_s, {{u"f0"_s, u"refused.bin"_s, bytes.size()}}), 200);

        // Without an explicit content type, the refusal depends only on the query.
        const Reply reply =
            runCurl({u"--data-binary"_s, u'@' + source, _rx->url(u"/api/v1/upload"_s + query)});
        VERIFY_REPLY(reply, status, body);
        QCOMPARE(reply.header("content-type"), QByteArray(kPlainType));
        // A refusal is not an upload error: no callback fires and nothing is written.
        QVERIFY(_rx->errors.isEmpty());
        QCOMPARE(downloadedNames(), QStringList());

        // The refused request did not unregister f0, which still takes a whole upload.
        QCOMPARE(_rx->upload(u"sess_5"_s, u"f0"_s, source).status, 200);
        QVERIFY(readAll(QDir(downloads()).filePath(u"refused.bin"_s)) == bytes);
    }

    // Announced ids and names with path parts: the temporary file stays in the
    // temporary folder, the received file in the download folder.
    void hostileNames() {
        const QByteArray bytes = randomBytes(512 * 1024, 17);
        const QString source = dataFile(u"evil"_s, bytes);
        // The file id and the name both try to climb out of their folders.
        QCOMPARE(
            _rx->announce(u"sess_h"_s, {{u"../../f0"_s, u"../../../evil.txt"_s, bytes.size()}}),
            200);

        // %2F carries the '/' of the id inside the query value. The 1 MB/s rate keeps the upload
        // in progress while the checks below run.
        Curl upload({u"--data-binary"_s, u'@' + source, u"--limit-rate"_s, u"1M"_s,
                     _rx->url(u"/api/v1/upload?sessionId=sess_h&fileId=..%2F..%2Ff0"_s)});
        // The first progress report means the body is being written.
        QTRY_VERIFY_WITH_TIMEOUT(!_rx->progress.empty(), 10'000);
        // Received into an unnamed file: nothing to see anywhere yet.
        QCOMPARE(openDownloads(), 1);
        QCOMPARE(tempUploads(), QStringList());
        QCOMPARE(downloadedNames(), QStringList());
        QVERIFY(upload.wait(15'000));
        QCOMPARE(upload.reply().status, 200);

        // Only the last part of the name is kept, so the file lands directly in the download
        // folder.
        const QString saved = QDir(downloads()).filePath(u"evil.txt"_s);
        QCOMPARE(_rx->completed, (QList<QStringList>{{u"sess_h"_s, u"../../f0"_s, saved}}));
        QVERIFY(readAll(saved) == bytes);
        // Nothing appeared next to either folder.
        const auto namesIn = [](const QString& folder) {
            return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        };
        QCOMPARE(namesIn(QDir::tempPath()), QStringList());
        // The private folder's parent holds only "tmp", and the download folder's parent holds
        // only the download folder itself.
        QCOMPARE(namesIn(QDir::tempPath() + u"/.."_s), QStringList{u"tmp"_s});
        QCOMPARE(namesIn(downloads() + u"/.."_s), QStringList{u"Kitewave"_s});
    }

    void cancelDuringUpload() {
        // At 256 KiB/s, 2 MiB takes about 8 s, so the cancel below arrives in the middle of the
        // upload.
        const QByteArray bytes = randomBytes(2 * 1024 * 1024, 11);
        const QString source = dataFile(u"slow.bin"_s, bytes);
        QCOMPARE(_rx->announce(u"sess_6"_s, {{u"f0"_s, u"slow.bin"_s, bytes.size()},
                                             {u"f1"_s, u"other.txt"_s, 2}}),
                 200);

        Curl upload(_rx->uploadArguments(u"sess_6"_s, u"f0"_s, source) +
                    QStringList{u"--limit-rate"_s, u"256K"_s});
        QTRY_VERIFY_WITH_TIMEOUT(!_rx->progress.empty(), 10'000);

        const Reply cancel = _rx->post(u"/api/v1/cancel?sessionId=sess_6&fileId=f0"_s, {});
        VERIFY_REPLY(cancel, 200, R"({"status":"cancelled"})");
        QCOMPARE(cancel.header("content-type"), QByteArray(kJsonType));

        QVERIFY(upload.wait(15'000));
        const Reply answer = upload.reply();
        // The sender gets 499 with an error object, while the receiving side reports a
        // cancellation, not an error, and logs a stream error once.
        QCOMPARE(answer.status, 499);
        VERIFY_CORS(answer);
        const Json error = answer.json();
        QVERIFY2(error.is_object() && error.contains("error"), answer.body.constData());
        QCOMPARE(_rx->cancelled, (QList<QStringList>{{u"sess_6"_s, u"f0"_s}}));
        QVERIFY(_rx->errors.isEmpty());
        QVERIFY(_rx->completed.isEmpty());
        QVERIFY(_rx->log.contains(u"[HttpServer] Upload stream error: "_s));

        // The cancelled file is forgotten, its sibling is not.
        QCOMPARE(_rx->upload(u"sess_6"_s, u"f0"_s, source).status, 404);
        QCOMPARE(_rx->upload(u"sess_6"_s, u"f1"_s, dataFile(u"other.txt"_s, "ok")).status, 200);
        QCOMPARE(_rx->cancelled.size(), 1);
        QCOMPARE(downloadedNames(), QStringList{u"other.txt"_s});
    }

    // Which files a cancellation removes; the rest stay uploadable.
    void cancelRequests_data() {
        // ids are announced as z, a, m, so the "whole session" rows also check that cancellations
        // are reported in announcement order rather than sorted.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("cancelled");
        const QStringList all{u"z"_s, u"a"_s, u"m"_s};
        QTest::newRow("no sessionId") << u"?fileId=a"_s << QStringList();
        QTest::newRow("no query") << QString() << QStringList();
        QTest::newRow("one file") << u"?sessionId=sess_7&fileId=a"_s << QStringList{u"a"_s};
        QTest::newRow("whole session") << u"?sessionId=sess_7"_s << all;
        // An empty fileId counts as no fileId and cancels the whole session.
        QTest::newRow("empty fileId") << u"?sessionId=sess_7&fileId="_s << all;
        QTest::newRow("other session") << u"?sessionId=sess_other"_s << QStringList();
        // Nothing of this peer's to cancel: another peer's file may carry the id.
        QTest::newRow("unregistered file") << u"?sessionId=sess_7&fileId=q"_s << QStringList();
    }

    void cancelRequests() {
        QFETCH(QString, query);
        QFETCH(QStringList, cancelled);
        const QStringList ids{u"z"_s, u"a"_s, u"m"_s};
        QList<Announced> files;
        for (const QString& id : ids) {
            files.append({id, id + u".txt"_s, 1});
        }
        QCOMPARE(_rx->announce(u"sess_7"_s, files), 200);

        // Every row answers 200 with the same body, including rows that cancelled nothing.
        const Reply reply = _rx->post(u"/api/v1/cancel"_s + query, {});
        VERIFY_REPLY(reply, 200, R"({"status":"cancelled"})");
        QList<QStringList> expected;
        for (const QString& id : cancelled) {
            expected.append({u"sess_7"_s, id});
        }
        QCOMPARE(_rx->cancelled, expected);

        const QString source = dataFile(u"one-byte"_s, "x");
        for (const QString& id : ids) {
            // Cancelled ids are forgotten (404); the others still accept a one-byte upload, as
            // each was announced with size 1.
            QCOMPARE(_rx->upload(u"sess_7"_s, id, source).status,
                     cancelled.contains(id) ? 404 : 200);
        }
        QVERIFY(_rx->errors.isEmpty());
    }

    // The sender vanishes in the middle of the body: a failed upload, nothing kept.
    void droppedUploadConnection() {
        // 100 000 bytes, shown in the error text as 97.7 KB: 100 000 / 1 024 = 97.66.
        const QByteArray bytes = randomBytes(100'000, 3);
        QCOMPARE(_rx->announce(u"sess_8"_s, {{u"f0"_s, u"drop.bin"_s, bytes.size()}}), 200);

        auto socket = std::make_unique<QTcpSocket>();
        QSignalSpy connected(socket.get(), &QTcpSocket::connected);
        socket->connectToHost(QHostAddress::LocalHost, _rx->port);
        QVERIFY(connected.wait(5'000));
        // Sends the head and the first 1 000 bytes only.
        socket->write("POST /api/v1/upload?sessionId=sess_8&fileId=f0 HTTP/1.1\r\n"
                      "Host: 127.0.0.1\r\nContent-Length: 100000\r\n\r\n" +
                      bytes.left(1000));
        // Waits until the server holds the file open, so the upload had really started before the
        // connection is cut.
        QTRY_COMPARE(openDownloads(), 1);
        // abort() drops the connection at once rather than closing it in an orderly way.
        socket->abort();
        socket.reset();

        QTRY_COMPARE(_rx->errors.size(), 1);
        // The text reports bytes below 1 024 as whole "B" and larger sizes in KB with one decimal.
        QCOMPARE(_rx->errors[0],
                 (QStringList{u"sess_8"_s, u"f0"_s,
                              u"the sender stopped sending after 1000 B of 97.7 KB"_s}));
        // The partial file must vanish from the temporary folder as well as from the download
        // folder.
        QTRY_COMPARE(tempUploads(), QStringList());
        QCOMPARE(downloadedNames(), QStringList());
        QVERIFY(_rx->completed.isEmpty());
        QVERIFY(_rx->cancelled.isEmpty());
        QCOMPARE(_rx->log.lines().filter(u"[HttpServer] Upload stream error: "_s).size(), 1);

        // Still registered: the whole file can come again.
        const Reply again = _rx->upload(u"sess_8"_s, u"f0"_s, dataFile(u"drop.bin"_s, bytes));
        QCOMPARE(again.status, 200);
        QVERIFY(readAll(QDir(downloads()).filePath(u"drop.bin"_s)) == bytes);
        QCOMPARE(_rx->errors.size(), 1);
    }

    // Broken requests are answered (or the connection closed), the server keeps
    // serving, and no descriptor is left open.
    void badInput_data() {
        // The answer column holds "status-line prefix|body suffix", split at the '|' in badInput;
        // an empty value means the server must close without sending anything.
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("closeAfterSending");
        QTest::addColumn<QByteArray>("answer"); // status line and body; empty: none

        const QByteArray host = "Host: 127.0.0.1\r\n";
        QTest::newRow("garbage request line")
            << QByteArray("THIS IS NOT HTTP AT ALL\r\n\r\n") << false
            << QByteArray("HTTP/1.1 400 |{\"error\":\"Malformed request\"}");
        // A single 100 KiB header line must be refused with 431 rather than read.
        QTest::newRow("100 KiB header")
            << QByteArray("GET /api/v1/info HTTP/1.1\r\n" + host +
                          "X-Big: " + QByteArray(100 * 1024, 'a') + "\r\n\r\n")
            << false << QByteArray("HTTP/1.1 431 |{\"error\":\"Request header too large\"}");
        // 17 MiB of spaces, refused with 413 as too large to hold in memory.
        constexpr qsizetype kBody = 17 * 1024 * 1024;
        QTest::newRow("17 MiB prepare body")
            << QByteArray("POST /api/v1/prepare HTTP/1.1\r\n" + host +
                          "Content-Type: application/json\r\nContent-Length: " +
                          QByteArray::number(kBody) + "\r\n\r\n" + QByteArray(kBody, ' '))
            << false << QByteArray("HTTP/1.1 413 |{\"error\":\"Request body too large\"}");
        // "ZZ" is not a valid hexadecimal chunk size.
        QTest::newRow("bad chunk size")
            << QByteArray("POST /api/v1/prepare HTTP/1.1\r\n" + host +
                          "Transfer-Encoding: chunked\r\n\r\nZZ\r\n")
            << false << QByteArray("HTTP/1.1 400 |{\"error\":\"Malformed request\"}");
        // The client closes before finishing its head or its body, so the server has nothing to
        // answer.
        QTest::newRow("half a head, then closed")
            << QByteArray("GET /api/v1/info HTTP/1.1\r\nHo") << true << QByteArray();
        QTest::newRow("half a body, then closed")
            << QByteArray("POST /api/v1/air/cancel HTTP/1.1\r\n" + host +
                          "Content-Length: 50\r\n\r\n{\"token\":")
            << true << QByteArray();
    }

    void badInput() {
        QFETCH(QByteArray, request);
        QFETCH(bool, closeAfterSending);
        QFETCH(QByteArray, answer);
        // One good request first, so that lazily opened descriptors are counted.
        QCOMPARE(runCurl({_rx->url(u"/api/v1/info"_s)}).status, 200);
        const int fdsBefore = openFdCount();
        const RawExchange exchange = exchangeRaw(_rx->port, request, closeAfterSending);
        QVERIFY(exchange.connected);
        QVERIFY2(exchange.ended, "the server ends the connection");
        if (answer.isEmpty()) {
            QCOMPARE(exchange.received, QByteArray());
        } else {
            const QList<QByteArray> parts = answer.split('|');
            QVERIFY2(exchange.received.startsWith(parts[0]),
                     exchange.received.left(200).constData());
            QVERIFY2(exchange.received.endsWith(parts[1]),
                     exchange.received.right(200).constData());
            // Raw bytes keep the header's written case, unlike Reply, whose header names are
            // lower-cased.
            QVERIFY(exchange.received.contains("\r\nAccess-Control-Allow-Origin: *\r\n"));
        }
        const Reply next = runCurl({_rx->url(u"/api/v1/info"_s)});
        QCOMPARE(next.status, 200);
        QVERIFY(_rx->prepares.empty());
        QVERIFY(_rx->airCancels.isEmpty());
        // QTRY because the server closes its side of the connection after the exchange returns.
        QTRY_COMPARE(openFdCount(), fdsBefore);
    }

    // Requests sent back to back are answered in order; HEAD is not GET, and
    // its answer has no body, so the next answer still reads right.
    void pipelinedRequests() {
        const QByteArray host = "Host: 127.0.0.1\r\n";
        // All three requests go in one write. The last asks to close, so the server ends the
        // connection once all three are answered.
        const RawExchange exchange =
            exchangeRaw(_rx->port, "HEAD /api/v1/info HTTP/1.1\r\n" + host + "\r\n" +
                                       "GET /api/v1/info HTTP/1.1\r\n" + host + "\r\n" +
                                       "GET /api/v1/air/active HTTP/1.1\r\n" + host +
                                       "Connection: close\r\n\r\n");
        QVERIFY(exchange.ended);
        const QByteArray& all = exchange.received;
        const qsizetype firstEnd = all.indexOf("\r\n\r\n");
        // HEAD is not routed like GET, so the first answer is 404.
        QVERIFY2(all.startsWith("HTTP/1.1 404 ") && firstEnd > 0, all.constData());
        const QByteArray rest = all.mid(firstEnd + 4);
        // The second status line follows the first head directly, which shows the HEAD answer
        // carried no body.
        QVERIFY2(rest.startsWith("HTTP/1.1 200 "), all.constData());
        const qsizetype secondEnd = rest.indexOf("\r\n\r\n");
        const QByteArray info = _rx->info();
        QCOMPARE(rest.mid(secondEnd + 4, info.size()), info);
        // /api/v1/air/active with no offer answers 204. Ending in the blank line right after
        // "Connection: close" means that header came last and no body followed.
        const QByteArray last = rest.mid(secondEnd + 4 + info.size());
        QVERIFY2(last.startsWith("HTTP/1.1 204 ") && last.endsWith("Connection: close\r\n\r\n"),
                 last.constData());
    }

    // An upgrade the WebSocket side refuses is logged; the server goes on.
    void failedPortalUpgrade() {
        const int fdsBefore = openFdCount();
        // Version 99 is not a WebSocket version the server accepts, so the upgrade must fail
        // without a 101 and with one log line that gives a reason after the prefix.
        const RawExchange exchange = exchangeRaw(
            _rx->port,
            "GET /api/v1/portal/stream HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            "Upgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 99\r\n\r\n");
        QVERIFY(exchange.ended);
        QVERIFY(!exchange.received.startsWith("HTTP/1.1 101"));
        const QStringList failures = _rx->log.lines().filter(u"WebSocket upgrade failed"_s);
        QCOMPARE(failures.size(), 1);
        const QString prefix = u"[HttpServer] WebSocket upgrade failed: "_s;
        QVERIFY2(failures[0].startsWith(prefix) && failures[0].size() > prefix.size(),
                 qPrintable(failures[0]));
        QCOMPARE(runCurl({_rx->url(u"/api/v1/info"_s)}).status, 200);
        QTRY_COMPARE(openFdCount(), fdsBefore);
    }

    void airGrab_data() {
        QTest::addColumn<bool>("withOffer");
        QTest::addColumn<qint64>("expiresInMs"); // the offer's own expiry, from now
        QTest::addColumn<qint64>("ttlMs");       // negative: no "ttlMs"
        QTest::addColumn<bool>("fires");
        QTest::addColumn<qint64>("minLeftMs");
        QTest::addColumn<qint64>("maxLeftMs");

        // A ttlMs of 0 still leaves the offer between 0.5 and 1.5 s.
        QTest::newRow("ttlMs 0") << true << qint64(5'000) << qint64(0) << true << qint64(500)
                                 << qint64(1'500);
        // 120 000 is capped, leaving between 59 and 60.5 s.
        QTest::newRow("ttlMs above the maximum")
            << true << qint64(5'000) << qint64(120'000) << true << qint64(59'000) << qint64(60'500);
        // An offer that has already expired comes back to life when a ttlMs is given, counted from
        // receipt.
        QTest::newRow("ttlMs renews an expired offer")
            << true << qint64(-1'000) << qint64(5'000) << true << qint64(4'000) << qint64(5'500);
        // Without ttlMs, the offer's own expiry is kept.
        QTest::newRow("live offer, no ttlMs")
            << true << qint64(10'000) << qint64(-1) << true << qint64(9'000) << qint64(10'500);
        // Expired and with nothing to renew it: no callback fires, though the answer is still 200.
        QTest::newRow("expired offer, no ttlMs")
            << true << qint64(-1'000) << qint64(-1) << false << qint64(0) << qint64(0);
        // A ttlMs with no "air" object fires nothing.
        QTest::newRow("no offer") << false << qint64(0) << qint64(5'000) << false << qint64(0)
                                  << qint64(0);
    }

    void airGrab() {
        QFETCH(bool, withOffer);
        QFETCH(qint64, expiresInMs);
        QFETCH(qint64, ttlMs);
        QFETCH(bool, fires);
        QFETCH(qint64, minLeftMs);
        QFETCH(qint64, maxLeftMs);

        // Expiries are measured from this moment, taken before the request, so the bounds in the
        // data rows leave room for the time the request takes.
        const QDateTime sent = QDateTime::currentDateTime();
        // The announced IP and connection type are deliberately not loopback and LAN; the checks
        // below expect the server to replace them with what it saw.
        const NearbyDevice sender(u"5e4d3c2b"_s, u"Air Phone"_s, u"10.9.8.7"_s, 53318, u"android"_s,
                                  NearbyDevice::kDefaultServiceId, {}, u"wifi-direct"_s);
        const AirGrabSession offer(u"tok123456789"_s, sender, 3, u"photo.jpg"_s, 4096,
                                   sent.addMSecs(expiresInMs));
        Json body = Json::object();
        if (withOffer) {
            body["air"] = offer.toJson();
        }
        if (ttlMs >= 0) {
            body["ttlMs"] = ttlMs;
        }
        const Reply reply = _rx->post(u"/api/v1/air/grab"_s, json::dump(body));
        VERIFY_REPLY(reply, 200, R"({"status":"ok"})");
        QCOMPARE(reply.header("content-type"), QByteArray(kJsonType));

        if (!fires) {
            QVERIFY(_rx->grabs.empty());
            return;
        }
        QCOMPARE(_rx->grabs.size(), size_t(1));
        const AirGrabSession& got = _rx->grabs.front();
        QCOMPARE(got.token(), offer.token());
        QCOMPARE(got.fileCount(), 3);
        QCOMPARE(got.previewName(), u"photo.jpg"_s);
        QCOMPARE(got.totalBytes(), qint64(4096));
        QCOMPARE(got.sender().id(), sender.id());
        QCOMPARE(got.sender().name(), sender.name());
        // The IP is the address the request came from, and the connection type is "lan", whatever
        // the body said.
        QCOMPARE(got.sender().ip(), u"127.0.0.1"_s);
        QCOMPARE(got.sender().connectionType(), u"lan"_s);
        // lastSeen is set to when the offer was received.
        QVERIFY(qAbs(got.sender().lastSeen().msecsTo(QDateTime::currentDateTime())) < 5'000);
        const qint64 left = sent.msecsTo(got.expiresAt());
        QVERIFY2(left >= minLeftMs && left <= maxLeftMs, qPrintable(QString::number(left)));
    }

    void airCancelAndClaim_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("cancels");
        QTest::addColumn<QString>("claimToken"); // empty: no claim

        const NearbyDevice claimer(u"77aa88bb"_s, u"Claimer Tablet"_s, u"10.1.2.3"_s, 53318,
                                   u"ipad"_s, NearbyDevice::kDefaultServiceId, {},
                                   u"wifi-direct"_s);
        const QByteArray claimerJson = json::dump(claimer.toJson());
        QTest::newRow("cancel") << u"/api/v1/air/cancel"_s << QByteArray(R"({"token":"tok1"})")
                                << QStringList{u"tok1"_s} << QString();
        // An empty or missing token fires no callback, yet the answer is still 200.
        QTest::newRow("cancel, empty token")
            << u"/api/v1/air/cancel"_s << QByteArray(R"({"token":""})") << QStringList()
            << QString();
        QTest::newRow("cancel, no token")
            << u"/api/v1/air/cancel"_s << QByteArray("{}") << QStringList() << QString();
        QTest::newRow("claim") << u"/api/v1/air/claim"_s
                               << QByteArray(R"({"token":"tok2","claimer":)" + claimerJson + "}")
                               << QStringList() << u"tok2"_s;
        // A claim needs both a token and a claimer; missing either fires nothing.
        QTest::newRow("claim, no claimer")
            << u"/api/v1/air/claim"_s << QByteArray(R"({"token":"tok2"})") << QStringList()
            << QString();
        QTest::newRow("claim, empty token")
            << u"/api/v1/air/claim"_s << QByteArray(R"({"token":"","claimer":)" + claimerJson + "}")
            << QStringList() << QString();
    }

    void airCancelAndClaim() {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, cancels);
        QFETCH(QString, claimToken);
        // Every row answers 200 with {"status":"ok"}, whether or not a callback fired.
        const Reply reply = _rx->post(path, body);
        VERIFY_REPLY(reply, 200, R"({"status":"ok"})");
        QCOMPARE(_rx->airCancels, cancels);
        if (claimToken.isEmpty()) {
            QVERIFY(_rx->claims.empty());
            return;
        }
        QCOMPARE(_rx->claims.size(), size_t(1));
        const auto& [token, claimer] = _rx->claims.front();
        QCOMPARE(token, claimToken);
        QCOMPARE(claimer.id(), u"77aa88bb"_s);
        QCOMPARE(claimer.name(), u"Claimer Tablet"_s);
        QCOMPARE(claimer.deviceType(), u"ipad"_s);
        QCOMPARE(claimer.ip(), u"127.0.0.1"_s);
        QCOMPARE(claimer.connectionType(), u"lan"_s);
    }

    void airActive_data() {
        QTest::addColumn<bool>("callbackSet");
        // 0 means no offer is set; negative means one that has already expired.
        QTest::addColumn<qint64>("expiresInMs"); // 0: no offer
        QTest::newRow("callback unset") << false << qint64(0);
        QTest::newRow("no offer") << true << qint64(0);
        QTest::newRow("expired offer") << true << qint64(-500);
        QTest::newRow("live offer") << true << qint64(10'000);
    }

    void airActive() {
        QFETCH(bool, callbackSet);
        QFETCH(qint64, expiresInMs);
        const AirGrabSession offer(u"tokACTIVE123"_s, kLocalDevice, 2, u"a.png"_s, 99,
                                   QDateTime::currentDateTime().addMSecs(expiresInMs));
        // Without the callback, the server has nothing to ask and answers as if there were no
        // offer.
        if (!callbackSet) {
            _rx->server.activeAirGrab = nullptr;
        } else if (expiresInMs != 0) {
            _rx->active = offer;
        }
        const Reply reply = runCurl({_rx->url(u"/api/v1/air/active"_s)});
        // Covers the unset callback, no offer and an expired offer: a 204 with no body and no
        // Content-Length.
        if (expiresInMs <= 0) {
            VERIFY_REPLY(reply, 204, "");
            QCOMPARE(reply.header("content-length"), QByteArray());
            return;
        }
        QCOMPARE(reply.status, 200);
        VERIFY_CORS(reply);
        QCOMPARE(reply.header("content-type"), QByteArray(kJsonType));
        const Json body = reply.json();
        QVERIFY2(body.is_object() && body.size() == 2, reply.body.constData());
        // The first key must be "air", so field order is part of the answer.
        QCOMPARE(body.begin().key(), std::string("air"));
        QCOMPARE(json::dump(body["air"]), json::dump(offer.toJson()));
        QVERIFY(body["ttlMs"].is_number_integer());
        // The offer expires 10 s after it was built, so the remaining time is at most 10 s. The
        // lower bound of 5 s allows for time spent in the request.
        const qint64 ttl = body["ttlMs"].get<qint64>();
        QVERIFY2(ttl > 5'000 && ttl <= 10'000, qPrintable(QString::number(ttl)));
    }

    // The preferred port is taken: a system-chosen port, reported by /api/v1/info.
    void portFallback() {
        // Holds a port on every IPv4 address, so the server's bind to that port must fail.
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::AnyIPv4, 0));
        const quint16 taken = holder.serverPort();

        LogCapture log;
        HttpTransferServer server(taken);
        const std::optional<quint16> bound = QCoro::waitFor(server.startServer(kLocalDevice));
        QVERIFY(bound && *bound != 0 && *bound != taken);
        QCOMPARE(server.port(), bound);
        // Exactly two lines: the failed bind with its reason, then the fallback port.
        QCOMPARE(log.lines().size(), 2);
        const QString failed = u"[HttpServer] Failed to bind to port "_s + QString::number(taken) +
                               u", trying ephemeral port...: "_s;
        QVERIFY2(log.lines()[0].startsWith(failed) && log.lines()[0].size() > failed.size(),
                 qPrintable(log.lines()[0]));
        QCOMPARE(log.lines()[1],
                 QString(u"[HttpServer] Running on fallback port "_s + QString::number(*bound)));

        const Reply reply =
            runCurl({u"http://127.0.0.1:"_s + QString::number(*bound) + u"/api/v1/info"_s});
        QCOMPARE(reply.status, 200);
        // /api/v1/info reports the port actually bound, not the preferred one.
        QCOMPARE(reply.json()["port"].get<int>(), int(*bound));
    }

    // Stopping with every connection slot taken and many files announced is
    // over at once: the listener is gone and every connection closed.
    void stopWithManyConnectionsAndSessions() {
        // With no callback, the 100 000 announced files are not copied into prepares.
        _rx->server.onPrepareRequest = nullptr;
        // Every connection slot is filled below, and each slot takes a descriptor on both the
        // client side and the server side.
        QVERIFY(raiseFileLimit(4'096));
        QCOMPARE(_rx->postFile(u"/api/v1/prepare"_s,
                               dataFile(u"big.json"_s, manyFilesBody(u"big"_s, 100'000)))
                     .status,
                 200);
        std::vector<std::unique_ptr<ConnectionCrowd>> crowds;
        for (int i = 0; i < PeerLimits::kMaxConnections / PeerLimits::kMaxConnectionsPerPeer; ++i) {
            crowds.push_back(
                std::make_unique<ConnectionCrowd>(u"127.0.1."_s + QString::number(i + 1), _rx->port,
                                                  PeerLimits::kMaxConnectionsPerPeer));
        }
        const auto connected = [&crowds] {
            int count = 0;
            for (const auto& crowd : crowds) {
                count += crowd->connected();
            }
            return count;
        };
        QTRY_COMPARE(connected(), PeerLimits::kMaxConnections);
        // After a settling pause the count must still be full, so none of the connections was
        // refused late.
        QTest::qWait(100);
        QCOMPARE(connected(), PeerLimits::kMaxConnections); // none refused

        // Stopping must release the port and end every client connection within 5 s.
        QCoro::waitFor(_rx->server.stopServer());
        QCOMPARE(_rx->server.port(), std::nullopt);
        QTRY_COMPARE_WITH_TIMEOUT(connected(), 0, 5'000);
        // The registry went with the stop; so did every connection's count.
        QVERIFY(_rx->start());
        QCOMPARE(_rx->upload(u"big"_s, u"f0"_s, dataFile(u"one"_s, "x")).status, 404);
        ConnectionCrowd again(u"127.0.1.1"_s, _rx->port, PeerLimits::kMaxConnectionsPerPeer);
        QTRY_COMPARE(again.connected(), PeerLimits::kMaxConnectionsPerPeer);
    }

    void stopDuringUpload() {
        // At 256 KiB/s, 2 MiB takes about 8 s, so the stop lands in the middle of the body.
        const QByteArray bytes = randomBytes(2 * 1024 * 1024, 13);
        const QString source = dataFile(u"stopped.bin"_s, bytes);
        QCOMPARE(_rx->announce(u"sess_9"_s, {{u"f0"_s, u"stopped.bin"_s, bytes.size()}}), 200);
        Curl upload(_rx->uploadArguments(u"sess_9"_s, u"f0"_s, source) +
                    QStringList{u"--limit-rate"_s, u"256K"_s});
        QTRY_VERIFY_WITH_TIMEOUT(!_rx->progress.empty(), 10'000);

        QCoro::waitFor(_rx->server.stopServer());
        QVERIFY(_rx->log.lines().contains(u"[HttpServer] Server stopped"_s));
        QCOMPARE(_rx->server.port(), std::nullopt);
        // Gone by the time the stop completes, before the connection is seen closing.
        QCOMPARE(openDownloads(), 0);
        QCOMPARE(hiddenDownloads(), QStringList());
        QVERIFY(upload.wait(10'000));
        QVERIFY(upload.reply().status != 200);
        QVERIFY(_rx->completed.isEmpty());
        QCOMPARE(downloadedNames(), QStringList());

        // Nothing listens on the port any more.
        QTcpSocket probe;
        QSignalSpy failed(&probe, &QTcpSocket::errorOccurred);
        probe.connectToHost(QHostAddress::LocalHost, _rx->port);
        QVERIFY(!failed.isEmpty() || failed.wait(5'000));
        // A refused connection, rather than a time-out or a reset, shows that nothing listens
        // there any more.
        QCOMPARE(probe.error(), QAbstractSocket::ConnectionRefusedError);
    }

    // Names from peers lose their control characters, and names longer than
    // a file name may be are shortened to 255 bytes, keeping the extension
    // and whole characters, the numbered variant included.
    void receivedNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("stored"); // two uploads of the name, in order

        const auto repeat = [](const QString& part, int times) {
            return part.repeated(times);
        };
        // U+0001, newline, DEL, U+0085 and U+009F are removed, C1 controls included.
        QTest::newRow("control characters") << u"a\u0001b\nc\u007Fd\u0085e\u009F.txt"_s
                                            << QStringList{u"abcde.txt"_s, u"abcde_1.txt"_s};
        // A name with nothing left after filtering becomes "unnamed_file", with no extension.
        QTest::newRow("only control characters")
            << QString(QChar(0) + u"\t\r\n\u001B\u0090"_s)
            << QStringList{u"unnamed_file"_s, u"unnamed_file_1"_s};
        // Only the escape character goes; "[31m" stays because it is printable.
        QTest::newRow("escape sequence")
            << u"\u001B[31mred.txt"_s << QStringList{u"[31mred.txt"_s, u"[31mred_1.txt"_s};
        // 251 + 4 = 255 bytes fits. The "_1" variant would be 257 bytes, so its stem is cut to
        // 249: 249 + 2 + 4 = 255.
        QTest::newRow("255 bytes fit")
            << repeat(u"a"_s, 251) + u".txt"_s
            << QStringList{repeat(u"a"_s, 251) + u".txt"_s, repeat(u"a"_s, 249) + u"_1.txt"_s};
        // 256 bytes: the stem is cut to 251 so that ".txt" still fits in 255.
        QTest::newRow("256 bytes")
            << repeat(u"a"_s, 252) + u".txt"_s
            << QStringList{repeat(u"a"_s, 251) + u".txt"_s, repeat(u"a"_s, 249) + u"_1.txt"_s};
        // "é" takes 2 bytes in UTF-8. 255 − 4 leaves 251 bytes, which holds 125 whole characters
        // (250 bytes). With "_1", 249 bytes hold 124 characters, for a total of 254 bytes.
        QTest::newRow("two-byte characters") << repeat(u"\u00E9"_s, 200) + u".jpg"_s
                                             << QStringList{repeat(u"\u00E9"_s, 125) + u".jpg"_s,
                                                            repeat(u"\u00E9"_s, 124) + u"_1.jpg"_s};
        // Each emoji takes 4 bytes. 251 / 4 gives 62 characters, and 249 / 4 also gives 62, so
        // both stored names keep 62 and stay under 255 (252 and 254 bytes).
        QTest::newRow("four-byte characters")
            << repeat(u"\U0001F600"_s, 70) + u".png"_s
            << QStringList{repeat(u"\U0001F600"_s, 62) + u".png"_s,
                           repeat(u"\U0001F600"_s, 62) + u"_1.png"_s};
        // An extension too long to keep is cut like the rest: "x." plus 253 "b"s makes 255 bytes.
        // The "_1" goes at the very end, so the "b"s drop to 251.
        QTest::newRow("overlong extension")
            << u"x."_s + repeat(u"b"_s, 300)
            << QStringList{u"x."_s + repeat(u"b"_s, 253), u"x."_s + repeat(u"b"_s, 251) + u"_1"_s};
    }

    void receivedNames() {
        QFETCH(QString, name);
        QFETCH(QStringList, stored);
        // Sizes 5 and 6 match the contents "first" and "second" written below.
        QCOMPARE(_rx->announce(u"sess_n"_s, {{u"f0"_s, name, 5}, {u"f1"_s, name, 6}}), 200);
        const QStringList sources{dataFile(u"first"_s, "first"), dataFile(u"second"_s, "second")};
        const QStringList ids{u"f0"_s, u"f1"_s};
        for (int i = 0; i < 2; ++i) {
            const Reply reply = _rx->upload(u"sess_n"_s, ids[i], sources[i]);
            QCOMPARE(reply.status, 200);
            const QString saved = QDir(downloads()).filePath(stored[i]);
            QCOMPARE(QString::fromStdString(reply.json()["savedPath"].get<std::string>()), saved);
            // value(i) gives an empty list when fewer completions were recorded, so the comparison
            // fails rather than reading past the end.
            QCOMPARE(_rx->completed.value(i), (QStringList{u"sess_n"_s, ids[i], saved}));
            QCOMPARE(readAll(saved), readAll(sources[i]));
            // Checks the expected names themselves against the 255-byte limit.
            QVERIFY(stored[i].toUtf8().size() <= 255);
        }
        QStringList expected = stored;
        expected.sort();
        QCOMPARE(downloadedNames(), expected);
        QVERIFY(_rx->errors.isEmpty());
    }

    // Fewer or more bytes than announced: a failed upload on both sides, in
    // words; nothing is stored (not even the announced part of a longer body)
    // and the file stays registered.
    void sizeMismatch_data() {
        QTest::addColumn<qint64>("announced");
        QTest::addColumn<qint64>("sent");
        QTest::addColumn<QString>("error");
        // 300 KiB and 200 KiB read as 300.0 and 200.0 KB.
        QTest::newRow("fewer") << qint64(300 * 1024) << qint64(200 * 1024)
                               << u"the sender stopped sending after 200.0 KB of 300.0 KB"_s;
        QTest::newRow("nothing") << qint64(10) << qint64(0)
                                 << u"the sender stopped sending after 0 B of 10 B"_s;
        QTest::newRow("more") << qint64(300 * 1024) << qint64(400 * 1024)
                              << u"the sender sent more than the announced 300.0 KB"_s;
        // A negative announced size is accepted at announcement time; any byte then counts as more
        // than announced.
        QTest::newRow("negative size announced")
            << qint64(-5) << qint64(3) << u"the sender sent more than the announced -5 B"_s;
        QTest::newRow("one byte more")
            << qint64(1000) << qint64(1001) << u"the sender sent more than the announced 1000 B"_s;
    }

    void sizeMismatch() {
        QFETCH(qint64, announced);
        QFETCH(qint64, sent);
        QFETCH(QString, error);
        // Both the short or long body and the later whole body are prefixes of the same random
        // data, so the retry sends the announced bytes exactly.
        const QByteArray bytes = randomBytes(std::max(announced, sent), 23);
        QCOMPARE(_rx->announce(u"sess_m"_s, {{u"f0"_s, u"sized.bin"_s, announced}}), 200);

        const Reply reply =
            _rx->upload(u"sess_m"_s, u"f0"_s, dataFile(u"sized.bin"_s, bytes.left(sent)));
        QCOMPARE(reply.status, 500);
        VERIFY_CORS(reply);
        QCOMPARE(reply.body, json::dump({{"error", json::utf8(error)}}));
        QCOMPARE(_rx->errors, (QList<QStringList>{{u"sess_m"_s, u"f0"_s, error}}));
        QVERIFY(_rx->completed.isEmpty());
        QCOMPARE(downloadedNames(), QStringList());
        // Progress never reports more bytes than were announced, even when the sender sends more.
        for (const ProgressCall& call : _rx->progress) {
            QVERIFY(call.received <= announced);
        }

        // After the failure the file is still registered and takes a correct upload.
        const Reply whole =
            _rx->upload(u"sess_m"_s, u"f0"_s, dataFile(u"whole.bin"_s, bytes.left(announced)));
        QCOMPARE(whole.status, 200);
        QVERIFY(readAll(QDir(downloads()).filePath(u"sized.bin"_s)) == bytes.left(announced));
    }

    // Two peers announce the same session and file ids at the same moment and
    // upload at the same time: each file is stored whole under its own name.
    void sameSessionIdFromTwoPeers_data() {
        QTest::addColumn<QString>("nameA");
        QTest::addColumn<QString>("nameB");
        QTest::addColumn<QStringList>("stored");
        QTest::newRow("different names")
            << u"from-a.bin"_s << u"from-b.bin"_s << QStringList{u"from-a.bin"_s, u"from-b.bin"_s};
        QTest::newRow("same name")
            << u"photo.jpg"_s << u"photo.jpg"_s << QStringList{u"photo.jpg"_s, u"photo_1.jpg"_s};
    }

    void sameSessionIdFromTwoPeers() {
        QFETCH(QString, nameA);
        QFETCH(QString, nameB);
        QFETCH(QStringList, stored);
        const QString sessionId = u"sess_1700000000000"_s;
        const QString fileId = u"1700000000000_0"_s;
        const QByteArray bytesA = randomBytes(1024 * 1024 + 3, 31);
        const QByteArray bytesB = randomBytes(1024 * 1024 - 5, 37);
        QCOMPARE(_rx->announce(sessionId, {{fileId, nameA, bytesA.size()}}), 200);
        QCOMPARE(_rx->announce(sessionId, {{fileId, nameB, bytesB.size()}}, kOtherPeer), 200);

        // At 1 MB/s, each upload of about 1 MiB takes around a second, so the two run at the same
        // time.
        const QStringList slow{u"--limit-rate"_s, u"1M"_s};
        Curl uploadA(_rx->uploadArguments(sessionId, fileId, dataFile(u"a"_s, bytesA)) + slow);
        Curl uploadB(_rx->uploadArguments(sessionId, fileId, dataFile(u"b"_s, bytesB), kOtherPeer) +
                     slow);
        QVERIFY(uploadA.wait(20'000) && uploadB.wait(20'000));
        const Reply a = uploadA.reply();
        const Reply b = uploadB.reply();
        QCOMPARE(a.status, 200);
        QCOMPARE(b.status, 200);
        // Which of the two gets the "_1" name is not fixed, so each saved path is taken from its
        // own reply.
        const QString savedA = QString::fromStdString(a.json()["savedPath"].get<std::string>());
        const QString savedB = QString::fromStdString(b.json()["savedPath"].get<std::string>());
        QVERIFY(readAll(savedA) == bytesA);
        QVERIFY(readAll(savedB) == bytesB);
        QCOMPARE(downloadedNames(), stored);
        QVERIFY(_rx->errors.isEmpty());
        QCOMPARE(_rx->completed.size(), 2);
        for (const QStringList& call : std::as_const(_rx->completed)) {
            QCOMPARE(call.mid(0, 2), (QStringList{sessionId, fileId}));
        }
    }

    // Only the peer that announced a session may upload to it or cancel it.
    void otherPeerIsRefused_data() {
        QTest::addColumn<QString>("path"); // empty: an upload
        QTest::newRow("upload") << QString();
        QTest::newRow("cancel a file") << u"/api/v1/cancel?sessionId=sess_p&fileId=f0"_s;
        QTest::newRow("cancel the session") << u"/api/v1/cancel?sessionId=sess_p"_s;
    }

    void otherPeerIsRefused() {
        QFETCH(QString, path);
        const QByteArray bytes = randomBytes(64 * 1024, 41);
        const QString source = dataFile(u"mine.bin"_s, bytes);
        QCOMPARE(_rx->announce(u"sess_p"_s, {{u"f0"_s, u"mine.bin"_s, bytes.size()}}), 200);

        // The same ids from another address are refused with 403 and cancel nothing. The owner can
        // still upload afterwards.
        const Reply refused = path.isEmpty() ? _rx->upload(u"sess_p"_s, u"f0"_s, source, kOtherPeer)
                                             : _rx->post(path, {}, kOtherPeer);
        VERIFY_REPLY(refused, 403, R"({"error":"Session belongs to another device"})");
        QCOMPARE(refused.header("content-type"), QByteArray(kPlainType));
        QVERIFY(_rx->cancelled.isEmpty());
        QVERIFY(_rx->errors.isEmpty());
        QCOMPARE(downloadedNames(), QStringList());

        QCOMPARE(_rx->upload(u"sess_p"_s, u"f0"_s, source).status, 200);
        QVERIFY(readAll(QDir(downloads()).filePath(u"mine.bin"_s)) == bytes);
    }

    // Files are reported by id alone, so a peer's cancel of ids it never
    // announced (under a session id of its own) must not reach the callbacks:
    // it would cancel another peer's file of the same id on screen.
    void cancelOfUnannouncedFilesIsQuiet() {
        // The announced file's id "f0" is the same id the other peer's cancel names below.
        QCOMPARE(_rx->announce(u"sess_q"_s, {{u"f0"_s, u"kept.bin"_s, 10}}), 200);
        // Another peer's session id that nobody announced: 200, but no callback fires.
        QCOMPARE(_rx->post(u"/api/v1/cancel?sessionId=sess_x&fileId=f0"_s, {}, kOtherPeer).status,
                 200);
        // The owner's own session, but an id that was never announced: also quiet.
        QCOMPARE(_rx->post(u"/api/v1/cancel?sessionId=sess_q&fileId=f9"_s, {}).status, 200);
        QVERIFY(_rx->cancelled.isEmpty());
        QCOMPARE(_rx->post(u"/api/v1/cancel?sessionId=sess_q&fileId=f0"_s, {}).status, 200);
        QCOMPARE(_rx->cancelled.size(), 1);
    }

    // A file larger than the free space is refused before its body is read.
    void noSpaceForAnnouncedSize() {
        // 2^60 bytes, shown as 2^60 / 2^30 = 1073741824.0 GB in the error text.
        const qint64 huge = qint64(1) << 60;
        QCOMPARE(_rx->announce(u"sess_s"_s, {{u"f0"_s, u"huge.bin"_s, huge}}), 200);
        const Reply reply = _rx->upload(u"sess_s"_s, u"f0"_s, dataFile(u"huge.bin"_s, "tiny"));
        // 507 comes back before the body is read, and the same text reaches onUploadError.
        QCOMPARE(reply.status, 507);
        VERIFY_CORS(reply);
        const QString error = QString::fromStdString(reply.json().value("error", std::string()));
        QVERIFY2(error.startsWith(u"No space left on device (the file needs 1073741824.0 GB, "_s),
                 reply.body.constData());
        QCOMPARE(_rx->errors, (QList<QStringList>{{u"sess_s"_s, u"f0"_s, error}}));
        QCOMPARE(downloadedNames(), QStringList());
        QVERIFY(_rx->completed.isEmpty());
    }

    // The system refuses a write part-way: the reason reaches both sides and
    // nothing is kept.
    void writeFailureReachesBothSides() {
        const QByteArray bytes = randomBytes(256 * 1024, 43);
        const QString source = dataFile(u"limited.bin"_s, bytes);
        QCOMPARE(_rx->announce(u"sess_w"_s, {{u"f0"_s, u"limited.bin"_s, bytes.size()}}), 200);
        Reply reply;
        {
            // The limit is in effect only inside this block, so the retry after it runs without
            // it.
            const FileSizeLimit limit(64 * 1024);
            QVERIFY(limit.active());
            reply = _rx->upload(u"sess_w"_s, u"f0"_s, source);
        }
        QCOMPARE(reply.status, 500);
        // The failure's text goes both to the sender and to onUploadError.
        QCOMPARE(reply.body, QByteArray(R"({"error":"File too large"})"));
        QCOMPARE(_rx->errors, (QList<QStringList>{{u"sess_w"_s, u"f0"_s, u"File too large"_s}}));
        QCOMPARE(downloadedNames(), QStringList());
        // The failed upload left the file registered, and the retry succeeds.
        QCOMPARE(_rx->upload(u"sess_w"_s, u"f0"_s, source).status, 200);
    }

    // The download folder goes away while a file arrives: the file cannot be
    // placed where it belongs, which is a failed upload on both sides, not a
    // completion elsewhere; the file stays registered for another try.
    void placementFailureIsAFailedUpload_data() {
        // Four rows: unnamed or hidden temporary files, times the folder being removed or moved
        // away.
        QTest::addColumn<bool>("unnamed");
        QTest::addColumn<bool>("moved"); // false: removed
        for (const bool unnamed : {true, false}) {
            const char* how = unnamed ? "unnamed" : "hidden";
            QTest::addRow("%s, folder removed", how) << unnamed << false;
            QTest::addRow("%s, folder moved away", how) << unnamed << true;
        }
    }

    void placementFailureIsAFailedUpload() {
        QFETCH(bool, unnamed);
        QFETCH(bool, moved);
        // Chooses whether uploads are written to an unnamed file or to a hidden one in the
        // download folder.
        FileHandler::setUnnamedFilesAllowed(unnamed);
        const QByteArray bytes = randomBytes(1024 * 1024, 53);
        const QString source = dataFile(u"late.bin"_s, bytes);
        QCOMPARE(_rx->announce(u"sess_l"_s, {{u"f0"_s, u"late.bin"_s, bytes.size()}}), 200);
        // At 1 MB/s, 1 MiB takes about a second, so the folder is gone while the body is still
        // arriving.
        Curl upload(_rx->uploadArguments(u"sess_l"_s, u"f0"_s, source) +
                    QStringList{u"--limit-rate"_s, u"1M"_s});
        QTRY_VERIFY_WITH_TIMEOUT(!_rx->progress.empty(), 10'000);

        const QString elsewhere = downloads() + u"-moved"_s;
        if (moved) {
            QVERIFY(QDir().rename(downloads(), elsewhere));
        } else {
            QVERIFY(QDir(downloads()).removeRecursively());
        }
        QVERIFY(upload.wait(15'000));
        const Reply reply = upload.reply();
        QCOMPARE(reply.status, 500);
        // The error names the original folder path, even when the folder now lives under another
        // name.
        const QString error =
            u"cannot place the file in "_s + downloads() + u": No such file or directory"_s;
        QCOMPARE(reply.body, json::dump({{"error", json::utf8(error)}}));
        QCOMPARE(_rx->errors, (QList<QStringList>{{u"sess_l"_s, u"f0"_s, error}}));
        QVERIFY(_rx->completed.isEmpty());
        if (moved) {
            // Nothing of the file is left in the folder it was written in.
            QCOMPARE(
                QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                QStringList());
            QVERIFY(QDir(elsewhere).removeRecursively());
        }

        // The retry succeeds although the folder was removed or moved, so the server creates the
        // folder again for it.
        QCOMPARE(_rx->upload(u"sess_l"_s, u"f0"_s, source).status, 200);
        QVERIFY(readAll(QDir(downloads()).filePath(u"late.bin"_s)) == bytes);
    }

    // Where the file system has no unnamed files, an upload is written under
    // a hidden name, which it gives up when it is placed or cancelled.
    void hiddenFilesWhereUnnamedAreUnavailable() {
        // Forces the hidden-file path that is used where unnamed files are unavailable.
        FileHandler::setUnnamedFilesAllowed(false);
        const QByteArray bytes = randomBytes(1024 * 1024, 47);
        const QString source = dataFile(u"slow.bin"_s, bytes);
        QCOMPARE(_rx->announce(u"sess_f"_s, {{u"f0"_s, u"placed.bin"_s, bytes.size()},
                                             {u"f1"_s, u"cancelled.bin"_s, bytes.size()}}),
                 200);
        const QStringList slow{u"--limit-rate"_s, u"512K"_s};

        // The two files are sent one after the other. f0 is left to finish and be placed; f1 is
        // cancelled mid-upload.
        for (const QString& fileId : {u"f0"_s, u"f1"_s}) {
            Curl upload(_rx->uploadArguments(u"sess_f"_s, fileId, source) + slow);
            // Waits for progress on this file specifically, because f0's reports are still in the
            // list when f1 starts.
            QTRY_VERIFY_WITH_TIMEOUT(
                !_rx->progress.empty() && _rx->progress.back().fileId == fileId, 10'000);
            const QStringList hidden = hiddenDownloads();
            QCOMPARE(hidden.size(), 1);
            QVERIFY2(hidden[0].startsWith(u".kitewave-part-"_s), qPrintable(hidden[0]));
            // Readable and writable by the owner only: 0600.
            QCOMPARE(QFileInfo(QDir(downloads()).filePath(hidden[0])).permissions(),
                     QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
            if (fileId == u"f1") {
                QCOMPARE(_rx->post(u"/api/v1/cancel?sessionId=sess_f&fileId=f1"_s, {}).status, 200);
            }
            QVERIFY(upload.wait(15'000));
            // A cancelled upload answers 499. Either way the hidden file must be gone once curl
            // returns.
            QCOMPARE(upload.reply().status, fileId == u"f0" ? 200 : 499);
            QCOMPARE(hiddenDownloads(), QStringList());
        }
        QCOMPARE(downloadedNames(), QStringList{u"placed.bin"_s});
        QVERIFY(readAll(QDir(downloads()).filePath(u"placed.bin"_s)) == bytes);
        QCOMPARE(_rx->cancelled, (QList<QStringList>{{u"sess_f"_s, u"f1"_s}}));
        QVERIFY(_rx->errors.isEmpty());
    }

    // Hidden files that a killed receiver left in the download folder go at
    // the next start; a file an upload still writes (locked) and other hidden
    // entries stay.
    void leftoversRemovedAtStart() {
        // Sets up four hidden entries before a second server starts: an unlocked part file, a part
        // file this test holds locked, a file whose name only starts like the prefix, and a folder
        // with the prefix.
        const QDir folder(downloads());
        QVERIFY(folder.mkpath(u"."_s));
        const QString leftover = u".kitewave-part-0123456789abcdef"_s;
        const QString live = u".kitewave-part-live"_s;
        QVERIFY(QFile(folder.filePath(leftover)).open(QIODevice::WriteOnly));
        QFile liveFile(folder.filePath(live));
        QVERIFY(liveFile.open(QIODevice::WriteOnly));
        // LOCK_NB makes flock fail at once instead of blocking. The lock stands in for an upload
        // still writing the file.
        QCOMPARE(::flock(liveFile.handle(), LOCK_EX | LOCK_NB), 0);
        QVERIFY(QFile(folder.filePath(u".kitewave-partial"_s)).open(QIODevice::WriteOnly));
        QVERIFY(folder.mkdir(u".kitewave-part-folder"_s));

        LogCapture log;
        // A second server in the same process, on its own system-chosen port. Starting it runs the
        // sweep of the download folder.
        HttpTransferServer server(0);
        QVERIFY(QCoro::waitFor(server.startServer(kLocalDevice)).has_value());
        QCOMPARE(hiddenDownloads(),
                 (QStringList{u".kitewave-part-folder"_s, u".kitewave-part-live"_s,
                              u".kitewave-partial"_s}));
        // Exactly one removal is logged, naming the unlocked leftover.
        QCOMPARE(log.lines().filter(u"FileHandler"_s),
                 QStringList{u"[FileHandler] Removed an unfinished upload: "_s + leftover});
        QCoro::waitFor(server.stopServer());
        // Closing the file drops the lock. The loop then removes the remaining entries, so
        // cleanup's check for hidden files passes.
        liveFile.close();
        for (const QString& name : hiddenDownloads()) {
            QVERIFY(folder.rmdir(name) || QFile::remove(folder.filePath(name)));
        }
    }
};

KITEWAVE_TEST_MAIN(TestHttpServer)
#include "test_http_server.moc"
