// Unit tests for TransferProvider: the derived values of the current batch, the
// transitions of its operations, the change signal and the batch-completed
// callback, and the actions passed on to the nearby service.

#include "bounded_wait.h"
#include "model_watch.h"
#include "models/device.h"
#include "models/transfer.h"
#include "providers/transfer_events.h"
#include "providers/transfer_provider.h"
#include "services/nearby_service.h"
#include "test_env.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// One record as a table cell.
struct Rec {
    // Identifies the record and also forms its file name, since make appends ".bin" to it.
    QString id;
    // Rows that give only an id therefore describe a pending file that has no size and no
    // progress.
    TransferStatus status = TransferStatus::pending;
    qint64 size = 0;
    // Bytes already moved. This may be larger than size, as in the "clamped" row, so the tests can
    // check how the provider caps its progress.
    qint64 bytes = 0;
    // Speed reported by the record. The provider reads it only from an inProgress record when it
    // builds the batch speed.
    double speed = 0.0;
};

// Only id, size, status, transferred bytes and speed come from the row. Every other constructor
// argument stays fixed or empty, so two records made from equal rows differ in nothing else.
FileTransfer make(const Rec& r) {
    return FileTransfer(r.id, r.id + u".bin"_s, r.size, r.status, false, r.bytes, std::nullopt, {},
                        std::nullopt, std::nullopt, r.speed);
}

// Keeps the order of the rows. handleIncomingBatch takes the batch ids in this order, while
// transfers() lists the same records newest first.
QList<FileTransfer> makeAll(const QList<Rec>& recs) {
    QList<FileTransfer> out;
    for (const Rec& r : recs) {
        out.append(make(r));
    }
    return out;
}

// Shared sender for incoming batches. Its name "Sender Box" is what the log line in
// incomingBatchFirstOfSeveral expects.
const NearbyDevice kSender(u"sender01"_s, u"Sender Box"_s, u"127.0.0.1"_s, 53317);

// Keeps the list's order, so comparing two id lists also checks that the order matches.
QStringList idsOf(const QList<FileTransfer>& records) {
    QStringList ids;
    for (const FileTransfer& r : records) {
        ids.append(r.id());
    }
    return ids;
}

// The record the provider holds for an id (the newest).
FileTransfer recordOf(const TransferProvider& p, const QString& id) {
    // Scans transfers() from the front, so the first match wins.
    for (const FileTransfer& r : p.transfers()) {
        if (r.id() == id) {
            return r;
        }
    }
    // When no record has the id, a placeholder with the id "<missing>" comes back. A wrong id then
    // shows up as a failed comparison of status, bytes or size.
    return make({.id = u"<missing>"_s});
}

// A peer on a port of 127.0.0.1 that nothing listens on: the send fails at once.
NearbyDevice closedPeer() {
    return NearbyDevice(u"peer1234"_s, u"Peer Laptop"_s, u"127.0.0.1"_s, closedLoopbackPort());
}

// The current batch by its definition, from the records and batch ids alone:
// the current transfer when there are no batch ids, else for each id the oldest
// record with it.
QList<FileTransfer> batchByDefinition(const TransferProvider& p) {
    // Without batch ids, the batch is the current transfer alone, or nothing after closeSession
    // has cleared it.
    if (p.batchIds().isEmpty()) {
        return p.currentTransfer() ? QList<FileTransfer>{*p.currentTransfer()}
                                   : QList<FileTransfer>{};
    }
    const QList<FileTransfer> all = p.transfers(); // newest first
    QList<FileTransfer> batch;
    for (const QString& id : p.batchIds()) {
        // Walks from the end of the newest-first list, so the first hit is the oldest record with
        // the id. The break takes one record per batch id, so an id that appears twice in the
        // batch ids yields that same oldest record twice.
        for (qsizetype i = all.size() - 1; i >= 0; --i) {
            if (all.at(i).id() == id) {
                batch.append(all.at(i));
                break;
            }
        }
    }
    return batch;
}

// Applies one step of a script: "batch a:10 b:20" (an incoming batch of
// pending files of those sizes), "progress a 5", "done a", "fail a",
// "cancel a", "pause a", "resume a", "pauseAll", "cancelAll", "close", "show",
// "hide".
void apply(TransferProvider& p, const QString& step) {
    // The first word names the step. value(1) gives an empty id for steps without one, such as
    // "pauseAll" or "close".
    const QStringList words = step.split(u' ');
    const QString& op = words.at(0);
    const QString id = words.value(1);
    if (op == u"batch") {
        QList<FileTransfer> files;
        // Each word after "batch" is "id:size". For example "b:20" becomes a pending record b of
        // 20 bytes with nothing moved.
        for (const QString& file : words.mid(1)) {
            const QStringList parts = file.split(u':');
            files.append(make({.id = parts.at(0), .size = parts.at(1).toLongLong()}));
        }
        p.handleIncomingBatch(kSender, files);
    } else if (op == u"progress") {
        // The total passed is 0, so the record keeps its size. The speed is 1.5 plus the bytes,
        // for example 6.5 for "progress a 5", so each tick reports a distinct speed that is never
        // zero.
        p.updateTransferProgress(id, words.at(2).toLongLong(), 0, 1.5 + words.at(2).toDouble());
    } else if (op == u"done") {
        // The saved path is "/dl/" followed by the id, for example "/dl/a".
        p.markTransferCompleted(id, u"/dl/"_s + id);
    } else if (op == u"fail") {
        p.markTransferFailed(id, u"lost"_s);
    } else if (op == u"cancel") {
        p.markTransferCancelled(id);
    } else if (op == u"pause" || op == u"resume") {
        p.setTransferPaused(id, op == u"pause");
    } else if (op == u"pauseAll") {
        p.togglePauseAll();
    } else if (op == u"cancelAll") {
        // cancelAll is passed to bounded::finishVoid before apply returns, so the recount after
        // this step reads the figures that follow it.
        bounded::finishVoid(p.cancelAll());
    } else if (op == u"close") {
        p.closeSession();
    } else if (op == u"show" || op == u"hide") {
        p.setTransferScreenVisible(op == u"show");
    } else {
        // QFAIL records the failure and returns from apply. An unknown step name in a script is
        // reported together with its text.
        QFAIL(qPrintable(u"unknown step "_s + step));
    }
}

} // namespace

// QTest data columns and QFETCH need these types registered as metatypes. Rec is used as a column
// in setPaused_data, and TransferStatus in progress_data and setPaused_data.
Q_DECLARE_METATYPE(Rec)
Q_DECLARE_METATYPE(TransferStatus)

class TestTransferProvider : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object. twoFiles writes into it, and the sendFiles tests read
    // sizes and names from these files.
    QTemporaryDir _files;

    // Two small files on disk (3 and 5 bytes).
    QStringList twoFiles(const QString& prefix) {
        QStringList paths;
        // The bodies are 3 and 5 bytes long, which are the sizes sendFilesRecordsAndActions
        // expects for the two records.
        const QList<QByteArray> bodies{"abc", "hello"};
        for (qsizetype i = 0; i < bodies.size(); ++i) {
            // The prefix keeps each call's files apart. For example "out" gives out0.txt and
            // out1.txt, and the "j" and "k" calls in sendFilesJoinsOrReplaces do not overwrite
            // each other.
            const QString path = _files.filePath(prefix + QString::number(i) + u".txt"_s);
            QFile file(path);
            if (file.open(QIODevice::WriteOnly)) {
                file.write(bodies.at(i));
            }
            paths.append(path);
        }
        return paths;
    }

