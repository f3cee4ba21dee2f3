#pragma once

#include "models/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The declaration order is the ordinal written in the JSON form.
enum class TransferStatus { pending, inProgress, paused, completed, failed, cancelled };

// completed, failed and cancelled are final; the other three are active.
bool isFinal(TransferStatus status);
// "TransferStatus.inProgress" and so on.
QString toString(TransferStatus status);

// One file of a batch, incoming or outgoing. Immutable: changes make a new copy.
class FileTransfer {
public:
    FileTransfer(QString id, QString fileName, qint64 fileSize, TransferStatus status,
                 bool isIncoming, qint64 transferredBytes = 0,
                 std::optional<QString> errorMessage = std::nullopt, QDateTime createdAt = {},
                 std::optional<QString> savedPath = std::nullopt,
                 std::optional<QString> filePath = std::nullopt, double speed = 0.0);

    const QString& id() const { return _id; }
    const QString& fileName() const { return _fileName; }
    qint64 fileSize() const { return _fileSize; }
    qint64 transferredBytes() const { return _transferredBytes; }
    TransferStatus status() const { return _status; }
    const std::optional<QString>& errorMessage() const { return _errorMessage; }
    const QDateTime& createdAt() const { return _createdAt; }
    const std::optional<QString>& savedPath() const { return _savedPath; }
    const std::optional<QString>& filePath() const { return _filePath; }
    double speed() const { return _speed; }
    bool isIncoming() const { return _isIncoming; }

    // transferredBytes / fileSize clamped to [0, 1]; 0 for an empty file.
    double progress() const;
    // "512 B/s", "1.5 KB/s", "3.0 MB/s", wrapped in left-to-right isolation.
    QString formattedSpeed() const;

    // Replacements for copyWith; unset fields are kept. id, fileName and
    // createdAt never change, and optional texts cannot be cleared once set.
    struct Changes {
        std::optional<qint64> fileSize{};
        std::optional<qint64> transferredBytes{};
        std::optional<TransferStatus> status{};
        std::optional<QString> errorMessage{};
        std::optional<QString> savedPath{};
        std::optional<QString> filePath{};
        std::optional<double> speed{};
        std::optional<bool> isIncoming{};
    };
    FileTransfer copyWith(const Changes& changes) const;

    // For logs and diagnostics only; nothing reads this form back.
    Json toJson() const;

    // Field by field.
    friend bool operator==(const FileTransfer&, const FileTransfer&) = default;

private:
    QString _id;
    QString _fileName;
    qint64 _fileSize;
    qint64 _transferredBytes;
    TransferStatus _status;
    std::optional<QString> _errorMessage;
    QDateTime _createdAt;
    std::optional<QString> _savedPath;
    std::optional<QString> _filePath;
    double _speed;
    bool _isIncoming;
};
