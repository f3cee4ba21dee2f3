#pragma once

#include "models/qr_payload.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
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
//
// It also writes and reads the connection text shown as a QR code by a
// receiver: kitewave://HOST:PORT?alts=A%2CB&id=ID&name=NAME.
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

    // The connection text of this device. The host is the primary address when
    // it is usable, else the first usable entry of addresses, else "0.0.0.0";
    // the other addresses follow in "alts". Entries are trimmed; empty ones,
    // "0.0.0.0" and repeats are left out. No hotspot is ever described: this
    // system opens none.
    static QString buildQrPayload(const QStringList& addresses, const std::optional<QString>& id,
                                  const QString& name, const std::optional<QString>& primaryAddress,
                                  int port);

    // Reads a kitewave:// or http:// text, or else a plain
    // "ADDRESS[:PORT[/...]]". None only for an empty text or an empty address:
    // addresses are not checked, a name or garbage fails when it is tried.
    static std::optional<ParsedQrPayload> parseQrPayload(const QString& text);
};
