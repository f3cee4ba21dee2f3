// The state objects as QML sees them (`import Kitewave`): three singletons
// handed out by the registry that the C++ side uses too, made in the order
// they are first looked up. A QQmlEngine without any window evaluates the
// snippets.

#include "bounded_wait.h"
#include "providers/device_provider.h"
#include "providers/locale_provider.h"
#include "providers/peer_list_model.h"
#include "providers/qml/app_core.h"
#include "providers/transfer_provider.h"
#include "services/http_transfer_server.h"
#include "services/network_info_service.h"
#include "test_env.h"

#include <QHostAddress>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// An object made from `body`, placed in a QtObject importing Kitewave.
std::unique_ptr<QObject> evaluate(QQmlEngine& engine, const QString& body) {
    // The component is created on the engine, so the snippet sees the engine's Kitewave
    // registration.
    QQmlComponent component(&engine);
    // The body is wrapped in a QtObject importing QtQml and Kitewave; the URL only names the
    // snippet in error messages and is never read.
    component.setData(u"import QtQml\nimport Kitewave\nQtObject {\n"_s.toUtf8() + body.toUtf8() +
                          "\n}\n",
                      QUrl::fromLocalFile(u"/snippet.qml"_s));
    // create() returns null on any error; the unique_ptr owns the object, and every caller
    // declares it after its engine, so it is destroyed first.
    std::unique_ptr<QObject> object(component.create());
    if (!object) {
        // The component's errors are printed so that a failing QVERIFY(object) shows why.
        qWarning().noquote() << component.errorString();
    }
    return object;
}

} // namespace

