// DiscoveryService in one process: every outgoing datagram is captured by the
// transmit seam (nothing leaves the process), incoming ones are injected, and
// the clock seam stands in for the passing of time where peers fall silent.
// The interface listing is fake (eth0 with 10.9.8.7), so the broadcast
// destinations are 255.255.255.255, 224.0.0.1, 224.0.0.167 and 10.9.8.255.

#include "services/discovery_service.h"

#include "bounded_wait.h"
#include "models/air_session.h"
#include "models/device.h"
#include "models/json.h"
#include "services/http_transfer_server.h"
#include "services/network_info_service.h"
#include "test_env.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
using bounded::kHangLimitMs;

namespace {

const QString kLocalId = u"local-id"_s;
const QString kLocalIp = u"10.9.8.7"_s;
const QString kPeerId = u"peer-id"_s;
const QString kPeerIp = u"10.9.8.20"_s;
// The order matters: unicast() treats any address outside this list as a direct send,
// broadcastTimes() counts only the first entry (one per broadcast), and stopSaysGoodbye expects
// BYE to go to the destinations in exactly this order.
const QStringList kDestinations{u"255.255.255.255"_s, u"224.0.0.1"_s, u"224.0.0.167"_s,
                                u"10.9.8.255"_s};
// Log lines are matched against LogCapture output verbatim, so each text here must equal what the
// service logs, character for character.
const QString kRepeatedFailuresLine =
    u"[DiscoveryService] Repeated UDP send failures — rebinding discovery socket"_s;
const QString kHealedLine = u"[DiscoveryService] Self-healed UDP discovery socket on port 53317"_s;
const QString kClosedLine =
    u"[DiscoveryService] UDP socket closed by OS — scheduling self-heal rebind"_s;
const QString kStoppedLine = u"[DiscoveryService] Stopped discovery"_s;

// Its id and address equal kLocalId and kLocalIp, which is what lets the LocalId, LocalSource and
// LocalAdvertisedIp datagrams be recognised as this device's own; 53318 is the port that reappears
// in every built payload.
NearbyDevice localDevice() {
    return NearbyDevice(kLocalId, u"Local Box"_s, kLocalIp, 53318, u"linux"_s);
}

// A missing key or a non-string value both give an empty QString, so role() on a datagram sent
// without "role" simply compares equal to an empty string.
QString textOf(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? json::text(it->get<std::string>()) : QString();
}

// Keys come back in the order the Json object iterates them; airDatagrams compares that order
// against the order the service wrote the members in.
QStringList keysOf(const Json& object) {
    QStringList keys;
    for (const auto& [key, value] : object.items()) {
        keys.append(QString::fromStdString(key));
    }
    return keys;
}

// The peer advertises "hotspot" as its connection type; peerAddress and stalePeers expect the
// stored record to say "lan" instead, so the receiving side does not keep this value.
Json peerJson(const QString& id = kPeerId, const QString& ip = kPeerIp, int port = 53318) {
    Json device = Json::object();
    device["id"] = json::utf8(id);
    device["name"] = "Peer Box";
    device["ip"] = json::utf8(ip);
    device["port"] = port;
    device["deviceType"] = "linux";
    device["serviceId"] = "com.quartzhollow.kitewave";
    device["connectionType"] = "hotspot";
    return device;
}

// A datagram as a peer writes it; an empty role leaves "role" out.
Json datagram(const QString& type, const QString& role, const Json& device = peerJson()) {
    Json message = Json::object();
    message["protocol"] = "kitewave-v1";
    message["type"] = json::utf8(type);
    if (!role.isEmpty()) {
        message["role"] = json::utf8(role);
    }
    // The device object is attached last, after any role, so the member order matches what
    // payloadFormat expects the service itself to produce.
    message["device"] = device;
    return message;
}

// The expiry goes on the wire as milliseconds since the epoch; airGrab builds it from the same
// fixed clock it gives the service, so the computed expiry can be compared exactly.
Json offerJson(const QString& token, const QDateTime& expiresAt) {
    Json offer = Json::object();
    offer["token"] = json::utf8(token);
    offer["sender"] = peerJson();
    offer["fileCount"] = 2;
    offer["previewName"] = "notes.txt";
    offer["totalBytes"] = 10;
    offer["expiresAtMs"] = expiresAt.toMSecsSinceEpoch();
    return offer;
}

// One captured outgoing datagram.
struct Sent {
    Json message;
    QString to;
    quint16 port = 0;
    // Milliseconds on the harness clock when the service handed the datagram over, used for the
    // repeat-timing and "since" filters.
    qint64 atMs = 0;
    // Whether the service still held a socket at send time; stopSaysGoodbye requires every BYE to
    // be written before the socket is dropped.
    bool socketOpen = false;
    QString type() const { return textOf(message, "type"); }
    QString role() const { return textOf(message, "role"); }
};

// A service whose datagrams and callbacks are all recorded.
class Harness {
public:
    // The clock starts before anything is sent, so every atMs counts from the harness's
    // construction.
    Harness() {
        clock.start();
        // The transmit seam replaces the real write: its return value plays the part of
        // writeDatagram's, so with no accept hook every send reports the full payload size as
        // written, while a test's accept can return 0 (nothing accepted) or -1 (the socket
        // refused).
        service.setTransmit(
            [this](const QByteArray& payload, const QHostAddress& to, quint16 port) -> qint64 {
                const Sent entry{json::parse(payload), to.toString(), port, clock.elapsed(),
                                 service.hasSocket()};
                sent.append(entry);
                return accept ? accept(entry) : payload.size();
            });
        // Each callback both stores its argument and appends a tagged string to events, so tests
        // can check the order across different callbacks in one list.
        service.onDeviceFound = [this](const NearbyDevice& device) {
            found.push_back(device);
            events.append(u"found:"_s + device.id());
        };
        service.onDeviceLost = [this](const QString& id) {
            events.append(u"lost:"_s + id);
        };
        service.onAirGrab = [this](const AirGrabSession& offer) {
            grabs.push_back(offer);
            events.append(u"grab:"_s + offer.token());
        };
        service.onAirCancel = [this](const QString& token) {
            events.append(u"cancel:"_s + token);
        };
        service.onAirClaim = [this](const QString& token, const NearbyDevice& claimer) {
            events.append(u"claim:"_s + token + u'@' + claimer.id());
        };
        service.onSweepFinished = [this](std::chrono::milliseconds) {
            ++sweepsFinished;
        };
    }