private Q_SLOTS:
    // Each row is one batch loaded through handleIncomingBatch, together with every figure the
    // provider derives from it.
    void derivedValues_data() {
        QTest::addColumn<QList<Rec>>("recs");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("moved");
        QTest::addColumn<double>("progress");
        QTest::addColumn<int>("completed");
        QTest::addColumn<int>("failed");
        QTest::addColumn<int>("cancelled");
        QTest::addColumn<double>("speed");
        QTest::addColumn<QString>("activeFile");
        using S = TransferStatus;
        // With no records nothing is active or complete, the progress is 0 and there is no active
        // file.
        QTest::newRow("empty") << QList<Rec>{} << false << false << false << 0LL << 0LL << 0.0 << 0
                               << 0 << 0 << 0.0 << QString();
        // Progress is moved over total, 40/100 = 0.4. The speed is the running record's 5.
        QTest::newRow("one running")
            << QList<Rec>{{u"a"_s, S::inProgress, 100, 40, 5}} << true << false << false << 100LL
            << 40LL << 0.4 << 0 << 0 << 0 << 5.0 << u"a"_s;
        // Total is 100+200+300 = 600 and moved is 100+50+0 = 150, so the progress is 150/600 =
        // 0.25. b is the active file because inProgress comes first, and the speed is b's 7.
        QTest::newRow("mixed") << QList<Rec>{{u"a"_s, S::completed, 100, 100},
                                             {u"b"_s, S::inProgress, 200, 50, 7},
                                             {u"c"_s, S::pending, 300, 0}}
                               << true << false << false << 600LL << 150LL << 0.25 << 1 << 0 << 0
                               << 7.0 << u"b"_s;
        // Every record that is not final is paused, so the batch counts as paused. The speed is 0
        // because nothing is inProgress. Progress is 60/150 = 0.4.
        QTest::newRow("all active paused")
            << QList<Rec>{{u"a"_s, S::completed, 50, 50}, {u"b"_s, S::paused, 100, 10}} << true
            << false << true << 150LL << 60LL << 0.4 << 1 << 0 << 0 << 0.0 << u"b"_s;
        // A paused record outranks a pending one for the active file, even when the pending record
        // comes first. The batch is not paused because the pending record is not. Progress is 5/20
        // = 0.25.
        QTest::newRow("paused before pending")
            << QList<Rec>{{u"a"_s, S::pending, 10, 0}, {u"b"_s, S::paused, 10, 5}} << true << false
            << false << 20LL << 5LL << 0.25 << 0 << 0 << 0 << 0.0 << u"b"_s;
        // A failed record still adds its 2 moved bytes, giving 2/20 = 0.1. The pending record
        // keeps the batch active.
        QTest::newRow("pending after final")
            << QList<Rec>{{u"a"_s, S::failed, 10, 2}, {u"b"_s, S::pending, 10, 0}} << true << false
            << false << 20LL << 2LL << 0.1 << 0 << 1 << 0 << 0.0 << u"b"_s;
        // failedBatchCount is 2 because it counts the failed record and the cancelled one. Moved
        // is 100+20+30 = 150, so the progress is 0.5. With nothing active, the active file is the
        // last record, c.
        QTest::newRow("complete with losses")
            << QList<Rec>{{u"a"_s, S::completed, 100, 100},
                          {u"b"_s, S::cancelled, 100, 20},
                          {u"c"_s, S::failed, 100, 30}}
            << false << true << false << 300LL << 150LL << 0.5 << 1 << 2 << 1 << 0.0 << u"c"_s;
        // With a total of 0, a complete batch reports progress 1.0, and the active file falls back
        // to the last record, b.
        QTest::newRow("0-byte complete")
            << QList<Rec>{{u"a"_s, S::completed, 0, 0}, {u"b"_s, S::completed, 0, 0}} << false
            << true << false << 0LL << 0LL << 1.0 << 2 << 0 << 0 << 0.0 << u"b"_s;
        // With a total of 0, a batch still active reports progress 0.0, not 1.0.
        QTest::newRow("0-byte pending")
            << QList<Rec>{{u"a"_s, S::pending, 0, 0}} << true << false << false << 0LL << 0LL << 0.0
            << 0 << 0 << 0 << 0.0 << u"a"_s;
        // A completed record counts its full size as moved, 100, whatever its own bytes say (10
        // here).
        QTest::newRow("completed counts its size")
            << QList<Rec>{{u"a"_s, S::completed, 100, 10}} << false << true << false << 100LL
            << 100LL << 1.0 << 1 << 0 << 0 << 0.0 << u"a"_s;
        // Moved stays the raw 150 over a total of 100, while the progress is capped at 1.0.
        QTest::newRow("clamped") << QList<Rec>{{u"a"_s, S::inProgress, 100, 150, 2}} << true
                                 << false << false << 100LL << 150LL << 1.0 << 0 << 0 << 0 << 2.0
                                 << u"a"_s;
    }
    // The screen is not visible, so the batch replaces the empty one and its ids are the rows' ids
    // in order.
    void derivedValues() {
        QFETCH(QList<Rec>, recs);
        TransferProvider p;
        p.handleIncomingBatch(kSender, makeAll(recs));
        QFETCH(bool, active);
        QFETCH(bool, complete);
        QFETCH(bool, paused);
        QFETCH(qint64, total);
        QFETCH(qint64, moved);
        QFETCH(double, progress);
        QFETCH(int, completed);
        QFETCH(int, failed);
        QFETCH(int, cancelled);
        QFETCH(double, speed);
        QFETCH(QString, activeFile);
        QCOMPARE(p.hasActiveBatch(), active);
        QCOMPARE(p.isBatchComplete(), complete);
        QCOMPARE(p.isBatchPaused(), paused);
        QCOMPARE(p.totalBatchBytes(), total);
        QCOMPARE(p.transferredBatchBytes(), moved);
        QCOMPARE(p.batchProgress(), progress);
        QCOMPARE(p.completedBatchCount(), completed);
        QCOMPARE(p.failedBatchCount(), failed);
        QCOMPARE(p.cancelledBatchCount(), cancelled);
        QCOMPARE(p.currentBatchSpeed(), speed);
        const std::optional<FileTransfer> file = p.currentActiveFile();
        QCOMPARE(file ? file->id() : QString(), activeFile);
        // The same values through the properties the screens read.
        QCOMPARE(p.property("batchProgress").toDouble(), progress);
        QCOMPARE(p.property("isBatchComplete").toBool(), complete);
        // The batch model is exposed as a QAbstractListModel pointer and holds one row per batch
        // record.
        const auto* rows = p.property("batchModel").value<QAbstractListModel*>();
        QVERIFY(rows);
        QCOMPARE(rows->rowCount(), recs.size());
        // currentActiveFile is read as a map. With no active file the map is empty and the id
        // reads as an empty string, which matches the "empty" row.
        QCOMPARE(p.property("currentActiveFile").toMap().value(u"id"_s).toString(), activeFile);
    }

    // Covers the three ways the batch is built: from batch ids in order, from the current transfer
    // alone, and from repeated ids, which resolve to the oldest record.
    void currentBatchTransfers() {
        TransferProvider p;
        QVERIFY(p.currentBatchTransfers().isEmpty());
        QVERIFY(!p.currentActiveFile());

        // Batch ids in order.
        p.handleIncomingBatch(kSender, makeAll({{.id = u"a"_s}, {.id = u"b"_s}}));
        QCOMPARE(idsOf(p.currentBatchTransfers()), (QStringList{u"a"_s, u"b"_s}));
        // The same two records come newest first in transfers(), while the batch follows the ids'
        // order.
        QCOMPARE(idsOf(p.transfers()), (QStringList{u"b"_s, u"a"_s}));

        // No batch ids: the current transfer alone.
        p.closeSession();
        // After closeSession there are neither batch ids nor a current transfer, so the batch is
        // empty although the records remain.
        QVERIFY(p.currentBatchTransfers().isEmpty());
        // A progress report on b makes b the current transfer again, and with no batch ids that
        // makes b the whole batch.
        p.updateTransferProgress(u"b"_s, 0, 0, 0);
        QCOMPARE(idsOf(p.currentBatchTransfers()), QStringList{u"b"_s});

        // A joined batch reusing an id: the oldest record is the one taken.
        TransferProvider d;
        // With the screen visible, the second incoming batch joins the first instead of replacing
        // it, so "x" ends up twice in the batch ids.
        d.setTransferScreenVisible(true);
        d.handleIncomingBatch(kSender, makeAll({{.id = u"x"_s, .size = 1}}));
        d.handleIncomingBatch(kSender, makeAll({{.id = u"x"_s, .size = 2}}));
        QCOMPARE(d.batchIds(), (QStringList{u"x"_s, u"x"_s}));
        const QList<FileTransfer> batch = d.currentBatchTransfers();
        QCOMPARE(batch.size(), 2);
        // Both entries are the oldest "x" record, of size 1, because each batch id resolves to the
        // oldest record that has it.
        QCOMPARE(batch.at(0).fileSize(), 1);
        QCOMPARE(batch.at(1).fileSize(), 1);
        // Operations find the newest record.
        d.markTransferCompleted(u"x"_s, u"/tmp/x"_s);
        QCOMPARE(toString(d.transfers().at(0).status()), toString(TransferStatus::completed));
        QCOMPARE(toString(d.transfers().at(1).status()), toString(TransferStatus::pending));
    }

    // Incoming batches join whenever the screen is visible, even when the first batch has already
    // finished. Only a hidden screen makes the new batch replace the old one.
    void incomingBatch_data() {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("firstFinished");
        QTest::addColumn<QStringList>("batch");
        QTest::newRow("screen open: joins") << true << false << QStringList{u"a"_s, u"b"_s};
        QTest::newRow("screen open, finished batch: joins")
            << true << true << QStringList{u"a"_s, u"b"_s};
        QTest::newRow("screen closed: replaces") << false << false << QStringList{u"b"_s};
    }
    void incomingBatch() {
        QFETCH(bool, visible);
        QFETCH(bool, firstFinished);
        QFETCH(QStringList, batch);
        TransferProvider p;
        QStringList events;
        connect(&p, &TransferProvider::changed, &p, [&] { events.append(u"changed"_s); });
        connect(&p, &TransferProvider::transferStarted, &p, [&] { events.append(u"started"_s); });
        LogCapture log;
        p.setTransferScreenVisible(visible);
        // Setting the visibility can emit signals of its own. Those are dropped so only the
        // batch's events are compared.
        events.clear();

        // An empty batch is ignored completely: no signals, no records.
        p.handleIncomingBatch(kSender, {});
        QVERIFY(events.isEmpty());
        QVERIFY(p.transfers().isEmpty());

        // A single incoming transfer starts the first batch, which the batch from another peer
        // then joins or replaces.
        p.handleIncomingTransfer(kSender, make({.id = u"a"_s, .size = 10}));
        if (firstFinished) {
            p.markTransferCompleted(u"a"_s, u"/d/a"_s);
        }
        events.clear();
        const NearbyDevice other(u"other"_s, u"Other Phone"_s, u"127.0.0.1"_s, 1);
        p.handleIncomingBatch(other, makeAll({{.id = u"b"_s, .size = 5}}));
        // The change signal comes before transferStarted.
        QCOMPARE(events, (QStringList{u"changed"_s, u"started"_s}));
        QCOMPARE(p.batchIds(), batch);
        QVERIFY(p.isIncomingBatch());
        // The peer name follows the newest sender, even when the batch joins one started by
        // another device.
        QCOMPARE(p.peerName(), u"Other Phone"_s);
        QCOMPARE(p.currentTransfer()->id(), u"b"_s);
        QVERIFY(p.currentTransfer()->isIncoming());
        // Both records are kept either way. Only the batch ids tell joining from replacing.
        QCOMPARE(p.transfers().size(), 2);
        QVERIFY(log.contains(
            u"[TransferProvider] Handling incoming batch (1 files) from Other Phone"_s));
    }

    // The current transfer is the first file in batch order, and the log line reports the file
    // count.
    void incomingBatchFirstOfSeveral() {
        TransferProvider p;
        LogCapture log;
        p.handleIncomingBatch(kSender, makeAll({{.id = u"a"_s}, {.id = u"b"_s}, {.id = u"c"_s}}));
        QCOMPARE(p.currentTransfer()->id(), u"a"_s);
        QVERIFY(log.contains(
            u"[TransferProvider] Handling incoming batch (3 files) from Sender Box"_s));
    }

    // Record "a" always starts with 5 of 100 bytes, in the status named before. The other columns
    // are its status, bytes, size and speed after one report of 40 bytes with the given total.
    void progress_data() {
        QTest::addColumn<TransferStatus>("before");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<TransferStatus>("after");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<double>("speed");
        using S = TransferStatus;
        // A pending record becomes inProgress, and a total of 200 replaces its size of 100.
        QTest::newRow("pending") << S::pending << 200LL << S::inProgress << 40LL << 200LL << 9.0;
        // A total below 1 leaves the size at 100.
        QTest::newRow("total below 1 keeps size")
            << S::inProgress << 0LL << S::inProgress << 40LL << 100LL << 9.0;
        // The bytes advance but the record stays paused, and its speed stays 0 instead of taking
        // the reported 9.
        QTest::newRow("paused advances, stays paused")
            << S::paused << 100LL << S::paused << 40LL << 100LL << 0.0;
        // Failed is the one final status that a progress report brings back to inProgress.
        QTest::newRow("failed becomes active")
            << S::failed << 100LL << S::inProgress << 40LL << 100LL << 9.0;
        // Cancelled and completed records ignore the report: the bytes stay 5 and no signal is
        // emitted.
        QTest::newRow("cancelled ignored")
            << S::cancelled << 100LL << S::cancelled << 5LL << 100LL << 0.0;
        QTest::newRow("completed ignored")
            << S::completed << 100LL << S::completed << 5LL << 100LL << 0.0;
    }
    void progress() {
        QFETCH(TransferStatus, before);
        QFETCH(qint64, total);
        QFETCH(TransferStatus, after);
        QFETCH(qint64, bytes);
        QFETCH(qint64, size);
        QFETCH(double, speed);
        TransferProvider p;
        // The two records give transfers() the order b, a. That order is used below to check that
        // the record is replaced where it stands.
        p.handleIncomingBatch(kSender, makeAll({{u"a"_s, before, 100, 5}, {.id = u"b"_s}}));
        QSignalSpy spy(&p, &TransferProvider::changed);
        // A report for an unknown id changes nothing and emits no signal.
        p.updateTransferProgress(u"missing"_s, 1, 1, 1);
        p.updateTransferProgress(u"a"_s, 40, total, 9.0);
        // Mirrors progress_data: final statuses other than failed ignore the report.
        const bool ignored = isFinal(before) && before != TransferStatus::failed;
        QCOMPARE(spy.count(), ignored ? 0 : 1);
        const FileTransfer a = recordOf(p, u"a"_s);
        QCOMPARE(toString(a.status()), toString(after));
        QCOMPARE(a.transferredBytes(), bytes);
        QCOMPARE(a.fileSize(), size);
        QCOMPARE(a.speed(), speed);
        // "a" stays at index 1, behind the newer "b", so the update replaces the record in place
        // instead of moving it to the front.
        QCOMPARE(p.transfers().at(1).id(), u"a"_s); // replaced in place
        if (!ignored) {
            // When the report is taken, the current transfer carries the 40 reported bytes.
            QCOMPARE(p.currentTransfer()->transferredBytes(), 40);
        }
    }

    void completion() {
        TransferProvider p;
        int done = 0;
        connect(&p, &TransferProvider::batchCompleted, &p, [&] { ++done; });
        // Three files, so the batch ends only after the third one ends.
        p.handleIncomingBatch(kSender, makeAll({{u"a"_s, TransferStatus::inProgress, 10, 3},
                                                {u"b"_s, TransferStatus::pending, 20, 0},
                                                {u"c"_s, TransferStatus::pending, 30, 0}}));
        QSignalSpy spy(&p, &TransferProvider::changed);
        // An unknown id emits no change signal.
        p.markTransferCompleted(u"missing"_s, std::nullopt);
        QCOMPARE(spy.count(), 0);

        p.markTransferCompleted(u"a"_s, u"/dl/a.bin"_s);
        const FileTransfer a = recordOf(p, u"a"_s);
        QCOMPARE(toString(a.status()), toString(TransferStatus::completed));
        // Completion sets the bytes to the full size of 10, whatever was moved before (3).
        QCOMPARE(a.transferredBytes(), 10);
        QCOMPARE(a.savedPath(), u"/dl/a.bin"_s);
        // For an incoming record the completion path goes into savedPath, and filePath stays
        // empty.
        QCOMPARE(a.filePath(), std::nullopt);
        // When the current file completes, the current transfer moves on to the next active file
        // in batch order, b.
        QCOMPARE(p.currentTransfer()->id(), u"b"_s); // next active
        QCOMPARE(done, 0);

        p.markTransferCancelled(u"b"_s);
        // Cancelling stores the message "Cancelled".
        QCOMPARE(recordOf(p, u"b"_s).errorMessage(), u"Cancelled"_s);
        p.markTransferCancelled(u"b"_s);         // ignored
        p.markTransferFailed(u"b"_s, u"late"_s); // ignored
        QCOMPARE(toString(recordOf(p, u"b"_s).status()), toString(TransferStatus::cancelled));
        // Two signals: completing a and cancelling b. The repeated cancel and the late failure
        // emit nothing.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(done, 0);

        p.markTransferCompleted(u"c"_s, u"/dl/c.bin"_s);
        // c was the last active file, so completing it ends the batch: batchCompleted fires once,
        // along with a third change signal.
        QCOMPARE(done, 1);
        QCOMPARE(spy.count(), 3);
        QVERIFY(p.isBatchComplete());
        QCOMPARE(p.currentTransfer()->id(), u"c"_s); // no active left: the record itself
        // A cancelled record can still be completed.
        p.markTransferCompleted(u"b"_s, std::nullopt);
        QCOMPARE(toString(recordOf(p, u"b"_s).status()), toString(TransferStatus::completed));
        // a, b and c are all completed now, so the count is 3.
        QCOMPARE(p.completedBatchCount(), 3);
    }

    // The batch is complete in all three cases, but batchCompleted fires only when the last active
    // file ends cancelled or completed, not when it fails.
    void batchEndingState_data() {
        QTest::addColumn<QString>("last");
        QTest::addColumn<int>("fired");
        QTest::newRow("failed") << u"failed"_s << 0;
        QTest::newRow("cancelled") << u"cancelled"_s << 1;
        QTest::newRow("completed") << u"completed"_s << 1;
    }
    void batchEndingState() {
        QFETCH(QString, last);
        QFETCH(int, fired);
        TransferProvider p;
        int done = 0;
        connect(&p, &TransferProvider::batchCompleted, &p, [&] { ++done; });
        // a is already completed, so b is the last active file and its ending decides the outcome.
        p.handleIncomingBatch(kSender, makeAll({{u"a"_s, TransferStatus::completed, 1, 1},
                                                {u"b"_s, TransferStatus::inProgress, 9, 1, 4}}));
        if (last == u"failed"_s) {
            p.markTransferFailed(u"b"_s, u"Connection lost during transfer"_s);
            QCOMPARE(recordOf(p, u"b"_s).errorMessage(), u"Connection lost during transfer"_s);
            // Failing also clears b's speed of 4 to 0.
            QCOMPARE(recordOf(p, u"b"_s).speed(), 0.0);
        } else if (last == u"cancelled"_s) {
            p.markTransferCancelled(u"b"_s);
        } else {
            p.markTransferCompleted(u"b"_s, std::nullopt);
        }
        // A failed file counts as final, so the batch is complete even in the case where no
        // callback fired.
        QVERIFY(p.isBatchComplete());
        QCOMPARE(done, fired);
    }

    // A failure that ends the batch does not fire batchCompleted. Cancelling the failed file
    // afterwards replaces it with cancelled and fires it once.
    void failedCanBeCancelled() {
        TransferProvider p;
        int done = 0;
        connect(&p, &TransferProvider::batchCompleted, &p, [&] { ++done; });
        p.handleIncomingBatch(kSender, makeAll({{u"a"_s, TransferStatus::inProgress, 5, 1}}));
        p.markTransferFailed(u"a"_s, u"boom"_s);
        QCOMPARE(done, 0);
        p.markTransferCancelled(u"a"_s);
        QCOMPARE(toString(recordOf(p, u"a"_s).status()), toString(TransferStatus::cancelled));
        QCOMPARE(recordOf(p, u"a"_s).errorMessage(), u"Cancelled"_s);
        QCOMPARE(done, 1);
    }

    // Each row pauses or resumes "a" from a given state. The last two columns are its speed
    // afterwards and how many change signals that emitted.
    void setPaused_data() {
        QTest::addColumn<Rec>("rec");
        QTest::addColumn<bool>("pause");
        QTest::addColumn<TransferStatus>("after");
        QTest::addColumn<double>("speed");
        QTest::addColumn<int>("signals");
        using S = TransferStatus;
        // Pausing a running file sets it paused and clears its speed of 6.
        QTest::newRow("pause running")
            << Rec{u"a"_s, S::inProgress, 10, 4, 6} << true << S::paused << 0.0 << 1;
        // Pausing a paused file whose speed is already 0 changes nothing and emits no signal.
        QTest::newRow("pause paused, speed 0")
            << Rec{u"a"_s, S::paused, 10, 4, 0} << true << S::paused << 0.0 << 0;
        // A paused file that still shows a speed of 3 gets it cleared, and that counts as a
        // change.
        QTest::newRow("pause paused, speed left")
            << Rec{u"a"_s, S::paused, 10, 4, 3} << true << S::paused << 0.0 << 1;
        // Resuming with bytes already moved (4) gives inProgress.
        QTest::newRow("resume with bytes")
            << Rec{u"a"_s, S::paused, 10, 4, 0} << false << S::inProgress << 0.0 << 1;
        // Resuming with no bytes moved gives pending.
        QTest::newRow("resume without bytes")
            << Rec{u"a"_s, S::paused, 10, 0, 0} << false << S::pending << 0.0 << 1;
        // Resuming a file that is not paused leaves it untouched, including its speed of 6.
        QTest::newRow("resume running: nothing")
            << Rec{u"a"_s, S::inProgress, 10, 4, 6} << false << S::inProgress << 6.0 << 0;
        QTest::newRow("resume pending: nothing")
            << Rec{u"a"_s, S::pending, 10, 0, 0} << false << S::pending << 0.0 << 0;
        // Final records are not paused or resumed.
        QTest::newRow("final: nothing")
            << Rec{u"a"_s, S::completed, 10, 10, 0} << true << S::completed << 0.0 << 0;
    }
    void setPaused() {
        QFETCH(Rec, rec);
        QFETCH(bool, pause);
        QFETCH(TransferStatus, after);
        QFETCH(double, speed);
        QFETCH(int, signals);
        TransferProvider p;
        // a is listed first and z second.
        p.handleIncomingBatch(kSender, {make(rec), make({.id = u"z"_s})});
        // Closing the session and then reporting progress on z leaves the batch as z alone, with a
        // outside the batch but still among the records.
        p.closeSession();
        p.updateTransferProgress(u"z"_s, 0, 0, 0); // the current transfer is another file
        QSignalSpy spy(&p, &TransferProvider::changed);
        // An unknown id emits nothing, so the spy counts only the change to a.
        p.setTransferPaused(u"missing"_s, pause);
        p.setTransferPaused(u"a"_s, pause);
        QCOMPARE(spy.count(), signals);
        QCOMPARE(toString(recordOf(p, u"a"_s).status()), toString(after));
        QCOMPARE(recordOf(p, u"a"_s).speed(), speed);
        if (signals > 0) {
            // Not the current file: the current one becomes currentActiveFile (z only).
            QCOMPARE(p.currentTransfer()->id(), u"z"_s);
        }
    }

    // Pausing the current file keeps it current, in its paused state. Pausing another file
    // recomputes the current transfer from the active files.
    void pauseKeepsCurrentOfSameId() {
        TransferProvider p;
        p.handleIncomingBatch(kSender, makeAll({{u"a"_s, TransferStatus::inProgress, 10, 2, 5},
                                                {u"b"_s, TransferStatus::inProgress, 10, 2, 5}}));
        // This report makes b the current transfer.
        p.updateTransferProgress(u"b"_s, 3, 10, 5);
        p.setTransferPaused(u"b"_s, true);
        QCOMPARE(p.currentTransfer()->id(), u"b"_s);
        QCOMPARE(toString(p.currentTransfer()->status()), toString(TransferStatus::paused));
        // a is not current. After it pauses nothing is inProgress, so the current transfer becomes
        // the first paused file in batch order, a.
        p.setTransferPaused(u"a"_s, true);
        QCOMPARE(p.currentTransfer()->id(), u"a"_s); // currentActiveFile: first paused
    }

    // While any active file is not paused, the toggle pauses every active file. Once all of them
    // are paused, it resumes them.
    void togglePauseAll() {
        TransferProvider p;
        // a is paused with no bytes, b is running with 4 bytes at speed 8, and c is completed and
        // so not active.
        p.handleIncomingBatch(kSender, makeAll({{u"a"_s, TransferStatus::paused, 10, 0},
                                                {u"b"_s, TransferStatus::inProgress, 10, 4, 8},
                                                {u"c"_s, TransferStatus::completed, 10, 10}}));
        QSignalSpy spy(&p, &TransferProvider::changed);
        // b is not paused, so this toggle pauses every active file and emits one change signal for
        // the whole batch.
        p.togglePauseAll();
        QCOMPARE(spy.count(), 1);
        QVERIFY(p.isBatchPaused());
        QCOMPARE(recordOf(p, u"b"_s).speed(), 0.0);
        QCOMPARE(toString(recordOf(p, u"c"_s).status()), toString(TransferStatus::completed));
        // With nothing inProgress, the current transfer is the first paused file, a.
        QCOMPARE(p.currentTransfer()->id(), u"a"_s);
        // Every active file is paused now, so this toggle resumes them: a has no bytes and becomes
        // pending, b has 4 and becomes inProgress.
        p.togglePauseAll();
        QCOMPARE(spy.count(), 2);
        QCOMPARE(toString(recordOf(p, u"a"_s).status()), toString(TransferStatus::pending));
        QCOMPARE(toString(recordOf(p, u"b"_s).status()), toString(TransferStatus::inProgress));
        // b is inProgress, so it outranks a as the current transfer.
        QCOMPARE(p.currentTransfer()->id(), u"b"_s);

        // Nothing active: nothing replaced, no signal.
        TransferProvider done;
        // The only record is failed, so there is no active file to toggle.
        done.handleIncomingBatch(kSender, makeAll({{u"a"_s, TransferStatus::failed, 1, 0}}));
        QSignalSpy doneSpy(&done, &TransferProvider::changed);
        done.togglePauseAll();
        QCOMPARE(doneSpy.count(), 0);

        // Without batch ids every record is concerned.
        p.closeSession();
        p.togglePauseAll();
        // Both records were resumed by the second toggle, so this third one pauses them again.
        QCOMPARE(toString(recordOf(p, u"a"_s).status()), toString(TransferStatus::paused));
        QCOMPARE(toString(recordOf(p, u"b"_s).status()), toString(TransferStatus::paused));
    }

    // No nearby service is stored after handleIncomingBatch, so cancelAll only changes the local
    // records.
    void cancelAllWithoutService() {
        TransferProvider p;
        int done = 0;
        connect(&p, &TransferProvider::batchCompleted, &p, [&] { ++done; });
        p.handleIncomingBatch(kSender, makeAll({{u"a"_s, TransferStatus::completed, 1, 1},
                                                {u"b"_s, TransferStatus::paused, 5, 1},
                                                {u"c"_s, TransferStatus::pending, 5, 0}}));
        QSignalSpy spy(&p, &TransferProvider::changed);
        // Every active file is cancelled in one pass, with one change signal and one
        // batchCompleted.
        QVERIFY(bounded::finishVoid(p.cancelAll()));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(done, 1);
        // b (paused) and c (pending) are cancelled. The completed a is left alone.
        QCOMPARE(p.cancelledBatchCount(), 2);
        QCOMPARE(recordOf(p, u"c"_s).errorMessage(), u"Cancelled"_s);
        QCOMPARE(toString(recordOf(p, u"a"_s).status()), toString(TransferStatus::completed));
        // Nothing is active now, so the current transfer falls back to the last batch record, c.
        QCOMPARE(p.currentTransfer()->id(), u"c"_s);
        // A second cancelAll finds nothing active: no signal and no second callback.
        QVERIFY(bounded::finishVoid(p.cancelAll()));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(done, 1);
    }

    // closeSession clears the batch ids, current transfer, peer and service, but keeps the records
    // and the batch direction.
    void closeSession() {
        TransferProvider p;
        p.handleIncomingBatch(kSender, makeAll({{.id = u"a"_s}}));
        QSignalSpy spy(&p, &TransferProvider::changed);
        p.closeSession();
        QCOMPARE(spy.count(), 1);
        QVERIFY(p.batchIds().isEmpty());
        QVERIFY(!p.currentTransfer());
        QVERIFY(!p.peerName());
        QVERIFY(!p.nearbyService());
        QCOMPARE(p.transfers().size(), 1);
        QVERIFY(p.isIncomingBatch());
        QVERIFY(!p.hasActiveBatch());
    }

    // The figures kept up to date step by step equal a recount of the batch
    // after every step of each script.
    void figuresFollowEveryStep_data() {
        QTest::addColumn<QStringList>("steps");
        // Goes through progress, completion, pause, progress while paused, resume, failure,
        // progress after the failure, cancel, and completion of a failed and of a cancelled file.
        QTest::newRow("one batch, every transition") << QStringList{u"batch a:10 b:20 c:30"_s,
                                                                    u"progress a 5"_s,
                                                                    u"done a"_s,
                                                                    u"progress b 7"_s,
                                                                    u"pause b"_s,
                                                                    u"progress b 9"_s,
                                                                    u"resume b"_s,
                                                                    u"fail b"_s,
                                                                    u"progress b 12"_s,
                                                                    u"cancel c"_s,
                                                                    u"done b"_s,
                                                                    u"done c"_s};
        // "show" makes the second batch join, so the batch ids are x, y, x, z. Each "x" resolves
        // to the oldest x record, while operations change the newest.
        QTest::newRow("joined batch reusing an id")
            << QStringList{u"show"_s,     u"batch x:1 y:2"_s, u"batch x:3 z:4"_s, u"progress x 2"_s,
                           u"done x"_s,   u"progress y 1"_s,  u"pauseAll"_s,      u"pauseAll"_s,
                           u"cancel z"_s, u"cancelAll"_s,     u"done y"_s};
        // The screen is hidden, so "batch b:6 c:7" replaces [a]. The later "progress a 3" then
        // touches a record outside the batch.
        QTest::newRow("replaced batch, earlier records kept")
            << QStringList{u"batch a:5"_s,    u"done a"_s,    u"batch b:6 c:7"_s, u"progress a 3"_s,
                           u"progress b 2"_s, u"pauseAll"_s,  u"resume c"_s,      u"pauseAll"_s,
                           u"pauseAll"_s,     u"cancelAll"_s, u"done b"_s};
        // The second batch replaces the first and reuses "a". Its batch id resolves to the older,
        // completed a:5 record, while "progress a 3" and "fail a" change the newer one. After
        // "close", the batch is the current transfer alone.
        QTest::newRow("new batch reusing an id of an earlier one") << QStringList{
            u"batch a:5"_s, u"done a"_s,   u"batch a:9 b:1"_s, u"progress a 3"_s, u"fail a"_s,
            u"done b"_s,    u"cancel a"_s, u"close"_s,         u"progress a 4"_s};
        // Right after "close" there are no batch ids, so every later step works on the current
        // transfer as a one-file batch.
        QTest::newRow("no batch ids")
            << QStringList{u"batch a:5 b:5"_s, u"close"_s,        u"progress b 2"_s,
                           u"pause b"_s,       u"progress b 3"_s, u"done b"_s,
                           u"progress a 1"_s,  u"pauseAll"_s,     u"cancelAll"_s};
    }
    // After every step, each figure the provider keeps is compared with a recount taken from
    // batchByDefinition.
    void figuresFollowEveryStep() {
        QFETCH(QStringList, steps);
        TransferProvider p;
        for (const QString& step : std::as_const(steps)) {
            apply(p, step);
            const QList<FileTransfer> batch = batchByDefinition(p);
            // Counts the batch records that satisfy a predicate.
            const auto count = [&](auto test) {
                return static_cast<int>(std::count_if(batch.cbegin(), batch.cend(), test));
            };
            // Builds a predicate that matches one status.
            const auto is = [](TransferStatus status) {
                return [status](const FileTransfer& r) {
                    return r.status() == status;
                };
            };
            const int active = count([](const FileTransfer& r) { return !isFinal(r.status()); });
            qint64 total = 0;
            qint64 moved = 0;
            // A completed record adds its full size as moved. Any other record adds the bytes it
            // reports.
            for (const FileTransfer& r : batch) {
                total += r.fileSize();
                moved +=
                    r.status() == TransferStatus::completed ? r.fileSize() : r.transferredBytes();
            }
            std::optional<FileTransfer> activeFile;
            // Checks the statuses in rank order, inProgress then paused then pending. The first
            // status present gives its first record in batch order.
            for (TransferStatus wanted :
                 {TransferStatus::inProgress, TransferStatus::paused, TransferStatus::pending}) {
                const auto it = std::find_if(batch.cbegin(), batch.cend(), is(wanted));
                if (!activeFile && it != batch.cend()) {
                    activeFile = *it;
                }
            }
            // When nothing is active, the last batch record stands in, as the "complete with
            // losses" row expects.
            if (!activeFile && !batch.isEmpty()) {
                activeFile = batch.last();
            }
            // Only the first inProgress record supplies the batch speed. Otherwise the speed is 0.
            const auto running =
                std::find_if(batch.cbegin(), batch.cend(), is(TransferStatus::inProgress));

            // Names the step in a failure message. whereText keeps the bytes alive for the
            // QVERIFY2 calls below.
            const QByteArray whereText = "after \"" + step.toUtf8() + '"';
            const char* where = whereText.constData();
            QVERIFY2(idsOf(p.currentBatchTransfers()) == idsOf(batch), where);
            QVERIFY2(p.batchCount() == batch.size(), where);
            QVERIFY2(p.totalBatchBytes() == total, where);
            QVERIFY2(p.transferredBatchBytes() == moved, where);
            QVERIFY2(p.hasActiveBatch() == (active > 0), where);
            // An empty batch is never complete, even though it has no active files.
            QVERIFY2(p.isBatchComplete() == (!batch.isEmpty() && active == 0), where);
            QVERIFY2(p.isBatchPaused() ==
                         (active > 0 && count(is(TransferStatus::paused)) == active),
                     where);
            QVERIFY2(p.completedBatchCount() == count(is(TransferStatus::completed)), where);
            QVERIFY2(p.cancelledBatchCount() == count(is(TransferStatus::cancelled)), where);
            // The failed count includes cancelled records.
            QVERIFY2(p.failedBatchCount() ==
                         count(is(TransferStatus::failed)) + count(is(TransferStatus::cancelled)),
                     where);
            for (TransferStatus status :
                 {TransferStatus::pending, TransferStatus::inProgress, TransferStatus::paused,
                  TransferStatus::completed, TransferStatus::failed, TransferStatus::cancelled}) {
                QVERIFY2(p.batchStatusCount(status) == count(is(status)), where);
            }
            QVERIFY2(p.currentBatchSpeed() == (running != batch.cend() ? running->speed() : 0.0),
                     where);
            const std::optional<FileTransfer> file = p.currentActiveFile();
            QVERIFY2((file ? file->id() : QString()) == (activeFile ? activeFile->id() : QString()),
                     where);
            // Also checks the status, so the active file must be the current version of its
            // record, not just one with the same id.
            QVERIFY2(!file || file->status() == activeFile->status(), where);
        }
    }

    // Every added or replaced record is named, before the change signal.
    void transferChangedNamesTheRecord() {
        TransferProvider p;
        QStringList events;
        connect(&p, &TransferProvider::transferChanged, &p,
                [&](const QString& id) { events.append(id); });
        connect(&p, &TransferProvider::changed, &p, [&] { events.append(u"*"_s); });
        p.handleIncomingBatch(kSender, makeAll({{.id = u"a"_s, .size = 4}, {.id = u"b"_s}}));
        // One transferChanged per added record, in batch order, and then a single change signal.
        QCOMPARE(events, (QStringList{u"a"_s, u"b"_s, u"*"_s}));
        events.clear();
        p.updateTransferProgress(u"a"_s, 2, 4, 1.0);
        p.markTransferCompleted(u"a"_s, std::nullopt);
        p.markTransferCompleted(u"missing"_s, std::nullopt);
        // The unknown id emits neither signal.
        QCOMPARE(events, (QStringList{u"a"_s, u"*"_s, u"a"_s, u"*"_s}));
        events.clear();
        p.togglePauseAll(); // only b is active
        QCOMPARE(events, (QStringList{u"b"_s, u"*"_s}));
        // transfer(id) returns an optional record: b here, nothing for an unknown id.
        QCOMPARE(toString(p.transfer(u"b"_s)->status()), toString(TransferStatus::paused));
        QVERIFY(!p.transfer(u"missing"_s));
    }

    // Each group of properties is told only when one of its values changed: a
    // progress tick moves the figures and the current file, never the peer,
    // the counts or the screen flag.
    void groupSignalsFollowTheirOwnValues() {
        TransferProvider p;
        QStringList told;
        // Records a name each time the given group signal fires, in emission order.
        const auto listen = [&](auto signal, const QString& name) {
            connect(&p, signal, &p, [&told, name] { told.append(name); });
        };
        listen(&TransferProvider::batchProgressChanged, u"progress"_s);
        listen(&TransferProvider::batchStatusChanged, u"status"_s);
        listen(&TransferProvider::batchPeerChanged, u"peer"_s);
        listen(&TransferProvider::transferScreenVisibleChanged, u"screen"_s);
        listen(&TransferProvider::currentActiveFileChanged, u"current"_s);
        // Each step is paired with the group signals it must emit, in order.
        const QList<std::pair<std::function<void()>, QStringList>> steps{
            {[&] {
                 p.handleIncomingBatch(
                     kSender, makeAll({{.id = u"a"_s, .size = 100}, {.id = u"b"_s, .size = 50}}));
             },
             {u"progress"_s, u"status"_s, u"peer"_s, u"current"_s}},
            // pending becomes inProgress: a count moves too
            {[&] { p.updateTransferProgress(u"a"_s, 10, 100, 5.0); },
             {u"progress"_s, u"status"_s, u"current"_s}},
            {[&] { p.updateTransferProgress(u"a"_s, 20, 100, 5.0); },
             {u"progress"_s, u"current"_s}},
            {[&] { p.setTransferScreenVisible(true); }, {u"screen"_s}},
            {[&] { p.setTransferScreenVisible(true); }, {}},
            // the speed drops to 0
            {[&] { p.setTransferPaused(u"a"_s, true); },
             {u"progress"_s, u"status"_s, u"current"_s}},
            // b, pending, is the current file from now on; no byte moved
            {[&] { p.markTransferCancelled(u"a"_s); }, {u"status"_s, u"current"_s}},
            {[&] { p.updateTransferProgress(u"missing"_s, 1, 1, 1.0); }, {}},
        };
        for (qsizetype i = 0; i < steps.size(); ++i) {
            // Cleared before each step, so every step is judged on its own signals.
            told.clear();
            steps[i].first();
            QVERIFY2(told == steps[i].second,
                     qPrintable(u"step "_s + QString::number(i) + u": "_s + told.join(u' ')));
        }
    }

    // The batch model follows the batch row by row: files arriving are inserted,
    // a progress report changes the roles that differ on its row alone, a new
    // batch resets the rows and closing the session removes them.
    void batchModelFollowsTheBatch() {
        TransferProvider p;
        QAbstractListModel* model = p.batchModel();
        ModelWatch watch(model);
        // Spies that ModelWatch keeps on the model's insert, remove, data-change and reset
        // signals.
        const QSignalSpy& inserted = watch.inserted;
        const QSignalSpy& removed = watch.removed;
        const QSignalSpy& changedRows = watch.changedRows;
        const QSignalSpy& reset = watch.reset;
        using M = TransferListModel;
        const auto rows = &ModelWatch::rows;
        // The roles are sorted so the check does not depend on the order the model lists them in.
        // The expected lists are therefore written in the roles' numeric order.
        const auto changedRoles = [&](qsizetype at) {
            const QModelIndex from = changedRows.at(at).at(0).value<QModelIndex>();
            const QModelIndex to = changedRows.at(at).at(1).value<QModelIndex>();
            QList<int> roles = changedRows.at(at).at(2).value<QList<int>>();
            std::sort(roles.begin(), roles.end());
            return std::tuple(from.row(), to.row(), roles);
        };
        const auto cell = [&](int row, int role) {
            return model->data(model->index(row), role);
        };

        // Two files go into the empty model with one insert covering rows 0 to 1, without a reset.
        p.handleIncomingBatch(kSender,
                              makeAll({{.id = u"a"_s, .size = 100}, {.id = u"b"_s, .size = 100}}));
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(rows(inserted, 0), std::pair(0, 1));
        QCOMPARE(reset.count(), 0);
        QCOMPARE(cell(1, M::IdRole).toString(), u"b"_s);
        QCOMPARE(cell(1, M::StatusRole).toString(), u"pending"_s);
        QCOMPARE(cell(1, M::IsIncomingRole).toBool(), true);

        // The first tick turns b from pending to inProgress and raises its speed from 0, so the
        // status and both speed roles change with the bytes and progress.
        p.updateTransferProgress(u"b"_s, 10, 100, 4096.0);
        QCOMPARE(changedRows.count(), 1);
        QCOMPARE(changedRoles(0),
                 std::tuple(1, 1,
                            QList<int>{M::TransferredBytesRole, M::ProgressRole, M::SpeedRole,
                                       M::FormattedSpeedRole, M::StatusRole}));
        // The same speed and status again, so only the bytes and progress roles change.
        p.updateTransferProgress(u"b"_s, 20, 100, 4096.0);
        QCOMPARE(changedRows.count(), 2);
        QCOMPARE(changedRoles(1),
                 std::tuple(1, 1, QList<int>{M::TransferredBytesRole, M::ProgressRole}));
        // 20 of 100 bytes gives a progress of 0.2.
        QCOMPARE(cell(1, M::ProgressRole).toDouble(), 0.2);
        QCOMPARE(cell(1, M::StatusRole).toString(), u"inProgress"_s);

        // Failing a, at row 0, changes only its status and error message roles.
        p.markTransferFailed(u"a"_s, u"disk full"_s);
        QCOMPARE(changedRows.count(), 3);
        QCOMPARE(changedRoles(2), std::tuple(0, 0, QList<int>{M::StatusRole, M::ErrorMessageRole}));
        QCOMPARE(cell(0, M::ErrorMessageRole).toString(), u"disk full"_s);

        // Joining the batch shown on the transfer screen: appended.
        p.setTransferScreenVisible(true);
        p.handleIncomingBatch(kSender, makeAll({{.id = u"c"_s, .size = 5}}));
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(rows(inserted, 1), std::pair(2, 2));
        QCOMPARE(model->rowCount(), 3);

        // A new batch replaces the rows.
        p.setTransferScreenVisible(false);
        // The screen is hidden, so this batch replaces the rows with one reset instead of inserts.
        p.handleIncomingBatch(kSender, makeAll({{.id = u"d"_s, .size = 5}}));
        QCOMPARE(reset.count(), 1);
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(cell(0, M::IdRole).toString(), u"d"_s);

        // Closing the session removes the single row d.
        p.closeSession();
        QCOMPARE(removed.count(), 1);
        QCOMPARE(rows(removed, 0), std::pair(0, 0));
        QCOMPARE(model->rowCount(), 0);

        // Without batch ids the current transfer is the batch's one row.
        p.updateTransferProgress(u"b"_s, 30, 100, 4096.0);
        QCOMPARE(inserted.count(), 3);
        QCOMPARE(rows(inserted, 2), std::pair(0, 0));
        QCOMPARE(cell(0, M::TransferredBytesRole).toLongLong(), 30);
        const qsizetype changesBefore = changedRows.count();
        // Later ticks on that row change only the bytes and progress roles, and no further reset
        // follows.
        p.updateTransferProgress(u"b"_s, 40, 100, 4096.0);
        QCOMPARE(changedRows.count(), changesBefore + 1);
        QCOMPARE(changedRoles(changesBefore),
                 std::tuple(0, 0, QList<int>{M::TransferredBytesRole, M::ProgressRole}));
        QCOMPARE(reset.count(), 1);
    }

    // The nearby service's transfer events, once joined, reach the transfer state.
    void nearbyEventsReachTheState() {
        NearbyService nearby(0);
        TransferProvider p;
        // Connects the service's transfer events to the provider. The calls below then stand for
        // events arriving from the network.
        joinTransferEvents(nearby, p);
        QSignalSpy started(&p, &TransferProvider::transferStarted);
        QSignalSpy completed(&p, &TransferProvider::batchCompleted);
        const auto status = [&](const QString& id) {
            return toString(p.transfer(id)->status());
        };

        // Three incoming files from one peer become the batch, and transferStarted fires once.
        nearby.onIncomingBatch(u"sess_1"_s, kSender,
                               makeAll({{.id = u"a"_s, .size = 10},
                                        {.id = u"b"_s, .size = 10},
                                        {.id = u"c"_s, .size = 10}}));
        QCOMPARE(idsOf(p.currentBatchTransfers()), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
        QCOMPARE(p.peerNameText(), kSender.name());
        QCOMPARE(started.count(), 1);
        nearby.onTransferProgress(u"a"_s, 4, 10, 2.0);
        QCOMPARE(p.transfer(u"a"_s)->transferredBytes(), 4);
        QCOMPARE(status(u"a"_s), toString(TransferStatus::inProgress));
        nearby.onTransferPaused(u"a"_s, true);
        QCOMPARE(status(u"a"_s), toString(TransferStatus::paused));
        nearby.onTransferCompleted(u"a"_s, u"/downloads/a.bin"_s);
        QCOMPARE(p.transfer(u"a"_s)->savedPath(), std::optional(u"/downloads/a.bin"_s));
        nearby.onTransferFailed(u"b"_s, u"disk full"_s);
        QCOMPARE(p.transfer(u"b"_s)->errorMessage(), std::optional(u"disk full"_s));
        QCOMPARE(completed.count(), 0);
        // a is completed and b is failed, so cancelling c ends the batch with a cancellation and
        // batchCompleted fires.
        nearby.onTransferCancelled(u"c"_s);
        QCOMPARE(status(u"c"_s), toString(TransferStatus::cancelled));
        QCOMPARE(completed.count(), 1);
        // The screen was never shown, so a single incoming file replaces the batch and
        // transferStarted fires again.
        nearby.onIncomingTransfer(kSender, make({.id = u"d"_s, .size = 1}));
        QCOMPARE(idsOf(p.currentBatchTransfers()), QStringList{u"d"_s});
        QCOMPARE(started.count(), 2);
    }

    // With no paths the result is false, and nothing is recorded or signalled. The service is not
    // stored either.
    void sendFilesEmpty() {
        TransferProvider p;
        NearbyService service(0);
        QSignalSpy spy(&p, &TransferProvider::changed);
        QCOMPARE(bounded::finish(p.sendFiles(closedPeer(), {}, service)), false);
        QCOMPARE(spy.count(), 0);
        QVERIFY(p.transfers().isEmpty());
        QVERIFY(!p.nearbyService());
    }

    // The service's callbacks are not routed here, so the records stay as made.
    void sendFilesRecordsAndActions() {
        TransferProvider p;
        NearbyService service(0);
        // A fixed clock, so the record ids and createdAt can be predicted.
        const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
        p.setClock([&] { return t0; });
        QSignalSpy spy(&p, &TransferProvider::changed);
        const QStringList paths = twoFiles(u"out"_s);

        auto task = p.sendFiles(closedPeer(), paths, service);
        QCOMPARE(spy.count(), 1);
        // Each id is the clock's milliseconds, an underscore and the file's index in the paths,
        // for example 1700000000000_0 for the first file.
        const QString a = u"1700000000000_0"_s;
        const QString b = u"1700000000000_1"_s;
        QCOMPARE(p.batchIds(), (QStringList{a, b}));
        QCOMPARE(idsOf(p.transfers()), (QStringList{b, a}));
        // The first file is current and starts inProgress. The others wait as pending.
        QCOMPARE(p.currentTransfer()->id(), a);
        QCOMPARE(p.peerName(), u"Peer Laptop"_s);
        QVERIFY(!p.isIncomingBatch());
        QCOMPARE(p.nearbyService(), &service);
        const FileTransfer first = recordOf(p, a);
        const FileTransfer second = recordOf(p, b);
        QCOMPARE(toString(first.status()), toString(TransferStatus::inProgress));
        QCOMPARE(toString(second.status()), toString(TransferStatus::pending));
        // The file name is taken from the path, here out0.txt.
        QCOMPARE(first.fileName(), u"out0.txt"_s);
        QCOMPARE(first.fileSize(), 3);
        QCOMPARE(second.fileSize(), 5);
        QCOMPARE(first.filePath(), paths.at(0));
        QCOMPARE(first.transferredBytes(), 0);
        QVERIFY(!first.isIncoming());
        QCOMPARE(first.createdAt(), t0);
        QCOMPARE(bounded::finish(std::move(task)), false); // nothing listens on the port

        // Pause and cancel reach the service.
        p.togglePauseFile(b);
        QCOMPARE(toString(recordOf(p, b).status()), toString(TransferStatus::paused));
        QVERIFY(service.pausedFileIds().contains(b));
        // Toggling again resumes it. With no bytes moved it returns to pending, and the service
        // drops its id.
        p.togglePauseFile(b);
        QCOMPARE(toString(recordOf(p, b).status()), toString(TransferStatus::pending));
        QVERIFY(!service.pausedFileIds().contains(b));

        // For an outgoing batch the toggle reaches the service's batch pause as well.
        p.togglePauseAll();
        QVERIFY(service.isBatchPaused());
        p.togglePauseAll();
        QVERIFY(!service.isBatchPaused());

        QStringList serviceCancelled;
        service.onTransferCancelled = [&](const QString& id) {
            serviceCancelled.append(id);
        };
        // cancelFile cancels the record locally, adds the id to the service's cancelled set, and
        // reaches the hook set on the service.
        QVERIFY(bounded::finishVoid(p.cancelFile(b)));
        QCOMPARE(toString(recordOf(p, b).status()), toString(TransferStatus::cancelled));
        QCOMPARE(serviceCancelled, QStringList{b});
        QVERIFY(service.cancelledFileIds().contains(b));

        // Outgoing completion keeps the file path it has.
        p.markTransferCompleted(a, u"/elsewhere"_s);
        QCOMPARE(recordOf(p, a).filePath(), paths.at(0));
        QCOMPARE(recordOf(p, a).savedPath(), std::nullopt);

        // Already complete: nothing changes, but the service is still asked.
        int done = 0;
        connect(&p, &TransferProvider::batchCompleted, &p, [&] { ++done; });
        spy.clear();
        // b is cancelled and a completed, so nothing is active: no change signal and no
        // batchCompleted. The service still has its batch marked cancelled.
        QVERIFY(bounded::finishVoid(p.cancelAll()));
        QCOMPARE(spy.count(), 0);
        QCOMPARE(done, 0);
        QVERIFY(service.isBatchCancelled());
    }

    // Files sent while the screen is visible and the batch is still active join it. Otherwise they
    // start a new batch.
    void sendFilesJoinsOrReplaces_data() {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("firstActive");
        QTest::addColumn<int>("batchSize");
        QTest::newRow("screen open, active: joins") << true << true << 4;
        QTest::newRow("screen open, finished: new batch") << true << false << 2;
        QTest::newRow("screen closed: new batch") << false << true << 2;
    }
    void sendFilesJoinsOrReplaces() {
        QFETCH(bool, visible);
        QFETCH(bool, firstActive);
        QFETCH(int, batchSize);
        TransferProvider p;
        NearbyService service(0);
        // The clock returns 1000 and then 1001, so the second sendFiles names its files 1001_0 and
        // 1001_1.
        qint64 now = 1'000;
        p.setClock([&] { return QDateTime::fromMSecsSinceEpoch(now++); });
        p.setTransferScreenVisible(visible);
        QCOMPARE(bounded::finish(p.sendFiles(closedPeer(), twoFiles(u"j"_s), service)), false);
        // Cancelling everything ends the first batch, so the second send finds it finished.
        if (!firstActive) {
            QVERIFY(bounded::finishVoid(p.cancelAll()));
        }
        QCOMPARE(bounded::finish(p.sendFiles(closedPeer(), twoFiles(u"k"_s), service)), false);
        // Joining gives 2+2 = 4 batch ids. A new batch keeps only the second pair.
        QCOMPARE(p.batchIds().size(), batchSize);
        QCOMPARE(p.batchIds().last(), u"1001_1"_s);
        // All four records are kept either way.
        QCOMPARE(p.transfers().size(), 4);
        // In both cases the current transfer becomes the first file of the newest send.
        QCOMPARE(p.currentTransfer()->id(), u"1001_0"_s);
    }

    // An incoming batch replaces an active outgoing one even while the screen is visible.
    void incomingReplacesOutgoing() {
        TransferProvider p;
        NearbyService service(0);
        p.setTransferScreenVisible(true);
        QCOMPARE(bounded::finish(p.sendFiles(closedPeer(), twoFiles(u"o"_s), service)), false);
        QVERIFY(p.hasActiveBatch());
        p.handleIncomingBatch(kSender, makeAll({{.id = u"in"_s}}));
        QCOMPARE(p.batchIds(), QStringList{u"in"_s});
        QVERIFY(p.isIncomingBatch());
        QCOMPARE(p.peerName(), u"Sender Box"_s);
        // The service of the outgoing batch is kept until the session closes.
        QCOMPARE(p.nearbyService(), &service);
    }
};

KITEWAVE_TEST_MAIN(TestTransferProvider)
#include "test_transfer_provider.moc"
