// LocalStorageService and LocalItem: listing the download folder and telling
// what kind of file each entry is.

#include "models/local_item.h"
#include "services/file_handler.h"
#include "services/local_storage_service.h"
#include "test_env.h"

#include <QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Returns true only when the file opened and every byte was written; Truncate replaces earlier
// content, and QFile closes on leaving scope.
bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Sets the modification time of a file or a folder.
bool setModified(const QString& path, const QDateTime& when) {
    const qint64 ms = when.toMSecsSinceEpoch();
    // The first entry is access time, left unchanged by UTIME_OMIT. The second is modification
    // time split into seconds and nanoseconds: 1500 ms gives {1, 500000000}.
    const timespec times[2] = {{0, UTIME_OMIT}, {ms / 1000, (ms % 1000) * 1'000'000}};
    // Flags 0 means a link is followed, so the target's time changes.
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// Names are collected in listing order, so comparisons check order as well as membership.
QStringList namesOf(const QList<LocalItem>& items) {
    QStringList names;
    for (const LocalItem& item : items) {
        names.append(item.name);
    }
    return names;
}

} // namespace

class TestLocalStorage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void foldersByNameThenFilesNewestFirst();
    void hiddenEntriesAreSkipped();
    void symbolicLinks();
    void classifiesByExtension_data();
    void classifiesByExtension();
    void sizes_data();
    void sizes();

    void missingOrNonFolderListsEmpty_data();
    void missingOrNonFolderListsEmpty();
    void getItemsCreatesMissingDownloadFolder();
    void getItemsIsEmptyWhenDownloadFolderCannotBeListed();

    void categoryTextForm();

private:
    QString _downloads;
};

void TestLocalStorage::initTestCase() {
    // waitFor runs the coroutine to completion; every test below works in this folder,
    // ~/Downloads/Kitewave.
    _downloads = QCoro::waitFor(FileHandler::getDownloadsDirectory());
    QCOMPARE(_downloads, QDir(QDir::homePath()).filePath(u"Downloads/Kitewave"_s));
}