    // A running service is stopped here, so its goodbye and stop path run while the recording
    // members are still alive.
    ~Harness() {
        if (service.isRunning()) {
            bounded::finishVoid(service.stopDiscovery());
        }
        // A sweep may still have probes in flight (each ends within its 350 ms
        // time-out); the service must outlive them.
        if (mayBeSweeping || (senderSinceMs >= 0 && clock.elapsed() - senderSinceMs >= 300)) {
            // A sender that has been running 300 ms or more, or a test that forced a sweep, waits
            // 450 ms, longer than the 350 ms probe time-out, so no probe outlives the service.
            QTest::qWait(450);
        }
    }

    // Only the first start in sender mode is recorded; a later restart as a receiver leaves the
    // time in place, so the destructor still waits for a possible sweep.
    bool start(bool receiver, bool passive = false) {
        if (!receiver && senderSinceMs < 0) {
            senderSinceMs = clock.elapsed();
        }
        // An empty result from bounded::finish counts the same as a start that returned false.
        return bounded::finish(service.startDiscovery(localDevice(), receiver, passive))
            .value_or(false);
    }

    // The socket is bypassed entirely; the default source port 53317 is the discovery port itself,
    // which affects where a receiver sends its replies.
    void inject(const Json& message, const QString& source = kPeerIp, quint16 port = 53317) {
        service._handleIncomingDatagram(json::dump(message), QHostAddress(source), port);
    }

    // Datagrams addressed to one host rather than to a broadcast destination.
    QList<Sent> unicast() const {
        QList<Sent> result;
        for (const Sent& entry : sent) {
            if (!kDestinations.contains(entry.to)) {
                result.append(entry);
            }
        }
        return result;
    }

    // Broadcasts of `type` (to 255.255.255.255, one per broadcast) since `sinceMs`.
    QList<qint64> broadcastTimes(const QString& type, qint64 sinceMs = 0) const {
        QList<qint64> result;
        for (const Sent& entry : sent) {
            if (entry.to == kDestinations.first() && entry.type() == type &&
                entry.atMs >= sinceMs) {
                result.append(entry.atMs);
            }
        }
        return result;
    }

    QElapsedTimer clock;
    // Left empty, every send succeeds; sendFailures and refusedRepliesKeepSocket set it to
    // simulate refused sends and clear it again before the socket heals.
    std::function<qint64(const Sent&)> accept;
    QList<Sent> sent;
    std::vector<NearbyDevice> found;
    std::vector<AirGrabSession> grabs;
    QStringList events;
    int sweepsFinished = 0;
    // -1 means the harness was never started in sender mode.
    qint64 senderSinceMs = -1;
    // Set by a test that makes the service sweep at once, so the destructor waits even if the
    // sender start was too recent.
    bool mayBeSweeping = false;
    // Each harness captures its own log, so line counts such as the single "Stopped discovery"
    // refer only to this service.
    LogCapture log;
    // Last, so it goes first: its callbacks write into the members above.
    DiscoveryService service;
};

// A send the socket itself refuses (a datagram too large for UDP, addressed to
// loopback): it fails on every host and nothing leaves the machine.
qint64 failingSend(QUdpSocket* socket) {
    // 70 000 bytes exceeds the largest IPv4 UDP payload, so writeDatagram refuses it and returns
    // -1; a missing socket yields -1 as well.
    return socket != nullptr ? socket->writeDatagram(QByteArray(70'000, 'x'),
                                                     QHostAddress(QHostAddress::LocalHost), 9)
                             : -1;
}

// Both ends are included, and the range counts down when first is larger: range(253, 229) gives
// 253, 252, …, 229, which is 25 values.
QList<int> range(int first, int last) {
    QList<int> result;
    for (int v = first; first <= last ? v <= last : v >= last; v += first <= last ? 1 : -1) {
        result.append(v);
    }
    return result;
}

// Each value is one defect (or one sign of being this device's own datagram) that ignoredDatagrams
// applies to otherwise valid datagrams; NoFlaw is the control row, and values travel through the
// test column as int.
enum Flaw {
    NoFlaw,
    OtherProtocol,
    NotJson,
    JsonArray,
    NoDevice,
    DeviceNotObject,
    DeviceIdNotText,
    DevicePortNotNumber,
    DeeplyNested,
    LocalId,
    LocalSource,
    LocalAdvertisedIp,
};

} // namespace

class TestDiscoveryService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The service takes its local addresses and its subnet broadcast from this lister; the sweep
    // tests swap it out and call initTestCase again to put this listing back.
    void initTestCase() {
        NetworkInfoService::setInterfaceLister([] {
            return NetworkInfoService::InterfaceList{{u"eth0"_s, {kLocalIp}}};
        });
    }

    // Clears the fake lister so it does not outlive this test class.
    void cleanupTestCase() { NetworkInfoService::setInterfaceLister({}); }

    // --- Datagram format ---------------------------------------------------

    void payloadFormat_data() {
        QTest::addColumn<bool>("receiver");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QByteArray>("expected");
        // The device object as the service writes it, with a fixed member order and connectionType
        // "lan"; the comparison is byte for byte, so spacing and order count too.
        const QByteArray common = R"("device":{"id":"local-id","name":"Local Box","ip":"10.9.8.7",)"
                                  R"("port":53318,"deviceType":"linux","serviceId":)"
                                  R"("com.quartzhollow.kitewave","connectionType":"lan"})";
        // The role follows the mode the harness was started in, not the message type, and the
        // extra members come after "device" in their own order.
        QTest::newRow("receiver announce")
            << true << u"ANNOUNCE"_s << QByteArray("{}")
            << QByteArray(R"({"protocol":"kitewave-v1","type":"ANNOUNCE","role":"receiver",)" +
                          common + "}");
        QTest::newRow("sender discover")
            << false << u"DISCOVER"_s << QByteArray("{}")
            << QByteArray(R"({"protocol":"kitewave-v1","type":"DISCOVER","role":"sender",)" +
                          common + "}");
        QTest::newRow("sender air grab")
            << false << u"AIR_GRAB"_s << QByteArray(R"({"air":{"token":"Ω-1"},"ttlMs":1500})")
            << QByteArray(R"({"protocol":"kitewave-v1","type":"AIR_GRAB","role":"sender",)" +
                          common + R"(,"air":{"token":"Ω-1"},"ttlMs":1500})");
        QTest::newRow("receiver air claim")
            << true << u"AIR_CLAIM"_s << QByteArray(R"({"token":"tök"})")
            << QByteArray(R"({"protocol":"kitewave-v1","type":"AIR_CLAIM","role":"receiver",)" +
                          common + R"(,"token":"tök"})");
    }

    void payloadFormat() {
        QFETCH(bool, receiver);
        QFETCH(QString, type);
        QFETCH(QByteArray, extra);
        QFETCH(QByteArray, expected);
        Harness h;
        // Starting gives the service its local device and role, which the built payload carries.
        QVERIFY(h.start(receiver));
        QCOMPARE(h.service._buildPayload(type, json::parse(extra)), expected);
    }

