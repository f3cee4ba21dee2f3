// ReceivedFilesModel, the list of the received files screen: the download
// folder's files (folders left out) listed off the event loop, narrowed by a
// search, with totals over all of them, and deletion, on real files in a
// private test home.

#include "providers/qml/qml_received_files_model.h"
#include "services/file_handler.h"

#include "model_watch.h"
#include "qml_task.h"
#include "test_env.h"

#include <QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Truncate and then resize give a file of exactly size bytes whatever was there before; if open()
// fails, the function returns false without resizing.
bool writeSized(const QString& path, qint64 size) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.resize(size);
}

// The first entry (access time) is UTIME_OMIT, so only the modification time changes. For example,
// 1500 ms gives {1, 500'000'000}.
bool setModified(const QString& path, const QDateTime& when) {
    const qint64 ms = when.toMSecsSinceEpoch();
    const timespec times[2] = {{0, UTIME_OMIT}, {ms / 1000, (ms % 1000) * 1'000'000}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// Reads NameRole row by row, which gives the names in display order after sorting and search.
QStringList shownNames(const QmlReceivedFilesModel& model) {
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row) {
        names.append(model.data(model.index(row), QmlReceivedFilesModel::NameRole).toString());
    }
    return names;
}

// Keeps every thread of the global pool busy while alive, so that work handed
// to workers meanwhile waits.
class WorkersHeld {
public:
    // Starts one blocking task per pool thread and waits until all of them are running, so the
    // constructor returns only once no worker is free. The destructor releases every task at once.
    WorkersHeld() {
        QThreadPool* pool = QThreadPool::globalInstance();
        _count = pool->maxThreadCount();
        for (int i = 0; i < _count; ++i) {
            pool->start([this] {
                _started.release();
                _free.acquire();
            });
        }
        _started.acquire(_count);
    }
    ~WorkersHeld() { _free.release(_count); }
    WorkersHeld(const WorkersHeld&) = delete;
    WorkersHeld& operator=(const WorkersHeld&) = delete;

private:
    int _count = 0;
    QSemaphore _started;
    QSemaphore _free;
};

// U+2066 (left-to-right isolate) and U+2069 (pop directional isolate) are expected around every
// formatted size.
const QString kIsolateStart = QString(QChar(0x2066));
const QString kIsolateEnd = QString(QChar(0x2069));

} // namespace

class TestReceivedFilesModel : public QObject {
    Q_OBJECT

private:
    QString _folder;
    // Taken once per test object, so all the modification times staged in one test share the same
    // base.
    const QDateTime _now = QDateTime::currentDateTime();

    QString pathOf(const QString& name) const { return QDir(_folder).filePath(name); }

    // A file of `size` bytes modified `minutesAgo` minutes ago.
    void file(const QString& name, qint64 size, int minutesAgo) {
        QVERIFY(writeSized(pathOf(name), size));
        QVERIFY(setModified(pathOf(name), _now.addSecs(-60 * minutesAgo)));
    }

    // The usual folder: three files, a folder with a file inside and a hidden
    // archive.
    void stageMixed() {
        file(u"annual-report.pdf"_s, 2048, 30);
        file(u"beach.png"_s, 500, 10);
        file(u"notes"_s, 100, 20);
        QVERIFY(QDir(_folder).mkpath(u"Photos"_s));
        QVERIFY(writeSized(pathOf(u"Photos/inside.jpg"_s), 7000));
        QVERIFY(writeSized(pathOf(u".cache.zip"_s), 9000));
    }

