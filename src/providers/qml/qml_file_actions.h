#pragma once

#include "services/permission_service.h"

#include <QCoroQmlTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class AppCore;
class QJSEngine;
class QQmlEngine;

// What the screens do with local files, as the QML singleton FileActions:
// facts and texts of a path, the expansion of a desktop drop, opening files
// and folders, the clipboard, and the recent files of the home screen. A path
// argument may also be a file: URL. Actions that touch more than one file
// run off the event loop and return a task QML can then().
//
// Only AppCore makes one; it belongs to AppCore, never to the QML engine.
class QmlFileActions : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(FileActions)
    QML_SINGLETON

public:
    static QmlFileActions* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    // What a drop of files and folders selects.
    struct Drop {
        // The dropped files, then for each dropped folder the readable
        // regular files at every level inside it (sorted by their path in
        // it), in drop order, each path once.
        QStringList files;
        // Dropped folders.
        int folders = 0;
        // Files found inside the dropped folders.
        int expandedFiles = 0;
        // Entries left out: missing or unreadable files and folders, broken
        // links, links back into a folder being walked, anything that is not
        // a regular file or folder, and URLs that name no local file.
        int unreadable = 0;
    };
    // Runs on the calling thread; expandDrop runs it on a worker thread.
    static Drop expand(const QStringList& urlsOrPaths);

    Q_INVOKABLE bool exists(const QString& path) const;
    // The length of a readable regular file; -1 otherwise.
    Q_INVOKABLE qint64 fileSize(const QString& path) const;
    Q_INVOKABLE QString fileName(const QString& path) const;
    // "PDF" for "report.pdf"; "" without an extension.
    Q_INVOKABLE QString baseType(const QString& path) const;
    // ".pdf" for "Report.PDF"; "" without an extension.
    Q_INVOKABLE QString extension(const QString& path) const;
    // The local path of a file: URL; any other text unchanged.
    Q_INVOKABLE QString localPath(const QString& urlOrPath) const;
    // "1.5 KB" inside left-to-right isolation marks.
    Q_INVOKABLE QString formatFileSize(qint64 bytes) const;
    // The text inside LRI ... PDI; "" stays "".
    Q_INVOKABLE QString isolate(const QString& text) const;
    // The text without isolation marks (U+2066..U+2069).
    Q_INVOKABLE QString stripIsolates(const QString& text) const;

    // Yields {files: [paths], folders, expandedFiles, unreadable} (see Drop)
    // for the URLs or paths of a desktop drop.
    Q_INVOKABLE QCoro::QmlTask expandDrop(const QVariantList& urls);
    // Yield a bool: the desktop opened the file / the folder that holds the
    // file (the download folder for "").
    Q_INVOKABLE QCoro::QmlTask openFile(const QString& path);
    Q_INVOKABLE QCoro::QmlTask openFolder(const QString& path);
    Q_INVOKABLE void copyText(const QString& text);
    // The program's page in the system settings, where the system has one.
    Q_INVOKABLE void openAppSettings();
    // Yields at most 10 recent files, newest first: the completed transfers of
    // the run joined with the download folder's files (RecentFiles::merge),
    // each {path, name, size, modified, extension, formattedSize, isImage,
    // isVideo, isAudio, isDocument}.
    Q_INVOKABLE QCoro::QmlTask loadRecentFiles();
    // The same map as loadRecentFiles' items for one local path (or file:
    // URL), read now from the disk: its length and modification time. A
    // missing file gets size 0 and no date.
    Q_INVOKABLE QVariantMap describeFile(const QString& path) const;

private:
    friend class AppCore;
    explicit QmlFileActions(AppCore& core)
        : _core(core) {}

    AppCore& _core;
    PermissionService _permissions;
};
