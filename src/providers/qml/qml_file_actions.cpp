/*
 * Backs the FileActions singleton. Path queries run on the calling thread through toLocalPath.
 * Drop expansion and the recent-files merge go to QtConcurrent workers inside coroutines, whose
 * results become QVariant maps for QML. A drop goes from expand() into DropWalk, which records
 * each file path once and walks folders depth-first in name order, counting what it skips.
 * openFile, openFolder and openAppSettings hand off to FileHandler and PermissionService.
 */
#include "providers/qml/qml_file_actions.h"

#include "config/constants.h"
#include "models/bidi_helper.h"
#include "models/file_text.h"
#include "providers/qml/app_core.h"
#include "providers/transfer_provider.h"
#include "services/file_handler.h"
#include "services/local_storage_service.h"
#include "services/recent_files.h"
#include "services/tied_task.h"

#include <QClipboard>
#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJSEngine>
#include <QSet>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Gathers the files of a drop; each path is taken once.
struct DropWalk {
    QmlFileActions::Drop drop;
    QSet<QString> taken;

    // Returns false for a path already taken, so walk counts a file in expandedFiles only the
    // first time. A file that appears twice keeps its first position.
    bool take(const QString& path) {
        if (taken.contains(path)) {
            return false;
        }
        taken.insert(path);
        drop.files.append(path);
        return true;
    }

    // Adds the files under `folder`; `walking` holds the canonical path of
    // each folder from the dropped one down to this one.
    void walk(const QString& folder, QStringList& walking) {
        // Listing with NoSort and then sorting by file name gives an order that does not depend on
        // the filesystem. For example, b.txt, a.txt and A.txt come out as A.txt, a.txt, b.txt,
        // because QString's < compares UTF-16 code units.
        QFileInfoList entries = QDir(folder).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
        std::sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
            return a.fileName() < b.fileName();
        });
        for (const QFileInfo& entry : std::as_const(entries)) {
            if (entry.isDir()) {
                const QString canonical = entry.canonicalFilePath();
                // A folder whose canonical path is already on the walking stack is a link back
                // into an ancestor, and skipping it ends the recursion. A folder with no canonical
                // path, or without read and execute permission to list and enter it, counts as
                // unreadable.
                if (canonical.isEmpty() || walking.contains(canonical) || !entry.isReadable() ||
                    !entry.isExecutable()) {
                    ++drop.unreadable;
                    continue;
                }
                // Pushed before the recursion and popped after it, so `walking` holds only the
                // current chain. The same folder reached through two sibling links is walked
                // twice, but take() still keeps each of its files once.
                walking.append(canonical);
                walk(entry.filePath(), walking);
                walking.removeLast();
            } else if (entry.isFile() && entry.isReadable()) {
                if (take(entry.absoluteFilePath())) {
                    ++drop.expandedFiles;
                }
            } else {
                // Broken links, unreadable files, sockets, pipes and devices.
                ++drop.unreadable;
            }
        }
    }
};

QString toLocalPath(const QString& urlOrPath) {
    // Only text starting with file: (in any case) is parsed as a URL. Any other text, including
    // other schemes, is returned unchanged as a path.
    if (urlOrPath.startsWith(u"file:"_s, Qt::CaseInsensitive)) {
        return QUrl(urlOrPath).toLocalFile();
    }
    return urlOrPath;
}

QVariantMap toMap(const QmlFileActions::Drop& drop) {
    return {
        {u"files"_s, drop.files},
        {u"folders"_s, drop.folders},
        {u"expandedFiles"_s, drop.expandedFiles},
        {u"unreadable"_s, drop.unreadable},
    };
}

QVariantMap toMap(const LocalItem& item) {
    return {
        {u"path"_s, item.path},           {u"name"_s, item.name},
        {u"size"_s, item.size},           {u"modified"_s, item.modified},
        {u"extension"_s, item.extension}, {u"formattedSize"_s, item.formattedSize()},
        {u"isImage"_s, item.isImage()},   {u"isVideo"_s, item.isVideo()},
        {u"isAudio"_s, item.isAudio()},   {u"isDocument"_s, item.isDocument()},
    };
}

QCoro::Task<QVariant> expandOffLoop(QStringList urls) {
    // expand runs on a worker thread with urls copied from the coroutine's own parameter.
    const QmlFileActions::Drop drop = co_await QtConcurrent::run(&QmlFileActions::expand, urls);
    co_return toMap(drop);
}

QList<LocalItem> mergeRecent(const QList<FileTransfer>& transfers, const QList<LocalItem>& listed) {
    return RecentFiles::merge(transfers, listed, HomeScreenLimits::kRecentFiles);
}

// transfers is taken by value, so the coroutine owns it across both awaits.
QCoro::Task<QVariant> recentFiles(QList<FileTransfer> transfers) {
    const QList<LocalItem> listed = co_await LocalStorageService::getItems();
    // The worker gets copies of its arguments; no lambda captures a parameter
    // of this coroutine (GCC 12 moves from the caller's argument instead of
    // the frame's copy).
    const QList<LocalItem> items = co_await QtConcurrent::run(mergeRecent, transfers, listed);
    QVariantList list;
    list.reserve(items.size());
    for (const LocalItem& item : items) {
        list.append(toMap(item));
    }
    co_return list;
}

} // namespace

