/*
 * Tests NetworkInfoService through its static functions: the per-address validity rules and their
 * rejection texts, the ranking of listed interfaces into primary, hotspot and other groups, the
 * local-address and broadcast-destination lists built from that ranking, the cache, and failure
 * handling. Most tests install a lambda as the interface lister; it returns the `_listing` member
 * and counts its calls in `_listCalls`, so a test can change what the system reports partway
 * through and see whether the service asked again. The coroutine getters are run to completion
 * with QCoro::waitFor. After every test, cleanup puts back the system lister, and the last test
 * runs against the host's real interfaces, checking only properties that hold on any machine.
 */
#include "services/network_info_service.h"

#include "test_env.h"

#include <QCoroTask>
#include <QTest>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

using Interface = NetworkInfoService::Interface;
using InterfaceList = NetworkInfoService::InterfaceList;

// Lets QVariant hold an Interface, which the data-driven tests need to store InterfaceList columns
// and QFETCH them back.
Q_DECLARE_METATYPE(NetworkInfoService::Interface)

namespace {

// Builds an Interface from UTF-8 literals, keeping the addresses in the order given; an empty list
// gives an interface with no addresses, as used for wlan0 in
// interfaceWithoutValidAddressIsLeftOut.
Interface nic(const char* name, std::initializer_list<const char*> addresses) {
    Interface result{QString::fromUtf8(name), {}};
    for (const char* address : addresses) {
        result.addresses.append(QString::fromUtf8(address));
    }
    return result;
}

QStringList texts(std::initializer_list<const char*> items) {
    QStringList result;
    for (const char* item : items) {
        result.append(QString::fromUtf8(item));
    }
    return result;
}

// Keeps the order of `interfaces`, so comparing its result checks the ranking as well as which
// interfaces survived.
QStringList namesOf(const InterfaceList& interfaces) {
    QStringList result;
    for (const Interface& iface : interfaces) {
        result.append(iface.name);
    }
    return result;
}

// The three entries getBroadcastAddresses puts first, in this order, whatever the listing holds:
// they are the whole answer for an empty or fully rejected listing and the prefix in every other
// case.
const QStringList kFixedDestinations = texts({"255.255.255.255", "224.0.0.1", "224.0.0.167"});

} // namespace

class TestNetworkInfo : public QObject {
    Q_OBJECT

private:
    // The listing the installed lambda returns; it is read at each call, so assigning it later
    // changes only what the next listing sees.
    InterfaceList _listing;
    // How many times the service invoked the lister since the last useFakeLister; the cache tests
    // compare it to prove when a read was served without listing again.
    int _listCalls = 0;

    // Serves `_listing` and counts how often the system would have been asked.
    void useFakeLister(const InterfaceList& listing) {
        // Assigned before the lister is installed, because installing a lister empties the cache
        // (settingListerEmptiesCache) and the next read lists at once.
        _listing = listing;
        _listCalls = 0;
        // Captures `this` and returns `_listing` by value at call time.
        NetworkInfoService::setInterfaceLister([this] {
            ++_listCalls;
            return _listing;
        });
    }

    static InterfaceList lanInterfaces(bool forceRefresh = false) {
        // Blocks until the coroutine finishes; without forceRefresh a result less than three
        // seconds old is served from the cache.
        return QCoro::waitFor(NetworkInfoService::getLanInterfaces(forceRefresh));
    }

    static QStringList localAddresses(bool forceRefresh = false) {
        return QCoro::waitFor(NetworkInfoService::getLocalIpAddresses(forceRefresh));
    }

private Q_SLOTS:
    void cleanup() {
        // An empty lister puts back the system listing and also empties the cache, so no test sees
        // interfaces cached by the one before it.
        NetworkInfoService::setInterfaceLister({});
        _listing.clear();
        _listCalls = 0;
    }

    // --- isValidLanInterface -------------------------------------------------

    void validLanInterface_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");

