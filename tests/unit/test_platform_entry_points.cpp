#include "services/direct_p2p_service.h"
#include "services/permission_service.h"

#include "test_env.h"

#include <QCoroTask>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The desktop has no runtime permissions and no direct links: every entry
// point must complete at once, without effect and without a log line, however
// often and in whatever order it is called.
class TestPlatformEntryPoints : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void permissionsCompleteQuietly() {
        LogCapture log;
        PermissionService permissions;
        QVERIFY(QCoro::waitFor(permissions.requestAllPermissions()));
        QVERIFY(QCoro::waitFor(permissions.requestAllPermissions()));
        QCoro::waitFor(permissions.openSettings());
        QVERIFY(log.lines().isEmpty());
    }

    void directLinkCallsAreInert() {
        LogCapture log;
        DirectP2pService direct;
        // A stop before any start, and every call twice in a row.
        for (int round = 0; round < 2; ++round) {
            QCoro::waitFor(direct.stopWifiDirectDiscovery());
            QCoro::waitFor(direct.stopWifiDirectAdvertising());
            QVERIFY(!QCoro::waitFor(direct.ensureLanWifiRouting(true)));
            QVERIFY(!QCoro::waitFor(direct.ensureLanWifiRouting(u"1a2b3c4d"_s)));
            QVERIFY(!QCoro::waitFor(direct.startWifiDirectDiscovery(true)));
            QVERIFY(!QCoro::waitFor(direct.startWifiDirectDiscovery(false)));
            QVERIFY(!QCoro::waitFor(direct.startWifiDirectAdvertising()));
            QVERIFY(!QCoro::waitFor(
                direct.startNsdAdvertising(u"linux"_s, u"1a2b3c4d"_s, u"Desk"_s, 53318)));
        }
        const DirectP2pStatus status = QCoro::waitFor(direct.getDirectStatus());
        const QList<bool> flags{status.wifiDirectSupported, status.wifiDirectEnabled,
                                status.connected, status.lanRoutingPreferred, status.groupOwner};
        QCOMPARE(flags, (QList<bool>{false, false, false, true, false}));
        QVERIFY(status.groupSsid.isEmpty() && status.groupOwnerIp.isEmpty() &&
                status.peerAddress.isEmpty());
        QVERIFY(log.lines().isEmpty());
    }
};

KITEWAVE_TEST_MAIN(TestPlatformEntryPoints)
#include "test_platform_entry_points.moc"
