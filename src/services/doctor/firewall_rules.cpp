/*
 * Decides whether the firewall lets in the first packet of discovery (UDP 53317) and of transfers
 * (TCP on the transfer port). The rule set comes either from nft's JSON or from iptables-save /
 * iptables -S text, and both are parsed into one model of chains, rules and conditions. The
 * inbound base chains are then walked with a Probe giving protocol, port and optional interface.
 * Each condition judges yes, no or maybe. A rule that only may apply is settled when both of its
 * branches agree; otherwise the result is unknown and names the condition that could not be
 * judged. read tries nft first, then the iptables tools, and notes why each one failed.
 */
#include "services/doctor/firewall_rules.h"

#include "config/constants.h"

#include <QHash>
#include <QProcess>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

using namespace Qt::Literals::StringLiterals;

namespace FirewallRules {

namespace {

using Fate = PortFate::Fate;
using JsonValue = nlohmann::json;

// Three-valued match: maybe stands for a condition the probe cannot settle, such as an unparsed
// option or an interface name when the LAN interface is unknown.
enum class Match { no, yes, maybe };

// One condition of a rule, as far as it is understood.
struct Condition {
    // Kind other is used for any condition not understood, and matchCondition always answers maybe
    // for it.
    enum class Kind { protocol, port, state, interface, ipv4, other };
    Kind kind = Kind::other;
    bool negated = false;
    QStringList names;                 // protocols, states, interface names
    QList<std::pair<int, int>> ranges; // ports
    QString impliedProtocol;           // "udp dport" only matches UDP
    QString text;
};

// A rule whose verdict stays none, such as a counter-only rule or a LOG target, is skipped during
// evaluation even when it matches.
struct Rule {
    enum class Verdict { none, accept, drop, jump, goto_, return_, other };
    QList<Condition> conditions;
    Verdict verdict = Verdict::none;
    QString target; // jump and goto
    QString text;
};

struct Chain {
    QString label;  // "table inet filter chain input"
    QString policy; // base chains: "accept" or "drop"
    QList<Rule> rules;
};

// Chain keys are "family table name" for nft and "table name" for iptables; inbound lists the base
// chains that judgeSet walks, in the order they were declared.
struct RuleSet {
    QHash<QString, Chain> chains;
    QStringList inbound; // keys of the inbound base chains
};

// fallThrough means a chain ended without a decision, returned means a return verdict was hit, and
// rule names whatever decided the outcome.
struct Outcome {
    enum class Kind { accept, drop, fallThrough, returned, unknown };
    Kind kind = Kind::fallThrough;
    QString rule;
};

// Lets a numeric "6" or "17" and names in any case compare equal to the probe's lowercase "tcp" or
// "udp".
QString protocolName(const QString& name) {
    const QString lower = name.toLower();
    if (lower == u"6") {
        return u"tcp"_s;
    }
    if (lower == u"17") {
        return u"udp"_s;
    }
    return lower;
}

// A trailing '*' (nft) or '+' (iptables) turns the pattern into a prefix test, so "eth+" matches
// "eth0"; a lone "*" matches every name.
bool interfaceMatches(const QString& pattern, const QString& name) {
    if (pattern.endsWith(u'*') || pattern.endsWith(u'+')) {
        return name.startsWith(pattern.chopped(1));
    }
    return pattern == name;
}

// Paths that return early skip the negation at the end: a port condition for the wrong protocol
// stays no even when written with !=, and maybe stays maybe.
Match matchCondition(const Condition& c, const Probe& probe) {
    Match result = Match::maybe;
    switch (c.kind) {
    case Condition::Kind::protocol:
        result = c.names.contains(probe.protocol) ? Match::yes : Match::no;
        break;
    case Condition::Kind::port: {
        if (!c.impliedProtocol.isEmpty() && c.impliedProtocol != probe.protocol) {
            return Match::no; // "udp dport != 1" still only matches UDP
        }
        const bool inside = std::any_of(c.ranges.begin(), c.ranges.end(), [&probe](const auto& r) {
            return probe.port >= r.first && probe.port <= r.second;
        });
        result = inside ? Match::yes : Match::no;
        break;
    }
    // The probe always models the first packet of a connection, so "established,related" gives no
    // and any list that includes "new" gives yes.
    case Condition::Kind::state:
        // The first packet from another device opens a new connection.
        result = c.names.contains(u"new"_s) ? Match::yes : Match::no;
        break;
    case Condition::Kind::interface: {
        const bool lo = std::any_of(c.names.begin(), c.names.end(),
                                    [](const QString& n) { return n == u"lo"; });
        // Without a known LAN interface the only condition that can be judged is one naming just
        // "lo"; it gives no, and negated ("! iifname lo") it gives yes.
        if (probe.interfaceName.isEmpty()) {
            // Only loopback can be ruled out without knowing the LAN interface.
            if (lo && c.names.size() == 1) {
                result = Match::no;
            } else {
                return Match::maybe;
            }
        } else {
            const bool any =
                std::any_of(c.names.begin(), c.names.end(), [&probe](const QString& n) {
                    return interfaceMatches(n, probe.interfaceName);
                });
            result = any ? Match::yes : Match::no;
        }
        break;
    }
    case Condition::Kind::ipv4:
        result = c.names.contains(u"ipv4"_s) || c.names.contains(u"ip"_s) ? Match::yes : Match::no;
        break;
    case Condition::Kind::other:
        return Match::maybe;
    }
    if (c.negated) {
        result = result == Match::yes ? Match::no : Match::yes;
    }
    return result;
}

// Conditions are joined with AND: any no ends the test at once, and the first maybe stores its
// text in unclear, which must therefore point somewhere. A rule with no conditions matches yes.
Match matchRule(const Rule& rule, const Probe& probe, QString* unclear) {
    Match result = Match::yes;
    for (const Condition& c : rule.conditions) {
        const Match m = matchCondition(c, probe);
        if (m == Match::no) {
            return Match::no;
        }
        if (m == Match::maybe && result == Match::yes) {
            result = Match::maybe;
            *unclear = c.text;
        }
    }
    return result;
}

// `atEnd` is what falling off the end of `chain` means: its policy for a base
// chain, a fall-through back to the caller for a chain jumped to.
Outcome evalRules(const RuleSet& set, const Chain& chain, qsizetype from, const Probe& probe,
                  int depth, const Outcome& atEnd);

// The depth limit stops a loop of jumps from recursing without end. A missing target is reported
// by name, and a chain that runs out falls through (Outcome{}) back to the jumping rule.
Outcome evalChain(const RuleSet& set, const QString& key, const Probe& probe, int depth) {
    if (depth > DoctorLimits::kMaxChainDepth) {
        return {Outcome::Kind::unknown, u"jumps between chains go deeper than "_s +
                                            QString::number(DoctorLimits::kMaxChainDepth)};
    }
    const auto chain = set.chains.constFind(key);
    if (chain == set.chains.constEnd()) {
        return {Outcome::Kind::unknown, u"a rule jumps to the missing chain "_s + key};
    }
    return evalRules(set, *chain, 0, probe, depth, Outcome{});
}

Outcome evalRules(const RuleSet& set, const Chain& chain, qsizetype from, const Probe& probe,
                  int depth, const Outcome& atEnd) {
    // A return in a base chain, or a goto whose target falls off its end, ends
    // the base chain: its policy decides.
    const Outcome returned =
        atEnd.kind == Outcome::Kind::fallThrough ? Outcome{Outcome::Kind::returned, {}} : atEnd;
    // In a base chain atEnd is the policy, so a return there yields the policy; inside a jumped-to
    // chain it yields kind returned, which the caller treats like falling through.
    for (qsizetype i = from; i < chain.rules.size(); ++i) {
        const Rule& rule = chain.rules.at(i);
        QString unclear;
        const Match m = matchRule(rule, probe, &unclear);
        if (m == Match::no || rule.verdict == Rule::Verdict::none) {
            continue;
        }
        const QString named = chain.label + u": "_s + rule.text;
        Outcome outcome;
        switch (rule.verdict) {
        case Rule::Verdict::accept:
            outcome = {Outcome::Kind::accept, named};
            break;
        case Rule::Verdict::drop:
            outcome = {Outcome::Kind::drop, named};
            break;
        case Rule::Verdict::return_:
            outcome = returned;
            break;
        case Rule::Verdict::jump:
        // jump and goto both evaluate the target chain, but only a jump resumes after the rule
        // when that chain hands control back.
        case Rule::Verdict::goto_: {
            outcome = evalChain(set, rule.target, probe, depth + 1);
            if (outcome.kind == Outcome::Kind::returned ||
                outcome.kind == Outcome::Kind::fallThrough) {
                // For a goto the handed-back control ends the current chain as a return would: in
                // a base chain with policy drop this turns into that drop.
                outcome = rule.verdict == Rule::Verdict::jump ? Outcome{} : returned;
            }
            break;
        }
        case Rule::Verdict::other:
            outcome = {Outcome::Kind::unknown, named + u" (a verdict that cannot be judged)"_s};
            break;
        case Rule::Verdict::none:
            break;
        }
        if (outcome.kind == Outcome::Kind::fallThrough) {
            continue; // a jump came back: as if the rule had not matched
        }
        // A definite match decides outright. An unknown outcome also stops the walk, since nothing
        // after it can be judged reliably.
        if (m == Match::yes || outcome.kind == Outcome::Kind::unknown) {
            return outcome;
        }
        // The rule may or may not apply: only an outcome both ways agree on stands.
        const Outcome rest = evalRules(set, chain, i + 1, probe, depth, atEnd);
        // returned and fallThrough both mean control went back to the caller, so they count as the
        // same result when the two branches are compared.
        const auto settled = [](Outcome::Kind k) {
            return k == Outcome::Kind::returned ? Outcome::Kind::fallThrough : k;
        };
        if (settled(rest.kind) == settled(outcome.kind)) {
            // Example: a maybe-rule that drops, followed by a policy drop; both branches drop, so
            // the maybe-rule is the one reported. When both accept, the later decision is reported
            // instead.
            return outcome.kind == Outcome::Kind::drop ? outcome : rest;
        }
        // If the branch without the rule is already unknown, its own reason is kept rather than
        // this rule's.
        if (rest.kind == Outcome::Kind::unknown) {
            return rest;
        }
        return {Outcome::Kind::unknown,
                named + u" may apply: its condition \""_s + unclear + u"\" cannot be judged"_s};
    }
    return atEnd;
}

// A drop in any inbound chain decides at once, even after an earlier unknown. Otherwise the first
// unknown is reported, and if none occurs the port passes; an empty inbound list also passes.
PortFate judgeSet(const RuleSet& set, const Probe& probe) {
    PortFate unknown;
    bool uncertain = false;
    for (const QString& key : set.inbound) {
        const Chain& chain = set.chains[key];
        const Outcome policy = chain.policy == u"drop"
                                   ? Outcome{Outcome::Kind::drop, chain.label + u": policy drop"_s}
                                   : Outcome{Outcome::Kind::accept, {}};
        const Outcome outcome = evalRules(set, chain, 0, probe, 0, policy);
        if (outcome.kind == Outcome::Kind::drop) {
            return {Fate::dropped, outcome.rule};
        }
        if (outcome.kind == Outcome::Kind::unknown && !uncertain) {
            uncertain = true;
            unknown = {Fate::unknown, outcome.rule};
        }
    }
    return uncertain ? unknown : PortFate{Fate::passes, {}};
}

// --- nft -j ------------------------------------------------------------------

QString jsonText(const JsonValue& value) {
    // Flattens a JSON value to readable text: strings, integers, arrays joined by commas, sets as
    // "{ a, b }", ranges as "a-b", prefixes as "addr/len", and anything else as a JSON dump.
    if (value.is_string()) {
        return QString::fromStdString(value.get<std::string>());
    }
    if (value.is_number_integer()) {
        return QString::number(value.get<qint64>());
    }
    if (value.is_array()) {
        QStringList parts;
        for (const JsonValue& item : value) {
            parts.append(jsonText(item));
        }
        return parts.join(u',');
    }
    if (value.is_object()) {
        if (const auto set = value.find("set"); set != value.end() && set->is_array()) {
            QStringList parts;
            for (const JsonValue& item : *set) {
                parts.append(jsonText(item));
            }
            return u"{ "_s + parts.join(u", "_s) + u" }"_s;
        }
        if (const auto range = value.find("range");
            range != value.end() && range->is_array() && range->size() == 2) {
            return jsonText((*range)[0]) + u'-' + jsonText((*range)[1]);
        }
        if (const auto prefix = value.find("prefix");
            prefix != value.end() && prefix->is_object()) {
            return jsonText(prefix->value("addr", JsonValue())) + u'/' +
                   jsonText(prefix->value("len", JsonValue()));
        }
    }
    return QString::fromStdString(value.dump());
}

// Builds the left-side key that nftCondition compares against, e.g. "tcp dport", "iifname", "meta
// l4proto" or "ct state".
QString leftText(const JsonValue& left) {
    if (left.is_object()) {
        if (const auto p = left.find("payload"); p != left.end() && p->is_object()) {
            return jsonText(p->value("protocol", JsonValue())) + u' ' +
                   jsonText(p->value("field", JsonValue()));
        }
        if (const auto m = left.find("meta"); m != left.end() && m->is_object()) {
            const QString key = jsonText(m->value("key", JsonValue()));
            return key == u"iifname" || key == u"oifname" ? key : u"meta "_s + key;
        }
        if (const auto c = left.find("ct"); c != left.end() && c->is_object()) {
            return u"ct "_s + jsonText(c->value("key", JsonValue()));
        }
    }
    return jsonText(left);
}

// The plain values of a match's right side; false when it holds anything else.
bool collectValues(const JsonValue& right, QStringList* names, QList<std::pair<int, int>>* ranges) {
    if (right.is_number_integer()) {
        const int v = right.get<int>();
        ranges->append({v, v});
        // An integer goes into both lists, while a string adds only a name; so names and ranges
        // have the same size exactly when every value was a number.
        names->append(QString::number(v));
        return true;
    }
    if (right.is_string()) {
        names->append(QString::fromStdString(right.get<std::string>()));
        return true;
    }
    if (right.is_array()) {
        // all_of stops at the first value that is not plain; a partial collection does no harm,
        // because the caller then leaves the condition as kind other.
        return std::all_of(right.begin(), right.end(), [&](const JsonValue& item) {
            return collectValues(item, names, ranges);
        });
    }
    if (right.is_object()) {
        if (const auto set = right.find("set"); set != right.end()) {
            return collectValues(*set, names, ranges);
        }
        if (const auto range = right.find("range");
            range != right.end() && range->is_array() && range->size() == 2 &&
            (*range)[0].is_number_integer() && (*range)[1].is_number_integer()) {
            // Only ranges with integer ends count; their text, e.g. "1000-2000", is also kept as a
            // name so the two lists stay the same length.
            ranges->append({(*range)[0].get<int>(), (*range)[1].get<int>()});
            names->append(jsonText(right));
            return true;
        }
    }
    return false;
}

// A match becomes an understood condition only for the operators ==, in and !=, and only when its
// right side holds plain values; anything else stays kind other with readable text.
Condition nftCondition(const JsonValue& match) {
    Condition c;
    const JsonValue left = match.value("left", JsonValue());
    const JsonValue right = match.value("right", JsonValue());
    // A match without an "op" member is treated as equality.
    const QString op = jsonText(match.value("op", JsonValue("==")));
    c.text = leftText(left) + (op == u"!=" ? u" != "_s : u" "_s) + jsonText(right);
    if (op != u"==" && op != u"in" && op != u"!=") {
        return c;
    }
    c.negated = op == u"!=";
    QStringList names;
    QList<std::pair<int, int>> ranges;
    if (!collectValues(right, &names, &ranges)) {
        return c;
    }
    const QString leftKey = leftText(left);
    static const QStringList transport = {u"tcp"_s,     u"udp"_s,  u"th"_s,
                                          u"udplite"_s, u"sctp"_s, u"dccp"_s};
    const QString protocol = leftKey.section(u' ', 0, 0);
    // The size check refuses a port set holding a named service: { 22, "ssh" } gives two names but
    // one range, so the condition stays maybe.
    if (leftKey.endsWith(u" dport") && transport.contains(protocol) && !ranges.isEmpty() &&
        ranges.size() == names.size()) {
        c.kind = Condition::Kind::port;
        c.ranges = ranges;
        // "th" is the generic transport header, which applies to every transport protocol, so no
        // protocol is implied.
        c.impliedProtocol = protocol == u"th" ? QString() : protocol;
    } else if (leftKey == u"meta l4proto" || leftKey == u"ip protocol") {
        c.kind = Condition::Kind::protocol;
        for (const QString& n : names) {
            c.names.append(protocolName(n));
        }
    } else if (leftKey == u"ct state") {
        c.kind = Condition::Kind::state;
        c.names = names;
    } else if (leftKey == u"iifname") {
        c.kind = Condition::Kind::interface;
        c.names = names;
    } else if (leftKey == u"meta nfproto") {
        c.kind = Condition::Kind::ipv4;
        c.names = names;
    }
    return c;
}

// Each expression is read by the first key of its object. Matches become conditions, the last
// verdict key wins, and the texts together form the rule's readable text.
Rule nftRule(const JsonValue& expressions) {
    Rule rule;
    QStringList texts;
    for (const JsonValue& expression : expressions) {
        if (!expression.is_object() || expression.empty()) {
            continue;
        }
        const std::string key = expression.begin().key();
        const JsonValue& body = expression.begin().value();
        if (key == "match" && body.is_object()) {
            rule.conditions.append(nftCondition(body));
            texts.append(rule.conditions.last().text);
        } else if (key == "accept") {
            rule.verdict = Rule::Verdict::accept;
            texts.append(u"accept"_s);
        } else if (key == "drop" || key == "reject") {
            rule.verdict = Rule::Verdict::drop;
            texts.append(QString::fromStdString(key));
        } else if (key == "return") {
            rule.verdict = Rule::Verdict::return_;
            texts.append(u"return"_s);
        } else if ((key == "jump" || key == "goto") && body.is_object()) {
            rule.verdict = key == "jump" ? Rule::Verdict::jump : Rule::Verdict::goto_;
            rule.target = jsonText(body.value("target", JsonValue()));
            texts.append(QString::fromStdString(key) + u' ' + rule.target);
        } else if (key == "limit" || key == "quota") {
            // These match only some packets.
            Condition c;
            // limit and quota add a condition of kind other, so such a rule only may apply.
            c.text = QString::fromStdString(key) + u' ' + jsonText(body);
            rule.conditions.append(c);
            texts.append(c.text);
        } else if (key == "vmap" || key == "queue") {
            // Verdict maps and queueing hand the packet elsewhere, so the rule's result becomes
            // unknown.
            rule.verdict = Rule::Verdict::other;
            texts.append(QString::fromStdString(key) + u' ' + jsonText(body));
        }
        // counter, log, mark setting and the like change nothing here.
    }
    rule.text = texts.join(u' ');
    return rule;
}

// Parsing runs without exceptions; bad JSON comes back discarded and is reported as no rule set.
std::optional<RuleSet> nftRuleSet(const QByteArray& text, QString* error) {
    const JsonValue document =
        JsonValue::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (document.is_discarded() || !document.is_object() || !document.contains("nftables") ||
        !document["nftables"].is_array()) {
        *error = u"nft printed no rule set"_s;
        return std::nullopt;
    }
    RuleSet set;
    // Chains are keyed "family table name"; a rule's jump stays in its table.
    const auto keyOf = [](const JsonValue& o, const QString& name) -> QString {
        // Jump targets are resolved with the same key built from the rule's own family and table.
        return jsonText(o.value("family", JsonValue())) + u' ' +
               jsonText(o.value("table", JsonValue())) + u' ' + name;
    };
    // Only base chains of these families on these hooks with type filter count as inbound; type
    // defaults to filter and policy defaults to accept when the member is absent.
    static const QStringList families = {u"ip"_s, u"inet"_s, u"netdev"_s};
    static const QStringList hooks = {u"input"_s, u"prerouting"_s, u"ingress"_s};
    for (const JsonValue& item : document["nftables"]) {
        if (!item.is_object()) {
            continue;
        }
        if (const auto chain = item.find("chain"); chain != item.end() && chain->is_object()) {
            const QString name = jsonText(chain->value("name", JsonValue()));
            const QString key = keyOf(*chain, name);
            // Chains and rules both reach their entry through operator[], so a rule printed before
            // its chain still ends up in the right place.
            Chain& entry = set.chains[key];
            entry.label = u"table "_s + jsonText(chain->value("family", JsonValue())) + u' ' +
                          jsonText(chain->value("table", JsonValue())) + u" chain "_s + name;
            entry.policy = jsonText(chain->value("policy", JsonValue("accept")));
            const QString family = jsonText(chain->value("family", JsonValue()));
            if (chain->contains("hook") && families.contains(family) &&
                hooks.contains(jsonText((*chain)["hook"])) &&
                jsonText(chain->value("type", JsonValue("filter"))) == u"filter") {
                set.inbound.append(key);
            }
        } else if (const auto rule = item.find("rule"); rule != item.end() && rule->is_object()) {
            const QString key = keyOf(*rule, jsonText(rule->value("chain", JsonValue())));
            Rule parsed = nftRule(rule->value("expr", JsonValue::array()));
            if (!parsed.target.isEmpty()) {
                parsed.target = keyOf(*rule, parsed.target);
            }
            set.chains[key].rules.append(parsed);
        }
    }
    return set;
}

// --- iptables-save and iptables -S ---------------------------------------------

QStringList splitWords(const QString& line) {
    // Double quotes group words and are removed, so "--comment \"allow ssh\"" yields the single
    // word "allow ssh"; an empty pair "" still yields an empty word.
    QStringList words;
    QString current;
    bool quoted = false;
    bool any = false;
    for (const QChar ch : line) {
        if (ch == u'"') {
            quoted = !quoted;
            any = true;
        } else if (ch.isSpace() && !quoted) {
            if (any) {
                words.append(current);
            }
            current.clear();
            any = false;
        } else {
            current += ch;
            any = true;
        }
    }
    if (any) {
        words.append(current);
    }
    return words;
}

// iptables writes ranges with a colon: "80,443,1000:2000" gives (80,80), (443,443) and
// (1000,2000). Any bad part clears the list and sets ok to false.
QList<std::pair<int, int>> portRanges(const QString& text, bool* ok) {
    QList<std::pair<int, int>> ranges;
    *ok = true;
    for (const QString& part : text.split(u',')) {
        const QStringList ends = part.split(u':');
        bool a = false;
        bool b = false;
        const int low = ends.first().toInt(&a);
        const int high = ends.size() == 2 ? ends.last().toInt(&b) : low;
        if (!a || (ends.size() == 2 && !b) || ends.size() > 2) {
            *ok = false;
            return {};
        }
        ranges.append({low, high});
    }
    return ranges;
}

Rule iptablesRule(const QStringList& words, const QString& table, const QString& line) {
    Rule rule;
    rule.text = line;
    QString protocol;
    bool negate = false;
    static const QStringList passive = {u"LOG"_s,      u"NFLOG"_s, u"MARK"_s,
                                        u"CONNMARK"_s, u"TRACE"_s, u"AUDIT"_s};
    // words: -A CHAIN options...
    for (qsizetype i = 2; i < words.size(); ++i) {
        // Starting the loop at index 2 skips "-A CHAIN"; after an option, i is advanced past its
        // value, and it is stepped back when the option has none.
        const QString& word = words.at(i);
        const QString value = i + 1 < words.size() ? words.at(i + 1) : QString();
        // "!" negates only the option that follows it.
        if (word == u"!") {
            negate = true;
            continue;
        }
        Condition c;
        c.negated = negate;
        negate = false;
        c.text = (c.negated ? u"! "_s : QString()) + word + u' ' + value;
        // Module names and comments are skipped together with their value; a module's own options,
        // such as multiport's --dports, are then read as ordinary conditions.
        if (word == u"-m" || word == u"--match" || word == u"--comment") {
            ++i;
            continue;
        }
        // The target ends the rule. ACCEPT, DROP/REJECT and RETURN are final verdicts; listed
        // logging and marking targets leave verdict none, and any other name is taken as a user
        // chain.
        if (word == u"-j" || word == u"--jump" || word == u"-g" || word == u"--goto") {
            ++i;
            if (value == u"ACCEPT") {
                rule.verdict = Rule::Verdict::accept;
            } else if (value == u"DROP" || value == u"REJECT") {
                rule.verdict = Rule::Verdict::drop;
            } else if (value == u"RETURN") {
                rule.verdict = Rule::Verdict::return_;
            } else if (passive.contains(value)) {
                rule.verdict = Rule::Verdict::none;
            } else {
                rule.verdict = (word == u"-g" || word == u"--goto") ? Rule::Verdict::goto_
                                                                    : Rule::Verdict::jump;
                // The target key "table name" matches the key that declare builds for the same
                // chain.
                rule.target = table + u' ' + value;
            }
            // Options of the target (--reject-with ...) follow; nothing after matters.
            break;
        }
        ++i;
        if (word == u"-p" || word == u"--protocol") {
            c.kind = Condition::Kind::protocol;
            c.names = {protocolName(value)};
            protocol = protocolName(value);
        } else if (word == u"--dport" || word == u"--destination-port" || word == u"--dports" ||
                   word == u"--destination-ports") {
            bool ok = false;
            c.ranges = portRanges(value, &ok);
            if (ok) {
                c.kind = Condition::Kind::port;
                // The implied protocol is the last -p seen; with none, the port check applies to
                // every protocol. An unreadable port list leaves the condition as maybe.
                c.impliedProtocol = protocol;
            }
        } else if (word == u"--state" || word == u"--ctstate") {
            c.kind = Condition::Kind::state;
            // States are lowercased and split, so "RELATED,ESTABLISHED" judges no for the probe's
            // new connection.
            c.names = value.toLower().split(u',');
        } else if (word == u"-i" || word == u"--in-interface") {
            c.kind = Condition::Kind::interface;
            c.names = {value};
        } else if (value.startsWith(u'-') || value.isEmpty()) {
            // When the next word is another option or missing, the current one takes no value; it
            // stays kind other with only its own text.
            --i; // an option without a value
            c.text = word;
        }
        rule.conditions.append(c);
    }
    return rule;
}

// Reads both formats: iptables-save ("*table", ":CHAIN POLICY [counters]", "-A") and iptables -S
// ("-P", "-N", "-A"). The only inbound chain is filter INPUT.
std::optional<RuleSet> iptablesRuleSet(const QString& text, QString* error) {
    RuleSet set;
    QString table = u"filter"_s;
    bool any = false;
    // A user chain is declared with policy "-"; it never acts as a policy, because only base
    // chains are judged with their policy at the end.
    const auto declare = [&set, &table](const QString& name, const QString& policy) {
        const QString key = table + u' ' + name;
        Chain& chain = set.chains[key];
        chain.label = u"iptables "_s + table + u' ' + name;
        chain.policy = policy.toLower();
        if (table == u"filter" && name == u"INPUT" && !set.inbound.contains(key)) {
            set.inbound.append(key);
        }
    };
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#') || line == u"COMMIT") {
            continue;
        }
        // An iptables-save table header switches the table for every line that follows it; -S
        // output has no header and stays in filter.
        if (line.startsWith(u'*')) {
            table = line.mid(1);
            continue;
        }
        const QStringList words = splitWords(line);
        // ":INPUT ACCEPT [0:0]" declares INPUT with policy ACCEPT; the counters word is ignored.
        if (line.startsWith(u':') && !words.isEmpty()) {
            declare(words.first().mid(1), words.size() > 1 ? words.at(1) : u"-"_s);
            any = true;
        } else if (words.size() >= 3 && (words.first() == u"-P")) {
            declare(words.at(1), words.at(2));
            any = true;
        } else if (words.size() >= 2 && words.first() == u"-N") {
            declare(words.at(1), u"-"_s);
            any = true;
        } else if (words.size() >= 2 && words.first() == u"-A") {
            // A rule for a chain never declared creates that chain with an empty label and policy.
            set.chains[table + u' ' + words.at(1)].rules.append(iptablesRule(words, table, line));
            any = true;
        }
    }
    // Text holding no declaration and no rule, such as an empty listing, cannot be judged at all.
    if (!any) {
        *error = u"no rules were printed"_s;
        return std::nullopt;
    }
    return set;
}

