#pragma once

#include <QCoroTask>
#include <QString>

#include <variant>

// Snapshot of the direct-link state. On this system it never changes.
struct DirectP2pStatus {
    bool wifiDirectSupported = false;
    bool wifiDirectEnabled = false;
    bool connected = false;
    bool lanRoutingPreferred = true;
    bool groupOwner = false;
    QString groupSsid;
    QString groupOwnerIp;
    QString peerAddress;
};

// The one seam for direct links between devices (Wi-Fi Direct, network-service
// advertising, routing traffic over the LAN). The Linux desktop has none of
// these, so every entry point completes at once without effect and answers
// false; the callers still call them at each mode change so that a build with
// direct links has a single place to fill.
class DirectP2pService {
public:
    // Either "prefer the LAN" as a flag or a peer's device id.
    using RoutingTarget = std::variant<bool, QString>;

    QCoro::Task<bool> ensureLanWifiRouting(RoutingTarget target);
    QCoro::Task<bool> startWifiDirectDiscovery(bool passive);
    QCoro::Task<> stopWifiDirectDiscovery();
    QCoro::Task<bool> startWifiDirectAdvertising();
    QCoro::Task<> stopWifiDirectAdvertising();
    QCoro::Task<bool> startNsdAdvertising(const QString& deviceType, const QString& id,
                                          const QString& name, int port);
    QCoro::Task<DirectP2pStatus> getDirectStatus();
};
