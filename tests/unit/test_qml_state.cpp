// The state objects as QML sees them (`import Kitewave`): three singletons
// handed out by the registry that the C++ side uses too, made in the order
// they are first looked up. A QQmlEngine without any window evaluates the
// snippets.

#include "providers/qml/app_core.h"
#include "providers/qml/qml_device_provider.h"
#include "providers/qml/qml_locale_provider.h"
#include "providers/qml/qml_transfer_provider.h"
#include "services/network_info_service.h"
#include "test_env.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// An object made from `body`, placed in a QtObject importing Kitewave.
std::unique_ptr<QObject> evaluate(QQmlEngine& engine, const QString& body) {
    QQmlComponent component(&engine);
    component.setData(u"import QtQml\nimport Kitewave\nQtObject {\n"_s.toUtf8() + body.toUtf8() +
                          "\n}\n",
                      QUrl::fromLocalFile(u"/snippet.qml"_s));
    std::unique_ptr<QObject> object(component.create());
    if (!object) {
        qWarning().noquote() << component.errorString();
    }
    return object;
}

} // namespace

class TestQmlState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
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
        QCOMPARE(core.createdStates(), QStringList{u"LocaleProvider"_s});
        // Then the frame looks up the device state and the transfer state.
        const auto frame = evaluate(engine, u"property string name: DeviceProvider.displayName\n"
                                            u"property bool incoming: "
                                            u"TransferProvider.isIncomingBatch"_s);
        QVERIFY(frame);
        QCOMPARE(core.createdStates(),
                 (QStringList{u"LocaleProvider"_s, u"DeviceProvider"_s, u"TransferProvider"_s}));
        QCOMPARE(frame->property("name").toString(), core.device().displayName());
    }

    void theEngineDoesNotOwnTheStates() {
        AppCore core(0);
        QPointer<QObject> device;
        {
            QQmlEngine engine;
            const auto object = evaluate(engine, u"property var device: DeviceProvider"_s);
            QVERIFY(object);
            device = object->property("device").value<QObject*>();
        }
        QVERIFY(device);
        QCOMPARE(device.data(), &core.device());
    }

    void aFreshRegistryHandsOutFreshStates() {
        {
            AppCore core(0);
            core.device();
            QCOMPARE(&AppCore::current(), &core);
        }
        AppCore core(0);
        QQmlEngine engine;
        const auto object = evaluate(engine, u"property var device: DeviceProvider"_s);
        QVERIFY(object);
        QCOMPARE(object->property("device").value<QObject*>(), &core.device());
        QCOMPARE(core.createdStates(), QStringList{u"DeviceProvider"_s});
    }
};

KITEWAVE_TEST_MAIN(TestQmlState)
#include "test_qml_state.moc"
