#pragma once

#include "models/device.h"
#include "models/transfer.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

class NearbyService;

// Every file transfer of the run, in both directions (newest first), and the
// current batch the transfer screen shows. Fed by the nearby service's transfer
// callbacks and by the screens' pause and cancel actions, which it passes on to
// the nearby service of an outgoing batch. Records are immutable: each change
// replaces a record at its position. Every change is announced through changed().
class TransferProvider : public QObject {
    Q_OBJECT
    // The records of the current batch as maps (see recordMap()).
    Q_PROPERTY(QVariantList batchTransfers READ batchTransferMaps NOTIFY changed)
    // The file the screens show as current; an empty map when there is none.
    Q_PROPERTY(QVariantMap currentActiveFile READ currentActiveFileMap NOTIFY changed)
    // The peer of the current batch; empty when there is none.
    Q_PROPERTY(QString peerName READ peerNameText NOTIFY changed)
    Q_PROPERTY(bool isIncomingBatch READ isIncomingBatch NOTIFY changed)
    Q_PROPERTY(bool isTransferScreenVisible READ isTransferScreenVisible WRITE
                   setTransferScreenVisible NOTIFY changed)
    Q_PROPERTY(bool hasActiveBatch READ hasActiveBatch NOTIFY changed)
    Q_PROPERTY(bool isBatchComplete READ isBatchComplete NOTIFY changed)
    Q_PROPERTY(bool isBatchPaused READ isBatchPaused NOTIFY changed)
    Q_PROPERTY(qint64 totalBatchBytes READ totalBatchBytes NOTIFY changed)
    Q_PROPERTY(qint64 transferredBatchBytes READ transferredBatchBytes NOTIFY changed)
    Q_PROPERTY(double batchProgress READ batchProgress NOTIFY changed)
    Q_PROPERTY(int completedBatchCount READ completedBatchCount NOTIFY changed)
    Q_PROPERTY(int failedBatchCount READ failedBatchCount NOTIFY changed)
    Q_PROPERTY(int cancelledBatchCount READ cancelledBatchCount NOTIFY changed)
    Q_PROPERTY(double currentBatchSpeed READ currentBatchSpeed NOTIFY changed)

public:
    explicit TransferProvider(QObject* parent = nullptr);
    ~TransferProvider() override;

    // --- Fields ------------------------------------------------------------------
    const QList<FileTransfer>& transfers() const { return _transfers; }
    const QStringList& batchIds() const { return _batchIds; }
    const std::optional<FileTransfer>& currentTransfer() const { return _currentTransfer; }
    const std::optional<QString>& peerName() const { return _peerName; }
    QString peerNameText() const { return _peerName.value_or(QString()); }
    bool isIncomingBatch() const { return _isIncomingBatch; }
    bool isTransferScreenVisible() const { return _isTransferScreenVisible; }
    // Announced through changed() when the value differs.
    void setTransferScreenVisible(bool visible);
    NearbyService* nearbyService() const { return _nearbyService.data(); }

    // Set by the application frame; each optional.
    std::function<void()> onTransferStarted; // an incoming batch arrived
    std::function<void()> onBatchCompleted;  // the current batch just became complete

    // Source of "now" for new outgoing records and their ids (tests).
    void setClock(std::function<QDateTime()> clock) { _clock = std::move(clock); }

    // --- Derived values ----------------------------------------------------------
    // Without batch ids: the current transfer alone (or nothing). Otherwise the
    // records of the batch ids in order, skipping unknown ids; of two records
    // sharing an id, the oldest.
    QList<FileTransfer> currentBatchTransfers() const;
    bool hasActiveBatch() const;
    bool isBatchComplete() const;
    bool isBatchPaused() const;
    qint64 totalBatchBytes() const;
    qint64 transferredBatchBytes() const;
    double batchProgress() const;
    int completedBatchCount() const;
    // failed and cancelled records.
    int failedBatchCount() const;
    int cancelledBatchCount() const;
    double currentBatchSpeed() const;
    // The first inProgress record, else paused, else pending, else the last one.
    std::optional<FileTransfer> currentActiveFile() const;

    QVariantList batchTransferMaps() const;
    QVariantMap currentActiveFileMap() const;
    // id, fileName, fileSize, transferredBytes, status ("inProgress", ...),
    // isIncoming, errorMessage, savedPath, filePath, speed, progress, formattedSpeed.
    static QVariantMap recordMap(const FileTransfer& record);

    // --- Operations --------------------------------------------------------------
    // Makes one outgoing record per file (ids "<ms since epoch>_<index>"), makes
    // them the current batch (or adds them to an unfinished outgoing batch shown
    // on the transfer screen) and runs the nearby service's send. False for an
    // empty list, which changes nothing.
    QCoro::Task<bool> sendFiles(NearbyDevice peer, QStringList files, NearbyService& service);

    void handleIncomingBatch(const NearbyDevice& sender, const QList<FileTransfer>& files);
    void handleIncomingTransfer(const NearbyDevice& sender, const FileTransfer& file);
    void updateTransferProgress(const QString& fileId, qint64 bytes, qint64 totalBytes,
                                double speed);
    void markTransferCompleted(const QString& fileId, const std::optional<QString>& savedPath);
    void markTransferFailed(const QString& fileId, const QString& error);
    void markTransferCancelled(const QString& fileId);
    void setTransferPaused(const QString& fileId, bool paused);

    // Screen actions; pause and cancel are passed on to the nearby service when set.
    Q_INVOKABLE void togglePauseFile(const QString& fileId);
    Q_INVOKABLE void togglePauseAll();
    QCoro::Task<> cancelFile(QString fileId);
    QCoro::Task<> cancelAll();
    // Ends the current batch; every record stays in transfers().
    Q_INVOKABLE void closeSession();

Q_SIGNALS:
    void changed();

private:
    // Index of the newest record with this id, or -1.
    qsizetype _indexOf(const QString& fileId) const;
    // The records concerned by the batch-wide actions: those with a batch id, or
    // every record when there are no batch ids.
    QList<qsizetype> _concernedIndexes() const;
    FileTransfer _nextActiveOrFallback(const FileTransfer& record) const;
    static FileTransfer _pausedCopy(const FileTransfer& record, bool paused);
    void _fireBatchCompleted();

    QList<FileTransfer> _transfers;
    QStringList _batchIds;
    std::optional<FileTransfer> _currentTransfer;
    std::optional<QString> _peerName;
    bool _isIncomingBatch = false;
    bool _isTransferScreenVisible = false;
    QPointer<NearbyService> _nearbyService;
    std::function<QDateTime()> _clock;
};
