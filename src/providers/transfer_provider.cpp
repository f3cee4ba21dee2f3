/*
 * Keeps every file transfer record, plus the current batch the transfer screens show, and derives
 * the batch totals, status counts and active file from them. Records are only appended to the
 * history in _records. The batch is a list of positions into that history, with per-status counts,
 * byte sums and sorted sets of active positions that _addToBatch, _replace and _clearBatch keep in
 * step. Without batch ids, _currentTransfer alone stands for the batch as one lone row. Each
 * change ends in _notify, which syncs that row, compares a snapshot of the derived values with the
 * last one and emits only the signals whose values moved.
 */
#include "providers/transfer_provider.h"

#include "services/logger.h"
#include "services/nearby_service.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// A record is active while its status is not final; togglePauseAll and cancelAll touch only active
// records.
bool isActive(const FileTransfer& record) {
    return !isFinal(record.status());
}

// The error message set on each record cancelled by markTransferCancelled or cancelAll.
const QString cancelledText = u"Cancelled"_s;

} // namespace

// _clock supplies the time that sendFiles stamps on records and builds ids from; the batch model
// reads its rows back through this object.
TransferProvider::TransferProvider(QObject* parent)
    : QObject(parent)
    , _clock([] { return QDateTime::currentDateTime(); })
    , _batchModel(*this) {}

TransferProvider::~TransferProvider() = default;

// Only a real change notifies. The flag later decides whether new files join the shown batch or
// replace it.
void TransferProvider::setTransferScreenVisible(bool visible) {
    if (_isTransferScreenVisible == visible) {
        return;
    }
    _isTransferScreenVisible = visible;
    _notify();
}

NearbyService* TransferProvider::nearbyService() const {
    return _nearbyService.data();
}

// --- Derived values --------------------------------------------------------------

QList<FileTransfer> TransferProvider::transfers() const {
    // Newest first: the history is walked backwards, so an id sent twice appears once for each
    // record.
    QList<FileTransfer> list;
    list.reserve(static_cast<qsizetype>(_records.size()));
    for (auto it = _records.crbegin(); it != _records.crend(); ++it) {
        list.append(*it);
    }
    return list;
}

// With several records under one id, the newest is returned.
std::optional<FileTransfer> TransferProvider::transfer(const QString& fileId) const {
    const qsizetype index = _indexOf(fileId);
    if (index < 0) {
        return std::nullopt;
    }
    return _records[static_cast<std::size_t>(index)];
}

QList<FileTransfer> TransferProvider::currentBatchTransfers() const {
    QList<FileTransfer> batch;
    // Without batch ids the batch is just _currentTransfer, if there is one; every batch accessor
    // below uses the same fallback.
    if (_batchIds.isEmpty()) {
        if (_currentTransfer) {
            batch.append(*_currentTransfer);
        }
        return batch;
    }
    batch.reserve(static_cast<qsizetype>(_batchRecords.size()));
    // Batch order is the order in which files were added.
    for (const qsizetype index : _batchRecords) {
        batch.append(_records[static_cast<std::size_t>(index)]);
    }
    return batch;
}

int TransferProvider::batchCount() const {
    if (_batchIds.isEmpty()) {
        return _currentTransfer ? 1 : 0;
    }
    return static_cast<int>(_batchRecords.size());
}

int TransferProvider::batchStatusCount(TransferStatus status) const {
    if (_batchIds.isEmpty()) {
        return _currentTransfer && _currentTransfer->status() == status ? 1 : 0;
    }
    // Kept current by _count instead of being recounted on each call.
    return _batchStatusCounts[static_cast<std::size_t>(status)];
}

bool TransferProvider::hasActiveBatch() const {
    return batchStatusCount(TransferStatus::inProgress) + batchStatusCount(TransferStatus::paused) +
               batchStatusCount(TransferStatus::pending) >
           0;
}

// An empty batch never counts as complete.
bool TransferProvider::isBatchComplete() const {
    return batchCount() > 0 && !hasActiveBatch();
}

