/*
 * Builds a network diagnosis report from two sets of facts. run snapshots the discovery service's
 * state on the calling thread. It then awaits the LAN interface list and reads interfaces, the
 * route table, port owners and firewall rules on a worker thread, so the blocking reads stay off
 * the caller. judge then turns both fact sets into seven checks in a fixed order, taking the
 * current time as an argument rather than reading the clock. DoctorReport renders the checks as
 * JSON or plain text, and check(id) looks one up.
 */
#include "services/network_doctor.h"

#include "config/constants.h"

#include <QCoroFuture>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Verdict = DoctorCheck::Verdict;
using Fate = FirewallRules::PortFate::Fate;

// Port labels such as "UDP <port>", shared by titles, summaries and advice so every check names a
// port the same way.
const QString kDiscoveryPortText = u"UDP "_s + QString::number(DiscoveryService::kPort);
const QString kTransferPortText = u"TCP "_s + QString::number(Protocol::kTransferPort);

// Prefixes the count and picks the singular only for exactly one: plural(1, "datagram",
// "datagrams") gives "1 datagram", while a count of 0 gives "0 datagrams".
QString plural(qsizetype count, const QString& one, const QString& many) {
    return QString::number(count) + u' ' + (count == 1 ? one : many);
}

// "3 s", "2 min", "1 h".
QString agoText(const QDateTime& then, const QDateTime& now) {
    // A time in the future, such as from a clock change, is clamped to 0. Integer division
    // truncates: 119 s stays "119 s ago", 179 s gives "2 min ago", 7199 s gives "119 min ago" and
    // 7200 s gives "2 h ago".
    const qint64 seconds = std::max<qint64>(0, then.secsTo(now));
    if (seconds < 120) {
        return QString::number(seconds) + u" s ago"_s;
    }
    if (seconds < 7200) {
        return QString::number(seconds / 60) + u" min ago"_s;
    }
    return QString::number(seconds / 3600) + u" h ago"_s;
}

QString interfaceText(const NetworkInfoService::Interface& iface) {
    return iface.name + u" ("_s + iface.addresses.join(u", "_s) + u')';
}

// Returns nullopt only when the file cannot be opened. An opened but empty file yields an empty
// string, which callers treat as read successfully.
std::optional<QString> readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return QString::fromUtf8(file.readAll());
}

struct DefaultRoute {
    QString interfaceName;
    QString gateway; // dotted quad; "" when the route has none
};

// The default routes of /proc/net/route, in its order.
QList<DefaultRoute> defaultRoutes(const QString& table) {
    QList<DefaultRoute> routes;
    // The first line is the column header, so the loop starts at index 1.
    const QStringList lines = table.split(u'\n', Qt::SkipEmptyParts);
    // Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // simplified collapses tabs and runs of spaces into single spaces, so splitting on one
        // space yields the columns.
        const QStringList f = lines.at(i).simplified().split(u' ');
        // At least eight columns are needed to reach the Mask column at index 7.
        if (f.size() < 8) {
            continue;
        }
        bool ok = false;
        const uint flags = f.at(3).toUInt(&ok, 16);
        constexpr uint kRouteUp = 0x1;
        // A default route is an up route whose destination and mask are both zero. Rows with
        // unparsable flags are skipped.
        if (!ok || (flags & kRouteUp) == 0 || f.at(1) != u"00000000" || f.at(7) != u"00000000") {
            continue;
        }
        const uint gateway = f.at(2).toUInt(&ok, 16); // little-endian in the file
        QString gatewayText;
        // A zero gateway means the route has no gateway, so the text stays empty and callers omit
        // the " via " part.
        if (ok && gateway != 0) {
            gatewayText = QString::number(gateway & 0xff) + u'.' +
                          QString::number((gateway >> 8) & 0xff) + u'.' +
                          QString::number((gateway >> 16) & 0xff) + u'.' +
                          QString::number((gateway >> 24) & 0xff);
        }
        routes.append({f.at(0), gatewayText});
    }
    return routes;
}

