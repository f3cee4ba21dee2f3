/*
 * Holds the direct-link stubs and the QR connection text codec. `buildQrPayload` collects usable
 * addresses and writes scheme, host, port and a form-encoded query. `parseQrPayload` splits a URI
 * into host, port and a decoded query (`splitUri`), maps that onto a payload (`parseUri`), and
 * otherwise falls back to `parsePlainAddress`.
 */
#include "services/direct_p2p_service.h"

#include <QByteArray>
#include <QHash>

using namespace Qt::Literals::StringLiterals;

QCoro::Task<bool> DirectP2pService::ensureLanWifiRouting(RoutingTarget /*target*/) {
    co_return false;
}

QCoro::Task<bool> DirectP2pService::startWifiDirectDiscovery(bool /*passive*/) {
    co_return false;
}

QCoro::Task<> DirectP2pService::stopWifiDirectDiscovery() {
    co_return;
}

QCoro::Task<bool> DirectP2pService::startWifiDirectAdvertising() {
    co_return false;
}

QCoro::Task<> DirectP2pService::stopWifiDirectAdvertising() {
    co_return;
}

QCoro::Task<bool> DirectP2pService::startNsdAdvertising(const QString& /*deviceType*/,
                                                        const QString& /*id*/,
                                                        const QString& /*name*/, int /*port*/) {
    co_return false;
}

QCoro::Task<DirectP2pStatus> DirectP2pService::getDirectStatus() {
    // A default status: nothing supported or connected, LAN routing preferred.
    co_return DirectP2pStatus{};
}

namespace {

const QString kZeroAddress = QStringLiteral("0.0.0.0");

// Form encoding: unreserved characters stay, a space becomes "+", every other
// UTF-8 byte becomes %XX.
QString formEncode(const QString& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    QString out;
    const QByteArray utf8 = text.toUtf8();
    // Three characters per byte is the worst case, when every byte becomes %XX.
    out.reserve(utf8.size() * 3);
    for (const char ch : utf8) {
        // Unsigned, so bytes from 0x80 up compare correctly and `byte >> 4` stays within 0..15
        // when indexing `kHex`; for example, "é" is UTF-8 C3 A9 and is written as "%C3%A9".
        const auto byte = static_cast<unsigned char>(ch);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
            byte == '~') {
            out.append(QLatin1Char(static_cast<char>(byte)));
        } else if (byte == ' ') {
            out.append(u'+');
        } else {
            out.append(u'%');
            out.append(QLatin1Char(kHex[byte >> 4]));
            out.append(QLatin1Char(kHex[byte & 0x0F]));
        }
    }
    return out;
}