    // What the air senders put on the wire: the extras follow the four
    // common members, direct sends first, then the broadcast.
    void airDatagrams() {
        // Hearing one receiver gives the sender exactly one known peer, which is the target of the
        // direct send.
        Harness h;
        QVERIFY(h.start(false));
        h.inject(datagram(u"ANNOUNCE"_s, u"receiver"_s));
        QCOMPARE(h.service.devices().size(), 1);
        const AirGrabSession offer(u"tok-1"_s, localDevice(), 1, u"a.txt"_s, 5,
                                   QDateTime::currentDateTime().addSecs(30));

        h.sent.clear();
        QVERIFY(bounded::finishVoid(h.service.broadcastAirGrab(offer)));
        // One direct datagram to the known peer, plus one to each of the four broadcast
        // destinations.
        QCOMPARE(h.sent.size(), 1 + kDestinations.size());
        QCOMPARE(h.sent.first().to, kPeerIp);
        for (const Sent& entry : std::as_const(h.sent)) {
            QCOMPARE(entry.port, quint16(53317));
            QCOMPARE(keysOf(entry.message), QStringList({u"protocol"_s, u"type"_s, u"role"_s,
                                                         u"device"_s, u"air"_s, u"ttlMs"_s}));
            QCOMPARE(entry.type(), u"AIR_GRAB"_s);
            QCOMPARE(textOf(entry.message["air"], "token"), u"tok-1"_s);
            const qint64 ttl = entry.message["ttlMs"].get<qint64>();
            // The ttl is the offer's remaining lifetime, just under 30 000 ms; the lower bound
            // only leaves room for a slow run.
            QVERIFY2(ttl > 20'000 && ttl <= 30'000, QByteArray::number(ttl).constData());
        }

        // This offer comes from the peer, so the claim is sent directly to that peer before the
        // broadcasts.
        const AirGrabSession received(u"tok-2"_s, NearbyDevice::fromJson(peerJson()), 1, u"a.txt"_s,
                                      5, QDateTime::currentDateTime().addSecs(30));
        h.sent.clear();
        QVERIFY(bounded::finishVoid(h.service.sendAirClaim(received)));
        QCOMPARE(h.sent.size(), 1 + kDestinations.size());
        QCOMPARE(h.sent.first().to, kPeerIp);
        for (const Sent& entry : std::as_const(h.sent)) {
            QCOMPARE(keysOf(entry.message),
                     QStringList({u"protocol"_s, u"type"_s, u"role"_s, u"device"_s, u"token"_s}));
            QCOMPARE(entry.type(), u"AIR_CLAIM"_s);
            QCOMPARE(textOf(entry.message, "token"), u"tok-2"_s);
        }
    }

    // --- Receiving ---------------------------------------------------------

    void ignoredDatagrams_data() {
        QTest::addColumn<int>("flaw");
        QTest::addColumn<bool>("receiver");
        // Every flaw runs once as a receiver and once as a sender, which gives 24 rows.
        const std::pair<const char*, Flaw> rows[] = {
            {"valid (control)", NoFlaw},
            {"other protocol", OtherProtocol},
            {"not JSON", NotJson},
            {"JSON array", JsonArray},
            {"no device", NoDevice},
            {"device not an object", DeviceNotObject},
            {"device id not text", DeviceIdNotText},
            {"device port not a number", DevicePortNotNumber},
            {"nested 100,000 deep", DeeplyNested},
            {"local device id", LocalId},
            {"local source address", LocalSource},
            {"local address advertised", LocalAdvertisedIp},
        };
        for (const auto& [name, flaw] : rows) {
            QTest::addRow("%s / receiver", name) << int(flaw) << true;
            QTest::addRow("%s / sender", name) << int(flaw) << false;
        }
    }

