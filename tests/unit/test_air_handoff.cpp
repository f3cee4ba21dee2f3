// The air hand-off and QR-connection operations of NearbyService, against
// real transfer servers on 127.0.0.1 with system-chosen ports. Discovery
// datagrams are captured by the transmit seam and the interface listing is
// fake (eth0 with 10.9.8.7), so only loopback HTTP leaves the process.

#include "services/nearby_service.h"

#include "bounded_wait.h"
#include "models/air_session.h"
#include "models/device.h"
#include "services/http_transfer_client.h"
#include "services/http_transfer_server.h"
#include "services/network_info_service.h"
#include "test_env.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// The only address the fake interface listing in init() reports, so every local device record the
// service builds is expected to carry it, even though all real traffic in these tests goes over
// loopback.
const QString kLocalIp = u"10.9.8.7"_s;
const QString kLoopback = u"127.0.0.1"_s;
// Every captured discovery datagram is expected on this port, whether it went straight to a peer
// or to the broadcast address.
constexpr quint16 kDiscoveryPort = 53317;

// One captured transmission. The "type" field of the JSON payload is copied out so sentOf() can
// filter without parsing the body again.
struct Datagram {
    QString type;
    QJsonObject body;
    QHostAddress to;
    quint16 port;
};

// A nearby service whose datagrams are captured instead of sent.
class Node {
public:
    // The transmit seam parses each payload and stores it in `sent` instead of putting it on the
    // network. It returns the full payload size, so the discovery code sees every write as
    // complete. The lambda captures `this`, so the captured list always belongs to the Node that
    // built it.
    Node()
        : service(0) {
        service.discovery().setTransmit(
            [this](const QByteArray& payload, const QHostAddress& to, quint16 port) -> qint64 {
                const QJsonObject body = QJsonDocument::fromJson(payload).object();
                sent.append({body.value(u"type"_s).toString(), body, to, port});
                return payload.size();
            });
    }
    // The destructor body runs while `service` and `sent` still exist, so anything transmitted
    // while stopAll(true) runs is still captured.
    ~Node() { bounded::finishVoid(service.stopAll(true)); }

    // Datagrams of `type`; addressed to `to` when given.
    QList<Datagram> sentOf(const QString& type, const QString& to = {}) const {
        // An empty `to` matches every destination, so sentOf("AIR_GRAB") counts direct and
        // broadcast sends together. The address is compared as a QHostAddress rather than as text.
        QList<Datagram> out;
        for (const Datagram& d : sent) {
            if (d.type == type && (to.isEmpty() || d.to == QHostAddress(to))) {
                out.append(d);
            }
        }
        return out;
    }

    NearbyService service;
    QList<Datagram> sent;
};

// A peer's transfer server on 127.0.0.1 that records the air messages it gets.
class AirPeer {
public:
    // The three handlers are installed before startServer, so no air message that reaches the
    // server is left unrecorded.
    AirPeer() {
        server.onAirGrab = [this](const AirGrabSession& offer) {
            grabs.append(offer);
        };
        server.onAirCancel = [this](const QString& token) {
            cancels.append(token);
        };
        server.onAirClaim = [this](const QString& token, const NearbyDevice& claimer) {
            claims.append(token);
            claimers.append(claimer);
        };
        // At this call `port` is still empty, so record() hands the server a device with port 0.
        // The nested optional collapses to one: `port` is empty both when the wait yields nothing
        // and when the server reports no port. Every test checks it with QVERIFY(peer.port) before
        // using it.
        port = bounded::finish(server.startServer(record())).value_or(std::nullopt);
    }
    ~AirPeer() { bounded::finishVoid(server.stopServer()); }

    // The default id "peer1234" is the id the claim and QR tests expect to find registered
    // afterwards. The port falls back to 0 while the server has none.
    NearbyDevice record(const QString& id = u"peer1234"_s) const {
        return NearbyDevice(id, u"Peer Laptop"_s, kLoopback, port.value_or(0), u"windows"_s);
    }