QmlFileActions* QmlFileActions::create(QQmlEngine*, QJSEngine*) {
    QmlFileActions* actions = &AppCore::current()._qmlFileActions();
    QJSEngine::setObjectOwnership(actions, QJSEngine::CppOwnership);
    return actions;
}

QmlFileActions::Drop QmlFileActions::expand(const QStringList& urlsOrPaths) {
    DropWalk walk;
    for (const QString& entry : urlsOrPaths) {
        const QString path = toLocalPath(entry);
        const QFileInfo info(path);
        // An empty path covers a URL that toLocalFile could not turn into a local file.
        if (path.isEmpty() || !info.exists()) {
            ++walk.drop.unreadable;
        } else if (info.isDir()) {
            // A dropped folder counts in folders even when it then proves unreadable, so such a
            // folder adds one to both folders and unreadable.
            ++walk.drop.folders;
            if (!info.isReadable() || !info.isExecutable()) {
                ++walk.drop.unreadable;
                continue;
            }
            // The stack starts with the dropped folder itself, so a link inside it that points
            // back to it is caught.
            QStringList walking{info.canonicalFilePath()};
            walk.walk(path, walking);
        } else if (info.isFile() && info.isReadable()) {
            // Dropped files do not count in expandedFiles. A path dropped twice is not taken again
            // and is not counted as unreadable either.
            walk.take(info.absoluteFilePath());
        } else {
            ++walk.drop.unreadable;
        }
    }
    return walk.drop;
}

bool QmlFileActions::exists(const QString& path) const {
    const QString local = toLocalPath(path);
    return !local.isEmpty() && QFileInfo::exists(local);
}

qint64 QmlFileActions::fileSize(const QString& path) const {
    const QFileInfo info(toLocalPath(path));
    return info.isFile() && info.isReadable() ? info.size() : -1;
}

QString QmlFileActions::fileName(const QString& path) const {
    return QFileInfo(toLocalPath(path)).fileName();
}

QString QmlFileActions::baseType(const QString& path) const {
    // Relies on splitExtension's second part beginning with the dot, which mid(1) removes before
    // upper-casing.
    return FileText::splitExtension(fileName(path)).second.mid(1).toUpper();
}

QString QmlFileActions::extension(const QString& path) const {
    return FileText::splitExtension(fileName(path)).second.toLower();
}

QString QmlFileActions::localPath(const QString& urlOrPath) const {
    return toLocalPath(urlOrPath);
}

QString QmlFileActions::formatFileSize(qint64 bytes) const {
    return FileText::formatFileSize(bytes);
}

QString QmlFileActions::isolate(const QString& text) const {
    return BidiHelper::isolate(text);
}

QString QmlFileActions::stripIsolates(const QString& text) const {
    QString stripped = text;
    stripped.removeIf([](QChar c) { return c.unicode() >= 0x2066 && c.unicode() <= 0x2069; });
    return stripped;
}

QCoro::QmlTask QmlFileActions::expandDrop(const QVariantList& urls) {
    QStringList paths;
    paths.reserve(urls.size());
    for (const QVariant& url : urls) {
        // A URL object is turned into its path here: its text form would read
        // a "#" or "?" in a file name as the start of a fragment or query.
        paths.append(url.userType() == QMetaType::QUrl ? url.toUrl().toLocalFile()
                                                       : toLocalPath(url.toString()));
    }
    return expandOffLoop(paths);
}

QCoro::QmlTask QmlFileActions::openFile(const QString& path) {
    return FileHandler::openFile(toLocalPath(path));
}

QCoro::QmlTask QmlFileActions::openFolder(const QString& path) {
    const QString local = toLocalPath(path);
    // Empty text is passed on as nullopt rather than as an empty path.
    return FileHandler::openFolder(local.isEmpty() ? std::nullopt : std::optional<QString>(local));
}

void QmlFileActions::copyText(const QString& text) {
    // Without a clipboard the text is dropped without any report.
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(text);
    }
}

void QmlFileActions::openAppSettings() {
    startTied(this, _permissions.openSettings());
}

QCoro::QmlTask QmlFileActions::loadRecentFiles() {
    // transfers() is read here on the event loop. The coroutine gets the copy, lists the download
    // folder and merges on a worker.
    return recentFiles(_core.transfer().transfers());
}

QVariantMap QmlFileActions::describeFile(const QString& path) const {
    const QFileInfo info(toLocalPath(path));
    // filePath keeps the path as given, after any file: conversion, without making it absolute.
    const QString local = info.filePath();
    if (info.isDir()) {
        return toMap(LocalItem::folder(local, info.fileName(), info.lastModified()));
    }
    // A missing path is neither a folder nor a file, so it gets size 0. So does anything else that
    // is not a regular file.
    return toMap(LocalItem::file(local, info.fileName(), info.isFile() ? info.size() : 0,
                                 info.lastModified()));
}
