/*
 * Drives the desktop program's real state objects from QML: the device and transfer accessors set
 * "used" flags, and the destructor undoes only what those flags, the received-entry list and the
 * launch-at-login flag show was touched. Batches become FileTransfer records whose ids carry a
 * per-stage millisecond prefix, and are handed over whole, replacing the open session. makeFiles,
 * makeReceivedFiles and makeLandscape all write through _writeFiles, which validates each name
 * before writing it. delayWorkers parks the global pool's threads on a semaphore shared with the
 * stage, and the destructor releases it.
 */
#include "scene_stage.h"

#include "config/constants.h"
#include "models/device.h"
#include "models/transfer.h"
#include "providers/device_provider.h"
#include "providers/qml/app_core.h"
#include "providers/transfer_provider.h"
#include "services/file_handler.h"
#include "services/network_info_service.h"
#include "services/preferences_store.h"
#include "services/tied_task.h"
#include "services/tray_and_window_service.h"

#include <QColor>
#include <QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJSEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Exact, case-sensitive lookup: "Paused" or "in_progress" give none, and every caller then throws
// and stops.
std::optional<TransferStatus> statusNamed(const QString& name) {
    static const QList<std::pair<QString, TransferStatus>> names{
        {u"pending"_s, TransferStatus::pending}, {u"inProgress"_s, TransferStatus::inProgress},
        {u"paused"_s, TransferStatus::paused},   {u"completed"_s, TransferStatus::completed},
        {u"failed"_s, TransferStatus::failed},   {u"cancelled"_s, TransferStatus::cancelled},
    };
    for (const auto& [text, status] : names) {
        if (text == name) {
            return status;
        }
    }
    return std::nullopt;
}

// An absent key and an empty string both give none, so `error: ""` counts as no error at all.
std::optional<QString> textOrNone(const QVariantMap& map, const char* key) {
    const QString text = map.value(QString::fromLatin1(key)).toString();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// More than the workers delayWorkers could ever hold.
constexpr int kManyWorkers = 1 << 20;

// An already finished task, so setMode can hand QML something to then() in branches that start no
// work.
QCoro::Task<> nothing() {
    co_return;
}

} // namespace

SceneStage::SceneStage(AppCore& core, QObject* parent)
    : QObject(parent)
    , _core(core) {}

// The network lister is reset before the device refresh below, so that refresh reads the system's
// real interfaces again. The stop is tied to the device and ends after this object is gone.
SceneStage::~SceneStage() {
    clearReceivedFiles();
    if (_usedLaunchAtLogin) {
        setLaunchAtLogin(u"off"_s);
    }
    // Workers held by delayWorkers are let go at once.
    _workersFree->release(kManyWorkers);
    if (_usedTransfer) {
        _core.transfer().closeSession();
    }
    if (_usedNetwork) {
        NetworkInfoService::setInterfaceLister({});
    }
    // Only the device needs this guard: clearPeers and the refresh below would otherwise create
    // the device state just to reset it.
    if (!_usedDevice) {
        return;
    }
    DeviceProvider& device = _core.device();
    clearPeers();
    device.clearError();
    if (_usedNetwork) {
        startTied(&device, device.refreshNetworkStatus(true));
    }
    // stopAll only when a mode is active, so an untouched device gets no stop call.
    if (device.isAdvertising() || device.isDiscovering()) {
        startTied(&device, device.stopAll());
    }
}

// Every device access goes through here, so the flag is set by any method that reads the device
// state.
DeviceProvider& SceneStage::_device() {
    _usedDevice = true;
    return _core.device();
}

TransferProvider& SceneStage::_transfer() {
    _usedTransfer = true;
    return _core.transfer();
}

void SceneStage::registerQmlType() {
    qmlRegisterSingletonType<SceneStage>("KitewaveTest", 1, 0, "SceneStage",
                                         [](QQmlEngine*, QJSEngine*) -> QObject* {
                                             // The engine owns and deletes it.
                                             return new SceneStage(AppCore::current());
                                         });
}

// Without a JavaScript engine (a stage made from C++), the message is only logged. Every caller
// returns right after this, so nothing half-done continues.
void SceneStage::_throw(const QString& message) {
    if (QJSEngine* engine = qjsEngine(this)) {
        engine->throwError(u"SceneStage: "_s + message);
    } else {
        qWarning("SceneStage: %s", qPrintable(message));
    }
}