    // Constructed with 0. The port actually bound is read back from startServer() into `port`.
    HttpTransferServer server{0};
    std::optional<quint16> port;
    QList<AirGrabSession> grabs;
    QStringList cancels;
    QStringList claims;
    QList<NearbyDevice> claimers;
};

// The offer lists 3 files, "holiday.jpg" and 4096, and it expires 30 s from the moment it is
// built. The broadcast test's window of 25000–30000 ms for "ttlMs" rests on those 30 s.
AirGrabSession offerFrom(const NearbyDevice& sender, const QString& token = u"0a1b2c3d-4e5"_s) {
    return AirGrabSession(token, sender, 3, u"holiday.jpg"_s, 4096,
                          QDateTime::currentDateTime().addSecs(30));
}

} // namespace

class TestAirHandoff : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // init() runs before every test function, so each Node sees only eth0 with kLocalIp.
    void init() {
        NetworkInfoService::setInterfaceLister([] {
            return NetworkInfoService::InterfaceList{{u"eth0"_s, {kLocalIp}}};
        });
    }

    // After the last test, an empty function replaces the fake lister that init() installed.
    void cleanupTestCase() { NetworkInfoService::setInterfaceLister({}); }

    // --- Being reachable -----------------------------------------------------

    void ensureAirDeviceReady() {
        // The local record must report kLocalIp from the fake listing, while the test reaches the
        // same server over loopback.
        Node n;
        const auto local = bounded::finish(n.service.ensureAirDeviceReady(u"Box"_s));
        QVERIFY(local);
        const std::optional<quint16> port = n.service.server().port();
        QVERIFY(port && *port != 0);
        QCOMPARE(local->id(), n.service.localId());
        QCOMPARE(local->name(), u"Box"_s);
        QCOMPARE(local->ip(), kLocalIp);
        QCOMPARE(local->port(), int(*port));
        QCOMPARE(n.service.localDevice()->port(), int(*port));
        QVERIFY(n.service.discovery().isRunning());
        QCOMPARE(n.service.discovery().localDevice()->port(), int(*port));

        // The server really answers, as itself.
        HttpTransferClient client;
        // Both levels of the result are checked: the wait produced a value, and a device actually
        // answered the ping.
        const auto answer = bounded::finish(client.ping(kLoopback, *port));
        QVERIFY(answer && *answer);
        QCOMPARE((*answer)->id(), n.service.localId());

        // Again: the running server is kept.
        const auto again = bounded::finish(n.service.ensureAirDeviceReady(u"Box"_s));
        QVERIFY(again);
        QCOMPARE(again->port(), int(*port));
        QCOMPARE(n.service.server().port(), port);
    }

    // --- Offers and withdrawals ---------------------------------------------

    void offerAndCancelReachEveryPeer() {
        // Both peers listen on 127.0.0.1. Each is registered under its own id, so a direct send to
        // each shows up as two datagrams to kLoopback.
        AirPeer first;
        AirPeer second;
        QVERIFY(first.port && second.port);
        Node n;
        const auto local = bounded::finish(n.service.ensureAirDeviceReady(u"Box"_s));
        QVERIFY(local);
        n.service.addManualDevice(first.record(u"peer-a1"_s));
        n.service.addManualDevice(second.record(u"peer-b2"_s));
        // Datagrams from starting discovery inside ensureAirDeviceReady() are dropped here so that
        // only the offer's datagrams are counted.
        n.sent.clear();

        const AirGrabSession offer = offerFrom(*local);
        QVERIFY(bounded::finishVoid(n.service.broadcastAirGrab(offer)));
        // Direct to each known peer (both at 127.0.0.1), then the broadcast round.
        QCOMPARE(n.sentOf(u"AIR_GRAB"_s, kLoopback).size(), 2);
        const QList<Datagram> round = n.sentOf(u"AIR_GRAB"_s, u"255.255.255.255"_s);
        QCOMPARE(round.size(), 1);
        QCOMPARE(round.first().port, kDiscoveryPort);
        QCOMPARE(round.first().body.value(u"air"_s).toObject().value(u"token"_s).toString(),
                 offer.token());
        // The offer expires 30 s after offerFrom() built it, so "ttlMs" can only have shrunk from
        // 30000. The lower bound leaves 5 s for slow runs.
        const qint64 ttl = round.first().body.value(u"ttlMs"_s).toInteger();
        QVERIFY2(ttl > 25000 && ttl <= 30000, qPrintable(QString::number(ttl)));
        // Delivery over HTTP may still be in flight after the broadcast returns. QTRY keeps the
        // event loop running and polls for up to 5 s.
        QTRY_VERIFY_WITH_TIMEOUT(first.grabs.size() == 1 && second.grabs.size() == 1, 5000);
        QCOMPARE(first.grabs.first().token(), offer.token());
        QCOMPARE(first.grabs.first().sender().id(), n.service.localId());
        QCOMPARE(first.grabs.first().fileCount(), 3);

        n.sent.clear();
        QVERIFY(bounded::finishVoid(n.service.broadcastAirCancel(offer.token())));
        // A withdrawal is broadcast only, with its token.
        QVERIFY(n.sentOf(u"AIR_CANCEL"_s, kLoopback).isEmpty());
        const QList<Datagram> cancel = n.sentOf(u"AIR_CANCEL"_s, u"255.255.255.255"_s);
        QCOMPARE(cancel.size(), 1);
        QCOMPARE(cancel.first().body.value(u"token"_s).toString(), offer.token());
        QTRY_VERIFY_WITH_TIMEOUT(first.cancels.size() == 1 && second.cancels.size() == 1, 5000);
        QCOMPARE(first.cancels, QStringList{offer.token()});
        // The withdrawal must not deliver the offer a second time, so the second peer still holds
        // exactly one grab.
        QCOMPARE(second.grabs.size(), 1);
    }

    // Only a non-empty, non-zero address of a device other than this one gets the offer. When
    // `delivered` is false, neither the HTTP offer nor the AIR_GRAB datagram may be sent.
    void pushToOnePeer_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("peer on the LAN") << u"peer-a1"_s << kLoopback << true;
        QTest::newRow("no address") << u"peer-a1"_s << QString() << false;
        QTest::newRow("zero address") << u"peer-a1"_s << u"0.0.0.0"_s << false;
        QTest::newRow("this device") << u"<local>"_s << kLoopback << false;
    }

    void pushToOnePeer() {
        QFETCH(QString, id);
        QFETCH(QString, ip);
        QFETCH(bool, delivered);
        AirPeer peer;
        QVERIFY(peer.port);
        Node n;
        const auto local = bounded::finish(n.service.ensureAirDeviceReady(u"Box"_s));
        QVERIFY(local);
        n.sent.clear();
        // "<local>" marks the row that targets this device. The real id exists only once the Node
        // has been built, so it is swapped in here.
        if (id == u"<local>") {
            id = n.service.localId();
        }
        // copyWith() keeps the peer's name and port and changes only the address. In the "this
        // device" row the address and port are valid, so the id alone must stop the push.
        const NearbyDevice target = peer.record(id).copyWith({.ip = ip});

        QVERIFY(bounded::finishVoid(n.service.pushAirGrabToDevice(offerFrom(*local), target)));
        // The HTTP offer has been answered once the push ends.
        QCOMPARE(peer.grabs.size(), delivered ? 1 : 0);
        QCOMPARE(n.sentOf(u"AIR_GRAB"_s).size(), delivered ? 1 : 0);
        if (delivered) {
            const Datagram d = n.sentOf(u"AIR_GRAB"_s).first();
            QCOMPARE(d.to, QHostAddress(kLoopback));
            QCOMPARE(d.port, kDiscoveryPort);
        }
    }

    // --- Claims ----------------------------------------------------------------

    void claimGoesToTheSender_data() {
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("claimerName");
        QTest::newRow("made reachable first") << true << u"Box"_s;
        // Without a local record the claim still goes out over HTTP.
        QTest::newRow("never made reachable") << false << u"Receiver"_s;
    }

    // The claimer record the sender receives must carry this service's id and the name from the
    // row. The test expects loopback as its ip in both rows.
    void claimGoesToTheSender() {
        QFETCH(bool, ready);
        QFETCH(QString, claimerName);
        AirPeer sender;
        QVERIFY(sender.port);
        Node n;
        if (ready) {
            QVERIFY(bounded::finish(n.service.ensureAirDeviceReady(u"Box"_s)));
        }
        // Datagrams from making the service reachable are dropped so that only the claim's traffic
        // is checked.
        n.sent.clear();
        const AirGrabSession offer = offerFrom(sender.record());

        QVERIFY(bounded::finishVoid(n.service.sendAirClaim(offer)));
        QCOMPARE(sender.claims, QStringList{offer.token()});
        QCOMPARE(sender.claimers.first().id(), n.service.localId());
        QCOMPARE(sender.claimers.first().name(), claimerName);
        QCOMPARE(sender.claimers.first().ip(), kLoopback);
        // The sender is known from now on.
        QVERIFY(n.service.getDevice(u"peer1234"_s));
        // A reachable service sends one AIR_CLAIM straight to the sender and one to the broadcast
        // address. A service that was never made reachable sends no datagram at all.
        if (ready) {
            const QList<Datagram> direct = n.sentOf(u"AIR_CLAIM"_s, kLoopback);
            QCOMPARE(direct.size(), 1);
            QCOMPARE(direct.first().port, kDiscoveryPort);
            QCOMPARE(direct.first().body.value(u"token"_s).toString(), offer.token());
            QCOMPARE(n.sentOf(u"AIR_CLAIM"_s, u"255.255.255.255"_s).size(), 1);
        } else {
            QVERIFY(n.sent.isEmpty());
        }
    }

    // --- Connecting from a QR text ---------------------------------------------

    void connectFromQrData_data() {
        // An empty expected ip marks a row where the result must be empty and nothing may be
        // registered. Empty optionals mean the hotspot field is expected to be absent.
        QTest::addColumn<QString>("text"); // %1 is the peer's port
        QTest::addColumn<QString>("ip");   // empty: nobody answers
        QTest::addColumn<QString>("connection");
        QTest::addColumn<std::optional<QString>>("ssid");
        QTest::addColumn<std::optional<QString>>("pass");
        QTest::addColumn<std::optional<QString>>("goIp");
        const std::optional<QString> none;
        // 192.0.2.x has no route in the isolated test network: it never answers.
        QTest::newRow("primary answers")
            << u"kitewave://127.0.0.1:%1"_s << kLoopback << u"lan"_s << none << none << none;
        QTest::newRow("plain address")
            << u"127.0.0.1:%1"_s << kLoopback << u"lan"_s << none << none << none;
        QTest::newRow("primary before alternative")
            << u"kitewave://127.0.0.1:%1?alts=127.0.0.2"_s << kLoopback << u"lan"_s << none << none
            << none;
        QTest::newRow("silent primary, answering alternative")
            << u"kitewave://192.0.2.1:%1?alts=192.0.2.2,127.0.0.2"_s << u"127.0.0.2"_s << u"lan"_s
            << none << none << none;
        QTest::newRow("hotspot fields of the text")
            << u"kitewave://127.0.0.1:%1?ssid=DIRECT-kw&pass=secret12&p2pIp=192.168.49.1"_s
            << kLoopback << u"lan"_s << std::optional(u"DIRECT-kw"_s)
            << std::optional(u"secret12"_s) << std::optional(u"192.168.49.1"_s);
        // When only the address given with "p2pIp" answers, the found device reports that address
        // and the connection type "wifi_direct".
        QTest::newRow("hotspot address after silent LAN")
            << u"kitewave://192.0.2.1:%1?ssid=DIRECT-kw&pass=secret12&p2pIp=127.0.0.1"_s
            << kLoopback << u"wifi_direct"_s << std::optional(u"DIRECT-kw"_s)
            << std::optional(u"secret12"_s) << std::optional(kLoopback);
        QTest::newRow("nobody answers") << u"kitewave://192.0.2.1:%1?alts=192.0.2.2"_s << QString()
                                        << QString() << none << none << none;
    }

    void connectFromQrData() {
        QFETCH(QString, text);
        QFETCH(QString, ip);
        QFETCH(QString, connection);
        QFETCH(std::optional<QString>, ssid);
        QFETCH(std::optional<QString>, pass);
        QFETCH(std::optional<QString>, goIp);
        AirPeer peer;
        QVERIFY(peer.port);
        Node n;

        // %1 receives the peer's real port. Primary and alternative addresses share that one port,
        // so whichever address answers reaches the same server.
        const auto result = bounded::finish(n.service.connectFromQrData(text.arg(*peer.port)));
        QVERIFY(result);
        // This is the row where nobody answers: a result is still produced, but it holds no
        // device, and the registry stays empty.
        if (ip.isEmpty()) {
            QVERIFY(!*result);
            QVERIFY(n.service.devices().isEmpty());
            return;
        }
        QVERIFY(*result);
        const NearbyDevice& found = **result;
        QCOMPARE(found.id(), u"peer1234"_s);
        QCOMPARE(found.name(), u"Peer Laptop"_s);
        QCOMPARE(found.ip(), ip);
        QCOMPARE(found.port(), int(*peer.port));
        QCOMPARE(found.connectionType(), connection);
        QCOMPARE(found.p2pSsid(), ssid);
        QCOMPARE(found.p2pPassphrase(), pass);
        QCOMPARE(found.p2pGoIp(), goIp);
        // Registered with the registry and with discovery.
        const auto stored = n.service.getDevice(u"peer1234"_s);
        QVERIFY(stored);
        QCOMPARE(stored->ip(), ip);
        QCOMPARE(stored->connectionType(), connection);
        // Discovery must hold exactly the one device that answered.
        QCOMPARE(n.service.discovery().devices().size(), 1);
        QCOMPARE(n.service.discovery().devices().first().id(), u"peer1234"_s);
    }

    void qrTextWithoutAddressMakesNoTraffic_data() {
        QTest::addColumn<QString>("text"); // %1 is the listener's port
        QTest::newRow("zero host") << u"kitewave://0.0.0.0:%1"_s;
        QTest::newRow("zero host, zero alternative") << u"kitewave://0.0.0.0:%1?alts=0.0.0.0"_s;
        QTest::newRow("plain zero") << u"0.0.0.0:%1"_s;
        QTest::newRow("empty") << QString();
    }

    // The listener provides a real port to put into the text, so any connection attempt would show
    // up as a pending connection on it.
    void qrTextWithoutAddressMakesNoTraffic() {
        QFETCH(QString, text);
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::AnyIPv4, 0));
        Node n;
        QElapsedTimer clock;
        clock.start();
        const auto result = bounded::finish(
            n.service.connectFromQrData(text.isEmpty() ? text : text.arg(listener.serverPort())));
        QVERIFY(result);
        QVERIFY(!*result);
        // Any attempt would wait at least the ping retry delay (250 ms).
        QVERIFY2(clock.elapsed() < 200, qPrintable(QString::number(clock.elapsed())));
        // The short wait lets any late connection attempt reach the listener before it is checked.
        QTest::qWait(50);
        QVERIFY(!listener.hasPendingConnections());
        QVERIFY(n.service.devices().isEmpty());
    }
};

KITEWAVE_TEST_MAIN(TestAirHandoff)
#include "test_air_handoff.moc"
