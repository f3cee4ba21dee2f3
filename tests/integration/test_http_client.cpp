// The HTTP client and the transfer client against real servers on loopback: an
// nginx started by the test, and small servers written here (on the project's
// own request parser) for the cases that need exact control over the answer.

#include "bounded_wait.h"
#include "models/air_session.h"
#include "models/device.h"
#include "models/json.h"
#include "models/transfer.h"
#include "services/http/http_cancel_handle.h"
#include "services/http/http_client.h"
#include "services/http/http_message_parser.h"
#include "services/http_transfer_client.h"
#include "test_env.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// Lets the QTest data column in cancelTransferNamesTheFile_data hold an optional file id, which
// distinguishes "absent" from "empty".
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

const QString kLoopback = u"127.0.0.1"_s;
using bounded::finish;
using bounded::finishVoid;
using bounded::kHangLimitMs;

// Content-Length 22 is the byte count of {"status":"completed"}. Connection: close tells the
// client not to reuse the socket. This matters because the server closes after replying anyway.
const QByteArray kCompleted =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 22\r\n"
    "Connection: close\r\n\r\n{\"status\":\"completed\"}";

// The reason phrase is always "X", so no test depends on it. The length comes from the body's byte
// size; for example, jsonReply(502, "{}") gives Content-Length: 2.
QByteArray jsonReply(int status, const QByteArray& body) {
    return "HTTP/1.1 " + QByteArray::number(status) +
           " X\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

QByteArray sha256(const QByteArray& data) {
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

// The same seed gives the same bytes on every run. Only size / 4 whole 32-bit words are filled, so
// the last size % 4 bytes stay zero. For example, 5 MiB + 123 leaves 3 zero bytes at the end.
QByteArray randomBytes(qsizetype size, quint32 seed) {
    QByteArray data(size, '\0');
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32*>(data.data()), size / 4);
    return data;
}

// Returns an empty path when the file cannot be opened or is written short; callers check for that
// with isEmpty.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& data) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
        return {};
    }
    return path;
}

// Counts only lines that start with the prefix, so a case can tell its own failure lines apart
// from any others captured.
int countLines(const LogCapture& log, const QString& prefix) {
    return static_cast<int>(
        std::count_if(log.lines().begin(), log.lines().end(),
                      [&](const QString& line) { return line.startsWith(prefix); }));
}

// Fixed id, name and platform, so only the address and port vary between cases.
NearbyDevice peerAt(const QString& ip, int port) {
    return NearbyDevice(u"peer0001"_s, u"Peer"_s, ip, port, u"linux"_s);
}

// The sender device of the tests. Its toJson form is what the prepare and claim bodies are
// expected to contain.
NearbyDevice localDevice() {
    return NearbyDevice(u"a1b2c3d4"_s, u"Desk"_s, u"127.0.0.1"_s, 53318, u"linux"_s);
}

// A body stream over a file, for requests made with the bare HTTP client.
HttpClient::BodyStream fileBlocks(QString path) {
    // A file that cannot be opened ends the stream without a block. Otherwise the stream yields
    // 300 KiB blocks until the end of the file, with a shorter last block.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        co_return;
    }
    while (!file.atEnd()) {
        co_yield file.read(300 * 1024);
    }
}

// Three blocks with a pause longer than a short send time-out in between.
HttpClient::BodyStream slowBlocks() {
    // Six bytes in total, which matches the Content-Length of 6 in clientTimeouts. Each 700 ms
    // pause is longer than that case's 300 ms time-outs.
    co_yield QByteArray("ab");
    co_await QCoro::sleepFor(700ms);
    co_yield QByteArray("cd");
    co_await QCoro::sleepFor(700ms);
    co_yield QByteArray("ef");
}

// A loopback HTTP server whose every move the test decides. It parses requests
// with the project's parser and answers with canned bytes.
class ScriptedServer {
public:
    // Chosen once per server and applied to every connection it accepts.
    enum class Behaviour {
        reply,        // the canned reply once the whole request has arrived
        silent,       // read everything, never answer
        deaf,         // never read a byte
        trickle,      // a status line, then one header byte per 100 ms
        closeMidBody, // drop the connection after `closeAfter` body bytes
    };

    // What the server saw on one connection. It is filled in as the parser moves from the head to
    // the body and then to completion.
    struct Request {
        HttpHead head;
        qint64 bodyBytes = 0;
        QByteArray body;     // the first 64 KiB
        QByteArray bodyHash; // SHA-256 of the whole body, once complete
        bool complete = false;
    };

    // Listening starts here; port 0 lets the system pick a free port. The connection uses _context
    // as its context object, so the accept handler is disconnected once that member is destroyed.
    explicit ScriptedServer(Behaviour behaviour = Behaviour::reply, QByteArray reply = kCompleted,
                            QHostAddress address = QHostAddress::LocalHost, quint16 port = 0)
        : _behaviour(behaviour)
        , _reply(std::move(reply)) {
        // A failed listen is only recorded. fastProbe checks isListening and skips the case when
        // the fixed port is taken.
        _listening = _server.listen(address, port);
        QObject::connect(&_server, &QTcpServer::newConnection, &_context, [this] { accept(); });
    }

    bool isListening() const { return _listening; }
    quint16 port() const { return _server.serverPort(); }
    int connections() const { return static_cast<int>(_connections.size()); }
    // Uses at(), so asking for a connection that never arrived throws std::out_of_range instead of
    // reading past the end.
    const Request& request(int index = 0) const { return _connections.at(index)->request; }
    // Returns 0 before any connection exists, so a timer can poll it while the client has not
    // connected yet, as the pause case does at 400 ms.
    qint64 bodyBytes(int index = 0) const {
        return index < connections() ? request(index).bodyBytes : 0;
    }

    // Read at most this many bytes per 10 ms (0: as fast as they come).
    qint64 readRate = 0;
    // Only used by closeMidBody. The check runs once per body chunk, so the drop happens after at
    // least this many bytes, not exactly at it.
    qint64 closeAfter = 1024 * 1024;
    // Called with the body bytes received so far on the first connection.
    std::function<void(qint64)> onBody;

private:
    // One per accepted socket. The socket comes from nextPendingConnection and so is a child of
    // _server. The timer either paces reads or drives the trickle writes, never both on one
    // connection.
    struct Connection {
        QTcpSocket* socket = nullptr;
        // A request parser. Its head is copied into `request` once, and its body goes to body()
        // through the sink.
        HttpMessageParser parser{HttpMessageParser::Kind::request};
        // Fed with every body chunk. Its result is taken only when the parser reports complete.
        QCryptographicHash hash{QCryptographicHash::Sha256};
        Request request;
        // Set by body() when the closeMidBody limit is reached. read() then aborts the socket.
        bool closing = false;
        QTimer timer;
        // Counts the header bytes written by the trickle timer, so that writing stops after 100 of
        // them.
        int trickled = 0;
    };