// --- Network and peers -------------------------------------------------------

void SceneStage::setNetwork(const QString& ip) {
    _usedNetwork = true;
    // The lister captures `ip` by value. An empty ip gives an empty list, which the device state
    // reads as no LAN address.
    NetworkInfoService::setInterfaceLister([ip] {
        NetworkInfoService::InterfaceList list;
        if (!ip.isEmpty()) {
            list.append({u"eth0"_s, {ip}});
        }
        return list;
    });
    // The lister answers at once, so the refresh runs to its end right here.
    DeviceProvider& device = _device();
    startTied(&device, device.refreshNetworkStatus(true));
}

QString SceneStage::addPeer(const QString& name, const QString& deviceType, const QString& ip) {
    // Id128 gives 32 hex digits without braces or dashes, so the id is their first 8, such as
    // "3f2a9c1b".
    const QString id = QUuid::createUuid().toString(QUuid::Id128).left(8);
    _device().nearby().addManualDevice(NearbyDevice(id, name, ip, Protocol::kTransferPort,
                                                    deviceType, NearbyDevice::kDefaultServiceId,
                                                    QDateTime::currentDateTime()));
    return id;
}

void SceneStage::removePeer(const QString& id) {
    // Goes through the same loss handler discovery uses, so the peer list emits its usual removal.
    _device().nearby()._handleDeviceLost(id);
}

void SceneStage::clearPeers() {
    NearbyService& nearby = _device().nearby();
    // Each known id is passed through the loss handler, so removal looks, one peer at a time, like
    // discovery losing them.
    for (const QString& id : nearby.deviceIds()) {
        nearby._handleDeviceLost(id);
    }
}

// --- Modes and error -----------------------------------------------------------

QCoro::QmlTask SceneStage::setMode(const QString& mode) {
    DeviceProvider& device = _device();
    if (mode == u"ready") {
        return device.stopAll();
    }
    if (mode == u"receiving") {
        // Toggling while already advertising would turn receiving off, so an active receiver just
        // gets a finished task.
        return device.isAdvertising() ? nothing() : device.toggleAdvertising();
    }
    if (mode == u"searching") {
        return device.startActiveDiscovery();
    }
    // The task returned after the throw is already finished, so a caller's then() does not hang.
    _throw(u"unknown mode \""_s + mode + u'"');
    return nothing();
}

void SceneStage::setError(const QString& text) {
    _device().reportError(text);
}

// --- Transfers -------------------------------------------------------------------

QString SceneStage::_nextBatchPrefix() {
    // Ids as the program makes them ("<ms>_<index>"), never repeated by a
    // second batch staged within the same millisecond.
    _lastBatchMs = std::max(_lastBatchMs + 1, QDateTime::currentMSecsSinceEpoch());
    // Example: last prefix at 1700 ms and the clock still at 1700 gives 1701, so the records
    // become "1701_0", "1701_1", ….
    return QString::number(_lastBatchMs) + u'_';
}

void SceneStage::stageBatch(const QVariantMap& batch) {
    const bool outgoing = batch.value(u"outgoing"_s, true).toBool();
    const QString peerName = batch.value(u"peerName"_s).toString();
    const QString prefix = _nextBatchPrefix();
    const QDateTime now = QDateTime::currentDateTime();
    QList<FileTransfer> records;
    const QVariantList files = batch.value(u"files"_s).toList();
    // Records are all built before the session is touched, so a bad status in any file leaves the
    // current batch as it was.
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QVariantMap file = files.at(i).toMap();
        const QString statusName = file.value(u"status"_s, u"pending"_s).toString();
        const std::optional<TransferStatus> status = statusNamed(statusName);
        if (!status) {
            _throw(u"unknown status \""_s + statusName + u'"');
            return;
        }
        const qint64 size = file.value(u"size"_s).toLongLong();
        // A completed record is always full. Otherwise the given fraction is clamped, so 1.4
        // becomes 1.0 and a missing progress 0.
        const double progress = *status == TransferStatus::completed
                                    ? 1.0
                                    : std::clamp(file.value(u"progress"_s).toDouble(), 0.0, 1.0);
        std::optional<QString> error = textOrNone(file, "error");
        if (!error && *status == TransferStatus::cancelled) {
            error = u"Cancelled"_s;
        }
        const std::optional<QString> path = textOrNone(file, "path");
        // Transferred bytes come from the fraction: progress 0.333 of size 1000 gives 333. The
        // path fills one of two slots by direction, the other staying empty.
        records.append(FileTransfer(
            prefix + QString::number(i), file.value(u"name"_s).toString(), size, *status, !outgoing,
            std::llround(progress * size), error, now, outgoing ? std::nullopt : path,
            outgoing ? path : std::nullopt, file.value(u"speed"_s).toDouble()));
    }
    TransferProvider& transfer = _transfer();
    // Closing first makes the new batch replace the old one instead of joining it.
    transfer.closeSession();
    if (outgoing) {
        transfer.beginOutgoingBatch(peerName, records, nullptr);
    } else {
        // The sender is a fresh random peer with no address, so it never matches a staged peer by
        // id.
        const QString senderId = QUuid::createUuid().toString(QUuid::Id128).left(8);
        transfer.handleIncomingBatch(
            NearbyDevice(senderId, peerName, QString(), Protocol::kTransferPort), records);
    }
}