// Paused only when nothing is running or waiting: two paused files and one pending file give
// false.
bool TransferProvider::isBatchPaused() const {
    const int paused = batchStatusCount(TransferStatus::paused);
    return paused > 0 && batchStatusCount(TransferStatus::inProgress) == 0 &&
           batchStatusCount(TransferStatus::pending) == 0;
}

qint64 TransferProvider::totalBatchBytes() const {
    if (_batchIds.isEmpty()) {
        return _currentTransfer ? _currentTransfer->fileSize() : 0;
    }
    return _batchTotalBytes;
}

qint64 TransferProvider::transferredBatchBytes() const {
    if (_batchIds.isEmpty()) {
        if (!_currentTransfer) {
            return 0;
        }
        // A completed record counts its full size, whatever byte count was last reported.
        return _currentTransfer->status() == TransferStatus::completed
                   ? _currentTransfer->fileSize()
                   : _currentTransfer->transferredBytes();
    }
    return _batchTransferredBytes;
}

double TransferProvider::batchProgress() const {
    const qint64 total = totalBatchBytes();
    // With no known size, the value is 1 for a complete batch and 0 otherwise. Otherwise, for
    // example, 300 of 1000 bytes gives 0.3, and over-reported bytes are clamped to 1.0.
    if (total == 0) {
        return isBatchComplete() ? 1.0 : 0.0;
    }
    return std::clamp(static_cast<double>(transferredBatchBytes()) / static_cast<double>(total),
                      0.0, 1.0);
}

int TransferProvider::completedBatchCount() const {
    return batchStatusCount(TransferStatus::completed);
}

// Cancelled files count as failed here too; cancelledBatchCount tells them apart.
int TransferProvider::failedBatchCount() const {
    return batchStatusCount(TransferStatus::failed) + batchStatusCount(TransferStatus::cancelled);
}

int TransferProvider::cancelledBatchCount() const {
    return batchStatusCount(TransferStatus::cancelled);
}

double TransferProvider::currentBatchSpeed() const {
    // The speed of the earliest running file in batch order, or 0 when nothing runs.
    const std::optional<FileTransfer> running = _firstInBatch({TransferStatus::inProgress});
    return running ? running->speed() : 0.0;
}

std::optional<FileTransfer> TransferProvider::currentActiveFile() const {
    // Statuses are tried one at a time, so a running file wins over an earlier paused one, and a
    // paused file wins over a pending one.
    for (TransferStatus wanted :
         {TransferStatus::inProgress, TransferStatus::paused, TransferStatus::pending}) {
        if (std::optional<FileTransfer> record = _firstInBatch({wanted})) {
            return record;
        }
    }
    // With nothing active, the result is the lone record, or else the last file of the batch.
    if (_batchIds.isEmpty()) {
        return _currentTransfer;
    }
    return _records[static_cast<std::size_t>(_batchRecords.back())];
}

const FileTransfer& TransferProvider::batchRecordAt(int row) const {
    if (_batchIds.isEmpty()) {
        // Precondition: row is below batchCount(); with no batch only row 0 exists, and
        // _currentTransfer must be set.
        return *_currentTransfer;
    }
    return _records[static_cast<std::size_t>(_batchRecords[static_cast<std::size_t>(row)])];
}

QVariantMap TransferProvider::currentActiveFileMap() const {
    const std::optional<FileTransfer> active = currentActiveFile();
    return active ? TransferListModel::recordMap(*active) : QVariantMap();
}

// --- Helpers ---------------------------------------------------------------------

qsizetype TransferProvider::_indexOf(const QString& fileId) const {
    const auto it = _indexesById.constFind(fileId);
    // The last index in an id's list is the newest record with that id.
    return it == _indexesById.constEnd() ? -1 : it->last();
}

// Without a batch every record in the history is concerned. With a batch, each batch id is taken
// once, with all of its records in the history, including any outside the batch.
QList<qsizetype> TransferProvider::_concernedIndexes() const {
    QList<qsizetype> indexes;
    if (_batchIds.isEmpty()) {
        indexes.reserve(static_cast<qsizetype>(_records.size()));
        for (qsizetype i = 0; i < static_cast<qsizetype>(_records.size()); ++i) {
            indexes.append(i);
        }
        return indexes;
    }
    QSet<QString> seen;
    for (const QString& id : _batchIds) {
        if (!seen.contains(id)) {
            seen.insert(id);
            indexes.append(_indexesById.value(id));
        }
    }
    return indexes;
}

