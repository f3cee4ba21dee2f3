#pragma once

#include "models/file_text.h"

#include <QByteArrayView>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Where received files live, how they are named and placed, and how files and
// folders are opened; with the texts of sizes and names it shares with the
// records (FileText). Stateless: every operation is class-level.
class FileHandler : public FileText {
public:
    class IncomingFile;

    // The "Kitewave" folder under the user's download folder (or the documents
    // folder, or a temporary-folder fallback), created when missing.
    static QCoro::Task<QString> getDownloadsDirectory();
    // The platform's download folder, or none.
    static QCoro::Task<std::optional<QString>> getDownloadsDirectoryPlatform();

    // A path in the download folder where no file exists yet, for a name that
    // may come from a peer (see safeFileName), shortened to fit a file name.
    static QCoro::Task<QString> getAvailableDestinationPath(const QString& fileName);

    // Starts a file in the download folder for an upload. It has no name until
    // IncomingFile::place gives it one, so an upload that never completes (the
    // program killed, the disk full) leaves nothing behind. Null with `error`
    // set when the file cannot be made.
    static std::unique_ptr<IncomingFile> createIncomingFile(QString* error);
    // Removes the hidden files of uploads that a program killed mid-way left in
    // the download folder (only where unnamed files are unavailable, see
    // IncomingFile). Files of uploads still running, here or in another
    // process, are kept.
    static void removeAbandonedIncomingFiles();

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
    // resolved: bidi marks and control characters dropped, only the last path
    // component kept, and "", "." and ".." turned into "unnamed_file".
    static QString safeFileName(const QString& fileName);
    // The n-th name tried for `name` (0: the name itself, then stem_n.ext),
    // shortened at a character boundary to fit kMaxFileNameBytes of UTF-8,
    // keeping the extension and the number.
    static QString candidateName(const QString& name, int n);

    // For tests: false makes uploads use hidden named files, as on file
    // systems without unnamed files.
    static void setUnnamedFilesAllowed(bool allowed);
    // For tests: called with each path just before a placement tries it.
    static void setBeforePlacementHook(std::function<void(const QString& path)> hook);
};

// A file being received in the download folder. Where the file system allows
// it, the file is unnamed (O_TMPFILE) and vanishes with its descriptor; else it
// has a hidden name (".kitewave-part-" + random), kept locked while it is
// written so that removeAbandonedIncomingFiles can tell a live one from a
// leftover. Destroying it unplaced discards it.
class FileHandler::IncomingFile {
public:
    IncomingFile(const IncomingFile&) = delete;
    IncomingFile& operator=(const IncomingFile&) = delete;
    ~IncomingFile();

    bool isOpen() const { return _fd >= 0; }
    // Appends all of `bytes`; false with error() set when the system refuses
    // (for example "No space left on device") or the file was discarded.
    bool write(QByteArrayView bytes);
    // Bytes an unprivileged writer may still store on the file's file system,
    // or none when the system does not tell.
    std::optional<qint64> availableSpace() const;
    // Gives the file its name in the download folder: `fileName` made safe,
    // or the first numbered variant not taken by any entry. Never replaces an
    // existing entry, even one created meanwhile by someone else. Yields the
    // file's path, or none with error() set; the file is closed either way.
    std::optional<QString> place(const QString& fileName);
    // Drops the file and its contents.
    void discard();
    const QString& error() const { return _error; }
    // The hidden name in the download folder, or empty for an unnamed file.
    const QString& hiddenName() const { return _hiddenName; }

private:
    friend class FileHandler;
    IncomingFile(QString folder, int folderFd, int fd, QString hiddenName);
    bool _link(const QString& path);

    QString _folder;
    int _folderFd = -1;
    int _fd = -1;
    QString _hiddenName;
    QString _error;
};
