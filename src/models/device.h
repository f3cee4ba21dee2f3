#pragma once

#include "config/constants.h"
#include "models/json.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QString>

#include <optional>

// A peer, or the local device itself. Immutable: changes make a new copy.
// Two records name the same device exactly when their ids are equal.
class NearbyDevice {
public:
    static constexpr int kDefaultPort = Protocol::kTransferPort;
    static inline const QString kDefaultServiceId = QStringLiteral("com.quartzhollow.kitewave");

    NearbyDevice(QString id, QString name, QString ip, int port,
                 QString deviceType = QStringLiteral("unknown"),
                 QString serviceId = kDefaultServiceId, QDateTime lastSeen = {},
                 QString connectionType = QStringLiteral("lan"),
                 std::optional<QString> p2pDeviceAddress = std::nullopt,
                 std::optional<QString> p2pSsid = std::nullopt,
                 std::optional<QString> p2pPassphrase = std::nullopt,
                 std::optional<QString> p2pGoIp = std::nullopt);

    const QString& id() const { return _id; }
    const QString& name() const { return _name; }
    const QString& ip() const { return _ip; }
    int port() const { return _port; }
    const QString& deviceType() const { return _deviceType; }
    const QString& serviceId() const { return _serviceId; }
    const QDateTime& lastSeen() const { return _lastSeen; }
    const QString& connectionType() const { return _connectionType; }
    const std::optional<QString>& p2pDeviceAddress() const { return _p2pDeviceAddress; }
    const std::optional<QString>& p2pSsid() const { return _p2pSsid; }
    const std::optional<QString>& p2pPassphrase() const { return _p2pPassphrase; }
    const std::optional<QString>& p2pGoIp() const { return _p2pGoIp; }

    bool hasLanIp() const;
    bool isWifiDirect() const;
    bool hasDirectCredentials() const;

    // Replacements for copyWith; a field left unset keeps its value, so an
    // optional field cannot be cleared this way. serviceId is always kept.
    struct Changes {
        std::optional<QString> id{};
        std::optional<QString> name{};
        std::optional<QString> ip{};
        std::optional<int> port{};
        std::optional<QString> deviceType{};
        std::optional<QDateTime> lastSeen{};
        std::optional<QString> connectionType{};
        std::optional<QString> p2pDeviceAddress{};
        std::optional<QString> p2pSsid{};
        std::optional<QString> p2pPassphrase{};
        std::optional<QString> p2pGoIp{};
    };
    NearbyDevice copyWith(const Changes& changes) const;

    Json toJson() const;
    // Throws JsonTypeError when the value is not an object or a member has the
    // wrong JSON type. lastSeen becomes the time of reading.
    static NearbyDevice fromJson(const Json& json);

    // "NearbyDevice(name, ip:port)", for logs.
    QString toString() const;

    friend bool operator==(const NearbyDevice& a, const NearbyDevice& b) { return a._id == b._id; }

private:
    QString _id;
    QString _name;
    QString _ip;
    int _port;
    QString _deviceType;
    QString _serviceId;
    QDateTime _lastSeen;
    QString _connectionType;
    std::optional<QString> _p2pDeviceAddress;
    std::optional<QString> _p2pSsid;
    std::optional<QString> _p2pPassphrase;
    std::optional<QString> _p2pGoIp;
};

inline size_t qHash(const NearbyDevice& device, size_t seed = 0) noexcept {
    return qHash(device.id(), seed);
}

template <>
struct std::hash<NearbyDevice> {
    size_t operator()(const NearbyDevice& device) const noexcept { return qHash(device.id()); }
};

// "0.0.0.0" and the empty text both mean that no address is known.
bool isKnownIpv4(const QString& ip);
