#include "providers/transfer_provider.h"

#include "services/logger.h"
#include "services/nearby_service.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

bool isActive(const FileTransfer& record) {
    return !isFinal(record.status());
}

const QString cancelledText = u"Cancelled"_s;

} // namespace

TransferProvider::TransferProvider(QObject* parent)
    : QObject(parent)
    , _clock([] { return QDateTime::currentDateTime(); }) {}

TransferProvider::~TransferProvider() = default;

void TransferProvider::setTransferScreenVisible(bool visible) {
    if (_isTransferScreenVisible == visible) {
        return;
    }
    _isTransferScreenVisible = visible;
    Q_EMIT changed();
}

// --- Derived values --------------------------------------------------------------

QList<FileTransfer> TransferProvider::currentBatchTransfers() const {
    QList<FileTransfer> batch;
    if (_batchIds.isEmpty()) {
        if (_currentTransfer) {
            batch.append(*_currentTransfer);
        }
        return batch;
    }
    // Newest first, so the oldest record with an id is its last one. One pass
    // over the records, not one per batch entry: a batch may hold 100,000
    // files among a million records.
    QHash<QString, qsizetype> oldest;
    oldest.reserve(_transfers.size());
    for (qsizetype i = 0; i < _transfers.size(); ++i) {
        oldest.insert(_transfers.at(i).id(), i);
    }
    batch.reserve(_batchIds.size());
    for (const QString& id : _batchIds) {
        if (const auto it = oldest.constFind(id); it != oldest.constEnd()) {
            batch.append(_transfers.at(*it));
        }
    }
    return batch;
}

bool TransferProvider::hasActiveBatch() const {
    const QList<FileTransfer> batch = currentBatchTransfers();
    return std::any_of(batch.cbegin(), batch.cend(), isActive);
}

bool TransferProvider::isBatchComplete() const {
    const QList<FileTransfer> batch = currentBatchTransfers();
    return !batch.isEmpty() && std::none_of(batch.cbegin(), batch.cend(), isActive);
}

bool TransferProvider::isBatchPaused() const {
    bool anyActive = false;
    for (const FileTransfer& record : currentBatchTransfers()) {
        if (!isActive(record)) {
            continue;
        }
        anyActive = true;
        if (record.status() != TransferStatus::paused) {
            return false;
        }
    }
    return anyActive;
}

qint64 TransferProvider::totalBatchBytes() const {
    qint64 total = 0;
    for (const FileTransfer& record : currentBatchTransfers()) {
        total += record.fileSize();
    }
    return total;
}

qint64 TransferProvider::transferredBatchBytes() const {
    qint64 total = 0;
    for (const FileTransfer& record : currentBatchTransfers()) {
        total += record.status() == TransferStatus::completed ? record.fileSize()
                                                              : record.transferredBytes();
    }
    return total;
}

double TransferProvider::batchProgress() const {
    const qint64 total = totalBatchBytes();
    if (total == 0) {
        return isBatchComplete() ? 1.0 : 0.0;
    }
    return std::clamp(static_cast<double>(transferredBatchBytes()) / static_cast<double>(total),
                      0.0, 1.0);
}

int TransferProvider::completedBatchCount() const {
    const QList<FileTransfer> batch = currentBatchTransfers();
    return static_cast<int>(std::count_if(batch.cbegin(), batch.cend(), [](const auto& r) {
        return r.status() == TransferStatus::completed;
    }));
}

int TransferProvider::failedBatchCount() const {
    const QList<FileTransfer> batch = currentBatchTransfers();
    return static_cast<int>(std::count_if(batch.cbegin(), batch.cend(), [](const auto& r) {
        return r.status() == TransferStatus::failed || r.status() == TransferStatus::cancelled;
    }));
}

int TransferProvider::cancelledBatchCount() const {
    const QList<FileTransfer> batch = currentBatchTransfers();
    return static_cast<int>(std::count_if(batch.cbegin(), batch.cend(), [](const auto& r) {
        return r.status() == TransferStatus::cancelled;
    }));
}

