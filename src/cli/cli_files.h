#pragma once

#include <QString>
#include <QStringList>

namespace cli {

// What send and grab put in a batch.
struct CollectedFiles {
    // Absolute paths, in sending order.
    QStringList files;
    // What was left out inside folders, one line each ("PATH: why").
    QStringList skipped;
    // A path given that cannot be sent (a usage error); empty when all is well.
    QString error;
};

// The files for the paths given: a file as it is, a symbolic link to a file
// followed; a folder as the readable regular files inside it at every level,
// sorted by their path inside it (the folder's own order, letters compared
// as code points). Inside folders, symbolic links to files and folders are
// followed, except a link back into a folder being walked (a loop); loops,
// broken links, unreadable entries and anything that is not a regular file or
// folder are left out and listed in `skipped`. A folder with nothing to send
// is an error, as is a path given that is missing, unreadable or not a
// regular file or folder.
CollectedFiles collectFiles(const QStringList& paths);

} // namespace cli