    // Takes every pending socket in one call. Each socket is stored before its behaviour is
    // applied, so connections() counts deaf ones too.
    void accept() {
        while (QTcpSocket* socket = _server.nextPendingConnection()) {
            auto connection = std::make_unique<Connection>();
            Connection* c = connection.get();
            c->socket = socket;
            _connections.push_back(std::move(connection));
            // A deaf connection gets no read handler, and its Qt read buffer holds one byte. Once
            // that byte is in, nothing more is taken from the system, so the sender's bytes pile
            // up unsent.
            if (_behaviour == Behaviour::deaf) {
                socket->setReadBufferSize(1);
                continue;
            }
            // Pacing: the buffer never holds more than readRate bytes, and the timer reads at most
            // readRate every 10 ms. For example, 512 KiB gives at most 51.2 MiB per second.
            if (readRate > 0) {
                socket->setReadBufferSize(readRate);
                // The connection's own timer is the context, so the handler goes away together
                // with the Connection it points at.
                QObject::connect(&c->timer, &QTimer::timeout, &c->timer, [this, c] { read(c); });
                c->timer.start(10);
            } else {
                QObject::connect(socket, &QIODevice::readyRead, &c->timer, [this, c] { read(c); });
            }
            // Bytes that arrived before the handler was connected would otherwise wait for the
            // next readyRead or tick.
            read(c);
        }
    }

    // After a complete request, or during a drop, incoming bytes are read and thrown away so they
    // do not build up. feed returns how many bytes it used, and the loop keeps feeding the unused
    // rest of the same read.
    void read(Connection* c) {
        if (c->closing || c->request.complete) {
            c->socket->readAll();
            return;
        }
        const QByteArray data = readRate > 0 ? c->socket->read(readRate) : c->socket->readAll();
        qsizetype used = 0;
        while (used < data.size() && !c->closing) {
            used += c->parser.feed(QByteArrayView(data).sliced(used));
            // The empty method marks the first time the body state is seen. The head is then
            // copied once, and from then on body bytes go to body().
            if (c->parser.state() == HttpMessageParser::State::body &&
                c->request.head.method.isEmpty()) {
                c->request.head = c->parser.head();
                c->parser.setBodySink([this, c](QByteArrayView chunk) { return body(c, chunk); });
            } else if (c->parser.state() == HttpMessageParser::State::complete) {
                c->request.complete = true;
                c->request.bodyHash = c->hash.result();
                respond(c);
                break;
            } else if (c->parser.state() == HttpMessageParser::State::failed) {
                break;
            }
        }
        // abort, unlike disconnectFromHost, closes at once and drops anything queued. The client
        // therefore sees the connection lost in the middle of its body.
        if (c->closing) {
            c->socket->abort();
        }
    }

    // Counts and hashes every chunk, but keeps the text only up to 64 KiB. The small JSON bodies
    // are checked in full, and large uploads are checked by hash. Returning false, together with
    // closing, ends the loop in read().
    bool body(Connection* c, QByteArrayView chunk) {
        c->request.bodyBytes += chunk.size();
        c->hash.addData(chunk);
        if (c->request.body.size() < 64 * 1024) {
            c->request.body.append(chunk.first(std::min<qsizetype>(chunk.size(), 64 * 1024)));
        }
        // Only the first connection reports, so the abort case's callback follows a single upload.
        if (onBody && c == _connections.front().get()) {
            onBody(c->request.bodyBytes);
        }
        if (_behaviour == Behaviour::closeMidBody && c->request.bodyBytes >= closeAfter) {
            c->closing = true;
            return false;
        }
        return true;
    }

    // reply writes the canned bytes and then calls disconnectFromHost, which sends what is queued
    // before closing. trickle sends a status line and opens a header that never ends.
    void respond(Connection* c) {
        switch (_behaviour) {
        case Behaviour::reply:
            c->socket->write(_reply);
            c->socket->disconnectFromHost();
            break;
        case Behaviour::trickle:
            c->socket->write("HTTP/1.1 200 OK\r\nX-Slow: ");
            QObject::connect(&c->timer, &QTimer::timeout, &c->timer, [c] {
                // At one byte per 100 ms, the limit of 100 bytes caps the trickle at about ten
                // seconds.
                if (++c->trickled > 100) { // bounded: at most ten seconds of it
                    c->timer.stop();
                    return;
                }
                c->socket->write("a");
            });
            c->timer.start(100);
            break;
        case Behaviour::silent:
        case Behaviour::deaf:
        case Behaviour::closeMidBody:
            break;
        }
    }

    // The behaviour and reply are fixed at construction, so every connection of a server is
    // answered the same way.
    Behaviour _behaviour;
    QByteArray _reply;
    QObject _context;
    QTcpServer _server;
    bool _listening = false;
    // After _server, so connections (and their timers) go before the sockets.
    std::vector<std::unique_ptr<Connection>> _connections;
};

// An nginx of our own on a free loopback port, everything under one folder:
// /api/v1/info serves the file www/api/v1/info, /dav/ takes streamed PUTs.
class Nginx {
public:
    // Gives nginx five seconds to exit after terminate before it is killed, so a run never leaves
    // a server behind.
    ~Nginx() {
        if (_process.state() != QProcess::NotRunning) {
            _process.terminate();
            if (!_process.waitForFinished(5000)) {
                _process.kill();
                _process.waitForFinished(5000);
            }
        }
    }

    // Looks on PATH first, then in the sbin folders, where nginx is often installed outside a
    // user's PATH.
    static QString executable() {
        const QString onPath = QStandardPaths::findExecutable(u"nginx"_s);
        return onPath.isEmpty() ? QStandardPaths::findExecutable(
                                      u"nginx"_s, {u"/usr/sbin"_s, u"/usr/local/sbin"_s})
                                : onPath;
    }

    // Empty when it runs, or what went wrong.
    QString start() {
        // Returns an empty string on success and a reason otherwise. nginx() uses that reason as
        // the skip message.
        if (!_dir.isValid()) {
            return u"no temporary folder"_s;
        }
        const QDir root(_dir.path());
        root.mkpath(u"www/api/v1"_s);
        root.mkpath(u"www/dav"_s);
        // Uses the port helper that other cases use for a port nobody listens on. nginx binds it a
        // moment later.
        _port = closedLoopbackPort();
        // encodeName gives the path in the local 8-bit file name encoding that nginx reads from
        // its config.
        const QByteArray dir = QFile::encodeName(_dir.path());
        QFile conf(root.filePath(u"nginx.conf"_s));
        if (!conf.open(QIODevice::WriteOnly)) {
            return u"cannot write nginx.conf"_s;
        }
        // A single process: no worker that switches to another user and could
        // not read the test's private folder.
        QByteArray config = R"(master_process off;
pid @DIR@/nginx.pid;
error_log @DIR@/error.log;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path @DIR@/body;
  proxy_temp_path @DIR@/proxy;
  fastcgi_temp_path @DIR@/fastcgi;
  uwsgi_temp_path @DIR@/uwsgi;
  scgi_temp_path @DIR@/scgi;
  server {
    listen 127.0.0.1:@PORT@;
    root @DIR@/www;
    location = /api/v1/info { default_type application/json; }
    location /dav/ { dav_methods PUT; client_max_body_size 0; }
  }
}
)";
        // replace changes config in place. The folder and port placeholders are therefore both
        // filled before the write.
        conf.write(config.replace("@DIR@", dir).replace("@PORT@", QByteArray::number(_port)));
        conf.close();
        _process.setProcessChannelMode(QProcess::MergedChannels);
        // -p sets the prefix folder and -c the config file. "daemon off;" keeps nginx in the
        // foreground, so QProcess tracks it and the destructor can stop it.
        _process.start(executable(), {u"-p"_s, _dir.path(), u"-c"_s, conf.fileName(), u"-e"_s,
                                      root.filePath(u"error.log"_s), u"-g"_s, u"daemon off;"_s});
        // A successful start only means the program launched. Whether it listens is checked below.
        if (!_process.waitForStarted(5000)) {
            return u"nginx did not start: "_s + _process.errorString();
        }
        // Up to 50 attempts of at most 100 ms connecting plus 100 ms waiting, which is about ten
        // seconds. The loop stops early if nginx has exited.
        for (int attempt = 0; attempt < 50; ++attempt) {
            QTcpSocket socket;
            socket.connectToHost(kLoopback, _port);
            if (socket.waitForConnected(100)) {
                return {};
            }
            if (_process.state() == QProcess::NotRunning) {
                break;
            }
            QTest::qWait(100);
        }
        // With merged channels, whatever nginx printed before failing becomes part of the reason.
        return u"nginx is not listening: "_s + QString::fromLocal8Bit(_process.readAll());
    }

    quint16 port() const { return _port; }
    QString path(const QString& relative) const { return QDir(_dir.path()).filePath(relative); }