// Describes every holder of the port except this process, so the result lists only other programs.
// Sockets whose owner could not be seen are folded into one phrase, for example "2 sockets of
// processes this user cannot see".
QStringList ownerTexts(const SocketOwners::PortUse& use, qint64 ownPid) {
    QStringList others;
    for (const SocketOwners::Owner& owner : use.owners) {
        if (owner.pid != ownPid) {
            others.append(SocketOwners::describe(owner));
        }
    }
    if (use.unseen > 0) {
        others.append(plural(use.unseen, u"socket of a process this user cannot see"_s,
                             u"sockets of processes this user cannot see"_s));
    }
    return others;
}

// True when any visible owner of the port is this process's pid.
bool ownsPort(const SocketOwners::PortUse& use, qint64 ownPid) {
    return std::any_of(use.owners.begin(), use.owners.end(),
                       [ownPid](const SocketOwners::Owner& o) { return o.pid == ownPid; });
}

// Sets only id and title. Verdict, summary and advice keep DoctorCheck's defaults, so a check that
// returns early without setting a verdict keeps that default.
DoctorCheck make(const QString& id, const QString& title) {
    DoctorCheck check;
    check.id = id;
    check.title = title;
    return check;
}

} // namespace

// ---------------------------------------------------------------------------
// Report

QString DoctorCheck::verdictName(Verdict verdict) {
    // unknown breaks out to the final return, so it and any value outside the listed cases both
    // yield "unknown".
    switch (verdict) {
    case Verdict::ok:
        return u"ok"_s;
    case Verdict::warning:
        return u"warning"_s;
    case Verdict::problem:
        return u"problem"_s;
    case Verdict::unknown:
        break;
    }
    return u"unknown"_s;
}

std::optional<DoctorCheck::Verdict> DoctorCheck::verdictFromName(const QString& name) {
    // Inverts verdictName by trying every verdict, so the two functions stay in step. Matching is
    // exact and case-sensitive, and an unmatched name gives nullopt.
    for (const Verdict v : {Verdict::ok, Verdict::warning, Verdict::problem, Verdict::unknown}) {
        if (verdictName(v) == name) {
            return v;
        }
    }
    return std::nullopt;
}

Json DoctorReport::toJson() const {
    Json result = Json::object();
    // Converting to a fixed offset equal to the time's current offset keeps the same instant and
    // wall-clock time, so the ISO text carries the offset explicitly.
    result["checkedAt"] = json::utf8(
        checkedAt.toOffsetFromUtc(checkedAt.offsetFromUtc()).toString(Qt::ISODateWithMs));
    Json list = Json::array();
    for (const DoctorCheck& check : checks) {
        Json entry = Json::object();
        entry["id"] = json::utf8(check.id);
        entry["title"] = json::utf8(check.title);
        entry["verdict"] = json::utf8(DoctorCheck::verdictName(check.verdict));
        entry["summary"] = json::utf8(check.summary);
        entry["advice"] = json::utf8(check.advice);
        Json details = Json::array();
        for (const QString& line : check.details) {
            details.push_back(json::utf8(line));
        }
        entry["details"] = details;
        list.push_back(entry);
    }
    result["checks"] = list;
    return result;
}

QString DoctorReport::toText() const {
    // Starts with a header line holding the local check time. Each check then adds a blank line,
    // "[verdict] title: summary", its details indented four spaces and, when present, its advice.
    QString text =
        u"Kitewave network check, "_s + checkedAt.toString(u"yyyy-MM-dd HH:mm:ss"_s) + u'\n';
    for (const DoctorCheck& check : checks) {
        text += u"\n["_s + DoctorCheck::verdictName(check.verdict) + u"] "_s + check.title +
                u": "_s + check.summary + u'\n';
        for (const QString& line : check.details) {
            text += u"    "_s + line + u'\n';
        }
        if (!check.advice.isEmpty()) {
            text += u"    What to do: "_s + check.advice + u'\n';
        }
    }
    return text;
}

