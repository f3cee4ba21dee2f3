/*
 * Lists the download folder as the received category. getItems resolves the folder and passes it
 * to _listDirectory, which runs listFolder on a worker thread through QtConcurrent and resumes the
 * coroutine with its result. Any exception on the way is logged and gives an empty list.
 */
#include "services/local_storage_service.h"

#include "services/file_handler.h"
#include "services/logger.h"

#include <QCoroFuture>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Runs on a worker thread; shares nothing but the path and the result.
QList<LocalItem> listFolder(const QString& path) {
    QList<LocalItem> folders;
    QList<LocalItem> files;
    if (!QFileInfo(path).isDir()) {
        return {};
    }
    // QDir::Hidden and QDir::System make the iterator return every entry, including broken links;
    // names starting with a dot are then dropped by name below.
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (name.startsWith(u'.')) {
            continue;
        }
        // The status follows symbolic links; a dangling link is skipped.
        const QFileInfo info(it.filePath());
        if (!info.exists()) {
            continue;
        }
        const QDateTime modified = info.lastModified();
        if (info.isDir()) {
            folders.append(LocalItem::folder(info.filePath(), name, modified));
        } else {
            files.append(LocalItem::file(info.filePath(), name, info.size(), modified));
        }
    }
    // stable_sort keeps the directory's own order among names that are equal after lower-casing,
    // and among files with the same modification time.
    std::stable_sort(folders.begin(), folders.end(), [](const LocalItem& a, const LocalItem& b) {
        return a.name.toLower() < b.name.toLower();
    });
    std::stable_sort(files.begin(), files.end(), [](const LocalItem& a, const LocalItem& b) {
        return a.modified > b.modified;
    });
    // All folders come before all files, each group in its own order.
    return folders + files;
}

} // namespace

QCoro::Task<QList<LocalItem>> LocalStorageService::getItems() {
    try {
        const QString folder = co_await FileHandler::getDownloadsDirectory();
        co_return co_await _listDirectory(folder);
    } catch (const std::exception& e) {
        Logger::write(u"LocalStorageService", u"Error loading category "_s +
                                                  toString(StorageCategory::received) + u": " +
                                                  QString::fromUtf8(e.what()));
        co_return {};
    }
}

QCoro::Task<QList<LocalItem>> LocalStorageService::_listDirectory(const QString& path) {
    co_return co_await QtConcurrent::run(listFolder, path);
}
