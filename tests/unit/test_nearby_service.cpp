// NearbyService in one process: its discovery datagrams are captured by the
// transmit seam (nothing is broadcast), the interface listing is fake (eth0
// with 10.9.8.7), its transfer server binds a system-chosen port, and the
// clock seam dates sightings so that the merge and expiry rules can be judged.

#include "services/nearby_service.h"

#include "bounded_wait.h"
#include "models/air_session.h"
#include "models/device.h"
#include "models/transfer.h"
#include "services/http_transfer_client.h"
#include "services/http_transfer_server.h"
#include "services/network_info_service.h"
#include "test_env.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QTimeZone>

#include <chrono>
#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The only address the fake interface listing reports, so local records are expected to carry it.
const QString kLocalIp = u"10.9.8.7"_s;
// Fixed starting time of the harness clock; records merged at this time have lastSeen equal to it.
const QDateTime kNow = QDateTime(QDate(2026, 3, 1), QTime(12, 0, 0), QTimeZone::utc());

// A record in a data table; `ageSeconds` dates a stored record before now.
struct Rec {
    QString id;
    QString name = u"Peer"_s;
    QString ip = u"10.9.8.20"_s;
    int port = 53318;
    QString type = u"linux"_s;
    QString conn = u"lan"_s;
    // An absent optional and an empty string are different cases in the rows, e.g. empty
    // credentials that still keep the stored ones.
    std::optional<QString> ssid{};
    std::optional<QString> pass{};
    int ageSeconds = 0;

    // Builds the record with the default service id and the remaining optional arguments empty.
    NearbyDevice device() const {
        return NearbyDevice(id, name, ip, port, type, NearbyDevice::kDefaultServiceId, {}, conn,
                            std::nullopt, ssid, pass);
    }
};

} // namespace

// Registers Rec with the meta-type system so that Rec and QList<Rec> can be data table columns;
// the macro has to sit at global scope, outside the namespace blocks.
Q_DECLARE_METATYPE(Rec)

namespace {

// A service that broadcasts nothing and records its callbacks.
class Harness {
public:
    // The port goes to the service as its transfer port; the default 0 leaves the choice to the
    // system.
    explicit Harness(quint16 port = 0)
        : service(port) {
        // Replaces the socket send: each payload is recorded, and its full size is reported back
        // as sent.
        service.discovery().setTransmit(
            [this](const QByteArray& payload, const QHostAddress&, quint16) -> qint64 {
                datagrams.append(payload);
                return payload.size();
            });
        // The service dates sightings with this clock, so tests move time by assigning now.
        service.setClock([this] { return now; });
        // Every callback appends a short tag such as "found:id" to events, keeping the order of
        // all callbacks in one list.
        service.onDeviceFound = [this](const NearbyDevice& device) {
            found.append(device);
            events.append(u"found:"_s + device.id());
        };
        service.onDeviceLost = [this](const QString& id) {
            events.append(u"lost:"_s + id);
        };
        service.onConnectionRequest = [this](const QString& id, const QString& name) {
            events.append(u"request:"_s + id + u'/' + name);
        };
        service.onConnectionResult = [this](const QString& id, bool ok) {
            events.append(u"result:"_s + id + u'=' + (ok ? u"true"_s : u"false"_s));
        };
    }

    // Stops every service before the members go away.
    ~Harness() { bounded::finishVoid(service.stopAll(true)); }

    // Merges `rec` as sighted `rec.ageSeconds` before now.
    void sight(const Rec& rec) {
        const QDateTime saved = now;
        now = now.addSecs(-rec.ageSeconds);
        service._mergeDiscoveredDevice(rec.device());
        now = saved;
    }

    // Data rows are built before any service exists, so "<local>" stands in for the random local
    // id, e.g. "ble-<local>" becomes "ble-" followed by the eight hex digits.
    QString resolve(QString id) const { return id.replace(u"<local>"_s, service.localId()); }

    // Declared before service, so the clock has a value as soon as the service is built.
    QDateTime now = kNow;
    NearbyService service;
    QList<QByteArray> datagrams;
    QList<NearbyDevice> found;
    QStringList events;
};

// A peer's transfer server on 127.0.0.1 with a system-chosen port.
class PeerServer {
public:
    // The port stays empty when no port comes back from starting, which the tests check before
    // using it.
    PeerServer() { port = bounded::finish(server.startServer(record())).value_or(std::nullopt); }
    ~PeerServer() { bounded::finishVoid(server.stopServer()); }
    // The identity the server answers with; requestConnectionAnswered expects it to replace the
    // stored name and type.
    NearbyDevice record() const {
        return NearbyDevice(u"peer1234"_s, u"Peer Laptop"_s, u"127.0.0.1"_s, port.value_or(0),
                            u"windows"_s);
    }

    HttpTransferServer server{0};
    std::optional<quint16> port;
};

} // namespace

