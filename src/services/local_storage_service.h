#pragma once

#include "models/local_item.h"

#include <QCoroTask>
#include <QList>
#include <QString>

// Lists what has been received: the entries of the download folder.
class LocalStorageService {
public:
    // Folders first (by lower-cased name), then files newest first. Never
    // fails: any error is logged and yields an empty list.
    static QCoro::Task<QList<LocalItem>> getItems();

    // One folder's direct entries, hidden ones skipped, computed on a worker
    // thread. A missing folder lists as empty.
    static QCoro::Task<QList<LocalItem>> _listDirectory(const QString& path);
};