void SceneStage::updateRecord(int index, const QVariantMap& changes) {
    TransferProvider& transfer = _transfer();
    // Rows count within the current batch only, so any index fails when no batch is open.
    if (index < 0 || index >= transfer.batchCount()) {
        _throw(u"no record on row "_s + QString::number(index));
        return;
    }
    const FileTransfer record = transfer.batchRecordAt(index);
    const QString& id = record.id();
    // A change given alone keeps the record's other current value: speed only keeps its
    // transferred bytes, progress only keeps its speed.
    if (changes.contains(u"progress"_s) || changes.contains(u"speed"_s)) {
        const qint64 bytes =
            changes.contains(u"progress"_s)
                ? std::llround(std::clamp(changes.value(u"progress"_s).toDouble(), 0.0, 1.0) *
                               record.fileSize())
                : record.transferredBytes();
        const double speed =
            changes.contains(u"speed"_s) ? changes.value(u"speed"_s).toDouble() : record.speed();
        transfer.updateTransferProgress(id, bytes, record.fileSize(), speed);
    }
    // Progress is reported before any status change, so a record being completed or failed still
    // takes that last progress.
    if (!changes.contains(u"status"_s)) {
        return;
    }
    const QString statusName = changes.value(u"status"_s).toString();
    const std::optional<TransferStatus> status = statusNamed(statusName);
    if (!status) {
        _throw(u"unknown status \""_s + statusName + u'"');
        return;
    }
    switch (*status) {
    case TransferStatus::paused:
        transfer.setTransferPaused(id, true);
        break;
    // Pending and inProgress both mean resume; the operation cannot put a record back to pending.
    case TransferStatus::pending:
    case TransferStatus::inProgress:
        transfer.setTransferPaused(id, false);
        break;
    case TransferStatus::completed:
        transfer.markTransferCompleted(id, textOrNone(changes, "path"));
        break;
    case TransferStatus::failed:
        // A failure without an error text still gets "Failed".
        transfer.markTransferFailed(id, changes.value(u"error"_s, u"Failed"_s).toString());
        break;
    case TransferStatus::cancelled:
        transfer.markTransferCancelled(id);
        break;
    }
}

void SceneStage::clearBatch() {
    _transfer().closeSession();
}

// --- Files -------------------------------------------------------------------------

QStringList SceneStage::makeFiles(const QVariantList& specs) {
    // Made once per stage and reused, and the QTemporaryDir deletes the folder when the stage
    // goes. On failure it is dropped, so the next call tries again.
    if (!_files) {
        _files = std::make_unique<QTemporaryDir>(QDir::home().filePath(u"stage-XXXXXX"_s));
        if (!_files->isValid()) {
            _files.reset();
            _throw(u"cannot make a temporary folder in "_s + QDir::homePath());
            return {};
        }
    }
    return _writeFiles(_files->path(), specs, [](const QString&) {});
}

