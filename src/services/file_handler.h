#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// Where received files live, how they are named and placed, and how files and
// folders are opened. Stateless: every operation is class-level.
class FileHandler {
public:
    // The "Kitewave" folder under the user's download folder (or the documents
    // folder, or a temporary-folder fallback), created when missing.
    static QCoro::Task<QString> getDownloadsDirectory();
    // The platform's download folder, or none.
    static QCoro::Task<std::optional<QString>> getDownloadsDirectoryPlatform();

    // A path in the download folder where no file exists yet, for a name that
    // may come from a peer: only its last path component is used, bidi marks and
    // NUL characters are dropped, and "", "." and ".." become "unnamed_file".
    static QCoro::Task<QString> getAvailableDestinationPath(const QString& fileName);

    // Copies sourcePath into the download folder under a free name derived from
    // fileName, then deletes the source. The copy runs on a worker thread; a
    // failed copy leaves no partial file behind and keeps the source. Yields the
    // placed file's path, or none.
    static QCoro::Task<std::optional<QString>> moveFileToDownloads(const QString& sourcePath,
                                                                   const QString& fileName);

    // "0 B", "1.5 KB", "2.0 MB", "1.0 GB", wrapped in left-to-right isolation.
    static QString formatFileSize(qint64 bytes);

    // Opens a file with its default application; true when the opener did so.
    static QCoro::Task<bool> openFile(const QString& path);
    // Opens the folder that holds filePath, or the download folder when none.
    static QCoro::Task<bool> openFolder(const std::optional<QString>& filePath = std::nullopt);
    static QCoro::Task<bool>
    openFolderChoice(const std::optional<QString>& filePath = std::nullopt);

    // The desktop opener used by openFile and as openFolder's fallback. By
    // default it runs xdg-open and reports its exit status; the desktop program
    // installs the toolkit's URL opener instead.
    using Opener = std::function<QCoro::Task<bool>(const QString& path)>;
    static void setOpener(Opener opener);

    // The name a peer-supplied file name is stored under before collisions are
    // resolved (see getAvailableDestinationPath).
    static QString safeFileName(const QString& fileName);
    // Splits at the last "." unless it is the first character or missing:
    // "archive.tar.gz" -> {"archive.tar", ".gz"}, ".bashrc" -> {".bashrc", ""}.
    static std::pair<QString, QString> splitExtension(const QString& name);
};