// --- Running the tools -------------------------------------------------------------

struct Run {
    bool ok = false;
    QByteArray output;
    QString error;
};

// Blocks the caller while the tool runs, both for the start and for the finish, bounded by the
// command timeout. A non-zero exit or a crash reports the first line of stderr, or "failed" if
// stderr is empty.
Run runTool(const QString& program, const QStringList& arguments) {
    const QString label = (QStringList{program} + arguments).join(u' ');
    // Each candidate is looked up on PATH first, then in the system sbin folders.
    QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        // Administration tools live in sbin, often outside a user's PATH.
        path = QStandardPaths::findExecutable(program, {u"/usr/sbin"_s, u"/sbin"_s});
    }
    if (path.isEmpty()) {
        return {false, {}, program + u": not installed"_s};
    }
    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments);
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(static_cast<int>(DoctorLimits::kCommandTimeout.count()))) {
        return {false, {}, label + u": "_s + process.errorString()};
    }
    if (!process.waitForFinished(static_cast<int>(DoctorLimits::kCommandTimeout.count()))) {
        // After a kill, up to one more second is spent waiting for the process to end.
        process.kill();
        process.waitForFinished(1000);
        return {false,
                {},
                label + u": no answer within "_s +
                    QString::number(DoctorLimits::kCommandTimeout.count() / 1000) + u" s"_s};
    }
    // Output longer than the cap is cut; cut JSON then fails to parse and counts as unreadable.
    const QByteArray output = process.readAllStandardOutput().left(DoctorLimits::kMaxCommandOutput);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        QString why = QString::fromUtf8(process.readAllStandardError()).trimmed();
        why = why.section(u'\n', 0, 0);
        return {false, {}, label + u": "_s + (why.isEmpty() ? u"failed"_s : why)};
    }
    return {true, output, {}};
}

