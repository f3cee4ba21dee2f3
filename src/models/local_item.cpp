/*
 * Implements the folder-listing record: its size text, its type tests by extension, and the two
 * factories that keep its fields consistent. file() stores the extension lower-cased with its dot.
 * Each type test compares that text exactly against a fixed list of dotted lower-case suffixes, so
 * only the last suffix matters: "x.tar.gz" is judged by ".gz".
 */
#include "models/local_item.h"

#include "models/file_text.h"

#include <algorithm>
#include <initializer_list>

namespace {

// A linear search over a short literal list. Matching is exact, so callers lower-case the
// extension first.
bool isOneOf(const QString& extension, std::initializer_list<QStringView> group) {
    return std::find(group.begin(), group.end(), QStringView(extension)) != group.end();
}

} // namespace

// Folders show no size text at all rather than "0 B".
QString LocalItem::formattedSize() const {
    return isDirectory ? QString() : FileText::formatFileSize(size);
}

// Lower-cases again, so a record built without file() still matches.
bool LocalItem::isImage() const {
    return isOneOf(extension.toLower(),
                   {u".jpg", u".jpeg", u".png", u".gif", u".webp", u".heic", u".bmp", u".svg"});
}

bool LocalItem::isVideo() const {
    return isOneOf(extension.toLower(),
                   {u".mp4", u".mkv", u".mov", u".avi", u".3gp", u".webm", u".flv"});
}

bool LocalItem::isAudio() const {
    return isOneOf(extension.toLower(),
                   {u".mp3", u".m4a", u".wav", u".flac", u".aac", u".ogg", u".opus", u".wma"});
}

// Archives, source code, design files and APK packages count as documents here too.
bool LocalItem::isDocument() const {
    return isOneOf(extension.toLower(),
                   {u".pdf",    u".doc",   u".docx", u".xls",  u".xlsx", u".ppt",  u".pptx",
                    u".txt",    u".csv",   u".rtf",  u".md",   u".json", u".xml",  u".yaml",
                    u".yml",    u".html",  u".epub", u".mobi", u".odt",  u".ods",  u".odp",
                    u".dwg",    u".dxf",   u".stl",  u".obj",  u".step", u".stp",  u".sldprt",
                    u".sldasm", u".blend", u".psd",  u".ai",   u".py",   u".dart", u".js",
                    u".ts",     u".java",  u".kt",   u".cpp",  u".c",    u".sql",  u".zip",
                    u".rar",    u".7z",    u".tar",  u".gz",   u".apk"});
}

LocalItem LocalItem::file(QString path, QString name, qint64 size, QDateTime modified) {
    // A leading-dot name such as ".bashrc" gets an empty extension and matches no group.
    QString extension = FileText::splitExtension(name).second.toLower();
    return {std::move(path),     std::move(name), size,
            std::move(modified), false,           std::move(extension)};
}

// A folder gets size 0 and no extension, so every type test is false for it.
LocalItem LocalItem::folder(QString path, QString name, QDateTime modified) {
    return {std::move(path), std::move(name), 0, std::move(modified), true, QString()};
}

QString toString(StorageCategory category) {
    switch (category) {
    case StorageCategory::received:
        break;
    }
    // With one enumerator, every path returns this text; any enumerator added later also gets it
    // unless it is given its own case.
    return QStringLiteral("StorageCategory.received");
}