QStringList SceneStage::_writeFiles(const QString& rootPath, const QVariantList& specs,
                                    const std::function<void(const QString&)>& made) {
    const QDir root(rootPath);
    QStringList paths;
    for (const QVariant& entry : specs) {
        const QVariantMap spec = entry.toMap();
        const QString name = spec.value(u"name"_s).toString();
        const QString cleaned = QDir::cleanPath(name);
        // Checked after cleaning, so "a/../../x" (cleaned to "../x") is refused while "a/../b"
        // (cleaned to "b") passes.
        if (name.isEmpty() || QDir::isAbsolutePath(name) || cleaned.startsWith(u".."_s)) {
            _throw(u"a file name must be relative and stay inside the folder: \""_s + name + u'"');
            return {};
        }
        // Only the first component is reported: "album/a.png" reports "album", so cleanup removes
        // the whole folder.
        made(cleaned.section(u'/', 0, 0));
        const QString path = root.filePath(cleaned);
        // Parent folders are made first. For a plain name the parent is "." and mkpath has nothing
        // to do.
        root.mkpath(QFileInfo(cleaned).path());
        if (spec.value(u"folder"_s).toBool()) {
            if (!root.mkpath(cleaned)) {
                _throw(u"cannot make the folder "_s + path);
                return {};
            }
        } else if (spec.contains(u"image"_s)) {
            const QVariantMap image = spec.value(u"image"_s).toMap();
            // A zero or negative width or height gives a null image, caught below. The file format
            // follows from the name's extension when saving.
            QImage picture(image.value(u"width"_s).toInt(), image.value(u"height"_s).toInt(),
                           QImage::Format_RGB32);
            picture.fill(QColor(image.value(u"color"_s, u"#3b5bfe"_s).toString()));
            if (picture.isNull() || !picture.save(path)) {
                _throw(u"cannot write the picture "_s + path);
                return {};
            }
        } else {
            QFile file(path);
            // The length is real; the blocks are only allocated as they are written.
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                !file.resize(spec.value(u"size"_s).toLongLong())) {
                _throw(u"cannot write "_s + path);
                return {};
            }
        }
        // Set last, after the content is written, since writing would move the time again.
        if (spec.contains(u"modified"_s)) {
            const QDateTime modified =
                QDateTime::fromMSecsSinceEpoch(spec.value(u"modified"_s).toLongLong());
            QFile file(path);
            // A folder is opened for its time only.
            const QIODevice::OpenMode mode =
                QFileInfo(path).isDir() ? QIODevice::ReadOnly : QIODevice::Append;
            if (!file.open(mode) ||
                !file.setFileTime(modified, QFileDevice::FileModificationTime)) {
                _throw(u"cannot set the time of "_s + path);
                return {};
            }
        }
        // A throw on a later spec returns empty, but entries already written stay on disk.
        paths.append(path);
    }
    return paths;
}

QStringList SceneStage::makeReceivedFiles(const QVariantList& specs) {
    // The download folder is waited for synchronously, so the call blocks until it is known.
    const QString folder = QCoro::waitFor(FileHandler::getDownloadsDirectory());
    return _writeFiles(folder, specs, [this](const QString& topLevel) {
        // Each top-level name is kept once, however many specs share it.
        if (!_receivedEntries.contains(topLevel)) {
            _receivedEntries.append(topLevel);
        }
    });
}

void SceneStage::clearReceivedFiles() {
    if (_receivedEntries.isEmpty()) {
        return;
    }
    const QDir folder(QCoro::waitFor(FileHandler::getDownloadsDirectory()));
    for (const QString& name : std::as_const(_receivedEntries)) {
        const QFileInfo entry(folder.filePath(name));
        // A symbolic link to a folder is removed as a file, so the folder it points at is kept.
        if (entry.isDir() && !entry.isSymLink()) {
            QDir(entry.filePath()).removeRecursively();
        } else {
            QFile::remove(entry.filePath());
        }
    }
    _receivedEntries.clear();
}

void SceneStage::delayWorkers(int ms) {
    QThreadPool* pool = QThreadPool::globalInstance();
    // Each task holds its own copy of the semaphore pointer, so a task still waiting after the
    // stage is destroyed has a valid semaphore.
    const std::shared_ptr<QSemaphore> free = _workersFree;
    for (int i = 0; i < pool->maxThreadCount(); ++i) {
        // One task per pool thread, each blocking until a permit arrives or `ms` has passed.
        pool->start([free, ms] { free->tryAcquire(1, ms); });
    }
}