QString formDecode(QStringView text) {
    QByteArray bytes = text.toUtf8();
    // Plus signs are replaced before percent-decoding, so an encoded "%2B" survives as a literal
    // plus: "a+b%2Bc" decodes to "a b+c".
    bytes.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

struct UriParts {
    QString host;
    int port = 0; // 0 when the text has none
    QHash<QString, QString> query;
};

// "[USER@]HOST[:PORT][/path][?query][#fragment]" after the scheme. None (not a
// URI) when the port is not a number from 0 to 65535.
std::optional<UriParts> splitUri(QStringView rest) {
    // The authority ends at the earliest '/', '?' or '#'; for "h:1/x?y" it is "h:1".
    qsizetype authorityEnd = rest.size();
    for (const QChar stop : {u'/', u'?', u'#'}) {
        const qsizetype at = rest.indexOf(stop);
        if (at >= 0 && at < authorityEnd) {
            authorityEnd = at;
        }
    }
    QStringView authority = rest.first(authorityEnd);
    // `lastIndexOf` gives -1 when there is no '@', so +1 keeps the whole authority; otherwise the
    // user part is cut off.
    authority = authority.sliced(authority.lastIndexOf(u'@') + 1);
    UriParts parts;
    // Only the text after the last colon is treated as a port, so "a:b:c" tries "c" and is
    // rejected as not a number.
    const qsizetype colon = authority.lastIndexOf(u':');
    parts.host = (colon < 0 ? authority : authority.first(colon)).toString();
    if (colon >= 0) {
        const QStringView portText = authority.sliced(colon + 1);
        // Five digits is the most a port up to 65535 can have, which also keeps `toInt` far from
        // overflow; "70000" passes here and fails the range check below.
        if (portText.size() > 5) {
            return std::nullopt;
        }
        for (const QChar c : portText) {
            if (c < u'0' || c > u'9') {
                return std::nullopt;
            }
        }
        // "host:" with nothing after the colon leaves the port at 0.
        if (!portText.isEmpty()) {
            parts.port = portText.toInt();
            if (parts.port > 65535) {
                return std::nullopt;
            }
        }
    }

    const qsizetype queryStart = rest.indexOf(u'?', authorityEnd);
    if (queryStart >= 0) {
        QStringView query = rest.sliced(queryStart + 1);
        if (const qsizetype hash = query.indexOf(u'#'); hash >= 0) {
            query = query.first(hash);
        }
        // Empty pieces from "&&" or a trailing '&' are skipped; a key without '=' maps to an empty
        // value.
        for (const QStringView pair : query.split(u'&', Qt::SkipEmptyParts)) {
            const qsizetype equals = pair.indexOf(u'=');
            const QString key = formDecode(equals < 0 ? pair : pair.first(equals));
            const QString value = equals < 0 ? QString() : formDecode(pair.sliced(equals + 1));
            if (!parts.query.contains(key)) { // the first occurrence wins
                parts.query.insert(key, value);
            }
        }
    }
    return parts;
}

// An empty field counts as absent.
std::optional<QString> presentOrNone(const QString& value) {
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

// Addresses are not checked: a name or garbage simply fails to answer when it
// is tried.
ParsedQrPayload parseUri(const UriParts& uri) {
    ParsedQrPayload payload;
    // The host becomes the primary address unless p2pOnly=1 or the host is 0.0.0.0.
    if (uri.query.value(u"p2pOnly"_s) != u"1"_s && uri.host != kZeroAddress) {
        payload.ip = uri.host;
    }
    const QString alts = uri.query.value(u"alts"_s);
    // Splitting an empty or absent alts yields one empty part, which the emptiness check drops.
    for (const QStringView part : QStringView(alts).split(u',')) {
        const QString address = part.trimmed().toString();
        if (!address.isEmpty() && address != kZeroAddress) {
            payload.alternativeIps.append(address);
        }
    }
    // A missing or zero port falls back to the default.
    payload.port = uri.port > 0 ? uri.port : ParsedQrPayload::kDefaultPort;

    const QString ssid = uri.query.value(u"ssid"_s);
    QString p2pIp = uri.query.value(u"p2pIp"_s);
    // The host stands in for p2pIp only when an ssid is given and the p2pIp key is absent; an
    // explicit empty p2pIp stays empty and becomes none.
    if (!uri.query.contains(u"p2pIp"_s) && !ssid.isEmpty()) {
        p2pIp = uri.host;
    }
    payload.ssid = presentOrNone(ssid);
    payload.pass = presentOrNone(uri.query.value(u"pass"_s));
    payload.p2pIp = presentOrNone(p2pIp);
    return payload;
}

// "ADDRESS[:PORT[/anything]]"; a port that is not a number becomes the default.
std::optional<ParsedQrPayload> parsePlainAddress(QStringView text) {
    QStringView address = text;
    int port = ParsedQrPayload::kDefaultPort;
    if (const qsizetype colon = text.indexOf(u':'); colon >= 0) {
        address = text.first(colon);
        QStringView portText = text.sliced(colon + 1);
        if (const qsizetype slash = portText.indexOf(u'/'); slash >= 0) {
            portText = portText.first(slash);
        }
        bool ok = false;
        const int value = portText.toInt(&ok);
        if (ok) {
            port = value;
        }
    }
    address = address.trimmed();
    if (address.isEmpty()) {
        return std::nullopt;
    }
    ParsedQrPayload payload;
    if (address != kZeroAddress) {
        payload.ip = address.toString();
    }
    payload.port = port;
    return payload;
}

} // namespace

QString DirectP2pService::buildQrPayload(const QStringList& addresses,
                                         const std::optional<QString>& id, const QString& name,
                                         const std::optional<QString>& primaryAddress, int port) {
    QStringList collected;
    // The primary address is collected first, so it becomes the host and the first usable entry of
    // `addresses` drops into alts.
    const auto collect = [&collected](const QString& raw) {
        const QString address = raw.trimmed();
        if (!address.isEmpty() && address != kZeroAddress && !collected.contains(address)) {
            collected.append(address);
        }
    };
    if (primaryAddress) {
        collect(*primaryAddress);
    }
    for (const QString& address : addresses) {
        collect(address);
    }

    QStringList parameters;
    // alts holds every collected address after the host, joined by ',' before encoding; the comma
    // goes out as %2C.
    if (collected.size() >= 2) {
        parameters.append(u"alts="_s + formEncode(collected.mid(1).join(u',')));
    }
    if (id && !id->isEmpty()) {
        parameters.append(u"id="_s + formEncode(*id));
    }
    if (!name.isEmpty()) {
        parameters.append(u"name="_s + formEncode(name));
    }

    QString text = u"kitewave://"_s + (collected.isEmpty() ? kZeroAddress : collected.first()) +
                   u':' + QString::number(port);
    if (!parameters.isEmpty()) {
        text += u'?' + parameters.join(u'&');
    }
    return text;
}

std::optional<ParsedQrPayload> DirectP2pService::parseQrPayload(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    // Only the first matching prefix is tried. A URI with a bad port or no host breaks out and is
    // reparsed as a plain address, prefix included.
    for (const QString& prefix : {u"kitewave://"_s, u"http://"_s}) {
        if (trimmed.startsWith(prefix)) {
            const auto uri = splitUri(QStringView(trimmed).sliced(prefix.size()));
            if (uri && !uri->host.isEmpty()) {
                return parseUri(*uri);
            }
            break;
        }
    }
    return parsePlainAddress(trimmed);
}