double TransferProvider::currentBatchSpeed() const {
    for (const FileTransfer& record : currentBatchTransfers()) {
        if (record.status() == TransferStatus::inProgress) {
            return record.speed();
        }
    }
    return 0.0;
}

std::optional<FileTransfer> TransferProvider::currentActiveFile() const {
    const QList<FileTransfer> batch = currentBatchTransfers();
    for (TransferStatus wanted :
         {TransferStatus::inProgress, TransferStatus::paused, TransferStatus::pending}) {
        for (const FileTransfer& record : batch) {
            if (record.status() == wanted) {
                return record;
            }
        }
    }
    if (batch.isEmpty()) {
        return std::nullopt;
    }
    return batch.last();
}

QVariantMap TransferProvider::recordMap(const FileTransfer& record) {
    QString status = toString(record.status());
    status.remove(u"TransferStatus."_s);
    return {
        {u"id"_s, record.id()},
        {u"fileName"_s, record.fileName()},
        {u"fileSize"_s, record.fileSize()},
        {u"transferredBytes"_s, record.transferredBytes()},
        {u"status"_s, status},
        {u"isIncoming"_s, record.isIncoming()},
        {u"errorMessage"_s, record.errorMessage().value_or(QString())},
        {u"savedPath"_s, record.savedPath().value_or(QString())},
        {u"filePath"_s, record.filePath().value_or(QString())},
        {u"speed"_s, record.speed()},
        {u"progress"_s, record.progress()},
        {u"formattedSpeed"_s, record.formattedSpeed()},
    };
}

QVariantList TransferProvider::batchTransferMaps() const {
    QVariantList list;
    for (const FileTransfer& record : currentBatchTransfers()) {
        list.append(recordMap(record));
    }
    return list;
}

QVariantMap TransferProvider::currentActiveFileMap() const {
    const std::optional<FileTransfer> active = currentActiveFile();
    return active ? recordMap(*active) : QVariantMap();
}

// --- Helpers ---------------------------------------------------------------------

qsizetype TransferProvider::_indexOf(const QString& fileId) const {
    for (qsizetype i = 0; i < _transfers.size(); ++i) {
        if (_transfers.at(i).id() == fileId) {
            return i;
        }
    }
    return -1;
}

QList<qsizetype> TransferProvider::_concernedIndexes() const {
    QList<qsizetype> indexes;
    const QSet<QString> batchIds(_batchIds.cbegin(), _batchIds.cend());
    for (qsizetype i = 0; i < _transfers.size(); ++i) {
        if (batchIds.isEmpty() || batchIds.contains(_transfers.at(i).id())) {
            indexes.append(i);
        }
    }
    return indexes;
}

FileTransfer TransferProvider::_nextActiveOrFallback(const FileTransfer& record) const {
    for (const FileTransfer& candidate : currentBatchTransfers()) {
        if (isActive(candidate)) {
            return candidate;
        }
    }
    return record;
}

FileTransfer TransferProvider::_pausedCopy(const FileTransfer& record, bool paused) {
    if (paused) {
        return record.copyWith({.status = TransferStatus::paused, .speed = 0.0});
    }
    const TransferStatus status =
        record.transferredBytes() < 1 ? TransferStatus::pending : TransferStatus::inProgress;
    return record.copyWith({.status = status, .speed = record.speed()});
}

void TransferProvider::_fireBatchCompleted() {
    if (onBatchCompleted) {
        onBatchCompleted();
    }
}

// --- Operations ------------------------------------------------------------------

