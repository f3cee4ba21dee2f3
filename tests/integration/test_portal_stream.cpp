// The portal WebSocket: HttpTransferServer's receiving end, fed by a real
// WebSocket client (python3-websockets) and by our own PortalStreamClient.

#include "models/device.h"
#include "models/json.h"
#include "portal_receiver.h"
#include "services/http_transfer_server.h"
#include "services/portal_stream_client.h"
#include "test_env.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Debian's interpreter, the one python3-websockets is installed for.
const QString kPython = u"/usr/bin/python3"_s;

// Connects, sends each argument after the mode as one text frame, then either
// closes the socket properly ("close"), waits to be killed ("vanish") or waits
// for the server to close it ("wait", printing the close code). Frames too
// large for the command line are described instead: "@repeat:N:x" is x
// repeated N times, "@nest:N" an object nested N deep.
constexpr char kClientScript[] = R"PY(
import asyncio, sys
import websockets

def frame(text):
    if text.startswith("@repeat:"):
        count, part = text[len("@repeat:"):].split(":", 1)
        return part * int(count)
    if text.startswith("@nest:"):
        depth = int(text[len("@nest:"):])
        return '{"a":' * depth + "1" + "}" * depth
    return text

async def main(url, mode, frames):
    async with websockets.connect(url, compression=None, open_timeout=10, close_timeout=5) as ws:
        try:
            for text in frames:
                await ws.send(frame(text))
        except websockets.ConnectionClosed:
            pass
        print("sent", flush=True)
        if mode == "vanish":
            await asyncio.sleep(60)
        if mode == "wait":
            await asyncio.wait_for(ws.wait_closed(), 20)
            print("closed", ws.close_code, flush=True)

asyncio.run(main(sys.argv[1], sys.argv[2], sys.argv[3:]))
)PY";

// Server-side TCP connections in this network namespace that are established
// on `port` (from /proc/net/tcp: local address column, state 01).
int establishedOn(quint16 port) {
    QFile file(u"/proc/net/tcp"_s);
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // The table is read in several chunks while it changes, so a socket may
    // be listed twice: count each inode once.
    QSet<QByteArray> counted;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() < 10) {
            continue;
        }
        bool ok = false;
        const quint16 local = fields[1].mid(fields[1].indexOf(':') + 1).toUShort(&ok, 16);
        if (ok && local == port && fields[3] == "01") {
            counted.insert(fields[9]);
        }
    }
    return int(counted.size());
}

const QByteArray kCancel = R"({"type":"DRAG_CANCEL"})";

} // namespace

class TestPortalStream : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _dir;
    QString _script;
    std::unique_ptr<PortalReceiver> _rx;

    QString portalUrl() const {
        return u"ws://127.0.0.1:"_s + QString::number(_rx->port) + u"/api/v1/portal/stream"_s;
    }

