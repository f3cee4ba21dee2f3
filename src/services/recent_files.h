#pragma once

#include "models/local_item.h"
#include "models/transfer.h"

#include <QList>

// The home screen's recent files: what this run sent or received, joined with
// the listing of the download folder.
class RecentFiles {
public:
    // The completed transfers first (newest first, as the transfer state keeps
    // them), each under its saved path or else its source path, when a file
    // still exists there, dated by the transfer and sized by the record (by
    // the file when the record says 0); then every listed file not already
    // taken. Folders are left out. Sorted newest first, at most `limit`.
    // Reads the file system: call it off the event loop.
    static QList<LocalItem> merge(const QList<FileTransfer>& transfers,
                                  const QList<LocalItem>& listed, qsizetype limit);
};