// Only the three active statuses have a position set; for a final status the caller gets nullptr
// and leaves the sets alone.
std::set<qsizetype>* TransferProvider::_activePositions(TransferStatus status) {
    switch (status) {
    case TransferStatus::inProgress:
        return &_inProgressPositions;
    case TransferStatus::paused:
        return &_pausedPositions;
    case TransferStatus::pending:
        return &_pendingPositions;
    case TransferStatus::completed:
    case TransferStatus::failed:
    case TransferStatus::cancelled:
        break;
    }
    return nullptr;
}

std::optional<FileTransfer>
TransferProvider::_firstInBatch(std::initializer_list<TransferStatus> statuses) const {
    if (_batchIds.isEmpty()) {
        if (_currentTransfer && std::find(statuses.begin(), statuses.end(),
                                          _currentTransfer->status()) != statuses.end()) {
            return _currentTransfer;
        }
        return std::nullopt;
    }
    // The smallest position across the requested sets wins, so the earliest file in batch order is
    // returned whichever of those statuses it has. std::set keeps positions sorted, so begin() is
    // the earliest.
    std::optional<qsizetype> first;
    for (const TransferStatus status : statuses) {
        // _activePositions is not const, but here its set is only read.
        const std::set<qsizetype>* positions =
            const_cast<TransferProvider*>(this)->_activePositions(status);
        if (positions != nullptr && !positions->empty() &&
            (!first || *positions->begin() < *first)) {
            first = *positions->begin();
        }
    }
    if (!first) {
        return std::nullopt;
    }
    return _records[static_cast<std::size_t>(_batchRecords[static_cast<std::size_t>(*first)])];
}

// The earliest active file in the batch, whatever its status, or the given record when nothing is
// active.
FileTransfer TransferProvider::_nextActiveOrFallback(const FileTransfer& record) const {
    return _firstInBatch(
               {TransferStatus::inProgress, TransferStatus::paused, TransferStatus::pending})
        .value_or(record);
}

// Adds (sign 1) or removes (sign -1) a record's share, once for each batch position it fills. For
// example, a completed 500-byte record in two positions with sign -1 takes 2 from the completed
// count and 1000 from both byte sums.
void TransferProvider::_count(const FileTransfer& record, qsizetype times, int sign) {
    const qint64 n = static_cast<qint64>(times) * sign;
    _batchStatusCounts[static_cast<std::size_t>(record.status())] += static_cast<int>(n);
    _batchTotalBytes += n * record.fileSize();
    _batchTransferredBytes +=
        n * (record.status() == TransferStatus::completed ? record.fileSize()
                                                          : record.transferredBytes());
}

void TransferProvider::_append(FileTransfer record) {
    const auto index = static_cast<qsizetype>(_records.size());
    // The index is the record's future slot at the end of the history, so the id list and the
    // vector agree after the push.
    _indexesById[record.id()].append(index);
    _records.push_back(std::move(record));
}

void TransferProvider::_replace(qsizetype index, FileTransfer updated) {
    FileTransfer& slot = _records[static_cast<std::size_t>(index)];
    const auto positions = _batchPositions.constFind(index);
    // A record outside the batch needs only its slot overwritten.
    if (positions == _batchPositions.constEnd()) {
        slot = std::move(updated);
        return;
    }
    // The old shares come out before the new ones go in, so counts and sums stay equal to a fresh
    // total.
    _count(slot, positions->size(), -1);
    _count(updated, positions->size(), 1);
    // Each position of the record moves between active sets. A final status has no set, so a
    // record that turns completed simply leaves its set.
    if (slot.status() != updated.status()) {
        std::set<qsizetype>* from = _activePositions(slot.status());
        std::set<qsizetype>* to = _activePositions(updated.status());
        for (const qsizetype position : *positions) {
            if (from != nullptr) {
                from->erase(position);
            }
            if (to != nullptr) {
                to->insert(position);
            }
        }
    }
    // The old record is kept so the model can compare roles; the model is told once for each
    // position the record fills.
    const FileTransfer before = std::exchange(slot, std::move(updated));
    for (const qsizetype position : *positions) {
        _batchModel.rowReplaced(static_cast<int>(position), before, slot);
    }
}

