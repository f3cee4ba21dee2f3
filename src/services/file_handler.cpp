#include "services/file_handler.h"

#include "models/bidi_helper.h"
#include "services/logger.h"

#include "config/constants.h"

#include <QCoroFuture>
#include <QCoroProcess>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPromise>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto kTag = u"FileHandler";
const QString kFolderName = u"Kitewave"_s;
const QString kUnnamed = u"unnamed_file"_s;
constexpr int kXdgOpenTimeoutMs = 30'000;

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

bool& unnamedFilesAllowed() {
    static bool allowed = true;
    return allowed;
}

std::function<void(const QString&)>& beforePlacementHook() {
    static std::function<void(const QString&)> hook;
    return hook;
}

// The longest prefix of `text` whose UTF-8 form fits in `maxBytes`, cut
// between code points.
QString truncateUtf8(const QString& text, qsizetype maxBytes) {
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const char32_t c = text.at(end).unicode();
        const bool pair =
            QChar::isHighSurrogate(c) && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        const qsizetype width = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (bytes + width > maxBytes) {
            break;
        }
        bytes += width;
        end += pair ? 2 : 1;
    }
    return text.left(end);
}

// The process's file mode creation mask, read without changing it (calling
// umask() to read it would briefly clear it for every thread). Read once: the
// program never changes its mask, and every placed file needs it.
mode_t readUmask() {
    QFile status(u"/proc/self/status"_s);
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok) {
                    return static_cast<mode_t>(mask);
                }
            }
        }
    }
    return 022;
}

mode_t currentUmask() {
    static const mode_t mask = readUmask();
    return mask;
}

