// Batch sending between two services in one process on 127.0.0.1: a sender and
// an advertising receiver (server on a system-chosen port). Discovery datagrams
// are captured, never broadcast; the interface listing is a fake eth0.
#include "services/nearby_service.h"

#include "bounded_wait.h"
#include "models/device.h"
#include "models/transfer.h"
#include "providers/transfer_events.h"
#include "providers/transfer_provider.h"
#include "services/network_info_service.h"
#include "test_env.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Polls by running the event loop in slices of at most 20 ms until `done` holds or `limitMs` has
// passed. It returns a fresh call of `done()`, so a condition that turns true during the last
// slice still counts as met.
bool waitUntil(const std::function<bool()>& done, int limitMs = bounded::kHangLimitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

// Keeps the event loop running for the whole `ms`, with no early exit. Tests call it after a wait
// has succeeded, so that late callbacks have time to arrive before they check that nothing more
// happened.
void settle(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

} // namespace

// Runs every test against a new sender and receiver pair built in `init()` and torn down in
// `cleanup()`. Sender callbacks are recorded as strings in `_events`, and receiver completions are
// recorded in `_saved`, so each test can compare the exact order of reports and the saved bytes.
class TestBatchSending : public QObject {
    Q_OBJECT

private:
    // Holds the source files of the current test; it is created in `init()` and deleted in
    // `cleanup()`, which removes the files.
    std::unique_ptr<QTemporaryDir> _src;
    std::unique_ptr<NearbyService> _sender;
    std::unique_ptr<NearbyService> _receiver;
    // `init()` replaces this value with the receiver's local id and its actual server port before
    // any test sends.
    NearbyDevice _peer{u"none"_s, u"Receiver"_s, u"127.0.0.1"_s, 0};
    // Holds the sender's reports in the order they arrived, prefixed "done:", "why:", "failed:",
    // "cancelled:" or "paused:". Tests compare the whole list, so both extra reports and reordered
    // reports fail them.
    QStringList _events;
    QHash<QString, QString> _saved; // file id -> path on the receiver

    // Directory that tests search for files left behind on the receiver; `init()` empties it so
    // earlier tests leave nothing in it.
    static QString downloads() { return QDir::home().filePath(u"Downloads/Kitewave"_s); }

    // A paced upload: 64 blocks of 256 KiB, each held back 12 ms by the sender.
    static constexpr qint64 kPacedSize = 16 * 1024 * 1024;
    // Sixteen MiB in 256 KiB blocks is 64 blocks, and 64 × 12 ms gives at least 768 ms of sleep.
    // That spans about seven 100 ms report windows even on a fast machine.
    static constexpr unsigned long kPacedBlockDelayMs = 12;

    // A source file of `size` random bytes (at most one call per name per test).
    QString makeFile(const QString& name, qint64 size) {
        // Fills the file one random byte at a time, so a shifted, truncated or zeroed copy on the
        // receiver gets a different hash. A `size` of 0 yields an empty file.
        const QString path = _src->filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        QByteArray data(size, Qt::Uninitialized);
        for (qint64 i = 0; i < size; ++i) {
            data[i] = static_cast<char>(QRandomGenerator::global()->bounded(256));
        }
        file.write(data);
        return path;
    }

    // Records of `paths`, with ids "<ms>_<index>".
    static QList<FileTransfer> records(const QStringList& paths) {
        // Gives every record of one call the same millisecond stamp, and the index suffix keeps
        // the ids of that batch distinct. The first record starts as inProgress and the rest start
        // as pending.
        const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
        QList<FileTransfer> out;
        for (qsizetype i = 0; i < paths.size(); ++i) {
            const QFileInfo info(paths.at(i));
            out.append(FileTransfer(stamp + u'_' + QString::number(i), info.fileName(), info.size(),
                                    i == 0 ? TransferStatus::inProgress : TransferStatus::pending,
                                    false, 0, std::nullopt, QDateTime::currentDateTime(),
                                    std::nullopt, paths.at(i)));
        }
        return out;
    }

    // Hashes the file with SHA-256 by streaming it from the device, so multi-megabyte files are
    // not read into memory at once. A file that cannot be opened gives an empty array.
    static QByteArray hashOf(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&file);
        return hash.result();
    }

    // Holds only when the receiver has reported `fileId` as completed and the file it saved hashes
    // the same as `source`.
    bool sameBytes(const QString& fileId, const QString& source) const {
        return _saved.contains(fileId) && hashOf(_saved.value(fileId)) == hashOf(source);
    }

    // Pauses the whole batch once, at the third paused test of `fileId`.
    void pauseBatchInside(const QString& fileId) {
        // The counter sits behind a shared_ptr so that every copy of the hook counts together.
        // Three queries for `fileId` are needed before the pause, which makes the batch pause fall
        // after that file has started.
        auto count = std::make_shared<int>(0);
        _sender->_onPausedQuery = [this, fileId, count](const QString& id) {
            if (id == fileId && ++*count == 3) {
                _sender->setBatchPaused(true);
            }
        };
    }

    // Waits for the sender to be working on `fileId` and then checks that the file has not
    // completed. A pause that came too late would already show "done:" for it.
    bool heldInside(const QString& fileId) {
        return waitUntil([&] { return _sender->currentFileId() == fileId; }) &&
               !_events.contains(u"done:"_s + fileId);
    }

private Q_SLOTS:
    void initTestCase() {
        const QString tmp = QDir::home().filePath(u"tmp"_s);
        QDir().mkpath(tmp);
        qputenv("TMPDIR", tmp.toUtf8());
        NetworkInfoService::setInterfaceLister([] {
            return NetworkInfoService::InterfaceList{{u"eth0"_s, {u"10.9.8.7"_s}}};
        });
    }

    // Passing an empty lister undoes the fake from `initTestCase()`.
    void cleanupTestCase() { NetworkInfoService::setInterfaceLister({}); }

    // Builds two new services for each test. Their datagram transmit is replaced by one that
    // claims the whole payload was sent, so discovery never leaves the process. The receiver must
    // be advertising before its server port can be read into `_peer`.
    void init() {
        QDir(downloads()).removeRecursively();
        _src = std::make_unique<QTemporaryDir>();
        _events.clear();
        _saved.clear();
        _sender = std::make_unique<NearbyService>(0);
        _receiver = std::make_unique<NearbyService>(0);
        for (NearbyService* service : {_sender.get(), _receiver.get()}) {
            service->discovery().setTransmit([](const QByteArray& payload, const QHostAddress&,
                                                quint16) -> qint64 { return payload.size(); });
        }
        QCOMPARE(bounded::finish(_receiver->startAdvertising(u"Receiver"_s)), true);
        QVERIFY(_receiver->server().port());
        _peer = NearbyDevice(_receiver->localId(), u"Receiver"_s, u"127.0.0.1"_s,
                             *_receiver->server().port(), u"linux"_s);
        // A completion without a path is stored as an empty string; `hashOf` then cannot open it,
        // so `sameBytes` fails for that file.
        _receiver->onTransferCompleted = [this](const QString& id,
                                                const std::optional<QString>& path) {
            _saved.insert(id, path.value_or(QString()));
        };
        // Gives the sender its own device identity, "Sender", before any test sends.
        bounded::finish(_sender->_ensureLocalDevice(u"Sender"_s));

        _sender->onTransferCompleted = [this](const QString& id, const std::optional<QString>&) {
            _events.append(u"done:"_s + id);
        };
        _sender->onTransferFailureDetail = [this](const QString& id, const QString& reason) {
            _events.append(u"why:"_s + id + u':' + reason);
        };
        _sender->onTransferFailed = [this](const QString& id, const QString& error) {
            _events.append(u"failed:"_s + id + u':' + error);
        };
        _sender->onTransferCancelled = [this](const QString& id) {
            _events.append(u"cancelled:"_s + id);
        };
        _sender->onTransferPaused = [this](const QString& id, bool paused) {
            _events.append(u"paused:"_s + id + (paused ? u"=true"_s : u"=false"_s));
        };
    }

    // Stops both services while they still exist, and only then destroys them and the source
    // directory. `senderDestroyedMidUpload` rebuilds `_sender` for this reason.
    void cleanup() {
        bounded::finishVoid(_sender->stopAll(true));
        bounded::finishVoid(_receiver->stopAll(true));
        _sender.reset();
        _receiver.reset();
        _src.reset();
    }

    // The sizes cover an ordinary file, an empty file, a file of 3 MiB plus 17 bytes whose length
    // is not a whole number of MiB, and a 5-byte tail. All four must complete in list order and
    // leave no active session or pending ids.
    void sendsBatchByteIdentical() {
        QString sessionId;
        _receiver->onIncomingBatch = [&](const QString& id, const NearbyDevice&,
                                         const QList<FileTransfer>&) {
            sessionId = id;
        };
        const QStringList paths{makeFile(u"notes.txt"_s, 1000), makeFile(u"empty.bin"_s, 0),
                                makeFile(u"big.bin"_s, 3 * 1024 * 1024 + 17),
                                makeFile(u"tail.txt"_s, 5)};
        const auto files = records(paths);
        QCOMPARE(bounded::finish(_sender->sendFilesStream(paths, _peer, files)),
                 std::optional<bool>(true));
        QVERIFY(QRegularExpression(u"^sess_\\d+$"_s).match(sessionId).hasMatch());
        QStringList expected;
        for (qsizetype i = 0; i < files.size(); ++i) {
            expected.append(u"done:"_s + files.at(i).id());
            QVERIFY2(sameBytes(files.at(i).id(), paths.at(i)), qPrintable(paths.at(i)));
        }
        QCOMPARE(_events, expected);
        QVERIFY(!_sender->activeSessionId());
        QVERIFY(_sender->pendingFileIds().isEmpty());
    }

    // Pauses file 1 right after the send starts, before its turn. Files 0 and 2 then complete, but
    // the batch stays open, with no result after 200 ms, and file 1 still pending. Resuming file 1
    // sends it last.
    void pauseBeforeItsTurn() {
        const QStringList paths{makeFile(u"p0.txt"_s, 100), makeFile(u"p1.txt"_s, 200),
                                makeFile(u"p2.txt"_s, 300)};
        const auto files = records(paths);
        auto out = std::make_shared<std::optional<bool>>();
        // `out` is set only when the send coroutine finishes, so an empty `out` means the batch is
        // still open.
        auto runner = bounded::storeResult(_sender->sendFilesStream(paths, _peer, files), out);
        _sender->setFilePaused(files.at(1).id(), true);
        QVERIFY(waitUntil([&] { return _events.contains(u"done:"_s + files.at(2).id()); }));
        settle(200);
        QVERIFY(!out->has_value());
        QCOMPARE(_sender->pendingFileIds(), QStringList{files.at(1).id()});
        _sender->setFilePaused(files.at(1).id(), false);
        QVERIFY(waitUntil([&] { return out->has_value(); }));
        QCOMPARE(**out, true);
        QCOMPARE(_events, (QStringList{u"paused:"_s + files.at(1).id() + u"=true"_s,
                                       u"done:"_s + files.at(0).id(), u"done:"_s + files.at(2).id(),
                                       u"paused:"_s + files.at(1).id() + u"=false"_s,
                                       u"done:"_s + files.at(1).id()}));
        for (qsizetype i = 0; i < files.size(); ++i) {
            QVERIFY(sameBytes(files.at(i).id(), paths.at(i)));
        }
    }

    // The 4 MiB file is large enough that the pause on the third query falls inside its body. For
    // 300 ms after the pause there are no reports and no result, and the current file does not
    // change; resuming completes both files in order.
    void pauseAndResumeWholeBatch() {
        const QStringList paths{makeFile(u"movie.bin"_s, 4 * 1024 * 1024),
                                makeFile(u"after.txt"_s, 10)};
        const auto files = records(paths);
        pauseBatchInside(files.at(0).id());
        auto out = std::make_shared<std::optional<bool>>();
        auto runner = bounded::storeResult(_sender->sendFilesStream(paths, _peer, files), out);
        QVERIFY(heldInside(files.at(0).id()));
        QVERIFY(waitUntil([&] { return _sender->isBatchPaused(); }));
        settle(300);
        QVERIFY(!out->has_value());
        QVERIFY(_events.isEmpty());
        QCOMPARE(_sender->currentFileId(), std::optional<QString>(files.at(0).id()));
        _sender->setBatchPaused(false);
        QVERIFY(waitUntil([&] { return out->has_value(); }));
        QCOMPARE(**out, true);
        QCOMPARE(_events,
                 (QStringList{u"done:"_s + files.at(0).id(), u"done:"_s + files.at(1).id()}));
        QVERIFY(sameBytes(files.at(0).id(), paths.at(0)));
        QVERIFY(sameBytes(files.at(1).id(), paths.at(1)));
    }

    // Resuming only the held file clears the batch pause but leaves the other two files
    // individually paused. Only file 0 goes on and completes, and exactly two reports appear,
    // until the batch as a whole is resumed.
    void resumeOneFileOfPausedBatch() {
        const QStringList paths{makeFile(u"r0.bin"_s, 4 * 1024 * 1024), makeFile(u"r1.txt"_s, 10),
                                makeFile(u"r2.txt"_s, 20)};
        const auto files = records(paths);
        pauseBatchInside(files.at(0).id());
        auto out = std::make_shared<std::optional<bool>>();
        auto runner = bounded::storeResult(_sender->sendFilesStream(paths, _peer, files), out);
        QVERIFY(heldInside(files.at(0).id()));
        QVERIFY(waitUntil([&] { return _sender->isBatchPaused(); }));
        _sender->setFilePaused(files.at(0).id(), false);
        QVERIFY(!_sender->isBatchPaused());
        QCOMPARE(_sender->pausedFileIds(), (QSet<QString>{files.at(1).id(), files.at(2).id()}));
        QVERIFY(waitUntil([&] { return _events.contains(u"done:"_s + files.at(0).id()); }));
        settle(200);
        QVERIFY(!out->has_value());
        QCOMPARE(_events.size(), 2);
        _sender->setBatchPaused(false);
        QVERIFY(waitUntil([&] { return out->has_value(); }));
        QCOMPARE(**out, true);
        for (qsizetype i = 0; i < files.size(); ++i) {
            QVERIFY(sameBytes(files.at(i).id(), paths.at(i)));
        }
    }

    // Pauses the first file mid-body and cancels it while it is paused. The test expects the
    // result to be false, two cancel reports for that file, and the next file still to be
    // delivered. The receiver's partial c0.bin must disappear from the downloads directory.
    void cancelCurrentFile() {
        const QStringList paths{makeFile(u"c0.bin"_s, 4 * 1024 * 1024), makeFile(u"c1.txt"_s, 10)};
        const auto files = records(paths);
        const QString first = files.at(0).id();
        auto count = std::make_shared<int>(0);
        _sender->_onPausedQuery = [this, first, count](const QString& id) {
            if (id == first && ++*count == 3) {
                _sender->setFilePaused(first, true);
            }
        };
        auto out = std::make_shared<std::optional<bool>>();
        auto runner = bounded::storeResult(_sender->sendFilesStream(paths, _peer, files), out);
        QVERIFY(heldInside(first));
        QVERIFY(waitUntil([&] { return _sender->pausedFileIds().contains(first); }));
        QVERIFY(bounded::finishVoid(_sender->cancelFileTransfer(first)));
        QVERIFY(waitUntil([&] { return out->has_value(); }));
        QCOMPARE(**out, false);
        QCOMPARE(_events, (QStringList{u"paused:"_s + first + u"=true"_s, u"cancelled:"_s + first,
                                       u"cancelled:"_s + first, u"done:"_s + files.at(1).id()}));
        QVERIFY(!_saved.contains(first));
        QVERIFY(sameBytes(files.at(1).id(), paths.at(1)));
        QVERIFY(
            waitUntil([&] { return !QFileInfo::exists(QDir(downloads()).filePath(u"c0.bin"_s)); }));
    }

    // Cancels right after starting, before any event is processed, while the batch already has a
    // session id. Counting the receiver's progress callbacks shows that no body was uploaded. The
    // cancel flag must not be left set for the next batch.
    void cancelBatchDuringAnnouncement() {
        const QStringList paths{makeFile(u"a0.txt"_s, 10), makeFile(u"a1.txt"_s, 20)};
        const auto files = records(paths);
        qint64 uploads = 0;
        _receiver->onTransferProgress = [&](const QString&, qint64, qint64, double) {
            ++uploads;
        };
        auto out = std::make_shared<std::optional<bool>>();
        auto runner = bounded::storeResult(_sender->sendFilesStream(paths, _peer, files), out);
        // No events have run since the call, so the send cannot have finished yet.
        QVERIFY(!out->has_value());
        QVERIFY(_sender->activeSessionId());
        QVERIFY(bounded::finishVoid(_sender->cancelActiveBatch()));
        QVERIFY(waitUntil([&] { return out->has_value(); }));
        QCOMPARE(**out, false);
        QCOMPARE(_events, (QStringList{u"cancelled:"_s + files.at(0).id(),
                                       u"cancelled:"_s + files.at(1).id()}));
        settle(200);
        QCOMPARE(uploads, 0);
        QVERIFY(_saved.isEmpty());
        QVERIFY(!_sender->activeSessionId());
        QVERIFY(!_sender->isBatchCancelled());
    }

    // File 0 completes; then the batch is held inside the 4 MiB file 1 and the receiver's server
    // is stopped. Once resumed, file 1 fails as a lost connection and files 2 and 3 fail as
    // cancelled, each preceded by a detail report. Hidden files are listed too, so any leftover
    // partial file also fails the check.
    void peerLostMidBatch() {
        const QStringList paths{makeFile(u"l0.txt"_s, 100), makeFile(u"l1.bin"_s, 4 * 1024 * 1024),
                                makeFile(u"l2.txt"_s, 10), makeFile(u"l3.txt"_s, 10)};
        const auto files = records(paths);
        pauseBatchInside(files.at(1).id());
        auto out = std::make_shared<std::optional<bool>>();
        auto runner = bounded::storeResult(_sender->sendFilesStream(paths, _peer, files), out);
        QVERIFY(heldInside(files.at(1).id()));
        QVERIFY(waitUntil([&] { return _sender->isBatchPaused(); }));
        QVERIFY(bounded::finishVoid(_receiver->server().stopServer()));
        _sender->setBatchPaused(false);
        QVERIFY(waitUntil([&] { return out->has_value(); }));
        QCOMPARE(**out, false);
        const QString why = u":the connection to 127.0.0.1 was lost"_s;
        QCOMPARE(
            _events,
            (QStringList{u"done:"_s + files.at(0).id(), u"why:"_s + files.at(1).id() + why,
                         u"failed:"_s + files.at(1).id() + u":Connection lost during transfer"_s,
                         u"why:"_s + files.at(2).id() + why,
                         u"failed:"_s + files.at(2).id() +
                             u":Transfer cancelled after connection error"_s,
                         u"why:"_s + files.at(3).id() + why,
                         u"failed:"_s + files.at(3).id() +
                             u":Transfer cancelled after connection error"_s}));
        QVERIFY(sameBytes(files.at(0).id(), paths.at(0)));
        QVERIFY(waitUntil([&] {
            return QDir(downloads()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot) ==
                   QStringList{u"l0.txt"_s};
        }));
    }

    // The same failure test runs for a receiver that no longer listens and for one that refuses
    // the batch.
    void declinedOrUnreachable_data() {
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<QString>("reason"); // %1: the receiver's port
        QTest::newRow("receiver stopped")
            << true << u"127.0.0.1 refused the connection on port %1"_s;
        QTest::newRow("receiver declines") << false << u"the receiver declined the batch"_s;
    }
    void declinedOrUnreachable() {
        QFETCH(bool, stopped);
        QFETCH(QString, reason);
        const QStringList paths{makeFile(u"u0.txt"_s, 10), makeFile(u"u1.txt"_s, 20)};
        const auto files = records(paths);
        if (stopped) {
            QVERIFY(bounded::finishVoid(_receiver->server().stopServer()));
        } else {
            // The inner lambda is called at once to build a task that yields false, so every
            // prepare request is declined.
            _receiver->server().onPrepareRequest = [](const QString&, const NearbyDevice&,
                                                      const QList<FileTransfer>&) {
                return []() -> QCoro::Task<bool> {
                    co_return false;
                }();
            };
        }
        // Captures log output during the send, so that the message checked below can be found.
        LogCapture log;
        QCOMPARE(bounded::finish(_sender->sendFilesStream(paths, _peer, files)),
                 std::optional<bool>(false));
        const QString why = reason.contains(u"%1"_s) ? reason.arg(_peer.port()) : reason;
        QStringList expected;
        for (const FileTransfer& file : files) {
            expected << u"why:"_s + file.id() + u':' + why
                     << u"failed:"_s + file.id() + u":Target device declined or unreachable"_s;
        }
        QCOMPARE(_events, expected);
        QVERIFY(log.contains(u"[NearbyService] Target declined or unreachable"_s));
    }

    // A sender never gives two batches of one run the same session id, even
    // when its clock stands still or steps back.
    // The sender is destroyed while a file's body is on its way: the upload
    // stops, and nothing of the batch runs on (the AddressSanitizer build
    // would report a use of the freed sender).
    void senderDestroyedMidUpload() {
        // Uses a 64 MiB body so that the upload is still running at the fourth paused query.
        bool failedOnReceiver = false;
        _receiver->onTransferFailed = [&](const QString&, const QString&) {
            failedOnReceiver = true;
        };
        const QStringList paths{makeFile(u"big.bin"_s, 64 * 1024 * 1024)};
        const auto files = records(paths);
        auto blocks = std::make_shared<int>(0);
        _sender->_onPausedQuery = [this, blocks](const QString&) {
            if (++*blocks == 4) {
                // Queued, so the sender is destroyed from the event loop after the hook has
                // returned, and not inside the sender's own call.
                QMetaObject::invokeMethod(
                    this, [this] { _sender.reset(); }, Qt::QueuedConnection);
            }
        };
        bool ended = false;
        // The continuation is bound to the sender as its context object; `ended` must stay false,
        // which shows that nothing of the batch ran after the sender was destroyed.
        QCoro::connect(_sender->sendFilesStream(paths, _peer, files), _sender.get(),
                       [&](bool) { ended = true; });
        QVERIFY(waitUntil([&] { return !_sender; }));
        QVERIFY(waitUntil([&] { return failedOnReceiver; }));
        settle(100);
        QVERIFY(!ended);
        QVERIFY(!_saved.contains(files.first().id()));
        // Gives `cleanup()` a sender to stop.
        _sender = std::make_unique<NearbyService>(0);
    }

    // A large upload moves the sender's record in the transfer state at most
    // every 100 ms (what the screens redraw); the last report of the file
    // passes at once. Each block is held back a little so the upload lasts
    // long enough for several reports whatever the speed of the machine.
    void outgoingProgressAtMostEvery100Ms() {
        // The file is only resized, so its bytes are not random; that is enough here because this
        // test checks progress reports, not content.
        const QString path = _src->filePath(u"large.bin"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(kPacedSize));
        file.close();
        // Runs on every paused query and sleeps, which sets the pace of the upload.
        _sender->_onPausedQuery = [](const QString&) {
            QThread::msleep(kPacedBlockDelayMs);
        };

        TransferProvider transfers;
        joinTransferEvents(*_sender, transfers);
        QElapsedTimer clock;
        clock.start();
        // (ms since the start, bytes) of every change of the record while in progress.
        QList<std::pair<double, qint64>> updates;
        // Records only changes made while the record is in progress, with a timestamp taken from
        // the same clock as `elapsedMs`.
        connect(&transfers, &TransferProvider::transferChanged, this, [&](const QString& id) {
            const std::optional<FileTransfer> record = transfers.transfer(id);
            if (record && record->status() == TransferStatus::inProgress) {
                updates.append({clock.nsecsElapsed() / 1e6, record->transferredBytes()});
            }
        });
        QCOMPARE(bounded::finish(transfers.sendFiles(_peer, {path}, *_sender)),
                 std::optional<bool>(true));
        const double elapsedMs = clock.nsecsElapsed() / 1e6;
        QVERIFY(transfers.currentBatchTransfers().at(0).status() == TransferStatus::completed);

        // Reports inside the file: after its start (0 bytes) and before its end.
        QList<double> inside;
        // Drops the start report at 0 bytes and the final report at full size, so that only timed
        // reports from mid-upload are kept.
        for (const auto& [at, bytes] : std::as_const(updates)) {
            if (bytes > 0 && bytes < kPacedSize) {
                inside.append(at);
            }
        }
        qInfo("%lld updates in %.0f ms (%.1f per second), %lld inside the file",
              static_cast<long long>(updates.size()), elapsedMs,
              updates.size() * 1000.0 / elapsedMs, static_cast<long long>(inside.size()));
        // Fewer than three reports from mid-upload would leave too few gaps to check.
        QVERIFY2(inside.size() >= 3, "the upload was too short to show its reports");
        // A report is at most one per 100 ms of the upload (plus its start and end).
        QVERIFY(updates.size() <= elapsedMs / 100.0 + 3);
        for (qsizetype i = 1; i < inside.size(); ++i) {
            // Seen here later than the sender's clock read them, by the pacing
            // sleep in between, whose length varies with the machine's load:
            // the gaps are checked with room for that.
            QVERIFY2(inside.at(i) - inside.at(i - 1) >= 50.0,
                     qPrintable(u"reports %1 ms apart"_s.arg(inside.at(i) - inside.at(i - 1))));
        }
        // The last report, with all the bytes, came through.
        QCOMPARE(updates.last().second, kPacedSize);
    }

    // Replaces the sender's clock with one that returns `clockMs`, read by reference. The steps 0,
    // 0 and -5000 send two batches in the same millisecond and a third 5 s earlier.
    void sessionIdsNeverRepeat() {
        QStringList sessions;
        _receiver->onIncomingBatch = [&](const QString& id, const NearbyDevice&,
                                         const QList<FileTransfer>&) {
            sessions.append(id);
        };
        qint64 clockMs = QDateTime::currentMSecsSinceEpoch();
        _sender->setClock([&] { return QDateTime::fromMSecsSinceEpoch(clockMs); });
        const QList<qint64> steps{0, 0, -5000};
        for (qsizetype i = 0; i < steps.size(); ++i) {
            clockMs += steps.at(i);
            const QStringList paths{makeFile(u"s"_s + QString::number(i) + u".txt"_s, 10)};
            QCOMPARE(bounded::finish(_sender->sendFilesStream(paths, _peer, records(paths))),
                     std::optional<bool>(true));
        }
        QCOMPARE(sessions.size(), 3);
        // `mid(5)` strips "sess_". If the clock starts at T, the batches run at T, T and T-5000,
        // and their ids must be F, F+1 and F+2 for some F ≥ T.
        const qint64 first = sessions.at(0).mid(5).toLongLong();
        QVERIFY(first >= clockMs + 5000);
        QCOMPARE(sessions, (QStringList{u"sess_"_s + QString::number(first),
                                        u"sess_"_s + QString::number(first + 1),
                                        u"sess_"_s + QString::number(first + 2)}));
    }
};

KITEWAVE_TEST_MAIN(TestBatchSending)
#include "test_batch_sending.moc"