void TestLocalStorage::init() {
    // The folder is created and required to be empty, hidden and system entries included, so no
    // earlier test's files appear in a listing.
    QVERIFY(QDir().mkpath(_downloads));
    QVERIFY(QDir(_downloads)
                .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}

void TestLocalStorage::cleanup() {
    // One test puts a regular file where the folder should be, so either kind is removed.
    if (QFileInfo(_downloads).isDir()) {
        QDir(_downloads).removeRecursively();
    } else {
        QFile::remove(_downloads);
    }
}

void TestLocalStorage::foldersByNameThenFilesNewestFirst() {
    const QDir folder(_downloads);
    const QDateTime now = QDateTime::currentDateTime();
    QVERIFY(writeAll(folder.filePath(u"a.txt"_s), "a"_ba));
    QVERIFY(writeAll(folder.filePath(u"b.txt"_s), "b"_ba));
    QVERIFY(writeAll(folder.filePath(u"c.txt"_s), "c"_ba));
    QVERIFY(folder.mkdir(u"Zeta"_s));
    QVERIFY(folder.mkdir(u"alpha"_s));
    QVERIFY(folder.mkdir(u"Beta"_s));
    QVERIFY(setModified(folder.filePath(u"a.txt"_s), now.addDays(-1)));
    QVERIFY(setModified(folder.filePath(u"b.txt"_s), now));
    QVERIFY(setModified(folder.filePath(u"c.txt"_s), now.addDays(-2)));
    // Folder times are the opposite of their name order, and newer than every
    // file, so neither decides their place.
    QVERIFY(setModified(folder.filePath(u"alpha"_s), now.addSecs(300)));
    QVERIFY(setModified(folder.filePath(u"Beta"_s), now.addSecs(200)));
    QVERIFY(setModified(folder.filePath(u"Zeta"_s), now.addSecs(100)));

    const QList<LocalItem> items = QCoro::waitFor(LocalStorageService::getItems());
    // Folders come first in name order regardless of case: alpha before Beta, though a
    // case-sensitive order would put it last. Files follow newest first: b today, a yesterday, c
    // two days ago.
    QCOMPARE(namesOf(items),
             (QStringList{u"alpha"_s, u"Beta"_s, u"Zeta"_s, u"b.txt"_s, u"a.txt"_s, u"c.txt"_s}));

    // Index 4 is a.txt, the second file; its time matches to the millisecond, the precision
    // setModified keeps.
    const LocalItem& yesterday = items.at(4);
    QCOMPARE(yesterday.path, folder.filePath(u"a.txt"_s));
    QVERIFY(!yesterday.isDirectory);
    QCOMPARE(yesterday.modified.toMSecsSinceEpoch(), now.addDays(-1).toMSecsSinceEpoch());
    // Folders carry their full path and have isDirectory set.
    QCOMPARE(items.at(0).path, folder.filePath(u"alpha"_s));
    QVERIFY(items.at(0).isDirectory);
}

void TestLocalStorage::hiddenEntriesAreSkipped() {
    const QDir folder(_downloads);
    QVERIFY(writeAll(folder.filePath(u".DS_Store"_s), "x"_ba));
    QVERIFY(writeAll(folder.filePath(u".hidden.jpg"_s), "x"_ba));
    // A hidden folder and what is inside it are left out too.
    QVERIFY(folder.mkdir(u".cache"_s));
    QVERIFY(writeAll(folder.filePath(u".cache/inside.txt"_s), "x"_ba));
    QVERIFY(writeAll(folder.filePath(u"visible.txt"_s), "x"_ba));

    QCOMPARE(namesOf(QCoro::waitFor(LocalStorageService::getItems())),
             QStringList{u"visible.txt"_s});
}

void TestLocalStorage::symbolicLinks() {
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    const QString target = QDir(outside.path()).filePath(u"real.bin"_s);
    QVERIFY(writeAll(target, "12345"_ba));
    const QDir folder(_downloads);
    // The link lies in the download folder and its target outside it.
    QVERIFY(QFile::link(target, folder.filePath(u"link.bin"_s)));
    QVERIFY(QFile::link(QDir(outside.path()).filePath(u"gone.bin"_s),
                        folder.filePath(u"dangling.bin"_s)));

    // A dangling link has no status to read and is left out; a working link is
    // listed with what it points at.
    const QList<LocalItem> items = QCoro::waitFor(LocalStorageService::getItems());
    QCOMPARE(namesOf(items), QStringList{u"link.bin"_s});
    // The size is the target's five bytes, while the path is the link's own.
    QCOMPARE(items.constFirst().size, qint64(5));
    QCOMPARE(items.constFirst().path, folder.filePath(u"link.bin"_s));
}

void TestLocalStorage::classifiesByExtension_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("image");
    QTest::addColumn<bool>("video");
    QTest::addColumn<bool>("audio");
    QTest::addColumn<bool>("document");

    // The extension is the last suffix, lower-cased, with its dot: IMG.JPG gives .jpg, and
    // report.tar.gz gives .gz.
    QTest::newRow("upper-case image")
        << u"IMG.JPG"_s << u".jpg"_s << true << false << false << false;
    QTest::newRow("jpeg") << u"photo.jpeg"_s << u".jpeg"_s << true << false << false << false;
    QTest::newRow("svg") << u"logo.svg"_s << u".svg"_s << true << false << false << false;
    // Mixed and upper case are folded too: clip.WebM is a video and song.OPUS is audio.
    QTest::newRow("mixed-case video")
        << u"clip.WebM"_s << u".webm"_s << false << true << false << false;
    QTest::newRow("3gp") << u"call.3gp"_s << u".3gp"_s << false << true << false << false;
    QTest::newRow("upper-case audio")
        << u"song.OPUS"_s << u".opus"_s << false << false << true << false;
    QTest::newRow("double extension")
        << u"report.tar.gz"_s << u".gz"_s << false << false << false << true;
    QTest::newRow("pdf") << u"paper.pdf"_s << u".pdf"_s << false << false << false << true;
    // Documents include archives, PDFs, CAD files such as STEP, and APK installers.
    QTest::newRow("cad") << u"part.STEP"_s << u".step"_s << false << false << false << true;
    QTest::newRow("installer") << u"setup.apk"_s << u".apk"_s << false << false << false << true;
    // Kinds match whole extensions only, so .jpgx and .jp are no kind at all.
    QTest::newRow("extension beginning like an image")
        << u"x.jpgx"_s << u".jpgx"_s << false << false << false << false;
    QTest::newRow("prefix of an image extension")
        << u"x.jp"_s << u".jp"_s << false << false << false << false;
    QTest::newRow("unknown") << u"data.bin"_s << u".bin"_s << false << false << false << false;
    // A name without a dot has no extension, even when the name itself is jpg, and a trailing dot
    // yields just ".".
    QTest::newRow("no extension") << u"README"_s << QString() << false << false << false << false;
    QTest::newRow("trailing dot") << u"notes."_s << u"."_s << false << false << false << false;
    QTest::newRow("extension only as name")
        << u"jpg"_s << QString() << false << false << false << false;
}

void TestLocalStorage::classifiesByExtension() {
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QFETCH(bool, image);
    QFETCH(bool, video);
    QFETCH(bool, audio);
    QFETCH(bool, document);

    // Each row writes one file into the empty folder, so the listing must hold exactly one item.
    QVERIFY(writeAll(QDir(_downloads).filePath(name), "x"_ba));
    const QList<LocalItem> items = QCoro::waitFor(LocalStorageService::getItems());
    QCOMPARE(items.size(), 1);
    const LocalItem& item = items.constFirst();
    QCOMPARE(item.name, name);
    QCOMPARE(item.extension, extension);
    QCOMPARE(item.isImage(), image);
    QCOMPARE(item.isVideo(), video);
    QCOMPARE(item.isAudio(), audio);
    QCOMPARE(item.isDocument(), document);
}