void TransferProvider::_addToBatch(const QString& fileId) {
    // The new position is the batch length before this append.
    const auto position = static_cast<qsizetype>(_batchRecords.size());
    // Of two records sharing an id, the batch shows the oldest.
    const qsizetype index = _indexesById.constFind(fileId)->constFirst();
    _batchIds.append(fileId);
    _batchRecords.push_back(index);
    _batchPositions[index].append(position);
    const FileTransfer& record = _records[static_cast<std::size_t>(index)];
    _count(record, 1, 1);
    // Only an active record joins a position set.
    if (std::set<qsizetype>* positions = _activePositions(record.status())) {
        positions->insert(position);
    }
}

// Empties the batch and every value derived from it, while the record history stays.
void TransferProvider::_clearBatch() {
    _batchIds.clear();
    _batchRecords.clear();
    _batchPositions.clear();
    _batchStatusCounts.fill(0);
    _batchTotalBytes = 0;
    _batchTransferredBytes = 0;
    _inProgressPositions.clear();
    _pausedPositions.clear();
    _pendingPositions.clear();
}

TransferProvider::Snapshot TransferProvider::_snapshot() const {
    // loneRecord is set only when there is no batch, so the next _syncLoneRow can tell which roles
    // of the lone row changed.
    Snapshot now{
        .totalBytes = totalBatchBytes(),
        .transferredBytes = transferredBatchBytes(),
        .progress = batchProgress(),
        .speed = currentBatchSpeed(),
        .count = batchCount(),
        .peerName = _peerName,
        .isIncomingBatch = _isIncomingBatch,
        .isTransferScreenVisible = _isTransferScreenVisible,
        .currentActiveFile = currentActiveFile(),
        .loneRecord = _batchIds.isEmpty() ? _currentTransfer : std::nullopt,
    };
    for (std::size_t i = 0; i < kStatusCount; ++i) {
        now.statusCounts[i] = batchStatusCount(static_cast<TransferStatus>(i));
    }
    return now;
}

void TransferProvider::_notify() {
    // The lone row is synced before the snapshot is replaced, because _syncLoneRow reads the
    // previous loneRecord from _notified.
    _syncLoneRow();
    Snapshot now = _snapshot();
    const Snapshot before = std::exchange(_notified, std::move(now));
    const Snapshot& after = _notified;
    // Each signal fires only when its values differ from the last notified snapshot, while
    // changed() fires on every call.
    if (after.totalBytes != before.totalBytes ||
        after.transferredBytes != before.transferredBytes || after.progress != before.progress ||
        after.speed != before.speed) {
        Q_EMIT batchProgressChanged();
    }
    if (after.count != before.count || after.statusCounts != before.statusCounts) {
        Q_EMIT batchStatusChanged();
    }
    if (after.peerName != before.peerName || after.isIncomingBatch != before.isIncomingBatch) {
        Q_EMIT batchPeerChanged();
    }
    if (after.isTransferScreenVisible != before.isTransferScreenVisible) {
        Q_EMIT transferScreenVisibleChanged();
    }
    if (after.currentActiveFile != before.currentActiveFile) {
        Q_EMIT currentActiveFileChanged();
    }
    Q_EMIT changed();
}

void TransferProvider::_fillBatch(const QList<FileTransfer>& files, bool joins) {
    // The model is told before the batch changes, as Qt's begin calls require; when not joining,
    // the new files replace the old rows.
    _batchModel.beginAdd(static_cast<int>(files.size()), !joins);
    if (!joins) {
        _clearBatch();
    }
    for (const FileTransfer& record : files) {
        _append(record);
        _addToBatch(record.id());
    }
    // The first new file becomes the current one; the list must not be empty, and sendFiles and
    // handleIncomingBatch check that before getting here.
    _currentTransfer = files.first();
    _batchModel.endAdd();
    // transferChanged goes out only after endAdd, once the rows exist.
    for (const FileTransfer& record : files) {
        Q_EMIT transferChanged(record.id());
    }
}