QString SceneStage::makeLandscape(const QString& name, int width, int height) {
    // An empty file is made only to get a path inside the stage's folder; the picture then
    // replaces it.
    const QString path = makeFiles({QVariantMap{{u"name"_s, name}, {u"size"_s, 0}}}).value(0);
    if (path.isEmpty()) {
        return {};
    }
    QImage picture(width, height, QImage::Format_RGB32);
    if (picture.isNull()) {
        _throw(u"cannot make a picture of "_s + QString::number(width) + u'x' +
               QString::number(height));
        return {};
    }
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(u"#2B50EC"_s));
    sky.setColorAt(0.55, QColor(u"#F3A86B"_s));
    sky.setColorAt(1, QColor(u"#F7D9A8"_s));
    painter.fillRect(picture.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(u"#FFF1C9"_s));
    // The sun sits at 68% of the width and 42% of the height, its radius 11% of the height.
    painter.drawEllipse(QPointF(width * 0.68, height * 0.42), height * 0.11, height * 0.11);
    // Three ranges of hills, the nearest darkest.
    const QColor hills[] = {QColor(u"#7A5C8E"_s), QColor(u"#3F4E7A"_s), QColor(u"#1F2A44"_s)};
    for (int range = 0; range < 3; ++range) {
        QPainterPath ridge(QPointF(0, height));
        // Ranges start lower with each step (58%, 70% and 82% of the height), and each is drawn
        // over the last, so the nearest covers the farther ones.
        const double base = height * (0.58 + 0.12 * range);
        // Example: width 1000 gives a step of 15. Narrower than 64 pixels, the step is 1.
        const int step = std::max(1, width / 64);
        // The last point lies on the right edge whatever the step.
        for (int x = 0; x < width + step; x += step) {
            // With width 1000 and step 15, x reaches 1005, which is clamped to 1000, and the loop
            // ends at 1020.
            const int at = std::min(x, width);
            const double wave =
                std::sin(at * (0.006 + 0.004 * range) + range * 1.7) * height * 0.05;
            ridge.lineTo(at, base + wave);
        }
        ridge.lineTo(width, height);
        ridge.closeSubpath();
        painter.setBrush(hills[range]);
        painter.drawPath(ridge);
    }
    painter.end();
    if (!picture.save(path)) {
        _throw(u"cannot write the picture "_s + path);
        return {};
    }
    return path;
}

// --- Settings --------------------------------------------------------------------

void SceneStage::setLaunchAtLogin(const QString& state) {
    static const QStringList states{u"off"_s, u"on"_s, u"stuckOff"_s, u"stuckOn"_s};
    if (!states.contains(state)) {
        _throw(u"unknown launch-at-login state "_s + state);
        return;
    }
    // Set before anything changes, so the destructor restores "off" even if the steps below fail.
    _usedLaunchAtLogin = true;
    const LaunchAtLogin& launch = TrayAndWindowService::instance().launchAtLogin();
    const QString entry = launch.entryPath();
    const QString folder = QFileInfo(entry).path();
    // Clear whatever an earlier state left: a file where the folder goes, a
    // folder where the entry goes, the entry.
    if (QFileInfo(folder).isFile()) {
        QFile::remove(folder);
    }
    if (QFileInfo(entry).isDir()) {
        QDir(entry).removeRecursively();
    }
    QFile::remove(entry);

    QString error;
    // "on" writes the entry through the service itself, so it has exactly the service's contents.
    if (state == u"on"_s && !launch.enable(error)) {
        _throw(u"cannot turn launch at login on: "_s + error);
    } else if (state == u"stuckOff"_s) {
        // Any real folder is removed first, then an empty regular file is written in its place.
        QDir(folder).removeRecursively();
        QFile blocker(folder);
        if (!blocker.open(QIODevice::WriteOnly)) {
            _throw(u"cannot write "_s + folder);
        }
    } else if (state == u"stuckOn"_s) {
        // Not empty, so that no remove() of a file or an empty folder takes it.
        if (!QDir().mkpath(QDir(entry).filePath(u"keep"_s))) {
            _throw(u"cannot make "_s + entry);
        }
    }
}

QVariant SceneStage::preferenceText(const QString& key) const {
    const std::optional<QString> text = PreferencesStore::instance().getString(key);
    // No stored text gives an invalid QVariant, which QML sees as undefined rather than "".
    return text ? QVariant(*text) : QVariant();
}

// --- Reset ---------------------------------------------------------------------------

QCoro::QmlTask SceneStage::reset() {
    // Peers and error are cleared synchronously; only the return to ready is left to the task.
    _transfer().closeSession();
    clearPeers();
    _device().clearError();
    return setMode(u"ready"_s);
}
