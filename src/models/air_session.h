#pragma once

#include "models/device.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

// An air-grab offer: files staged by one device for whichever peer claims them.
class AirGrabSession {
public:
    AirGrabSession(QString token, NearbyDevice sender, int fileCount, QString previewName,
                   qint64 totalBytes, QDateTime expiresAt);

    const QString& token() const { return _token; }
    const NearbyDevice& sender() const { return _sender; }
    int fileCount() const { return _fileCount; }
    const QString& previewName() const { return _previewName; }
    qint64 totalBytes() const { return _totalBytes; }
    const QDateTime& expiresAt() const { return _expiresAt; }

    // True once now is strictly after expiresAt.
    bool isExpired(const QDateTime& now = QDateTime::currentDateTime()) const;
    // expiresAt - now, never negative.
    std::chrono::milliseconds
    remainingDuration(const QDateTime& now = QDateTime::currentDateTime()) const;

    // New sender, and a new expiry when given; everything else is kept.
    AirGrabSession copyWith(NearbyDevice sender,
                            std::optional<QDateTime> expiresAt = std::nullopt) const;

    // The offer as a receiver keeps it: the sender reached at `senderIp` over
    // the LAN and seen `now`, and, when the message carried a time to live,
    // expiring that long after `now` (clamped to 1 to 60 seconds).
    AirGrabSession received(const QString& senderIp, std::optional<qint64> ttlMs,
                            const QDateTime& now) const;

    Json toJson() const;
    // Throws JsonTypeError for a non-object, a member of the wrong JSON type, or
    // an "expiresAtMs" beyond the representable timestamps.
    static AirGrabSession fromJson(const Json& json);

private:
    QString _token;
    NearbyDevice _sender;
    int _fileCount;
    QString _previewName;
    qint64 _totalBytes;
    QDateTime _expiresAt;
};