// Without batch ids, keeps the model at one row when there is a current record and at none
// otherwise, judged by the row count the model last announced.
void TransferProvider::_syncLoneRow() {
    if (!_batchIds.isEmpty()) {
        return;
    }
    const int known = _batchModel.rowCount();
    if (_currentTransfer && known == 0) {
        _batchModel.beginAdd(1, false);
        _batchModel.endAdd();
    } else if (!_currentTransfer && known > 0) {
        _batchModel.beginRemoveAll();
        _batchModel.endRemoveAll();
    } else if (_currentTransfer && _notified.loneRecord) {
        _batchModel.rowReplaced(0, *_notified.loneRecord, *_currentTransfer);
    }
}

void TransferProvider::_announce(const QString& fileId) {
    Q_EMIT transferChanged(fileId);
    _notify();
}

// Resuming gives pending while no byte has arrived and inProgress once one has, keeping the old
// speed; pausing sets speed to 0.
FileTransfer TransferProvider::_pausedCopy(const FileTransfer& record, bool paused) {
    if (paused) {
        return record.copyWith({.status = TransferStatus::paused, .speed = 0.0});
    }
    const TransferStatus status =
        record.transferredBytes() < 1 ? TransferStatus::pending : TransferStatus::inProgress;
    return record.copyWith({.status = status, .speed = record.speed()});
}

// --- Operations ------------------------------------------------------------------

QCoro::Task<bool> TransferProvider::sendFiles(NearbyDevice peer, QStringList files,
                                              NearbyService& service) {
    // An empty list yields false before any state changes.
    if (files.isEmpty()) {
        co_return false;
    }
    const QDateTime now = _clock();
    // Ids are the send time in milliseconds plus the file's index: prefix 1234_ gives 1234_0 and
    // 1234_1 for two files.
    const QString prefix = QString::number(now.toMSecsSinceEpoch()) + u'_';
    QList<FileTransfer> records;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString& path = files.at(i);
        // QFileInfo reports size 0 for a file it cannot read.
        const QFileInfo info(path);
        // Only the first file starts as inProgress; the rest wait as pending.
        records.append(FileTransfer(prefix + QString::number(i), info.fileName(), info.size(),
                                    i == 0 ? TransferStatus::inProgress : TransferStatus::pending,
                                    false, 0, std::nullopt, now, std::nullopt, path, 0.0));
    }
    // The batch is in place before the stream starts, so progress events find their records by id.
    beginOutgoingBatch(peer.name(), records, &service);

    const bool result = co_await service.sendFilesStream(files, peer, records);
    co_return result;
}

void TransferProvider::beginOutgoingBatch(const QString& peerName,
                                          const QList<FileTransfer>& records,
                                          NearbyService* service) {
    // New files join the shown batch only while the screen is visible, the batch is outgoing and
    // something in it is still active; otherwise they replace it.
    const bool joins = _isTransferScreenVisible && !_isIncomingBatch && hasActiveBatch();
    _isIncomingBatch = false;
    _peerName = peerName;
    // Kept for the later pause and cancel calls.
    _nearbyService = service;
    _fillBatch(records, joins);
    _notify();
}

void TransferProvider::handleIncomingBatch(const NearbyDevice& sender,
                                           const QList<FileTransfer>& files) {
    if (files.isEmpty()) {
        return;
    }
    // Only a visible incoming batch is joined; a lone record without batch ids is replaced.
    const bool joins = _isTransferScreenVisible && !_batchIds.isEmpty() && _isIncomingBatch;
    QList<FileTransfer> records;
    records.reserve(files.size());
    for (const FileTransfer& file : files) {
        records.append(file.copyWith({.isIncoming = true}));
    }
    _isIncomingBatch = true;
    _peerName = sender.name();
    _fillBatch(records, joins);
    Logger::write(u"TransferProvider", u"Handling incoming batch ("_s +
                                           QString::number(files.size()) + u" files) from "_s +
                                           sender.name());
    _notify();
    // transferStarted follows the notify, so listeners already see the new batch.
    Q_EMIT transferStarted();
}