private Q_SLOTS:
    void initTestCase() {
        _script = QDir(_dir.path()).filePath(u"portal_client.py"_s);
        QFile file(_script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kClientScript);
        file.close();
        QProcess probe;
        probe.start(kPython, {u"-c"_s, u"import websockets"_s});
        QVERIFY2(probe.waitForFinished(20'000) && probe.exitCode() == 0,
                 "python3-websockets is needed (scripts/install-deps.sh)");
    }

    void init() {
        _rx = std::make_unique<PortalReceiver>();
        QVERIFY(_rx->start());
    }

    void cleanup() {
        _rx.reset();
        QTest::qWait(20); // sockets closed above are deleted from the event loop
    }

    // Every object is passed on as it came (member order too, whatever its
    // type); other frames are logged and dropped; the end of the socket,
    // however it happens, gives exactly one DRAG_CANCEL.
    void foreignClient_data() {
        QTest::addColumn<QString>("mode");
        QTest::newRow("client closes") << u"close"_s;
        QTest::newRow("client vanishes") << u"vanish"_s;
    }

    void foreignClient() {
        QFETCH(QString, mode);
        const QList<QByteArray> objects{
            R"({"type":"DRAG_MOVE","fileName":"report.pdf","penetration":0.75,"y":0.5})",
            R"({"type":"DRAG_DROP","fileName":"report.pdf"})",
            R"({"zeta":1,"type":"WAVE","alpha":{"b":[true,null],"a":"é"}})",
        };
        LogCapture log;
        QProcess client;
        QSignalSpy finished(&client, &QProcess::finished);
        client.start(
            kPython,
            {_script,
             u"ws://127.0.0.1:"_s + QString::number(_rx->port) + u"/api/v1/portal/stream"_s, mode,
             QString::fromUtf8(objects[0]), u"not json {"_s, QString::fromUtf8(objects[1]),
             u"[1,2]"_s, QString::fromUtf8(objects[2])});
        QTRY_VERIFY_WITH_TIMEOUT(_rx->events.size() >= 3, 15'000);
        QCOMPARE(_rx->events.mid(0, 3), objects);
        if (mode == u"vanish"_s) {
            client.kill();
        }
        QVERIFY(!finished.isEmpty() || finished.wait(15'000));
        if (mode == u"close"_s) {
            QCOMPARE(client.exitCode(), 0);
        }
        QTRY_COMPARE(_rx->events.size(), 4);
        QCOMPARE(_rx->events.last(), kCancel);
        QTest::qWait(200);
        QCOMPARE(_rx->events.size(), 4);

        const QStringList parseErrors = log.lines().filter(u"Portal socket parse error"_s);
        QCOMPARE(parseErrors.size(), 2);
        for (const QString& line : parseErrors) {
            QVERIFY2(line.startsWith(u"[HttpServer] Portal socket parse error: "_s),
                     qPrintable(line));
        }
    }

    // A message nested far too deep (within the size limit) is a parse error
    // like any other: one log line, no event, and the socket goes on carrying
    // messages.
    void deeplyNestedMessage() {
        LogCapture log;
        QProcess client;
        QSignalSpy finished(&client, &QProcess::finished);
        const QByteArray after = R"({"type":"DRAG_DROP","fileName":"after.txt"})";
        client.start(kPython, {_script, portalUrl(), u"close"_s, u"@nest:10000"_s,
                               QString::fromUtf8(after)});
        QVERIFY(!finished.isEmpty() || finished.wait(20'000));
        QCOMPARE(client.exitCode(), 0);
        QTRY_COMPARE(_rx->events.size(), 2);
        QCOMPARE(_rx->events, (QList<QByteArray>{after, kCancel}));
        const QStringList parseErrors = log.lines().filter(u"Portal socket parse error"_s);
        QCOMPARE(parseErrors.size(), 1);
    }

    // A frame past the size limit closes that socket before the server holds
    // it (its memory does not grow by the frame); other sockets are not
    // touched and later connections still work.
    void oversizedFrame() {
        constexpr int kFrame = 64 * 1024 * 1024;
        PortalStreamClient bystander;
        QVERIFY(QCoro::waitFor(bystander.connect(u"127.0.0.1"_s, _rx->port)));

        const qint64 before = residentBytes();
        QProcess client;
        QSignalSpy finished(&client, &QProcess::finished);
        client.start(kPython, {_script, portalUrl(), u"wait"_s,
                               u"@repeat:"_s + QString::number(kFrame) + u":x"_s,
                               u"{\"type\":\"NEVER\"}"_s});
        QVERIFY(!finished.isEmpty() || finished.wait(30'000));
        const QByteArray output = client.readAllStandardOutput();
        QVERIFY2(client.exitCode() == 0, client.readAllStandardError().constData());
        QVERIFY2(output.contains("closed 1009"), output.constData()); // "message too big"
        const qint64 growth = residentBytes() - before;
        QVERIFY2(growth < kFrame / 4, qPrintable(QString::number(growth)));
        QTRY_VERIFY(_rx->events.contains(kCancel));
        QVERIFY(!_rx->events.contains(R"({"type":"NEVER"})"));

        const qsizetype seen = _rx->events.size();
        bystander.sendDragDrop(u"still.txt"_s);
        QTRY_COMPARE(_rx->events.size(), seen + 1);
        QCOMPARE(_rx->events.last(), QByteArray(R"({"type":"DRAG_DROP","fileName":"still.txt"})"));

        PortalStreamClient later;
        QVERIFY(QCoro::waitFor(later.connect(u"127.0.0.2"_s, _rx->port)));
        later.sendDragCancel();
        QTRY_COMPARE(_rx->events.size(), seen + 2);
    }

    // Portal sockets count toward a peer's connection cap: past it, the next
    // connection from that peer is refused, until one of them ends.
    void portalSocketsAreCounted() {
        _rx->server.setLimits({.maxConnectionsPerPeer = 2});
        PortalStreamClient first;
        PortalStreamClient second;
        PortalStreamClient third;
        QVERIFY(QCoro::waitFor(first.connect(u"127.0.0.1"_s, _rx->port)));
        QVERIFY(QCoro::waitFor(second.connect(u"127.0.0.1"_s, _rx->port)));
        QTRY_COMPARE(establishedOn(_rx->port), 2);
        QVERIFY(!QCoro::waitFor(third.connect(u"127.0.0.1"_s, _rx->port)));

        QCoro::waitFor(first.disconnect());
        QTRY_VERIFY(_rx->events.contains(kCancel));
        QTRY_COMPARE(establishedOn(_rx->port), 1);
        QVERIFY(QCoro::waitFor(third.connect(u"127.0.0.1"_s, _rx->port)));
    }

    // Stopping the server ends every portal socket, each with its cancel.
    void stopEndsEveryPortalSocket() {
        std::vector<std::unique_ptr<PortalStreamClient>> clients;
        for (int i = 0; i < 3; ++i) {
            clients.push_back(std::make_unique<PortalStreamClient>());
            QVERIFY(QCoro::waitFor(clients.back()->connect(u"127.0.0.1"_s, _rx->port)));
        }
        QTRY_COMPARE(establishedOn(_rx->port), 3);
        QCoro::waitFor(_rx->server.stopServer());
        QTRY_COMPARE(establishedOn(_rx->port), 0);
        QCOMPARE(_rx->events, QList<QByteArray>(3, kCancel));
    }

    // Our own client against our own server.
    void clientSession() {
        LogCapture log;
        PortalStreamClient client;
        const QString port = QString::number(_rx->port);

        // Nothing to send to yet: nothing is sent, nothing is logged.
        client.sendDragMove(u"early.txt"_s, 0.1, 0.2);
        client.sendDragDrop(u"early.txt"_s);
        client.sendDragCancel();
        QVERIFY(!client.isConnected());
        QCOMPARE(log.lines(), QStringList());

        QVERIFY(QCoro::waitFor(client.connect(u"127.0.0.1"_s, _rx->port)));
        QVERIFY(client.isConnected());
        QCOMPARE(log.lines(),
                 QStringList{u"[PortalClient] Connected to portal stream at 127.0.0.1:"_s + port});
        QTRY_COMPARE(establishedOn(_rx->port), 1);

        // Same ip again (even another port): the open socket serves.
        QVERIFY(QCoro::waitFor(client.connect(u"127.0.0.1"_s, _rx->port)));
        QVERIFY(QCoro::waitFor(client.connect(u"127.0.0.1"_s, quint16(1))));
        QCOMPARE(log.lines().size(), 1);

        client.sendDragMove(u"photo.jpg"_s, 0.25, 0.5);
        client.sendDragDrop(u"photo.jpg"_s);
        QTRY_COMPARE(_rx->events.size(), 2);
        QCOMPARE(_rx->events,
                 (QList<QByteArray>{
                     R"({"type":"DRAG_MOVE","fileName":"photo.jpg","penetration":0.5,"y":0.25})",
                     R"({"type":"DRAG_DROP","fileName":"photo.jpg"})"}));
        QCOMPARE(establishedOn(_rx->port), 1);

        // Another ip closes the first socket: its end reaches the server.
        QVERIFY(QCoro::waitFor(client.connect(u"127.0.0.2"_s, _rx->port)));
        QCOMPARE(log.lines().last(),
                 QString(u"[PortalClient] Connected to portal stream at 127.0.0.2:"_s + port));
        QTRY_COMPARE(_rx->events.size(), 3);
        QCOMPARE(_rx->events.last(), kCancel);
        QTRY_COMPARE(establishedOn(_rx->port), 1);

        client.sendDragCancel();
        QTRY_COMPARE(_rx->events.size(), 4);
        QCOMPARE(_rx->events.last(), kCancel);

        QCoro::waitFor(client.disconnect());
        QVERIFY(!client.isConnected());
        QTRY_COMPARE(_rx->events.size(), 5);
        QCOMPARE(_rx->events.last(), kCancel);
        QTRY_COMPARE(establishedOn(_rx->port), 0);
        client.sendDragMove(u"late.txt"_s, 0.5, 0.5);
        QTest::qWait(200);
        QCOMPARE(_rx->events.size(), 5);
        QCOMPARE(log.lines().filter(u"[PortalClient]"_s).size(), 2);
    }

    // While one attempt is under way, another yields false at once. The first
    // is started with a temporary address and not awaited at once, as the edge
    // dock does.
    void overlappingConnect() {
        PortalStreamClient client;
        QCoro::Task<bool> first = client.connect(u"127.0.0.1"_s, _rx->port);
        QVERIFY(!QCoro::waitFor(client.connect(u"127.0.0.1"_s, _rx->port)));
        QVERIFY(QCoro::waitFor(std::move(first)));
        QTRY_COMPARE(establishedOn(_rx->port), 1);
        QTest::qWait(100);
        QCOMPARE(establishedOn(_rx->port), 1);
    }

    // A port that refuses, and one that accepts but never answers the handshake.
    void connectFailure_data() {
        QTest::addColumn<bool>("silentListener");
        QTest::newRow("nothing listens") << false;
        QTest::newRow("no handshake answer") << true;
    }

    void connectFailure() {
        QFETCH(bool, silentListener);
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::AnyIPv4, 0));
        const quint16 port = listener.serverPort();
        if (!silentListener) {
            listener.close();
        }
        LogCapture log;
        PortalStreamClient client;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!QCoro::waitFor(client.connect(u"127.0.0.1"_s, port)));
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(elapsed < 2'500 + 1'000, qPrintable(QString::number(elapsed)));
        QVERIFY(!client.isConnected());
        QCOMPARE(log.lines().size(), 1);
        const QString prefix =
            u"[PortalClient] Failed to connect to portal stream at 127.0.0.1:"_s +
            QString::number(port) + u" (";
        QVERIFY2(log.lines()[0].startsWith(prefix) && log.lines()[0].endsWith(u')') &&
                     log.lines()[0].size() > prefix.size() + 1,
                 qPrintable(log.lines()[0]));

        // A failed attempt leaves nothing behind: the next one works.
        QVERIFY(QCoro::waitFor(client.connect(u"127.0.0.1"_s, _rx->port)));
        QVERIFY(client.isConnected());
    }
};

KITEWAVE_TEST_MAIN(TestPortalStream)
#include "test_portal_stream.moc"
