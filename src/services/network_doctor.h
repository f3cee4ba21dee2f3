#pragma once

#include "models/json.h"
#include "services/discovery_service.h"
#include "services/doctor/firewall_rules.h"
#include "services/doctor/socket_owners.h"
#include "services/network_info_service.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// One verdict of the network doctor: what was found, and what to do about it.
struct DoctorCheck {
    enum class Verdict { ok, warning, problem, unknown };

    QString id; // "interfaces", "route", "discovery-port", ...
    QString title;
    Verdict verdict = Verdict::unknown;
    QString summary;
    QString advice; // "" when there is nothing to do
    QStringList details;

    // "ok", "warning", "problem", "unknown".
    static QString verdictName(Verdict verdict);
    static std::optional<Verdict> verdictFromName(const QString& name);
};

struct DoctorReport {
    QList<DoctorCheck> checks;
    QDateTime checkedAt;

    // {"checkedAt": ISO 8601 with offset, "checks": [{id, title, verdict,
    // summary, advice, details}]}.
    Json toJson() const;
    // The same content for a terminal or a clipboard: a heading line, then per
    // check "[verdict] title: summary", its details and "What to do: advice".
    QString toText() const;
    const DoctorCheck* check(const QString& id) const;
};

// Why other devices may not show up: live checks of this device's network,
// each with a verdict. The facts come from the running discovery service and
// transfer server, from /proc and from the firewall tools; what cannot be
// read is "unknown", never guessed.
class NetworkDoctor {
public:
    // What the program's own services say.
    struct ServiceFacts {
        qint64 ownPid = 0;
        bool discoveryRunning = false;
        bool discoveryBound = false;
        DiscoveryService::HeardDatagrams heard;
        std::optional<DiscoveryService::SweepResult> lastSweep;
        // The transfer server's port while it runs.
        std::optional<quint16> serverPort;
        // How long discovery has listened before the check (none: not known).
        std::optional<std::chrono::seconds> listenedFor;
    };

    // What the system says; gathering it blocks (files of /proc, commands).
    struct SystemFacts {
        // Every interface and its IPv4 addresses; none when the listing failed.
        std::optional<NetworkInfoService::InterfaceList> interfaces;
        // The interfaces discovery uses, in rank order.
        NetworkInfoService::InterfaceList lanInterfaces;
        // /proc/net/route; none when unreadable.
        std::optional<QString> routeTable;
        std::optional<SocketOwners::PortUse> discoveryPort; // UDP 53317
        std::optional<SocketOwners::PortUse> transferPort;  // TCP 53318 listeners
        FirewallRules::Reading firewall;
    };

    static ServiceFacts serviceFacts(const DiscoveryService& discovery,
                                     std::optional<quint16> serverPort,
                                     std::optional<std::chrono::seconds> listenedFor);
    // Blocks: run it off the event loop. Firewall rules are judged for the
    // first of `lanInterfaces` (discovery's primary interface).
    static SystemFacts gatherSystem(const NetworkInfoService::InterfaceList& lanInterfaces);

    // The seven checks, in order: interfaces, route, discovery-port,
    // transfer-port, datagrams, silent-hosts, firewall.
    static DoctorReport judge(const SystemFacts& system, const ServiceFacts& services,
                              const QDateTime& now);

    // All of it: the services read here, the system on a worker thread.
    static QCoro::Task<DoctorReport> run(const DiscoveryService& discovery,
                                         std::optional<quint16> serverPort,
                                         std::optional<std::chrono::seconds> listenedFor);

    static DoctorCheck checkInterfaces(const SystemFacts& system);
    static DoctorCheck checkRoute(const SystemFacts& system);
    static DoctorCheck checkDiscoveryPort(const SystemFacts& system, const ServiceFacts& services);
    static DoctorCheck checkTransferPort(const SystemFacts& system, const ServiceFacts& services);
    static DoctorCheck checkDatagrams(const ServiceFacts& services, const QDateTime& now);
    static DoctorCheck checkSilentHosts(const ServiceFacts& services, const QDateTime& now);
    static DoctorCheck checkFirewall(const SystemFacts& system);
};