    void ignoredDatagrams() {
        QFETCH(int, flaw);
        QFETCH(bool, receiver);
        Harness h;
        QVERIFY(h.start(receiver));
        // Datagrams sent while starting are dropped, so unicast() later sees only replies to the
        // injected datagrams.
        h.sent.clear();
        const QDateTime expiry = QDateTime::currentDateTime().addSecs(30);
        // The flaw is applied to every message type, so no type's handler can let a defective
        // datagram through.
        const QList<std::pair<QString, QString>> kinds = {
            {u"DISCOVER"_s, u"sender"_s},  {u"ANNOUNCE"_s, u"receiver"_s},
            {u"AIR_GRAB"_s, u"sender"_s},  {u"AIR_CANCEL"_s, u"sender"_s},
            {u"AIR_CLAIM"_s, u"sender"_s}, {u"BYE"_s, u"receiver"_s},
        };
        for (const auto& [type, role] : kinds) {
            Json device = peerJson();
            QString source = kPeerIp;
            // Defects inside the device object go in before the datagram is built.
            switch (flaw) {
            case DeviceIdNotText:
                device["id"] = 5;
                break;
            case DevicePortNotNumber:
                device["port"] = "53318";
                break;
            case LocalId:
                device["id"] = json::utf8(kLocalId);
                break;
            // With an empty advertised address the service falls back to the source address (see
            // peerAddress), which is this device's own.
            case LocalSource:
                device["ip"] = "";
                source = kLocalIp;
                break;
            case LocalAdvertisedIp:
                device["ip"] = json::utf8(kLocalIp);
                break;
            default:
                break;
            }
            Json message = datagram(type, role, device);
            // Every message carries air, ttlMs and token, so whichever type it is, only the flaw
            // can be the reason for dropping it.
            message["air"] = offerJson(u"tok"_s, expiry);
            message["ttlMs"] = 30'000;
            message["token"] = "tok";
            QByteArray payload = json::dump(message);
            // Defects in the envelope or in the raw bytes are applied after the first dump,
            // replacing the payload.
            switch (flaw) {
            case OtherProtocol:
                message["protocol"] = "kitewave-v2";
                payload = json::dump(message);
                break;
            case NotJson:
                payload = "ANNOUNCE peer-id 10.9.8.20";
                break;
            case JsonArray:
                payload = json::dump(Json::array({message}));
                break;
            case NoDevice:
                message.erase("device");
                payload = json::dump(message);
                break;
            case DeviceNotObject:
                message["device"] = "peer-id";
                payload = json::dump(message);
                break;
            case DeeplyNested:
                // A valid datagram with one more member, nested far too deep.
                payload.chop(1);
                // The row expects the whole datagram to be ignored, not just the extra member.
                payload +=
                    R"(,"extra":)" + QByteArray(100'000, '[') + QByteArray(100'000, ']') + "}";
                break;
            default:
                break;
            }
            // Source port 40000 is not the discovery port, so a receiver that replied would also
            // answer the source port.
            h.service._handleIncomingDatagram(payload, QHostAddress(source), 40000);
        }
        QTest::qWait(150); // past the 80 ms repeat of a reply
        // The control row must produce some event; only a receiver answers directly, because it
        // replies to DISCOVER.
        if (flaw == NoFlaw) {
            QVERIFY(!h.events.isEmpty());
            QCOMPARE(!h.unicast().isEmpty(), receiver);
            return;
        }
        // A flawed datagram must leave no trace: no callback, no direct reply and no peer entry.
        QCOMPARE(h.events, QStringList());
        QCOMPARE(h.unicast().size(), 0);
        QVERIFY(h.service.devices().isEmpty());
    }

    void peerAddress_data() {
        QTest::addColumn<QString>("advertised");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QString() << kPeerIp;
        QTest::newRow("0.0.0.0") << u"0.0.0.0"_s << kPeerIp;
        QTest::newRow("same subnet") << u"10.9.8.30"_s << u"10.9.8.30"_s;
        QTest::newRow("other subnet") << u"192.168.4.2"_s << u"192.168.4.2"_s;
    }

    void peerAddress() {
        QFETCH(QString, advertised);
        QFETCH(QString, expected);
        Harness h; // a sender, not started
        h.inject(datagram(u"ANNOUNCE"_s, u"receiver"_s, peerJson(kPeerId, advertised)), kPeerIp);
        QCOMPARE(h.found.size(), size_t(1));
        QCOMPARE(h.found.front().ip(), expected);
        // The stored record says "lan" although peerJson advertises "hotspot".
        QCOMPARE(h.found.front().connectionType(), u"lan"_s);
        QCOMPARE(h.service.devices().size(), 1);
        QCOMPARE(h.service.devices().first().ip(), expected);
        QCOMPARE(h.service.devices().first().connectionType(), u"lan"_s);
    }

    // The reply ports in order: from 53317, an immediate reply and one repeat, both to 53317; from
    // 40000, replies to 53317 and to 40000 at once, then the repeat to 53317.
    void receiverAnswersDiscover_data() {
        QTest::addColumn<quint16>("sourcePort");
        QTest::addColumn<QList<quint16>>("ports");
        QTest::newRow("from 53317") << quint16(53317) << QList<quint16>{53317, 53317};
        QTest::newRow("from 40000") << quint16(40000) << QList<quint16>{53317, 40000, 53317};
    }

    void receiverAnswersDiscover() {
        QFETCH(quint16, sourcePort);
        QFETCH(QList<quint16>, ports);
        Harness h;
        QVERIFY(h.start(true));
        h.sent.clear();
        const qint64 heardAt = h.clock.elapsed();
        h.inject(datagram(u"DISCOVER"_s, u"sender"_s), kPeerIp, sourcePort);
        QCOMPARE(h.unicast().size(), ports.size() - 1); // all but the repeat, at once
        QVERIFY(QTest::qWaitFor([&h, &ports] { return h.unicast().size() >= ports.size(); },
                                kHangLimitMs));
        QTest::qWait(100);
        const QList<Sent> replies = h.unicast();
        QCOMPARE(replies.size(), ports.size());
        for (qsizetype i = 0; i < replies.size(); ++i) {
            QCOMPARE(replies[i].to, kPeerIp);
            QCOMPARE(replies[i].port, ports[i]);
            QCOMPARE(replies[i].type(), u"ANNOUNCE"_s);
            QCOMPARE(replies[i].role(), u"receiver"_s);
        }
        // The repeat follows the 80 ms delay; 70 allows for a timer firing slightly early.
        QVERIFY2(replies.last().atMs - heardAt >= 70,
                 QByteArray::number(replies.last().atMs - heardAt).constData());
        QVERIFY(h.found.empty()); // a receiver keeps no peer list from DISCOVER
    }

    // A receiver adds a peer only for AIR_CLAIM, whose claimer is reported as found before the
    // claim itself; ANNOUNCE and DISCOVER add nothing.
    void receiverPeerList_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("ANNOUNCE") << u"ANNOUNCE"_s << u"receiver"_s << QStringList();
        QTest::newRow("ANNOUNCE, no role") << u"ANNOUNCE"_s << QString() << QStringList();
        QTest::newRow("DISCOVER") << u"DISCOVER"_s << u"sender"_s << QStringList();
        QTest::newRow("AIR_CLAIM") << u"AIR_CLAIM"_s << u"sender"_s
                                   << QStringList{u"found:peer-id"_s, u"claim:tok@peer-id"_s};
    }

    void receiverPeerList() {
        QFETCH(QString, type);
        QFETCH(QString, role);
        QFETCH(QStringList, events);
        Harness h;
        QVERIFY(h.start(true));
        Json message = datagram(type, role);
        // Only AIR_CLAIM reads the token; the other types ignore it.
        message["token"] = "tok";
        h.inject(message);
        QCOMPARE(h.events, events);
        QCOMPARE(h.service.devices().size(), events.isEmpty() ? 0 : 1);
    }