// Returns the first check with the id, or nullptr when there is none. The pointer points into
// checks and is valid only while that list is unchanged.
const DoctorCheck* DoctorReport::check(const QString& id) const {
    for (const DoctorCheck& entry : checks) {
        if (entry.id == id) {
            return &entry;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Facts

NetworkDoctor::ServiceFacts
NetworkDoctor::serviceFacts(const DiscoveryService& discovery, std::optional<quint16> serverPort,
                            std::optional<std::chrono::seconds> listenedFor) {
    ServiceFacts facts;
    // The own pid lets the port checks tell this process's sockets from other programs' sockets.
    facts.ownPid = ::getpid();
    facts.discoveryRunning = discovery.isRunning();
    facts.discoveryBound = discovery.hasSocket();
    facts.heard = discovery.heardDatagrams();
    facts.lastSweep = discovery.lastSweep();
    facts.serverPort = serverPort;
    facts.listenedFor = listenedFor;
    return facts;
}

NetworkDoctor::SystemFacts
NetworkDoctor::gatherSystem(const NetworkInfoService::InterfaceList& lanInterfaces) {
    // Runs on a worker thread, called from run, because it reads files and parses system tables.
    SystemFacts facts;
    facts.lanInterfaces = lanInterfaces;
    // If listing the interfaces throws, the result is left empty, so checkInterfaces reports that
    // they could not be listed instead of the whole report failing.
    try {
        facts.interfaces = NetworkInfoService::listInterfaces();
    } catch (const std::exception&) {
        facts.interfaces.reset();
    }
    facts.routeTable = readFile(u"/proc/net/route"_s);
    // The first argument selects the protocol table: false for the UDP discovery port and true for
    // the TCP transfer port. The checks that report unreadable /proc/net/udp and /proc/net/tcp
    // follow this split.
    facts.discoveryPort = SocketOwners::portUse(false, DiscoveryService::kPort);
    facts.transferPort = SocketOwners::portUse(true, Protocol::kTransferPort);
    facts.firewall =
        FirewallRules::read(lanInterfaces.isEmpty() ? QString() : lanInterfaces.first().name);
    return facts;
}

DoctorReport NetworkDoctor::judge(const SystemFacts& system, const ServiceFacts& services,
                                  const QDateTime& now) {
    DoctorReport report;
    report.checkedAt = now;
    // The order is fixed and is the report's order. The datagram advice refers to "the firewall
    // check below", which holds only while checkFirewall comes after checkDatagrams.
    report.checks = {checkInterfaces(system),
                     checkRoute(system),
                     checkDiscoveryPort(system, services),
                     checkTransferPort(system, services),
                     checkDatagrams(services, now),
                     checkSilentHosts(services, now),
                     checkFirewall(system)};
    return report;
}

QCoro::Task<DoctorReport> NetworkDoctor::run(const DiscoveryService& discovery,
                                             std::optional<quint16> serverPort,
                                             std::optional<std::chrono::seconds> listenedFor) {
    // discovery is read only here, before the first co_await, so the reference is not used after
    // the coroutine suspends.
    const ServiceFacts services = serviceFacts(discovery, serverPort, listenedFor);
    const NetworkInfoService::InterfaceList lan =
        co_await NetworkInfoService::getLanInterfaces(true);
    // gatherSystem runs on the Qt thread pool with its own copy of lan, and the coroutine resumes
    // when it finishes.
    const SystemFacts system = co_await QtConcurrent::run(&NetworkDoctor::gatherSystem, lan);
    // The time is taken after gathering, so the "ago" texts are measured from the end of the
    // check.
    co_return judge(system, services, QDateTime::currentDateTime());
}

// ---------------------------------------------------------------------------
// Checks

DoctorCheck NetworkDoctor::checkInterfaces(const SystemFacts& system) {
    DoctorCheck check = make(u"interfaces"_s, u"Network interfaces"_s);
    // When the interface listing failed, only the summary is set and the verdict keeps its
    // default.
    if (!system.interfaces) {
        check.summary = u"The interfaces of this device could not be listed"_s;
        return check;
    }
    QStringList skipped;
    for (const NetworkInfoService::Interface& iface : *system.interfaces) {
        // Interfaces without addresses get one "skipped (no IPv4 address)" line instead of one
        // line per address.
        if (iface.addresses.isEmpty()) {
            check.details.append(iface.name + u": skipped (no IPv4 address)"_s);
            continue;
        }
        for (const QString& address : iface.addresses) {
            // An empty rejection reason means the address is accepted.
            const QString reason = NetworkInfoService::lanInterfaceRejection(iface.name, address);
            if (reason.isEmpty()) {
                check.details.append(iface.name + u' ' + address + u": used"_s);
            } else {
                check.details.append(iface.name + u' ' + address + u": skipped ("_s + reason +
                                     u')');
                // Collects only rejected addresses, to explain in the summary why no LAN address
                // exists.
                skipped.append(iface.name + u" ("_s + reason + u')');
            }
        }
    }
    // The verdict follows the lanInterfaces list passed in, not the per-address listing above,
    // which only fills details.
    if (system.lanInterfaces.isEmpty()) {
        check.verdict = Verdict::problem;
        check.summary = u"No LAN address: other devices cannot reach this one"_s;
        if (!skipped.isEmpty()) {
            check.summary += u"; skipped "_s + skipped.join(u", "_s);
        }
        check.advice = u"Join the same Wi-Fi or Ethernet network as the other device. "
                       u"Loopback, link-local (169.254.x.x), VPN and virtual machine or "
                       u"container interfaces cannot carry Kitewave."_s;
        return check;
    }
    check.verdict = Verdict::ok;
    QStringList used;
    for (const NetworkInfoService::Interface& iface : system.lanInterfaces) {
        QStringList valid;
        for (const QString& address : iface.addresses) {
            if (NetworkInfoService::isValidLanInterface(iface.name, address)) {
                valid.append(address);
            }
        }
        used.append(interfaceText({iface.name, valid}));
    }
    // used has one entry per LAN interface and is non-empty here, because the empty case returned
    // above.
    check.summary = u"Uses "_s + used.first();
    if (used.size() > 1) {
        check.summary += u", also "_s + used.mid(1).join(u", "_s);
    }
    return check;
}

DoctorCheck NetworkDoctor::checkRoute(const SystemFacts& system) {
    DoctorCheck check = make(u"route"_s, u"Default route"_s);
    // Both early returns set only a summary, leaving the verdict at its default.
    if (!system.routeTable) {
        check.summary = u"/proc/net/route could not be read"_s;
        return check;
    }
    if (system.lanInterfaces.isEmpty()) {
        check.summary = u"There is no LAN interface whose route could be checked"_s;
        return check;
    }
    // The first LAN interface is the one compared against the default routes.
    const QString chosen = system.lanInterfaces.first().name;
    const QList<DefaultRoute> routes = defaultRoutes(*system.routeTable);
    for (const DefaultRoute& route : routes) {
        check.details.append(u"default route on "_s + route.interfaceName +
                             (route.gateway.isEmpty() ? QString() : u" via "_s + route.gateway));
    }
    // A table read without error but holding no up default route counts as a warning, not a
    // problem.
    if (routes.isEmpty()) {
        check.verdict = Verdict::warning;
        check.summary = u"No default route"_s;
        check.advice = u"Datagrams to 255.255.255.255 cannot leave without one; the subnet "
                       u"broadcast and the sweep still reach devices on "_s +
                       chosen + u"'s network. Usual on a network without internet."_s;
        return check;
    }
    // The verdict is ok if any default route, not only the first, uses the chosen interface.
    const auto onChosen = std::find_if(routes.begin(), routes.end(), [&chosen](const auto& r) {
        return r.interfaceName == chosen;
    });
    if (onChosen != routes.end()) {
        check.verdict = Verdict::ok;
        check.summary = chosen + u" has the default route"_s +
                        (onChosen->gateway.isEmpty() ? QString() : u" via "_s + onChosen->gateway);
        return check;
    }
    check.verdict = Verdict::warning;
    // Otherwise the summary and advice name the first default route in table order.
    check.summary =
        u"The default route goes through "_s + routes.first().interfaceName + u", not "_s + chosen;
    check.advice = u"Datagrams to 255.255.255.255 leave through "_s + routes.first().interfaceName +
                   u"; devices on "_s + chosen +
                   u"'s network still get the subnet broadcast. If the other device is on "
                   u"neither network, join its network (a VPN may hold the default route)."_s;
    return check;
}

DoctorCheck NetworkDoctor::checkDiscoveryPort(const SystemFacts& system,
                                              const ServiceFacts& services) {
    DoctorCheck check =
        make(u"discovery-port"_s, u"Discovery port ("_s + kDiscoveryPortText + u')');
    if (!system.discoveryPort) {
        check.summary = u"/proc/net/udp could not be read"_s;
        return check;
    }
    const SocketOwners::PortUse& use = *system.discoveryPort;
    // The port counts as ours only when the service reports an open socket and the table also
    // shows this pid on the port; either alone is not enough.
    const bool ours = services.discoveryBound && ownsPort(use, services.ownPid);
    const QStringList others = ownerTexts(use, services.ownPid);
    for (const QString& other : others) {
        check.details.append(u"also held by "_s + other);
    }
    // Checks run in order: ours alone is ok, ours shared is a warning, held only by others is a
    // problem, and unheld is a problem while discovery runs or a warning while it is stopped.
    if (ours && others.isEmpty()) {
        check.verdict = Verdict::ok;
        check.summary = u"Bound by this program"_s;
    } else if (ours) {
        check.verdict = Verdict::warning;
        check.summary = u"Shared with "_s + others.join(u", "_s);
        check.advice = u"Datagrams sent straight to this device may reach the other program "
                       u"instead. Close it if it is not needed."_s;
    } else if (!others.isEmpty()) {
        check.verdict = Verdict::problem;
        check.summary =
            u"Taken by "_s + others.join(u", "_s) + u": this program cannot hear other devices"_s;
        // Only the first other holder is named in the advice; all of them are listed in details.
        check.advice = u"Close "_s + others.first() + u" or stop it from using port " +
                       QString::number(DiscoveryService::kPort) +
                       u"; this program takes the port as soon as it is free."_s;
    } else if (services.discoveryRunning) {
        check.verdict = Verdict::problem;
        check.summary = u"Not bound: discovery could not open its socket"_s;
        check.advice = u"Run with --verbose to see why the socket could not be opened."_s;
    } else {
        check.verdict = Verdict::warning;
        check.summary = u"Not bound: discovery is not running"_s;
        check.advice = system.lanInterfaces.isEmpty()
                           ? u"Discovery starts once this device has a LAN address (see the "
                             u"interfaces check)."_s
                           : u"Start searching or receiving, then check again."_s;
    }
    return check;
}

DoctorCheck NetworkDoctor::checkTransferPort(const SystemFacts& system,
                                             const ServiceFacts& services) {
    DoctorCheck check = make(u"transfer-port"_s, u"Transfer port ("_s + kTransferPortText + u')');
    if (!system.transferPort) {
        check.summary = u"/proc/net/tcp could not be read"_s;
        return check;
    }
    const SocketOwners::PortUse& use = *system.transferPort;
    const QStringList others = ownerTexts(use, services.ownPid);
    for (const QString& other : others) {
        check.details.append(u"held by "_s + other);
    }
    const QString sweepNote = u"other devices will not find this one by sweep, only by its "
                              u"announcements"_s;
    // A running transfer server decides the verdict before the port owners do. It is ok on the
    // fixed port, even if other holders are listed in details.
    if (services.serverPort) {
        check.details.append(u"this program's transfer server listens on "_s +
                             QString::number(*services.serverPort));
        if (*services.serverPort == Protocol::kTransferPort) {
            check.verdict = Verdict::ok;
            check.summary = u"This program's transfer server listens on it"_s;
            return check;
        }
        // A server on any other port is a fallback. The reason clause is added only when another
        // holder is known, for example "fell back to port 40123 because <holder> holds TCP
        // <port>".
        check.verdict = Verdict::warning;
        check.summary =
            u"The transfer server fell back to port "_s + QString::number(*services.serverPort) +
            (others.isEmpty() ? QString()
                              : u" because "_s + others.first() + u" holds " + kTransferPortText) +
            u": "_s + sweepNote;
        check.advice = others.isEmpty()
                           ? u"Restart receiving once the port is free."_s
                           : u"Close "_s + others.first() + u", then restart receiving."_s;
        return check;
    }
    // With no server running, the verdict depends only on whether another program holds the port.
    if (others.isEmpty()) {
        check.verdict = Verdict::ok;
        check.summary = u"Free: receiving will listen on it"_s;
        return check;
    }
    check.verdict = Verdict::warning;
    check.summary = u"Taken by "_s + others.join(u", "_s) +
                    u": receiving would fall back to a port the system picks, so "_s + sweepNote;
    check.advice = u"Close "_s + others.first() + u" before receiving."_s;
    return check;
}

DoctorCheck NetworkDoctor::checkDatagrams(const ServiceFacts& services, const QDateTime& now) {
    DoctorCheck check = make(u"datagrams"_s, u"Datagrams from other devices"_s);
    const DiscoveryService::HeardDatagrams& heard = services.heard;
    // Any datagram heard makes this check ok, whatever the other facts say.
    if (heard.count > 0) {
        check.verdict = Verdict::ok;
        check.summary = u"Heard "_s + plural(heard.count, u"datagram"_s, u"datagrams"_s) +
                        u", the last "_s + agoText(heard.last, now) + u" from "_s +
                        (heard.lastName.isEmpty() ? heard.lastIp
                                                  : heard.lastName + u" ("_s + heard.lastIp + u')');
        return check;
    }
    if (!services.discoveryBound) {
        // Without an open socket, nothing can be judged. That is a problem if discovery is
        // running, since its socket failed, and unknown if discovery is stopped.
        check.verdict = services.discoveryRunning ? Verdict::problem : Verdict::unknown;
        check.summary = u"None can be heard: the discovery port is not open"_s;
        return check;
    }
    // For example, listenedFor of 30 s gives " No datagram heard from another device in 30 s of
    // listening".
    const QString span =
        services.listenedFor
            ? u" in "_s + QString::number(services.listenedFor->count()) + u" s of listening"_s
            : QString();
    // Counts devices that answered the sweep but were never heard by datagram. Such a device is
    // reachable, so missing datagrams mean broadcasts are lost, which makes it a problem. With
    // none, there may simply be no other device, so it is only a warning.
    qsizetype silent = 0;
    if (services.lastSweep) {
        silent =
            std::count_if(services.lastSweep->answered.begin(), services.lastSweep->answered.end(),
                          [](const auto& a) { return !a.heardByDatagram; });
    }
    check.verdict = silent > 0 ? Verdict::problem : Verdict::warning;
    check.summary = u"No datagram heard from another device"_s + span;
    check.advice = silent > 0
                       ? u"Other devices answer on "_s + kTransferPortText +
                             u" but their datagrams do not arrive: broadcasts are blocked, by "
                             u"a firewall here (see below) or by the network (Wi-Fi client "
                             u"isolation)."_s
                       : u"Check that the other device runs Kitewave on this network. If it "
                         u"does, broadcasts are blocked: look at the firewall check below and "
                         u"at the router's client isolation (AP isolation)."_s;
    return check;
}

DoctorCheck NetworkDoctor::checkSilentHosts(const ServiceFacts& services, const QDateTime& now) {
    DoctorCheck check = make(u"silent-hosts"_s, u"Devices that answer but stay silent"_s);
    // Without a sweep, only the summary is set. It says whether the sweep has not run yet or could
    // not run because the port is closed.
    if (!services.lastSweep) {
        check.summary = services.discoveryBound
                            ? u"No sweep of the network has run yet"_s
                            : u"No sweep of the network ran: the discovery port is not open"_s;
        return check;
    }
    const DiscoveryService::SweepResult& sweep = *services.lastSweep;
    check.details.append(
        u"the last sweep probed "_s + plural(sweep.probed, u"address"_s, u"addresses"_s) +
        u" in "_s + QString::number(double(sweep.duration.count()) / 1000.0, 'f', 1) + u" s"_s);
    QStringList silent;
    for (const DiscoveryService::SweepAnswer& answer : sweep.answered) {
        // A device is shown as "name (ip)", or just its ip when it has no name.
        const QString who =
            (answer.name.isEmpty() ? answer.ip : answer.name + u" ("_s + answer.ip + u')');
        check.details.append(who + (answer.heardByDatagram ? u": heard by datagram"_s
                                                           : u": never heard by datagram"_s));
        if (!answer.heardByDatagram) {
            silent.append(who);
        }
    }
    // Used only in the ok summary, for example "The last sweep (3 s ago, 254 addresses) found 2
    // devices, all heard by datagram".
    const QString when = u"The last sweep ("_s + agoText(sweep.finishedAt, now) + u", "_s +
                         plural(sweep.probed, u"address"_s, u"addresses"_s) + u')';
    if (!silent.isEmpty()) {
        check.verdict = Verdict::problem;
        check.summary = plural(silent.size(), u"device answers"_s, u"devices answer"_s) +
                        u" on "_s + kTransferPortText +
                        u" but never announced itself by datagram: "_s + silent.join(u", "_s);
        // Fixes the grammar for more than one device, giving "2 devices answer ... never announced
        // themselves by datagram: a, b".
        if (silent.size() > 1) {
            check.summary.replace(u"announced itself"_s, u"announced themselves"_s);
        }
        check.advice = u"Broadcasts between those devices and this one are blocked: Wi-Fi "
                       u"client isolation, or a firewall dropping "_s +
                       kDiscoveryPortText +
                       u". Sending by address still works (Connect by IP, or kitewave-cli send "
                       u"--to ADDRESS)."_s;
        return check;
    }
    // A sweep that found no device at all is also ok, since no device is known to be silent.
    check.verdict = Verdict::ok;
    const QString found =
        sweep.answered.isEmpty()
            ? QString(u" found no device answering on "_s + kTransferPortText)
            : QString(u" found "_s + plural(sweep.answered.size(), u"device"_s, u"devices"_s) +
                      u", all heard by datagram"_s);
    check.summary = when + found;
    return check;
}

DoctorCheck NetworkDoctor::checkFirewall(const SystemFacts& system) {
    DoctorCheck check = make(u"firewall"_s, u"Firewall"_s);
    const FirewallRules::Reading& reading = system.firewall;
    // Without a judgement, the lines explaining why the rules were unreadable become the details,
    // and the verdict keeps its default.
    if (!reading.judgement) {
        check.summary = u"The firewall rules could not be read"_s;
        check.details = reading.unreadable;
        check.advice = u"Run as root to read them (sudo kitewave-cli doctor)."_s;
        return check;
    }
    check.details.append(u"read with "_s + reading.source);
    // Judges the discovery port first, then the transfer port, so the details and summaries list
    // them in that order.
    const QList<std::pair<QString, FirewallRules::PortFate>> ports = {
        {kDiscoveryPortText, reading.judgement->discovery},
        {kTransferPortText, reading.judgement->transfer}};
    QStringList dropped;
    QStringList unclear;
    for (const auto& [port, fate] : ports) {
        // Every fate adds a detail line. Dropped and undecidable ports are also collected to
        // choose the verdict.
        switch (fate.fate) {
        case Fate::passes:
            check.details.append(port + u": let in"_s);
            break;
        case Fate::dropped:
            check.details.append(port + u": dropped by "_s + fate.rule);
            dropped.append(port + u" by "_s + fate.rule);
            break;
        case Fate::unknown:
            check.details.append(port + u": cannot be judged: "_s + fate.rule);
            unclear.append(port);
            break;
        }
    }
    // A dropping rule outranks an undecidable one. The undecidable case sets only a summary and
    // leaves the verdict at its default.
    if (!dropped.isEmpty()) {
        check.verdict = Verdict::problem;
        check.summary = u"Drops "_s + dropped.join(u"; "_s);
        check.advice = u"Allow "_s + kDiscoveryPortText + u" and "_s + kTransferPortText +
                       u" from the local network in the firewall, or remove that rule."_s;
    } else if (!unclear.isEmpty()) {
        check.summary = u"Whether the firewall lets in "_s + unclear.join(u" and "_s) +
                        u" cannot be judged from its rules"_s;
    } else {
        check.verdict = Verdict::ok;
        check.summary =
            u"No rule here drops "_s + kDiscoveryPortText + u" or "_s + kTransferPortText;
    }
    return check;
}
