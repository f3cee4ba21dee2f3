// DeviceProvider in one process: the nearby service's discovery datagrams are
// captured by the transmit seam (nothing is broadcast), the interface listing
// is fake (eth0 with 10.9.8.7, or nothing), transfer servers bind
// system-chosen ports on loopback, and a test clock dates the air offers.

#include "providers/device_provider.h"

#include "bounded_wait.h"
#include "config/preference_keys.h"
#include "model_watch.h"
#include "models/air_session.h"
#include "models/device.h"
#include "models/json.h"
#include "services/network_info_service.h"
#include "services/preferences_store.h"
#include "test_env.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// The only address the fake interface listing reports; tests expect it as the provider's local IP
// text and as the sender IP of a staged offer.
const QString kLocalIp = u"10.9.8.7"_s;
// Peers are placed here so that HTTP requests to their ports stay inside this process; a datagram
// sent to this address is a push to one peer, not a broadcast round.
const QString kLoopback = u"127.0.0.1"_s;
// The default address filter of air() and sentOf(): datagrams sent here count as broadcast rounds.
const QString kBroadcast = u"255.255.255.255"_s;
// The exact error text expected whenever the interface listing is empty, whether the provider was
// asked to search or to receive.
const QString kNoNetworkText =
    u"No Wi-Fi or hotspot connection found. Please connect both devices to the same Wi-Fi "
    u"network or enable a Personal Hotspot."_s;

// Replaces the interface listing with one entry, eth0 holding kLocalIp, so the provider finds a
// LAN address without touching real interfaces.
void useFakeLan() {
    NetworkInfoService::setInterfaceLister([] {
        return NetworkInfoService::InterfaceList{{u"eth0"_s, {kLocalIp}}};
    });
}

// An empty listing: the provider then finds no LAN IP and reports kNoNetworkText instead of
// starting anything.
void useNoNetwork() {
    NetworkInfoService::setInterfaceLister([] { return NetworkInfoService::InterfaceList{}; });
}

// One captured send, decoded from its JSON payload so tests can compare the type and token as
// text.
struct Datagram {
    QString type;
    QString token; // of an AIR_GRAB, AIR_CANCEL or AIR_CLAIM
    QHostAddress to;
    qint64 atMs; // since the rig was made
};

// A provider whose datagrams are captured and whose offers are dated by `now`.
class Rig {
public:
    // The clock starts before the transmit seam is installed, so the atMs of the first datagram
    // counts from the moment the rig was made.
    Rig()
        : provider(0) {
        clock.start();
        // Every datagram the discovery service sends lands here instead of on a socket; returning
        // the payload size lets the service treat the send as complete.
        provider.nearby().discovery().setTransmit(
            [this](const QByteArray& payload, const QHostAddress& to, quint16) -> qint64 {
                const QJsonObject body = QJsonDocument::fromJson(payload).object();
                const QString type = body.value(u"type"_s).toString();
                // An AIR_GRAB carries its token inside the nested "air" object, while other air
                // types carry it at the top level; types without a token record an empty string.
                const QString token =
                    type == u"AIR_GRAB"
                        ? body.value(u"air"_s).toObject().value(u"token"_s).toString()
                        : body.value(u"token"_s).toString();
                sent.append({type, token, to, clock.elapsed()});
                return payload.size();
            });
        // Offers are dated by `now` instead of the wall clock, so a test expires an offer by
        // moving rig.now forward rather than waiting.
        provider.setClock([this] { return now; });
    }

    // Members are destroyed in reverse order, so `sent` goes before `provider`; the teardown
    // therefore runs here in the body, while the transmit lambda's `this` and `sent` are still
    // alive.
    ~Rig() {
        provider.dispose();
        bounded::finishVoid(provider.nearby().stopAll(true));
    }

    // The display name loads asynchronously after construction, so every test waits up to 5 s for
    // it before acting on the provider.
    bool loaded() {
        return QTest::qWaitFor([this] { return provider.isDisplayNameLoaded(); }, 5000);
    }

    // Air datagrams as "TYPE token" (broadcast rounds only, or those sent to `to`).
    QStringList air(const QString& to = kBroadcast) const {
        QStringList out;
        for (const Datagram& d : sent) {
            // Both sides are compared as QHostAddress, so the address is matched by value and not
            // by its spelling.
            if (d.type.startsWith(u"AIR_") && d.to == QHostAddress(to)) {
                out.append(d.type + u' ' + d.token);
            }
        }
        return out;
    }

    // Unlike air(), this keeps the whole record, for checks that need a count of one type or the
    // send times in atMs.
    QList<Datagram> sentOf(const QString& type, const QString& to = kBroadcast) const {
        QList<Datagram> out;
        for (const Datagram& d : sent) {
            if (d.type == type && d.to == QHostAddress(to)) {
                out.append(d);
            }
        }
        return out;
    }

    // Starts at the wall-clock time; the provider reads it through the clock seam each time, so
    // reassigning it takes effect at once.
    QDateTime now = QDateTime::currentDateTime();
    QElapsedTimer clock;
    DeviceProvider provider;
    QList<Datagram> sent;
};

// Stages a 1234-byte offer of `files` files previewed as notes.txt; the result is an empty string
// when bounded::finish yields no value.
QString stage(Rig& rig, int files = 2) {
    return bounded::finish(rig.provider.stageAirGrab(files, u"notes.txt"_s, 1234))
        .value_or(QString());
}

// The peer is placed on loopback so any HTTP request to it stays in this process; 53318 is the
// same default port the other peers here use.
NearbyDevice lanPeer(const QString& id, int port = 53318) {
    return NearbyDevice(id, u"Peer"_s, kLoopback, port, u"android"_s);
}

// A one-file offer of a.pdf (10 bytes) from peer-s1, whose port is closedLoopbackPort(); only the
// token and expiry vary between calls.
AirGrabSession offer(const QString& token, const QDateTime& expiresAt) {
    return AirGrabSession(token,
                          NearbyDevice(u"peer-s1"_s, u"Sender"_s, kLoopback, closedLoopbackPort()),
                          1, u"a.pdf"_s, 10, expiresAt);
}

} // namespace