void TransferProvider::handleIncomingTransfer(const NearbyDevice& sender,
                                              const FileTransfer& file) {
    // A single file is handled as a batch of one.
    handleIncomingBatch(sender, {file});
}

void TransferProvider::updateTransferProgress(const QString& fileId, qint64 bytes,
                                              qint64 totalBytes, double speed) {
    const qsizetype index = _indexOf(fileId);
    if (index < 0) {
        return;
    }
    const FileTransfer& old = _records[static_cast<std::size_t>(index)];
    // A late progress report cannot change a cancelled or completed record.
    if (old.status() == TransferStatus::cancelled || old.status() == TransferStatus::completed) {
        return;
    }
    // A total below 1 keeps the known size: a total of 0 for a 2048-byte file leaves 2048.
    const qint64 total = totalBytes < 1 ? old.fileSize() : totalBytes;
    // A paused record keeps its status and speed 0 even while bytes are reported.
    const bool paused = old.status() == TransferStatus::paused;
    FileTransfer updated = old.copyWith({
        .fileSize = total,
        .transferredBytes = bytes,
        .status = paused ? TransferStatus::paused : TransferStatus::inProgress,
        .speed = paused ? 0.0 : speed,
    });
    _replace(index, updated);
    // The file that reported progress becomes the current one.
    _currentTransfer = std::move(updated);
    _announce(fileId);
}

void TransferProvider::markTransferCompleted(const QString& fileId,
                                             const std::optional<QString>& savedPath) {
    const qsizetype index = _indexOf(fileId);
    if (index < 0) {
        return;
    }
    const FileTransfer& old = _records[static_cast<std::size_t>(index)];
    FileTransfer::Changes changes{
        .transferredBytes = old.fileSize(),
        .status = TransferStatus::completed,
        .speed = 0.0,
    };
    // Incoming files record where they were saved; an outgoing file takes the path as filePath
    // only when it has none.
    if (old.isIncoming()) {
        changes.savedPath = savedPath;
    } else if (!old.filePath()) {
        changes.filePath = savedPath;
    }
    FileTransfer updated = old.copyWith(changes);
    _replace(index, updated);
    // The current file moves on to the earliest active file, or stays on this one when none is
    // left.
    _currentTransfer = _nextActiveOrFallback(updated);
    _announce(fileId);
    // batchCompleted is emitted each time this call leaves the batch complete.
    if (isBatchComplete()) {
        Q_EMIT batchCompleted();
    }
}

void TransferProvider::markTransferFailed(const QString& fileId, const QString& error) {
    const qsizetype index = _indexOf(fileId);
    if (index < 0) {
        return;
    }
    const FileTransfer& old = _records[static_cast<std::size_t>(index)];
    // A failure report cannot overwrite a completed or cancelled record.
    if (old.status() == TransferStatus::completed || old.status() == TransferStatus::cancelled) {
        return;
    }
    FileTransfer updated =
        old.copyWith({.status = TransferStatus::failed, .errorMessage = error, .speed = 0.0});
    _replace(index, updated);
    _currentTransfer = _nextActiveOrFallback(updated);
    _announce(fileId);
}

void TransferProvider::markTransferCancelled(const QString& fileId) {
    const qsizetype index = _indexOf(fileId);
    if (index < 0) {
        return;
    }
    const FileTransfer& old = _records[static_cast<std::size_t>(index)];
    // Cancelling twice, or after completion, does nothing, so no notify or batchCompleted is
    // repeated.
    if (old.status() == TransferStatus::completed || old.status() == TransferStatus::cancelled) {
        return;
    }
    FileTransfer updated = old.copyWith(
        {.status = TransferStatus::cancelled, .errorMessage = cancelledText, .speed = 0.0});
    _replace(index, updated);
    _currentTransfer = _nextActiveOrFallback(updated);
    _announce(fileId);
    if (isBatchComplete()) {
        Q_EMIT batchCompleted();
    }
}

