/*
 * Derives the ordered list of LAN addresses to try from a parsed connection payload, with the
 * primary address first.
 */
#include "models/qr_payload.h"

using namespace Qt::Literals::StringLiterals;

bool ParsedQrPayload::hasUsableLanIp() const {
    return ip.has_value() && !ip->isEmpty() && *ip != u"0.0.0.0"_s;
}

QStringList ParsedQrPayload::allLanIps() const {
    QStringList result;
    if (hasUsableLanIp()) {
        result.append(*ip);
    }
    for (const QString& alternative : alternativeIps) {
        const QString address = alternative.trimmed();
        // The contains check also drops an alternative equal to the primary ip. The primary itself
        // is not trimmed.
        if (address.isEmpty() || address == u"0.0.0.0"_s || result.contains(address)) {
            continue;
        }
        result.append(address);
    }
    return result;
}
