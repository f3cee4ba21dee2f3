// The network doctor's judgement from captured facts: firewall rule sets as
// `nft -j list ruleset`, iptables-save and `iptables -S` print them (the nft
// ones captured from real rule sets), the interfaces and routes of a device,
// who holds the ports, and what discovery heard. Nothing here runs a tool or
// touches the network, apart from reading /proc for this process's own socket.

#include "services/network_doctor.h"

#include "test_env.h"

#include <QHash>
#include <QTest>
#include <QUdpSocket>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using Fate = FirewallRules::PortFate::Fate;

using Verdict = DoctorCheck::Verdict;

namespace {

// A judged port: its fate, and the rule behind it. A drop names its rule
// exactly; an unknown names what cannot be judged.
void expectFate(const FirewallRules::PortFate& judged, int fate, const QString& rule) {
    // Fates arrive as int because the data columns carry them that way, so the judged fate is cast
    // to int before comparing.
    QCOMPARE(int(judged.fate), fate);
    if (judged.fate == Fate::unknown) {
        QVERIFY2(judged.rule.contains(rule), qPrintable(judged.rule));
    } else {
        // A drop or a pass must match exactly. A pass expects an empty rule, so any text given for
        // a pass fails here.
        QCOMPARE(judged.rule, rule);
    }
}

// Captured with nft 1.0.6, each from a private network namespace (the
// metainfo member left out).
const QHash<QString, QByteArray>& nftRuleSets() {
    // Built once, on the first call, as a function-local static. The keys are the names that the
    // "set" column of nftRules_data refers to. Every set filters the input hook. Only the rules
    // and the policy differ, so that each row isolates one way a port can be let in, dropped or
    // left undecided.
    static const QHash<QString, QByteArray> sets =
        {
            {u"empty"_s, R"({"nftables": []})"},
            {u"drop_udp"_s,
             R"({"nftables": [{"table": {"family": "inet", "name": "filter", "handle": 1}}, {"chain": {"family": "inet", "table": "filter", "name": "input", "handle": 1, "type": "filter", "hook": "input", "prio": 0, "policy": "accept"}}, {"rule": {"family": "inet", "table": "filter", "chain": "input", "handle": 2, "expr": [{"match": {"op": "==", "left": {"payload": {"protocol": "udp", "field": "dport"}}, "right": 53317}}, {"counter": {"packets": 0, "bytes": 0}}, {"drop": null}]}}]})"},
            {u"policy_drop"_s,
             R"({"nftables": [{"table": {"family": "inet", "name": "filter", "handle": 2}}, {"chain": {"family": "inet", "table": "filter", "name": "input", "handle": 1, "type": "filter", "hook": "input", "prio": 0, "policy": "drop"}}, {"rule": {"family": "inet", "table": "filter", "chain": "input", "handle": 2, "expr": [{"match": {"op": "in", "left": {"ct": {"key": "state"}}, "right": ["established", "related"]}}, {"accept": null}]}}, {"rule": {"family": "inet", "table": "filter", "chain": "input", "handle": 3, "expr": [{"match": {"op": "==", "left": {"meta": {"key": "iifname"}}, "right": "lo"}}, {"accept": null}]}}]})"},
            {u"both_open"_s, R"({"nftables": [{"table": {"family": "inet", "name": "filter", "handle": 3}}, {"chain": {"family": "inet", "table": "filter", "name": "input", "handle": 1, "type": "filter", "hook": "input", "prio": 0, "policy": "drop"}}, {"rule": {"family": "inet", "table": "filter", "chain": "input", "handle": 2, "expr": [{"match": {"op": "in", "left": {"ct": {"key": "state"}}, "right": ["established", "related"]}}, {"accept": null}]}}, {"rule": {"family": "inet", "table": "filter", "chain": "input", "handle": 3, "expr": [{"match": {"op": "==", "left": {"payload": {"protocol": "udp", "field": "dport"}}, "right": 53317}}, {"accept": null}]}}, {"rule": {"family": "inet", "table": "filter", "chain": "input", "handle": 4, "expr": [{"match": {"op": "==", "left": {"payload": {"protocol": "tcp", "field": "dport"}}, "right": 53318}}, {"accept": null}]}}]})"},
            {u"tcp_set"_s,
             R"({"nftables": [{"table": {"family": "inet", "name": "filter", "handle": 4}}, {"chain": {"family": "inet", "table": "filter", "name": "input", "handle": 1, "type": "filter", "hook": "input", "prio": 0, "policy": "drop"}}, {"rule": {"family": "inet", "table": "filter", "chain": "input", "handle": 3, "expr": [{"match": {"op": "==", "left": {"payload": {"protocol": "tcp", "field": "dport"}}, "right": {"set": [22, 53318]}}}, {"accept": null}]}}]})"},
            {u"saddr_drop"_s,
             R"({"nftables": [{"table": {"family": "ip", "name": "filter", "handle": 5}}, {"chain": {"family": "ip", "table": "filter", "name": "input", "handle": 1, "type": "filter", "hook": "input", "prio": 0, "policy": "accept"}}, {"rule": {"family": "ip", "table": "filter", "chain": "input", "handle": 2, "expr": [{"match": {"op": "==", "left": {"payload": {"protocol": "ip", "field": "saddr"}}, "right": {"prefix": {"addr": "10.0.0.0", "len": 8}}}}, {"drop": null}]}}]})"},
            {u"saddr_accept"_s,
             R"({"nftables": [{"table": {"family": "ip", "name": "filter", "handle": 6}}, {"chain": {"family": "ip", "table": "filter", "name": "input", "handle": 1, "type": "filter", "hook": "input", "prio": 0, "policy": "drop"}}, {"rule": {"family": "ip", "table": "filter", "chain": "input", "handle": 2, "expr": [{"match": {"op": "==", "left": {"payload": {"protocol": "ip", "field": "saddr"}}, "right": {"prefix": {"addr": "192.168.1.0", "len": 24}}}}, {"accept": null}]}}]})"},
            {u"jump_reject"_s,
             R"({"nftables": [{"table": {"family": "inet", "name": "filter", "handle": 7}}, {"chain": {"family": "inet", "table": "filter", "name": "input", "handle": 1, "type": "filter", "hook": "input", "prio": 0, "policy": "accept"}}, {"chain": {"family": "inet", "table": "filter", "name": "lan", "handle": 2}}, {"rule": {"family": "inet", "table": "filter", "chain": "input", "handle": 3, "expr": [{"match": {"op": "==", "left": {"meta": {"key": "l4proto"}}, "right": "udp"}}, {"jump": {"target": "lan"}}]}}, {"rule": {"family": "inet", "table": "filter", "chain": "lan", "handle": 4, "expr": [{"match": {"op": "==", "left": {"payload": {"protocol": "udp", "field": "dport"}}, "right": 53317}}, {"reject": {"type": "icmpx", "expr": "port-unreachable"}}]}}]})"},
            {u"not_port"_s,
             R"({"nftables": [{"table": {"family": "inet", "name": "filter", "handle": 8}}, {"chain": {"family": "inet", "table": "filter", "name": "input", "handle": 1, "type": "filter", "hook": "input", "prio": 0, "policy": "accept"}}, {"rule": {"family": "inet", "table": "filter", "chain": "input", "handle": 2, "expr": [{"match": {"op": "!=", "left": {"payload": {"protocol": "udp", "field": "dport"}}, "right": 53317}}, {"drop": null}]}}]})"},
            {u"tcp_range"_s,
             R"({"nftables": [{"table": {"family": "inet", "name": "filter", "handle": 9}}, {"chain": {"family": "inet", "table": "filter", "name": "input", "handle": 1, "type": "filter", "hook": "input", "prio": 0, "policy": "accept"}}, {"rule": {"family": "inet", "table": "filter", "chain": "input", "handle": 2, "expr": [{"match": {"op": "==", "left": {"payload": {"protocol": "tcp", "field": "dport"}}, "right": {"range": [53310, 53320]}}}, {"reject": {"type": "tcp reset"}}]}}]})"},
            {u"iface_drop"_s,
             R"({"nftables": [{"table": {"family": "inet", "name": "filter", "handle": 10}}, {"chain": {"family": "inet", "table": "filter", "name": "input", "handle": 1, "type": "filter", "hook": "input", "prio": 0, "policy": "accept"}}, {"rule": {"family": "inet", "table": "filter", "chain": "input", "handle": 2, "expr": [{"match": {"op": "==", "left": {"meta": {"key": "iifname"}}, "right": "eth0"}}, {"match": {"op": "==", "left": {"payload": {"protocol": "udp", "field": "dport"}}, "right": 53317}}, {"drop": null}]}}]})"},
            {u"ip6_only"_s,
             R"({"nftables": [{"table": {"family": "ip6", "name": "filter", "handle": 11}}, {"chain": {"family": "ip6", "table": "filter", "name": "input", "handle": 1, "type": "filter", "hook": "input", "prio": 0, "policy": "drop"}}]})"},
            {u"limit_accept"_s,
             R"({"nftables": [{"table": {"family": "inet", "name": "filter", "handle": 12}}, {"chain": {"family": "inet", "table": "filter", "name": "input", "handle": 1, "type": "filter", "hook": "input", "prio": 0, "policy": "drop"}}, {"rule": {"family": "inet", "table": "filter", "chain": "input", "handle": 2, "expr": [{"match": {"op": "==", "left": {"payload": {"protocol": "udp", "field": "dport"}}, "right": 53317}}, {"limit": {"rate": 10, "burst": 5, "per": "second"}}, {"accept": null}]}}, {"rule": {"family": "inet", "table": "filter", "chain": "input", "handle": 3, "expr": [{"match": {"op": "==", "left": {"payload": {"protocol": "tcp", "field": "dport"}}, "right": 53318}}, {"accept": null}]}}]})"},
            {u"iif_new"_s,
             R"({"nftables": [{"table": {"family": "inet", "name": "filter", "handle": 1}}, {"chain": {"family": "inet", "table": "filter", "name": "input", "handle": 1, "type": "filter", "hook": "input", "prio": 0, "policy": "drop"}}, {"rule": {"family": "inet", "table": "filter", "chain": "input", "handle": 2, "expr": [{"match": {"op": "==", "left": {"meta": {"key": "iif"}}, "right": "lo"}}, {"accept": null}]}}, {"rule": {"family": "inet", "table": "filter", "chain": "input", "handle": 3, "expr": [{"match": {"op": "in", "left": {"ct": {"key": "state"}}, "right": "new"}}, {"match": {"op": "==", "left": {"payload": {"protocol": "udp", "field": "dport"}}, "right": 53317}}, {"accept": null}]}}]})"},
            {u"two_tables"_s,
             R"({"nftables": [{"table": {"family": "inet", "name": "a", "handle": 13}}, {"chain": {"family": "inet", "table": "a", "name": "input", "handle": 1, "type": "filter", "hook": "input", "prio": -10, "policy": "accept"}}, {"rule": {"family": "inet", "table": "a", "chain": "input", "handle": 2, "expr": [{"match": {"op": "==", "left": {"payload": {"protocol": "tcp", "field": "dport"}}, "right": 53318}}, {"accept": null}]}}, {"table": {"family": "inet", "name": "b", "handle": 14}}, {"chain": {"family": "inet", "table": "b", "name": "input", "handle": 1, "type": "filter", "hook": "input", "prio": 0, "policy": "accept"}}, {"rule": {"family": "inet", "table": "b", "chain": "input", "handle": 2, "expr": [{"match": {"op": "==", "left": {"payload": {"protocol": "tcp", "field": "dport"}}, "right": 53318}}, {"drop": null}]}}]})"},
        };
    return sets;
}

const QString kDiscoveryRouteTable =
    u"Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
    u"eth0\t00000000\t0100000A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
    u"eth0\t0000000A\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"_s;

// Facts that every check judges as ok. Tests copy this and change one fact at a time, so a failing
// verdict points at that one change.
NetworkDoctor::SystemFacts healthySystem() {
    NetworkDoctor::SystemFacts system;
    system.interfaces = NetworkInfoService::InterfaceList{{u"lo"_s, {u"127.0.0.1"_s}},
                                                          {u"eth0"_s, {u"10.0.0.5"_s}}};
    // eth0 is the only LAN interface; lo appears in interfaces only so that the report can show it
    // skipped.
    system.lanInterfaces = {{u"eth0"_s, {u"10.0.0.5"_s}}};
    system.routeTable = kDiscoveryRouteTable;
    // One socket on the discovery port, owned by pid 100 with nothing unseen. That pid equals
    // ownPid in healthyServices, so the port counts as held by this program and not by another
    // one.
    system.discoveryPort = SocketOwners::PortUse{1, {{100, u"kitewave-cli"_s}}, 0};
    // An empty PortUse: nothing holds the transfer port, so it is free to take.
    system.transferPort = SocketOwners::PortUse{};
    system.firewall.source = u"nft"_s;
    // The judgement is created empty first, because the two fates below are written through the
    // optional.
    system.firewall.judgement = FirewallRules::Judgement{};
    system.firewall.judgement->discovery.fate = Fate::passes;
    system.firewall.judgement->transfer.fate = Fate::passes;
    return system;
}

// Service facts that read as healthy at the given moment. Every time is taken relative to now, so
// the ages the checks print stay fixed: the last datagram is 1 s old and the sweep is 2 s old.
NetworkDoctor::ServiceFacts healthyServices(const QDateTime& now) {
    NetworkDoctor::ServiceFacts services;
    services.ownPid = 100;
    services.discoveryRunning = true;
    services.discoveryBound = true;
    services.heard = {12, now.addSecs(-1), u"10.0.0.7"_s, u"Studio Desk"_s};
    // A sweep that probed 253 addresses in 1800 ms. The one device that answered carries true in
    // its last field; silentHosts sets that field to false to produce "never heard by datagram".
    services.lastSweep =
        DiscoveryService::SweepResult{now.addSecs(-2),
                                      std::chrono::milliseconds(1800),
                                      253,
                                      {{u"10.0.0.7"_s, u"Studio Desk"_s, u"id-7"_s, true}}};
    // Four seconds of listening; checkDatagrams quotes this when nothing was heard.
    services.listenedFor = std::chrono::seconds(4);
    return services;
}

} // namespace

