// FileActions, the screens' file singleton: facts of a path, a desktop drop
// expanded into files, opening, the clipboard and the recent files, on real
// files in a private test home.

#include "models/bidi_helper.h"
#include "models/device.h"
#include "models/transfer.h"
#include "providers/qml/app_core.h"
#include "providers/qml/qml_file_actions.h"
#include "providers/transfer_provider.h"
#include "services/file_handler.h"

#include "qml_task.h"
#include "test_env.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Creates or truncates the file and gives true only if it opened and every byte was written, so a
// short write also counts as a failure.
bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Paths handed to the fake opener in opensThroughTheDesktopOpener. It lives at file scope because
// the opener is a coroutine lambda that captures nothing, and init clears it before every test.
QStringList openerCalls;

} // namespace

// Each test gets a fresh AppCore and works on real files under one temporary folder, reached
// through the QML file-actions singleton.
class TestFileActions : public QObject {
    Q_OBJECT

private:
    // Made once with the test object and shared by every test. Nothing clears it between tests, so
    // each test works under its own names.
    QTemporaryDir _dir;
    // Built in init and destroyed in cleanup, so a transfer recorded by one test is gone before
    // the next one starts.
    std::unique_ptr<AppCore> _core;

    // Absolute path inside the temporary folder. The name may include subfolders, as in
    // "drop/F/a.txt".
    QString pathOf(const QString& name) const { return QDir(_dir.path()).filePath(name); }
    // Goes through the QML singleton factory with no engines on every call. Each use dereferences
    // the result, so every test relies on the factory handing back an object here.
    QmlFileActions& actions() { return *QmlFileActions::create(nullptr, nullptr); }

private Q_SLOTS:
    // Runs before every test function.
    void init() {
        QVERIFY(_dir.isValid());
        _core = std::make_unique<AppCore>(0);
        openerCalls.clear();
    }

    // Runs after every test function. Passing a null opener puts the default back, so a fake
    // opener set by one test does not outlive it.
    void cleanup() {
        _core.reset();
        FileHandler::setOpener(nullptr);
    }