class TestQmlState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        // Before each test, the service's interface lister returns nothing, so nothing the states
        // ask of NetworkInfoService depends on the host.
        NetworkInfoService::setInterfaceLister([] { return NetworkInfoService::InterfaceList{}; });
    }

    void singletonsAreTheRegistrysObjects() {
        AppCore core(0);
        QQmlEngine engine;
        const auto object = evaluate(engine, u"property var locale: LocaleProvider\n"
                                             u"property var device: DeviceProvider\n"
                                             u"property var transfer: TransferProvider\n"
                                             u"property var peers: DeviceProvider.peers\n"
                                             u"property var batch: TransferProvider.batchModel"_s);
        QVERIFY(object);
        // Pointer equality: the QML singleton is the registry's own object, not a copy made for
        // the engine.
        QCOMPARE(object->property("locale").value<QObject*>(), &core.locale());
        QCOMPARE(object->property("device").value<QObject*>(), &core.device());
        QCOMPARE(object->property("transfer").value<QObject*>(), &core.transfer());
        QCOMPARE(object->property("peers").value<QObject*>(), core.device().peers());
        QCOMPARE(object->property("batch").value<QObject*>(), core.transfer().batchModel());
    }

    void statesAreMadeInTheOrderTheyAreLookedUp() {
        AppCore core(0);
        QQmlEngine engine;
        // The root reads the language state only.
        const auto root = evaluate(engine, u"property bool dark: LocaleProvider.isDarkMode"_s);
        QVERIFY(root);
        // Only the singleton the root snippet read has been made.
        QCOMPARE(core.createdStates(), QStringList{u"LocaleProvider"_s});
        // Then the frame looks up the device state and the transfer state.
        const auto frame = evaluate(engine, u"property string name: DeviceProvider.displayName\n"
                                            u"property bool incoming: "
                                            u"TransferProvider.isIncomingBatch"_s);
        QVERIFY(frame);
        // The device and transfer states come in the order the frame snippet looked them up.
        QCOMPARE(core.createdStates(),
                 (QStringList{u"LocaleProvider"_s, u"DeviceProvider"_s, u"TransferProvider"_s}));
        // The QML property reads the same display name the C++ side sees.
        QCOMPARE(frame->property("name").toString(), core.device().displayName());
    }

    void theEngineDoesNotOwnTheStates() {
        AppCore core(0);
        // A QPointer clears itself if its object is deleted, so it can tell whether destroying the
        // engine deleted the state.
        QPointer<QObject> device;
        {
            QQmlEngine engine;
            const auto object = evaluate(engine, u"property var device: DeviceProvider"_s);
            QVERIFY(object);
            device = object->property("device").value<QObject*>();
        }
        // The state outlives the engine and is still the registry's device state.
        QVERIFY(device);
        QCOMPARE(device.data(), &core.device());
    }

    // An action with a result hands QML a task it can then(), here against a
    // real transfer server on the loopback address.
    void actionsYieldTasksToQml() {
        const NearbyDevice local(u"abcd1234"_s, u"Loopback Box"_s, u"127.0.0.1"_s,
                                 Protocol::kTransferPort, u"linux"_s);
        HttpTransferServer server(Protocol::kTransferPort);
        // Both optional layers must be set and the port must equal the transfer port, or the test
        // stops here.
        const std::optional<std::optional<quint16>> port =
            bounded::finish(server.startServer(local));
        QVERIFY(port && *port == Protocol::kTransferPort);

        AppCore core(0);
        QQmlEngine engine;
        // All three calls start in Component.onCompleted, and their then() callbacks fill the
        // properties later, in whatever order the tasks finish.
        const auto object = evaluate(
            engine, u"property var connected\n"
                    u"property var unreachable\n"
                    u"property var peer\n"
                    u"Component.onCompleted: {\n"
                    u"    DeviceProvider.connectByIp(\"127.0.0.1\").then(ok => connected = ok)\n"
                    u"    DeviceProvider.connectByIp(\"192.0.2.1\").then(ok => unreachable = ok)\n"
                    u"    DeviceProvider.connectAndGetDevice(\"127.0.0.1\").then(p => peer = p)\n"
                    u"}"_s);
        QVERIFY(object);
        // The properties start undefined, so isValid() turns true only once each callback has run;
        // the wait is bounded by the shared hang limit.
        QTRY_VERIFY_WITH_TIMEOUT(object->property("connected").isValid() &&
                                     object->property("unreachable").isValid() &&
                                     object->property("peer").isValid(),
                                 bounded::kHangLimitMs);
        QCOMPARE(object->property("connected").toBool(), true);
        QCOMPARE(object->property("unreachable").toBool(), false);
        const QVariantMap peer = object->property("peer").toMap();
        // The peer arrives in QML as a map carrying the server's id, name and device type.
        QCOMPARE(peer.value(u"id"_s).toString(), u"abcd1234"_s);
        QCOMPARE(peer.value(u"name"_s).toString(), u"Loopback Box"_s);
        QCOMPARE(peer.value(u"deviceType"_s).toString(), u"linux"_s);
        // Both successful calls reached the same device, and the peer list holds one row for it.
        QCOMPARE(core.device().peers()->rowCount(), 1);
        // The server is stopped within the bound so that the port is free for later tests.
        QVERIFY(bounded::finishVoid(server.stopServer()));
    }

    // The registry joins the nearby service's transfer events to the transfer
    // state once both exist; what the state announces reaches QML as signals.
    void eventsReachQmlAsSignals() {
        AppCore core(0);
        QQmlEngine engine;
        const auto object = evaluate(engine, u"property int started: 0\n"
                                             u"property int completed: 0\n"
                                             u"property var started_: Connections {\n"
                                             u"    target: TransferProvider\n"
                                             u"    function onTransferStarted() { started++ }\n"
                                             u"    function onBatchCompleted() { completed++ }\n"
                                             u"}"_s);
        QVERIFY(object);
        const NearbyDevice sender(u"peer0001"_s, u"Sender"_s, u"127.0.0.1"_s, 53318);
        NearbyService& nearby = core.device().nearby();
        // The incoming batch is fed straight into the nearby service, as if a sender had offered
        // one file.
        nearby.onIncomingBatch(
            u"sess_1"_s, sender,
            {FileTransfer(u"f1"_s, u"a.txt"_s, 3, TransferStatus::pending, false)});
        QCOMPARE(core.transfer().batchCount(), 1);
        QVERIFY(core.transfer().transfer(u"f1"_s)->isIncoming());
        nearby.onTransferCompleted(u"f1"_s, u"/tmp/a.txt"_s);
        // Both counts are read without waiting, so the signals have reached QML by the time the
        // calls return.
        QCOMPARE(object->property("started").toInt(), 1);
        QCOMPARE(object->property("completed").toInt(), 1);
    }

    // A binding to a localized text follows the language. A call has no change
    // signal of its own: a binding reads effectiveLanguage with it.
    void textBindingsFollowTheLanguage() {
        AppCore core(0);
        QQmlEngine engine;
        const auto object =
            evaluate(engine, u"property string title: LocaleProvider.texts.rateTitle\n"
                             u"property string files: "
                             u"LocaleProvider.effectiveLanguage && "
                             u"LocaleProvider.plural(\"homeFilesCount\", 3)"_s);
        QVERIFY(object);
        // setLanguage returns true when it accepts the language.
        QVERIFY(core.locale().setLanguage(u"es"_s));
        QCOMPARE(object->property("title").toString(), u"¿Te gusta Kitewave?"_s);
        QCOMPARE(object->property("files").toString(), u"3 archivos"_s);
        QVERIFY(core.locale().setLanguage(u"en"_s));
        QCOMPARE(object->property("title").toString(), u"Enjoying Kitewave?"_s);
        QCOMPARE(object->property("files").toString(), u"3 files"_s);
        // The test ends with the language following the system again.
        QVERIFY(core.locale().setLanguage(u"system"_s));
    }

    void aFreshRegistryHandsOutFreshStates() {
        {
            AppCore core(0);
            core.device();
            // While this registry lives, AppCore::current() returns it.
            QCOMPARE(&AppCore::current(), &core);
        }
        AppCore core(0);
        QQmlEngine engine;
        const auto object = evaluate(engine, u"property var device: DeviceProvider"_s);
        QVERIFY(object);
        QCOMPARE(object->property("device").value<QObject*>(), &core.device());
        // The later registry hands out its own device state, and its list of made states starts
        // afresh with DeviceProvider alone.
        QCOMPARE(core.createdStates(), QStringList{u"DeviceProvider"_s});
    }

    // An accepted claim of the staged offer reaches QML with the claimer as a
    // peer map (the home screen sends it the files), beside the id signal
    // kitewave-cli uses.
    void airGrabClaimReachesQmlAsPeerMap() {
        AppCore core(0);
        DeviceProvider& device = core.device();
        // Discovery's send function is replaced by one that reports every payload as fully sent,
        // so staging and claiming never reach the network.
        device.nearby().discovery().setTransmit([](const QByteArray& payload, const QHostAddress&,
                                                   quint16) -> qint64 { return payload.size(); });
        QQmlEngine engine;
        const auto object = evaluate(engine, u"property var claimer: null\n"
                                             u"property string token: \"\"\n"
                                             u"property var on: Connections {\n"
                                             u"    target: DeviceProvider\n"
                                             u"    function onAirGrabClaimedBy(c, t) {\n"
                                             u"        claimer = c; token = t;\n"
                                             u"    }\n"
                                             u"}"_s);
        QVERIFY(object);
        QStringList byId;
        // Collects the id sent by the plain id signal, next to the peer map QML receives.
        connect(&device, &DeviceProvider::airGrabClaimed, this,
                [&byId](const QString& id, const QString&) { byId.append(id); });
        const QString token =
            bounded::finish(device.stageAirGrab(1, u"beach.jpg"_s, 10)).value_or(QString());
        QVERIFY(!token.isEmpty());
        // The claimer reports this loopback port; the push made to it later is expected to fail.
        const quint16 port = closedLoopbackPort();
        const NearbyDevice claimer(u"peer-c9"_s, u"Laptop"_s, u"127.0.0.1"_s, port, u"linux"_s);
        const LogCapture log;

        // A claim for the staged token is fed straight into discovery, as if the claimer had
        // answered.
        device.nearby().discovery().onAirClaim(token, claimer);

        QCOMPARE(byId, QStringList{u"peer-c9"_s});
        QCOMPARE(object->property("token").toString(), token);
        const QVariantMap map = object->property("claimer").toMap();
        // The map QML receives is the peer list's record map of the claimer.
        QCOMPARE(map, PeerListModel::recordMap(claimer));
        QCOMPARE(map.value(u"name"_s).toString(), u"Laptop"_s);
        QCOMPARE(map.value(u"port"_s).toInt(), int(port));
        // The claimer, new to this device, was also handed the offer: that
        // push ends (refused) before the state is torn down.
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(u"postAirGrab to 127.0.0.1 failed"_s), 10000);
        // dispose() runs before stopAll(true), which must finish within its bound.
        device.dispose();
        QVERIFY(bounded::finishVoid(device.nearby().stopAll(true)));
    }
};

KITEWAVE_TEST_MAIN(TestQmlState)
#include "test_qml_state.moc"