// 53317 is the same number as DiscoveryService::kPort.
Probe discoveryProbe(const QString& lanInterface) {
    return {u"udp"_s, 53317, lanInterface};
}

Probe transferProbe(const QString& lanInterface) {
    return {u"tcp"_s, Protocol::kTransferPort, lanInterface};
}

} // namespace

// Judges given nft JSON without running any tool; text that cannot be parsed gives unknown with
// the parse error.
PortFate judgeNftJson(const QByteArray& json, const Probe& probe) {
    QString error;
    const std::optional<RuleSet> set = nftRuleSet(json, &error);
    return set ? judgeSet(*set, probe) : PortFate{Fate::unknown, error};
}

// Same as judgeNftJson, but for iptables-save or iptables -S text.
PortFate judgeIptables(const QString& text, const Probe& probe) {
    QString error;
    const std::optional<RuleSet> set = iptablesRuleSet(text, &error);
    return set ? judgeSet(*set, probe) : PortFate{Fate::unknown, error};
}

// Returns from the first tool that both runs and parses, judging discovery and transfer from the
// same rule set. Each failure is added to unreadable, and if all of them fail the reading has no
// source or judgement. An nft ruleset with no tables parses fine and judges both ports as passing.
Reading read(const QString& lanInterface) {
    Reading reading;
    const Run nft = runTool(u"nft"_s, {u"-j"_s, u"list"_s, u"ruleset"_s});
    if (nft.ok) {
        QString error;
        if (const std::optional<RuleSet> set = nftRuleSet(nft.output, &error)) {
            reading.source = u"nft"_s;
            reading.judgement = Judgement{judgeSet(*set, discoveryProbe(lanInterface)),
                                          judgeSet(*set, transferProbe(lanInterface))};
            return reading;
        }
        reading.unreadable.append(u"nft: "_s + error);
    } else {
        reading.unreadable.append(nft.error);
    }
    // iptables-save is tried before iptables -S; both are read by the same parser.
    const QList<std::pair<QString, QStringList>> tools = {{u"iptables-save"_s, {}},
                                                          {u"iptables"_s, {u"-S"_s}}};
    for (const auto& [program, arguments] : tools) {
        const Run run = runTool(program, arguments);
        if (!run.ok) {
            reading.unreadable.append(run.error);
            continue;
        }
        QString error;
        const QString text = QString::fromUtf8(run.output);
        if (const std::optional<RuleSet> set = iptablesRuleSet(text, &error)) {
            reading.source = (QStringList{program} + arguments).join(u' ');
            reading.judgement = Judgement{judgeSet(*set, discoveryProbe(lanInterface)),
                                          judgeSet(*set, transferProbe(lanInterface))};
            return reading;
        }
        reading.unreadable.append(program + u": "_s + error);
    }
    return reading;
}

} // namespace FirewallRules