// Tests run from top to bottom over the doctor's layers: how firewall text is judged, how port
// owners are read from socket tables, then each check and the whole report.
class TestNetworkDoctor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // --- Firewall rules ----------------------------------------------------

    void nftRules_data() {
        // The ports stay fixed in nftRules: UDP 53317 and TCP 53318. Each row gives the rule set,
        // the interface that receives the traffic, and the expected fate and rule for each port.
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("interfaceName");
        // Fates travel as int so that the column needs no metatype for the enum.
        QTest::addColumn<int>("udp");
        QTest::addColumn<QString>("udpRule");
        QTest::addColumn<int>("tcp");
        QTest::addColumn<QString>("tcpRule");
        // Turns the C strings of each row into QStrings, which keeps the row list below compact.
        const auto row = [](const char* name, const char* set, const char* iface, Fate udp,
                            const char* udpRule, Fate tcp, const char* tcpRule) {
            QTest::newRow(name) << QString::fromUtf8(set) << QString::fromUtf8(iface) << int(udp)
                                << QString::fromUtf8(udpRule) << int(tcp)
                                << QString::fromUtf8(tcpRule);
        };
        // With no tables at all, nothing can drop either port.
        row("no rules", "empty", "eth0", Fate::passes, "", Fate::passes, "");
        // A dropped fate names the table family, the table name and the chain, then the rule
        // rewritten in nft syntax.
        row("udp port dropped", "drop_udp", "eth0", Fate::dropped,
            "table inet filter chain input: udp dport 53317 drop", Fate::passes, "");
        // The accepts for established, related and loopback traffic never admit a new datagram
        // arriving on eth0, so both ports fall through to the chain's drop policy.
        row("drop policy, only replies and loopback let in", "policy_drop", "eth0", Fate::dropped,
            "table inet filter chain input: policy drop", Fate::dropped,
            "table inet filter chain input: policy drop");
        row("drop policy, both ports accepted", "both_open", "eth0", Fate::passes, "", Fate::passes,
            "");
        // TCP 53318 is matched as a member of the set {22, 53318}. No rule mentions UDP, so that
        // port reaches the policy.
        row("drop policy, tcp port in a set", "tcp_set", "eth0", Fate::dropped,
            "table inet filter chain input: policy drop", Fate::passes, "");
        // Whether the drop applies depends on the sender's address, which the doctor cannot know,
        // so both ports are unknown and the reason names the prefix.
        row("source address drop cannot be judged", "saddr_drop", "eth0", Fate::unknown,
            "ip saddr 10.0.0.0/8", Fate::unknown, "ip saddr 10.0.0.0/8");
        row("source address accept before a drop policy", "saddr_accept", "eth0", Fate::unknown,
            "ip saddr 192.168.1.0/24", Fate::unknown, "ip saddr 192.168.1.0/24");
        // UDP jumps to chain lan, where the reject counts as a drop. The rule reported is the one
        // in lan, not the jump. TCP never matches the l4proto udp jump.
        row("reject in a jumped-to chain", "jump_reject", "eth0", Fate::dropped,
            "table inet filter chain lan: udp dport 53317 reject", Fate::passes, "");
        // The != match drops only UDP datagrams for other ports, so UDP 53317 passes. TCP passes
        // because the rule only matches UDP.
        row("udp dport != matches other udp only", "not_port", "eth0", Fate::passes, "",
            Fate::passes, "");
        // 53318 lies inside 53310-53320, and a tcp reset reject counts as a drop; the range is
        // printed with a dash.
        row("tcp port range rejected", "tcp_range", "eth0", Fate::passes, "", Fate::dropped,
            "table inet filter chain input: tcp dport 53310-53320 reject");
        // The same iface_drop set is judged for three interfaces. On eth0 the drop applies.
        row("drop on the LAN interface", "iface_drop", "eth0", Fate::dropped,
            "table inet filter chain input: iifname eth0 udp dport 53317 drop", Fate::passes, "");
        // On wlan0 the drop does not apply, because the rule is bound to eth0.
        row("drop on another interface", "iface_drop", "wlan0", Fate::passes, "", Fate::passes, "");
        // With no known interface the iifname match cannot be decided, so UDP is unknown. TCP
        // passes because the rule only matches UDP.
        row("drop on an interface not known", "iface_drop", "", Fate::unknown, "iifname eth0",
            Fate::passes, "");
        // An ip6 table never sees IPv4 traffic, so its drop policy leaves both ports passing.
        row("IPv6 table only", "ip6_only", "eth0", Fate::passes, "", Fate::passes, "");
        // The rate-limited accept lets only some datagrams through and the rest fall to the drop
        // policy, so UDP is unknown and the reason names limit.
        row("rate limited accept before a drop policy", "limit_accept", "eth0", Fate::unknown,
            "limit", Fate::passes, "");
        // The loopback accept is written by iif, not iifname, and does not apply to eth0. The
        // accept for ct state new with udp dport 53317 lets discovery in, while TCP reaches the
        // policy drop.
        row("loopback by index, new datagrams accepted", "iif_new", "eth0", Fate::passes, "",
            Fate::dropped, "table inet filter chain input: policy drop");
        // Table a accepts first at priority -10, but a base chain in table b on the same hook
        // still sees the packet and drops it. So an accept in one table does not save the port,
        // and the reported rule names table b.
        row("accepted in one table, dropped in another", "two_tables", "eth0", Fate::passes, "",
            Fate::dropped, "table inet b chain input: tcp dport 53318 drop");
    }

    // Both ports are judged against the same JSON, with the interface taken from the row.
    void nftRules() {
        QFETCH(QString, set);
        QFETCH(QString, interfaceName);
        QFETCH(int, udp);
        QFETCH(QString, udpRule);
        QFETCH(int, tcp);
        QFETCH(QString, tcpRule);
        // Fails on a misspelt set name instead of judging an empty byte array as some other fate.
        QVERIFY(nftRuleSets().contains(set));
        const QByteArray json = nftRuleSets().value(set);
        const FirewallRules::PortFate u =
            FirewallRules::judgeNftJson(json, {u"udp"_s, 53317, interfaceName});
        const FirewallRules::PortFate t =
            FirewallRules::judgeNftJson(json, {u"tcp"_s, 53318, interfaceName});
        expectFate(u, udp, udpRule);
        // A QCOMPARE that fails inside expectFate only returns from the helper, so the test stops
        // here to avoid a second report for the TCP side.
        if (QTest::currentTestFailed()) {
            return;
        }
        expectFate(t, tcp, tcpRule);
    }

    // Output that is empty, an error message, or JSON without an nftables member must be judged
    // unknown and must give a non-empty reason.
    void nftOutputThatIsNoRuleSet() {
        for (const QByteArray& text : {QByteArray(), QByteArray("Error: Operation not permitted"),
                                       QByteArray(R"({"other": []})")}) {
            const FirewallRules::PortFate fate =
                FirewallRules::judgeNftJson(text, {u"udp"_s, 53317, u"eth0"_s});
            QCOMPARE(fate.fate, Fate::unknown);
            QVERIFY(!fate.rule.isEmpty());
        }
    }

    // Both formats are covered: iptables-save output with *filter and COMMIT, and bare iptables -S
    // lines. The ports and the interface eth0 are fixed in iptablesRules.
    void iptablesRules_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("udp");
        QTest::addColumn<QString>("udpRule");
        QTest::addColumn<int>("tcp");
        QTest::addColumn<QString>("tcpRule");
        // INPUT's DROP policy comes from the ":INPUT DROP" line. TCP 53318 is accepted outright,
        // so only UDP falls to the policy, reported as "policy drop".
        QTest::newRow("iptables-save, drop policy, tcp accepted")
            << u"# Generated by iptables-save v1.8.9\n*filter\n:INPUT DROP [0:0]\n"
               u":FORWARD ACCEPT [0:0]\n:OUTPUT ACCEPT [0:0]\n"
               u"-A INPUT -m conntrack --ctstate RELATED,ESTABLISHED -j ACCEPT\n"
               u"-A INPUT -i lo -j ACCEPT\n-A INPUT -p tcp -m tcp --dport 53318 -j ACCEPT\n"
               u"COMMIT\n"_s
            << int(Fate::dropped) << u"iptables filter INPUT: policy drop"_s << int(Fate::passes)
            << QString();
        // In the -S format the policy comes from the -P lines. A drop is reported by quoting the
        // whole -A line verbatim.
        QTest::newRow("iptables -S, udp port dropped")
            << u"-P INPUT ACCEPT\n-P FORWARD ACCEPT\n-P OUTPUT ACCEPT\n"
               u"-A INPUT -p udp -m udp --dport 53317 -j DROP\n"_s
            << int(Fate::dropped)
            << u"iptables filter INPUT: -A INPUT -p udp -m udp --dport 53317 -j DROP"_s
            << int(Fate::passes) << QString();
        // INPUT jumps to lan-input for every packet. There, 53317 sits in a multiport list and
        // 53318 inside the colon range 53300:53400, so both pass despite the INPUT DROP policy.
        QTest::newRow("user chain with a port list and a range")
            << u"*filter\n:INPUT DROP [0:0]\n:lan-input - [0:0]\n-A INPUT -j lan-input\n"
               u"-A lan-input -p udp -m multiport --dports 53317,5353 -j ACCEPT\n"
               u"-A lan-input -p tcp -m tcp --dport 53300:53400 -j ACCEPT\nCOMMIT\n"_s
            << int(Fate::passes) << QString() << int(Fate::passes) << QString();
        // A reject that depends on the source address leaves both ports unknown, naming the -s
        // match.
        QTest::newRow("reject by source address")
            << u"*filter\n:INPUT ACCEPT [0:0]\n-A INPUT -s 10.0.0.0/8 -j REJECT "
               u"--reject-with icmp-port-unreachable\nCOMMIT\n"_s
            << int(Fate::unknown) << u"-s 10.0.0.0/8"_s << int(Fate::unknown) << u"-s 10.0.0.0/8"_s;
        // A LOG target does not end the walk, so the later REJECT decides TCP. The -m comment
        // match in that rule does not hide the --dport match, and the rule is quoted with its
        // comment. UDP passes because both rules are TCP only.
        QTest::newRow("logged, then rejected with a comment")
            << u"*filter\n:INPUT ACCEPT [0:0]\n-A INPUT -p tcp -m tcp --dport 53318 -j LOG\n"
               u"-A INPUT -p tcp -m comment --comment \"no transfers\" -m tcp --dport 53318 "
               u"-j REJECT\nCOMMIT\n"_s
            << int(Fate::passes) << QString() << int(Fate::dropped)
            << u"iptables filter INPUT: -A INPUT -p tcp -m comment --comment \"no transfers\" "
               u"-m tcp --dport 53318 -j REJECT"_s;
        // Empty text is unknown rather than passing, because no rules may simply mean the tool
        // printed nothing.
        QTest::newRow("nothing printed")
            << QString() << int(Fate::unknown) << u"no rules were printed"_s << int(Fate::unknown)
            << u"no rules were printed"_s;
    }

    // Same judging and early return as nftRules, with eth0 as the receiving interface.
    void iptablesRules() {
        QFETCH(QString, text);
        QFETCH(int, udp);
        QFETCH(QString, udpRule);
        QFETCH(int, tcp);
        QFETCH(QString, tcpRule);
        const FirewallRules::PortFate u =
            FirewallRules::judgeIptables(text, {u"udp"_s, 53317, u"eth0"_s});
        const FirewallRules::PortFate t =
            FirewallRules::judgeIptables(text, {u"tcp"_s, 53318, u"eth0"_s});
        expectFate(u, udp, udpRule);
        if (QTest::currentTestFailed()) {
            return;
        }
        expectFate(t, tcp, tcpRule);
    }

    // --- Sockets ---------------------------------------------------------------

    void socketTable() {
        // /proc/net/tcp: one listener on 53318 (0xD046), one connection from it.
        const QString table =
            u"  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
            u"timeout inode\n"
            u"   0: 00000000:D046 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0  "
            u"      0 4242 1 0000000000000000 100 0 0 10 0\n"
            u"   1: 0B00000A:D046 0C00000A:9C40 01 00000000:00000000 00:00000000 00000000     0  "
            u"      0 4343 1 0000000000000000 20 4 30 10 -1\n"
            u"   2: 00000000:D045 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0  "
            u"      0 4444 1 0000000000000000 100 0 0 10 0\n"_s;
        // The third argument true keeps only listening sockets: state 0A on port 53318 gives inode
        // 4242.
        QCOMPARE(SocketOwners::inodesOnPort(table, 53318, true), QSet<quint64>{4242});
        // With false, every socket whose local port is 53318 counts, which adds the established
        // connection 4343.
        QCOMPARE(SocketOwners::inodesOnPort(table, 53318, false), (QSet<quint64>{4242, 4343}));
        // Port 53317 (0xD045) matches only the third row.
        QCOMPARE(SocketOwners::inodesOnPort(table, 53317, true), QSet<quint64>{4444});
        // A port that no row uses gives an empty set, not a failure.
        QCOMPARE(SocketOwners::inodesOnPort(table, 9, false), QSet<quint64>{});
    }

    // A socket of this process is found in /proc and named after it.
    void ownSocketIsFound() {
        // Bound on loopback to a port the system picks, so no other process is expected on it and
        // the owner found should be this test alone.
        QUdpSocket socket;
        QVERIFY(socket.bind(QHostAddress::LocalHost, 0));
        const std::optional<SocketOwners::PortUse> use =
            SocketOwners::portUse(false, socket.localPort());
        QVERIFY(use.has_value());
        // One socket, all of it visible, with this process as its single owner.
        QCOMPARE(use->sockets, 1);
        QCOMPARE(use->unseen, 0);
        QCOMPARE(use->owners.size(), 1);
        QCOMPARE(use->owners.first().pid, qint64(::getpid()));
        QCOMPARE(use->owners.first().name, u"test_network_do"_s); // comm holds 15 characters
    }

    // --- Checks ----------------------------------------------------------------

    void healthyReport() {
        // The whole report is judged from the healthy facts at one instant, and every check must
        // come out ok.
        const QDateTime now = QDateTime::currentDateTime();
        const DoctorReport report =
            NetworkDoctor::judge(healthySystem(), healthyServices(now), now);
        QStringList ids;
        for (const DoctorCheck& check : report.checks) {
            ids.append(check.id);
            QVERIFY2(check.verdict == Verdict::ok, qPrintable(check.id + u": "_s + check.summary));
        }
        // The checks have a fixed order; toJson and toText rely on it, as the index 4 below shows.
        QCOMPARE(ids,
                 (QStringList{u"interfaces"_s, u"route"_s, u"discovery-port"_s, u"transfer-port"_s,
                              u"datagrams"_s, u"silent-hosts"_s, u"firewall"_s}));
        // The summary names only the LAN interface; loopback appears only in the details, with the
        // reason it was skipped.
        QCOMPARE(report.check(u"interfaces"_s)->summary, u"Uses eth0 (10.0.0.5)"_s);
        QVERIFY(report.check(u"interfaces"_s)
                    ->details.contains(u"lo 127.0.0.1: skipped (loopback address)"_s));
        QCOMPARE(report.check(u"route"_s)->summary, u"eth0 has the default route via 10.0.0.1"_s);
        QCOMPARE(report.check(u"datagrams"_s)->summary,
                 u"Heard 12 datagrams, the last 1 s ago from Studio Desk (10.0.0.7)"_s);
        // The JSON and the text carry the same checks.
        const Json json = report.toJson();
        // Index 4 is the datagrams check, going by the order of ids above.
        QCOMPARE(json["checks"].size(), size_t(7));
        QCOMPARE(QString::fromStdString(json["checks"][4]["verdict"].get<std::string>()), u"ok"_s);
        // The text form prints each check as "[verdict] Title: summary".
        QVERIFY(report.toText().contains(
            u"[ok] Firewall: No rule here drops UDP 53317 or TCP 53318"_s));
    }

    // Each interface is unusable for a different reason: loopback, link-local, container bridge
    // and no address. With no LAN interface left, the checks that depend on one have nothing to
    // judge against.
    void noLanAddress() {
        NetworkDoctor::SystemFacts system = healthySystem();
        system.interfaces = NetworkInfoService::InterfaceList{{u"lo"_s, {u"127.0.0.1"_s}},
                                                              {u"eth0"_s, {u"169.254.7.8"_s}},
                                                              {u"docker0"_s, {u"172.17.0.1"_s}},
                                                              {u"wlan0"_s, {}}};
        system.lanInterfaces.clear();
        // Apart from ownPid, the service facts stay default: nothing running, nothing heard, no
        // sweep.
        NetworkDoctor::ServiceFacts services;
        services.ownPid = 100;
        const QDateTime now = QDateTime::currentDateTime();
        const DoctorReport report = NetworkDoctor::judge(system, services, now);
        const DoctorCheck* interfaces = report.check(u"interfaces"_s);
        QCOMPARE(interfaces->verdict, Verdict::problem);
        // Every skipped interface that has an address is named in the summary, in interface order,
        // with its reason in brackets.
        QCOMPARE(interfaces->summary,
                 u"No LAN address: other devices cannot reach this one; skipped lo (loopback "
                 u"address), eth0 (link-local address (no DHCP answer)), docker0 (virtual "
                 u"machine or container bridge)"_s);
        // wlan0 has no address, so it appears only in the details.
        QVERIFY(interfaces->details.contains(u"wlan0: skipped (no IPv4 address)"_s));
        // These checks need a LAN interface or heard traffic, so they are unknown rather than
        // failing. discovery-port is expected to be a warning.
        QCOMPARE(report.check(u"route"_s)->verdict, Verdict::unknown);
        QCOMPARE(report.check(u"discovery-port"_s)->verdict, Verdict::warning);
        QCOMPARE(report.check(u"datagrams"_s)->verdict, Verdict::unknown);
        QCOMPARE(report.check(u"silent-hosts"_s)->verdict, Verdict::unknown);
    }

    // The header and rows stop at Mask, unlike kDiscoveryRouteTable, so the route check must read
    // rows without the MTU, Window and IRTT columns.
    void routes_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QString>("summary");
        const QString head = u"Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n"_s;
        // The gateway field is hex in host byte order on little-endian machines: 0101A8C0 reads as
        // the bytes C0 A8 01 01 reversed, which gives 192.168.1.1.
        QTest::newRow("on the LAN interface")
            << head + u"eth0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\n"_s << int(Verdict::ok)
            << u"eth0 has the default route via 192.168.1.1"_s;
        // wg0 holds the default route with no gateway while eth0 has only its subnet, so the
        // warning names both interfaces.
        QTest::newRow("through a VPN")
            << head + u"wg0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\n"
                      u"eth0\t0001A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\n"_s
            << int(Verdict::warning) << u"The default route goes through wg0, not eth0"_s;
        // Only a subnet route exists, with a non-zero destination and mask.
        QTest::newRow("none") << head + u"eth0\t0001A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\n"_s
                              << int(Verdict::warning) << u"No default route"_s;
        // Flags 0002 lack the up bit, so the default route is ignored as if absent.
        QTest::newRow("a route that is down")
            << head + u"eth0\t00000000\t0101A8C0\t0002\t0\t0\t0\t00000000\n"_s
            << int(Verdict::warning) << u"No default route"_s;
    }

    // checkRoute is called alone. The LAN interface it compares against comes from healthySystem,
    // which is eth0.
    void routes() {
        QFETCH(QString, table);
        QFETCH(int, verdict);
        QFETCH(QString, summary);
        NetworkDoctor::SystemFacts system = healthySystem();
        system.routeTable = table;
        const DoctorCheck check = NetworkDoctor::checkRoute(system);
        QCOMPARE(int(check.verdict), verdict);
        QCOMPARE(check.summary, summary);
    }

    // pid 77 is not ownPid (100), so the ports count as held by another program.
    void portsHeldByOthers() {
        NetworkDoctor::SystemFacts system = healthySystem();
        system.discoveryPort = SocketOwners::PortUse{1, {{77, u"python3"_s}}, 0};
        system.transferPort = SocketOwners::PortUse{2, {{77, u"python3"_s}}, 1};
        const QDateTime now = QDateTime::currentDateTime();
        NetworkDoctor::ServiceFacts services = healthyServices(now);
        // Discovery could not bind while another program holds its port, which is the combination
        // that makes this a problem.
        services.discoveryBound = false;
        const DoctorCheck discovery = NetworkDoctor::checkDiscoveryPort(system, services);
        QCOMPARE(discovery.verdict, Verdict::problem);
        QCOMPARE(discovery.summary,
                 u"Taken by python3 (pid 77): this program cannot hear other devices"_s);
        // The transfer port has two sockets, one of them unseen, so the summary counts the socket
        // whose owner this user cannot read. Holding the transfer port is only a warning, because
        // receiving falls back to a port the system picks.
        const DoctorCheck transfer = NetworkDoctor::checkTransferPort(system, services);
        QCOMPARE(transfer.verdict, Verdict::warning);
        QVERIFY2(transfer.summary.startsWith(
                     u"Taken by python3 (pid 77), 1 socket of a process this user cannot see: "
                     u"receiving would fall back to a port the system picks"_s),
                 qPrintable(transfer.summary));
        // The desktop program's server, already on its fallback port.
        services.serverPort = 40123;
        // Once serverPort is set, the summary reports the fallback that already happened instead
        // of the one that would happen.
        const DoctorCheck fallback = NetworkDoctor::checkTransferPort(system, services);
        QCOMPARE(fallback.verdict, Verdict::warning);
        QVERIFY2(fallback.summary.startsWith(u"The transfer server fell back to port 40123 "
                                             u"because python3 (pid 77) holds TCP 53318"_s),
                 qPrintable(fallback.summary));
        // Shared with another program.
        services.discoveryBound = true;
        // This program (pid 100) and python3 both hold the discovery port while this program is
        // still bound, so sharing is only a warning.
        system.discoveryPort =
            SocketOwners::PortUse{2, {{100, u"kitewave"_s}, {77, u"python3"_s}}, 0};
        QCOMPARE(NetworkDoctor::checkDiscoveryPort(system, services).verdict, Verdict::warning);
    }

    // Devices that answered the TCP sweep but were never heard by datagram point at lost
    // datagrams, not at missing devices.
    void silentHosts() {
        const QDateTime now = QDateTime::currentDateTime();
        NetworkDoctor::ServiceFacts services = healthyServices(now);
        // Nothing heard at all, so both devices that answered are silent.
        services.heard = {};
        services.lastSweep->answered = {{u"10.0.0.7"_s, u"Alpha"_s, u"a"_s, false},
                                        {u"10.0.0.8"_s, u"Beta"_s, u"b"_s, false}};
        const DoctorCheck silent = NetworkDoctor::checkSilentHosts(services, now);
        QCOMPARE(silent.verdict, Verdict::problem);
        // The sweep line turns 1800 ms into 1.8 s, then lists one line for each silent device, in
        // the order they answered.
        QCOMPARE(silent.details, (QStringList{u"the last sweep probed 253 addresses in 1.8 s"_s,
                                              u"Alpha (10.0.0.7): never heard by datagram"_s,
                                              u"Beta (10.0.0.8): never heard by datagram"_s}));
        QCOMPARE(silent.summary, u"2 devices answer on TCP 53318 but never announced themselves "
                                 u"by datagram: Alpha (10.0.0.7), Beta (10.0.0.8)"_s);
        // The same facts make the datagram check a problem, citing the 4 s from listenedFor.
        const DoctorCheck datagrams = NetworkDoctor::checkDatagrams(services, now);
        QCOMPARE(datagrams.verdict, Verdict::problem);
        QCOMPARE(datagrams.summary, u"No datagram heard from another device in 4 s of listening"_s);
        // Nothing answered and nothing heard: nobody to blame yet.
        services.lastSweep->answered.clear();
        // With no answering devices, silent-hosts finds nobody silent, while hearing nothing is
        // only a warning.
        QCOMPARE(NetworkDoctor::checkSilentHosts(services, now).verdict, Verdict::ok);
        QCOMPARE(NetworkDoctor::checkDatagrams(services, now).verdict, Verdict::warning);
        // With no sweep at all, silent hosts cannot be judged.
        services.lastSweep.reset();
        QCOMPARE(NetworkDoctor::checkSilentHosts(services, now).verdict, Verdict::unknown);
    }

    // A dropped fate becomes a problem whose summary quotes the rule. An unknown fate stays
    // unknown. A firewall that could not be read at all is also unknown.
    void firewallVerdicts() {
        NetworkDoctor::SystemFacts system = healthySystem();
        system.firewall.judgement->discovery = {Fate::dropped,
                                                u"table inet filter chain input: udp dport "
                                                u"53317 drop"_s};
        DoctorCheck check = NetworkDoctor::checkFirewall(system);
        QCOMPARE(check.verdict, Verdict::problem);
        QCOMPARE(check.summary,
                 u"Drops UDP 53317 by table inet filter chain input: udp dport 53317 drop"_s);
        system.firewall.judgement->discovery = {Fate::unknown, u"x"_s};
        QCOMPARE(NetworkDoctor::checkFirewall(system).verdict, Verdict::unknown);
        // Resetting firewall clears the judgement, so only the unreadable reasons remain. They are
        // passed through unchanged as details.
        system.firewall = {};
        system.firewall.unreadable = {u"nft: not installed"_s, u"iptables-save: not installed"_s};
        check = NetworkDoctor::checkFirewall(system);
        QCOMPARE(check.verdict, Verdict::unknown);
        QCOMPARE(check.details, system.firewall.unreadable);
    }
};

KITEWAVE_TEST_MAIN(TestNetworkDoctor)

#include "test_network_doctor.moc"