QCoro::Task<bool> TransferProvider::sendFiles(NearbyDevice peer, QStringList files,
                                              NearbyService& service) {
    if (files.isEmpty()) {
        co_return false;
    }
    const bool joins = _isTransferScreenVisible && !_isIncomingBatch && hasActiveBatch();
    if (!joins) {
        _batchIds.clear();
    }
    _isIncomingBatch = false;
    _peerName = peer.name();
    _nearbyService = &service;

    const QDateTime now = _clock();
    const QString prefix = QString::number(now.toMSecsSinceEpoch()) + u'_';
    QList<FileTransfer> records;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString& path = files.at(i);
        const QFileInfo info(path);
        FileTransfer record(prefix + QString::number(i), info.fileName(), info.size(),
                            i == 0 ? TransferStatus::inProgress : TransferStatus::pending, false, 0,
                            std::nullopt, now, std::nullopt, path, 0.0);
        _transfers.prepend(record);
        _batchIds.append(record.id());
        records.append(std::move(record));
    }
    _currentTransfer = records.first();
    Q_EMIT changed();

    const bool result = co_await service.sendFilesStream(files, peer, records);
    co_return result;
}

void TransferProvider::handleIncomingBatch(const NearbyDevice& sender,
                                           const QList<FileTransfer>& files) {
    if (files.isEmpty()) {
        return;
    }
    const bool joins = _isTransferScreenVisible && !_batchIds.isEmpty() && _isIncomingBatch;
    if (!joins) {
        _batchIds.clear();
        _isIncomingBatch = true;
    }
    _peerName = sender.name();
    std::optional<FileTransfer> first;
    for (const FileTransfer& file : files) {
        FileTransfer copy = file.copyWith({.isIncoming = true});
        _transfers.prepend(copy);
        _batchIds.append(copy.id());
        if (!first) {
            first = std::move(copy);
        }
    }
    _currentTransfer = first;
    Logger::write(u"TransferProvider", u"Handling incoming batch ("_s +
                                           QString::number(files.size()) + u" files) from "_s +
                                           sender.name());
    Q_EMIT changed();
    if (onTransferStarted) {
        onTransferStarted();
    }
}

void TransferProvider::handleIncomingTransfer(const NearbyDevice& sender,
                                              const FileTransfer& file) {
    handleIncomingBatch(sender, {file});
}

void TransferProvider::updateTransferProgress(const QString& fileId, qint64 bytes,
                                              qint64 totalBytes, double speed) {
    const qsizetype index = _indexOf(fileId);
    if (index < 0) {
        return;
    }
    const FileTransfer& old = _transfers.at(index);
    if (old.status() == TransferStatus::cancelled || old.status() == TransferStatus::completed) {
        return;
    }
    const qint64 total = totalBytes < 1 ? old.fileSize() : totalBytes;
    const bool paused = old.status() == TransferStatus::paused;
    FileTransfer updated = old.copyWith({
        .fileSize = total,
        .transferredBytes = bytes,
        .status = paused ? TransferStatus::paused : TransferStatus::inProgress,
        .speed = paused ? 0.0 : speed,
    });
    _transfers[index] = updated;
    _currentTransfer = std::move(updated);
    Q_EMIT changed();
}

void TransferProvider::markTransferCompleted(const QString& fileId,
                                             const std::optional<QString>& savedPath) {
    const qsizetype index = _indexOf(fileId);
    if (index < 0) {
        return;
    }
    const FileTransfer& old = _transfers.at(index);
    FileTransfer::Changes changes{
        .transferredBytes = old.fileSize(),
        .status = TransferStatus::completed,
        .speed = 0.0,
    };
    if (old.isIncoming()) {
        changes.savedPath = savedPath;
    } else if (!old.filePath()) {
        changes.filePath = savedPath;
    }
    FileTransfer updated = old.copyWith(changes);
    _transfers[index] = updated;
    _currentTransfer = _nextActiveOrFallback(updated);
    Q_EMIT changed();
    if (isBatchComplete()) {
        _fireBatchCompleted();
    }
}

