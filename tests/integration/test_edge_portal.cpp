// The home screen's edge portal stream as QML makes it (`EdgePortal`), against
// our own transfer server, and the flag that hides the portal hint for good.

#include "config/preference_keys.h"
#include "portal_receiver.h"
#include "providers/qml/qml_edge_portal.h"
#include "services/preferences_store.h"
#include "test_env.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const QByteArray kCancel = R"({"type":"DRAG_CANCEL"})";

// An EdgePortal made by the QML engine, as the home screen makes it.
QmlEdgePortal* makePortal(QQmlEngine& engine, std::unique_ptr<QObject>& holder) {
    QQmlComponent component(&engine);
    component.setData("import QtQml\nimport Kitewave\nQtObject {\n"
                      "    property EdgePortal stream: EdgePortal {}\n}\n",
                      QUrl::fromLocalFile(u"/edge_portal.qml"_s));
    holder.reset(component.create());
    if (!holder) {
        qWarning().noquote() << component.errorString();
        return nullptr;
    }
    return qobject_cast<QmlEdgePortal*>(holder->property("stream").value<QObject*>());
}

bool call(QObject* object, const char* method, QGenericArgument a = {}, QGenericArgument b = {},
          QGenericArgument c = {}) {
    return QMetaObject::invokeMethod(object, method, a, b, c);
}

} // namespace

class TestEdgePortal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The flag starts false, is stored true by the first use and stays true
    // for every element made later; only the first use reports a change.
    void usedFlagIsStored() {
        QQmlEngine engine;
        std::unique_ptr<QObject> holder;
        QmlEdgePortal* portal = makePortal(engine, holder);
        QVERIFY(portal);
        QCOMPARE(portal->property("hasUsedEdgePortal").toBool(), false);
        QSignalSpy changed(portal, &QmlEdgePortal::hasUsedEdgePortalChanged);

        QVERIFY(call(portal, "rememberEdgePortalUsed"));
        QCOMPARE(portal->property("hasUsedEdgePortal").toBool(), true);
        QVERIFY(call(portal, "rememberEdgePortalUsed"));
        QCOMPARE(changed.size(), 1);

        QCOMPARE(PreferencesStore::instance().getBool(PreferenceKeys::hasUsedEdgePortal),
                 std::optional<bool>(true));
        const QString file =
            QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                .filePath(u"Kitewave/kitewave.ini"_s);
        QSettings onDisk(file, QSettings::IniFormat);
        QCOMPARE(onDisk.value(PreferenceKeys::hasUsedEdgePortal).toBool(), true);

        std::unique_ptr<QObject> laterHolder;
        QmlEdgePortal* later = makePortal(engine, laterHolder);
        QVERIFY(later);
        QCOMPARE(later->property("hasUsedEdgePortal").toBool(), true);
    }

    // connectTo starts the connection and returns before it is up (what is
    // sent meanwhile is dropped); once up, moves and drops reach the peer as
    // sent, and the end of the element ends the stream.
    void streamsToPeer() {
        PortalReceiver rx;
        QVERIFY(rx.start());
        QQmlEngine engine;
        std::unique_ptr<QObject> holder;
        QmlEdgePortal* portal = makePortal(engine, holder);
        QVERIFY(portal);
        QSignalSpy connectedChanged(portal, &QmlEdgePortal::connectedChanged);
        QSignalSpy finished(portal, &QmlEdgePortal::connectFinished);

        QVERIFY(
            call(portal, "connectTo", Q_ARG(QString, u"127.0.0.1"_s), Q_ARG(int, int(rx.port))));
        QVERIFY(call(portal, "sendDragMove", Q_ARG(QString, u"too-early.txt"_s), Q_ARG(double, 0.5),
                     Q_ARG(double, 0.5)));
        QVERIFY(!portal->property("connected").toBool());
        QCOMPARE(finished.size(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(portal->property("connected").toBool(), 10'000);
        QCOMPARE(connectedChanged.size(), 1);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first(), (QVariantList{u"127.0.0.1"_s, true}));

        QVERIFY(call(portal, "sendDragMove", Q_ARG(QString, u"photo.jpg"_s), Q_ARG(double, 0.25),
                     Q_ARG(double, 0.5)));
        QVERIFY(call(portal, "sendDragCancel"));
        QVERIFY(call(portal, "sendDragDrop", Q_ARG(QString, u"photo.jpg"_s)));
        QTRY_COMPARE(rx.events.size(), 3);
        QCOMPARE(rx.events,
                 (QList<QByteArray>{
                     R"({"type":"DRAG_MOVE","fileName":"photo.jpg","penetration":0.5,"y":0.25})",
                     kCancel, R"({"type":"DRAG_DROP","fileName":"photo.jpg"})"}));

        // The same peer again keeps the open stream: nothing ends on its side.
        QVERIFY(
            call(portal, "connectTo", Q_ARG(QString, u"127.0.0.1"_s), Q_ARG(int, int(rx.port))));
        QTRY_COMPARE(finished.size(), 2);
        QCOMPARE(finished.last(), (QVariantList{u"127.0.0.1"_s, true}));
        QTest::qWait(100);
        QCOMPARE(rx.events.size(), 3);
        QVERIFY(portal->property("connected").toBool());

        holder.reset();
        QTRY_COMPARE(rx.events.size(), 4);
        QCOMPARE(rx.events.last(), kCancel);
    }

    // An element that goes while its connection is still being opened lets
    // go of the half-open socket once the attempt gives up.
    void goneWhileConnecting() {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress(u"127.0.0.1"_s), 0));
        QQmlEngine engine;
        std::unique_ptr<QObject> holder;
        QmlEdgePortal* portal = makePortal(engine, holder);
        QVERIFY(portal);
        LogCapture log;
        QVERIFY(call(portal, "connectTo", Q_ARG(QString, u"127.0.0.1"_s),
                     Q_ARG(int, int(silent.serverPort()))));
        QTRY_VERIFY(silent.hasPendingConnections());
        std::unique_ptr<QTcpSocket> accepted(silent.nextPendingConnection());
        holder.reset();
        QTRY_VERIFY_WITH_TIMEOUT(accepted->state() == QAbstractSocket::UnconnectedState, 10'000);
        QTRY_VERIFY(log.contains(u"Failed to connect to portal stream"_s));
    }

    // An attempt where nobody listens ends as not connected.
    void connectFinishedWithoutPeer() {
        QQmlEngine engine;
        std::unique_ptr<QObject> holder;
        QmlEdgePortal* portal = makePortal(engine, holder);
        QVERIFY(portal);
        QSignalSpy finished(portal, &QmlEdgePortal::connectFinished);
        QVERIFY(call(portal, "connectTo", Q_ARG(QString, u"127.0.0.1"_s),
                     Q_ARG(int, int(closedLoopbackPort()))));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10'000);
        QCOMPARE(finished.first(), (QVariantList{u"127.0.0.1"_s, false}));
        QVERIFY(!portal->property("connected").toBool());
    }
};

KITEWAVE_TEST_MAIN(TestEdgePortal)
#include "test_edge_portal.moc"