QString platformDownloads() {
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

// The download folder, created when missing (see getDownloadsDirectory).
QString downloadsFolder(const std::optional<QString>& platform) {
    QString base = platform.value_or(QString());
    if (base.isEmpty()) {
        const QString documents =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        base = documents.isEmpty() ? QDir(QDir::tempPath()).filePath(u"KitewaveDownloads"_s)
                                   : documents;
    }
    const QString folder = QDir(base).filePath(kFolderName);
    if (!QFileInfo::exists(folder)) {
        QDir().mkpath(folder);
    }
    return folder;
}

QString downloadsFolderNow() {
    const QString platform = platformDownloads();
    return downloadsFolder(platform.isEmpty() ? std::nullopt : std::optional<QString>(platform));
}

// A random hidden name for an upload in the download folder.
QString hiddenPartName() {
    const quint64 random = QRandomGenerator::system()->generate64();
    return ReceivedFiles::kPartFilePrefix + QString::number(random, 16).rightJustified(16, u'0');
}

// Creates and locks a hidden file in `folderFd`. The lock tells a running
// upload from a leftover; the name is checked again after locking, since a
// clean-up in another process may have taken the file between the two steps.
int createHiddenFile(int folderFd, QString* name, int* error) {
    for (int attempt = 0; attempt < ReceivedFiles::kPartFileNameAttempts; ++attempt) {
        *name = hiddenPartName();
        const QByteArray encoded = QFile::encodeName(*name);
        const int fd = ::openat(folderFd, encoded.constData(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            *error = errno;
            return -1;
        }
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        struct stat own {};
        struct stat named {};
        const bool stillNamed =
            ::fstat(fd, &own) == 0 &&
            ::fstatat(folderFd, encoded.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            own.st_dev == named.st_dev && own.st_ino == named.st_ino;
        if (locked && stillNamed) {
            return fd;
        }
        if (stillNamed) {
            ::unlinkat(folderFd, encoded.constData(), 0);
        }
        ::close(fd);
    }
    *error = EEXIST;
    return -1;
}

// Starts the process and waits until it runs or has failed to start. Unlike
// qCoro(process).start(), which waits for started() only, a program that
// cannot be run is reported as soon as the start fails, not after a timeout.
QCoro::Task<bool> startProcess(QProcess& process) {
    QPromise<void> promise;
    QFuture<void> settled = promise.future();
    promise.start();
    const auto settle = [&promise] {
        promise.finish();
    };
    const QMetaObject::Connection onStarted =
        QObject::connect(&process, &QProcess::started, settle);
    const QMetaObject::Connection onError =
        QObject::connect(&process, &QProcess::errorOccurred, settle);
    process.start();
    if (process.state() == QProcess::Starting) {
        co_await settled;
    }
    QObject::disconnect(onStarted);
    QObject::disconnect(onError);
    co_return process.state() == QProcess::Running;
}

QCoro::Task<bool> runXdgOpen(const QString& path) {
    QProcess process;
    process.setProgram(u"xdg-open"_s);
    process.setArguments({path});
    if (!co_await startProcess(process)) {
        co_return false;
    }
    co_await qCoro(process).waitForFinished(kXdgOpenTimeoutMs);
    co_return process.exitStatus() == QProcess::NormalExit&& process.exitCode() == 0;
}

FileHandler::Opener& opener() {
    static FileHandler::Opener current = runXdgOpen;
    return current;
}

} // namespace

void FileHandler::setOpener(Opener newOpener) {
    opener() = newOpener ? std::move(newOpener) : Opener(runXdgOpen);
}

QString FileHandler::safeFileName(const QString& fileName) {
    // Control characters (NUL included: the system would cut the name there)
    // are gone after sanitizing.
    const QString cleaned = BidiHelper::sanitizeFileName(fileName);
    const qsizetype slash = std::max(cleaned.lastIndexOf(u'/'), cleaned.lastIndexOf(u'\\'));
    const QString last = cleaned.mid(slash + 1);
    if (last.isEmpty() || last == u"." || last == u"..") {
        return kUnnamed;
    }
    return last;
}

QString FileHandler::candidateName(const QString& name, int n) {
    constexpr qsizetype kMax = ReceivedFiles::kMaxFileNameBytes;
    auto [stem, extension] = splitExtension(name);
    const QString number = n > 0 ? u'_' + QString::number(n) : QString();
    const qsizetype numberBytes = number.size(); // ASCII
    qsizetype extensionBytes = extension.toUtf8().size();
    if (stem.toUtf8().size() + numberBytes + extensionBytes <= kMax) {
        return stem + number + extension;
    }
    if (kMax - numberBytes - extensionBytes < ReceivedFiles::kMinStemBytes) {
        stem = name;
        extension.clear();
        extensionBytes = 0;
    }
    return truncateUtf8(stem, kMax - numberBytes - extensionBytes) + number + extension;
}

void FileHandler::setUnnamedFilesAllowed(bool allowed) {
    unnamedFilesAllowed() = allowed;
}

void FileHandler::setBeforePlacementHook(std::function<void(const QString& path)> hook) {
    beforePlacementHook() = std::move(hook);
}

QCoro::Task<std::optional<QString>> FileHandler::getDownloadsDirectoryPlatform() {
    const QString path = platformDownloads();
    co_return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

QCoro::Task<QString> FileHandler::getDownloadsDirectory() {
    const std::optional<QString> platform = co_await getDownloadsDirectoryPlatform();
    co_return downloadsFolder(platform);
}

QCoro::Task<QString> FileHandler::getAvailableDestinationPath(const QString& fileName) {
    const QString name = safeFileName(fileName);
    const QDir folder(co_await getDownloadsDirectory());
    // Only files count as taken; a folder of the same name does not.
    for (int n = 0;; ++n) {
        const QString candidate = folder.filePath(candidateName(name, n));
        if (!QFileInfo(candidate).isFile()) {
            co_return candidate;
        }
    }
}

std::unique_ptr<FileHandler::IncomingFile> FileHandler::createIncomingFile(QString* error) {
    const QString folder = downloadsFolderNow();
    const int folderFd =
        ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        *error = errnoText(errno);
        return nullptr;
    }
    if (unnamedFilesAllowed()) {
        const int fd = ::openat(folderFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) {
            return std::unique_ptr<IncomingFile>(new IncomingFile(folder, folderFd, fd, {}));
        }
        // Anything but "this file system has no unnamed files" is a real failure.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            *error = errnoText(errno);
            ::close(folderFd);
            return nullptr;
        }
    }
    QString hiddenName;
    int failure = 0;
    const int fd = createHiddenFile(folderFd, &hiddenName, &failure);
    if (fd < 0) {
        *error = errnoText(failure);
        ::close(folderFd);
        return nullptr;
    }
    return std::unique_ptr<IncomingFile>(new IncomingFile(folder, folderFd, fd, hiddenName));
}

void FileHandler::removeAbandonedIncomingFiles() {
    const QString folder = downloadsFolderNow();
    const int folderFd =
        ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        return;
    }
    const QStringList names =
        QDir(folder).entryList({ReceivedFiles::kPartFilePrefix + u'*'}, QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        const QByteArray encoded = QFile::encodeName(name);
        const int fd =
            ::openat(folderFd, encoded.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat info {};
        // Locked: an upload is still writing it.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::unlinkat(folderFd, encoded.constData(), 0) == 0) {
            Logger::write(kTag, u"Removed an unfinished upload: "_s + name);
        }
        ::close(fd);
    }
    ::close(folderFd);
}

// ---------------------------------------------------------------------------
// Files being received

FileHandler::IncomingFile::IncomingFile(QString folder, int folderFd, int fd, QString hiddenName)
    : _folder(std::move(folder))
    , _folderFd(folderFd)
    , _fd(fd)
    , _hiddenName(std::move(hiddenName)) {}