    // Lists and waits for the result (which may be in when reload() returns).
    static void listed(QmlReceivedFilesModel& model) {
        model.reload();
        QTRY_VERIFY_WITH_TIMEOUT(!model.loading(), 10'000);
    }

private Q_SLOTS:
    void init() {
        // waitFor runs the coroutine to completion. The folder is then wiped and recreated so each
        // test starts empty.
        _folder = QCoro::waitFor(FileHandler::getDownloadsDirectory());
        QVERIFY(QDir(_folder).removeRecursively());
        QVERIFY(QDir().mkpath(_folder));
    }

    void cleanup() { QVERIFY(QDir(_folder).removeRecursively()); }

    void listsFilesNewestFirstWithTotals() {
        stageMixed();
        QmlReceivedFilesModel model;
        ModelWatch watch(&model);
        // Constructing the model lists nothing: count stays 0 until reload().
        QCOMPARE(model.loading(), false);
        QCOMPARE(model.count(), 0);
        listed(model);
        QCOMPARE(shownNames(model),
                 (QStringList{u"beach.png"_s, u"notes"_s, u"annual-report.pdf"_s}));
        QCOMPARE(model.count(), 3);
        QCOMPARE(model.totalCount(), 3);
        QCOMPARE(model.totalSize(), 2048 + 500 + 100);
        // 2648 / 1024 = 2.59, shown with one decimal as 2.6 KB.
        QCOMPARE(model.formattedTotalSize(), kIsolateStart + u"2.6 KB"_s + kIsolateEnd);
        QVERIFY(model.hasDocument());
    }

    void itemAtGivesTheItemMap() {
        stageMixed();
        QmlReceivedFilesModel model;
        listed(model);
        const QVariantMap item = model.itemAt(2);
        QCOMPARE(item.value(u"path"_s).toString(), pathOf(u"annual-report.pdf"_s));
        QCOMPARE(item.value(u"name"_s).toString(), u"annual-report.pdf"_s);
        QCOMPARE(item.value(u"size"_s).toLongLong(), 2048);
        QCOMPARE(item.value(u"modified"_s).toDateTime().toSecsSinceEpoch(),
                 _now.addSecs(-60 * 30).toSecsSinceEpoch());
        QCOMPARE(item.value(u"extension"_s).toString(), u".pdf"_s);
        // 2048 / 1024 gives exactly 2.0 KB, with the decimal kept.
        QCOMPARE(item.value(u"formattedSize"_s).toString(),
                 kIsolateStart + u"2.0 KB"_s + kIsolateEnd);
        QCOMPARE(item.value(u"isImage"_s).toBool(), false);
        QCOMPARE(item.value(u"isVideo"_s).toBool(), false);
        QCOMPARE(item.value(u"isAudio"_s).toBool(), false);
        QCOMPARE(item.value(u"isDocument"_s).toBool(), true);
        QCOMPARE(model.itemAt(0).value(u"isImage"_s).toBool(), true);
        // A row past the end, or a negative row, yields an empty map.
        QVERIFY(model.itemAt(3).isEmpty());
        QVERIFY(model.itemAt(-1).isEmpty());
        // The map of a row follows the search.
        model.setQuery(u"beach"_s);
        QCOMPARE(model.itemAt(0).value(u"name"_s).toString(), u"beach.png"_s);
        QVERIFY(model.itemAt(1).isEmpty());
    }

    void search_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown");
        const QStringList all{u"beach.png"_s, u"notes"_s, u"annual-report.pdf"_s};
        // The query is the typed text trimmed; blanks only become an empty query, which shows
        // every file.
        QTest::newRow("empty") << QString() << QString() << all;
        QTest::newRow("blanks only") << u"   "_s << QString() << all;
        // The match ignores case, and any part of the name can match, the extension included.
        QTest::newRow("upper case")
            << u"REPORT"_s << u"REPORT"_s << QStringList{u"annual-report.pdf"_s};
        QTest::newRow("blanks around")
            << u"  rEpOrT \t"_s << u"rEpOrT"_s << QStringList{u"annual-report.pdf"_s};
        QTest::newRow("extension") << u".PNG"_s << u".PNG"_s << QStringList{u"beach.png"_s};
        // "n" occurs in all three names, so the full list stays shown.
        QTest::newRow("several") << u"n"_s << u"n"_s
                                 << QStringList{u"beach.png"_s, u"notes"_s, u"annual-report.pdf"_s};
        // The inner blank is kept and does not match the hyphen, so nothing is shown.
        QTest::newRow("inner blank kept")
            << u"annual report"_s << u"annual report"_s << QStringList{};
        QTest::newRow("no match") << u"zzz"_s << u"zzz"_s << QStringList{};
        // Folders are never listed, so their names cannot match.
        QTest::newRow("folder name") << u"Photos"_s << u"Photos"_s << QStringList{};
    }

