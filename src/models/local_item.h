#pragma once

#include <QDateTime>
#include <QString>

// One entry of a folder listing, with the tests the screens use to pick icons
// and previews.
struct LocalItem {
    QString path;
    QString name;
    qint64 size = 0; // 0 for a folder
    QDateTime modified;
    bool isDirectory = false;
    QString extension; // lower case with its leading "."; empty for folders

    QString formattedSize() const;
    bool isImage() const;
    bool isVideo() const;
    bool isAudio() const;
    bool isDocument() const;

    // A file's record: its lower-cased extension split off the name.
    static LocalItem file(QString path, QString name, qint64 size, QDateTime modified);
    static LocalItem folder(QString path, QString name, QDateTime modified);
};

// The folders a listing can show; only the received files are listed today.
enum class StorageCategory { received };

// "StorageCategory.received".
QString toString(StorageCategory category);