void TransferProvider::markTransferFailed(const QString& fileId, const QString& error) {
    const qsizetype index = _indexOf(fileId);
    if (index < 0) {
        return;
    }
    const FileTransfer& old = _transfers.at(index);
    if (old.status() == TransferStatus::completed || old.status() == TransferStatus::cancelled) {
        return;
    }
    FileTransfer updated =
        old.copyWith({.status = TransferStatus::failed, .errorMessage = error, .speed = 0.0});
    _transfers[index] = updated;
    _currentTransfer = _nextActiveOrFallback(updated);
    Q_EMIT changed();
}

void TransferProvider::markTransferCancelled(const QString& fileId) {
    const qsizetype index = _indexOf(fileId);
    if (index < 0) {
        return;
    }
    const FileTransfer& old = _transfers.at(index);
    if (old.status() == TransferStatus::completed || old.status() == TransferStatus::cancelled) {
        return;
    }
    FileTransfer updated = old.copyWith(
        {.status = TransferStatus::cancelled, .errorMessage = cancelledText, .speed = 0.0});
    _transfers[index] = updated;
    _currentTransfer = _nextActiveOrFallback(updated);
    Q_EMIT changed();
    if (isBatchComplete()) {
        _fireBatchCompleted();
    }
}

void TransferProvider::setTransferPaused(const QString& fileId, bool paused) {
    const qsizetype index = _indexOf(fileId);
    if (index < 0) {
        return;
    }
    const FileTransfer& old = _transfers.at(index);
    if (isFinal(old.status())) {
        return;
    }
    FileTransfer updated = _pausedCopy(old, paused);
    if (updated.status() == old.status() && (!paused || old.speed() == 0.0)) {
        return;
    }
    _transfers[index] = updated;
    if (_currentTransfer && _currentTransfer->id() == fileId) {
        _currentTransfer = std::move(updated);
    } else {
        _currentTransfer = currentActiveFile();
    }
    Q_EMIT changed();
}

void TransferProvider::togglePauseFile(const QString& fileId) {
    const qsizetype index = _indexOf(fileId);
    if (index < 0 || isFinal(_transfers.at(index).status())) {
        return;
    }
    const bool pause = _transfers.at(index).status() != TransferStatus::paused;
    setTransferPaused(fileId, pause);
    if (_nearbyService) {
        _nearbyService->setFilePaused(fileId, pause);
    }
}

void TransferProvider::togglePauseAll() {
    const bool target = !isBatchPaused();
    bool replaced = false;
    for (qsizetype index : _concernedIndexes()) {
        const FileTransfer& old = _transfers.at(index);
        if (!isActive(old)) {
            continue;
        }
        _transfers[index] = _pausedCopy(old, target);
        replaced = true;
    }
    if (replaced) {
        _currentTransfer = currentActiveFile();
        Q_EMIT changed();
    }
    if (_nearbyService) {
        _nearbyService->setBatchPaused(target);
    }
}

QCoro::Task<> TransferProvider::cancelFile(QString fileId) {
    markTransferCancelled(fileId);
    if (_nearbyService) {
        co_await _nearbyService->cancelFileTransfer(fileId);
    }
}

QCoro::Task<> TransferProvider::cancelAll() {
    const bool completeBefore = isBatchComplete();
    bool changedAny = false;
    for (qsizetype index : _concernedIndexes()) {
        const FileTransfer& old = _transfers.at(index);
        if (!isActive(old)) {
            continue;
        }
        _transfers[index] = old.copyWith(
            {.status = TransferStatus::cancelled, .errorMessage = cancelledText, .speed = 0.0});
        changedAny = true;
    }
    if (changedAny) {
        _currentTransfer = currentActiveFile();
        Q_EMIT changed();
        if (!completeBefore && isBatchComplete()) {
            _fireBatchCompleted();
        }
    }
    if (_nearbyService) {
        co_await _nearbyService->cancelActiveBatch();
    }
}

void TransferProvider::closeSession() {
    _batchIds.clear();
    _currentTransfer.reset();
    _peerName.reset();
    _nearbyService.clear();
    Q_EMIT changed();
}
