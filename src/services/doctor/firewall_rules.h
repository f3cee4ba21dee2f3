#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Whether this machine's firewall lets the first packet from another device
// through to a port: read from `nft -j list ruleset`, else from iptables-save
// or `iptables -S`, and judged only as far as the rules can be judged. The
// inbound base chains (input, prerouting, ingress) are followed rule by rule,
// with their jumps; a rule is understood when it matches on the protocol, the
// destination port, the connection state or the input interface. A rule with
// any other condition (an address, a mark, a rate ...) that could change the
// outcome makes the answer unknown, with that rule named.
namespace FirewallRules {

// A packet opening a conversation with this device from the LAN.
struct Probe {
    QString protocol; // "udp" or "tcp"
    quint16 port = 0;
    QString interfaceName; // the LAN interface it arrives on ("" when unknown)
};

struct PortFate {
    enum class Fate { passes, dropped, unknown };
    Fate fate = Fate::unknown;
    // dropped: the rule (or policy) that drops or rejects it; unknown: why.
    QString rule;
};

struct Judgement {
    PortFate discovery; // UDP 53317
    PortFate transfer;  // TCP 53318
};

struct Reading {
    // "nft", "iptables-save", "iptables -S"; "" when nothing could be read.
    QString source;
    std::optional<Judgement> judgement;
    // Why each tool tried could not be read ("nft: Operation not permitted").
    QStringList unreadable;
};

// The judgement of one rule set, as each tool prints it.
PortFate judgeNftJson(const QByteArray& json, const Probe& probe);
PortFate judgeIptables(const QString& text, const Probe& probe);

// Runs the tools (fixed arguments, no shell, a time limit each) and judges
// UDP 53317 and TCP 53318 on `lanInterface`. Blocks.
Reading read(const QString& lanInterface);

} // namespace FirewallRules