    // A sender accepts ANNOUNCE and BYE when the role is receiver or absent; anything marked
    // sender, and DISCOVER, is ignored.
    void senderAcceptance_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("ANNOUNCE receiver") << u"ANNOUNCE"_s << u"receiver"_s << true;
        QTest::newRow("ANNOUNCE no role") << u"ANNOUNCE"_s << QString() << true;
        QTest::newRow("ANNOUNCE sender") << u"ANNOUNCE"_s << u"sender"_s << false;
        QTest::newRow("DISCOVER sender") << u"DISCOVER"_s << u"sender"_s << false;
        QTest::newRow("BYE receiver") << u"BYE"_s << u"receiver"_s << true;
        QTest::newRow("BYE no role") << u"BYE"_s << QString() << true;
        QTest::newRow("BYE sender") << u"BYE"_s << u"sender"_s << false;
    }

    // A sender that already knows the peer hears one more datagram from it.
    void senderAcceptance() {
        QFETCH(QString, type);
        QFETCH(QString, role);
        QFETCH(bool, accepted);
        Harness h; // a sender, not started
        h.inject(datagram(u"ANNOUNCE"_s, u"receiver"_s));
        QCOMPARE(h.service.devices().size(), 1);
        h.events.clear();
        h.inject(datagram(type, role));
        const bool bye = type == u"BYE";
        // An accepted BYE reports the peer as lost and removes it; an accepted ANNOUNCE reports
        // the known peer as found again.
        const QStringList expected =
            accepted ? QStringList{(bye ? u"lost:"_s : u"found:"_s) + kPeerId} : QStringList();
        QCOMPARE(h.events, expected);
        QCOMPARE(h.service.devices().size(), accepted && bye ? 0 : 1);
    }

    // Each ANNOUNCE triggers onDeviceFound even for a peer already known, while the list keeps one
    // entry per id, updated to the latest name.
    void senderReportsEveryDatagram() {
        Harness h;
        Json device = peerJson();
        for (const char* name : {"First", "Second", "Third"}) {
            device["name"] = name;
            h.inject(datagram(u"ANNOUNCE"_s, u"receiver"_s, device));
        }
        QCOMPARE(h.found.size(), size_t(3));
        QCOMPARE(h.service.devices().size(), 1);
        QCOMPARE(h.service.devices().first().name(), u"Third"_s);
    }

    // With ttlMs present, the expiry is now plus ttlMs clamped between 1 000 and 60 000 ms,
    // whatever "air" says: 500 becomes 1 000, 120 000 becomes 60 000, and even 0 on an expired
    // offer becomes 1 000; without ttlMs the offer's own expiry is used, and an already expired
    // offer is dropped.
    void airGrab_data() {
        QTest::addColumn<QVariant>("ttlMs");        // invalid: no "ttlMs"
        QTest::addColumn<qint64>("airExpiresInMs"); // expiry carried in "air"
        QTest::addColumn<QVariant>("expiresInMs");  // invalid: no callback
        QTest::newRow("ttl 500") << QVariant(500) << qint64(30'000) << QVariant(1'000);
        QTest::newRow("ttl 120000") << QVariant(120'000) << qint64(30'000) << QVariant(60'000);
        QTest::newRow("ttl 20000") << QVariant(20'000) << qint64(30'000) << QVariant(20'000);
        QTest::newRow("ttl 0, offer expired") << QVariant(0) << qint64(-5'000) << QVariant(1'000);
        QTest::newRow("no ttl") << QVariant() << qint64(45'000) << QVariant(45'000);
        QTest::newRow("no ttl, offer expired") << QVariant() << qint64(-5'000) << QVariant();
    }

    void airGrab() {
        QFETCH(QVariant, ttlMs);
        QFETCH(qint64, airExpiresInMs);
        QFETCH(QVariant, expiresInMs);
        const QDateTime now = QDateTime::currentDateTime();
        // Sender and receiver, the latter started, must treat AIR_GRAB alike.
        for (const bool receiver : {false, true}) {
            Harness h;
            // A frozen clock makes now the service's "now" as well, so the expiry can be compared
            // exactly.
            h.service.setClock([now] { return now; });
            if (receiver) {
                QVERIFY(h.start(true));
            }
            Json message = datagram(u"AIR_GRAB"_s, u"sender"_s);
            message["air"] = offerJson(u"tok"_s, now.addMSecs(airExpiresInMs));
            if (ttlMs.isValid()) {
                message["ttlMs"] = ttlMs.toLongLong();
            }
            h.inject(message);
            if (!expiresInMs.isValid()) {
                QCOMPARE(h.events, QStringList());
                continue;
            }
            QCOMPARE(h.events, QStringList{u"grab:tok"_s});
            QCOMPARE(h.grabs.front().expiresAt(), now.addMSecs(expiresInMs.toLongLong()));
            // A grab announces an offer but adds no peer.
            QVERIFY(h.service.devices().isEmpty());
        }
    }

    // An empty or missing token drops the datagram; AIR_CLAIM with a token also reports the
    // claimer as found and records it.
    void airTokens_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariant>("token"); // invalid: no "token"
        QTest::addColumn<QStringList>("events");
        for (const QString& type : {u"AIR_CANCEL"_s, u"AIR_CLAIM"_s}) {
            const QStringList events = type == u"AIR_CANCEL"
                                           ? QStringList{u"cancel:t1"_s}
                                           : QStringList{u"found:peer-id"_s, u"claim:t1@peer-id"_s};
            QTest::addRow("%s t1", qPrintable(type)) << type << QVariant(u"t1"_s) << events;
            QTest::addRow("%s empty", qPrintable(type))
                << type << QVariant(QString()) << QStringList();
            QTest::addRow("%s missing", qPrintable(type)) << type << QVariant() << QStringList();
        }
    }

    void airTokens() {
        QFETCH(QString, type);
        QFETCH(QVariant, token);
        QFETCH(QStringList, events);
        Harness h;
        Json message = datagram(type, u"sender"_s);
        if (token.isValid()) {
            message["token"] = json::utf8(token.toString());
        }
        h.inject(message);
        QCOMPARE(h.events, events);
        // Only the AIR_CLAIM row with a token yields two events, and that is the only case that
        // keeps a peer.
        QCOMPARE(h.service.devices().size(), events.size() > 1 ? 1 : 0);
    }

    // --- Socket self-healing -----------------------------------------------

    void sendFailures_data() {
        // One letter per broadcast: F = no destination accepted a byte,
        // E = every send raised (the socket refused it), S = one destination
        // accepted bytes.
        QTest::addColumn<QString>("outcomes");
        QTest::addColumn<bool>("rebinds");
        // Three failed broadcasts in a row trigger a rebind, a success in between resets the
        // count, and the F and E kinds count alike (see "mixed").
        QTest::newRow("two failures") << u"FF"_s << false;
        QTest::newRow("three failures") << u"FFF"_s << true;
        QTest::newRow("success in between") << u"FFSFF"_s << false;
        QTest::newRow("three after a success") << u"FFSFFF"_s << true;
        QTest::newRow("two raising") << u"EE"_s << false;
        QTest::newRow("three raising") << u"EEE"_s << true;
        QTest::newRow("mixed") << u"FEF"_s << true;
    }

    void sendFailures() {
        QFETCH(QString, outcomes);
        QFETCH(bool, rebinds);
        Harness h;
        QVERIFY(h.start(true));
        // The QPointer goes null once the socket object is deleted, which is how the test sees
        // that the old socket is gone.
        const QPointer<QUdpSocket> first = h.service.socketForTesting();
        QVERIFY(first);
        QChar outcome;
        h.accept = [&outcome, &h](const Sent& entry) -> qint64 {
            if (outcome == u'E') {
                return failingSend(h.service.socketForTesting());
            }
            return outcome == u'S' && entry.to == kDestinations.first() ? 10 : 0;
        };
        for (const QChar letter : outcomes) {
            outcome = letter;
            // Each broadcastAirCancel is one broadcast, so each letter is one outcome.
            QVERIFY(bounded::finishVoid(h.service.broadcastAirCancel(u"t"_s)));
        }
        const qint64 failedAt = h.clock.elapsed();
        // Sends succeed again, so the announce from the healed socket goes through.
        h.accept = {};
        QCOMPARE(h.log.lines().count(kRepeatedFailuresLine), rebinds ? 1 : 0);
        QVERIFY(!h.log.contains(u"Socket error"_s)); // a refused send is no socket error
        if (!rebinds) {
            QCOMPARE(h.service.socketForTesting(), first.data());
            return;
        }
        // The failing socket is dropped at once and the rebind follows later.
        QVERIFY(!h.service.hasSocket());
        QVERIFY(
            QTest::qWaitFor([&h] { return h.log.lines().contains(kHealedLine); }, kHangLimitMs));
        // The heal arrives no sooner than 540 ms after the last failure.
        QVERIFY2(h.clock.elapsed() - failedAt >= 540,
                 QByteArray::number(h.clock.elapsed() - failedAt).constData());
        QVERIFY(h.service.hasSocket());
        QVERIFY(!first); // the old socket is gone
        // After healing, the service announces itself again.
        QVERIFY(!h.broadcastTimes(u"ANNOUNCE"_s, failedAt).isEmpty());
    }

    // A receiver whose replies are refused keeps its socket.
    void refusedRepliesKeepSocket() {
        Harness h;
        QVERIFY(h.start(true));
        const QPointer<QUdpSocket> socket = h.service.socketForTesting();
        h.accept = [&h](const Sent&) {
            return failingSend(h.service.socketForTesting());
        };
        h.sent.clear();
        // From port 40000 a receiver sends two replies at once and one repeat later, as in
        // receiverAnswersDiscover.
        h.inject(datagram(u"DISCOVER"_s, u"sender"_s), kPeerIp, 40000);
        QCOMPARE(h.unicast().size(), 2);
        QVERIFY(QTest::qWaitFor([&h] { return h.unicast().size() >= 3; }, kHangLimitMs));
        QVERIFY(socket);
        // The socket is unchanged, so failed direct replies do not count towards the rebind that
        // failing broadcasts trigger.
        QCOMPARE(h.service.socketForTesting(), socket.data());
        QVERIFY(!h.log.contains(u"Socket error"_s));
    }

    void socketClosedUnderneath() {
        Harness h;
        QVERIFY(h.start(true));
        const QPointer<QUdpSocket> first = h.service.socketForTesting();
        const qint64 closedAt = h.clock.elapsed();
        // Closing the socket from outside stands in for the OS dropping it; the service notices at
        // once, as the log check on the next line shows.
        first->close();
        QVERIFY(h.log.lines().contains(kClosedLine));
        QVERIFY(!h.service.hasSocket());
        QVERIFY(
            QTest::qWaitFor([&h] { return h.log.lines().contains(kHealedLine); }, kHangLimitMs));
        QVERIFY(h.service.hasSocket());
        QVERIFY(!first);
        QVERIFY(!h.broadcastTimes(u"ANNOUNCE"_s, closedAt).isEmpty());
    }

    // --- Stale peers -------------------------------------------------------

    void stalePeers_data() {
        QTest::addColumn<bool>("live");
        QTest::addColumn<int>("silentSeconds");
        QTest::addColumn<bool>("pinged");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("answeredId"); // the id a live peer answers with
        QTest::newRow("dead, 8 s") << false << 8 << false << true << kPeerId;
        QTest::newRow("dead, 9 s") << false << 9 << true << true << kPeerId;
        QTest::newRow("dead, 15 s") << false << 15 << true << true << kPeerId;
        QTest::newRow("dead, 16 s") << false << 16 << true << false << kPeerId;
        QTest::newRow("live, 8 s") << true << 8 << false << true << kPeerId;
        QTest::newRow("live, 9 s") << true << 9 << true << true << kPeerId;
        QTest::newRow("live, 60 s") << true << 60 << true << true << kPeerId;
        // The address now belongs to another device: its record replaces the
        // entry rather than joining it.
        QTest::newRow("live, another id") << true << 9 << true << true << u"other-id"_s;
    }

    void stalePeers() {
        QFETCH(bool, live);
        QFETCH(int, silentSeconds);
        QFETCH(bool, pinged);
        QFETCH(bool, kept);
        QFETCH(QString, answeredId);

        Harness h;
        // A live peer answers pings; a dead one accepts and hangs up at once,
        // which counts the pings it got.
        HttpTransferServer server{0};
        QTcpServer dead;
        int deadPings = 0;
        quint16 port = 0;
        if (live) {
            const NearbyDevice self(answeredId, u"Live Peer"_s, u"127.0.0.1"_s, 0, u"linux"_s);
            port = bounded::finish(server.startServer(self)).value_or(std::nullopt).value_or(0);
        } else {
            QVERIFY(dead.listen(QHostAddress::LocalHost));
            // Each connection is counted and aborted at once, so the ping reaches the server but
            // gets no answer.
            connect(&dead, &QTcpServer::newConnection, &dead, [&dead, &deadPings] {
                while (QTcpSocket* socket = dead.nextPendingConnection()) {
                    ++deadPings;
                    socket->abort();
                    socket->deleteLater();
                }
            });
            port = dead.serverPort();
        }
        QVERIFY(port != 0);

        const QDateTime heardAt = QDateTime::currentDateTime();
        QDateTime now = heardAt;
        h.service.setClock([&now] { return now; });
        h.inject(datagram(u"ANNOUNCE"_s, u"receiver"_s, peerJson(kPeerId, u"127.0.0.1"_s, port)),
                 u"127.0.0.1"_s);
        // Drops the found event from the announce so only the cleanup's events remain.
        h.events.clear();

        now = heardAt.addSecs(silentSeconds);
        // Runs one cleanup pass directly instead of waiting for the 4 s timer.
        QVERIFY(bounded::finishVoid(h.service._cleanupStaleDevices()));
        QTest::qWait(50); // let the dead server count a late connection
        QCOMPARE(h.events, kept ? QStringList() : QStringList{u"lost:"_s + kPeerId});
        QCOMPARE(h.service.devices().size(), kept ? 1 : 0);
        if (!live) {
            QCOMPARE(deadPings, pinged ? 1 : 0);
            if (kept) {
                // A failed ping does not move lastSeen forward.
                QCOMPARE(h.service.devices().first().lastSeen(), heardAt);
            }
            return;
        }
        const NearbyDevice record = h.service.devices().first();
        // A pinged live peer takes its id, name and lastSeen from the answer, while the address
        // and port stay those that were pinged (the answering server describes itself with port
        // 0).
        QCOMPARE(record.id(), pinged ? answeredId : kPeerId);
        QCOMPARE(record.lastSeen(), pinged ? now : heardAt);
        QCOMPARE(record.name(), pinged ? u"Live Peer"_s : u"Peer Box"_s);
        QCOMPARE(record.ip(), u"127.0.0.1"_s);
        QCOMPARE(record.port(), int(port));
        QCOMPARE(record.connectionType(), u"lan"_s);
    }

    // --- Timers, stop, re-aim ------------------------------------------------

    void timerPeriods_data() {
        QTest::addColumn<bool>("receiver");
        QTest::addColumn<bool>("passive");
        QTest::addColumn<bool>("leavePassive");
        QTest::addColumn<int>("announceMs");
        QTest::addColumn<int>("sweepMs"); // 0: no sweep timer
        QTest::newRow("receiver") << true << false << false << 1500 << 0;
        QTest::newRow("active sender") << false << false << false << 1500 << 8000;
        QTest::newRow("passive sender") << false << true << false << 3500 << 20000;
        QTest::newRow("passive sender made active") << false << true << true << 1500 << 8000;
    }

    void timerPeriods() {
        QFETCH(bool, receiver);
        QFETCH(bool, passive);
        QFETCH(bool, leavePassive);
        QFETCH(int, announceMs);
        QFETCH(int, sweepMs);
        Harness h;
        QVERIFY(h.start(receiver, passive));
        if (leavePassive) {
            h.mayBeSweeping = true; // leaving passive mode sweeps at once
            h.service.setPassiveMode(false);
        }
        const DiscoveryService::TimerPeriods periods = h.service.timerPeriods();
        QCOMPARE(periods.announce, std::optional(std::chrono::milliseconds(announceMs)));
        QCOMPARE(periods.cleanup, std::optional(std::chrono::milliseconds(4000)));
        QCOMPARE(periods.sweep,
                 sweepMs == 0 ? std::nullopt : std::optional(std::chrono::milliseconds(sweepMs)));
    }

    void stopSaysGoodbye() {
        Harness h;
        QVERIFY(h.start(true));
        // A known peer is in place so the test can check that stopping reports no loss yet still
        // empties the list.
        h.service.registerManualDevice(NearbyDevice::fromJson(peerJson()));
        h.events.clear();
        h.sent.clear();
        QVERIFY(bounded::finishVoid(h.service.stopDiscovery()));

        QStringList destinations;
        for (const Sent& entry : std::as_const(h.sent)) {
            QCOMPARE(entry.type(), u"BYE"_s);
            QCOMPARE(entry.role(), u"receiver"_s);
            QCOMPARE(entry.port, quint16(53317));
            // Every BYE is written while the socket still exists.
            QVERIFY(entry.socketOpen);
            destinations.append(entry.to);
        }
        // The goodbye goes once to each broadcast destination, in order, with no direct BYE to the
        // known peer.
        QCOMPARE(destinations, kDestinations);
        QVERIFY(!h.service.hasSocket());
        QVERIFY(!h.service.isRunning());
        QVERIFY(h.service.devices().isEmpty());
        QCOMPARE(h.events, QStringList());
        QCOMPARE(h.log.lines().count(kStoppedLine), 1);

        QTest::qWait(1000); // past every pending burst repeat
        QCOMPARE(h.sent.size(), destinations.size());
    }

    void restartAsReceiverKeepsSocket() {
        Harness h;
        // Starts as a passive sender, so the later receiver start switches both role and timers.
        QVERIFY(h.start(false, true));
        h.inject(datagram(u"ANNOUNCE"_s, u"receiver"_s));
        QCOMPARE(h.service.devices().size(), 1);
        const QPointer<QUdpSocket> socket = h.service.socketForTesting();
        QVERIFY(socket);

        const qint64 switchedAt = h.clock.elapsed();
        // Starting again as a receiver keeps the existing socket and the peer list rather than
        // beginning anew.
        QCOMPARE(bounded::finish(h.service.startDiscovery(localDevice(), true, false)),
                 std::optional(true));
        QVERIFY(socket);
        QCOMPARE(h.service.socketForTesting(), socket.data());
        QCOMPARE(h.service.devices().size(), 1);
        const DiscoveryService::TimerPeriods periods = h.service.timerPeriods();
        QCOMPARE(periods.announce, std::optional(1500ms));
        QCOMPARE(periods.cleanup, std::optional(4000ms));
        QCOMPARE(periods.sweep, std::nullopt);
        QCOMPARE(h.broadcastTimes(u"ANNOUNCE"_s, switchedAt).size(), 1); // at once

        // The repeats at 150, 400 and 900 ms, before the first periodic
        // announce (1500 ms, which a coarse timer may bring 5 % forward).
        QTest::qWait(1300);
        QList<qint64> offsets;
        for (const qint64 at : h.broadcastTimes(u"ANNOUNCE"_s, switchedAt)) {
            // Drops the first periodic announce, which is due at 1 500 ms, so only the burst
            // remains.
            if (at - switchedAt < 1400) {
                offsets.append(at - switchedAt);
            }
        }
        QCOMPARE(offsets.size(), 4);
        // The lower bounds are 90 % of 150, 400 and 900 ms, which allows for timers firing early.
        QVERIFY2(
            offsets[1] >= 135 && offsets[2] >= 360 && offsets[3] >= 810,
            qPrintable(QString(u"%1 %2 %3"_s.arg(offsets[1]).arg(offsets[2]).arg(offsets[3]))));
        // The +1 leaves out a DISCOVER sent in the same millisecond just before the switch; after
        // it, none may follow.
        QVERIFY(h.broadcastTimes(u"DISCOVER"_s, switchedAt + 1).isEmpty());
    }

    // --- Subnet sweep --------------------------------------------------------

    void prioritizedOctets_data() {
        QTest::addColumn<int>("own");
        QTest::addColumn<QList<int>>("expected");
        const QList<int> neighboursOf37{38, 36, 39, 35, 40, 34, 41, 33, 42, 32, 43, 31, 44,
                                        30, 45, 29, 46, 28, 47, 27, 48, 26, 49, 25, 50, 24,
                                        51, 23, 52, 22, 53, 21, 54, 20, 55, 19, 56, 18, 57,
                                        17, 58, 16, 59, 15, 60, 14, 61, 13, 62, 12};
        QTest::newRow("37") << 37
                            << neighboursOf37 + range(1, 11) + range(100, 160) + range(63, 99) +
                                   range(161, 254);
        QTest::newRow("1") << 1 << range(2, 40) + range(100, 160) + range(41, 99) + range(161, 254);
        QTest::newRow("254") << 254
                             << range(253, 229) + range(1, 40) + range(100, 160) + range(41, 99) +
                                    range(161, 228);
        QTest::newRow("unknown") << -1
                                 << range(1, 40) + range(100, 160) + range(41, 99) +
                                        range(161, 254);
    }

    void prioritizedOctets() {
        QFETCH(int, own);
        QFETCH(QList<int>, expected);
        const QList<int> octets = DiscoveryService::_buildPrioritizedOctets(own);
        QCOMPARE(octets, expected);
        // Every octet except the own one appears, so 253 values, or 254 when the own octet is
        // unknown (-1).
        QCOMPARE(octets.size(), own == -1 ? 254 : 253);
        QList<int> sorted = octets;
        std::sort(sorted.begin(), sorted.end());
        QList<int> all = range(1, 254);
        all.removeOne(own);
        // Sorting and comparing proves the list has no duplicates and no gaps.
        QCOMPARE(sorted, all);
    }

    // --- What was heard, for the network doctor -------------------------------

    // Every datagram of the protocol from another device counts, whatever its
    // type or role; this device's own and foreign ones do not.
    void heardDatagrams() {
        Harness h;
        // A fixed clock lets the time of the last datagram be compared exactly.
        QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
        h.service.setClock([&now] { return now; });
        QVERIFY(h.start(true));
        QCOMPARE(h.service.heardDatagrams().count, 0);
        QVERIFY(!h.service.heardDatagrams().last.isValid());

        Json own = peerJson(kLocalId);
        h.inject(datagram(u"ANNOUNCE"_s, u"receiver"_s, own));
        // An empty advertised address sent from the local address makes the datagram count as this
        // device's own.
        h.inject(datagram(u"ANNOUNCE"_s, u"receiver"_s, peerJson(u"x"_s, QString())), kLocalIp);
        Json foreign = datagram(u"ANNOUNCE"_s, u"receiver"_s);
        foreign["protocol"] = "kitewave-v2";
        h.inject(foreign);
        h.service._handleIncomingDatagram("not json", QHostAddress(kPeerIp), 53317);
        // Neither own, foreign-protocol nor non-JSON datagrams are counted.
        QCOMPARE(h.service.heardDatagrams().count, 0);

        // DISCOVER counts although a receiver adds no peer for it.
        h.inject(datagram(u"DISCOVER"_s, u"sender"_s));
        // The clock moves between the two datagrams, so last must show the later one.
        now = now.addSecs(3);
        Json other = peerJson(u"other-id"_s, u"10.9.8.30"_s);
        other["name"] = "Other Box";
        h.inject(datagram(u"BYE"_s, u"receiver"_s, other), u"10.9.8.30"_s);
        const DiscoveryService::HeardDatagrams& heard = h.service.heardDatagrams();
        QCOMPARE(heard.count, 2);
        QCOMPARE(heard.last, now);
        QCOMPARE(heard.lastIp, u"10.9.8.30"_s);
        // Address and name come from the most recent datagram, here a BYE.
        QCOMPARE(heard.lastName, u"Other Box"_s);
    }

    // A sweep keeps the hosts that answered; whether each was heard by
    // datagram is judged when asked, by its address or its id.
    void sweepAnswersAndSilence() {
        Harness h;
        QVERIFY(h.start(true)); // a receiver: no sweep of its own gets in the way
        QVERIFY(!h.service.lastSweep().has_value());
        h.inject(datagram(u"ANNOUNCE"_s, u"receiver"_s)); // the peer, from 10.9.8.20
        const NearbyDevice heard(kPeerId, u"Peer Box"_s, kPeerIp, 53318, u"linux"_s);
        const NearbyDevice silent(u"silent-id"_s, u"Quiet Box"_s, u"10.9.8.40"_s, 53318,
                                  u"linux"_s);
        // The run lists the local addresses first: the answers come in from there.
        NetworkInfoService::setInterfaceLister([&h, &heard, &silent] {
            h.service._noteSweepAnswer(heard);
            h.service._noteSweepAnswer(silent);
            h.service._noteSweepAnswer(silent); // answered twice, kept once
            return NetworkInfoService::InterfaceList{};
        });
        const bool finished = bounded::finishVoid(h.service._performSubnetSweep());
        // Restores the plain listing before any check, so a failing check cannot leave this lister
        // in place.
        initTestCase();
        QVERIFY(finished);
        std::optional<DiscoveryService::SweepResult> sweep = h.service.lastSweep();
        QVERIFY(sweep.has_value());
        QCOMPARE(sweep->probed, 0);
        QCOMPARE(sweep->answered.size(), 2);
        // The peer counts as heard because its address matches one heard by datagram.
        QCOMPARE(sweep->answered.at(0).ip, kPeerIp);
        QVERIFY(sweep->answered.at(0).heardByDatagram);
        QCOMPARE(sweep->answered.at(1).name, u"Quiet Box"_s);
        QVERIFY(!sweep->answered.at(1).heardByDatagram);
        // Heard later, from another address but with its id.
        h.inject(datagram(u"ANNOUNCE"_s, u"receiver"_s, peerJson(u"silent-id"_s, u"10.9.8.41"_s)),
                 u"10.9.8.41"_s);
        sweep = h.service.lastSweep();
        QVERIFY(sweep->answered.at(1).heardByDatagram);
    }

    // A trigger during a run is dropped; once the run ends the next one starts.
    // The run lists the local addresses first: the trigger arrives from there.
    void sweepRunsOneAtATime() {
        Harness h;
        QVERIFY(h.start(true)); // a receiver: no sweep of its own gets in the way
        int listings = 0;
        // markDone sets this flag when the nested task completes, so the test can tell the nested
        // sweep ended.
        auto nestedDone = std::make_shared<bool>(false);
        std::optional<QCoro::Task<>> nested;
        NetworkInfoService::setInterfaceLister([&] {
            if (listings++ == 0) {
                // A second sweep started during the first run's listing must return at once
                // without running.
                nested.emplace(bounded::markDone(h.service._performSubnetSweep(), nestedDone));
            }
            return NetworkInfoService::InterfaceList{{u"eth0"_s, {kLocalIp}}};
        });
        const bool finished = bounded::finishVoid(h.service._performSubnetSweep());
        initTestCase(); // the plain listing again
        QVERIFY(finished);
        QVERIFY(nested.has_value());
        // The nested sweep has already ended, having done nothing.
        QVERIFY(*nestedDone);
        // A dropped trigger reports no finished sweep; only the run that did the work does.
        QCOMPARE(h.sweepsFinished, 1);
        // Once the run is over, a new trigger starts a full sweep that reports again.
        QVERIFY(bounded::finishVoid(h.service._performSubnetSweep()));
        QCOMPARE(h.sweepsFinished, 2);
    }
};

KITEWAVE_TEST_MAIN(TestDiscoveryService)

#include "test_discovery_service.moc"
