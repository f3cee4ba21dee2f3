#pragma once

#include "config/constants.h"

#include <QString>
#include <QStringList>

#include <optional>

// What a scanned or typed connection text says about the peer that showed it:
// where to reach it on the LAN and, when it opened one, its hotspot.
struct ParsedQrPayload {
    static constexpr int kDefaultPort = Protocol::kTransferPort;

    std::optional<QString> ip;  // the primary LAN address; none when unusable
    QStringList alternativeIps; // further LAN addresses, in written order
    int port = kDefaultPort;
    std::optional<QString> ssid;  // hotspot network name
    std::optional<QString> pass;  // hotspot pass phrase
    std::optional<QString> p2pIp; // the peer's address inside the hotspot

    // ip is present, not empty and not "0.0.0.0".
    bool hasUsableLanIp() const;
    // The order in which the LAN addresses are tried: ip when usable, then the
    // alternatives, trimmed, without empty entries, "0.0.0.0" and repeats.
    QStringList allLanIps() const;

    friend bool operator==(const ParsedQrPayload&, const ParsedQrPayload&) = default;
};