FileHandler::IncomingFile::~IncomingFile() {
    discard();
    ::close(_folderFd);
}

bool FileHandler::IncomingFile::write(QByteArrayView bytes) {
    if (_fd < 0) {
        _error = u"Upload stream closed"_s;
        return false;
    }
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(_fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            _error = errnoText(errno);
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

std::optional<qint64> FileHandler::IncomingFile::availableSpace() const {
    struct statvfs info {};
    if (_fd < 0 || ::fstatvfs(_fd, &info) != 0) {
        return std::nullopt;
    }
    return static_cast<qint64>(info.f_bavail) * static_cast<qint64>(info.f_frsize);
}

void FileHandler::IncomingFile::discard() {
    if (_fd < 0) {
        return;
    }
    if (!_hiddenName.isEmpty()) {
        ::unlinkat(_folderFd, QFile::encodeName(_hiddenName).constData(), 0);
    }
    ::close(_fd);
    _fd = -1;
}

// Links the file under `name`; false with errno set (EEXIST: the name is taken).
// The target is a path, not relative to the folder the file was started in:
// should that folder have been moved away meanwhile, placing fails instead of
// putting the file somewhere other than the path reported.
bool FileHandler::IncomingFile::_link(const QString& path) {
    const QByteArray target = QFile::encodeName(path);
    if (_hiddenName.isEmpty()) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(_fd);
        return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(),
                        AT_SYMLINK_FOLLOW) == 0;
    }
    const QByteArray hidden = QFile::encodeName(_hiddenName);
    if (::renameat2(_folderFd, hidden.constData(), AT_FDCWD, target.constData(),
                    RENAME_NOREPLACE) == 0) {
        _hiddenName.clear();
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // No replace-free rename on this file system: a hard link never replaces.
    if (::linkat(_folderFd, hidden.constData(), AT_FDCWD, target.constData(), 0) != 0) {
        return false;
    }
    ::unlinkat(_folderFd, hidden.constData(), 0);
    _hiddenName.clear();
    return true;
}

std::optional<QString> FileHandler::IncomingFile::place(const QString& fileName) {
    if (_fd < 0) {
        _error = u"Upload stream closed"_s;
        return std::nullopt;
    }
    // The usual mode of a new file; until now only this user could read it.
    if (::fchmod(_fd, 0666 & ~currentUmask()) != 0) {
        _error = u"cannot place the file in "_s + _folder + u": "_s + errnoText(errno);
        discard();
        return std::nullopt;
    }
    const QString name = safeFileName(fileName);
    const QDir folder(_folder);
    for (int n = 0;; ++n) {
        const QString candidate = folder.filePath(candidateName(name, n));
        if (beforePlacementHook()) {
            beforePlacementHook()(candidate);
        }
        if (_link(candidate)) {
            ::close(_fd);
            _fd = -1;
            return candidate;
        }
        if (errno != EEXIST) {
            _error = u"cannot place the file in "_s + _folder + u": "_s + errnoText(errno);
            discard();
            return std::nullopt;
        }
    }
}

QCoro::Task<bool> FileHandler::openFile(const QString& path) {
    try {
        co_return co_await opener()(path);
    } catch (const std::exception& e) {
        Logger::write(kTag, u"Error opening file: "_s + QString::fromUtf8(e.what()));
        co_return false;
    }
}

QCoro::Task<bool> FileHandler::openFolder(const std::optional<QString>& filePath) {
    try {
        // No co_await inside a conditional expression: GCC 12 destroys the
        // temporary of the branch not taken, freeing a string still in use.
        QString folder;
        if (filePath && !filePath->isEmpty()) {
            folder = QFileInfo(*filePath).absolutePath();
        } else {
            folder = co_await getDownloadsDirectory();
        }
        if (!QFileInfo::exists(folder)) {
            QDir().mkpath(folder);
        }
        QProcess process;
        process.setProgram(u"xdg-open"_s);
        process.setArguments({folder});
        if (co_await startProcess(process)) {
            // The exit status is not examined: the folder window was requested.
            co_await qCoro(process).waitForFinished(kXdgOpenTimeoutMs);
            co_return true;
        }
        Logger::write(kTag, u"Linux xdg-open error: "_s + process.errorString());
        co_return co_await opener()(folder);
    } catch (const std::exception& e) {
        Logger::write(kTag, u"Error opening folder: "_s + QString::fromUtf8(e.what()));
        co_return false;
    }
}

QCoro::Task<bool> FileHandler::openFolderChoice(const std::optional<QString>& filePath) {
    co_return co_await openFolder(filePath);
}