class TestNearbyService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The fake listing applies to the whole run; slots that swap it put this one back.
    void initTestCase() {
        NetworkInfoService::setInterfaceLister([] {
            return NetworkInfoService::InterfaceList{{u"eth0"_s, {kLocalIp}}};
        });
    }

    // An empty lister restores the default interface lookup.
    void cleanupTestCase() { NetworkInfoService::setInterfaceLister({}); }

    // --- Identity ----------------------------------------------------------

    void identityIsEightLowercaseHexDigits() {
        const QRegularExpression format(u"^[0-9a-f]{8}$"_s);
        // Each service draws its own id when it is constructed; before any start it is idle, knows
        // no devices and has no local record.
        NearbyService first(0);
        NearbyService second(0);
        QVERIFY2(format.match(first.localId()).hasMatch(), qPrintable(first.localId()));
        QVERIFY2(format.match(second.localId()).hasMatch(), qPrintable(second.localId()));
        QVERIFY(first.localId() != second.localId());
        QVERIFY(!first.isAdvertising() && !first.isWarmDiscovery() && !first.isActiveDiscovery());
        QVERIFY(first.devices().isEmpty());
        QVERIFY(!first.localDevice());
    }

    void localRecord() {
        Harness h;
        // The local record takes the given name, the listed address, default port 53318, type
        // linux, a LAN link and the default service id.
        const auto local = bounded::finish(h.service._ensureLocalDevice(u"My Box"_s));
        QVERIFY(local);
        QCOMPARE(local->id(), h.service.localId());
        QCOMPARE(local->name(), u"My Box"_s);
        QCOMPARE(local->ip(), kLocalIp);
        QCOMPARE(local->port(), 53318);
        QCOMPARE(local->deviceType(), u"linux"_s);
        QCOMPARE(local->connectionType(), u"lan"_s);
        QCOMPARE(local->serviceId(), u"com.quartzhollow.kitewave"_s);
        QVERIFY(h.service.localDevice());
        QCOMPARE(h.service.localDevice()->ip(), kLocalIp);
    }

    void localRecordWithoutAddress() {
        // With no interfaces, the address falls back to 0.0.0.0.
        NetworkInfoService::setInterfaceLister([] { return NetworkInfoService::InterfaceList{}; });
        Harness h;
        const auto local = bounded::finish(h.service._ensureLocalDevice(u"My Box"_s));
        // The lister is restored before the checks, so a failure here cannot leave later slots
        // without an address.
        NetworkInfoService::setInterfaceLister([] {
            return NetworkInfoService::InterfaceList{{u"eth0"_s, {kLocalIp}}};
        });
        QVERIFY(local);
        QCOMPARE(local->ip(), u"0.0.0.0"_s);
    }

    // --- Hex prefix --------------------------------------------------------

    void hexPrefix_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("upper with dash") << u"3F2A-9C1B"_s << u"3f2a9c1b0000"_s;
        QTest::newRow("ble") << u"ble-3f2a9c1b"_s << u"3f2a9c1b0000"_s;
        QTest::newRow("ble full") << u"ble-3f2a9c1b0000"_s << u"3f2a9c1b0000"_s;
        QTest::newRow("long cut") << u"0123456789abcdef"_s << u"0123456789ab"_s;
        QTest::newRow("uuid") << u"12345678-9abc-def0-1234"_s << u"123456789abc"_s;
        // p, r, x, y and z are dropped, leaving "ee1", which is padded to twelve characters.
        QTest::newRow("non hex dropped") << u"peer-xyz-1"_s << u"ee1000000000"_s;
        QTest::newRow("nothing hex") << u"ble-zzz"_s << QString();
        // "ble-" alone gives empty rather than "be", which shows that the prefix is stripped
        // before filtering.
        QTest::newRow("only ble") << u"ble-"_s << QString();
    }

    void hexPrefix() {
        QFETCH(QString, id);
        QFETCH(QString, prefix);
        QCOMPARE(NearbyService::_hexPrefix12(id), prefix);
    }

    // --- Merge -------------------------------------------------------------

    void merge_data() {
        QTest::addColumn<QList<Rec>>("stored");
        QTest::addColumn<Rec>("incoming");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<Rec>("expected"); // checked under expected.id
        QTest::addColumn<QStringList>("events");

        // The hotspot record shares the LAN peer's id but has a direct link, a different port and
        // type, and credentials.
        const Rec lanPeer{.id = u"3f2a9c1b"_s, .name = u"Alice"_s};
        const Rec hotspotPeer{.id = u"3f2a9c1b"_s,
                              .name = u"Alice Phone"_s,
                              .ip = u"192.168.49.1"_s,
                              .port = 53320,
                              .type = u"android"_s,
                              .conn = u"hotspot"_s,
                              .ssid = u"DIRECT-ab"_s,
                              .pass = u"secret12"_s};

        QTest::newRow("new lan peer") << QList<Rec>{} << lanPeer << QStringList{u"3f2a9c1b"_s}
                                      << lanPeer << QStringList{u"found:3f2a9c1b"_s};
        // Neither an empty id nor the local id gives a record or an event.
        QTest::newRow("empty id ignored")
            << QList<Rec>{} << Rec{.id = QString()} << QStringList{} << Rec{} << QStringList{};
        QTest::newRow("local id ignored")
            << QList<Rec>{} << Rec{.id = u"<local>"_s} << QStringList{} << Rec{} << QStringList{};
        // A BLE id whose hex prefix is the local id also counts as this device.
        QTest::newRow("ble with local prefix ignored")
            << QList<Rec>{} << Rec{.id = u"ble-<local>"_s, .conn = u"ble"_s} << QStringList{}
            << Rec{} << QStringList{};

        // A LAN sighting whose prefix matches a stored BLE entry replaces it: the BLE id is
        // reported lost, the LAN id found, and the placeholder name "Unknown" and type "unknown"
        // are filled in from the BLE entry.
        QTest::newRow("ble then lan with Unknown name")
            << QList<Rec>{{.id = u"ble-3f2a9c1b0000"_s,
                           .name = u"Pixel"_s,
                           .ip = QString(),
                           .type = u"android"_s,
                           .conn = u"ble"_s}}
            << Rec{.id = u"3f2a9c1b"_s, .name = u"Unknown"_s, .type = u"unknown"_s}
            << QStringList{u"3f2a9c1b"_s}
            << Rec{.id = u"3f2a9c1b"_s, .name = u"Pixel"_s, .type = u"android"_s}
            << QStringList{u"found:ble-3f2a9c1b0000"_s, u"lost:ble-3f2a9c1b0000"_s,
                           u"found:3f2a9c1b"_s};
        // The default device name is also treated as a placeholder and gives way to the BLE name.
        QTest::newRow("ble then lan with default name")
            << QList<Rec>{{.id = u"ble-3f2a9c1b0000"_s,
                           .name = u"Pixel"_s,
                           .ip = QString(),
                           .conn = u"ble"_s}}
            << Rec{.id = u"3f2a9c1b"_s, .name = u"Kitewave Device"_s} << QStringList{u"3f2a9c1b"_s}
            << Rec{.id = u"3f2a9c1b"_s, .name = u"Pixel"_s}
            << QStringList{u"found:ble-3f2a9c1b0000"_s, u"lost:ble-3f2a9c1b0000"_s,
                           u"found:3f2a9c1b"_s};
        // A real LAN name wins over the BLE one.
        QTest::newRow("ble then lan with real name")
            << QList<Rec>{{.id = u"ble-3f2a9c1b0000"_s,
                           .name = u"Pixel"_s,
                           .ip = QString(),
                           .conn = u"ble"_s}}
            << Rec{.id = u"3f2a9c1b"_s, .name = u"Bob"_s} << QStringList{u"3f2a9c1b"_s}
            << Rec{.id = u"3f2a9c1b"_s, .name = u"Bob"_s}
            << QStringList{u"found:ble-3f2a9c1b0000"_s, u"lost:ble-3f2a9c1b0000"_s,
                           u"found:3f2a9c1b"_s};

        // "ble-3f2a9c1b" and "3F2A-9C1B" both give the prefix 3f2a9c1b0000, so the BLE sighting
        // updates that entry under its own key: the name and the 5 s old LAN address stay, and
        // only the ssid is added.
        QTest::newRow("ble sighting updates the lan entry")
            << QList<Rec>{{.id = u"other-1"_s},
                          {.id = u"3F2A-9C1B"_s, .name = u"Alice"_s, .ageSeconds = 5}}
            << Rec{.id = u"ble-3f2a9c1b"_s,
                   .name = u"Unknown"_s,
                   .ip = u"192.168.49.1"_s,
                   .conn = u"wifi_direct"_s,
                   .ssid = u"DIRECT-x"_s}
            << QStringList{u"other-1"_s, u"3F2A-9C1B"_s}
            << Rec{.id = u"3F2A-9C1B"_s, .name = u"Alice"_s, .ssid = u"DIRECT-x"_s}
            << QStringList{u"found:other-1"_s, u"found:3F2A-9C1B"_s, u"found:3F2A-9C1B"_s};

        // A LAN entry younger than 12 s keeps its address, port, type and link, but takes the
        // incoming name and credentials.
        QTest::newRow("direct sighting of a 5 s old lan peer keeps its address")
            << QList<Rec>{{.id = u"3f2a9c1b"_s, .name = u"Alice"_s, .ageSeconds = 5}} << hotspotPeer
            << QStringList{u"3f2a9c1b"_s}
            << Rec{.id = u"3f2a9c1b"_s,
                   .name = u"Alice Phone"_s,
                   .ssid = u"DIRECT-ab"_s,
                   .pass = u"secret12"_s}
            << QStringList{u"found:3f2a9c1b"_s, u"found:3f2a9c1b"_s};
        // From 12 s on, as the next row pins exactly, the whole direct record replaces the stored
        // one.
        QTest::newRow("direct sighting of a 15 s old lan peer takes the direct link")
            << QList<Rec>{{.id = u"3f2a9c1b"_s, .name = u"Alice"_s, .ageSeconds = 15}}
            << hotspotPeer << QStringList{u"3f2a9c1b"_s} << hotspotPeer
            << QStringList{u"found:3f2a9c1b"_s, u"found:3f2a9c1b"_s};
        QTest::newRow("direct sighting at exactly 12 s takes the direct link")
            << QList<Rec>{{.id = u"3f2a9c1b"_s, .ageSeconds = 12}} << hotspotPeer
            << QStringList{u"3f2a9c1b"_s} << hotspotPeer
            << QStringList{u"found:3f2a9c1b"_s, u"found:3f2a9c1b"_s};
        // Takes the direct address and link but keeps the stored name and type in place of the
        // default name and "unknown".
        QTest::newRow("direct sighting with default name keeps the stored one")
            << QList<Rec>{{.id = u"3f2a9c1b"_s, .name = u"Alice"_s, .ageSeconds = 20}}
            << Rec{.id = u"3f2a9c1b"_s,
                   .name = u"Kitewave Device"_s,
                   .ip = u"192.168.49.1"_s,
                   .type = u"unknown"_s,
                   .conn = u"wifi_direct"_s}
            << QStringList{u"3f2a9c1b"_s}
            << Rec{.id = u"3f2a9c1b"_s,
                   .name = u"Alice"_s,
                   .ip = u"192.168.49.1"_s,
                   .conn = u"wifi_direct"_s}
            << QStringList{u"found:3f2a9c1b"_s, u"found:3f2a9c1b"_s};

        // A new LAN address and port are taken, while type "unknown" does not overwrite a known
        // type.
        QTest::newRow("lan sighting with unknown type keeps the stored type")
            << QList<Rec>{{.id = u"peer-a1"_s, .type = u"windows"_s}}
            << Rec{.id = u"peer-a1"_s, .ip = u"10.9.8.21"_s, .port = 53400, .type = u"unknown"_s}
            << QStringList{u"peer-a1"_s}
            << Rec{.id = u"peer-a1"_s, .ip = u"10.9.8.21"_s, .port = 53400, .type = u"windows"_s}
            << QStringList{u"found:peer-a1"_s, u"found:peer-a1"_s};
        // Empty-string credentials do not erase stored ones.
        QTest::newRow("lan sighting keeps stored credentials when its own are empty")
            << QList<Rec>{{.id = u"peer-a1"_s, .ssid = u"DIRECT-q"_s, .pass = u"pw123456"_s}}
            << Rec{.id = u"peer-a1"_s, .ssid = QString(), .pass = QString()}
            << QStringList{u"peer-a1"_s}
            << Rec{.id = u"peer-a1"_s, .ssid = u"DIRECT-q"_s, .pass = u"pw123456"_s}
            << QStringList{u"found:peer-a1"_s, u"found:peer-a1"_s};
        // The default name replaces the "Unknown" placeholder.
        QTest::newRow("lan sighting, Unknown over Unknown")
            << QList<Rec>{{.id = u"peer-a1"_s, .name = u"Unknown"_s}}
            << Rec{.id = u"peer-a1"_s, .name = u"Kitewave Device"_s} << QStringList{u"peer-a1"_s}
            << Rec{.id = u"peer-a1"_s, .name = u"Kitewave Device"_s}
            << QStringList{u"found:peer-a1"_s, u"found:peer-a1"_s};
        QTest::newRow("lan without address replaces whole")
            << QList<Rec>{{.id = u"peer-a1"_s,
                           .name = u"Alice"_s,
                           .ssid = u"DIRECT-q"_s,
                           .pass = u"pw123456"_s}}
            << Rec{.id = u"peer-a1"_s,
                   .name = u"Unknown"_s,
                   .ip = u"0.0.0.0"_s,
                   .type = u"unknown"_s}
            << QStringList{u"peer-a1"_s}
            << Rec{.id = u"peer-a1"_s,
                   .name = u"Unknown"_s,
                   .ip = u"0.0.0.0"_s,
                   .type = u"unknown"_s}
            << QStringList{u"found:peer-a1"_s, u"found:peer-a1"_s};
        // Updating an entry keeps its position in deviceIds.
        QTest::newRow("replacement keeps insertion order")
            << QList<Rec>{{.id = u"peer-a1"_s}, {.id = u"peer-b2"_s}}
            << Rec{.id = u"peer-a1"_s, .name = u"Renamed"_s}
            << QStringList{u"peer-a1"_s, u"peer-b2"_s}
            << Rec{.id = u"peer-a1"_s, .name = u"Renamed"_s}
            << QStringList{u"found:peer-a1"_s, u"found:peer-b2"_s, u"found:peer-a1"_s};
    }

    void merge() {
        QFETCH(QList<Rec>, stored);
        QFETCH(Rec, incoming);
        QFETCH(QStringList, keys);
        QFETCH(Rec, expected);
        QFETCH(QStringList, events);

        Harness h;
        for (const Rec& rec : stored) {
            h.sight(rec);
        }
        // Fills in the placeholder now that the service's id is known.
        incoming.id = h.resolve(incoming.id);
        h.service._mergeDiscoveredDevice(incoming.device());

        QCOMPARE(h.service.deviceIds(), keys);
        QCOMPARE(h.events, events);
        // Rows that expect no record stop after the id and event checks.
        if (keys.isEmpty()) {
            return;
        }
        const auto record = h.service.getDevice(expected.id);
        QVERIFY(record);
        QCOMPARE(record->id(), expected.id);
        QCOMPARE(record->name(), expected.name);
        QCOMPARE(record->ip(), expected.ip);
        QCOMPARE(record->port(), expected.port);
        QCOMPARE(record->deviceType(), expected.type);
        QCOMPARE(record->connectionType(), expected.conn);
        QCOMPARE(record->p2pSsid(), expected.ssid);
        QCOMPARE(record->p2pPassphrase(), expected.pass);
        // Every checked record has just been merged at kNow, so a stored age never survives into
        // the result.
        QCOMPARE(record->lastSeen(), kNow);
        // The last found callback carries the record under the expected key.
        QCOMPARE(h.found.last().id(), expected.id);
    }

    // --- Loss and expiry ---------------------------------------------------

    void loss_data() {
        QTest::addColumn<Rec>("stored");
        QTest::addColumn<QString>("lostId");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("events");

        const Rec withCredentials{.id = u"peer-a1"_s, .ssid = u"DIRECT-q"_s, .pass = u"pw123456"_s};
        Rec recent = withCredentials;
        recent.ageSeconds = 10;
        Rec old = withCredentials;
        old.ageSeconds = 30;
        // Losing an unknown id changes nothing and reports nothing.
        QTest::newRow("unknown id")
            << recent << u"peer-zz"_s << QStringList{u"peer-a1"_s} << QStringList{};
        // A recently seen peer with both ssid and passphrase is kept as a direct-link entry and
        // reported found again.
        QTest::newRow("credentials, seen 10 s ago: stays as direct link")
            << recent << u"peer-a1"_s << QStringList{u"peer-a1"_s}
            << QStringList{u"found:peer-a1"_s};
        // The same peer seen 30 s ago is removed.
        QTest::newRow("credentials, seen 30 s ago: removed")
            << old << u"peer-a1"_s << QStringList{} << QStringList{u"lost:peer-a1"_s};
        // Without credentials, a loss removes even a 1 s old entry.
        QTest::newRow("no credentials: removed")
            << Rec{.id = u"peer-a1"_s, .ageSeconds = 1} << u"peer-a1"_s << QStringList{}
            << QStringList{u"lost:peer-a1"_s};
        // An ssid without a passphrase does not count as credentials.
        QTest::newRow("ssid without passphrase: removed")
            << Rec{.id = u"peer-a1"_s, .ssid = u"DIRECT-q"_s, .ageSeconds = 1} << u"peer-a1"_s
            << QStringList{} << QStringList{u"lost:peer-a1"_s};
    }

    void loss() {
        QFETCH(Rec, stored);
        QFETCH(QString, lostId);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, events);

        Harness h;
        h.sight(stored);
        // Only the effects of the loss are compared.
        h.events.clear();
        // Through the wiring of discovery's lost callback.
        h.service.discovery().onDeviceLost(lostId);
        QCOMPARE(h.service.deviceIds(), keys);
        QCOMPARE(h.events, events);
        // Only the kept row has a record left to inspect.
        if (events == QStringList{u"found:peer-a1"_s}) {
            const auto record = h.service.getDevice(u"peer-a1"_s);
            QVERIFY(record);
            // The kept entry loses its address and becomes a wifi_direct link, keeping its old
            // lastSeen.
            QCOMPARE(record->ip(), QString());
            QCOMPARE(record->connectionType(), u"wifi_direct"_s);
            QCOMPARE(record->lastSeen(), kNow.addSecs(-stored.ageSeconds));
        }
    }

    void lostDirectPeerExpiresWhenStale() {
        Harness h;
        // First makes the 10 s old entry a kept direct link through a loss.
        h.sight(
            {.id = u"peer-a1"_s, .ssid = u"DIRECT-q"_s, .pass = u"pw123456"_s, .ageSeconds = 10});
        h.service.discovery().onDeviceLost(u"peer-a1"_s);
        h.events.clear();

        // Moves the clock past kNow; the age limit of a kept direct link lies between 35 and 36 s.
        h.now = kNow.addSecs(25); // 35 s old: not yet
        QVERIFY(bounded::finishVoid(h.service._p2pCleanupTick()));
        QCOMPARE(h.service.deviceIds(), QStringList{u"peer-a1"_s});
        QVERIFY(h.events.isEmpty());

        h.now = kNow.addSecs(26); // 36 s old, no ip to ping
        QVERIFY(bounded::finishVoid(h.service._p2pCleanupTick()));
        QVERIFY(h.service.deviceIds().isEmpty());
        QCOMPARE(h.events, QStringList{u"lost:peer-a1"_s});
    }

    // Only direct links (hotspot, wifi_direct) that are past the age limit are checked; a peer
    // that answers has its lastSeen refreshed, and one that does not is removed.
    void expiryPingsStaleDirectPeers() {
        PeerServer peer;
        QVERIFY(peer.port);
        Harness h;
        h.sight({.id = u"alive-1"_s,
                 .ip = u"127.0.0.1"_s,
                 .port = *peer.port,
                 .conn = u"hotspot"_s,
                 .ageSeconds = 40});
        // Points at a port the test expects nothing to answer on, so this entry has to be dropped.
        h.sight({.id = u"dead-22"_s,
                 .ip = u"127.0.0.1"_s,
                 .port = closedLoopbackPort(),
                 .conn = u"wifi_direct"_s,
                 .ageSeconds = 40});
        // A LAN entry is left alone by the tick, however old it is.
        h.sight({.id = u"lan-333"_s, .ageSeconds = 100});
        // At 35 s a direct link is still within the limit, so it is kept.
        h.sight({.id = u"fresh-4"_s, .conn = u"wifi_direct"_s, .ageSeconds = 35});
        h.events.clear();

        QVERIFY(bounded::finishVoid(h.service._p2pCleanupTick()));
        // Survivors keep their insertion order.
        QCOMPARE(h.service.deviceIds(), (QStringList{u"alive-1"_s, u"lan-333"_s, u"fresh-4"_s}));
        QCOMPARE(h.events, QStringList{u"lost:dead-22"_s});
        const auto alive = h.service.getDevice(u"alive-1"_s);
        QVERIFY(alive);
        QCOMPARE(alive->lastSeen(), kNow);
        QCOMPARE(alive->name(), u"Peer"_s); // nothing of the answer is taken
        QCOMPARE(alive->connectionType(), u"hotspot"_s);
    }

    // The cleanup timer runs only in the two sender modes, warm and active discovery; pausing and
    // advertising both stop it.
    void cleanupTimerFollowsSenderModes() {
        Harness h;
        QVERIFY(!h.service.isP2pCleanupTimerActive());
        QCOMPARE(bounded::finish(h.service.startWarmDiscovery(u"Box"_s)), true);
        QVERIFY(h.service.isP2pCleanupTimerActive());
        bounded::finishVoid(h.service.pauseWarmDiscovery());
        QVERIFY(!h.service.isP2pCleanupTimerActive());
        QCOMPARE(bounded::finish(h.service.promoteToActiveDiscovery(u"Box"_s)), true);
        QVERIFY(h.service.isP2pCleanupTimerActive());
        QCOMPARE(bounded::finish(h.service.startAdvertising(u"Box"_s)), true);
        QVERIFY(!h.service.isP2pCleanupTimerActive());
    }

    // --- Lookup ------------------------------------------------------------

    void getDevice() {
        Harness h;
        h.sight({.id = u"zz-no-hex"_s});
        h.sight({.id = u"3f2a9c1b"_s, .name = u"First"_s});
        h.sight({.id = u"3F2A-9C1B-0000"_s, .name = u"Second"_s});

        QCOMPARE(h.service.getDevice(u"3F2A-9C1B-0000"_s)->name(), u"Second"_s);
        // The prefix 3f2a9c1b0000 matches both stored entries; "First" was inserted earlier.
        QCOMPARE(h.service.getDevice(u"ble-3f2a9c1b"_s)->name(), u"First"_s);
        QCOMPARE(h.service.getDevice(u"3f2a9c1b0000"_s)->name(), u"First"_s);
        // Reached by exact id.
        QVERIFY(h.service.getDevice(u"zz-no-hex"_s));
        // "qq-zz" has no hex digits; the empty prefix matches nothing.
        QVERIFY(!h.service.getDevice(u"qq-zz"_s));
        // Pure hex with no stored match, and the empty id, both give nothing.
        QVERIFY(!h.service.getDevice(u"77777777"_s));
        QVERIFY(!h.service.getDevice(QString()));
    }

    void addManualDevice() {
        Harness h;
        // A manually added device is stamped with the clock and reported like a sighting.
        h.service.addManualDevice(
            NearbyDevice(u"manual-1"_s, u"Typed"_s, u"10.9.8.50"_s, 53318, u"unknown"_s));
        QCOMPARE(h.service.deviceIds(), QStringList{u"manual-1"_s});
        QCOMPARE(h.events, QStringList{u"found:manual-1"_s});
        QCOMPARE(h.service.getDevice(u"manual-1"_s)->lastSeen(), kNow);
        QCOMPARE(h.service.getDevice(u"manual-1"_s)->name(), u"Typed"_s);
    }

    // --- Wiring ------------------------------------------------------------

    void discoveryWiring() {
        Harness h;
        QList<QString> air;
        h.service.onAirGrab = [&](const AirGrabSession& offer) {
            air.append(u"grab:"_s + offer.token());
        };
        h.service.onAirCancel = [&](const QString& token) {
            air.append(u"cancel:"_s + token);
        };
        h.service.onAirClaim = [&](const QString& token, const NearbyDevice& claimer) {
            air.append(u"claim:"_s + token + u'/' + claimer.id());
        };
        const NearbyDevice self(h.service.localId(), u"Me"_s, kLocalIp, 53318, u"linux"_s);
        const NearbyDevice other(u"peer-b2"_s, u"Other"_s, u"10.9.8.30"_s, 53318, u"linux"_s);
        // Sessions expire 30 s after the real current time, so they are still valid during the
        // test.
        const QDateTime expires = QDateTime::currentDateTime().addSecs(30);

        // Everything that discovery reports about this device, even an air grab offered by it or
        // claimed by it, is dropped.
        h.service.discovery().onDeviceFound(self);
        h.service.discovery().onAirGrab(AirGrabSession(u"tok1"_s, self, 1, u"a"_s, 1, expires));
        h.service.discovery().onAirClaim(u"tok2"_s, self);
        QVERIFY(h.service.devices().isEmpty());
        QVERIFY(air.isEmpty());

        // A grab from another peer adds its sender as a device; cancels pass only the token.
        h.service.discovery().onAirGrab(AirGrabSession(u"tok3"_s, other, 2, u"b"_s, 9, expires));
        h.service.discovery().onAirCancel(u"tok3"_s);
        // Claims coming through the transfer server are forwarded too, and the claimer is added as
        // a device.
        h.service.server().onAirClaim(
            u"tok4"_s, NearbyDevice(u"peer-c3"_s, u"Third"_s, u"10.9.8.31"_s, 53318));
        QCOMPARE(h.service.deviceIds(), (QStringList{u"peer-b2"_s, u"peer-c3"_s}));
        QCOMPARE(air, (QStringList{u"grab:tok3"_s, u"cancel:tok3"_s, u"claim:tok4/peer-c3"_s}));
        QCOMPARE(h.events, (QStringList{u"found:peer-b2"_s, u"found:peer-c3"_s}));

        // Unset callbacks are skipped.
        h.service.onAirGrab = nullptr;
        h.service.discovery().onAirGrab(AirGrabSession(u"tok5"_s, other, 2, u"b"_s, 9, expires));
        QCOMPARE(air.size(), 3);
    }

    // Server upload callbacks reach the service callbacks under the file id; the session id and
    // the speed are not passed on.
    void serverWiring() {
        Harness h;
        QStringList seen;
        h.service.onTransferProgress = [&](const QString& id, qint64 bytes, qint64 total, double) {
            seen.append(u"progress:%1:%2/%3"_s.arg(id).arg(bytes).arg(total));
        };
        h.service.onTransferCompleted = [&](const QString& id, const std::optional<QString>& path) {
            seen.append(u"done:"_s + id + u':' + path.value_or(u"-"_s));
        };
        h.service.onTransferFailed = [&](const QString& id, const QString& error) {
            seen.append(u"failed:"_s + id + u':' + error);
        };
        h.service.onTransferCancelled = [&](const QString& id) {
            seen.append(u"cancelled:"_s + id);
        };
        h.service.onPortalEvent = [&](const Json& message) {
            seen.append(u"portal:"_s + QString::fromStdString(message.dump()));
        };
        // Before the service callback is set, the server finds no active air grab.
        QVERIFY(!h.service.server().activeAirGrab());
        const AirGrabSession offer(u"tokA"_s,
                                   NearbyDevice(h.service.localId(), u"Me"_s, kLocalIp, 53318), 1,
                                   u"x"_s, 3, QDateTime::currentDateTime().addSecs(30));
        // The server's query goes through this callback.
        h.service.activeAirGrab = [&]() -> std::optional<AirGrabSession> {
            return offer;
        };

        h.service.server().onUploadProgress(u"s"_s, u"f1"_s, 5, 10, 1.0);
        h.service.server().onUploadComplete(u"s"_s, u"f1"_s, u"/tmp/x"_s);
        h.service.server().onUploadError(u"s"_s, u"f2"_s, u"boom"_s);
        h.service.server().onUploadCancelled(u"s"_s, u"f3"_s);
        Json message = Json::object();
        message["type"] = "move";
        h.service.server().onPortalEvent(message);
        // Portal messages are passed on as JSON and print in compact form.
        QCOMPARE(seen, (QStringList{u"progress:f1:5/10"_s, u"done:f1:/tmp/x"_s, u"failed:f2:boom"_s,
                                    u"cancelled:f3"_s, u"portal:{\"type\":\"move\"}"_s}));
        QCOMPARE(h.service.server().activeAirGrab()->token(), u"tokA"_s);
    }

    // A real HTTP client on loopback sends transfer requests to the advertising service.
    void incomingBatchIsAcceptedAndStored() {
        LogCapture log;
        Harness h;
        QCOMPARE(bounded::finish(h.service.startAdvertising(u"Receiver"_s)), true);
        const auto port = h.service.server().port();
        QVERIFY(port);
        QList<QString> batches;
        h.service.onIncomingBatch = [&](const QString& session, const NearbyDevice& sender,
                                        const QList<FileTransfer>& files) {
            batches.append(session + u':' + sender.id() + u':' + QString::number(files.size()));
        };
        const NearbyDevice sender(u"sender01"_s, u"Sender Box"_s, u"127.0.0.1"_s, 53318,
                                  u"windows"_s);
        // The target is this service's own id at the port its server chose.
        const NearbyDevice target(h.service.localId(), u"Receiver"_s, u"127.0.0.1"_s, *port);
        const QList<FileTransfer> files{
            FileTransfer(u"1_0"_s, u"a.txt"_s, 3, TransferStatus::pending, false),
            FileTransfer(u"1_1"_s, u"b.txt"_s, 4, TransferStatus::pending, false)};
        HttpTransferClient client;
        // The request is answered only after the batch callback has run, so the checks below need
        // no waiting.
        QCOMPARE(bounded::finish(client.prepareTransfer(files, sender, u"sess_1"_s, target))->ok,
                 true);
        QCOMPARE(batches, QStringList{u"sess_1:sender01:2"_s});
        QCOMPARE(h.service.deviceIds(), QStringList{u"sender01"_s});
        // The sender becomes a device and is logged as a connection request answered true.
        QCOMPARE(h.events,
                 (QStringList{u"request:sender01/Sender Box"_s, u"result:sender01=true"_s}));
        QVERIFY(
            log.contains(u"[NearbyService] Incoming transfer request from Sender Box (2 files)"_s));

        // Without a batch callback, one incoming-transfer call per file, in order.
        h.service.onIncomingBatch = nullptr;
        QStringList perFile;
        h.service.onIncomingTransfer = [&](const NearbyDevice& from, const FileTransfer& file) {
            perFile.append(from.id() + u':' + file.id());
        };
        // A new session on the same running server, this time handled file by file.
        QCOMPARE(bounded::finish(client.prepareTransfer(files, sender, u"sess_2"_s, target))->ok,
                 true);
        QCOMPARE(perFile, (QStringList{u"sender01:1_0"_s, u"sender01:1_1"_s}));
    }

    // --- Modes -------------------------------------------------------------

    void advertisingStartsServer() {
        LogCapture log;
        Harness h;
        QCOMPARE(bounded::finish(h.service.startAdvertising(u"Box"_s)), true);
        QVERIFY(h.service.isAdvertising());
        QVERIFY(!h.service.isWarmDiscovery() && !h.service.isActiveDiscovery());
        const auto port = h.service.server().port();
        QVERIFY(port);
        // The server bound a system-chosen port, which here is not the default.
        QVERIFY(*port != 53318);
        QVERIFY(h.service.discovery().isRunning());
        QVERIFY(h.service.localDevice());
        QCOMPARE(h.service.localDevice()->port(), int(*port));
        QCOMPARE(h.service.localDevice()->ip(), kLocalIp);
        QCOMPARE(h.service.discovery().localDevice()->port(), int(*port));
        // Receiver, not passive: announces every 1500 ms and does not sweep.
        QCOMPARE(h.service.discovery().timerPeriods().announce, std::optional(1500ms));
        QVERIFY(!h.service.discovery().timerPeriods().sweep);
        QVERIFY(log.contains(u"[NearbyService] Starting advertising as Box..."_s));
        // The log line names the listed address and the actual port.
        const QString active =
            u"[NearbyService] Advertising active on 10.9.8.7:%1 (lan="_s.arg(*port);
        QVERIFY2(log.contains(active), qPrintable(log.lines().join(u'\n')));
        QVERIFY(log.contains(u", direct=false)"_s));
    }

    void advertisingFallsBackWhenPreferredPortTaken() {
        // Occupies a port and offers it as the preferred one.
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::Any, 0));
        LogCapture log;
        Harness h(holder.serverPort());
        QCOMPARE(bounded::finish(h.service.startAdvertising(u"Box"_s)), true);
        QVERIFY(h.service.server().port());
        // Start still succeeds, on another port, without a failure in the log.
        QVERIFY(*h.service.server().port() != holder.serverPort());
        QVERIFY(!log.contains(u"[NearbyService] Failed to start HTTP server"_s));
    }

    void warmDiscoveryDoesNotStartServer() {
        LogCapture log;
        Harness h;
        // Warm discovery runs discovery only; no transfer server port is open.
        QCOMPARE(bounded::finish(h.service.startWarmDiscovery(u"Box"_s)), true);
        QVERIFY(h.service.isWarmDiscovery());
        QVERIFY(!h.service.isAdvertising() && !h.service.isActiveDiscovery());
        QVERIFY(!h.service.server().port());
        QVERIFY(h.service.discovery().isRunning());
        // Sender, passive: the slow announce and sweep periods.
        QCOMPARE(h.service.discovery().timerPeriods().announce, std::optional(3500ms));
        QCOMPARE(h.service.discovery().timerPeriods().sweep, std::optional(20000ms));
        QVERIFY(log.contains(u"[NearbyService] Warm discovery active for Box"_s));
    }

    void advertisingWhileWarm() {
        Harness h;
        QCOMPARE(bounded::finish(h.service.startWarmDiscovery(u"Box"_s)), true);
        h.sight({.id = u"peer-a1"_s});
        h.events.clear();
        // Switching to advertising restarts discovery as a receiver and drops known devices
        // without reporting them lost.
        QCOMPARE(bounded::finish(h.service.startAdvertising(u"Box"_s)), true);
        QVERIFY(h.service.isAdvertising());
        QVERIFY(!h.service.isWarmDiscovery());
        QVERIFY(!h.service.discovery().timerPeriods().sweep); // restarted as a receiver
        QVERIFY(h.service.devices().isEmpty());
        QVERIFY(h.events.isEmpty()); // cleared silently
        QVERIFY(h.service.discovery().isRunning());
        QVERIFY(h.service.server().port());
    }

    void warmWhileAdvertisingChangesNothing() {
        LogCapture log;
        Harness h;
        QCOMPARE(bounded::finish(h.service.startAdvertising(u"Box"_s)), true);
        const auto port = h.service.server().port();
        // Returns true but changes nothing: the mode, the port and the advertised name all stay.
        QCOMPARE(bounded::finish(h.service.startWarmDiscovery(u"Other"_s)), true);
        QVERIFY(h.service.isAdvertising());
        QVERIFY(!h.service.isWarmDiscovery());
        QCOMPARE(h.service.server().port(), port);
        QCOMPARE(h.service.localDevice()->name(), u"Box"_s);
        QVERIFY(!log.contains(u"Warm discovery active"_s));
    }

    void promoteSwitchesModes() {
        LogCapture log;
        Harness h;
        QCOMPARE(bounded::finish(h.service.startWarmDiscovery(u"Box"_s)), true);
        // Promotion keeps discovery running but switches it to the active periods.
        QCOMPARE(bounded::finish(h.service.promoteToActiveDiscovery(u"Box"_s)), true);
        QVERIFY(h.service.isActiveDiscovery());
        QVERIFY(!h.service.isWarmDiscovery() && !h.service.isAdvertising());
        QVERIFY(h.service.discovery().isRunning());
        // The running discovery was switched out of passive mode.
        QCOMPARE(h.service.discovery().timerPeriods().announce, std::optional(1500ms));
        QCOMPARE(h.service.discovery().timerPeriods().sweep, std::optional(8000ms));
        QVERIFY(log.contains(u"[NearbyService] Active discovery running for Box"_s));

        // Warm discovery does not step down from active search.
        QCOMPARE(bounded::finish(h.service.startWarmDiscovery(u"Box"_s)), true);
        QVERIFY(h.service.isActiveDiscovery() && !h.service.isWarmDiscovery());
        // Pausing touches only warm discovery.
        bounded::finishVoid(h.service.pauseWarmDiscovery());
        QVERIFY(h.service.isActiveDiscovery());
        QVERIFY(h.service.discovery().isRunning());
    }

    void promoteFromAdvertisingStopsServer() {
        Harness h;
        QCOMPARE(bounded::finish(h.service.startAdvertising(u"Box"_s)), true);
        QVERIFY(h.service.server().port());
        // Promotion stops the transfer server, and the local record goes back to port 53318.
        QCOMPARE(bounded::finish(h.service.promoteToActiveDiscovery(u"Box"_s)), true);
        QVERIFY(!h.service.server().port());
        QVERIFY(h.service.isActiveDiscovery() && !h.service.isAdvertising());
        QVERIFY(h.service.discovery().isRunning());
        QCOMPARE(h.service.localDevice()->port(), 53318);
    }

    void pauseWarmDiscovery() {
        Harness h;
        QCOMPARE(bounded::finish(h.service.startWarmDiscovery(u"Box"_s)), true);
        // Pausing stops discovery altogether.
        QVERIFY(bounded::finishVoid(h.service.pauseWarmDiscovery()));
        QVERIFY(!h.service.isWarmDiscovery());
        QVERIFY(!h.service.discovery().isRunning());
        // A second pause does nothing.
        QVERIFY(bounded::finishVoid(h.service.pauseWarmDiscovery()));
        QVERIFY(!h.service.discovery().isRunning());
    }

    void boostWarmDiscovery() {
        Harness h;
        QCOMPARE(bounded::finish(h.service.startWarmDiscovery(u"Box"_s)), true);
        // Makes sure a local record exists before the address changes.
        QVERIFY(bounded::finish(h.service._ensureLocalDevice(u"Box"_s)));
        NetworkInfoService::setInterfaceLister([] {
            return NetworkInfoService::InterfaceList{{u"eth0"_s, {u"10.9.8.9"_s}}};
        });
        const qsizetype before = h.datagrams.size();
        // The boost reads the interfaces again and updates both local records.
        QVERIFY(bounded::finishVoid(h.service.boostWarmDiscovery()));
        // The lister is restored before the checks so that later slots still see 10.9.8.7.
        NetworkInfoService::setInterfaceLister([] {
            return NetworkInfoService::InterfaceList{{u"eth0"_s, {kLocalIp}}};
        });
        QCOMPARE(h.service.localDevice()->ip(), u"10.9.8.9"_s);
        QCOMPARE(h.service.discovery().localDevice()->ip(), u"10.9.8.9"_s);
        // Polls, because the extra announcement may be sent from the event loop.
        QTRY_VERIFY(h.datagrams.size() > before);
        // A boost leaves the service in warm discovery.
        QVERIFY(h.service.isWarmDiscovery());
    }

    void boostDoesNothingWhileAdvertising() {
        Harness h;
        QCOMPARE(bounded::finish(h.service.startAdvertising(u"Box"_s)), true);
        NetworkInfoService::setInterfaceLister([] {
            return NetworkInfoService::InterfaceList{{u"eth0"_s, {u"10.9.8.9"_s}}};
        });
        // While advertising, the boost does nothing, so the old address stays.
        QVERIFY(bounded::finishVoid(h.service.boostWarmDiscovery()));
        NetworkInfoService::setInterfaceLister([] {
            return NetworkInfoService::InterfaceList{{u"eth0"_s, {kLocalIp}}};
        });
        QCOMPARE(h.service.localDevice()->ip(), kLocalIp);
    }

    void refreshAdvertisingNetwork() {
        Harness h;
        // Nothing while not advertising.
        QVERIFY(bounded::finishVoid(h.service.refreshAdvertisingNetwork(u"Box"_s)));
        QVERIFY(!h.service.localDevice());

        QCOMPARE(bounded::finish(h.service.startAdvertising(u"Box"_s)), true);
        const int port = h.service.localDevice()->port();
        NetworkInfoService::setInterfaceLister([] {
            return NetworkInfoService::InterfaceList{{u"eth0"_s, {u"10.9.8.9"_s}}};
        });
        // The address is updated while the port and discovery stay as they were.
        QVERIFY(bounded::finishVoid(h.service.refreshAdvertisingNetwork(u"Box"_s)));
        NetworkInfoService::setInterfaceLister([] {
            return NetworkInfoService::InterfaceList{{u"eth0"_s, {kLocalIp}}};
        });
        QCOMPARE(h.service.localDevice()->ip(), u"10.9.8.9"_s);
        QCOMPARE(h.service.localDevice()->port(), port);
        QCOMPARE(h.service.discovery().localDevice()->ip(), u"10.9.8.9"_s);
        QVERIFY(h.service.discovery().isRunning());
    }

    void stopAllTwice() {
        LogCapture log;
        Harness h;
        int hotspotReports = 0;
        // Each stopAll call reports the direct hotspot as absent.
        h.service.onDirectHotspotChanged = [&](const std::optional<DirectHotspotInfo>& info) {
            QVERIFY(!info);
            ++hotspotReports;
        };
        QCOMPARE(bounded::finish(h.service.startAdvertising(u"Box"_s)), true);
        h.sight({.id = u"peer-a1"_s});
        h.events.clear();
        // Stopping closes the server and discovery and drops devices without lost events.
        QVERIFY(bounded::finishVoid(h.service.stopAll(false)));
        QVERIFY(!h.service.isAdvertising());
        QVERIFY(!h.service.server().port());
        QVERIFY(!h.service.discovery().isRunning());
        QVERIFY(h.service.devices().isEmpty());
        QVERIFY(h.events.isEmpty());
        QVERIFY(bounded::finishVoid(h.service.stopAll(true)));
        // The second call, with nothing running, logs and reports again.
        QCOMPARE(log.lines().count(u"[NearbyService] Stopped all services"_s), 2);
        QCOMPARE(hotspotReports, 2);
        QVERIFY(!h.service.isAdvertising() && !h.service.isWarmDiscovery() &&
                !h.service.isActiveDiscovery());
    }

    void identityStaysForTheRun() {
        Harness h;
        // The local id is fixed for the life of the service, across stopping and restarting in
        // another mode.
        const QString id = h.service.localId();
        QCOMPARE(bounded::finish(h.service.startWarmDiscovery(u"Box"_s)), true);
        QVERIFY(bounded::finishVoid(h.service.stopAll(false)));
        QCOMPARE(bounded::finish(h.service.startAdvertising(u"Box"_s)), true);
        QCOMPARE(h.service.localId(), id);
        QCOMPARE(h.service.localDevice()->id(), id);
    }

    // --- Connection check --------------------------------------------------

    void requestConnectionUnknown() {
        LogCapture log;
        Harness h;
        // An id with no stored match, by exact id or prefix, fails before any callback.
        QCOMPARE(bounded::finish(h.service.requestConnection(u"nobody"_s)), false);
        QVERIFY(log.contains(u"[NearbyService] Unknown endpointId: nobody"_s));
        QVERIFY(h.events.isEmpty());
    }

    void requestConnectionAnswered() {
        PeerServer peer;
        QVERIFY(peer.port);
        Harness h;
        // Uses the real current time, so the refreshed lastSeen is compared against a real moment.
        h.now = QDateTime::currentDateTime();
        h.sight({.id = u"peer1234"_s,
                 .name = u"Old Name"_s,
                 .ip = u"127.0.0.1"_s,
                 .port = *peer.port,
                 .type = u"unknown"_s,
                 .ssid = u"DIRECT-p"_s,
                 .pass = u"pw123456"_s,
                 .ageSeconds = 50});
        h.events.clear();
        const QDateTime before = h.now;

        QCOMPARE(bounded::finish(h.service.requestConnection(u"peer1234"_s)), true);
        // The request callback shows the stored name, the peer's answer is merged as a found
        // record, and then the result follows.
        QCOMPARE(h.events, (QStringList{u"request:peer1234/Old Name"_s, u"found:peer1234"_s,
                                        u"result:peer1234=true"_s}));
        const auto record = h.service.getDevice(u"peer1234"_s);
        QVERIFY(record);
        // The name and type come from the answer; the link becomes lan and the stored credentials
        // stay.
        QCOMPARE(record->name(), u"Peer Laptop"_s);
        QCOMPARE(record->deviceType(), u"windows"_s);
        QCOMPARE(record->connectionType(), u"lan"_s);
        QCOMPARE(record->p2pSsid(), std::optional<QString>(u"DIRECT-p"_s));
        QCOMPARE(record->p2pPassphrase(), std::optional<QString>(u"pw123456"_s));
        // lastSeen is at least the clock value from before the request.
        QVERIFY(record->lastSeen() >= before);
        QCOMPARE(h.service.deviceIds(), QStringList{u"peer1234"_s});
    }

    void requestConnectionByHexPrefix() {
        PeerServer peer;
        QVERIFY(peer.port);
        Harness h;
        h.sight({.id = u"abcd1234"_s, .ip = u"127.0.0.1"_s, .port = *peer.port});
        h.events.clear();
        // An uppercase BLE id reaches the LAN entry through its hex prefix, without adding a key.
        QCOMPARE(bounded::finish(h.service.requestConnection(u"ble-ABCD1234"_s)), true);
        QCOMPARE(h.events.first(), u"request:abcd1234/Peer"_s);
        QCOMPARE(h.service.deviceIds(), QStringList{u"abcd1234"_s});
    }

    void requestConnectionNoAnswer() {
        Harness h;
        h.sight({.id = u"peer-a1"_s, .ip = u"127.0.0.1"_s, .port = closedLoopbackPort()});
        h.events.clear();
        // With no answer, the result is reported false.
        QCOMPARE(bounded::finish(h.service.requestConnection(u"peer-a1"_s)), false);
        QCOMPARE(h.events, (QStringList{u"request:peer-a1/Peer"_s, u"result:peer-a1=false"_s}));
    }

    void requestConnectionDirectLinkMakesNoTraffic() {
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
        Harness h;
        // A wifi_direct entry and an entry without an address are both refused.
        h.sight({.id = u"peer-a1"_s,
                 .ip = u"127.0.0.1"_s,
                 .port = listener.serverPort(),
                 .conn = u"wifi_direct"_s});
        h.sight({.id = u"peer-b2"_s, .ip = QString(), .port = listener.serverPort()});
        h.events.clear();
        QCOMPARE(bounded::finish(h.service.requestConnection(u"peer-a1"_s)), false);
        QCOMPARE(bounded::finish(h.service.requestConnection(u"peer-b2"_s)), false);
        // Gives any connection attempt time to reach the listener; none may arrive, so neither
        // refusal made network traffic.
        QTest::qWait(50);
        QVERIFY(!listener.hasPendingConnections());
        QCOMPARE(h.events, (QStringList{u"request:peer-a1/Peer"_s, u"result:peer-a1=false"_s,
                                        u"request:peer-b2/Peer"_s, u"result:peer-b2=false"_s}));
    }
};

KITEWAVE_TEST_MAIN(TestNearbyService)
#include "test_nearby_service.moc"
