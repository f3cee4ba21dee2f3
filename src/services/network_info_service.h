#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Which interfaces and IPv4 addresses form the local network, in rank order,
// and where discovery datagrams go. Stateless apart from a 3-second cache of
// the last ranked listing.
class NetworkInfoService {
public:
    struct Interface {
        QString name;
        QStringList addresses; // IPv4, dotted quads, in the system's order
        friend bool operator==(const Interface&, const Interface&) = default;
    };
    using InterfaceList = QList<Interface>;

    // Ranked: primary Wi-Fi/Ethernet names, then hotspot/P2P names, then the
    // rest, each in system order. Only interfaces with a valid LAN address.
    static QCoro::Task<InterfaceList> getLanInterfaces(bool forceRefresh = false);
    static QCoro::Task<QStringList> getLocalIpAddresses(bool forceRefresh = false);
    static QCoro::Task<std::optional<QString>> getLocalIpAddress(bool forceRefresh = false);
    // 255.255.255.255, 224.0.0.1, 224.0.0.167, then one x.y.z.255 per local
    // address (every subnet taken as a /24), without repeats.
    static QCoro::Task<QStringList> getBroadcastAddresses();
    static void invalidateCache();

    static bool isValidLanInterface(const QString& interfaceName, const QString& address);
    // Why discovery leaves the address on that interface out ("loopback
    // address", "virtual machine or container bridge", ...); "" when it is a
    // valid LAN address.
    static QString lanInterfaceRejection(const QString& interfaceName, const QString& address);
    // Every interface with its IPv4 addresses, unfiltered, from the lister in
    // force (not cached). May throw std::exception as the lister does.
    static InterfaceList listInterfaces();
    static bool _isPrivateRfc1918(const QString& address);
    static bool _isCarrierGradeNat(const QString& address);
    static bool _isHotspotOrP2pName(const QString& lowerName);
    static bool _isPrimaryWifiOrLanName(const QString& lowerName);

    // Where the interface listing comes from; the default asks the system.
    // A lister may throw std::exception to report a failed listing. Setting a
    // lister empties the cache; an empty function restores the system lister.
    using Lister = std::function<InterfaceList()>;
    static void setInterfaceLister(Lister lister);
};
