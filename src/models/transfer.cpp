/*
 * Implements the file-transfer record and its status helpers: which statuses end a transfer, their
 * log names, the progress and speed texts, field-wise copying and the JSON form. The record is
 * handled as a value: copyWith builds a new one through the full constructor, so id, file name and
 * creation time never change over a transfer's life. toJson stores the status as its enum number
 * and the creation time as local time text without a zone.
 */
#include "models/transfer.h"

#include "models/bidi_helper.h"

#include <algorithm>

// pending, inProgress and paused are the non-final statuses.
bool isFinal(TransferStatus status) {
    return status == TransferStatus::completed || status == TransferStatus::failed ||
           status == TransferStatus::cancelled;
}

QString toString(TransferStatus status) {
    // The initial value covers a status outside the enumerators, such as an integer cast from
    // stored data.
    const char* name = "pending";
    switch (status) {
    case TransferStatus::pending:
        name = "pending";
        break;
    case TransferStatus::inProgress:
        name = "inProgress";
        break;
    case TransferStatus::paused:
        name = "paused";
        break;
    case TransferStatus::completed:
        name = "completed";
        break;
    case TransferStatus::failed:
        name = "failed";
        break;
    case TransferStatus::cancelled:
        name = "cancelled";
        break;
    }
    // Example: inProgress gives "TransferStatus.inProgress".
    return u"TransferStatus." + QLatin1StringView(name);
}

// An invalid createdAt, which is what a default QDateTime gives, is replaced by the current time.
FileTransfer::FileTransfer(QString id, QString fileName, qint64 fileSize, TransferStatus status,
                           bool isIncoming, qint64 transferredBytes,
                           std::optional<QString> errorMessage, QDateTime createdAt,
                           std::optional<QString> savedPath, std::optional<QString> filePath,
                           double speed)
    : _id(std::move(id))
    , _fileName(std::move(fileName))
    , _fileSize(fileSize)
    , _transferredBytes(transferredBytes)
    , _status(status)
    , _errorMessage(std::move(errorMessage))
    , _createdAt(createdAt.isValid() ? std::move(createdAt) : QDateTime::currentDateTime())
    , _savedPath(std::move(savedPath))
    , _filePath(std::move(filePath))
    , _speed(speed)
    , _isIncoming(isIncoming) {}

double FileTransfer::progress() const {
    // An empty file reports 0 instead of dividing by zero, even when its transfer has completed.
    if (_fileSize == 0) {
        return 0.0;
    }
    const double ratio = static_cast<double>(_transferredBytes) / static_cast<double>(_fileSize);
    // The clamp keeps overshoot and negative counts within 0..1; 150 bytes of a 100-byte file
    // reads 1.0.
    return std::clamp(ratio, 0.0, 1.0);
}

QString FileTransfer::formattedSpeed() const {
    constexpr double kKiB = 1024.0;
    constexpr double kMiB = 1024.0 * 1024.0;
    QString text;
    // Example: 512.4 B/s shows "512 B/s", 1,536 B/s shows "1.5 KB/s", and 3,145,728 B/s shows "3.0
    // MB/s".
    if (_speed < kKiB) {
        text = QString::number(qRound64(_speed)) + u" B/s";
    } else if (_speed < kMiB) {
        text = QString::number(_speed / kKiB, 'f', 1) + u" KB/s";
    } else {
        text = QString::number(_speed / kMiB, 'f', 1) + u" MB/s";
    }
    return BidiHelper::isolate(text);
}

// id, fileName and createdAt are always kept. Optional texts change only when a value is given, so
// they cannot be cleared.
FileTransfer FileTransfer::copyWith(const Changes& c) const {
    return FileTransfer(_id, _fileName, c.fileSize.value_or(_fileSize), c.status.value_or(_status),
                        c.isIncoming.value_or(_isIncoming),
                        c.transferredBytes.value_or(_transferredBytes),
                        c.errorMessage ? c.errorMessage : _errorMessage, _createdAt,
                        c.savedPath ? c.savedPath : _savedPath, c.filePath ? c.filePath : _filePath,
                        c.speed.value_or(_speed));
}

Json FileTransfer::toJson() const {
    // Absent optionals are written as explicit null, unlike NearbyDevice, which omits them.
    const auto textOrNull = [](const std::optional<QString>& value) -> Json {
        return value ? Json(json::utf8(*value)) : Json(nullptr);
    };
    Json out = Json::object();
    out["id"] = json::utf8(_id);
    out["fileName"] = json::utf8(_fileName);
    out["fileSize"] = _fileSize;
    out["transferredBytes"] = _transferredBytes;
    // The ordinal is written, so reordering TransferStatus would change the meaning of stored
    // records.
    out["status"] = static_cast<int>(_status);
    out["errorMessage"] = textOrNull(_errorMessage);
    // Local time without a zone offset: the text alone does not record which zone it was written
    // in.
    out["createdAt"] = json::utf8(_createdAt.toLocalTime().toString(u"yyyy-MM-ddTHH:mm:ss.zzz"));
    out["savedPath"] = textOrNull(_savedPath);
    out["filePath"] = textOrNull(_filePath);
    out["speed"] = _speed;
    out["isIncoming"] = _isIncoming;
    return out;
}
