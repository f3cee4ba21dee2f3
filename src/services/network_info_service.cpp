/*
 * Lists the system's network interfaces with their IPv4 addresses, decides which addresses
 * discovery may use, and ranks the interfaces that keep at least one. A process-wide Cache holds
 * the lister in force (systemInterfaces by default), the last ranked listing and a timer of when
 * that listing was taken. getLanInterfaces fills the cache; getLocalIpAddresses, getLocalIpAddress
 * and getBroadcastAddresses build on it; invalidateCache and setInterfaceLister empty it. Each
 * address is judged by lanInterfaceRejection, which checks the address first and then the lowered
 * name against fixed rules in order, so the first rule that matches gives the reason.
 */
#include "services/network_info_service.h"

#include "services/logger.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QRegularExpression>

#include <algorithm>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto kTag = u"NetworkInfo";
// Three seconds in nanoseconds, to compare directly with QElapsedTimer::nsecsElapsed.
constexpr qint64 kCacheLifetimeNs = 3'000'000'000;

// An interface is listed even with no IPv4 address; its address list is then empty, and
// getLanInterfaces drops it as unusable.
NetworkInfoService::InterfaceList systemInterfaces() {
    NetworkInfoService::InterfaceList result;
    const auto all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : all) {
        NetworkInfoService::Interface entry{iface.name(), {}};
        const auto addressEntries = iface.addressEntries();
        for (const QNetworkAddressEntry& address : addressEntries) {
            if (address.ip().protocol() == QAbstractSocket::IPv4Protocol) {
                entry.addresses.append(address.ip().toString());
            }
        }
        result.append(entry);
    }
    return result;
}

// Created on the first call to cache() and shared by every static method, so a lister set with
// setInterfaceLister stays in force for all later calls.
struct Cache {
    NetworkInfoService::Lister lister = systemInterfaces;
    std::optional<NetworkInfoService::InterfaceList> interfaces;
    QElapsedTimer takenAt;
};

Cache& cache() {
    static Cache instance;
    return instance;
}

bool containsAny(const QString& text, std::initializer_list<QStringView> parts) {
    return std::any_of(parts.begin(), parts.end(),
                       [&text](QStringView part) { return text.contains(part); });
}

bool startsWithAny(const QString& text, std::initializer_list<QStringView> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&text](QStringView prefix) { return text.startsWith(prefix); });
}

// Four dot-separated parts, the first equal to `first` and the second, read as
// a decimal integer (-1 when it is not one), within [low, high].
bool matchesSecondOctet(const QString& address, QStringView first, int low, int high) {
    const QStringList parts = address.split(u'.');
    if (parts.size() != 4 || parts[0] != first) {
        return false;
    }
    bool ok = false;
    int second = parts[1].toInt(&ok, 10);
    if (!ok) {
        second = -1;
    }
    return second >= low && second <= high;
}

const QRegularExpression& excludedTokenRegex() {
    // The token must be bounded by the start or end of the name or by a non-alphanumeric
    // character, with optional digits after it. So "tun0", "utun3" and "my-wg1" match, but
    // "tunnel" and "stap0" do not. Names are lowered before matching, so lower-case classes are
    // enough.
    static const QRegularExpression regex(
        u"(^|[^a-z0-9])(lo|lo0|tun|utun|tap|ppp|wg|ipsec|dummy)([0-9]*($|[^a-z0-9]))"_s);
    return regex;
}

} // namespace

bool NetworkInfoService::_isPrivateRfc1918(const QString& address) {
    // Only a prefix test: any text starting with "10." counts, whatever follows.
    if (address.startsWith(u"192.168.") || address.startsWith(u"10.")) {
        return true;
    }
    return matchesSecondOctet(address, u"172", 16, 31);
}

bool NetworkInfoService::_isCarrierGradeNat(const QString& address) {
    return matchesSecondOctet(address, u"100", 64, 127);
}

bool NetworkInfoService::_isHotspotOrP2pName(const QString& name) {
    return startsWithAny(name, {u"p2p", u"swlan", u"ap", u"rndis"}) ||
           containsAny(name, {u"softap", u"hotspot", u"local area connection*"});
}

bool NetworkInfoService::_isPrimaryWifiOrLanName(const QString& name) {
    return startsWithAny(name, {u"wlan", u"eth", u"en", u"wl"}) ||
           containsAny(name, {u"wi-fi", u"wifi", u"ethernet", u"wlan"});
}

bool NetworkInfoService::isValidLanInterface(const QString& interfaceName, const QString& address) {
    return lanInterfaceRejection(interfaceName, address).isEmpty();
}