private:
    QTemporaryDir _dir;
    QProcess _process;
    quint16 _port = 0;
};

// The pause and cancel state of one batch, as the batch logic keeps it.
class BatchState : public QObject {
    Q_OBJECT

public:
    bool paused = false;
    bool cancelled = false;
    // Shared, so that both the test and the client hold the same handle. Cancelling it here can
    // abort the request the client has in flight.
    std::shared_ptr<HttpCancelHandle> handle = std::make_shared<HttpCancelHandle>();

    // Each test closure captures this, so the BatchState must outlive the upload that uses it.
    HttpTransferClient::CancelledTest cancelledTest() {
        return [this] {
            return cancelled;
        };
    }
    HttpTransferClient::PausedTest pausedTest() {
        return [this] {
            return paused;
        };
    }
    // Each call returns a task that finishes at the next changed emission, so a waiting upload
    // wakes on resume or cancel without polling.
    HttpTransferClient::StateChangeWait stateChangeWait() {
        return [this] {
            return nextChange();
        };
    }

    // The flag is cleared before the signal, so anything woken by the signal already reads the new
    // state.
    void resume() {
        paused = false;
        Q_EMIT changed();
    }
    // The flag and the signal come first. A waiter therefore sees the cancel even when no abort
    // follows. The handle is only cancelled when asked, which separates "body ends short" from
    // "request aborted".
    void cancel(bool abortRequest) {
        cancelled = true;
        Q_EMIT changed();
        if (abortRequest) {
            handle->cancel();
        }
    }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> nextChange() { co_await qCoro(this, &BatchState::changed); }
};

// One progress callback. atMs is the time since the case's clock started, and paused is the batch
// state when the report arrived.
struct Report {
    qint64 atMs;
    qint64 sent;
    qint64 total;
    double speed;
    bool paused;
};

} // namespace

class TestHttpClient : public QObject {
    Q_OBJECT

private:
    // Created on first use and shared by every case that needs nginx.
    std::unique_ptr<Nginx> _nginx;
    // Remembers why nginx is unavailable, so later cases skip with the same reason instead of
    // trying again.
    QString _nginxProblem;
    // One folder for all test files; a reused name overwrites the earlier file.
    QTemporaryDir _files;

    // Starts nginx once, for the tests that use it.
    bool nginx() {
        // Only the first call decides. After that, the result is either a running server or a
        // stored reason.
        if (!_nginx && _nginxProblem.isEmpty()) {
            if (Nginx::executable().isEmpty()) {
                _nginxProblem = u"nginx is not installed (scripts/install-deps.sh installs it)"_s;
            } else {
                _nginx = std::make_unique<Nginx>();
                _nginxProblem = _nginx->start();
                if (!_nginxProblem.isEmpty()) {
                    _nginx.reset();
                }
            }
        }
        return _nginx != nullptr;
    }

    // Starts an upload of `path` to `server` with its results collected; the
    // reason of a failure goes to `reason` when given.
    QCoro::Task<bool> upload(HttpTransferClient& client, BatchState& batch, const QString& path,
                             const QString& name, qint64 size, quint16 port,
                             std::vector<Report>& reports, const QElapsedTimer& clock,
                             QString* reason = nullptr) {
        // The transfer id and session id given here reappear in the upload target that
        // uploadStreamsTheFile checks.
        const FileTransfer record(u"1700000000000_0"_s, name, size, TransferStatus::pending, false);
        const HttpTransferClient::Outcome outcome = co_await client.uploadFile(
            batch.handle, path, record, batch.cancelledTest(), batch.pausedTest(),
            [&reports, &clock, &batch](qint64 sent, qint64 total, double speed) {
                reports.push_back({clock.elapsed(), sent, total, speed, batch.paused});
            },
            u"sess_1700000000000"_s, peerAt(kLoopback, port), batch.stateChangeWait());
        // The reason is copied only when the caller asked for it, and is copied on success as
        // well.
        if (reason != nullptr) {
            *reason = outcome.reason;
        }
        co_return outcome.ok;
    }

private Q_SLOTS:
    // An object reply yields a device and anything else yields none. Only a field of the wrong
    // type adds a log line. "<pinged>" stands for the port the ping went to.
    void pingReadsTheInfoReply_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QStringList>("expected"); // id, name, port, deviceType, serviceId
        QTest::addColumn<int>("logLines");

