/*
 * Wires each transfer callback of the nearby service to the matching TransferProvider method and
 * passes the arguments on unchanged.
 */
#include "providers/transfer_events.h"

#include "providers/transfer_provider.h"
#include "services/nearby_service.h"

void joinTransferEvents(NearbyService& nearby, TransferProvider& transfers) {
    // The session id of an incoming batch is not the transfer state's concern.
    nearby.onIncomingBatch = [&transfers](const QString&, const NearbyDevice& sender,
                                          const QList<FileTransfer>& files) {
        transfers.handleIncomingBatch(sender, files);
    };
    nearby.onIncomingTransfer = [&transfers](const NearbyDevice& sender, const FileTransfer& file) {
        transfers.handleIncomingTransfer(sender, file);
    };
    // Bytes, total and speed reach updateTransferProgress as they arrive; that method itself keeps
    // the known size when the total is below 1.
    nearby.onTransferProgress = [&transfers](const QString& fileId, qint64 bytes, qint64 total,
                                             double speed) {
        transfers.updateTransferProgress(fileId, bytes, total, speed);
    };
    nearby.onTransferCompleted = [&transfers](const QString& fileId,
                                              const std::optional<QString>& savedPath) {
        // A savedPath that is absent stays absent; markTransferCompleted decides whether it lands
        // in savedPath or filePath.
        transfers.markTransferCompleted(fileId, savedPath);
    };
    nearby.onTransferFailed = [&transfers](const QString& fileId, const QString& error) {
        transfers.markTransferFailed(fileId, error);
    };
    nearby.onTransferCancelled = [&transfers](const QString& fileId) {
        transfers.markTransferCancelled(fileId);
    };
    nearby.onTransferPaused = [&transfers](const QString& fileId, bool paused) {
        transfers.setTransferPaused(fileId, paused);
    };
}
