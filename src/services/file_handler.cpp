#include "services/file_handler.h"

#include "services/bidi_helper.h"
#include "services/logger.h"

#include <QCoroFuture>
#include <QCoroProcess>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPromise>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto kTag = u"FileHandler";
const QString kFolderName = u"Kitewave"_s;
const QString kUnnamed = u"unnamed_file"_s;
constexpr int kXdgOpenTimeoutMs = 30'000;

QString candidateName(const QString& stem, const QString& extension, int n) {
    return stem + u'_' + QString::number(n) + extension;
}

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Copies all of `in` to `out` with copy_file_range (reflinks and in-kernel
// copies where the file system allows), falling back to read/write.
bool copyContents(int in, int out, QString* error) {
    // As large as the kernel takes in one call; it returns short counts anyway.
    constexpr size_t kChunk = size_t{1} << 30;
    bool useCopyRange = true;
    std::vector<char> buffer;
    for (;;) {
        ssize_t n = -1;
        if (useCopyRange) {
            n = ::copy_file_range(in, nullptr, out, nullptr, kChunk, 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                          errno == EOPNOTSUPP || errno == EPERM)) {
                useCopyRange = false;
                buffer.resize(1u << 20);
                continue;
            }
        } else {
            n = ::read(in, buffer.data(), buffer.size());
            for (ssize_t done = 0; n > 0 && done < n;) {
                const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
                if (w < 0) {
                    if (errno == EINTR) {
                        continue;
                    }
                    *error = errnoText(errno);
                    return false;
                }
                done += w;
            }
        }
        if (n == 0) {
            return true;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            *error = errnoText(errno);
            return false;
        }
    }
}

struct PlaceResult {
    QString path;
    QString error;
};

// Runs on a worker thread. Claims the first free name with O_EXCL so that two
// files placed at once never share (or overwrite) a destination, then copies.
PlaceResult placeFile(const QString& sourcePath, const QString& folder, const QString& name) {
    const int in = ::open(QFile::encodeName(sourcePath).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return {{}, errnoText(errno)};
    }
    const auto [stem, extension] = FileHandler::splitExtension(name);
    QString destination;
    int out = -1;
    for (int n = 0; out < 0; ++n) {
        destination = QDir(folder).filePath(n == 0 ? name : candidateName(stem, extension, n));
        out = ::open(QFile::encodeName(destination).constData(),
                     O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (out < 0 && errno != EEXIST) {
            const QString error = errnoText(errno);
            ::close(in);
            return {{}, error};
        }
    }
    QString error;
    bool ok = copyContents(in, out, &error);
    if (::close(out) != 0 && ok) {
        ok = false;
        error = errnoText(errno);
    }
    ::close(in);
    if (!ok) {
        QFile::remove(destination);
        return {{}, error};
    }
    return {destination, {}};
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

std::pair<QString, QString> FileHandler::splitExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0) {
        return {name, QString()};
    }
    return {name.left(dot), name.mid(dot)};
}

QString FileHandler::safeFileName(const QString& fileName) {
    // A NUL cannot be part of a file name: the system would cut the name there,
    // so the file would not be where the returned path says, and when the cut
    // name is taken the search for a free name never ends.
    QString cleaned = BidiHelper::sanitizeFileName(fileName);
    cleaned.remove(QChar(u'\0'));
    const qsizetype slash = std::max(cleaned.lastIndexOf(u'/'), cleaned.lastIndexOf(u'\\'));
    const QString last = cleaned.mid(slash + 1);
    if (last.isEmpty() || last == u"." || last == u"..") {
        return kUnnamed;
    }
    return last;
}

QCoro::Task<std::optional<QString>> FileHandler::getDownloadsDirectoryPlatform() {
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    co_return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

QCoro::Task<QString> FileHandler::getDownloadsDirectory() {
    std::optional<QString> base = co_await getDownloadsDirectoryPlatform();
    if (!base) {
        const QString documents =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        base = documents.isEmpty() ? QDir(QDir::tempPath()).filePath(u"KitewaveDownloads"_s)
                                   : documents;
    }
    const QString folder = QDir(*base).filePath(kFolderName);
    if (!QFileInfo::exists(folder)) {
        QDir().mkpath(folder);
    }
    co_return folder;
}

QCoro::Task<QString> FileHandler::getAvailableDestinationPath(const QString& fileName) {
    const QString name = safeFileName(fileName);
    const QDir folder(co_await getDownloadsDirectory());
    QString candidate = folder.filePath(name);
    // Only files count as taken; a folder of the same name does not.
    if (!QFileInfo(candidate).isFile()) {
        co_return candidate;
    }
    const auto [stem, extension] = splitExtension(name);
    for (int n = 1;; ++n) {
        candidate = folder.filePath(candidateName(stem, extension, n));
        if (!QFileInfo(candidate).isFile()) {
            co_return candidate;
        }
    }
}

QCoro::Task<std::optional<QString>> FileHandler::moveFileToDownloads(const QString& sourcePath,
                                                                     const QString& fileName) {
    const QString folder = co_await getDownloadsDirectory();
    if (!QFileInfo(sourcePath).isFile()) {
        Logger::write(kTag, u"Source file does not exist: "_s + sourcePath);
        co_return std::nullopt;
    }
    const PlaceResult placed =
        co_await QtConcurrent::run(placeFile, sourcePath, folder, safeFileName(fileName));
    if (placed.path.isEmpty()) {
        Logger::write(kTag, u"moveFileToDownloads error: "_s + placed.error);
        co_return std::nullopt;
    }
    QFile::remove(sourcePath);
    co_return placed.path;
}

QString FileHandler::formatFileSize(qint64 bytes) {
    constexpr qint64 kKiB = 1024;
    constexpr qint64 kMiB = kKiB * 1024;
    constexpr qint64 kGiB = kMiB * 1024;
    QString text;
    if (bytes < kKiB) {
        text = QString::number(bytes) + u" B";
    } else if (bytes < kMiB) {
        text = QString::number(static_cast<double>(bytes) / kKiB, 'f', 1) + u" KB";
    } else if (bytes < kGiB) {
        text = QString::number(static_cast<double>(bytes) / kMiB, 'f', 1) + u" MB";
    } else {
        text = QString::number(static_cast<double>(bytes) / kGiB, 'f', 1) + u" GB";
    }
    return BidiHelper::isolate(text);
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
