/*
 * Implements NearbyDevice, the immutable peer record: construction with a fallback timestamp, the
 * address and link checks, field-wise copying and the JSON round trip. copyWith and fromJson both
 * end in the full constructor, so an invalid lastSeen becomes the current time on every path.
 * fromJson strips direction marks and control characters from a peer-supplied name before the
 * record exists. toJson writes the optional hotspot members only when present, and fromJson reads
 * their absence back as nullopt.
 */
#include "models/device.h"

#include "models/bidi_helper.h"

#include <limits>

// A default QDateTime, the header's default for lastSeen, is invalid, so a record built without
// one is stamped with the current time.
NearbyDevice::NearbyDevice(QString id, QString name, QString ip, int port, QString deviceType,
                           QString serviceId, QDateTime lastSeen, QString connectionType,
                           std::optional<QString> p2pDeviceAddress, std::optional<QString> p2pSsid,
                           std::optional<QString> p2pPassphrase, std::optional<QString> p2pGoIp)
    : _id(std::move(id))
    , _name(std::move(name))
    , _ip(std::move(ip))
    , _port(port)
    , _deviceType(std::move(deviceType))
    , _serviceId(std::move(serviceId))
    , _lastSeen(lastSeen.isValid() ? std::move(lastSeen) : QDateTime::currentDateTime())
    , _connectionType(std::move(connectionType))
    , _p2pDeviceAddress(std::move(p2pDeviceAddress))
    , _p2pSsid(std::move(p2pSsid))
    , _p2pPassphrase(std::move(p2pPassphrase))
    , _p2pGoIp(std::move(p2pGoIp)) {}

bool isKnownIpv4(const QString& ip) {
    // Only these two values are rejected; any other text, including malformed or IPv6 text, counts
    // as known.
    return !ip.isEmpty() && ip != u"0.0.0.0";
}

bool NearbyDevice::hasLanIp() const {
    return isKnownIpv4(_ip);
}

// Wi-Fi Direct and hotspot links both count as direct; every other connection type, including
// "lan", does not.
bool NearbyDevice::isWifiDirect() const {
    return _connectionType == u"wifi_direct" || _connectionType == u"hotspot";
}

// Both the network name and the pass phrase must be present and non-empty; a device address or
// group-owner IP alone is not enough.
bool NearbyDevice::hasDirectCredentials() const {
    return _p2pSsid && !_p2pSsid->isEmpty() && _p2pPassphrase && !_p2pPassphrase->isEmpty();
}

// serviceId is never replaced. An optional field takes the change whenever it is engaged, even if
// it holds an empty string, but nullopt can never clear it.
NearbyDevice NearbyDevice::copyWith(const Changes& c) const {
    return NearbyDevice(c.id.value_or(_id), c.name.value_or(_name), c.ip.value_or(_ip),
                        c.port.value_or(_port), c.deviceType.value_or(_deviceType), _serviceId,
                        c.lastSeen.value_or(_lastSeen), c.connectionType.value_or(_connectionType),
                        c.p2pDeviceAddress ? c.p2pDeviceAddress : _p2pDeviceAddress,
                        c.p2pSsid ? c.p2pSsid : _p2pSsid,
                        c.p2pPassphrase ? c.p2pPassphrase : _p2pPassphrase,
                        c.p2pGoIp ? c.p2pGoIp : _p2pGoIp);
}

Json NearbyDevice::toJson() const {
    Json out = Json::object();
    out["id"] = json::utf8(_id);
    out["name"] = json::utf8(_name);
    out["ip"] = json::utf8(_ip);
    out["port"] = _port;
    out["deviceType"] = json::utf8(_deviceType);
    out["serviceId"] = json::utf8(_serviceId);
    out["connectionType"] = json::utf8(_connectionType);
    // Absent optionals are left out rather than written as null; fromJson treats both the same
    // way.
    const auto writeIfPresent = [&out](const char* key, const std::optional<QString>& value) {
        if (value) {
            out[key] = json::utf8(*value);
        }
    };
    writeIfPresent("p2pDeviceAddress", _p2pDeviceAddress);
    writeIfPresent("p2pSsid", _p2pSsid);
    writeIfPresent("p2pPassphrase", _p2pPassphrase);
    writeIfPresent("p2pGoIp", _p2pGoIp);
    return out;
}

NearbyDevice NearbyDevice::fromJson(const Json& value) {
    const Json& o = json::requireObject(value, "device");
    // A present name is sanitized and may come out empty; only a missing or null name becomes
    // "Unknown".
    const auto name = json::optString(o, "name");
    // Ports outside int throw rather than wrap; zero and negative ports are accepted because the
    // bounds span the whole int range.
    const auto port = json::optTruncated(o, "port", std::numeric_limits<int>::min(),
                                         std::numeric_limits<int>::max());
    // toJson does not write lastSeen, so it is always the time of reading here.
    return NearbyDevice(
        json::optString(o, "id").value_or(QString()),
        name ? BidiHelper::sanitizeFileName(*name) : QStringLiteral("Unknown"),
        json::optString(o, "ip").value_or(QString()), port ? static_cast<int>(*port) : kDefaultPort,
        json::optString(o, "deviceType").value_or(QStringLiteral("unknown")),
        json::optString(o, "serviceId").value_or(kDefaultServiceId), QDateTime::currentDateTime(),
        json::optString(o, "connectionType").value_or(QStringLiteral("lan")),
        json::optString(o, "p2pDeviceAddress"), json::optString(o, "p2pSsid"),
        json::optString(o, "p2pPassphrase"), json::optString(o, "p2pGoIp"));
}

QString NearbyDevice::toString() const {
    return u"NearbyDevice(" + _name + u", " + _ip + u':' + QString::number(_port) + u')';
}