        const auto row = [](const char* name, const char* address, bool valid) {
            // Each row is named by interface and address, so rows sharing a name such as xyz0 stay
            // distinct in the report.
            QTest::addRow("%s / %s", name, address)
                << QString::fromUtf8(name) << QString::fromUtf8(address) << valid;
        };

        // Primary Wi-Fi and Ethernet names accept any usable address, public ones too.
        row("eth0", "203.0.113.5", true);
        row("enp3s0", "198.51.100.23", true);
        row("wlp2s0", "192.168.1.20", true);
        row("wlan0", "10.0.0.5", true);
        row("Wi-Fi", "203.0.113.7", true);
        row("Ethernet 2", "198.51.100.4", true);
        row("WLAN", "172.20.1.1", true);
        // A primary name accepts even a malformed address like "10", while xyz0 with "10" fails
        // further down, because only the private-range check needs to parse the address.
        row("eth1", "10", true);

        // Any other name needs a private address.
        row("xyz0", "203.0.113.5", false);
        row("xyz0", "192.168.4.2", true);
        row("xyz0", "10.20.30.40", true);
        row("wiretap0", "192.168.1.2", true);

        // Carrier-grade NAT only counts on a primary name.
        row("wlan0", "100.72.1.5", true);
        row("eth0", "100.64.0.1", true);
        row("xyz0", "100.72.1.5", false);
        row("xyz0", "100.64.0.1", false);
        row("xyz0", "100.127.255.254", false);
        // ap0 accepts public addresses (row further down), yet a carrier-grade NAT address is
        // rejected there, so that range is checked apart from the public-address rule.
        row("ap0", "100.72.1.5", false);
        row("xyz0", "100.128.0.1", false);
        row("xyz0", "100.63.0.1", false);

        // 172.16.0.0/12 boundaries.
        row("xyz0", "172.16.0.1", true);
        row("xyz0", "172.31.255.1", true);
        row("xyz0", "172.15.0.1", false);
        row("xyz0", "172.32.0.1", false);

        // Hotspot and tethering names accept a public address.
        row("ap0", "203.0.113.9", true);
        row("rndis0", "198.51.100.1", true);
        row("Local Area Connection* 10", "192.168.137.1", true);

        // Loopback, tunnel, VPN and dummy names, even with a private address.
        row("lo", "192.168.1.2", false);
        row("lo0", "192.168.1.2", false);
        row("tun0", "192.168.1.2", false);
        row("utun3", "192.168.1.2", false);
        row("tap1", "192.168.1.2", false);
        row("ppp0", "10.64.0.1", false);
        row("wg0", "10.8.0.2", false);
        row("ipsec0", "10.9.0.2", false);
        row("dummy0", "192.168.1.2", false);
        // Upper-case TUN0 is rejected like tun0, so name matching ignores case.
        row("TUN0", "192.168.1.2", false);
        // A name that only contains a tunnel marker, not just one that starts with it, is
        // rejected.
        row("usb-tun1", "192.168.1.2", false);

        // Virtual machine, container and bridge interfaces, whatever their address.
        row("docker0", "172.17.0.1", false);
        row("br-3f2a", "172.18.0.1", false);
        row("virbr0", "192.168.122.1", false);
        row("vboxnet0", "192.168.56.1", false);
        row("vmnet8", "192.168.8.1", false);
        row("vEthernet (WSL)", "172.20.16.1", false);
        // A container bridge stays rejected even with a public address, so this rule does not
        // depend on the address.
        row("vEthernet (WSL)", "203.0.113.5", false);
        row("Teredo Tunneling Pseudo-Interface", "10.1.1.1", false);

        // Cellular and modem interfaces.
        row("ims0", "10.0.0.2", false);
        // A cellular marker outweighs "wlan" in the name, and in eth-radio1 it outweighs "eth".
        row("wlan-ims0", "192.168.1.5", false);
        row("MobileData", "10.0.0.3", false);
        row("eth-radio1", "192.168.0.9", false);
        row("rmnet_data0", "10.120.4.2", false);