    // The expected base type is the last extension in upper case without its dot. The extension is
    // that part in lower case with its dot, so "Photo.JPG" gives "JPG" and ".jpg", and
    // "archive.tar.gz" keeps only the "gz" part. A name whose only dot leads, or that has no dot,
    // gives empty strings for both.
    void facts_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("baseType");
        QTest::addColumn<QString>("extension");
        QTest::newRow("plain") << u"report.pdf"_s << u"PDF"_s << u".pdf"_s;
        QTest::newRow("upper case") << u"Photo.JPG"_s << u"JPG"_s << u".jpg"_s;
        QTest::newRow("two dots") << u"archive.tar.gz"_s << u"GZ"_s << u".gz"_s;
        QTest::newRow("leading dot only") << u".bashrc"_s << QString() << QString();
        QTest::newRow("none") << u"README"_s << QString() << QString();
    }

    void facts() {
        QFETCH(QString, name);
        QFETCH(QString, baseType);
        QFETCH(QString, extension);
        const QString path = pathOf(name);
        QVERIFY(writeAll(path, "12345"_ba));
        const QString url = QUrl::fromLocalFile(path).toString();
        for (const QString& given : {path, url}) {
            QVERIFY(actions().exists(given));
            QCOMPARE(actions().fileSize(given), 5);
            QCOMPARE(actions().fileName(given), name);
            QCOMPARE(actions().baseType(given), baseType);
            QCOMPARE(actions().extension(given), extension);
        }
    }

    // A missing file and a folder both report size -1, yet a folder still exists. An empty string
    // never exists.
    void missingAndFolders() {
        QVERIFY(!actions().exists(pathOf(u"missing.txt"_s)));
        QVERIFY(!actions().exists(QString()));
        QCOMPARE(actions().fileSize(pathOf(u"missing.txt"_s)), -1);
        QCOMPARE(actions().fileSize(_dir.path()), -1);
        QVERIFY(actions().exists(_dir.path()));
    }

    // localPath decodes the percent escapes of a file URL and leaves a plain path as it is. Since
    // 1536 = 1.5 × 1024, the size text is "1.5 KB", and it is wrapped the same way isolate wraps
    // text.
    void texts() {
        QCOMPARE(actions().localPath(u"file:///tmp/a%20b.txt"_s), u"/tmp/a b.txt"_s);
        QCOMPARE(actions().localPath(u"/tmp/plain.txt"_s), u"/tmp/plain.txt"_s);
        QCOMPARE(actions().formatFileSize(1536), BidiHelper::isolate(u"1.5 KB"_s));
        QCOMPARE(actions().isolate(u"192.168.1.4"_s), u"\u2066192.168.1.4\u2069"_s);
        QCOMPARE(actions().isolate(QString()), QString());
        // All four isolate characters U+2066 to U+2069 are removed, while the ordinary space is
        // kept.
        QCOMPARE(actions().stripIsolates(u"\u2066a\u2067b\u2068c\u2069 d"_s), u"abc d"_s);
    }

    // Files stay in drop order; a folder brings its files at every level,
    // sorted by their path inside it; what cannot be sent is counted, and a
    // link back into the folder is not followed.
    void expandsADrop() {
        const QDir root(_dir.path());
        // mkpath creates drop, drop/F and drop/F/sub in one call.
        QVERIFY(root.mkpath(u"drop/F/sub"_s));
        QVERIFY(writeAll(pathOf(u"drop/b.txt"_s), "b"_ba));
        QVERIFY(writeAll(pathOf(u"drop/c.txt"_s), "c"_ba));
        QVERIFY(writeAll(pathOf(u"drop/d #1?.txt"_s), "d"_ba));
        QVERIFY(writeAll(pathOf(u"drop/F/z.txt"_s), "z"_ba));
        QVERIFY(writeAll(pathOf(u"drop/F/a.txt"_s), "a"_ba));
        QVERIFY(writeAll(pathOf(u"drop/F/sub/m.txt"_s), "m"_ba));
        // A hidden file inside a dropped folder is still expected among the files.
        QVERIFY(writeAll(pathOf(u"drop/F/.hidden"_s), "h"_ba));
        // This link points from deep inside F back at F itself, so following it would walk the
        // same files again without end.
        QVERIFY(QFile::link(pathOf(u"drop/F"_s), pathOf(u"drop/F/sub/loop"_s)));
        QVERIFY(QFile::link(pathOf(u"drop/nowhere"_s), pathOf(u"drop/F/broken"_s)));
        // A named pipe has no content to send, so it is one of the unreadable entries.
        QCOMPARE(::mkfifo(QFile::encodeName(pathOf(u"drop/F/pipe"_s)).constData(), 0600), 0);

        // The entries mix plain path strings, QUrl objects and URL strings. They include a missing
        // file and a web address, and they end with a file that the folder entry already brings
        // in.
        const QVariantList urls{
            pathOf(u"drop/b.txt"_s),
            QUrl::fromLocalFile(pathOf(u"drop/F"_s)),
            pathOf(u"drop/missing.txt"_s),
            QUrl::fromLocalFile(pathOf(u"drop/c.txt"_s)).toString(),
            QUrl::fromLocalFile(pathOf(u"drop/d #1?.txt"_s)),
            QUrl(u"https://example.org/page.html"_s),
            // Already taken with the folder.
            pathOf(u"drop/F/a.txt"_s),
        };
        // qmlTaskResult waits for the returned task. An empty optional fails the QVERIFY that
        // follows.
        const std::optional<QVariant> result = qmlTaskResult(actions().expandDrop(urls));
        QVERIFY(result);
        const QVariantMap drop = result->toMap();
        // b.txt comes first. Then come F's files in the order of their paths inside F: ".hidden",
        // "a.txt", "sub/m.txt", "z.txt". Then c.txt and the file whose name holds "#" and "?". The
        // repeated a.txt at the end of the drop is not listed a second time.
        QCOMPARE(drop.value(u"files"_s).toStringList(),
                 (QStringList{pathOf(u"drop/b.txt"_s), pathOf(u"drop/F/.hidden"_s),
                              pathOf(u"drop/F/a.txt"_s), pathOf(u"drop/F/sub/m.txt"_s),
                              pathOf(u"drop/F/z.txt"_s), pathOf(u"drop/c.txt"_s),
                              pathOf(u"drop/d #1?.txt"_s)}));
        // Only F counts as a folder, and the four files found inside it are the expanded ones.
        QCOMPARE(drop.value(u"folders"_s).toInt(), 1);
        QCOMPARE(drop.value(u"expandedFiles"_s).toInt(), 4);
        // The loop, the broken link, the pipe, the missing file and the web page.
        QCOMPARE(drop.value(u"unreadable"_s).toInt(), 5);
    }

    // An empty drop still finishes with a result, holding no files and no unreadable entries.
    void expandsAnEmptyDrop() {
        const std::optional<QVariant> result = qmlTaskResult(actions().expandDrop({}));
        QVERIFY(result);
        QCOMPARE(result->toMap().value(u"files"_s).toStringList(), QStringList());
        QCOMPARE(result->toMap().value(u"unreadable"_s).toInt(), 0);
    }

    void opensThroughTheDesktopOpener() {
        // The fake opener records its argument and always reports success.
        FileHandler::setOpener([](const QString& path) -> QCoro::Task<bool> {
            openerCalls.append(path);
            co_return true;
        });
        const QString path = pathOf(u"doc one.pdf"_s);
        QVERIFY(writeAll(path, "%PDF"_ba));
        const std::optional<QVariant> opened =
            qmlTaskResult(actions().openFile(QUrl::fromLocalFile(path).toString()));
        QVERIFY(opened);
        QCOMPARE(opened->toBool(), true);
        // The file URL given to openFile reaches the opener as a local path, with its space
        // decoded.
        QCOMPARE(openerCalls, QStringList{path});
    }

    void copiesText() {
        // The text goes to the system clipboard and is read straight back from it.
        actions().copyText(u"kitewave://192.168.1.4:53318"_s);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"kitewave://192.168.1.4:53318"_s);
    }

    // A received file that the folder also lists is shown once, with the
    // transfer's date; the folder's other files follow by date.
    void loadsRecentFiles() {
        // The downloads folder comes from FileHandler. The received file is written there under
        // the name the transfer will report.
        const QString downloads = QCoro::waitFor(FileHandler::getDownloadsDirectory());
        const QString received = QDir(downloads).filePath(u"photo.png"_s);
        const QString older = QDir(downloads).filePath(u"older.txt"_s);
        QVERIFY(writeAll(received, "png"_ba));
        QVERIFY(writeAll(older, "older"_ba));
        // The subfolder is not among the two items expected below, so folders are not listed.
        QVERIFY(QDir(downloads).mkdir(u"album"_s));
        QFile olderFile(older);
        QVERIFY(olderFile.open(QIODevice::ReadWrite));
        // Backdated two days, so it is older than the transfer date of one day ago and sorts after
        // the received file.
        QVERIFY(olderFile.setFileTime(QDateTime::currentDateTime().addDays(-2),
                                      QFileDevice::FileModificationTime));
        olderFile.close();

        const QDateTime batchTime = QDateTime::currentDateTime().addDays(-1);
        TransferProvider& transfers = _core->transfer();
        // The batch starts with the file in progress. Marking it completed then ties transfer
        // "1_0" to the file already sitting in the folder.
        transfers.handleIncomingBatch(
            NearbyDevice(u"peer0001"_s, u"Pixel"_s, u"192.168.1.31"_s, 53318),
            {FileTransfer(u"1_0"_s, u"photo.png"_s, 3, TransferStatus::inProgress, true, 0,
                          std::nullopt, batchTime)});
        transfers.markTransferCompleted(u"1_0"_s, received);

        const std::optional<QVariant> result = qmlTaskResult(actions().loadRecentFiles());
        QVERIFY(result);
        const QVariantList items = result->toList();
        // Two items, not three: photo.png is both in the folder and in the transfers but appears
        // once.
        QCOMPARE(items.size(), 2);
        const QVariantMap first = items.at(0).toMap();
        QCOMPARE(first.value(u"path"_s).toString(), received);
        QCOMPARE(first.value(u"name"_s).toString(), u"photo.png"_s);
        QCOMPARE(first.value(u"size"_s).toLongLong(), 3);
        // The date shown is the transfer's batch time, not the time the file was just written.
        QCOMPARE(first.value(u"modified"_s).toDateTime().toMSecsSinceEpoch(),
                 batchTime.toMSecsSinceEpoch());
        QCOMPARE(first.value(u"extension"_s).toString(), u".png"_s);
        // The file holds the three bytes "png", so its size text is "3 B".
        QCOMPARE(first.value(u"formattedSize"_s).toString(), BidiHelper::isolate(u"3 B"_s));
        QCOMPARE(first.value(u"isImage"_s).toBool(), true);
        QCOMPARE(first.value(u"isDocument"_s).toBool(), false);
        const QVariantMap second = items.at(1).toMap();
        QCOMPARE(second.value(u"name"_s).toString(), u"older.txt"_s);
        QCOMPARE(second.value(u"isDocument"_s).toBool(), true);
        // Removes the downloads folder so that files made here do not reach other tests.
        QDir(downloads).removeRecursively();
    }
};

int main(int argc, char* argv[]) {
    // TestHome is made before the application object, so every path under the home folder, the
    // downloads folder among them, belongs to this test.
    TestHome home;
    QGuiApplication app(argc, argv);
    TestFileActions tc;
    // Records this source file's folder for Qt Test before the tests run.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "test_file_actions.moc"