    void search() {
        QFETCH(QString, typed);
        QFETCH(QString, query);
        QFETCH(QStringList, shown);
        stageMixed();
        QmlReceivedFilesModel model;
        ModelWatch watch(&model);
        listed(model);
        QSignalSpy countChanges(&model, &QmlReceivedFilesModel::countChanged);
        model.setQuery(typed);
        QCOMPARE(model.query(), query);
        QCOMPARE(shownNames(model), shown);
        QCOMPARE(model.count(), shown.size());
        // countChanged is expected only when the number of shown rows changes; the rows that show
        // all three files emit nothing.
        QCOMPARE(countChanges.isEmpty(), shown.size() == 3);
        // The totals and the document test describe every file.
        QCOMPARE(model.totalCount(), 3);
        QCOMPARE(model.totalSize(), 2648);
        QVERIFY(model.hasDocument());
        // Back to everything.
        model.setQuery(QString());
        QCOMPARE(model.count(), 3);
    }

    void searchSetBeforeListingApplies() {
        stageMixed();
        QmlReceivedFilesModel model;
        // A query set before the first listing applies when the listing arrives, after the same
        // trimming and case folding.
        model.setQuery(u" BEACH "_s);
        listed(model);
        QCOMPARE(shownNames(model), QStringList{u"beach.png"_s});
        QCOMPARE(model.totalCount(), 3);
    }