        // Unusable addresses on every kind of interface.
        row("eth0", "", false);
        row("eth0", "0.0.0.0", false);
        row("wlan0", "127.0.0.1", false);
        row("xyz0", "127.0.0.1", false);
        row("ap0", "169.254.10.20", false);
        row("xyz0", "169.254.10.20", false);
        row("enp3s0", "169.254.10.20", false);
        row("swlan0", "0.0.0.0", false);

        // Malformed addresses fail wherever the address must be private.
        row("xyz0", "172.x.0.1", false);
        row("xyz0", "10", false);
        row("xyz0", "172.16", false);
        row("xyz0", "172.16.0.1.5", false);
        row("xyz0", "100.x.0.1", false);
    }

    void validLanInterface() {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(bool, valid);
        QCOMPARE(NetworkInfoService::isValidLanInterface(name, address), valid);
    }

    // The reason an address is left out names the rule that rejected it, and
    // there is a reason exactly when the address is not valid.
    void rejectionReason_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("reason");

        const auto row = [](const char* name, const char* address, const char* reason) {
            QTest::addRow("%s / %s", name, address)
                << QString::fromUtf8(name) << QString::fromUtf8(address)
                << QString::fromUtf8(reason);
        };
        // An empty reason means the address is accepted.
        row("eth0", "192.168.1.20", "");
        row("xyz0", "10.1.2.3", "");
        row("eth0", "", "no address");
        row("eth0", "0.0.0.0", "no address");
        row("lo", "127.0.0.1", "loopback address");
        row("eth0", "169.254.3.4", "link-local address (no DHCP answer)");
        row("rmnet_data0", "10.120.4.2", "mobile data interface");
        row("dummy0", "192.168.1.2", "loopback or dummy interface");
        // tailscale0 gets its own VPN text, apart from the combined loopback, tunnel or VPN text
        // used for wg0 and lo.
        row("tailscale0", "100.100.1.1", "VPN interface");
        row("wg0", "10.8.0.2", "loopback, tunnel or VPN interface");
        row("lo", "192.168.1.2", "loopback, tunnel or VPN interface");
        row("docker0", "172.17.0.1", "virtual machine or container bridge");
        row("br-3f2a", "172.18.0.1", "virtual machine or container bridge");
        row("virbr0", "192.168.122.1", "virtual machine or container bridge");
        row("xyz0", "100.72.1.5",
            "carrier-grade NAT address (100.64.0.0/10) outside Wi-Fi or Ethernet");
        row("xyz0", "203.0.113.5", "public address on an interface that is not Wi-Fi or Ethernet");
    }

    void rejectionReason() {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QString, reason);
        QCOMPARE(NetworkInfoService::lanInterfaceRejection(name, address), reason);
        // Ties the two functions together: an address is valid exactly when its rejection reason
        // is empty.
        QCOMPARE(NetworkInfoService::isValidLanInterface(name, address), reason.isEmpty());
    }

    // --- Ranking -------------------------------------------------------------

    void rankGroup_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("group");

        const auto row = [](const char* name, const char* address, const char* group) {
            // Rows are named by interface alone; every name in this table is unique.
            QTest::addRow("%s", name) << QString::fromUtf8(name) << QString::fromUtf8(address)
                                      << QString::fromUtf8(group);
        };
        row("ap0", "192.168.43.1", "hotspot");
        row("p2p-wlan0-0", "192.168.49.1", "hotspot");
        row("rndis0", "192.168.42.129", "hotspot");
        row("Local Area Connection* 10", "192.168.137.1", "hotspot");
        row("swlan0", "192.168.44.1", "hotspot");
        row("softap0", "192.168.45.1", "hotspot");
        row("enp3s0", "192.168.1.20", "primary");
        row("wlp2s0", "10.0.0.5", "primary");
        row("eth0", "203.0.113.5", "primary");
        row("Wi-Fi", "192.168.0.12", "primary");
        row("wlan0", "100.72.1.5", "primary");
        row("xyz0", "192.168.7.7", "other");
        row("bond0", "10.1.1.1", "other");
    }

    // The candidate comes last from the system, after one interface of each
    // group, so its position in the result shows the group it was put in.
    void rankGroup() {
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QString, group);

        Interface candidate{name, {address}};
        // The listing holds one interface per group (eth9 primary, ap9 hotspot, xyz9 other), all
        // valid, and then the candidate; because order within a group follows the listing, the
        // candidate lands right after the interface of its own group.
        useFakeLister({nic("eth9", {"192.168.9.1"}), nic("ap9", {"192.168.9.2"}),
                       nic("xyz9", {"192.168.9.3"}), candidate});

        QStringList expected = texts({"eth9", "ap9", "xyz9"});
        // Trace for candidate wlan0 (primary): position 1 gives eth9, wlan0, ap9, xyz9; for ap0
        // (hotspot) position 2 gives eth9, ap9, ap0, xyz9; for xyz0 (other) it is appended last at
        // 3.
        const qsizetype position = group == u"primary" ? 1 : group == u"hotspot" ? 2 : 3;
        expected.insert(position, name);
        QCOMPARE(namesOf(lanInterfaces()), expected);

        // The grouping predicates are called with a lower-cased name.
        const QString lower = name.toLower();
        QCOMPARE(NetworkInfoService::_isHotspotOrP2pName(lower), group == u"hotspot");
        // Hotspot rows assert nothing about the primary-name predicate; every other row must match
        // it exactly when its group is primary.
        if (group != u"hotspot") {
            QCOMPARE(NetworkInfoService::_isPrimaryWifiOrLanName(lower), group == u"primary");
        }
    }

    void rankKeepsPlatformOrderWithinGroups() {
        useFakeLister({
            nic("xyz0", {"192.168.5.2"}),
            nic("ap0", {"192.168.43.1"}),
            nic("enp3s0", {"192.168.1.20"}),
            nic("docker0", {"172.17.0.1"}),
            nic("p2p-wlan0-0", {"192.168.49.1"}),
            nic("wlp2s0", {"10.0.0.5"}),
            nic("rndis0", {"192.168.42.129"}),
            nic("lo", {"127.0.0.1"}),
            nic("Local Area Connection* 10", {"192.168.137.1"}),
            nic("eth0", {"203.0.113.5"}),
            nic("swlan0", {"192.168.44.1"}),
            nic("bond0", {"10.8.0.2"}),
            nic("Wi-Fi", {"192.168.0.12"}),
            nic("xyz1", {"169.254.1.1", "203.0.113.9"}),
        });
        // docker0 (bridge), lo (loopback) and xyz1 (link-local, then public on a non-primary name)
        // are dropped; the rest come out as primary, then hotspot, then other, each group in
        // listing order.
        QCOMPARE(namesOf(lanInterfaces()),
                 texts({"enp3s0", "wlp2s0", "eth0", "Wi-Fi", "ap0", "p2p-wlan0-0", "rndis0",
                        "Local Area Connection* 10", "swlan0", "xyz0", "bond0"}));
    }

    void interfaceWithoutValidAddressIsLeftOut() {
        const Interface kept = nic("eth0", {"169.254.3.4", "192.168.1.20", "0.0.0.0"});
        useFakeLister({
            nic("xyz1", {"169.254.1.1", "203.0.113.9", "127.0.0.1"}),
            kept,
            nic("wlan0", {}),
            nic("docker0", {"172.17.0.1"}),
        });
        // xyz1 has no acceptable address, wlan0 has none at all, and docker0 is a bridge, so eth0
        // alone survives.
        const InterfaceList ranked = lanInterfaces();
        QCOMPARE(namesOf(ranked), texts({"eth0"}));
        // Stored whole, the unusable addresses included.
        QCOMPARE(ranked.first().addresses, kept.addresses);
        // Interface equality compares the whole record, so this checks the name as well as the
        // address list.
        QVERIFY(ranked.first() == kept);
    }

    // --- Local addresses -----------------------------------------------------

    void localIpAddresses_data() {
        QTest::addColumn<InterfaceList>("listing");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("nothing listed") << InterfaceList{} << QStringList{};
        QTest::newRow("no valid interface")
            << InterfaceList{nic("lo", {"127.0.0.1"}), nic("docker0", {"172.17.0.1"}),
                             nic("xyz0", {"203.0.113.5"}), nic("enp3s0", {"169.254.7.7"})}
            << QStringList{};
        // Every valid address of an interface is listed, in the interface's own order.
        QTest::newRow("two valid addresses on one interface")
            << InterfaceList{nic("eth0", {"192.168.1.20", "10.0.0.5"})}
            << texts({"192.168.1.20", "10.0.0.5"});
        QTest::newRow("unusable addresses of a kept interface skipped")
            << InterfaceList{nic("eth0", {"169.254.3.4", "192.168.1.20", "127.0.0.1", "0.0.0.0"})}
            << texts({"192.168.1.20"});
        QTest::newRow("address invalid on its interface skipped")
            << InterfaceList{nic("xyz0", {"192.168.1.9", "203.0.113.5", "100.72.1.5"})}
            << texts({"192.168.1.9"});
        // wlan0 is primary, ap0 hotspot and xyz0 other, so the addresses come out in that order,
        // not in listing order.
        QTest::newRow("rank order")
            << InterfaceList{nic("xyz0", {"192.168.5.2"}), nic("ap0", {"192.168.43.1"}),
                             nic("wlan0", {"10.0.0.7"})}
            << texts({"10.0.0.7", "192.168.43.1", "192.168.5.2"});
        QTest::newRow("shared address listed once at its first place")
            << InterfaceList{nic("eth0", {"192.168.1.20"}),
                             nic("wlan0", {"10.0.0.9", "192.168.1.20", "172.16.0.4"})}
            << texts({"192.168.1.20", "10.0.0.9", "172.16.0.4"});
        QTest::newRow("shared address placed by rank, not by listing")
            << InterfaceList{nic("xyz0", {"192.168.1.20"}),
                             nic("eth0", {"10.0.0.5", "192.168.1.20"})}
            << texts({"10.0.0.5", "192.168.1.20"});
    }

    void localIpAddresses() {
        QFETCH(InterfaceList, listing);
        QFETCH(QStringList, expected);
        useFakeLister(listing);

        QCOMPARE(localAddresses(), expected);

        // getLocalIpAddress gives the first entry of the same list, or no value when the list is
        // empty.
        const std::optional<QString> first =
            QCoro::waitFor(NetworkInfoService::getLocalIpAddress());
        if (expected.isEmpty()) {
            QVERIFY(!first.has_value());
        } else {
            QVERIFY(first.has_value());
            QCOMPARE(*first, expected.first());
        }
    }

    // --- Broadcast destinations ----------------------------------------------

    void broadcastAddresses_data() {
        QTest::addColumn<InterfaceList>("listing");
        QTest::addColumn<QStringList>("expected");

        // After the fixed entries, each valid address gives its subnet's broadcast address in rank
        // order; wlan0 and eth0 are both primary, so listing order decides.
        QTest::newRow("two subnets")
            << InterfaceList{nic("wlan0", {"192.168.1.20"}), nic("eth0", {"10.0.0.5"})}
            << texts(
                   {"255.255.255.255", "224.0.0.1", "224.0.0.167", "192.168.1.255", "10.0.0.255"});
        QTest::newRow("nothing listed") << InterfaceList{} << kFixedDestinations;
        QTest::newRow("no valid interface")
            << InterfaceList{nic("lo", {"127.0.0.1"}), nic("docker0", {"172.17.0.1"})}
            << kFixedDestinations;
        QTest::newRow("same subnet collapses")
            << InterfaceList{nic("eth0", {"192.168.1.20", "192.168.1.30"}),
                             nic("wlan0", {"192.168.1.40", "10.0.0.5"})}
            << texts(
                   {"255.255.255.255", "224.0.0.1", "224.0.0.167", "192.168.1.255", "10.0.0.255"});
        QTest::newRow("every subnet taken as /24")
            << InterfaceList{nic("eth0", {"10.1.2.3"}), nic("xyz0", {"172.20.5.4"})}
            << texts({"255.255.255.255", "224.0.0.1", "224.0.0.167", "10.1.2.255", "172.20.5.255"});
        // "10" is acceptable on eth0 as an address, yet it has no four dotted parts to build a
        // broadcast address from, so it adds nothing.
        QTest::newRow("address without four parts skipped")
            << InterfaceList{nic("eth0", {"10", "192.168.1.20"})}
            << texts({"255.255.255.255", "224.0.0.1", "224.0.0.167", "192.168.1.255"});
        QTest::newRow("fixed entry keeps its place")
            << InterfaceList{nic("eth0", {"255.255.255.7", "192.168.1.20"})}
            << texts({"255.255.255.255", "224.0.0.1", "224.0.0.167", "192.168.1.255"});
    }

    void broadcastAddresses() {
        QFETCH(InterfaceList, listing);
        QFETCH(QStringList, expected);
        useFakeLister(listing);
        QCOMPARE(QCoro::waitFor(NetworkInfoService::getBroadcastAddresses()), expected);
    }

    // --- Cache ---------------------------------------------------------------

    void cacheAnswersWithinThreeSeconds() {
        useFakeLister({nic("eth0", {"192.168.1.20"})});
        const InterfaceList first = lanInterfaces();
        // The first read lists once and fills the cache.
        QCOMPARE(_listCalls, 1);

        // What the system reports now is not seen until the cache runs out.
        _listing = {nic("wlan0", {"10.0.0.5"})};
        // Every read served from the cache sees the whole list, not just the first.
        for (int read = 0; read < 3; ++read) {
            QVERIFY(lanInterfaces() == first);
        }
        // Local addresses, the first local address and the broadcast list are all built from the
        // same cached listing, so none of them shows wlan0.
        QCOMPARE(localAddresses(), texts({"192.168.1.20"}));
        QCOMPARE(QCoro::waitFor(NetworkInfoService::getLocalIpAddress()).value_or(QString()),
                 u"192.168.1.20"_s);
        QCOMPARE(QCoro::waitFor(NetworkInfoService::getBroadcastAddresses()).last(),
                 u"192.168.1.255"_s);
        // Six reads after the first, still only one listing.
        QCOMPARE(_listCalls, 1);
    }

    void forceRefreshListsAgain() {
        useFakeLister({nic("eth0", {"192.168.1.20"})});
        QCOMPARE(namesOf(lanInterfaces()), texts({"eth0"}));

        _listing = {nic("wlan0", {"10.0.0.5"})};
        // forceRefresh lists again regardless of the cache's age.
        QCOMPARE(namesOf(lanInterfaces(true)), texts({"wlan0"}));
        QCOMPARE(_listCalls, 2);

        // The forced listing replaces the cache.
        QCOMPARE(namesOf(lanInterfaces()), texts({"wlan0"}));
        // The forced result has replaced the cached one, so this read does not list again.
        QCOMPARE(_listCalls, 2);

        _listing = {nic("enp3s0", {"192.168.7.2"})};
        // localAddresses accepts the same flag and forces a listing too.
        QCOMPARE(localAddresses(true), texts({"192.168.7.2"}));
        QCOMPARE(_listCalls, 3);
    }

    void invalidateCacheListsAgain() {
        useFakeLister({nic("eth0", {"192.168.1.20"})});
        QCOMPARE(localAddresses(), texts({"192.168.1.20"}));
        QCOMPARE(_listCalls, 1);

        _listing = {nic("wlan0", {"10.0.0.5"})};
        // After invalidation, the next read lists again, and the read after it is served from the
        // new cache entry.
        NetworkInfoService::invalidateCache();
        QCOMPARE(localAddresses(), texts({"10.0.0.5"}));
        QCOMPARE(_listCalls, 2);
        QCOMPARE(localAddresses(), texts({"10.0.0.5"}));
        QCOMPARE(_listCalls, 2);
    }

    void cacheExpiresAfterThreeSeconds() {
        useFakeLister({nic("eth0", {"192.168.1.20"})});
        QCOMPARE(namesOf(lanInterfaces()), texts({"eth0"}));
        QCOMPARE(_listCalls, 1);

        _listing = {nic("wlan0", {"10.0.0.5"})};
        // 3 100 ms lies just past the three-second lifetime, so the next read lists again.
        QTest::qWait(3'100);
        QCOMPARE(namesOf(lanInterfaces()), texts({"wlan0"}));
        QCOMPARE(_listCalls, 2);
    }

    void settingListerEmptiesCache() {
        useFakeLister({nic("eth0", {"192.168.1.20"})});
        QCOMPARE(namesOf(lanInterfaces()), texts({"eth0"}));
        useFakeLister({nic("wlan0", {"10.0.0.5"})});
        QCOMPARE(namesOf(lanInterfaces()), texts({"wlan0"}));
        // useFakeLister reset the counter, so one call means the eth0 result cached under the
        // first lister was not served.
        QCOMPARE(_listCalls, 1);
    }

    // --- Failures ------------------------------------------------------------

    void failingListingIsLoggedAndYieldsNothing() {
        LogCapture log;
        _listCalls = 0;
        // The lister throws on every call, after counting it.
        NetworkInfoService::setInterfaceLister([this]() -> InterfaceList {
            ++_listCalls;
            throw std::runtime_error("interface table unreadable");
        });

        // The exception is caught inside the service, logged with its message, and turned into an
        // empty list.
        QVERIFY(lanInterfaces().isEmpty());
        QVERIFY(log.lines().contains(
            u"[NetworkInfo] getLanInterfaces error: interface table unreadable"_s));

        // The empty result is cached like any other.
        QVERIFY(localAddresses().isEmpty());
        QVERIFY(!QCoro::waitFor(NetworkInfoService::getLocalIpAddress()).has_value());
        // Even an empty listing still yields the fixed broadcast entries.
        QCOMPARE(QCoro::waitFor(NetworkInfoService::getBroadcastAddresses()), kFixedDestinations);
        // The failure's empty result was cached, so these three reads did not call the lister
        // again.
        QCOMPARE(_listCalls, 1);

        // A forced refresh asks again and fails again, without escaping.
        QVERIFY(lanInterfaces(true).isEmpty());
        QCOMPARE(_listCalls, 2);
        // Each failing listing adds its own log line, here one per call.
        QCOMPARE(log.lines().count(
                     u"[NetworkInfo] getLanInterfaces error: interface table unreadable"_s),
                 2);
    }

    // --- The real system ------------------------------------------------------

    void systemListingNeverOffersLoopback() {
        // The system lister reads the host's real interfaces, so only properties that hold on any
        // machine are checked.
        NetworkInfoService::setInterfaceLister({});
        const InterfaceList ranked = lanInterfaces(true);
        for (const Interface& iface : ranked) {
            QVERIFY2(iface.name.toLower() != u"lo", qPrintable(iface.name));
            const bool usable = std::any_of(
                iface.addresses.begin(), iface.addresses.end(), [&iface](const QString& address) {
                    return NetworkInfoService::isValidLanInterface(iface.name, address);
                });
            // Every interface in the ranking has at least one address valid for its name.
            QVERIFY2(usable, qPrintable(iface.name));
        }
        for (const QString& address : localAddresses()) {
            QVERIFY2(!address.startsWith(u"127."), qPrintable(address));
        }
        const QStringList destinations =
            QCoro::waitFor(NetworkInfoService::getBroadcastAddresses());
        // The fixed entries still lead the list on a real host.
        QCOMPARE(destinations.mid(0, 3), kFixedDestinations);
        QVERIFY(!destinations.contains(u"127.0.0.255"_s));
    }
};

KITEWAVE_TEST_MAIN(TestNetworkInfo)
#include "test_network_info.moc"
