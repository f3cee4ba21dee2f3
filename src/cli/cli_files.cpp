/*
 * Turns the paths given on the command line into an ordered list of absolute file paths for one
 * batch. collectFiles checks each path in turn and hands folders to walk(). walk() goes depth
 * first, sorting each folder's entries by name and keeping the canonical paths of the folders
 * above it in order to spot links that loop back. Entries inside folders that cannot be sent go to
 * skipped. A bad given path sets error, empties files and ends the collection.
 */
#include "cli/cli_files.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace cli {

namespace {

// Adds the files under `folder` (a canonical path is in `walking` for each
// folder from the top one down to this one).
void walk(const QString& folder, QStringList& walking, CollectedFiles& found) {
    QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    // QString's operator< compares character values, not locale order, so "B" sorts before "a".
    std::sort(entries.begin(), entries.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.fileName() < b.fileName(); });
    for (const QFileInfo& entry : std::as_const(entries)) {
        const QString path = entry.filePath();
        const auto skip = [&found, &path](const QString& why) {
            found.skipped.append(path + u": "_s + why);
        };
        // exists() follows the link, so a link whose target is missing counts as broken.
        if (entry.isSymLink() && !entry.exists()) {
            skip(u"a broken symbolic link"_s);
        } else if (entry.isDir()) {
            const QString canonical = entry.canonicalFilePath();
            // walking holds only the current chain of folders. A link to /a placed inside /a/b is
            // a loop, while two sibling links to the same folder are both walked.
            if (walking.contains(canonical)) {
                skip(u"a link back into a folder that holds it (a loop)"_s);
            } else if (!entry.isReadable() || !entry.isExecutable()) {
                skip(u"a folder that cannot be read"_s);
            } else {
                // Pushed before the recursion and popped after it, so walking always matches the
                // folders open above the entry.
                walking.append(canonical);
                walk(path, walking, found);
                walking.removeLast();
            }
        } else if (!entry.isFile()) {
            skip(u"not a regular file"_s);
        } else if (!entry.isReadable()) {
            skip(u"cannot be read"_s);
        } else {
            // absoluteFilePath keeps the link's own path, not its target's.
            found.files.append(entry.absoluteFilePath());
        }
    }
}

} // namespace

CollectedFiles collectFiles(const QStringList& paths) {
    CollectedFiles found;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.exists()) {
            found.error = u"no such file or folder: "_s + path;
        } else if (info.isDir()) {
            // The count before this folder lets an empty folder be caught even when earlier paths
            // already added files.
            const qsizetype before = found.files.size();
            QStringList walking{info.canonicalFilePath()};
            if (!info.isReadable() || !info.isExecutable()) {
                found.error = u"cannot read the folder "_s + path;
            } else {
                walk(path, walking, found);
                if (found.files.size() == before) {
                    found.error = u"the folder "_s + path + u" holds no file to send"_s;
                }
            }
        } else if (!info.isFile()) {
            found.error = path + u" is not a regular file or folder"_s;
        } else if (!info.isReadable()) {
            found.error = u"cannot read "_s + path;
        } else {
            found.files.append(info.absoluteFilePath());
        }
        if (!found.error.isEmpty()) {
            // Files are dropped on error while skipped is kept.
            found.files.clear();
            return found;
        }
    }
    return found;
}

} // namespace cli