    void hasDocument_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("hasDocument");
        // Archives and text files count as documents, an upper-case extension included; pictures,
        // songs and names without an extension do not.
        QTest::newRow("pictures and songs") << QStringList{u"a.jpg"_s, u"b.mp3"_s} << false;
        QTest::newRow("an archive") << QStringList{u"a.jpg"_s, u"pack.zip"_s} << true;
        QTest::newRow("a text") << QStringList{u"a.jpg"_s, u"READ.TXT"_s} << true;
        QTest::newRow("no extension") << QStringList{u"README"_s} << false;
        QTest::newRow("none") << QStringList{} << false;
    }

    void hasDocument() {
        QFETCH(QStringList, names);
        QFETCH(bool, hasDocument);
        for (const QString& name : std::as_const(names)) {
            QVERIFY(writeSized(pathOf(name), 10));
        }
        // A document in a sub-folder or hidden is not listed.
        QVERIFY(QDir(_folder).mkpath(u"docs"_s));
        // Both would count as documents if they were listed, so a true result here could only come
        // from them leaking into the list.
        QVERIFY(writeSized(pathOf(u"docs/inner.pdf"_s), 10));
        QVERIFY(writeSized(pathOf(u".hidden.pdf"_s), 10));
        QmlReceivedFilesModel model;
        listed(model);
        QCOMPARE(model.hasDocument(), hasDocument);
        // Whatever the search shows.
        model.setQuery(u"a.jpg"_s);
        QCOMPARE(model.hasDocument(), hasDocument);
    }

    void foldersOnlyListEmpty() {
        // Folders and their nested contents add nothing: the list, the count and the size all stay
        // at zero.
        QVERIFY(QDir(_folder).mkpath(u"Zeta"_s));
        QVERIFY(QDir(_folder).mkpath(u"alpha/deeper"_s));
        QVERIFY(writeSized(pathOf(u"alpha/deeper/big.bin"_s), 4096));
        QmlReceivedFilesModel model;
        ModelWatch watch(&model);
        listed(model);
        QCOMPARE(model.count(), 0);
        QCOMPARE(model.totalCount(), 0);
        QCOMPARE(model.totalSize(), 0);
        // Zero bytes is formatted as "0 B", without a decimal.
        QCOMPARE(model.formattedTotalSize(), kIsolateStart + u"0 B"_s + kIsolateEnd);
        QCOMPARE(model.hasDocument(), false);
    }

    // Two reloads are queued while the workers are held, and only the second listing may reach the
    // model.
    void reloadSeesChangesAndDropsASupersededListing() {
        file(u"first.txt"_s, 10, 5);
        QmlReceivedFilesModel model;
        ModelWatch watch(&model);
        listed(model);
        QCOMPARE(model.count(), 1);
        QSignalSpy loadingChanges(&model, &QmlReceivedFilesModel::loadingChanged);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        {
            // The workers are held, so both listings are under way at once.
            const WorkersHeld held;
            model.reload();
            QVERIFY(model.loading());
            file(u"second.txt"_s, 20, 1);
            model.reload();
            // The short wait gives a wrongly delivered result time to arrive; the old row count
            // must still stand.
            QTest::qWait(50);
            QVERIFY(model.loading());
            QCOMPARE(model.count(), 1);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!model.loading(), 10'000);
        // Loading ended once, with the last listing only.
        QCOMPARE(loadingChanges.count(), 2);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(shownNames(model), (QStringList{u"second.txt"_s, u"first.txt"_s}));
        QCOMPARE(model.totalSize(), 30);
    }

    // The model is destroyed while its listing is still queued behind the held workers.
    void modelGoneBeforeListingEnds() {
        stageMixed();
        {
            const WorkersHeld held;
            auto model = std::make_unique<QmlReceivedFilesModel>();
            model->reload();
            QVERIFY(model->loading());
            model.reset();
        }
        // The listing ends with nothing left to update (a use of the gone
        // model would crash here, or be reported by the sanitizers).
        QThreadPool::globalInstance()->waitForDone(10'000);
        QTest::qWait(50);
    }

    void removeDeletesTheFile() {
        file(u"old.txt"_s, 10, 5);
        file(u"keep.txt"_s, 10, 1);
        QmlReceivedFilesModel model;
        listed(model);
        // Success is reported as an empty string in the task result.
        const std::optional<QVariant> error = qmlTaskResult(model.remove(pathOf(u"old.txt"_s)));
        QVERIFY(error.has_value());
        QCOMPARE(error->toString(), QString());
        QVERIFY(!QFileInfo::exists(pathOf(u"old.txt"_s)));
        QVERIFY(QFileInfo::exists(pathOf(u"keep.txt"_s)));
        // The rows change with the next listing only.
        QCOMPARE(model.count(), 2);
        listed(model);
        QCOMPARE(shownNames(model), QStringList{u"keep.txt"_s});
    }

    void removeOfAFileAlreadyGone() {
        QmlReceivedFilesModel model;
        // A path that does not exist also gives an empty error, the same as a success.
        const std::optional<QVariant> error = qmlTaskResult(model.remove(pathOf(u"never.txt"_s)));
        QVERIFY(error.has_value());
        QCOMPARE(error->toString(), QString());
    }

    void removeThatFails_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a folder now stands at the path") << u"folder"_s;
        QTest::newRow("a read-only folder") << u"read-only"_s;
    }

    void removeThatFails() {
        QFETCH(QString, kind);
        QString path;
        if (kind == "folder"_L1) {
            // The file was replaced by a folder with something in it: the
            // system refuses to unlink a folder, also for root.
            path = pathOf(u"report.pdf"_s);
            QVERIFY(QDir(_folder).mkpath(u"report.pdf"_s));
            QVERIFY(writeSized(pathOf(u"report.pdf/inner"_s), 1));
        } else {
            // Root can unlink entries in a folder without write permission, so this row would not
            // fail.
            if (::geteuid() == 0) {
                QSKIP("root may delete files in a read-only folder");
            }
            QVERIFY(QDir(_folder).mkpath(u"locked"_s));
            path = pathOf(u"locked/report.pdf"_s);
            QVERIFY(writeSized(path, 1));
            // With read and execute only, the folder's entries cannot be unlinked.
            QVERIFY(QFile::setPermissions(pathOf(u"locked"_s), QFile::ReadOwner | QFile::ExeOwner));
        }
        QmlReceivedFilesModel model;
        const std::optional<QVariant> error = qmlTaskResult(model.remove(path));
        // Write permission comes back before any check so that cleanup() can remove the folder
        // even when a QVERIFY below fails. In the "folder" row no "locked" folder exists and the
        // call does nothing.
        QFile::setPermissions(pathOf(u"locked"_s),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(error.has_value());
        QVERIFY2(!error->toString().isEmpty(), "no reason given");
        // A failed remove must leave the file or folder in place.
        QVERIFY(QFileInfo::exists(path));
    }
};

KITEWAVE_TEST_MAIN(TestReceivedFilesModel)
#include "test_received_files_model.moc"