        // The name contains Unicode directional isolate marks and is expected back unchanged. The
        // unknown "protocol" field is ignored.
        QTest::newRow("full record")
            << QByteArray(
                   R"({"id":"f00dbabe","name":"Kitchen ⁦PC⁩","port":40001,)"
                   R"("deviceType":"windows","serviceId":"org.example.other","protocol":"x"})")
            << true
            << QStringList{u"f00dbabe"_s, u"Kitchen ⁦PC⁩"_s, u"40001"_s, u"windows"_s,
                           u"org.example.other"_s}
            << 0;
        // With no fields, the id and name are derived from the address, the port is the one
        // pinged, and the service id is the class default.
        QTest::newRow("empty object")
            << QByteArray("{}") << true
            << QStringList{u"remote-127.0.0.1"_s, u"Device (127.0.0.1)"_s, u"<pinged>"_s,
                           u"unknown"_s, NearbyDevice::kDefaultServiceId}
            << 0;
        QTest::newRow("array") << QByteArray(R"([{"id":"x"}])") << false << QStringList() << 0;
        QTest::newRow("JSON text") << QByteArray(R"("hello")") << false << QStringList() << 0;
        QTest::newRow("plain text") << QByteArray("hello") << false << QStringList() << 0;
        QTest::newRow("wrong type")
            << QByteArray(R"({"port":"53318"})") << false << QStringList() << 1;
    }

    // Each row overwrites the file nginx serves at /api/v1/info, so Truncate is needed when a
    // shorter reply follows a longer one.
    void pingReadsTheInfoReply() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, found);
        QFETCH(QStringList, expected);
        QFETCH(int, logLines);
        if (!nginx()) {
            QSKIP(qPrintable(_nginxProblem));
        }
        QFile info(_nginx->path(u"www/api/v1/info"_s));
        QVERIFY(info.open(QIODevice::WriteOnly | QIODevice::Truncate));
        info.write(reply);
        info.close();

        LogCapture log;
        HttpTransferClient client;
        const int port = _nginx->port();
        // finish waits for the task within a bound; an empty outer optional fails the case before
        // the device is read.
        const auto result = finish(client.ping(kLoopback, port));
        QVERIFY(result.has_value());
        const std::optional<NearbyDevice>& peer = *result;
        QCOMPARE(peer.has_value(), found);
        QCOMPARE(countLines(log, u"[HttpClient] Ping to 127.0.0.1:%1 failed: "_s.arg(port)),
                 logLines);
        // Comparing the total with the ping lines shows that nothing else was logged.
        QCOMPARE(log.lines().size(), logLines);
        if (found) {
            QCOMPARE(peer->id(), expected[0]);
            QCOMPARE(peer->name(), expected[1]);
            QCOMPARE(peer->ip(), kLoopback);
            QCOMPARE(peer->port(), expected[2] == u"<pinged>" ? port : expected[2].toInt());
            QCOMPARE(peer->deviceType(), expected[3]);
            QCOMPARE(peer->serviceId(), expected[4]);
            QCOMPARE(peer->connectionType(), u"lan"_s);
            // lastSeen must be within ten seconds of now in either direction, which leaves room
            // for a slow run.
            QVERIFY(qAbs(peer->lastSeen().msecsTo(QDateTime::currentDateTime())) < 10'000);
            QVERIFY(!peer->p2pSsid() && !peer->p2pGoIp());
        }
    }

    // A streamed PUT of a few MiB to nginx arrives byte for byte; progress
    // grows and ends at the length. An overwrite answers 204 without a body.
    void streamedPutArrivesIntact() {
        if (!nginx()) {
            QSKIP(qPrintable(_nginxProblem));
        }
        // The size is not a multiple of the 300 KiB block. 5,243,003 bytes make 17 full blocks and
        // a last block of 20,603 bytes.
        const QByteArray data = randomBytes(5 * 1024 * 1024 + 123, 7);
        const QString source = writeFile(_files, u"put.bin"_s, data);
        QVERIFY(!source.isEmpty());

        const HttpClient client({2s, 10s, 10s});
        std::vector<std::pair<qint64, qint64>> progress;
        // The first PUT creates the file and nginx answers 201. The second replaces it and gets
        // 204. Both answers have an empty body.
        for (const int expectedStatus : {201, 204}) {
            progress.clear();
            HttpClient::Request request;
            request.method = "PUT";
            request.host = kLoopback;
            request.port = _nginx->port();
            // nginx decodes %20, which is why the stored file is named "upload one.bin".
            request.target = "/dav/upload%20one.bin";
            request.headers = {{"Content-Length", QByteArray::number(data.size())}};
            request.bodyStream = fileBlocks(source);
            request.onBytesSent = [&progress](qint64 sent, qint64 total) {
                progress.emplace_back(sent, total);
            };
            const auto response = finish(client.send(std::move(request)));
            QVERIFY(response.has_value());
            QVERIFY2(response->ok(), qPrintable(response->error));
            QCOMPARE(response->status, expectedStatus);
            QVERIFY(response->body.isEmpty());
            QVERIFY(!progress.empty());
            // Every report must move forward, so no block is reported twice or out of order.
            for (size_t i = 1; i < progress.size(); ++i) {
                QVERIFY(progress[i].first > progress[i - 1].first);
            }
            // The final report has sent equal to total equal to the length, for both the create
            // and the overwrite.
            QCOMPARE(progress.back(), std::make_pair(qint64(data.size()), qint64(data.size())));

            QFile stored(_nginx->path(u"www/dav/upload one.bin"_s));
            QVERIFY(stored.open(QIODevice::ReadOnly));
            QCOMPARE(sha256(stored.readAll()), sha256(data));
        }

        // Errors come back as values: a 404 and a streamed body without a length.
        HttpClient::Request missing;
        missing.host = kLoopback;
        missing.port = _nginx->port();
        missing.target = "/nothing/here";
        const auto notFound = finish(client.send(std::move(missing)));
        QVERIFY(notFound.has_value());
        QCOMPARE(notFound->status, 404);
        // A non-2xx status becomes the error text while the status stays available, and no
        // exception is involved.
        QCOMPARE(notFound->error, u"HTTP status 404"_s);

        HttpClient::Request unsized;
        unsized.method = "PUT";
        unsized.host = kLoopback;
        unsized.port = _nginx->port();
        unsized.target = "/dav/unsized.bin";
        unsized.bodyStream = fileBlocks(source);
        // A streamed body without Content-Length yields no HTTP status at all, so status stays 0.
        const auto refused = finish(client.send(std::move(unsized)));
        QVERIFY(refused.has_value());
        QVERIFY(!refused->ok());
        QCOMPARE(refused->status, 0);
    }

    // Requests that share an HttpConnection go over one kept-alive connection
    // to nginx, streamed bodies and errors alike; without one, each request
    // has its own.
    void keptAliveConnectionCarriesRequests() {
        if (!nginx()) {
            QSKIP(qPrintable(_nginxProblem));
        }
        const HttpClient client({2s, 10s, 10s});
        // One connection object shared by every request in the loop.
        const auto connection = std::make_shared<HttpConnection>();
        // The 404 in the middle shows that an error answer does not end reuse.
        const QList<QByteArray> targets{"/dav/k0.bin", "/nothing/here", "/dav/k1.bin",
                                        "/dav/k2.bin"};
        for (qsizetype i = 0; i < targets.size(); ++i) {
            // The size and seed change with i, so each stored file differs and a mix-up would fail
            // the hash check.
            const QByteArray data = randomBytes(300 * 1024 + i, quint32(20 + i));
            const QString source = writeFile(_files, u"k"_s + QString::number(i), data);
            const bool put = targets.at(i).startsWith("/dav/");
            HttpClient::Request request;
            request.method = put ? "PUT" : "GET";
            request.host = kLoopback;
            request.port = _nginx->port();
            request.target = targets.at(i);
            if (put) {
                request.headers = {{"Content-Length", QByteArray::number(data.size())}};
                request.bodyStream = fileBlocks(source);
            }
            request.connection = connection;
            const auto response = finish(client.send(std::move(request)));
            QVERIFY(response.has_value());
            QCOMPARE(response->status, put ? 201 : 404);
            // The first request opens the connection with a count of 0, and each later one reuses
            // it. After the fourth request the count is 3.
            QCOMPARE(connection->reuseCount(), int(i));
            QVERIFY(connection->isOpenTo(kLoopback, _nginx->port()));
            if (put) {
                QFile stored(_nginx->path(u"www"_s + QString::fromLatin1(targets.at(i))));
                QVERIFY(stored.open(QIODevice::ReadOnly));
                QCOMPARE(sha256(stored.readAll()), sha256(data));
            }
        }
        // close ends the kept connection. isOpenTo then reports false for the same host and port.
        connection->close();
        QVERIFY(!connection->isOpenTo(kLoopback, _nginx->port()));
    }

    // A kept connection idle for longer than allowed is not used again, even
    // while the peer still holds it open: the peer may be closing it.
    void idleKeptConnectionIsNotReused() {
        if (!nginx()) {
            QSKIP(qPrintable(_nginxProblem));
        }
        const HttpClient client({2s, 10s, 10s});
        // The idle limit is 150 ms. Request 0 opens the connection and request 1 reuses it at
        // once. The 300 ms wait before request 2 exceeds the limit, so request 2 opens a new
        // connection and the count stays at 1.
        const auto connection = std::make_shared<HttpConnection>(150ms);
        for (int i = 0; i < 3; ++i) {
            if (i == 2) {
                QTest::qWait(300);
            }
            HttpClient::Request request;
            request.host = kLoopback;
            request.port = _nginx->port();
            request.target = "/nothing/here";
            request.connection = connection;
            const auto response = finish(client.send(std::move(request)));
            QVERIFY(response.has_value());
            QCOMPARE(response->status, 404);
        }
        QCOMPARE(connection->reuseCount(), 1); // the second request only
    }

    // A kept connection that the peer closed after its answer is not used
    // again: the next request opens a new one and goes through.
    void closedKeptConnectionIsReplaced() {
        // There is no Connection: close here, so the reply itself permits reuse. The reply
        // behaviour still disconnects after writing, which forces the client to see the closed
        // socket and replace it.
        const QByteArray keptAlive =
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
        ScriptedServer server(ScriptedServer::Behaviour::reply, keptAlive);
        const HttpClient client({2s, 2s, 2s});
        const auto connection = std::make_shared<HttpConnection>();
        for (int i = 0; i < 3; ++i) {
            HttpClient::Request request;
            request.method = "POST";
            request.host = kLoopback;
            request.port = server.port();
            request.target = "/api/v1/prepare";
            request.body = "{}";
            request.connection = connection;
            const auto response = finish(client.send(std::move(request)));
            QVERIFY(response.has_value());
            QVERIFY2(response->ok(), qPrintable(response->error));
            QCOMPARE(server.connections(), i + 1);
            // The client adds no Connection header of its own.
            QVERIFY(server.request(i).head.header("connection").isEmpty());
        }
        QCOMPARE(connection->reuseCount(), 0);
    }

    // A peer that never answers costs the ping its time-out (plus the grace of
    // the whole request at most); a closed port fails at once.
    void pingGivesUp_data() {
        // For the trickle row, the minimum of 650 ms is above its 400 ms time-out. The trickled
        // header bytes are expected to keep the ping going past its own time-out, while staying
        // under the common 3000 ms cap.
        QTest::addColumn<int>("behaviour"); // -1: nothing listens
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<int>("minMs");
        QTest::newRow("refused") << -1 << 1200 << 0;
        QTest::newRow("silent") << int(ScriptedServer::Behaviour::silent) << 500 << 450;
        QTest::newRow("endless head") << int(ScriptedServer::Behaviour::trickle) << 400 << 650;
    }

    void pingGivesUp() {
        QFETCH(int, behaviour);
        QFETCH(int, timeoutMs);
        QFETCH(int, minMs);
        std::unique_ptr<ScriptedServer> server;
        // With no server, the refused row uses a closed port, and the connection fails at once.
        quint16 port = closedLoopbackPort();
        if (behaviour >= 0) {
            server = std::make_unique<ScriptedServer>(ScriptedServer::Behaviour(behaviour));
            port = server->port();
        }
        LogCapture log;
        HttpTransferClient client;
        QElapsedTimer clock;
        clock.start();
        const auto result =
            finish(client.ping(kLoopback, port, std::chrono::milliseconds(timeoutMs)));
        const qint64 elapsed = clock.elapsed();
        QVERIFY(result.has_value());
        QVERIFY(!result->has_value());
        // The lower bound shows the ping really waited; the upper bound shows it gave up.
        QVERIFY2(elapsed >= minMs && elapsed < 3000, qPrintable(QString::number(elapsed)));
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(
            log.lines()[0].startsWith(u"[HttpClient] Ping to 127.0.0.1:%1 failed: "_s.arg(port)),
            qPrintable(log.lines()[0]));
    }

    // The bare client's time-outs: connecting, and bytes that wait in the
    // socket without leaving. A body stream that takes its time producing the
    // next block is not a stalled send.
    void clientTimeouts() {
        // A listener whose accept queue is full drops new connection attempts.
        QTcpServer full;
        full.setListenBacklogSize(0);
        QVERIFY(full.listen(QHostAddress::LocalHost, 0));
        full.pauseAccepting();
        std::vector<std::unique_ptr<QTcpSocket>> queued;
        for (int i = 0; i < 3; ++i) {
            queued.push_back(std::make_unique<QTcpSocket>());
            queued.back()->connectToHost(kLoopback, full.serverPort());
        }
        // Gives the queued attempts time to reach the listener before the client tries, so that
        // the client's attempt is the one that is dropped.
        QTest::qWait(200);

        // 300 ms is short enough to end the refused connect and the stalled send quickly. It is
        // shorter than slowBlocks' 700 ms pauses, which must not count as a stall.
        const HttpClient client({300ms, 300ms, 2s});
        QElapsedTimer clock;
        clock.start();
        HttpClient::Request request;
        request.host = kLoopback;
        request.port = full.serverPort();
        const auto timedOut = finish(client.send(std::move(request)));
        QVERIFY(timedOut.has_value());
        QCOMPARE(timedOut->error, u"Connection timed out"_s);
        // Accepts 250 ms and up, allowing for timer slack below the 300 ms time-out.
        QVERIFY(clock.elapsed() >= 250 && clock.elapsed() < 3000);
        QCOMPARE(finish(HttpClient::canConnect(kLoopback, full.serverPort(), 300ms)),
                 std::optional<bool>(false));

        ScriptedServer deaf(ScriptedServer::Behaviour::deaf);
        HttpClient::Request stalled;
        stalled.method = "PUT";
        stalled.host = kLoopback;
        stalled.port = deaf.port();
        // 64 MiB cannot fit in the socket buffers of a deaf peer. The bytes therefore stop
        // leaving, and the send time-out ends the request well within five seconds.
        stalled.body = QByteArray(64 * 1024 * 1024, 'x');
        clock.restart();
        const auto stuck = finish(client.send(std::move(stalled)));
        QVERIFY(stuck.has_value());
        QCOMPARE(stuck->error, u"Send timed out"_s);
        QVERIFY(clock.elapsed() < 5000);

        // Answers once the whole request has arrived. The three slow blocks arrive as one body,
        // "abcdef".
        ScriptedServer patient;
        HttpClient::Request slow;
        slow.method = "PUT";
        slow.host = kLoopback;
        slow.port = patient.port();
        slow.headers = {{"Content-Length", "6"}};
        slow.bodyStream = slowBlocks();
        const auto waited = finish(client.send(std::move(slow)));
        QVERIFY(waited.has_value());
        QVERIFY2(waited->ok(), qPrintable(waited->error));
        QCOMPARE(patient.request().body, QByteArray("abcdef"));
    }

    void pingWithRetryPingsTwice() {
        // A silent peer accepts but never answers. Two connections and two log lines show the
        // single retry, and the six-second bound keeps both attempts short.
        ScriptedServer server(ScriptedServer::Behaviour::silent);
        LogCapture log;
        HttpTransferClient client;
        QElapsedTimer clock;
        clock.start();
        const auto result = finish(client.pingWithRetry(kLoopback, server.port()));
        QVERIFY(result.has_value());
        QVERIFY(!result->has_value());
        QVERIFY(clock.elapsed() < 6000);
        QCOMPARE(server.connections(), 2);
        QCOMPARE(countLines(log, u"[HttpClient] Ping to "_s), 2);
    }

    // The probe of the sweep: port 53318 only, a ping once the port opened.
    void fastProbe() {
        LogCapture log;
        HttpTransferClient client;
        {
            // The probe only looks at NearbyDevice::kDefaultPort, so the server must take that
            // exact port.
            ScriptedServer server(ScriptedServer::Behaviour::reply,
                                  jsonReply(200, R"({"id":"beef0001","name":"Probe"})"),
                                  QHostAddress::LocalHost, NearbyDevice::kDefaultPort);
            if (!server.isListening()) {
                QSKIP("port 53318 on loopback is taken by another program");
            }
            const auto found = finish(client.fastProbe(kLoopback));
            QVERIFY(found.has_value() && found->has_value());
            QCOMPARE((*found)->id(), u"beef0001"_s);
            QCOMPARE((*found)->port(), NearbyDevice::kDefaultPort);
            // The probe's own connection, closed at once, then the ping's.
            QCOMPARE(server.connections(), 2);
            // The probe connection closes without sending a request, so its parsed head stays
            // empty. Only the second connection carries the ping.
            QVERIFY(server.request(0).head.method.isEmpty());
            QCOMPARE(server.request(1).head.target, QByteArray("/api/v1/info"));
        }
        // The server has gone out of scope, so nothing listens and the probe finds nothing. It
        // also logs nothing.
        const auto none = finish(client.fastProbe(kLoopback));
        QVERIFY(none.has_value());
        QVERIFY(!none->has_value());
        QVERIFY(log.lines().isEmpty());
    }

    void prepareTransfer_data() {
        // An empty reply means no server. In reason, %1 is replaced by the port used.
        QTest::addColumn<QByteArray>("reply"); // empty: nothing listens
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("errorLines");
        QTest::addColumn<QString>("reason"); // %1: the port
        const QString declined = u"the receiver declined the batch"_s;
        QTest::newRow("accepted") << jsonReply(200, R"({"status":"accepted","sessionId":"sess_1"})")
                                  << true << 0 << QString();
        // A 200 whose status is rejected is a decline without a log line. The same body with 403
        // is also a decline but logs one line.
        QTest::newRow("rejected with 200")
            << jsonReply(200, R"({"status":"rejected","sessionId":"sess_1"})") << false << 0
            << declined;
        QTest::newRow("refused with 403")
            << jsonReply(403, R"({"status":"rejected","sessionId":"sess_1"})") << false << 1
            << declined;
        QTest::newRow("server error")
            << jsonReply(500, R"({"error":"boom"})") << false << 1 << u"boom"_s;
        // Without an error text, the reason falls back to the host and the HTTP status.
        QTest::newRow("server error without text")
            << jsonReply(502, "{}") << false << 1 << u"127.0.0.1 answered with HTTP status 502"_s;
        QTest::newRow("unreachable")
            << QByteArray() << false << 1 << u"127.0.0.1 refused the connection on port %1"_s;
    }

    void prepareTransfer() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, accepted);
        QFETCH(int, errorLines);
        QFETCH(QString, reason);
        std::unique_ptr<ScriptedServer> server;
        quint16 port = closedLoopbackPort();
        if (!reply.isEmpty()) {
            server = std::make_unique<ScriptedServer>(ScriptedServer::Behaviour::reply, reply);
            port = server->port();
        }
        // The second size, 5,000,000,000, is above the 32-bit range. The JSON check below shows it
        // is written in full, together with the accented name.
        const QList<FileTransfer> files{
            FileTransfer(u"1700000000000_0"_s, u"a.txt"_s, 12, TransferStatus::pending, false),
            FileTransfer(u"1700000000000_1"_s, u"b é.bin"_s, 5'000'000'000, TransferStatus::pending,
                         false)};
        LogCapture log;
        HttpTransferClient client;
        const auto result = finish(
            client.prepareTransfer(files, localDevice(), u"sess_1"_s, peerAt(kLoopback, port)));
        QVERIFY(result);
        QCOMPARE(result->ok, accepted);
        QCOMPARE(result->reason, reason.contains(u"%1"_s) ? reason.arg(port) : reason);
        QCOMPARE(countLines(log, u"[HttpClient] prepareTransfer error: "_s), errorLines);
        QCOMPARE(log.lines().size(), errorLines);

        if (server) {
            const ScriptedServer::Request& request = server->request();
            QCOMPARE(request.head.method, QByteArray("POST"));
            QCOMPARE(request.head.target, QByteArray("/api/v1/prepare"));
            QCOMPARE(request.head.header("content-type"), QByteArray("application/json"));
            const Json body = json::parse(request.body);
            QCOMPARE(body.size(), size_t(3));
            // Requires sessionId to be the first key of the parsed object, so the order of the
            // body's fields counts.
            QCOMPARE(body.begin().key(), std::string("sessionId"));
            QVERIFY(body.at("sessionId") == Json("sess_1"));
            QVERIFY(body.at("sender") == localDevice().toJson());
            // Compared as dumped text, which fixes each file's fields to the order id, name, size.
            QCOMPARE(
                body.at("files").dump(),
                std::string(R"([{"id":"1700000000000_0","name":"a.txt","size":12},)"
                            R"({"id":"1700000000000_1","name":"b é.bin","size":5000000000}])"));
        }
    }

    void cancelTransferNamesTheFile_data() {
        QTest::addColumn<std::optional<QString>>("fileId");
        QTest::addColumn<QByteArray>("target");
        // No id and an empty id both give a target without fileId; only a non-empty id adds the
        // parameter.
        QTest::newRow("no file id")
            << std::optional<QString>() << QByteArray("/api/v1/cancel?sessionId=sess_9");
        QTest::newRow("empty file id")
            << std::optional<QString>(QString()) << QByteArray("/api/v1/cancel?sessionId=sess_9");
        QTest::newRow("file id") << std::optional<QString>(u"9_1"_s)
                                 << QByteArray("/api/v1/cancel?sessionId=sess_9&fileId=9_1");
    }

    void cancelTransferNamesTheFile() {
        QFETCH(std::optional<QString>, fileId);
        QFETCH(QByteArray, target);
        ScriptedServer server(ScriptedServer::Behaviour::reply,
                              jsonReply(200, R"({"status":"cancelled"})"));
        LogCapture log;
        HttpTransferClient client;
        QVERIFY(finishVoid(
            client.cancelTransfer(u"sess_9"_s, peerAt(kLoopback, server.port()), fileId)));
        QCOMPARE(server.connections(), 1);
        QCOMPARE(server.request().head.method, QByteArray("POST"));
        QCOMPARE(server.request().head.target, target);
        // The cancel carries everything in its query string, and no body is sent.
        QCOMPARE(server.request().bodyBytes, 0);

        // A peer that is gone changes nothing and logs nothing.
        QVERIFY(finishVoid(
            client.cancelTransfer(u"sess_9"_s, peerAt(kLoopback, closedLoopbackPort()))));
        QVERIFY(log.lines().isEmpty());
    }

    void airMessages() {
        ScriptedServer server(ScriptedServer::Behaviour::reply,
                              jsonReply(200, R"({"status":"ok"})"));
        const NearbyDevice peer = peerAt(kLoopback, server.port());
        const AirGrabSession offer(u"0123456789ab"_s, localDevice(), 2, u"a.txt"_s, 99,
                                   QDateTime::currentDateTime().addSecs(20));
        // postAirClaim takes its target from the session's device. copyWith sets which device that
        // is, both here and in the address checks below.
        const AirGrabSession offerFromPeer = offer.copyWith(peer);
        LogCapture log;
        HttpTransferClient client;

        QCOMPARE(finish(client.postAirGrab(peer, offer)), std::optional<bool>(true));
        QCOMPARE(finish(client.postAirCancel(peer, u"0123456789ab"_s)), std::optional<bool>(true));
        QCOMPARE(finish(client.postAirClaim(offerFromPeer, localDevice())),
                 std::optional<bool>(true));
        QCOMPARE(server.connections(), 3);

        Json grab = json::parse(server.request(0).body);
        QCOMPARE(server.request(0).head.target, QByteArray("/api/v1/air/grab"));
        QCOMPARE(server.request(0).head.header("content-type"), QByteArray("application/json"));
        QVERIFY(grab["air"] == offer.toJson());
        QVERIFY(grab["ttlMs"].is_number_integer());
        // The expiry was 20 s ahead when the offer was made, so the time left can be at most
        // 20,000 ms. The lower bound of 10,000 leaves room for a slow run.
        QVERIFY(grab["ttlMs"].get<qint64>() > 10'000 && grab["ttlMs"].get<qint64>() <= 20'000);
        QCOMPARE(server.request(1).head.target, QByteArray("/api/v1/air/cancel"));
        QVERIFY(json::parse(server.request(1).body) == Json::parse(R"({"token":"0123456789ab"})"));
        QCOMPARE(server.request(2).head.target, QByteArray("/api/v1/air/claim"));
        Json claim = json::parse(server.request(2).body);
        QVERIFY(claim["token"] == Json("0123456789ab"));
        QVERIFY(claim["claimer"] == localDevice().toJson());
        QVERIFY(log.lines().isEmpty());

        // Without a LAN address nothing is sent.
        for (const QString& noAddress : {u"0.0.0.0"_s, QString()}) {
            const NearbyDevice nowhere = peerAt(noAddress, server.port());
            QCOMPARE(finish(client.postAirGrab(nowhere, offer)), std::optional<bool>(false));
            QCOMPARE(finish(client.postAirCancel(nowhere, u"t"_s)), std::optional<bool>(false));
            QCOMPARE(finish(client.postAirClaim(offer.copyWith(nowhere), localDevice())),
                     std::optional<bool>(false));
        }
        QCOMPARE(server.connections(), 3);
        QVERIFY(log.lines().isEmpty());

        // A peer that is gone: grab and claim say so, the cancel stays quiet.
        const NearbyDevice gone = peerAt(kLoopback, closedLoopbackPort());
        QCOMPARE(finish(client.postAirGrab(gone, offer)), std::optional<bool>(false));
        QCOMPARE(finish(client.postAirCancel(gone, u"t"_s)), std::optional<bool>(false));
        QCOMPARE(finish(client.postAirClaim(offer.copyWith(gone), localDevice())),
                 std::optional<bool>(false));
        // Only grab and claim log a failure; the cancel to a gone peer stays quiet.
        QCOMPARE(log.lines().size(), 2);
        QVERIFY(log.lines()[0].startsWith(u"[HttpClient] postAirGrab to 127.0.0.1 failed: "_s));
        QVERIFY(log.lines()[1].startsWith(u"[HttpClient] postAirClaim to 127.0.0.1 failed: "_s));
    }

    // A file streamed to a receiver that reads at a limited rate: the body is
    // the file, the headers name it, progress is throttled and ends complete.
    void uploadStreamsTheFile() {
        const QByteArray data = randomBytes(16 * 1024 * 1024 + 77, 11);
        // Accented letters, an apostrophe, parentheses, spaces and '#' exercise the encoding of
        // the name header.
        const QString name = u"Relevé d'été (1) #2.txt"_s;
        const QString path = writeFile(_files, u"upload.bin"_s, data);
        QVERIFY(!path.isEmpty());
        ScriptedServer server;
        // At most 512 KiB per 10 ms are read, so 16 MiB take long enough to produce several
        // progress reports.
        server.readRate = 512 * 1024;
        BatchState batch;
        LogCapture log;
        HttpTransferClient client;
        std::vector<Report> reports;
        QElapsedTimer clock;
        clock.start();

        const auto result =
            finish(upload(client, batch, path, name, data.size(), server.port(), reports, clock));
        QCOMPARE(result, std::optional<bool>(true));
        QVERIFY(log.lines().isEmpty());

        const ScriptedServer::Request& request = server.request();
        QCOMPARE(request.head.method, QByteArray("POST"));
        QCOMPARE(request.head.target,
                 QByteArray("/api/v1/upload?sessionId=sess_1700000000000&fileId=1700000000000_0"));
        QCOMPARE(request.head.header("content-length"), QByteArray::number(data.size()));
        // UTF-8 is percent-encoded: é becomes %C3%A9, a space becomes %20 and # becomes %23. The
        // apostrophe and parentheses stay as they are.
        QCOMPARE(request.head.header("x-file-name"),
                 QByteArray("Relev%C3%A9%20d'%C3%A9t%C3%A9%20(1)%20%232.txt"));
        QVERIFY(request.complete);
        QCOMPARE(request.bodyHash, sha256(data));

        QVERIFY2(reports.size() >= 2, "the limited reader should make the upload last");
        for (size_t i = 0; i < reports.size(); ++i) {
            QCOMPARE(reports[i].total, qint64(data.size()));
            QVERIFY(reports[i].speed > 0);
            if (i > 0) {
                QVERIFY(reports[i].sent > reports[i - 1].sent);
                // Reports are at least 95 ms apart, except the last one, which may follow sooner
                // so that the final count is always reported.
                if (i + 1 < reports.size()) {
                    QVERIFY2(reports[i].atMs - reports[i - 1].atMs >= 95,
                             qPrintable(QString::number(reports[i].atMs - reports[i - 1].atMs)));
                }
            }
        }
        QCOMPARE(reports.back().sent, qint64(data.size()));
    }

    // Paused before its first block, an upload keeps its request open and sends
    // no byte; after the resume it completes.
    void uploadPausedBeforeFirstBlock() {
        const QByteArray data = randomBytes(3 * 1024 * 1024, 3);
        const QString path = writeFile(_files, u"paused.bin"_s, data);
        ScriptedServer server;
        BatchState batch;
        // Set before the upload starts, so the first block is already held back.
        batch.paused = true;
        LogCapture log;
        HttpTransferClient client;
        std::vector<Report> reports;
        QElapsedTimer clock;
        clock.start();

        qint64 bodyWhilePaused = -1;
        bool headWhilePaused = false;
        // At 400 ms the head must have arrived with no body byte. Only after that snapshot does
        // the batch resume.
        QTimer::singleShot(400, &batch, [&] {
            bodyWhilePaused = server.bodyBytes();
            headWhilePaused = server.connections() == 1 && !server.request().head.method.isEmpty();
            batch.resume();
        });
        const auto result = finish(
            upload(client, batch, path, u"p.bin"_s, data.size(), server.port(), reports, clock));
        QCOMPARE(result, std::optional<bool>(true));
        QVERIFY(headWhilePaused);
        QCOMPARE(bodyWhilePaused, 0);
        QCOMPARE(server.request().bodyHash, sha256(data));
        QVERIFY(!reports.empty());
        for (const Report& report : reports) {
            // Reports made while paused carry no positive speed, and every report made while
            // running does.
            QCOMPARE(report.speed > 0, !report.paused);
        }
        QCOMPARE(reports.back().sent, qint64(data.size()));
        QVERIFY(log.lines().isEmpty());
    }

    // Cancelling a paused upload ends its body at once; with or without the
    // request being aborted through the handle, it is a cancel, not an error.
    void uploadCancelledWhilePaused_data() {
        QTest::addColumn<bool>("abortRequest");
        QTest::newRow("body ends short") << false;
        QTest::newRow("request aborted too") << true;
    }

    void uploadCancelledWhilePaused() {
        QFETCH(bool, abortRequest);
        const QByteArray data = randomBytes(1024 * 1024, 5);
        const QString path = writeFile(_files, u"cancelled.bin"_s, data);
        ScriptedServer server;
        BatchState batch;
        batch.paused = true;
        LogCapture log;
        HttpTransferClient client;
        std::vector<Report> reports;
        QElapsedTimer clock;
        clock.start();

        qint64 cancelledAt = -1;
        // Cancels 300 ms in, while the batch is still paused. The case then requires the upload to
        // end within a second of that.
        QTimer::singleShot(300, &batch, [&] {
            cancelledAt = clock.elapsed();
            batch.cancel(abortRequest);
        });
        const auto result = finish(
            upload(client, batch, path, u"c.bin"_s, data.size(), server.port(), reports, clock));
        QCOMPARE(result, std::optional<bool>(false));
        QVERIFY(cancelledAt >= 0);
        QVERIFY2(clock.elapsed() - cancelledAt < 1000, "the cancel should end the upload at once");
        // Zero body bytes, no reports and no log line show that a cancel is not treated as a
        // failure.
        QCOMPARE(server.bodyBytes(), 0);
        QVERIFY(reports.empty());
        QVERIFY(log.lines().isEmpty());
    }

    // The handle aborts an upload in the middle of its body.
    void uploadAbortedMidBody() {
        const QByteArray data = randomBytes(32 * 1024 * 1024, 9);
        const QString path = writeFile(_files, u"aborted.bin"_s, data);
        ScriptedServer server;
        // At 256 KiB per 10 ms, 32 MiB would take over a second. The abort at 1 MiB therefore
        // lands well before the end.
        server.readRate = 256 * 1024;
        BatchState batch;
        // Cancels the handle once, when the server has seen 1 MiB of body. The isCancelled check
        // stops it from firing again on later chunks.
        server.onBody = [&batch](qint64 received) {
            if (received >= 1024 * 1024 && !batch.handle->isCancelled()) {
                batch.handle->cancel();
            }
        };
        LogCapture log;
        HttpTransferClient client;
        std::vector<Report> reports;
        QElapsedTimer clock;
        clock.start();
        const auto result = finish(
            upload(client, batch, path, u"a.bin"_s, data.size(), server.port(), reports, clock));
        QCOMPARE(result, std::optional<bool>(false));
        QVERIFY(server.bodyBytes() < data.size());
        QVERIFY(!server.request().complete);
        QVERIFY(log.lines().isEmpty());

        // A handle that was cancelled before the start sends nothing at all.
        const auto again = finish(
            upload(client, batch, path, u"a.bin"_s, data.size(), server.port(), reports, clock));
        QCOMPARE(again, std::optional<bool>(false));
        QCOMPARE(server.connections(), 1);
        QVERIFY(log.lines().isEmpty());
    }

    void uploadFailures_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("reason"); // how it starts; %1: the port
        QTest::newRow("missing file") << u"missing"_s << u"cannot read "_s;
        QTest::newRow("unreadable file") << u"folder"_s << u"cannot read "_s;
        QTest::newRow("closed mid-body") << u"close"_s << u"the connection to 127.0.0.1 was lost"_s;
        QTest::newRow("not registered") << u"404"_s << u"Transfer not registered"_s;
        QTest::newRow("no space") << u"507"_s << u"no space left on the receiving device"_s;
        QTest::newRow("nobody listens")
            << u"refused"_s << u"127.0.0.1 refused the connection on port %1"_s;
    }

    // Each failure is one log line naming the file, and false.
    void uploadFailures() {
        QFETCH(QString, failure);
        QFETCH(QString, reason);
        const QByteArray data = randomBytes(4 * 1024 * 1024, 13);
        QString path = writeFile(_files, u"fail.bin"_s, data);
        // A missing path and a folder path both fail when the file is read, before any request is
        // made.
        if (failure == u"missing") {
            path = _files.filePath(u"no-such-file.bin"_s);
        } else if (failure == u"folder") {
            path = _files.path();
        }
        std::unique_ptr<ScriptedServer> server;
        quint16 port = closedLoopbackPort();
        // Every row except refused gets a server. closeMidBody drops the connection after 1 MiB of
        // the 4 MiB body, so its reply bytes are never sent.
        if (failure != u"refused") {
            server = std::make_unique<ScriptedServer>(
                failure == u"close" ? ScriptedServer::Behaviour::closeMidBody
                                    : ScriptedServer::Behaviour::reply,
                failure == u"507" ? jsonReply(507, R"({"error":"No space left on device"})")
                                  : jsonReply(404, R"({"error":"Transfer not registered"})"));
            port = server->port();
        }
        BatchState batch;
        LogCapture log;
        HttpTransferClient client;
        std::vector<Report> reports;
        QElapsedTimer clock;
        clock.start();
        QString why;
        const auto result = finish(
            upload(client, batch, path, u"f.bin"_s, data.size(), port, reports, clock, &why));
        QCOMPARE(result, std::optional<bool>(false));
        const QString expected = reason.contains(u"%1"_s) ? reason.arg(port) : reason;
        // Only the start of the reason is fixed, and the rest may add detail.
        QVERIFY2(why.startsWith(expected), qPrintable(why));
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(log.lines()[0].startsWith(u"[HttpClient] uploadFile error for f.bin: "_s),
                 qPrintable(log.lines()[0]));
        if (failure == u"missing" || failure == u"folder") {
            // A file that cannot be read never reaches the network: the server is up but sees no
            // connection.
            QCOMPARE(server->connections(), 0);
        }
    }
};

KITEWAVE_TEST_MAIN(TestHttpClient)

#include "test_http_client.moc"
