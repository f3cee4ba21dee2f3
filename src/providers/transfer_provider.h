#pragma once

#include "models/device.h"
#include "models/transfer.h"
#include "providers/transfer_list_model.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <vector>

class NearbyService;

// Every file transfer of the run, in both directions (newest first), and the
// current batch the transfer screen shows. Fed by the nearby service's transfer
// callbacks and by the screens' pause and cancel actions, which it passes on to
// the nearby service of an outgoing batch. Records are immutable: each change
// replaces a record at its position. Each group of properties has its own
// change signal, emitted only when a value of the group changed (a progress
// report moves the figures, not the batch's peer or counts); changed() follows
// every step, and every record added or replaced is told by transferChanged(id).
//
// Each event costs the same whatever the size of the batch and the number of
// earlier transfers: records are indexed by id, and the batch's totals, its
// counts per status and its first active records are kept up to date as
// records change, never recounted.
class TransferProvider : public QObject {
    Q_OBJECT
    // The records of the current batch (roles: see TransferListModel).
    Q_PROPERTY(QAbstractListModel* batchModel READ batchModel CONSTANT)
    // The file the screens show as current; an empty map when there is none.
    Q_PROPERTY(
        QVariantMap currentActiveFile READ currentActiveFileMap NOTIFY currentActiveFileChanged)
    // The peer of the current batch; empty when there is none.
    Q_PROPERTY(QString peerName READ peerNameText NOTIFY batchPeerChanged)
    Q_PROPERTY(bool isIncomingBatch READ isIncomingBatch NOTIFY batchPeerChanged)
    Q_PROPERTY(bool isTransferScreenVisible READ isTransferScreenVisible WRITE
                   setTransferScreenVisible NOTIFY transferScreenVisibleChanged)
    Q_PROPERTY(int batchCount READ batchCount NOTIFY batchStatusChanged)
    Q_PROPERTY(bool hasActiveBatch READ hasActiveBatch NOTIFY batchStatusChanged)
    Q_PROPERTY(bool isBatchComplete READ isBatchComplete NOTIFY batchStatusChanged)
    Q_PROPERTY(bool isBatchPaused READ isBatchPaused NOTIFY batchStatusChanged)
    Q_PROPERTY(int completedBatchCount READ completedBatchCount NOTIFY batchStatusChanged)
    Q_PROPERTY(int failedBatchCount READ failedBatchCount NOTIFY batchStatusChanged)
    Q_PROPERTY(int cancelledBatchCount READ cancelledBatchCount NOTIFY batchStatusChanged)
    Q_PROPERTY(qint64 totalBatchBytes READ totalBatchBytes NOTIFY batchProgressChanged)
    Q_PROPERTY(qint64 transferredBatchBytes READ transferredBatchBytes NOTIFY batchProgressChanged)
    Q_PROPERTY(double batchProgress READ batchProgress NOTIFY batchProgressChanged)
    Q_PROPERTY(double currentBatchSpeed READ currentBatchSpeed NOTIFY batchProgressChanged)

public:
    explicit TransferProvider(QObject* parent = nullptr);
    ~TransferProvider() override;

    // --- Fields ------------------------------------------------------------------
    // Every record, newest first. Built on each call: for lookups use transfer().
    QList<FileTransfer> transfers() const;
    // The newest record with this id.
    std::optional<FileTransfer> transfer(const QString& fileId) const;
    const QStringList& batchIds() const { return _batchIds; }
    const std::optional<FileTransfer>& currentTransfer() const { return _currentTransfer; }
    const std::optional<QString>& peerName() const { return _peerName; }
    QString peerNameText() const { return _peerName.value_or(QString()); }
    bool isIncomingBatch() const { return _isIncomingBatch; }
    bool isTransferScreenVisible() const { return _isTransferScreenVisible; }
    // Announced when the value differs.
    void setTransferScreenVisible(bool visible);
    NearbyService* nearbyService() const;

    // Source of "now" for new outgoing records and their ids (tests).
    void setClock(std::function<QDateTime()> clock) { _clock = std::move(clock); }

    // --- Derived values ----------------------------------------------------------
    // Without batch ids: the current transfer alone (or nothing). Otherwise the
    // records of the batch ids in order, skipping unknown ids; of two records
    // sharing an id, the oldest. Built on each call; the values below are not.
    QList<FileTransfer> currentBatchTransfers() const;
    // Records in the current batch, and how many of them have `status`.
    int batchCount() const;
    int batchStatusCount(TransferStatus status) const;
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

    // The record on a row of the current batch, 0 <= row < batchCount().
    const FileTransfer& batchRecordAt(int row) const;
    TransferListModel* batchModel() { return &_batchModel; }
    // The roles of TransferListModel by name; empty when there is none.
    QVariantMap currentActiveFileMap() const;

