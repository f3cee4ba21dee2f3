// Our client uploading into our server: pausing, resuming and cancelling an
// upload as the batch logic does, seen from both ends.
#include "models/device.h"
#include "models/transfer.h"
#include "services/http/http_cancel_handle.h"
#include "services/http_transfer_client.h"
#include "services/http_transfer_server.h"

#include "bounded_wait.h"
#include "test_env.h"

#include <QCoroSignal>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The pause and cancel state of a batch, with the wait that completes at its
// next change.
class BatchControl : public QObject {
    Q_OBJECT

public:
    bool paused = false;
    bool cancelled = false;
    int blocksAsked = 0;
    // Pauses by itself at this question (0: never). The upload asks before
    // every block (and with each progress report), so this holds it part-way
    // however fast the link is.
    int pauseAtBlock = 0;

    bool isPaused() {
        if (++blocksAsked == pauseAtBlock) {
            paused = true;
        }
        return paused;
    }

    void set(bool pause, bool cancel) {
        paused = pause;
        cancelled = cancel;
        Q_EMIT changed();
    }
    HttpTransferClient::StateChangeWait waiter() {
        return [this]() -> QCoro::Task<> {
            co_await qCoro(this, &BatchControl::changed);
        };
    }

Q_SIGNALS:
    void changed();
};

class TestTransferRoundtrip : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _tmp;
    QString _source;
    QByteArray _sourceHash;
    std::unique_ptr<HttpTransferServer> _server;
    NearbyDevice _peer{u"peer0001"_s, u"Receiver"_s, u"127.0.0.1"_s, 0};
    const NearbyDevice _self{u"self0001"_s, u"Sender"_s, u"127.0.0.1"_s, 0};
    qint64 _serverBytes = 0;
    QStringList _events;

    static constexpr qint64 kSize = 24 * 1024 * 1024;

    QString downloads() const { return QDir::home().filePath(u"Downloads/Kitewave"_s); }

    // Announces one file and returns its record.
    FileTransfer announce(const QString& sessionId) {
        const FileTransfer file(sessionId + u"_0", u"movie.bin"_s, kSize, TransferStatus::pending,
                                false, 0, std::nullopt, {}, std::nullopt, _source);
        HttpTransferClient client;
        const auto accepted =
            bounded::finish(client.prepareTransfer({file}, _self, sessionId, _peer));
        if (!accepted || !accepted->ok) {
            qWarning("announcement was not accepted");
        }
        return file;
    }

    // Files of uploads in progress or left behind: open in the download folder
    // (they have no name there until placed), hidden there, or anywhere in
    // the temporary folder.
    QStringList leftoverTempFiles() const {
        QDir().mkpath(downloads());
        const QByteArray folder =
            QFile::encodeName(QFileInfo(downloads()).canonicalFilePath()) + '/';
        QStringList found;
        for (const QFileInfo& fd :
             QDir(u"/proc/self/fd"_s)
                 .entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            const QString target = fd.symLinkTarget();
            if (QFile::encodeName(target).startsWith(folder)) {
                found.append(target);
            }
        }
        found += QDir(downloads()).entryList({u".kitewave-part-*"_s}, QDir::Files | QDir::Hidden);
        found +=
            QDir(QDir::tempPath())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        return found;
    }