QString NetworkInfoService::lanInterfaceRejection(const QString& interfaceName,
                                                  const QString& address) {
    if (address.isEmpty() || address == u"0.0.0.0") {
        return u"no address"_s;
    }
    if (address.startsWith(u"127.")) {
        return u"loopback address"_s;
    }
    if (address.startsWith(u"169.254.")) {
        return u"link-local address (no DHCP answer)"_s;
    }
    const QString name = interfaceName.toLower();
    // These are substring tests on the lowered name, so "rmnet_data0" is rejected here however it
    // would fare under later rules.
    if (containsAny(name, {u"rmnet", u"ccmni", u"pdp", u"wwan", u"clat", u"radio", u"cellular",
                           u"mobile", u"epdg", u"ims", u"qmi", u"vsnet"})) {
        return u"mobile data interface"_s;
    }
    if (containsAny(name, {u"dummy", u"loopback"})) {
        return u"loopback or dummy interface"_s;
    }
    if (containsAny(name, {u"wireguard", u"tailscale", u"zerotier", u"openvpn"})) {
        return u"VPN interface"_s;
    }
    if (excludedTokenRegex().match(name).hasMatch()) {
        return u"loopback, tunnel or VPN interface"_s;
    }
    if (containsAny(name, {u"vethernet", u"wsl", u"hyper-v", u"virtualbox", u"vbox", u"vmware",
                           u"vmnet", u"docker", u"teredo", u"isatap"}) ||
        startsWithAny(name, {u"br-", u"virbr"})) {
        return u"virtual machine or container bridge"_s;
    }
    const bool primary = _isPrimaryWifiOrLanName(name);
    if (_isCarrierGradeNat(address) && !primary) {
        return u"carrier-grade NAT address (100.64.0.0/10) outside Wi-Fi or Ethernet"_s;
    }
    if (primary || _isHotspotOrP2pName(name) || _isPrivateRfc1918(address)) {
        return {};
    }
    return u"public address on an interface that is not Wi-Fi or Ethernet"_s;
}

NetworkInfoService::InterfaceList NetworkInfoService::listInterfaces() {
    // Calls the lister on every call and bypasses the cache; whatever the lister throws reaches
    // the caller.
    return cache().lister();
}

QCoro::Task<NetworkInfoService::InterfaceList>
NetworkInfoService::getLanInterfaces(bool forceRefresh) {
    Cache& c = cache();
    // The cache answers only when a listing is stored, the timer is valid, and less than three
    // seconds have passed since the listing began.
    if (!forceRefresh && c.interfaces && c.takenAt.isValid() &&
        c.takenAt.nsecsElapsed() < kCacheLifetimeNs) {
        // Return a copy: co_return of a non-const lvalue would let QCoro move
        // the cached list out and leave the cache empty.
        co_return InterfaceList(*c.interfaces);
    }
    // Started before the listing, so the three seconds run from the start of the listing, not its
    // end.
    QElapsedTimer takenAt;
    takenAt.start();
    InterfaceList primary;
    InterfaceList hotspot;
    InterfaceList other;
    try {
        const InterfaceList listed = c.lister();
        for (const Interface& iface : listed) {
            // An interface is kept with all of its addresses once any one of them is valid; its
            // rejected addresses stay in the list, and getLocalIpAddresses filters them again.
            const bool usable = std::any_of(iface.addresses.begin(), iface.addresses.end(),
                                            [&iface](const QString& address) {
                                                return isValidLanInterface(iface.name, address);
                                            });
            if (!usable) {
                continue;
            }
            const QString lower = iface.name.toLower();
            // The hotspot test runs first: "swlan0" also contains "wlan", but it ranks as a
            // hotspot.
            if (_isHotspotOrP2pName(lower)) {
                hotspot.append(iface);
            } else if (_isPrimaryWifiOrLanName(lower)) {
                primary.append(iface);
            } else {
                other.append(iface);
            }
        }
    } catch (const std::exception& e) {
        // Interfaces sorted before the throw are kept, and that partial or empty ranking is still
        // cached for three seconds.
        Logger::write(kTag, u"getLanInterfaces error: "_s + QString::fromUtf8(e.what()));
    }
    InterfaceList ranked = primary + hotspot + other;
    c.interfaces = ranked;
    c.takenAt = takenAt;
    co_return ranked;
}

QCoro::Task<QStringList> NetworkInfoService::getLocalIpAddresses(bool forceRefresh) {
    const InterfaceList interfaces = co_await getLanInterfaces(forceRefresh);
    QStringList result;
    for (const Interface& iface : interfaces) {
        for (const QString& address : iface.addresses) {
            // Filters each address again because a kept interface may also carry rejected ones; an
            // address seen on an earlier interface is not repeated.
            if (isValidLanInterface(iface.name, address) && !result.contains(address)) {
                result.append(address);
            }
        }
    }
    co_return result;
}

QCoro::Task<std::optional<QString>> NetworkInfoService::getLocalIpAddress(bool forceRefresh) {
    const QStringList addresses = co_await getLocalIpAddresses(forceRefresh);
    // Otherwise the first valid address of the highest-ranked interface.
    if (addresses.isEmpty()) {
        co_return std::nullopt;
    }
    co_return addresses.first();
}

QCoro::Task<QStringList> NetworkInfoService::getBroadcastAddresses() {
    QStringList result{u"255.255.255.255"_s, u"224.0.0.1"_s, u"224.0.0.167"_s};
    const QStringList locals = co_await getLocalIpAddresses();
    for (const QString& address : locals) {
        const QStringList parts = address.split(u'.');
        if (parts.size() != 4) {
            continue;
        }
        const QString broadcast = parts.mid(0, 3).join(u'.') + u".255";
        if (!result.contains(broadcast)) {
            result.append(broadcast);
        }
    }
    co_return result;
}

void NetworkInfoService::invalidateCache() {
    cache().interfaces.reset();
    cache().takenAt.invalidate();
}

void NetworkInfoService::setInterfaceLister(Lister lister) {
    // After the lister changes, the cache is cleared so the next getLanInterfaces lists again
    // instead of returning the old lister's result.
    cache().lister = lister ? std::move(lister) : Lister(systemInterfaces);
    invalidateCache();
}