class TestDeviceProvider : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls init before each test function and each data row, so a test that switched to
    // useNoNetwork does not leak the empty listing into the next test.
    void init() { useFakeLan(); }
    // Clears the listing seam once all tests have run.
    void cleanupTestCase() { NetworkInfoService::setInterfaceLister({}); }

    // --- Display name ------------------------------------------------------------

    // Runs first: the "never saved" row needs a store nobody wrote to yet.
    void displayName_data() {
        // An empty optional means nothing was ever written, while an optional holding an empty
        // string means an empty name was saved explicitly.
        QTest::addColumn<std::optional<QString>>("saved");
        QTest::addColumn<QString>("expected"); // empty: a generated "Device N"
        QTest::newRow("never saved") << std::optional<QString>() << QString();
        // A saved empty name is treated like no name at all: a "Device N" name is generated for it
        // too.
        QTest::newRow("saved empty") << std::optional(QString()) << QString();
        QTest::newRow("saved name") << std::optional(u"Studio Box"_s) << u"Studio Box"_s;
    }

    void displayName() {
        QFETCH(std::optional<QString>, saved);
        QFETCH(QString, expected);
        PreferencesStore& store = PreferencesStore::instance();
        if (saved) {
            QVERIFY(store.setString(PreferenceKeys::displayName, *saved));
        } else {
            // This check only holds if no earlier test in the process wrote a name, which is why
            // the test is declared first.
            QVERIFY(!store.getString(PreferenceKeys::displayName));
        }

        DeviceProvider provider(0);
        QSignalSpy changed(&provider, &DeviceProvider::changed);
        // Before loading, the provider reports "User" and not-loaded; the stored value arrives
        // later through the event loop, together with at least one changed signal.
        QCOMPARE(provider.displayName(), u"User"_s);
        QVERIFY(!provider.isDisplayNameLoaded());
        QTRY_VERIFY_WITH_TIMEOUT(provider.isDisplayNameLoaded(), 5000);
        QVERIFY(changed.count() >= 1);

        const QString name = provider.displayName();
        // A saved non-empty name is used as it is and stays in the store unchanged.
        if (!expected.isEmpty()) {
            QCOMPARE(name, expected);
            QCOMPARE(store.getString(PreferenceKeys::displayName), std::optional(expected));
            return;
        }
        // A generated name is "Device " followed by one to three digits, with the number at most
        // 998; it is written back to the store so that it stays the same.
        const QRegularExpressionMatch match =
            QRegularExpression(u"^Device (\\d{1,3})$"_s).match(name);
        QVERIFY2(match.hasMatch(), qPrintable(name));
        QVERIFY(match.captured(1).toInt() <= 998);
        QCOMPARE(store.getString(PreferenceKeys::displayName), std::optional(name));

        // A second provider must read the generated name back from the store instead of generating
        // a new one, e.g. "Device 42" both times.
        DeviceProvider second(0);
        QTRY_VERIFY_WITH_TIMEOUT(second.isDisplayNameLoaded(), 5000);
        QCOMPARE(second.displayName(), name);
    }

    // --- Modes -----------------------------------------------------------------

    void noNetwork_data() {
        QTest::addColumn<bool>("receive");
        QTest::newRow("search") << false;
        QTest::newRow("receive") << true;
    }

    // Whichever mode is requested, the empty listing stops everything: no discovery, no transfer
    // server port and no captured datagram, only the error text and a log line.
    void noNetwork() {
        QFETCH(bool, receive);
        useNoNetwork();
        // Collects log output so the diagnostic line written for the missing LAN IP can be
        // checked.
        LogCapture log;
        Rig rig;
        QVERIFY(rig.loaded());
        // The call completes (finishVoid returns true) even though it fails; the failure shows
        // only through errorMessageText.
        QVERIFY(bounded::finishVoid(receive ? rig.provider.toggleAdvertising()
                                            : rig.provider.startActiveDiscovery()));
        QCOMPARE(rig.provider.errorMessageText(), kNoNetworkText);
        QVERIFY(!rig.provider.isDiscovering());
        QVERIFY(!rig.provider.isAdvertising());
        QVERIFY(!rig.provider.isWarmDiscovering());
        QVERIFY(!rig.provider.hasLanIp());
        QVERIFY(log.contains(u"[DeviceProvider] No LAN IP or active Wi-Fi radio found"_s));
        QVERIFY(!rig.provider.nearby().discovery().isRunning());
        QVERIFY(!rig.provider.nearby().server().port());
        QVERIFY(rig.sent.isEmpty());
    }

    void activeDiscoveryOnLan() {
        Rig rig;
        QVERIFY(rig.loaded());
        QVERIFY(bounded::finishVoid(rig.provider.startActiveDiscovery()));
        QVERIFY(rig.provider.isDiscovering());
        QVERIFY(!rig.provider.isAdvertising());
        QVERIFY(!rig.provider.isWarmDiscovering());
        QVERIFY(!rig.provider.errorMessage());
        QCOMPARE(rig.provider.localIpText(), kLocalIp);
        QVERIFY(rig.provider.nearby().isActiveDiscovery());
        // Searching alone does not start the transfer server; only receiving does.
        QVERIFY(!rig.provider.nearby().server().port());
        // A search broadcasts DISCOVER datagrams; they appear in the capture within 5 s.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.sentOf(u"DISCOVER"_s).isEmpty(), 5000);

        // A failed switch to receiving leaves the search running, with its error.
        useNoNetwork();
        QVERIFY(bounded::finishVoid(rig.provider.toggleAdvertising()));
        QCOMPARE(rig.provider.errorMessageText(), kNoNetworkText);
        QVERIFY(rig.provider.isDiscovering());
        // Restores the LAN listing before the second search, which must still leave the earlier
        // error in place.
        useFakeLan();

        // A second search only boosts the running one: a new burst, nothing reset.
        const qsizetype before = rig.sentOf(u"DISCOVER"_s).size();
        QVERIFY(bounded::finishVoid(rig.provider.startActiveDiscovery()));
        QCOMPARE(rig.provider.errorMessageText(), kNoNetworkText);
        QVERIFY(rig.provider.isDiscovering());
        QVERIFY(!rig.provider.isAdvertising());
        QVERIFY(!rig.provider.isWarmDiscovering());
        // More DISCOVER datagrams than before the second call show that a new burst went out on
        // the running search.
        QVERIFY(rig.sentOf(u"DISCOVER"_s).size() > before);
    }

    void receivingWhileSearching() {
        Rig rig;
        QVERIFY(rig.loaded());
        QVERIFY(bounded::finishVoid(rig.provider.startActiveDiscovery()));
        // A device heard while searching counts as warm-discovered, so the count becomes 1.
        rig.provider.nearby().discovery().onDeviceFound(
            NearbyDevice(u"peer-a1"_s, u"Peer"_s, u"10.9.8.20"_s, 53318, u"linux"_s));
        QCOMPARE(rig.provider.warmDiscoveredCount(), 1);

        // One snapshot is taken at each changed signal, so the order of steps inside the switch
        // can be checked and not only its end state.
        struct Snapshot {
            bool advertising, discovering, receiverRunning;
            int devices;
        };
        QList<Snapshot> seen;
        connect(&rig.provider, &DeviceProvider::changed, this, [&] {
            seen.append({rig.provider.isAdvertising(), rig.provider.isDiscovering(),
                         rig.provider.nearby().server().port().has_value(),
                         rig.provider.warmDiscoveredCount()});
        });
        QSignalSpy lost(&rig.provider, &DeviceProvider::deviceLost);

        QVERIFY(bounded::finishVoid(rig.provider.toggleAdvertising()));
        // In the first state that shows advertising, the search has already stopped, its peers are
        // gone and the receiver's server has no port yet: the search is torn down before receiving
        // starts.
        const auto first = std::find_if(seen.cbegin(), seen.cend(),
                                        [](const Snapshot& s) { return s.advertising; });
        QVERIFY(first != seen.cend());
        QVERIFY(!first->discovering);
        QCOMPARE(first->devices, 0);
        QVERIFY(!first->receiverRunning);
        // The peer found while searching is reported lost exactly once, by its id.
        QCOMPARE(lost.count(), 1);
        QCOMPARE(lost.first().first().toString(), u"peer-a1"_s);

        QVERIFY(rig.provider.isAdvertising());
        QVERIFY(!rig.provider.isDiscovering());
        QVERIFY(!rig.provider.isWarmDiscovering());
        QVERIFY(!rig.provider.errorMessage());
        QVERIFY(rig.provider.nearby().isAdvertising());
        // Once the switch is finished, the transfer server has a port.
        QVERIFY(rig.provider.nearby().server().port());
    }

    // Each group of properties is told only when one of its values changed.
    void groupSignalsFollowTheirOwnValues() {
        Rig rig;
        QVERIFY(rig.loaded());
        // Settles the network group first, so that starting the search later reports only a mode
        // change.
        QVERIFY(bounded::finishVoid(rig.provider.refreshNetworkStatus()));
        QStringList told;
        // Records each group's name the first time it is told, so each comparison below checks
        // which groups fired and in what order.
        const auto listen = [&](auto signal, const QString& name) {
            connect(&rig.provider, signal, this, [&told, name] {
                if (!told.contains(name)) {
                    told.append(name);
                }
            });
        };
        listen(&DeviceProvider::displayNameChanged, u"name"_s);
        listen(&DeviceProvider::networkChanged, u"network"_s);
        listen(&DeviceProvider::modeChanged, u"mode"_s);
        listen(&DeviceProvider::errorMessageChanged, u"error"_s);
        listen(&DeviceProvider::warmDiscoveredCountChanged, u"count"_s);
        listen(&DeviceProvider::airSessionsChanged, u"air"_s);

        QVERIFY(bounded::finishVoid(rig.provider.startActiveDiscovery()));
        // Starting a search changes the mode group only.
        QCOMPARE(told, QStringList{u"mode"_s});
        told.clear();
        const NearbyDevice peer(u"peer-a1"_s, u"Peer"_s, u"10.9.8.20"_s, 53318, u"linux"_s);
        rig.provider.nearby().discovery().onDeviceFound(peer);
        // A new peer changes the count group only; hearing the same peer again right after tells
        // nothing.
        QCOMPARE(told, QStringList{u"count"_s});
        told.clear();
        rig.provider.nearby().discovery().onDeviceFound(peer);
        QCOMPARE(told, QStringList{});
        // A forced refresh with an unchanged listing tells no group.
        QVERIFY(bounded::finishVoid(rig.provider.refreshNetworkStatus(true)));
        QCOMPARE(told, QStringList{});
        // Renaming changes the name group only.
        QVERIFY(bounded::finishVoid(rig.provider.updateDisplayName(u" Den "_s)));
        QCOMPARE(told, QStringList{u"name"_s});
        told.clear();
        // A newly heard offer changes the air group only.
        rig.provider._setIncomingAirSession(offer(u"tok-1"_s, rig.now.addSecs(30)));
        QCOMPARE(told, QStringList{u"air"_s});
        told.clear();
        // Receiving: the search stops and its peers go.
        QVERIFY(bounded::finishVoid(rig.provider.toggleAdvertising()));
        // Switching to receiving tells mode and then count, in that order, because the search's
        // peers are dropped.
        QCOMPARE(told, (QStringList{u"mode"_s, u"count"_s}));
        told.clear();
        useNoNetwork();
        // With the listing now empty, a forced refresh tells only the network group.
        QVERIFY(bounded::finishVoid(rig.provider.refreshNetworkStatus(true)));
        QCOMPARE(told, QStringList{u"network"_s});
        useFakeLan();
    }

    // The peers model follows the registry row by row.
    void peersModelFollowsThePeers() {
        Rig rig;
        QVERIFY(rig.loaded());
        QAbstractListModel* model = rig.provider.peers();
        ModelWatch watch(model);
        const QSignalSpy& inserted = watch.inserted;
        const QSignalSpy& removed = watch.removed;
        const QSignalSpy& changedRows = watch.changedRows;
        const QSignalSpy& reset = watch.reset;
        // Called as rows(spy, i), it gives the first and last row carried by the i-th emission of
        // that spy, compared below as pairs.
        const auto rows = &ModelWatch::rows;
        // Looks up a role number by its name in roleNames(); an unknown name gives 0.
        const auto roleNamed = [&](const QByteArray& name) {
            return model->roleNames().key(name);
        };
        const auto cell = [&](int row, const QByteArray& role) {
            return model->data(model->index(row), roleNamed(role));
        };
        DiscoveryService& discovery = rig.provider.nearby().discovery();
        const NearbyDevice a(u"peer-a1"_s, u"Alpha"_s, u"10.9.8.20"_s, 53318, u"linux"_s);
        const NearbyDevice b(u"peer-b2"_s, u"Beta"_s, u"10.9.8.21"_s, 53318, u"android"_s);

        // Each new device is appended at the end with its own one-row insert: a at row 0, then b
        // at row 1.
        discovery.onDeviceFound(a);
        discovery.onDeviceFound(b);
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(rows(inserted, 0), std::pair(0, 0));
        QCOMPARE(rows(inserted, 1), std::pair(1, 1));
        QCOMPARE(cell(1, "name").toString(), u"Beta"_s);
        QCOMPARE(cell(1, "deviceType").toString(), u"android"_s);
        QCOMPARE(cell(1, "ip").toString(), u"10.9.8.21"_s);
        QCOMPARE(cell(1, "port").toInt(), 53318);
        // A row as the screens read it by index: every role by its name.
        QCOMPARE(rig.provider.peers()->get(1), PeerListModel::recordMap(b));
        QCOMPARE(rig.provider.peers()->get(1).value(u"name"_s).toString(), u"Beta"_s);
        // Indexes past the end or below zero give an empty map instead of failing.
        QCOMPARE(rig.provider.peers()->get(2), QVariantMap());
        QCOMPARE(rig.provider.peers()->get(-1), QVariantMap());

        // Seen again unchanged: nothing to tell. Renamed: its row, its name.
        discovery.onDeviceFound(a);
        // An identical report leaves the row alone, so no dataChanged is emitted.
        QCOMPARE(changedRows.count(), 0);
        // Only the name differs, so one dataChanged covers row 0 to row 0 and lists just the name
        // role.
        discovery.onDeviceFound(a.copyWith({.name = u"Alpha 2"_s}));
        QCOMPARE(changedRows.count(), 1);
        QCOMPARE(changedRows.first().at(0).value<QModelIndex>().row(), 0);
        QCOMPARE(changedRows.first().at(1).value<QModelIndex>().row(), 0);
        QCOMPARE(changedRows.first().at(2).value<QList<int>>(), QList<int>{roleNamed("name")});
        QCOMPARE(cell(0, "name").toString(), u"Alpha 2"_s);

        // Removing a removes row 0, and b moves up into it.
        rig.provider.nearby()._handleDeviceLost(a.id());
        QCOMPARE(removed.count(), 1);
        QCOMPARE(rows(removed, 0), std::pair(0, 0));
        QCOMPARE(cell(0, "id").toString(), b.id());

        // stopAll removes the last row with its own removal rather than a model reset, so views
        // keep their other state.
        QVERIFY(bounded::finishVoid(rig.provider.stopAll()));
        QCOMPARE(removed.count(), 2);
        QCOMPARE(rows(removed, 1), std::pair(0, 0));
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(reset.count(), 0);
    }

    // The state is destroyed while connecting: the peer answers afterwards, and
    // nothing of the connection runs on (the AddressSanitizer build would
    // report a use of the freed state).
    void destroyedWhileConnecting() {
        // This server accepts the provider's request but does not answer it until the provider has
        // been destroyed.
        QTcpServer held;
        QVERIFY(held.listen(QHostAddress::LocalHost));
        QPointer<QTcpSocket> asked;
        // The accepted socket is held in a QPointer, so it reads as null if it is deleted.
        connect(&held, &QTcpServer::newConnection, this,
                [&] { asked = held.nextPendingConnection(); });
        auto provider = std::make_unique<DeviceProvider>(0);
        bool resolved = false;
        // The continuation runs with provider.get() as its context, and `resolved` records whether
        // it ever ran.
        QCoro::connect(provider->connectFromQr(u"127.0.0.1:%1"_s.arg(held.serverPort())),
                       provider.get(), [&](const auto&) { resolved = true; });
        // Request bytes having arrived shows that the provider is in the middle of the connection
        // when it is destroyed.
        QTRY_VERIFY_WITH_TIMEOUT(asked && asked->bytesAvailable() > 0, 5000);
        provider.reset();

        // A well-formed 200 answer carrying a device record, written only after the provider has
        // gone.
        const QByteArray body =
            json::dump(NearbyDevice(u"late0001"_s, u"Late"_s, kLoopback, 53318).toJson());
        asked->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\n\r\n" + body);
        // The client reads the answer and lets the connection go.
        QTRY_VERIFY_WITH_TIMEOUT(asked->state() == QAbstractSocket::UnconnectedState, 5000);
        // The extra 50 ms lets queued events run, so any late continuation would have set
        // `resolved` by now.
        QTest::qWait(50);
        QVERIFY(!resolved);
    }

    void leavingReceiving_data() {
        QTest::addColumn<bool>("stopAll");
        QTest::newRow("stop all") << true;
        QTest::newRow("toggle again") << false;
    }

    // Both ways of leaving receiving end the same way: the server stops and advertising ends, but
    // discovery keeps running in warm mode instead of as an active search.
    void leavingReceiving() {
        QFETCH(bool, stopAll);
        Rig rig;
        QVERIFY(rig.loaded());
        QVERIFY(bounded::finishVoid(rig.provider.toggleAdvertising()));
        QVERIFY(rig.provider.isAdvertising());

        QVERIFY(bounded::finishVoid(stopAll ? rig.provider.stopAll()
                                            : rig.provider.toggleAdvertising()));
        QVERIFY(!rig.provider.isAdvertising());
        // Warm discovery can come on after the call has finished, so this waits for it.
        QTRY_VERIFY_WITH_TIMEOUT(rig.provider.isWarmDiscovering(), 5000);
        QVERIFY(!rig.provider.isDiscovering());
        QVERIFY(rig.provider.nearby().isWarmDiscovery());
        QVERIFY(!rig.provider.nearby().isAdvertising());
        QVERIFY(!rig.provider.nearby().server().port());
        QVERIFY(rig.provider.nearby().discovery().isRunning());
    }

    // --- Connecting ------------------------------------------------------------

    void connectByIpWithoutAnswer() {
        Rig rig;
        QVERIFY(rig.loaded());
        QSignalSpy found(&rig.provider, &DeviceProvider::deviceFound);
        // Nobody listens on 127.0.0.2 in the isolated test network.
        QCOMPARE(bounded::finish(rig.provider.connectByIp(u"127.0.0.2"_s)), std::optional(false));
        QVERIFY(rig.provider.nearbyDevices().isEmpty());
        QVERIFY(rig.provider.nearby().devices().isEmpty());
        QCOMPARE(found.count(), 0);
    }

    void connectFromQrStoresThePeer() {
        Rig receiver;
        QVERIFY(receiver.loaded());
        // The receiver has to be receiving so that its transfer server has a port the QR text can
        // name.
        QVERIFY(bounded::finishVoid(receiver.provider.toggleAdvertising()));
        const std::optional<quint16> port = receiver.provider.nearby().server().port();
        QVERIFY(port);
        const QString receiverId = receiver.provider.nearby().localId();

        Rig rig;
        QVERIFY(rig.loaded());
        QSignalSpy found(&rig.provider, &DeviceProvider::deviceFound);
        QSignalSpy changed(&rig.provider, &DeviceProvider::changed);
        // 192.0.2.1 has no route in the isolated test network: it never answers.
        const auto peer = bounded::finish(
            rig.provider.connectFromQr(u"kitewave://192.0.2.1:%1?alts=127.0.0.1"_s.arg(*port)));
        QVERIFY(peer && *peer);
        QCOMPARE((*peer)->id(), receiverId);
        QCOMPARE((*peer)->name(), receiver.provider.displayName());
        // The peer is stored with the address that answered, loopback, not the address written
        // first in the text.
        QCOMPARE((*peer)->ip(), kLoopback);
        QCOMPARE((*peer)->connectionType(), u"lan"_s);

        const auto stored = rig.provider.device(receiverId);
        QVERIFY(stored);
        QCOMPARE(stored->ip(), kLoopback);
        QCOMPARE(stored->port(), int(*port));
        QCOMPARE(rig.provider.nearbyDevices().size(), 1);
        // deviceFound carries the peer's id as its only argument.
        QVERIFY(found.contains(QVariantList{receiverId}));
        QVERIFY(changed.count() >= 1);

        // A text nobody answers changes nothing.
        found.clear();
        const auto none =
            bounded::finish(rig.provider.connectFromQr(u"kitewave://192.0.2.1:%1"_s.arg(*port)));
        QVERIFY(none && !*none);
        QCOMPARE(found.count(), 0);
        QCOMPARE(rig.provider.nearbyDevices().size(), 1);
    }

    // --- Air: the offer this device stages ---------------------------------------

    void stageAirGrab() {
        Rig rig;
        QVERIFY(rig.loaded());
        QSignalSpy changed(&rig.provider, &DeviceProvider::changed);
        const QString token = stage(rig, 3);
        // A token is eight lowercase hex digits, a dash, then three more.
        QVERIFY2(QRegularExpression(u"^[0-9a-f]{8}-[0-9a-f]{3}$"_s).match(token).hasMatch(),
                 qPrintable(token));
        QCOMPARE(rig.provider.outgoingAirTokenText(), token);
        QVERIFY(changed.count() >= 1);

        const auto session = rig.provider.outgoingAirSession();
        QVERIFY(session);
        QCOMPARE(session->token(), token);
        QCOMPARE(session->fileCount(), 3);
        QCOMPARE(session->previewName(), u"notes.txt"_s);
        QCOMPARE(session->totalBytes(), qint64(1234));
        // The offer expires 30 s after the test clock's `now`.
        QCOMPARE(session->expiresAt(), rig.now.addSecs(30));
        QCOMPARE(session->sender().id(), rig.provider.nearby().localId());
        // The sender record uses the fake LAN address, and its port is the transfer server's port,
        // so a claim can reach it.
        QCOMPARE(session->sender().ip(), kLocalIp);
        // Reachable for the claim: the transfer server runs.
        QVERIFY(rig.provider.nearby().server().port());
        QCOMPARE(session->sender().port(), int(*rig.provider.nearby().server().port()));
        QCOMPARE(rig.provider.nearby().server().activeAirGrab()->token(), token);

        // Out at once, again about 220 ms later.
        QCOMPARE(rig.air(), QStringList{u"AIR_GRAB "_s + token});
        QTRY_COMPARE_WITH_TIMEOUT(rig.air().size(), 2, 1500);
        QCOMPARE(rig.air().last(), u"AIR_GRAB "_s + token);
        const QList<Datagram> rounds = rig.sentOf(u"AIR_GRAB"_s);
        const qint64 gap = rounds.at(1).atMs - rounds.at(0).atMs;
        QVERIFY2(gap >= 200 && gap < 1500, qPrintable(QString::number(gap)));

        QTimer* repeat = rig.provider.airRebroadcastTimer();
        QTimer* expiry = rig.provider.airExpiryTimer();
        QVERIFY(repeat && expiry);
        // The repeat timer runs every 2000 ms until stopped; the expiry timer fires once after
        // 30000 ms, matching the 30 s expiry.
        QCOMPARE(repeat->interval(), 2000);
        QVERIFY(repeat->isActive() && !repeat->isSingleShot());
        QCOMPARE(expiry->interval(), 30000);
        QVERIFY(expiry->isActive() && expiry->isSingleShot());

        // Every 2 s it goes out again (fired early here, once).
        repeat->setSingleShot(true);
        repeat->start(0);
        // Firing the repeat timer early adds a third broadcast.
        QTRY_COMPARE_WITH_TIMEOUT(rig.air().size(), 3, 1000);

        // Past its expiry (by the test clock) it is no longer offered nor repeated.
        rig.now = rig.now.addSecs(31);
        // The offer stops being active as soon as the test clock passes its expiry, even though
        // the expiry timer has not fired yet.
        QVERIFY(!rig.provider.activeAirGrab());
        QVERIFY(!rig.provider.nearby().server().activeAirGrab());
        // The repeat timer still exists, but firing it sends nothing for an expired offer, so the
        // count stays at 3.
        repeat->start(0);
        QTest::qWait(100);
        QCOMPARE(rig.air().size(), 3);
    }

    void restageWithdrawsEarlierOffer() {
        Rig rig;
        QVERIFY(rig.loaded());
        const QString first = stage(rig);
        const QString second = stage(rig);
        // Staging while an offer is live withdraws it: AIR_CANCEL of the first token goes out
        // before AIR_GRAB of the second, and the two tokens differ.
        QVERIFY(first != second);
        QCOMPARE(rig.air(), (QStringList{u"AIR_GRAB "_s + first, u"AIR_CANCEL "_s + first,
                                         u"AIR_GRAB "_s + second}));
        QCOMPARE(rig.provider.outgoingAirTokenText(), second);
        // Only the second offer is repeated 220 ms later.
        QTRY_COMPARE_WITH_TIMEOUT(rig.air().size(), 4, 1500);
        // Waiting past the repeat delay shows that the first offer is never repeated.
        QTest::qWait(300);
        QCOMPARE(rig.air(), (QStringList{u"AIR_GRAB "_s + first, u"AIR_CANCEL "_s + first,
                                         u"AIR_GRAB "_s + second, u"AIR_GRAB "_s + second}));
    }

    void withdrawing_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("announced"); // an AIR_CANCEL goes out
        QTest::newRow("cancel") << u"cancel"_s << true;
        QTest::newRow("expiry") << u"expiry"_s << true;
        QTest::newRow("stop all") << u"stop all"_s << true;
        // Disposing withdraws the offer without announcing it, unlike the other three ways.
        QTest::newRow("dispose") << u"dispose"_s << false;
    }

    void withdrawing() {
        QFETCH(QString, how);
        QFETCH(bool, announced);
        Rig rig;
        QVERIFY(rig.loaded());
        const QString token = stage(rig);
        // Drops the datagrams from staging, so only what the withdrawal sends is compared at the
        // end.
        rig.sent.clear();

        if (how == u"cancel") {
            QVERIFY(bounded::finishVoid(rig.provider.cancelAirGrab()));
        } else if (how == u"expiry") {
            QVERIFY(rig.provider.airExpiryTimer());
            // Fires the expiry timer at once; the withdrawal can finish later, so the test waits
            // for the token to clear.
            rig.provider.airExpiryTimer()->start(0);
            QTRY_VERIFY_WITH_TIMEOUT(!rig.provider.outgoingAirToken(), 1000);
        } else if (how == u"stop all") {
            QVERIFY(bounded::finishVoid(rig.provider.stopAll()));
        } else {
            rig.provider.dispose();
        }

        QVERIFY(!rig.provider.outgoingAirToken());
        QVERIFY(!rig.provider.outgoingAirSession());
        QVERIFY(!rig.provider.activeAirGrab());
        QVERIFY(!rig.provider.airRebroadcastTimer());
        QVERIFY(!rig.provider.airExpiryTimer());
        // Nothing is staged any more: another cancel says nothing.
        QVERIFY(bounded::finishVoid(rig.provider.cancelAirGrab()));
        // The 220 ms repeat does not go out.
        QTest::qWait(350);
        // An announced withdrawal sends exactly one AIR_CANCEL with the token; disposing sends
        // none.
        QCOMPARE(rig.air(), announced ? QStringList{u"AIR_CANCEL "_s + token} : QStringList{});
    }

    void claimOfTheStagedOffer_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<int>("claimed");
        QTest::newRow("current token") << u"current"_s << 1;
        // The earlier token was withdrawn when the second offer was staged, so claiming it counts
        // no more than an unknown token.
        QTest::newRow("earlier token") << u"earlier"_s << 0;
        QTest::newRow("unknown token") << u"unknown"_s << 0;
    }

    void claimOfTheStagedOffer() {
        QFETCH(QString, which);
        QFETCH(int, claimed);
        Rig rig;
        QVERIFY(rig.loaded());
        const QString earlier = stage(rig);
        const QString current = stage(rig);
        const QString token = which == u"current"   ? current
                              : which == u"earlier" ? earlier
                                                    : u"ffffffff-fff"_s;
        QStringList calls;
        connect(&rig.provider, &DeviceProvider::airGrabClaimed, this,
                [&](const QString& claimerId, const QString& t) {
                    calls.append(claimerId + u'/' + t);
                });
        rig.sent.clear();
        const NearbyDevice claimer = lanPeer(u"peer-c3"_s, closedLoopbackPort());

        // As discovery reports an AIR_CLAIM, twice.
        rig.provider.nearby().discovery().onAirClaim(token, claimer);
        rig.provider.nearby().discovery().onAirClaim(token, claimer);
        // Waits past the 220 ms repeat, so a repeat that went out after a claim would be captured.
        QTest::qWait(350);

        QCOMPARE(calls.size(), claimed);
        // In every row the claimer is stored as a device, even when its claim does not match.
        QVERIFY(rig.provider.device(u"peer-c3"_s));
        // No row broadcasts a withdrawal: a successful claim ends the offer silently, and an
        // unmatched one leaves it alone.
        QVERIFY(rig.air().filter(u"AIR_CANCEL"_s).isEmpty());
        if (claimed) {
            QCOMPARE(calls.first(), u"peer-c3/"_s + current);
            QVERIFY(!rig.provider.outgoingAirToken());
            QVERIFY(!rig.provider.activeAirGrab());
            QVERIFY(!rig.provider.airRebroadcastTimer());
            QVERIFY(!rig.provider.airExpiryTimer());
            // Neither its repeat nor a withdrawal goes out.
            QVERIFY(rig.air().isEmpty());
        } else {
            // An unmatched claim leaves the current offer staged and still repeating.
            QCOMPARE(rig.provider.outgoingAirTokenText(), current);
            QVERIFY(rig.provider.airRebroadcastTimer());
        }
    }

    void lateJoiner_data() {
        QTest::addColumn<bool>("staged");
        QTest::addColumn<int>("clockSkipSeconds");
        QTest::addColumn<bool>("pushed");
        QTest::newRow("offer live") << true << 0 << true;
        QTest::newRow("no offer") << false << 0 << false;
        QTest::newRow("offer expired") << true << 31 << false;
    }

    // When discovery hears a new peer while an offer is live, the AIR_GRAB is sent straight to
    // that peer's address once; nothing is sent if nothing is staged or the offer has expired by
    // the test clock.
    void lateJoiner() {
        QFETCH(bool, staged);
        QFETCH(int, clockSkipSeconds);
        QFETCH(bool, pushed);
        Rig rig;
        QVERIFY(rig.loaded());
        QString token;
        if (staged) {
            token = stage(rig);
        } else {
            QVERIFY(bounded::finishVoid(rig.provider.startActiveDiscovery()));
        }
        // Skipping 31 s puts the offer past its 30 s expiry; the other rows skip 0.
        rig.now = rig.now.addSecs(clockSkipSeconds);
        rig.sent.clear();

        // Discovery hears a new peer.
        rig.provider.nearby().discovery().onDeviceFound(
            lanPeer(u"peer-j1"_s, closedLoopbackPort()));
        QVERIFY(rig.provider.device(u"peer-j1"_s));
        // Filtering by kLoopback keeps only datagrams addressed to the peer and leaves out
        // broadcast rounds.
        QCOMPARE(rig.air(kLoopback), pushed ? QStringList{u"AIR_GRAB "_s + token} : QStringList{});
        QCOMPARE(rig.sentOf(u"AIR_GRAB"_s, kLoopback).size(), pushed ? 1 : 0);
    }

    // --- Air: offers heard from other devices --------------------------------------

    void incomingOffer() {
        Rig rig;
        QVERIFY(rig.loaded());
        QSignalSpy changed(&rig.provider, &DeviceProvider::changed);
        const QDateTime start = rig.now;

        rig.provider._setIncomingAirSession(offer(u"aaaa0000-001"_s, start.addSecs(10)));
        // The first offer heard emits changed once and is reported both as a session and as a map.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(rig.provider.activeIncomingAirSession()->token(), u"aaaa0000-001"_s);
        QCOMPARE(rig.provider.activeIncomingAirSessionMap().value(u"token"_s).toString(),
                 u"aaaa0000-001"_s);
        QVERIFY(rig.provider.incomingAirTimer());
        // The timer waits until expiry plus 100 ms: 10 s gives 10100, after 4 s the same offer
        // gives 6100, and a 20 s offer heard at 4 s gives 16 s plus 100 ms, so 16100.
        QCOMPARE(rig.provider.incomingAirTimer()->interval(), 10100);
        QVERIFY(rig.provider.incomingAirTimer()->isActive());

        // The same offer heard again 4 s later: no news, the wait starts over.
        rig.now = start.addSecs(4);
        rig.provider._setIncomingAirSession(offer(u"aaaa0000-001"_s, start.addSecs(10)));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(rig.provider.incomingAirTimer()->interval(), 6100);
        QVERIFY(rig.provider.incomingAirTimer()->isActive());

        // Another offer replaces it.
        rig.provider._setIncomingAirSession(offer(u"bbbb0000-002"_s, start.addSecs(20)));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(rig.provider.activeIncomingAirSession()->token(), u"bbbb0000-002"_s);
        QCOMPARE(rig.provider.incomingAirTimer()->interval(), 16100);

        // Expired by the clock: no longer live, though still the latest heard.
        rig.now = start.addSecs(21);
        // Whether an offer is active is judged against the clock, while incomingAirSession still
        // returns the last offer heard.
        QVERIFY(!rig.provider.activeIncomingAirSession());
        QVERIFY(rig.provider.activeIncomingAirSessionMap().isEmpty());
        QCOMPARE(rig.provider.incomingAirSession()->token(), u"bbbb0000-002"_s);
    }

    void incomingOfferEnds_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("ends");
        QTest::newRow("cancel with its token") << u"cancel"_s << true;
        // A cancel naming a different token is ignored, so the offer and its timer remain.
        QTest::newRow("cancel with another token") << u"other cancel"_s << false;
        QTest::newRow("timer") << u"timer"_s << true;
    }

    void incomingOfferEnds() {
        QFETCH(QString, how);
        QFETCH(bool, ends);
        Rig rig;
        QVERIFY(rig.loaded());
        // As discovery reports the offer.
        rig.provider.nearby().discovery().onAirGrab(offer(u"aaaa0000-001"_s, rig.now.addSecs(10)));
        QVERIFY(rig.provider.activeIncomingAirSession());
        QSignalSpy changed(&rig.provider, &DeviceProvider::changed);

        if (how == u"cancel") {
            rig.provider.nearby().discovery().onAirCancel(u"aaaa0000-001"_s);
        } else if (how == u"other cancel") {
            rig.provider.nearby().discovery().onAirCancel(u"cccc0000-003"_s);
        } else {
            // Fires the expiry timer early; it clears both the offer and the timer itself.
            rig.provider.incomingAirTimer()->start(0);
            QTRY_VERIFY_WITH_TIMEOUT(!rig.provider.incomingAirSession(), 1000);
        }
        // An ending emits changed exactly once and removes the timer; a non-ending leaves both
        // unchanged.
        QCOMPARE(changed.count(), ends ? 1 : 0);
        QCOMPARE(rig.provider.incomingAirSession().has_value(), !ends);
        QCOMPARE(rig.provider.incomingAirTimer() != nullptr, !ends);
    }

    void claimWithoutLiveOffer_data() {
        QTest::addColumn<bool>("heard");
        QTest::newRow("nothing heard") << false;
        QTest::newRow("offer expired") << true;
    }

    void claimWithoutLiveOffer() {
        QFETCH(bool, heard);
        Rig rig;
        QVERIFY(rig.loaded());
        if (heard) {
            rig.provider._setIncomingAirSession(offer(u"aaaa0000-001"_s, rig.now.addSecs(10)));
            rig.now = rig.now.addSecs(11);
        }
        // With no live offer the claim reports false, sends nothing and never starts the transfer
        // server.
        QCOMPARE(bounded::finish(rig.provider.claimIncomingAirSession()), std::optional(false));
        // Waits so that a late datagram would still be captured before the check.
        QTest::qWait(250);
        QVERIFY(rig.sent.isEmpty());
        QVERIFY(!rig.provider.nearby().server().port());
    }

    // Two devices on loopback: one stages, hands the offer to the other as a
    // late joiner, and the other claims it over HTTP.
    void claimReachesTheSenderOnce() {
        Rig sender;
        Rig receiver;
        QVERIFY(sender.loaded() && receiver.loaded());
        // The receiver's own record, with the port its server listens on, is what the sender's
        // discovery is made to hear.
        const auto receiverRecord = bounded::finish(
            receiver.provider.nearby().ensureAirDeviceReady(receiver.provider.displayName()));
        QVERIFY(receiverRecord);
        const QString receiverId = receiver.provider.nearby().localId();

        const QString token = stage(sender);
        QVERIFY(!token.isEmpty());
        const int senderPort = int(*sender.provider.nearby().server().port());
        QStringList claims;
        connect(&sender.provider, &DeviceProvider::airGrabClaimed, this,
                [&](const QString& claimerId, const QString& t) {
                    claims.append(claimerId + u'/' + t);
                });
        int claimRequests = 0;
        HttpTransferServer& senderServer = sender.provider.nearby().server();
        // Wraps the sender's claim handler to count HTTP claims; the earlier handler is copied
        // into `wired` before the replacement, so every claim still reaches it.
        senderServer.onAirClaim = [&claimRequests, wired = senderServer.onAirClaim](
                                      const QString& t, const NearbyDevice& claimer) {
            ++claimRequests;
            wired(t, claimer);
        };

        // The sender's discovery hears the receiver at 127.0.0.1.
        sender.provider.nearby().discovery().onDeviceFound(
            receiverRecord->copyWith({.ip = kLoopback}));
        QCOMPARE(sender.air(kLoopback), QStringList{u"AIR_GRAB "_s + token});
        // Waits up to 5 s for the receiver to hold the offer, then checks that it names the
        // sender's loopback address and server port.
        QTRY_VERIFY_WITH_TIMEOUT(receiver.provider.activeIncomingAirSession(), 5000);
        const AirGrabSession heard = *receiver.provider.activeIncomingAirSession();
        QCOMPARE(heard.token(), token);
        QCOMPARE(heard.sender().ip(), kLoopback);
        QCOMPARE(heard.sender().port(), senderPort);

        // A successful claim reports true and drops the offer from the receiver at once.
        QCOMPARE(bounded::finish(receiver.provider.claimIncomingAirSession()), std::optional(true));
        QVERIFY(!receiver.provider.activeIncomingAirSession());
        // The claim, and its repeat 180 ms later, both reach the sender.
        QTRY_COMPARE_WITH_TIMEOUT(claimRequests, 2, 5000);
        // Both AIR_CLAIM datagrams are addressed to the sender's loopback address, not broadcast.
        QCOMPARE(receiver.air(kLoopback),
                 (QStringList{u"AIR_CLAIM "_s + token, u"AIR_CLAIM "_s + token}));
        QTest::qWait(300);

        // Although two claim requests arrived, airGrabClaimed fires once, with the receiver's id
        // and the token.
        QCOMPARE(claims, QStringList{receiverId + u'/' + token});
        QVERIFY(!sender.provider.outgoingAirToken());
        QVERIFY(sender.provider.device(receiverId));
        QVERIFY(sender.air().filter(u"AIR_CANCEL"_s).isEmpty());
        // The claimed offer does not come back to the receiver, even when a copy
        // of it still arrives; another offer is heard as usual.
        QVERIFY(!receiver.provider.incomingAirSession());
        // Delivering the claimed offer again does not bring it back.
        receiver.provider.nearby().discovery().onAirGrab(heard);
        QVERIFY(!receiver.provider.incomingAirSession());
        // An offer with a new token is still taken up as usual.
        receiver.provider.nearby().discovery().onAirGrab(
            offer(u"bbbb0000-002"_s, receiver.now.addSecs(10)));
        QCOMPARE(receiver.provider.activeIncomingAirSession()->token(), u"bbbb0000-002"_s);
    }
};

KITEWAVE_TEST_MAIN(TestDeviceProvider)
#include "test_device_provider.moc"