private Q_SLOTS:
    void initTestCase() {
        // A temporary folder of this test's own, where no upload may leave anything.
        qputenv("TMPDIR", QFile::encodeName(_tmp.filePath(u"tmp"_s)));
        QVERIFY(QDir().mkpath(_tmp.filePath(u"tmp"_s)));
        _source = _tmp.filePath(u"source.bin"_s);
        QFile file(_source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qint64 written = 0; written < kSize; written += block.size()) {
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()),
                                                  block.size() / 4);
            QCOMPARE(file.write(block), block.size());
        }
        file.close();
        QFile again(_source);
        QVERIFY(again.open(QIODevice::ReadOnly));
        _sourceHash = QCryptographicHash::hash(again.readAll(), QCryptographicHash::Sha256);

        _server = std::make_unique<HttpTransferServer>(0);
        _server->onUploadProgress = [this](const QString&, const QString&, qint64 received, qint64,
                                           double) {
            _serverBytes = received;
        };
        _server->onUploadComplete = [this](const QString&, const QString&, const QString&) {
            _events.append(u"complete"_s);
        };
        _server->onUploadError = [this](const QString&, const QString&, const QString&) {
            _events.append(u"error"_s);
        };
        _server->onUploadCancelled = [this](const QString&, const QString&) {
            _events.append(u"cancelled"_s);
        };
        const auto port = QCoro::waitFor(_server->startServer(_peer));
        QVERIFY(port.has_value());
        _peer = _peer.copyWith({.port = *port});
    }

    void init() {
        _serverBytes = 0;
        _events.clear();
        QDir(downloads()).removeRecursively();
    }

    // Paused before its first block: nothing reaches the server and the speed
    // shown is 0; once resumed (and paused again halfway) the file arrives whole.
    void pauseAndResume() {
        const FileTransfer file = announce(u"sess_1"_s);
        BatchControl control;
        control.paused = true;
        control.pauseAtBlock = 20; // about 5 MiB in, after the first resume
        QList<std::pair<qint64, double>> reports;
        HttpTransferClient client;
        auto upload = client.uploadFile(
            std::make_shared<HttpCancelHandle>(), _source, file, [&] { return control.cancelled; },
            [&] { return control.isPaused(); },
            [&](qint64 sent, qint64, double speed) {
                reports.append({sent, speed});
            },
            u"sess_1"_s, _peer, control.waiter());
        auto result = std::make_shared<std::optional<HttpTransferClient::Outcome>>();
        auto runner = bounded::storeResult(std::move(upload), result);

        QTest::qWait(400);
        QCOMPARE(_serverBytes, 0);
        for (const auto& [sent, speed] : std::as_const(reports)) {
            QCOMPARE(speed, 0.0);
        }

        control.set(false, false);
        QTRY_VERIFY_WITH_TIMEOUT(control.paused, 10'000); // held again part-way
        QTest::qWait(300);
        const qint64 held = _serverBytes;
        QTest::qWait(300);
        QCOMPARE(_serverBytes, held);
        QVERIFY(held < kSize);

        control.set(false, false);
        QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), 15'000);
        QCOMPARE((*result)->ok, true);
        QCOMPARE(_events, QStringList{u"complete"_s});
        QFile placed(QDir(downloads()).filePath(u"movie.bin"_s));
        QVERIFY(placed.open(QIODevice::ReadOnly));
        QCOMPARE(QCryptographicHash::hash(placed.readAll(), QCryptographicHash::Sha256),
                 _sourceHash);
        placed.close();
        QVERIFY(leftoverTempFiles().isEmpty());
    }

    // Cancelled while paused, the way the batch logic cancels: the peer is told,
    // the local state flips and the request is aborted. Nothing is kept on the
    // receiving side and no error is reported on either.
    void cancelWhilePaused() {
        const FileTransfer file = announce(u"sess_2"_s);
        BatchControl control;
        control.pauseAtBlock = 8;
        auto handle = std::make_shared<HttpCancelHandle>();
        LogCapture log;
        HttpTransferClient client;
        auto upload = client.uploadFile(
            handle, _source, file, [&] { return control.cancelled; },
            [&] { return control.isPaused(); }, [](qint64, qint64, double) {}, u"sess_2"_s, _peer,
            control.waiter());
        auto result = std::make_shared<std::optional<HttpTransferClient::Outcome>>();
        auto runner = bounded::storeResult(std::move(upload), result);
        QTRY_VERIFY_WITH_TIMEOUT(control.paused, 10'000);
        QTRY_COMPARE_WITH_TIMEOUT(leftoverTempFiles().size(), 1, 5'000); // the partial upload
        QTest::qWait(200);

        QVERIFY(bounded::finishVoid(client.cancelTransfer(u"sess_2"_s, _peer, file.id())));
        control.set(true, true);
        handle->cancel();
        QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), 5'000);
        QCOMPARE((*result)->ok, false);
        QCOMPARE((*result)->reason, QString()); // a cancellation is no failure
        QTRY_COMPARE_WITH_TIMEOUT(_events, QStringList{u"cancelled"_s}, 5'000);
        QTest::qWait(200); // an error report would come within this
        QCOMPARE(_events, QStringList{u"cancelled"_s});
        QVERIFY(!log.contains(u"uploadFile error"_s));
        QVERIFY(leftoverTempFiles().isEmpty());
        QVERIFY(!QFileInfo::exists(QDir(downloads()).filePath(u"movie.bin"_s)));
    }

    // The announcement and the uploads of a batch share one kept-alive
    // connection; a cancelled upload drops it and the next file opens a new one.
    void oneConnectionCarriesTheBatch() {
        const QString session = u"sess_3"_s;
        QList<FileTransfer> files;
        for (int i = 0; i < 3; ++i) {
            files.append(FileTransfer(session + u'_' + QString::number(i),
                                      u"part"_s + QString::number(i) + u".bin"_s, kSize,
                                      TransferStatus::pending, false));
        }
        const auto connection = std::make_shared<HttpConnection>();
        HttpTransferClient client;
        const auto accepted =
            bounded::finish(client.prepareTransfer(files, _self, session, _peer, connection));
        QVERIFY(accepted && accepted->ok);
        QVERIFY(connection->isOpenTo(_peer.ip(), quint16(_peer.port())));

        const auto upload = [&](const FileTransfer& file, BatchControl& control,
                                std::shared_ptr<HttpCancelHandle> handle) {
            return client.uploadFile(
                std::move(handle), _source, file, [&control] { return control.cancelled; },
                [&control] { return control.isPaused(); }, [](qint64, qint64, double) {}, session,
                _peer, control.waiter(), connection);
        };
        BatchControl first;
        const auto sent = bounded::finish(upload(files.at(0), first, nullptr));
        QVERIFY(sent && sent->ok);
        QCOMPARE(connection->reuseCount(), 1);
        QVERIFY(connection->isOpenTo(_peer.ip(), quint16(_peer.port())));

        // Cancelled part-way, as the batch logic cancels.
        BatchControl second;
        second.pauseAtBlock = 8;
        auto handle = std::make_shared<HttpCancelHandle>();
        auto result = std::make_shared<std::optional<HttpTransferClient::Outcome>>();
        auto runner = bounded::storeResult(upload(files.at(1), second, handle), result);
        QTRY_VERIFY_WITH_TIMEOUT(second.paused, 10'000);
        QCOMPARE(connection->reuseCount(), 2);
        second.set(true, true);
        handle->cancel();
        QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), 5'000);
        QCOMPARE((*result)->ok, false);
        QVERIFY(!connection->isOpenTo(_peer.ip(), quint16(_peer.port())));

        BatchControl third;
        const auto last = bounded::finish(upload(files.at(2), third, nullptr));
        QVERIFY(last && last->ok);
        QCOMPARE(connection->reuseCount(), 2); // a new connection, kept afterwards
        QVERIFY(connection->isOpenTo(_peer.ip(), quint16(_peer.port())));
        QCOMPARE(_events.count(u"complete"_s), 2);
        for (const QString& name : {u"part0.bin"_s, u"part2.bin"_s}) {
            QFile placed(QDir(downloads()).filePath(name));
            QVERIFY(placed.open(QIODevice::ReadOnly));
            QCOMPARE(QCryptographicHash::hash(placed.readAll(), QCryptographicHash::Sha256),
                     _sourceHash);
        }
        QVERIFY(!QFileInfo::exists(QDir(downloads()).filePath(u"part1.bin"_s)));
    }
};

KITEWAVE_TEST_MAIN(TestTransferRoundtrip)
#include "test_transfer_roundtrip.moc"