void TestLocalStorage::sizes_data() {
    QTest::addColumn<bool>("isFolder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("formatted");

    // Folders expect size 0 and an empty formatted size.
    QTest::newRow("folder") << true << u"holiday"_s << qint64(0) << QString();
    // Named like an image, still a folder: no extension, no kind.
    QTest::newRow("folder named like an image")
        << true << u"photos.jpg"_s << qint64(0) << QString();
    // Formatted sizes come wrapped in U+2066 and U+2069, the Unicode left-to-right isolate and its
    // closing mark.
    QTest::newRow("empty file") << false << u"empty.txt"_s << qint64(0) << u"\u20660 B\u2069"_s;
    // 1536 bytes is 1.5 × 1024, so sizes are counted in units of 1024 bytes.
    QTest::newRow("file") << false << u"half.bin"_s << qint64(1536) << u"\u20661.5 KB\u2069"_s;
}

void TestLocalStorage::sizes() {
    QFETCH(bool, isFolder);
    QFETCH(QString, name);
    QFETCH(qint64, bytes);
    QFETCH(QString, formatted);

    const QString path = QDir(_downloads).filePath(name);
    if (isFolder) {
        QVERIFY(QDir().mkpath(path));
        // The inner file shows that a folder's size is not the sum of its contents.
        QVERIFY(writeAll(QDir(path).filePath(u"inside.bin"_s), QByteArray(4096, 'x')));
    } else {
        // A file's size is exactly the number of bytes written.
        QVERIFY(writeAll(path, QByteArray(bytes, 'x')));
    }

    const QList<LocalItem> items = QCoro::waitFor(LocalStorageService::getItems());
    QCOMPARE(items.size(), 1);
    const LocalItem& item = items.constFirst();
    QCOMPARE(item.isDirectory, isFolder);
    QCOMPARE(item.size, bytes);
    QCOMPARE(item.formattedSize(), formatted);
    if (isFolder) {
        QCOMPARE(item.extension, QString());
        QVERIFY(!item.isImage() && !item.isVideo() && !item.isAudio() && !item.isDocument());
    }
}

void TestLocalStorage::missingOrNonFolderListsEmpty_data() {
    QTest::addColumn<QString>("relativePath");

    QTest::newRow("missing folder") << u"missing"_s;
    QTest::newRow("missing parent") << u"missing/deeper"_s;
    QTest::newRow("regular file") << u"file.txt"_s;
}

void TestLocalStorage::missingOrNonFolderListsEmpty() {
    QFETCH(QString, relativePath);

    // Creating file.txt lets the regular-file row point at something that exists.
    QVERIFY(writeAll(QDir(_downloads).filePath(u"file.txt"_s), "x"_ba));
    const QString path = QDir(_downloads).filePath(relativePath);
    // The helper is called on each row's path directly, without going through getItems.
    QVERIFY(QCoro::waitFor(LocalStorageService::_listDirectory(path)).isEmpty());
    // Listing a missing path must not create it, unlike getItems with the download folder.
    QVERIFY(!QFileInfo::exists(QDir(_downloads).filePath(u"missing"_s)));
}

void TestLocalStorage::getItemsCreatesMissingDownloadFolder() {
    QVERIFY(QDir(_downloads).removeRecursively());

    LogCapture log;
    // getItems recreates the removed download folder and lists nothing; the log capture must stay
    // empty, so nothing is logged for the missing folder.
    QVERIFY(QCoro::waitFor(LocalStorageService::getItems()).isEmpty());
    QVERIFY(QFileInfo(_downloads).isDir());
    QVERIFY(log.lines().isEmpty());
}

void TestLocalStorage::getItemsIsEmptyWhenDownloadFolderCannotBeListed() {
    // A regular file where the download folder should be.
    QVERIFY(QDir(_downloads).removeRecursively());
    QVERIFY(writeAll(_downloads, "not a folder"_ba));

    // The result is still empty, and the regular file is left in place rather than replaced by a
    // folder.
    QVERIFY(QCoro::waitFor(LocalStorageService::getItems()).isEmpty());
    QVERIFY(QFileInfo(_downloads).isFile());
}

void TestLocalStorage::categoryTextForm() {
    // The text form is the enum's type name, a dot and the value name.
    QCOMPARE(toString(StorageCategory::received), u"StorageCategory.received"_s);
}

KITEWAVE_TEST_MAIN(TestLocalStorage)

#include "test_local_storage.moc"
