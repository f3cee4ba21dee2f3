/*
 * Merges the completed transfers and the folder listing into one list with no path twice, then
 * sorts it by date and trims it.
 */
#include "services/recent_files.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

QList<LocalItem> RecentFiles::merge(const QList<FileTransfer>& transfers,
                                    const QList<LocalItem>& listed, qsizetype limit) {
    QList<LocalItem> items;
    QSet<QString> taken;
    for (const FileTransfer& transfer : transfers) {
        if (transfer.status() != TransferStatus::completed) {
            continue;
        }
        const std::optional<QString> path =
            transfer.savedPath() ? transfer.savedPath() : transfer.filePath();
        // The taken set keeps the first entry for each path, so a transfer wins over an older
        // transfer or a listed item with the same path.
        if (!path || path->isEmpty() || taken.contains(*path)) {
            continue;
        }
        const QFileInfo info(*path);
        if (!info.isFile()) {
            continue;
        }
        const qint64 size = transfer.fileSize() >= 1 ? transfer.fileSize() : info.size();
        items.append(LocalItem::file(*path, info.fileName(), size, transfer.createdAt()));
        taken.insert(*path);
    }
    for (const LocalItem& item : listed) {
        if (item.isDirectory || taken.contains(item.path)) {
            continue;
        }
        items.append(item);
        taken.insert(item.path);
    }
    // stable_sort keeps the input order among equal times, so a transfer stays ahead of a listed
    // file with the same date.
    std::stable_sort(items.begin(), items.end(), [](const LocalItem& a, const LocalItem& b) {
        return a.modified > b.modified;
    });
    if (items.size() > limit) {
        items.resize(limit);
    }
    return items;
}
