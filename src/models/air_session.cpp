/*
 * Implements the air-grab offer record: the expiry arithmetic, the receiver's copy of an offer and
 * the JSON round trip. A receiver decodes an offer with fromJson and calls received() to stamp the
 * sender's LAN address and the time it was seen, and to clamp the lifetime the message asked for.
 * isExpired and remainingDuration then measure against that expiresAt. fromJson fills every absent
 * member with a default, so a sparse message still yields a complete session.
 */
#include "models/air_session.h"

#include <algorithm>
#include <limits>

namespace {

// Timestamps are representable up to 100,000,000 days either side of the epoch.
constexpr qint64 kMaxTimestampMs = 8'640'000'000'000'000;
// Lifetime given to a decoded offer that has no expiresAtMs, counted from the moment of reading.
constexpr qint64 kDefaultLifetimeMs = 20'000;
// Bounds of the time to live that an offer message may carry.
constexpr qint64 kMinTtlMs = 1'000;
// Example: a ttl of 250 ms becomes 1,000 ms, 90,000 ms becomes 60,000 ms, and a negative ttl also
// becomes 1,000 ms.
constexpr qint64 kMaxTtlMs = 60'000;

} // namespace

AirGrabSession::AirGrabSession(QString token, NearbyDevice sender, int fileCount,
                               QString previewName, qint64 totalBytes, QDateTime expiresAt)
    : _token(std::move(token))
    , _sender(std::move(sender))
    , _fileCount(fileCount)
    , _previewName(std::move(previewName))
    , _totalBytes(totalBytes)
    , _expiresAt(std::move(expiresAt)) {}

// An offer whose expiry equals now is still live; it counts as expired one millisecond later.
bool AirGrabSession::isExpired(const QDateTime& now) const {
    return now > _expiresAt;
}

std::chrono::milliseconds AirGrabSession::remainingDuration(const QDateTime& now) const {
    // msecsTo is negative once expiresAt has passed; 500 ms after expiry it gives -500, which is
    // reported as zero.
    const qint64 left = now.msecsTo(_expiresAt);
    return std::chrono::milliseconds(left > 0 ? left : 0);
}

// The token, file count, preview name and byte total are always carried over; only the sender
// changes, plus the expiry when one is given.
AirGrabSession AirGrabSession::copyWith(NearbyDevice sender,
                                        std::optional<QDateTime> expiresAt) const {
    return AirGrabSession(_token, std::move(sender), _fileCount, _previewName, _totalBytes,
                          expiresAt.value_or(_expiresAt));
}

AirGrabSession AirGrabSession::received(const QString& senderIp, std::optional<qint64> ttlMs,
                                        const QDateTime& now) const {
    // Only ip, lastSeen and connectionType are replaced. The id, name, port and any hotspot fields
    // from the message stay.
    const NearbyDevice sender = _sender.copyWith(
        {.ip = senderIp, .lastSeen = now, .connectionType = QStringLiteral("lan")});
    // Without a time to live, the offer keeps the expiry it arrived with.
    if (!ttlMs) {
        return copyWith(sender);
    }
    // Example: now = 12:00:00.000 with a ttl of 5,000 ms gives an expiry of 12:00:05.000.
    return copyWith(sender, now.addMSecs(std::clamp(*ttlMs, kMinTtlMs, kMaxTtlMs)));
}

Json AirGrabSession::toJson() const {
    Json out = Json::object();
    out["token"] = json::utf8(_token);
    out["sender"] = _sender.toJson();
    out["fileCount"] = _fileCount;
    out["previewName"] = json::utf8(_previewName);
    out["totalBytes"] = _totalBytes;
    out["expiresAtMs"] = _expiresAt.toMSecsSinceEpoch();
    return out;
}

AirGrabSession AirGrabSession::fromJson(const Json& value) {
    const Json& o = json::requireObject(value, "air-grab session");
    const auto senderIt = o.find("sender");
    // A null sender is treated like a missing one and read as an empty object, so
    // NearbyDevice::fromJson supplies all of its defaults.
    const bool hasSender = senderIt != o.end() && !senderIt->is_null();
    // Bounding expiresAtMs to the representable range makes larger values throw JsonTypeError
    // rather than reach QDateTime.
    const auto expiresAtMs =
        json::optTruncated(o, "expiresAtMs", -kMaxTimestampMs, kMaxTimestampMs);
    const auto fileCount = json::optTruncated(o, "fileCount", std::numeric_limits<int>::min(),
                                              std::numeric_limits<int>::max());
    constexpr qint64 kInt64Max = std::numeric_limits<qint64>::max();
    // -kInt64Max - 1 is the int64 minimum, written this way so that no literal has to be negated
    // past the maximum.
    const auto totalBytes = json::optTruncated(o, "totalBytes", -kInt64Max - 1, kInt64Max);
    // Defaults are an empty token, one file, the preview name "Files" and zero bytes. The default
    // expiry reads the clock, so two parses of the same message can differ.
    return AirGrabSession(json::optString(o, "token").value_or(QString()),
                          NearbyDevice::fromJson(hasSender ? *senderIt : Json::object()),
                          fileCount ? static_cast<int>(*fileCount) : 1,
                          json::optString(o, "previewName").value_or(QStringLiteral("Files")),
                          totalBytes.value_or(0),
                          expiresAtMs ? QDateTime::fromMSecsSinceEpoch(*expiresAtMs)
                                      : QDateTime::currentDateTime().addMSecs(kDefaultLifetimeMs));
}