void TransferProvider::setTransferPaused(const QString& fileId, bool paused) {
    const qsizetype index = _indexOf(fileId);
    if (index < 0) {
        return;
    }
    const FileTransfer& old = _records[static_cast<std::size_t>(index)];
    if (isFinal(old.status())) {
        return;
    }
    FileTransfer updated = _pausedCopy(old, paused);
    // Nothing changes when the status stays the same and, for a pause, the speed is already 0;
    // pausing a paused record that still has a speed sets it to 0.
    if (updated.status() == old.status() && (!paused || old.speed() == 0.0)) {
        return;
    }
    _replace(index, updated);
    // The current record is refreshed when it is this file; otherwise the active file is chosen
    // again, since the pause may have changed which one it is.
    if (_currentTransfer && _currentTransfer->id() == fileId) {
        _currentTransfer = std::move(updated);
    } else {
        _currentTransfer = currentActiveFile();
    }
    _announce(fileId);
}

void TransferProvider::togglePauseFile(const QString& fileId) {
    const qsizetype index = _indexOf(fileId);
    if (index < 0 || isFinal(_records[static_cast<std::size_t>(index)].status())) {
        return;
    }
    // Pauses unless the file is already paused; the local state changes before the service is
    // told.
    const bool pause = _records[static_cast<std::size_t>(index)].status() != TransferStatus::paused;
    setTransferPaused(fileId, pause);
    if (_nearbyService) {
        _nearbyService->setFilePaused(fileId, pause);
    }
}

void TransferProvider::togglePauseAll() {
    // Resumes everything only when the batch is wholly paused: one paused file and one running
    // file give target true, which pauses both.
    const bool target = !isBatchPaused();
    QStringList replaced;
    for (qsizetype index : _concernedIndexes()) {
        const FileTransfer& old = _records[static_cast<std::size_t>(index)];
        if (!isActive(old)) {
            continue;
        }
        replaced.append(old.id());
        // Per-file signals wait until every record is replaced, and then one notify covers them
        // all.
        _replace(index, _pausedCopy(old, target));
    }
    if (!replaced.isEmpty()) {
        _currentTransfer = currentActiveFile();
        for (const QString& id : std::as_const(replaced)) {
            Q_EMIT transferChanged(id);
        }
        _notify();
    }
    // The service is told even when no record changed.
    if (_nearbyService) {
        _nearbyService->setBatchPaused(target);
    }
}

QCoro::Task<> TransferProvider::cancelFile(QString fileId) {
    // The record is marked first, so the screens show the cancel without waiting for the service.
    markTransferCancelled(fileId);
    if (_nearbyService) {
        co_await _nearbyService->cancelFileTransfer(fileId);
    }
}

QCoro::Task<> TransferProvider::cancelAll() {
    // Remembered so that batchCompleted fires only when this call is what completes the batch.
    const bool completeBefore = isBatchComplete();
    QStringList cancelled;
    for (qsizetype index : _concernedIndexes()) {
        const FileTransfer& old = _records[static_cast<std::size_t>(index)];
        if (!isActive(old)) {
            continue;
        }
        cancelled.append(old.id());
        _replace(index, old.copyWith({.status = TransferStatus::cancelled,
                                      .errorMessage = cancelledText,
                                      .speed = 0.0}));
    }
    if (!cancelled.isEmpty()) {
        _currentTransfer = currentActiveFile();
        for (const QString& id : std::as_const(cancelled)) {
            Q_EMIT transferChanged(id);
        }
        _notify();
        if (!completeBefore && isBatchComplete()) {
            Q_EMIT batchCompleted();
        }
    }
    if (_nearbyService) {
        co_await _nearbyService->cancelActiveBatch();
    }
}

void TransferProvider::closeSession() {
    // Rows are announced as removed before the batch empties and confirmed after it; the screen
    // visibility and the incoming flag stay as they were.
    _batchModel.beginRemoveAll();
    _clearBatch();
    _currentTransfer.reset();
    _batchModel.endRemoveAll();
    _peerName.reset();
    _nearbyService.clear();
    _notify();
}