    // --- Operations --------------------------------------------------------------
    // Makes one outgoing record per file (ids "<ms since epoch>_<index>"), makes
    // them the current batch (or adds them to an unfinished outgoing batch shown
    // on the transfer screen) and runs the nearby service's send. False for an
    // empty list, which changes nothing.
    QCoro::Task<bool> sendFiles(NearbyDevice peer, QStringList files, NearbyService& service);
    // The first step of sendFiles: `records` (outgoing) become the current
    // batch, or join an unfinished outgoing batch shown on the transfer
    // screen, with `peerName` as its peer; pause and cancel actions go to
    // `service` when set. Nothing is sent.
    void beginOutgoingBatch(const QString& peerName, const QList<FileTransfer>& records,
                            NearbyService* service);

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
    // totalBatchBytes, transferredBatchBytes, batchProgress, currentBatchSpeed.
    void batchProgressChanged();
    // batchCount, hasActiveBatch, isBatchComplete, isBatchPaused and the counts.
    void batchStatusChanged();
    // peerName, isIncomingBatch.
    void batchPeerChanged();
    void transferScreenVisibleChanged();
    void currentActiveFileChanged();
    // After every step that may have changed anything, following the signals above.
    void changed();
    // An incoming batch arrived (after its changed()).
    void transferStarted();
    // The current batch has just become complete: its last active file was
    // completed or cancelled (a failure does not count).
    void batchCompleted();
    // A record was added or replaced (the newest with this id, see transfer());
    // emitted before the changed() of the same step.
    void transferChanged(const QString& fileId);

private:
    static constexpr std::size_t kStatusCount = 6;

    // What the change signals compare.
    struct Snapshot {
        qint64 totalBytes = 0;
        qint64 transferredBytes = 0;
        double progress = 0.0;
        double speed = 0.0;
        int count = 0;
        std::array<int, kStatusCount> statusCounts{};
        std::optional<QString> peerName;
        bool isIncomingBatch = false;
        bool isTransferScreenVisible = false;
        std::optional<FileTransfer> currentActiveFile;
        // The current transfer, when it is the batch's one row for want of batch ids.
        std::optional<FileTransfer> loneRecord;
    };
    Snapshot _snapshot() const;
    // Emits the signal of each group that differs from the last notice, then changed().
    void _notify();
    // Brings the batch model's one row without batch ids up to date.
    void _syncLoneRow();
    // Replaces the batch by `files` (or appends them to it when `joins`),
    // telling the batch model.
    void _fillBatch(const QList<FileTransfer>& files, bool joins);

    // Index in _records of the newest record with this id, or -1.
    qsizetype _indexOf(const QString& fileId) const;
    // The records concerned by the batch-wide actions: those with a batch id, or
    // every record when there are no batch ids.
    QList<qsizetype> _concernedIndexes() const;
    FileTransfer _nextActiveOrFallback(const FileTransfer& record) const;
    static FileTransfer _pausedCopy(const FileTransfer& record, bool paused);
    // Adds a record as the newest one.
    void _append(FileTransfer record);
    // Replaces the record at `index`, keeping the batch's figures up to date.
    void _replace(qsizetype index, FileTransfer updated);
    // Appends an id (which has a record) to the batch.
    void _addToBatch(const QString& fileId);
    void _clearBatch();
    // The batch's figures gain (sign 1) or lose (sign -1) `record` `times` times.
    void _count(const FileTransfer& record, qsizetype times, int sign);
    // The record of the batch's first position in one of the active statuses.
    std::optional<FileTransfer> _firstInBatch(std::initializer_list<TransferStatus> statuses) const;
    // The batch position sets of the active statuses; none for a final one.
    std::set<qsizetype>* _activePositions(TransferStatus status);
    void _announce(const QString& fileId);

    // Oldest first; an index never changes.
    std::vector<FileTransfer> _records;
    // Indexes of the records of each id, oldest first.
    QHash<QString, QList<qsizetype>> _indexesById;
    QStringList _batchIds;
    // For each batch position, the index of its record (the oldest with its id).
    std::vector<qsizetype> _batchRecords;
    // For each record in the batch, its batch positions (more than one when
    // an id joined the batch twice).
    QHash<qsizetype, QList<qsizetype>> _batchPositions;
    // Figures of the batch, over its positions.
    std::array<int, kStatusCount> _batchStatusCounts{};
    qint64 _batchTotalBytes = 0;
    qint64 _batchTransferredBytes = 0;
    // Batch positions of the records in progress, paused and pending.
    std::set<qsizetype> _inProgressPositions;
    std::set<qsizetype> _pausedPositions;
    std::set<qsizetype> _pendingPositions;
    std::optional<FileTransfer> _currentTransfer;
    std::optional<QString> _peerName;
    bool _isIncomingBatch = false;
    bool _isTransferScreenVisible = false;
    QPointer<NearbyService> _nearbyService;
    std::function<QDateTime()> _clock;
    Snapshot _notified;
    TransferListModel _batchModel;
};
