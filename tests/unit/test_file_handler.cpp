// FileHandler and BidiHelper: where received files are placed, how their names
// are made safe and unique, how files and folders are opened, and how sizes are
// shown.

#include "file_size_limit.h"
#include "models/bidi_helper.h"
#include "services/file_handler.h"
#include "test_env.h"

#include <QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <optional>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// The name expected whenever nothing usable is left of a peer's file name.
const QString kUnnamed = u"unnamed_file"_s;

// What a test opener was asked to open, and what it answers.
QStringList g_openerCalls;
// The opener lambdas given to setOpener capture nothing, so they read and record through these
// globals.
bool g_openerAnswer = false;

// Gives an empty array when the file cannot be opened, so a missing file compares as empty
// content.
QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// The same seed always gives the same bytes, so a test can rebuild content to compare, and
// different seeds give different uploads.
QByteArray randomBytes(qint64 size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (qint64 i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(generator.bounded(256));
    }
    return bytes;
}

// Every entry directly in a folder, hidden ones included, sorted.
QStringList entriesOf(const QString& folder) {
    // QDir::System also lists dangling links and special files, and QDir::Hidden lists the hidden
    // part files of uploads.
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                               QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// Every path below root (symbolic links not followed), except those inside
// `excluded`, so a test can tell that nothing appeared anywhere else.
QStringList treeOf(const QString& root, const QString& excluded) {
    QStringList paths;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The trailing "/" excludes only what is inside the excluded folder. A sibling whose name
        // merely begins the same way is still listed, and so is the excluded folder itself.
        if (excluded.isEmpty() || !path.startsWith(excluded + u'/')) {
            paths.append(path);
        }
    }
    paths.sort();
    return paths;
}

} // namespace

// A test of the placement of received files, of their names, of size text and of opening. Every
// test starts with an empty download folder, and the global FileHandler settings are restored
// afterwards.
class TestFileHandler : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void downloadFolderIsRecreatedWhenMissing();

    void placementAvoidsExistingNames_data();
    void placementAvoidsExistingNames();
    void peerNamesNeverLeaveDownloadFolder_data();
    void peerNamesNeverLeaveDownloadFolder();
    void symlinkInDownloadFolderIsNotWrittenThrough_data();
    void symlinkInDownloadFolderIsNotWrittenThrough();
    void longNamesAreShortened_data();
    void longNamesAreShortened();

    void incomingFileArrivesWhole_data();
    void incomingFileArrivesWhole();
    void incomingFileIsInvisibleUntilPlaced_data();
    void incomingFileIsInvisibleUntilPlaced();
    void simultaneousPlacementsOfSameNameGetDistinctFiles_data();
    void simultaneousPlacementsOfSameNameGetDistinctFiles();
    void placementNeverReplacesNameTakenMeanwhile_data();
    void placementNeverReplacesNameTakenMeanwhile();
    void failedWriteLeavesNothing_data();
    void failedWriteLeavesNothing();
    void abandonedIncomingFilesAreRemoved();

    void formatFileSize_data();
    void formatFileSize();
    void formatFileSizeIgnoresLocale();
    void isolate_data();
    void isolate();
    void sanitizeFileName_data();
    void sanitizeFileName();

    void openFolderOpensContainingFolder_data();
    void openFolderOpensContainingFolder();
    void openFolderWithoutXdgOpenAsksOpener_data();
    void openFolderWithoutXdgOpenAsksOpener();
    void openFileReportsOpenerAnswer_data();
    void openFileReportsOpenerAnswer();
    void openFileTurnsOpenerErrorIntoFalse();

private:
    // Receives `content` as an upload and places it under `name`.
    std::optional<QString> receive(const QByteArray& content, const QString& name);
    // Puts an xdg-open in front of PATH that records its argument and exits
    // with `exitCode`.
    void installFakeXdgOpen(int exitCode);
    // Leaves only an empty folder on PATH, so xdg-open cannot be found.
    void hideXdgOpen();
    QStringList xdgOpenCalls() const;

    // Fetched once in initTestCase. Each test recreates the folder in init and removes it in
    // cleanup.
    QString _downloads;
    // PATH as it was at the start. cleanup puts it back after a test has pointed PATH at a fake or
    // empty bin folder.
    QByteArray _savedPath;
    // A folder outside the download folder, with a file a peer's name might aim at. It lives for
    // the whole run.
    std::unique_ptr<QTemporaryDir> _outside;
    // Holds the fake xdg-open script and the calls.txt file it appends to.
    std::unique_ptr<QTemporaryDir> _fakeBin;
    // Stays empty so that PATH can be made to find nothing.
    std::unique_ptr<QTemporaryDir> _emptyBin;
};

void TestFileHandler::initTestCase() {
    _savedPath = qgetenv("PATH");
    _downloads = QCoro::waitFor(FileHandler::getDownloadsDirectory());
    // The download folder must sit in the Downloads folder of the test home.
    QCOMPARE(_downloads, QDir(QDir::homePath()).filePath(u"Downloads/Kitewave"_s));
    // Asking for the download folder also leaves it existing as a folder.
    QVERIFY(QFileInfo(_downloads).isDir());

    _outside = std::make_unique<QTemporaryDir>();
    _fakeBin = std::make_unique<QTemporaryDir>();
    _emptyBin = std::make_unique<QTemporaryDir>();
    QVERIFY(_outside->isValid() && _fakeBin->isValid() && _emptyBin->isValid());
    // A file a peer might aim at with an absolute name; it must never change.
    QVERIFY(writeAll(QDir(_outside->path()).filePath(u"target.txt"_s), "outside"_ba));
}

void TestFileHandler::init() {
    QVERIFY(QDir().mkpath(_downloads));
    // Each test must start with nothing in the download folder, hidden entries included.
    QVERIFY(entriesOf(_downloads).isEmpty());
}

void TestFileHandler::cleanup() {
    QDir(_downloads).removeRecursively();
    // Unnamed files allowed is the mode used by every test that does not set one itself.
    FileHandler::setUnnamedFilesAllowed(true);
    FileHandler::setBeforePlacementHook(nullptr);
    // Removing the record means xdgOpenCalls sees only the calls of the next test.
    QFile::remove(QDir(_fakeBin->path()).filePath(u"calls.txt"_s));
    qputenv("PATH", _savedPath);
    FileHandler::setOpener(nullptr);
}

void TestFileHandler::installFakeXdgOpen(int exitCode) {
    const QString script = QDir(_fakeBin->path()).filePath(u"xdg-open"_s);
    const QString calls = QDir(_fakeBin->path()).filePath(u"calls.txt"_s);
    // The script appends all of its arguments, joined by spaces, as one line of calls.txt, then
    // exits with the given code. Each call therefore adds exactly one line.
    const QString body = u"#!/bin/sh\nprintf '%s\\n' \"$*\" >> '"_s + calls + u"'\nexit "_s +
                         QString::number(exitCode) + u'\n';
    QVERIFY(writeAll(script, body.toUtf8()));
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The fake folder goes first, so its xdg-open is found before any other. The rest of the old
    // PATH stays usable.
    qputenv("PATH", QByteArray(QFile::encodeName(_fakeBin->path()) + ':' + _savedPath));
}

void TestFileHandler::hideXdgOpen() {
    qputenv("PATH", QFile::encodeName(_emptyBin->path()));
}

// One entry per recorded call. A missing calls.txt reads as empty, which gives an empty list.
QStringList TestFileHandler::xdgOpenCalls() const {
    const QByteArray text = readAll(QDir(_fakeBin->path()).filePath(u"calls.txt"_s));
    return QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts);
}

void TestFileHandler::downloadFolderIsRecreatedWhenMissing() {
    // The whole folder is removed first, so the following call has to create it again.
    QVERIFY(QDir(_downloads).removeRecursively());
    QVERIFY(!QFileInfo::exists(_downloads));

    QCOMPARE(QCoro::waitFor(FileHandler::getDownloadsDirectory()), _downloads);
    QVERIFY(QFileInfo(_downloads).isDir());
}

// ---------------------------------------------------------------------------
// Naming

void TestFileHandler::placementAvoidsExistingNames_data() {
    // Whether uploads are written as unnamed files or as hidden part files. Both modes must place
    // under the same names.
    QTest::addColumn<bool>("unnamed");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("existingFiles");
    QTest::addColumn<QStringList>("existingFolders");
    // What getAvailableDestinationPath answers: only files count as taken.
    QTest::addColumn<QString>("available");
    // Where a received file is placed: any entry counts as taken.
    QTest::addColumn<QString>("placed");

    // Only spaces, bidi marks and isolates. Cleaning leaves nothing, so the unnamed name is used.
    const QString onlyMarks = u" \u200E\u202E \u2066\u2069\u200F "_s;

    // Each case with unnamed files and with hidden named ones.
    for (const bool unnamed : {true, false}) {
        // Prefixes every tag with the mode and fills in the first column, so each case appears
        // once per mode.
        const auto newRow = [unnamed](const char* tag) -> QTestData& {
            return QTest::addRow("%s, %s", unnamed ? "unnamed" : "hidden", tag) << unnamed;
        };
        newRow("free name") << u"photo.jpg"_s << QStringList() << QStringList() << u"photo.jpg"_s
                            << u"photo.jpg"_s;
        newRow("first collision") << u"photo.jpg"_s << QStringList{u"photo.jpg"_s} << QStringList()
                                  << u"photo_1.jpg"_s << u"photo_1.jpg"_s;
        newRow("second collision")
            << u"photo.jpg"_s << QStringList{u"photo.jpg"_s, u"photo_1.jpg"_s} << QStringList()
            << u"photo_2.jpg"_s << u"photo_2.jpg"_s;
        // photo_2.jpg is taken but photo_1.jpg is free, so the lowest free number wins, not one
        // past the highest.
        newRow("counting restarts at one")
            << u"photo.jpg"_s << QStringList{u"photo.jpg"_s, u"photo_2.jpg"_s} << QStringList()
            << u"photo_1.jpg"_s << u"photo_1.jpg"_s;
        newRow("numbered sibling alone does not block")
            << u"photo.jpg"_s << QStringList{u"photo_1.jpg"_s} << QStringList() << u"photo.jpg"_s
            << u"photo.jpg"_s;
        // The number goes before the last dot only, so "archive.tar.gz" becomes
        // "archive.tar_1.gz".
        newRow("double extension")
            << u"archive.tar.gz"_s << QStringList{u"archive.tar.gz"_s} << QStringList()
            << u"archive.tar_1.gz"_s << u"archive.tar_1.gz"_s;
        // A leading dot is not an extension, so the number is added at the end.
        newRow("dot file") << u".bashrc"_s << QStringList{u".bashrc"_s} << QStringList()
                           << u".bashrc_1"_s << u".bashrc_1"_s;
        newRow("no extension") << u"README"_s << QStringList{u"README"_s} << QStringList()
                               << u"README_1"_s << u"README_1"_s;
        // The empty extension after a trailing dot is kept, and the number goes before it.
        newRow("trailing dot") << u"notes."_s << QStringList{u"notes."_s} << QStringList()
                               << u"notes_1."_s << u"notes_1."_s;
        newRow("only marks and spaces")
            << onlyMarks << QStringList() << QStringList() << kUnnamed << kUnnamed;
        newRow("only marks and spaces, taken")
            << onlyMarks << QStringList{kUnnamed} << QStringList() << u"unnamed_file_1"_s
            << u"unnamed_file_1"_s;
        // The folders of the name are dropped before the check, so "a/b/photo.jpg" collides with
        // "photo.jpg".
        newRow("collision after dropping directories")
            << u"a/b/photo.jpg"_s << QStringList{u"photo.jpg"_s} << QStringList()
            << u"photo_1.jpg"_s << u"photo_1.jpg"_s;
        // Here the two answers differ. getAvailableDestinationPath ignores the folder and answers
        // photo.jpg, while placement counts the folder as taken and moves on to photo_1.jpg.
        newRow("folder of the same name")
            << u"photo.jpg"_s << QStringList() << QStringList{u"photo.jpg"_s} << u"photo.jpg"_s
            << u"photo_1.jpg"_s;
        // The NUL is removed, so the name becomes "README" and collides.
        newRow("NUL after a taken name")
            << QString(u"README"_s + QChar(0)) << QStringList{u"README"_s} << QStringList()
            << u"README_1"_s << u"README_1"_s;
        // For placement the folder takes photo.jpg and the file takes photo_1.jpg, so the file
        // ends up at photo_2.jpg. The folder does not count as taken for
        // getAvailableDestinationPath.
        newRow("folder then file")
            << u"photo.jpg"_s << QStringList{u"photo_1.jpg"_s} << QStringList{u"photo.jpg"_s}
            << u"photo.jpg"_s << u"photo_2.jpg"_s;
    }
}

void TestFileHandler::placementAvoidsExistingNames() {
    QFETCH(bool, unnamed);
    QFETCH(QString, name);
    QFETCH(QStringList, existingFiles);
    QFETCH(QStringList, existingFolders);
    QFETCH(QString, available);
    QFETCH(QString, placed);

    const QDir folder(_downloads);
    for (const QString& existing : existingFiles) {
        QVERIFY(writeAll(folder.filePath(existing), existing.toUtf8()));
    }
    for (const QString& existing : existingFolders) {
        QVERIFY(folder.mkpath(existing));
    }

    // Asked before anything new is written, so only the entries of the case exist.
    QCOMPARE(QCoro::waitFor(FileHandler::getAvailableDestinationPath(name)),
             folder.filePath(available));

    FileHandler::setUnnamedFilesAllowed(unnamed);
    const std::optional<QString> result = receive("new content"_ba, name);
    QVERIFY(result.has_value());
    QCOMPARE(*result, folder.filePath(placed));
    QCOMPARE(readAll(*result), "new content"_ba);

    // Nothing that was there before has been touched.
    for (const QString& existing : existingFiles) {
        QCOMPARE(readAll(folder.filePath(existing)), existing.toUtf8());
    }
    for (const QString& existing : existingFolders) {
        QVERIFY(QFileInfo(folder.filePath(existing)).isDir());
        QVERIFY(entriesOf(folder.filePath(existing)).isEmpty());
    }
    // Exactly one new entry, so no hidden part file is left beside the placed one.
    QCOMPARE(entriesOf(folder.path()).size(), existingFiles.size() + existingFolders.size() + 1);
}

void TestFileHandler::peerNamesNeverLeaveDownloadFolder_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    const QChar nul(0);

    // Both "/" and "\" count as separators, and only the last component is kept.
    QTest::newRow("parent traversal") << u"../x.txt"_s << u"x.txt"_s;
    QTest::newRow("deep traversal") << u"../../../../../../../tmp/x.txt"_s << u"x.txt"_s;
    QTest::newRow("nested relative path") << u"a/b/c.txt"_s << u"c.txt"_s;
    QTest::newRow("absolute system path") << u"/etc/passwd"_s << u"passwd"_s;
    QTest::newRow("absolute path to existing file")
        << QDir(_outside->path()).filePath(u"target.txt"_s) << u"target.txt"_s;
    QTest::newRow("backslash traversal") << u"..\\..\\win.ini"_s << u"win.ini"_s;
    QTest::newRow("drive path") << u"C:\\evil\\x.bin"_s << u"x.bin"_s;
    QTest::newRow("mixed separators") << u"a\\b/../c\\d.txt"_s << u"d.txt"_s;
    // A last component of ".", "..", or nothing at all gives the unnamed name.
    QTest::newRow("dot dot") << u".."_s << kUnnamed;
    QTest::newRow("dot") << u"."_s << kUnnamed;
    QTest::newRow("empty") << QString() << kUnnamed;
    QTest::newRow("root") << u"/"_s << kUnnamed;
    QTest::newRow("ends in dot dot") << u"a/.."_s << kUnnamed;
    QTest::newRow("ends in backslash dot dot") << u"a\\.."_s << kUnnamed;
    QTest::newRow("ends in dot") << u"a/."_s << kUnnamed;
    QTest::newRow("ends in separator") << u"dir/"_s << kUnnamed;
    QTest::newRow("dot dot wrapped in isolates") << u"\u2066..\u2069"_s << kUnnamed;
    // Marks are removed before the name is checked, so ".", a mark, then "." is ".." and gives the
    // unnamed name.
    QTest::newRow("dot dot split by a mark") << u".\u200F."_s << kUnnamed;
    QTest::newRow("traversal split by marks") << u".\u200E./.\u202A./x.txt"_s << u"x.txt"_s;
    QTest::newRow("override before absolute path") << u"\u202E/etc/passwd"_s << u"passwd"_s;
    // The override character is removed, but the text it would have shown reversed is kept exactly
    // as written.
    QTest::newRow("override at start") << u"\u202Egpj.exe"_s << u"gpj.exe"_s;
    QTest::newRow("override inside") << u"invoice\u202Egpj.exe"_s << u"invoicegpj.exe"_s;
    QTest::newRow("isolates and marks") << u"\u2066photo\u2069\u200E.jpg\u200F"_s << u"photo.jpg"_s;
    QTest::newRow("every mark")
        << u"\u200E\u200F\u202A\u202B\u202Cx\u202D\u202E\u2066\u2067\u2068\u2069"_s << u"x"_s;
    QTest::newRow("surrounding spaces") << u"  photo.jpg  "_s << u"photo.jpg"_s;
    QTest::newRow("spaces around traversal") << u"  ../x.txt \t"_s << u"x.txt"_s;
    // Spaces are trimmed from the whole name, not from its last component. " .." therefore is
    // neither ".." nor trimmed, and it stays as a plain name.
    QTest::newRow("space before dot dot is a plain name") << u"a/ .."_s << u" .."_s;
    QTest::newRow("only marks and spaces") << u" \u200E \u2067 \u202C "_s << kUnnamed;
    QTest::newRow("only a NUL") << QString(nul) << kUnnamed;
    QTest::newRow("NUL inside") << QString(u"ph"_s + nul + u"oto.jpg"_s) << u"photo.jpg"_s;
    QTest::newRow("NUL after dot dot") << QString(u".."_s + nul) << kUnnamed;
    // The leading NUL is removed first, leaving "/../x.txt", and its last component is x.txt.
    QTest::newRow("NUL before traversal") << QString(nul + u"/../x.txt"_s) << u"x.txt"_s;
}

void TestFileHandler::peerNamesNeverLeaveDownloadFolder() {
    QFETCH(QString, name);
    QFETCH(QString, expected);

    const QString home = QDir::homePath();
    // Snapshots of the home folder, minus the download folder, and of the outside folder, compared
    // again after placement.
    const QStringList homeBefore = treeOf(home, _downloads);
    const QStringList outsideBefore = treeOf(_outside->path(), QString());
    // Resolves links, so a placed path that led out of the folder through one would show here.
    const QString canonicalFolder = QFileInfo(_downloads).canonicalFilePath();
    const QString expectedPath = QDir(_downloads).filePath(expected);

    QCOMPARE(QCoro::waitFor(FileHandler::getAvailableDestinationPath(name)), expectedPath);

    const std::optional<QString> placed = receive("peer data"_ba, name);
    QVERIFY(placed.has_value());
    QCOMPARE(*placed, expectedPath);

    // The placed path, with its links resolved, must be a real file lying directly in the download
    // folder.
    const QFileInfo real(QFileInfo(*placed).canonicalFilePath());
    QVERIFY(real.isFile());
    QCOMPARE(real.path(), canonicalFolder);
    QCOMPARE(real.fileName(), expected);
    QCOMPARE(readAll(real.filePath()), "peer data"_ba);
    // The download folder holds this one file and nothing else.
    QCOMPARE(entriesOf(_downloads), QStringList{expected});

    // Nothing appeared or vanished anywhere else.
    QCOMPARE(treeOf(home, _downloads), homeBefore);
    QCOMPARE(treeOf(_outside->path(), QString()), outsideBefore);
    QCOMPARE(readAll(QDir(_outside->path()).filePath(u"target.txt"_s)), "outside"_ba);
}

void TestFileHandler::symlinkInDownloadFolderIsNotWrittenThrough_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("linkName");
    // "missing", "file" or "folder": what the link points at, outside.
    QTest::addColumn<QString>("target");
    // Where the upload must land. The link's own name always counts as taken.
    QTest::addColumn<QString>("placed");

    QTest::newRow("dangling link")
        << u"photo.jpg"_s << u"photo.jpg"_s << u"missing"_s << u"photo_1.jpg"_s;
    QTest::newRow("link to a file")
        << u"photo.jpg"_s << u"photo.jpg"_s << u"file"_s << u"photo_1.jpg"_s;
    QTest::newRow("link to a folder") << u"photos"_s << u"photos"_s << u"folder"_s << u"photos_1"_s;
    // The peer's name cleans to "photo.jpg", which is the link's name, so the upload goes to
    // photo_1.jpg.
    QTest::newRow("link matched by cleaned name")
        << u"\u202E../photo.jpg "_s << u"photo.jpg"_s << u"file"_s << u"photo_1.jpg"_s;
    // ".." gives the unnamed name, and a dangling link already holds that name, so the upload goes
    // to unnamed_file_1.
    QTest::newRow("dangling link named unnamed_file")
        << u".."_s << kUnnamed << u"missing"_s << u"unnamed_file_1"_s;
}

void TestFileHandler::symlinkInDownloadFolderIsNotWrittenThrough() {
    QFETCH(QString, name);
    QFETCH(QString, linkName);
    QFETCH(QString, target);
    QFETCH(QString, placed);

    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    // The link points into a separate temporary folder. For "missing" nothing is created there.
    const QString targetPath = QDir(outside.path()).filePath(u"somewhere"_s);
    if (target == u"file") {
        QVERIFY(writeAll(targetPath, "outside"_ba));
    } else if (target == u"folder") {
        QVERIFY(QDir().mkpath(targetPath));
    }
    const QString linkPath = QDir(_downloads).filePath(linkName);
    QVERIFY(QFile::link(targetPath, linkPath));

    const std::optional<QString> result = receive("peer data"_ba, name);
    QVERIFY(result.has_value());
    QCOMPARE(*result, QDir(_downloads).filePath(placed));
    // The upload must be a new real file, not a write through the link.
    QVERIFY(!QFileInfo(*result).isSymLink());
    QCOMPARE(readAll(*result), "peer data"_ba);

    // The link and whatever it points at are as they were.
    QCOMPARE(QFileInfo(linkPath).symLinkTarget(), targetPath);
    if (target == u"missing") {
        QVERIFY(!QFileInfo::exists(targetPath));
    } else if (target == u"file") {
        QCOMPARE(readAll(targetPath), "outside"_ba);
    } else {
        QVERIFY(entriesOf(targetPath).isEmpty());
    }
    // Nothing new appeared beside the link's target.
    QCOMPARE(entriesOf(outside.path()),
             target == u"missing" ? QStringList() : QStringList{u"somewhere"_s});
}

void TestFileHandler::longNamesAreShortened_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("candidate");

    // A run of the letter "a" of the given length.
    const auto a = [](int count) {
        return QString(count, u'a');
    };
    const QString smile = u"\U0001F600"_s;
    // Names are kept within 255 UTF-8 bytes. Rows that fit pass through unchanged apart from the
    // number.
    QTest::newRow("short name") << u"photo.jpg"_s << 0 << u"photo.jpg"_s;
    QTest::newRow("short name, numbered") << u"photo.jpg"_s << 3 << u"photo_3.jpg"_s;
    QTest::newRow("255 bytes") << a(251) + u".txt"_s << 0 << a(251) + u".txt"_s;
    // 252 + 4 = 256 bytes is one too many, so one letter goes, giving 251 + 4 = 255.
    QTest::newRow("256 bytes") << a(252) + u".txt"_s << 0 << a(251) + u".txt"_s;
    // "_1" takes two bytes, so 249 + 2 + 4 = 255.
    QTest::newRow("255 bytes, numbered") << a(251) + u".txt"_s << 1 << a(249) + u"_1.txt"_s;
    // 245 + 6 for "_12345" + 4 for ".txt" = 255.
    QTest::newRow("long, large number") << a(300) + u".txt"_s << 12345 << a(245) + u"_12345.txt"_s;
    QTest::newRow("no extension") << a(300) << 0 << a(255);
    QTest::newRow("no extension, numbered") << a(300) << 2 << a(253) + u"_2"_s;
    // 1 + 62 * 4 bytes fit in the 251 left beside ".png"; the 63rd would not.
    QTest::newRow("four-byte characters not split")
        << u"a"_s + smile.repeated(70) + u".png"_s << 0 << u"a"_s + smile.repeated(62) + u".png"_s;
    QTest::newRow("three-byte characters")
        << u"\u6587"_s.repeated(100) + u".txt"_s << 1 << u"\u6587"_s.repeated(83) + u"_1.txt"_s;
    QTest::newRow("extension too long to keep")
        << u"x."_s + QString(300, u'b') << 0 << u"x."_s + QString(253, u'b');
    QTest::newRow("longest extension kept")
        << a(300) + u"."_s + QString(238, u'b') << 0 << a(16) + u"."_s + QString(238, u'b');
    QTest::newRow("extension one byte longer")
        << a(300) + u"."_s + QString(239, u'b') << 0 << a(255);
    // The leading dot belongs to the name, so 1 + 252 + 2 for "_1" = 255.
    QTest::newRow("long dot file") << u"."_s + a(300) << 1 << u"."_s + a(252) + u"_1"_s;
}

void TestFileHandler::longNamesAreShortened() {
    QFETCH(QString, name);
    QFETCH(int, n);
    QFETCH(QString, candidate);

    // candidateName only builds a name from the peer's name and a number, and it touches no file.
    const QString made = FileHandler::candidateName(name, n);
    QCOMPARE(made, candidate);
    QVERIFY(made.toUtf8().size() <= 255);
    // The name survives a UTF-8 round trip, so no character was cut in half.
    QCOMPARE(QString::fromUtf8(made.toUtf8()), made); // whole characters only

    // The file system takes the name, and a taken one gets the next number.
    const QString first = FileHandler::candidateName(name, 0);
    QVERIFY(writeAll(QDir(_downloads).filePath(first), "taken"_ba));
    const std::optional<QString> placed = receive("mine"_ba, name);
    QVERIFY(placed.has_value());
    QCOMPARE(*placed, QDir(_downloads).filePath(FileHandler::candidateName(name, 1)));
    QCOMPARE(readAll(*placed), "mine"_ba);
    QCOMPARE(QCoro::waitFor(FileHandler::getAvailableDestinationPath(name)),
             QDir(_downloads).filePath(FileHandler::candidateName(name, 2)));
}

// ---------------------------------------------------------------------------
// Receiving

std::optional<QString> TestFileHandler::receive(const QByteArray& content, const QString& name) {
    QString error;
    // On failure this gives null and fills in the error text.
    const std::unique_ptr<FileHandler::IncomingFile> file = FileHandler::createIncomingFile(&error);
    if (!file) {
        qWarning("cannot create an incoming file: %s", qPrintable(error));
        return std::nullopt;
    }
    if (!file->write(content)) {
        qWarning("cannot write: %s", qPrintable(file->error()));
        return std::nullopt;
    }
    // Gives the final path, or nothing when placement fails.
    return file->place(name);
}

void TestFileHandler::incomingFileArrivesWhole_data() {
    QTest::addColumn<bool>("unnamed");
    QTest::addColumn<qint64>("size");

    for (const bool unnamed : {true, false}) {
        const char* how = unnamed ? "unnamed" : "hidden";
        QTest::addRow("%s, empty", how) << unnamed << qint64(0);
        QTest::addRow("%s, one byte", how) << unnamed << qint64(1);
        // 3 MiB + 7 bytes, so the last write below is a short piece. The empty case makes no write
        // at all.
        QTest::addRow("%s, several MiB", how) << unnamed << qint64(3 * 1024 * 1024 + 7);
    }
}

void TestFileHandler::incomingFileArrivesWhole() {
    QFETCH(bool, unnamed);
    QFETCH(qint64, size);
    FileHandler::setUnnamedFilesAllowed(unnamed);

    const QByteArray content = randomBytes(size, 42);
    QString error;
    const std::unique_ptr<FileHandler::IncomingFile> file = FileHandler::createIncomingFile(&error);
    QVERIFY2(file, qPrintable(error));
    // Exactly when unnamed files are allowed, the upload has no hidden name.
    QCOMPARE(file->hiddenName().isEmpty(), unnamed);
    // In pieces, as a body arrives.
    for (qint64 at = 0; at < size; at += 100'000) {
        QVERIFY2(
            file->write(QByteArrayView(content).sliced(at, std::min<qint64>(100'000, size - at))),
            qPrintable(file->error()));
    }
    const std::optional<QString> placed = file->place(u"data.bin"_s);
    QVERIFY2(placed.has_value(), qPrintable(file->error()));
    QCOMPARE(*placed, QDir(_downloads).filePath(u"data.bin"_s));
    // Placing also closes the file.
    QVERIFY(!file->isOpen());
    QVERIFY(readAll(*placed) == content);
    QCOMPARE(entriesOf(_downloads), QStringList{u"data.bin"_s});

    // The usual mode of a new file, not the private one it was written with.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(*placed).constData(), &info), 0);
    // For a umask of 022 this is 0644.
    QCOMPARE(info.st_mode & 07777, 0666 & ~mask);
}

void TestFileHandler::incomingFileIsInvisibleUntilPlaced_data() {
    QTest::addColumn<bool>("unnamed");
    QTest::addColumn<bool>("placed"); // false: discarded instead

    QTest::newRow("unnamed, placed") << true << true;
    QTest::newRow("unnamed, discarded") << true << false;
    QTest::newRow("hidden, placed") << false << true;
    QTest::newRow("hidden, discarded") << false << false;
}

void TestFileHandler::incomingFileIsInvisibleUntilPlaced() {
    QFETCH(bool, unnamed);
    QFETCH(bool, placed);
    FileHandler::setUnnamedFilesAllowed(unnamed);

    QString error;
    std::unique_ptr<FileHandler::IncomingFile> file = FileHandler::createIncomingFile(&error);
    QVERIFY2(file, qPrintable(error));
    QVERIFY(file->write(randomBytes(64 * 1024, 3)));
    if (unnamed) {
        // An unnamed upload leaves nothing visible in the folder while it is written.
        QCOMPARE(entriesOf(_downloads), QStringList());
    } else {
        // Hidden, and readable by this user only.
        QCOMPARE(entriesOf(_downloads), QStringList{file->hiddenName()});
        // A hidden upload is the folder's only entry, and its name starts with the part-file
        // prefix.
        QVERIFY(file->hiddenName().startsWith(u".kitewave-part-"_s));
        struct stat info {};
        QCOMPARE(
            ::stat(QFile::encodeName(QDir(_downloads).filePath(file->hiddenName())).constData(),
                   &info),
            0);
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
    }
    if (placed) {
        QVERIFY(file->place(u"done.bin"_s).has_value());
        QCOMPARE(entriesOf(_downloads), QStringList{u"done.bin"_s});
        QCOMPARE(QFileInfo(QDir(_downloads).filePath(u"done.bin"_s)).size(), 64 * 1024);
    } else {
        // After discard the file is closed, and both writing and placing fail.
        file->discard();
        QVERIFY(!file->isOpen());
        QVERIFY(!file->write("more"_ba));
        QVERIFY(!file->place(u"done.bin"_s).has_value());
        QCOMPARE(entriesOf(_downloads), QStringList());
    }
    // Destroying an unplaced file discards it too.
    std::unique_ptr<FileHandler::IncomingFile> dropped = FileHandler::createIncomingFile(&error);
    QVERIFY(dropped && dropped->write("x"_ba));
    dropped.reset();
    // Only the file placed earlier, if any, remains.
    QCOMPARE(entriesOf(_downloads), placed ? QStringList{u"done.bin"_s} : QStringList());
}

void TestFileHandler::simultaneousPlacementsOfSameNameGetDistinctFiles_data() {
    QTest::addColumn<bool>("unnamed");
    QTest::addColumn<int>("count");

    QTest::newRow("unnamed, two") << true << 2;
    QTest::newRow("unnamed, eight") << true << 8;
    QTest::newRow("hidden, eight") << false << 8;
}

void TestFileHandler::simultaneousPlacementsOfSameNameGetDistinctFiles() {
    QFETCH(bool, unnamed);
    QFETCH(int, count);
    FileHandler::setUnnamedFilesAllowed(unnamed);

    // Every file is written before any is placed.
    const QString name = u"photo.jpg"_s;
    std::vector<std::unique_ptr<FileHandler::IncomingFile>> files;
    QSet<QByteArray> contents;
    for (int i = 0; i < count; ++i) {
        QString error;
        files.push_back(FileHandler::createIncomingFile(&error));
        QVERIFY2(files.back(), qPrintable(error));
        // Each content starts with its own index, so no two uploads can match.
        const QByteArray content =
            u"upload %1 "_s.arg(i).toUtf8() + randomBytes(qint64(256) * 1024, i);
        contents.insert(content);
        QVERIFY(files.back()->write(content));
    }
    QStringList placed;
    for (auto& file : files) {
        const std::optional<QString> result = file->place(name);
        QVERIFY(result.has_value());
        placed.append(QFileInfo(*result).fileName());
        // remove succeeds only for content not matched yet. Each placed file must therefore hold
        // one whole upload of its own.
        QVERIFY2(contents.remove(readAll(*result)), qPrintable(*result));
    }
    QVERIFY(contents.isEmpty());

    // photo.jpg plus photo_1.jpg up to photo_{count-1}.jpg. Both lists are sorted because only the
    // set of names is compared.
    QStringList expected{name};
    for (int n = 1; n < count; ++n) {
        expected.append(u"photo_%1.jpg"_s.arg(n));
    }
    expected.sort();
    placed.sort();
    QCOMPARE(placed, expected);
    QCOMPARE(entriesOf(_downloads), expected);
}

void TestFileHandler::placementNeverReplacesNameTakenMeanwhile_data() {
    QTest::addColumn<bool>("unnamed");
    QTest::addColumn<QString>("taken"); // "file", "folder" or "link": what appears

    for (const bool unnamed : {true, false}) {
        const char* how = unnamed ? "unnamed" : "hidden";
        QTest::addRow("%s, file", how) << unnamed << u"file"_s;
        QTest::addRow("%s, folder", how) << unnamed << u"folder"_s;
        QTest::addRow("%s, dangling link", how) << unnamed << u"link"_s;
    }
}

// Someone else creates the chosen name after it was found free and before
// the file is placed there: the file takes the next name, and what the other
// one created stays as it was.
void TestFileHandler::placementNeverReplacesNameTakenMeanwhile() {
    QFETCH(bool, unnamed);
    QFETCH(QString, taken);
    FileHandler::setUnnamedFilesAllowed(unnamed);

    const QString wanted = QDir(_downloads).filePath(u"report.pdf"_s);
    // The name is free before the hook starts taking it.
    QCOMPARE(QCoro::waitFor(FileHandler::getAvailableDestinationPath(u"report.pdf"_s)), wanted);
    QStringList tried;
    // Called with each path just before the file is placed there. At the first path it creates the
    // file, folder or dangling link in the upload's way.
    FileHandler::setBeforePlacementHook([&](const QString& path) {
        tried.append(path);
        if (path != wanted) {
            return;
        }
        if (taken == u"file") {
            writeAll(path, "theirs"_ba);
        } else if (taken == u"folder") {
            QDir().mkpath(path);
        } else {
            QFile::link(QDir(_outside->path()).filePath(u"nowhere"_s), path);
        }
    });

    const std::optional<QString> placed = receive("mine"_ba, u"report.pdf"_s);
    QVERIFY(placed.has_value());
    QCOMPARE(*placed, QDir(_downloads).filePath(u"report_1.pdf"_s));
    // Exactly two attempts: the taken name, then the next one.
    QCOMPARE(tried, (QStringList{wanted, *placed}));
    QCOMPARE(readAll(*placed), "mine"_ba);
    if (taken == u"file") {
        QCOMPARE(readAll(wanted), "theirs"_ba);
    } else if (taken == u"folder") {
        QVERIFY(QFileInfo(wanted).isDir() && entriesOf(wanted).isEmpty());
    } else {
        QVERIFY(QFileInfo(wanted).isSymLink());
        QVERIFY(!QFileInfo::exists(QDir(_outside->path()).filePath(u"nowhere"_s)));
    }
    // Both names exist, and no hidden part file is left.
    QCOMPARE(entriesOf(_downloads), (QStringList{u"report.pdf"_s, u"report_1.pdf"_s}));
}

void TestFileHandler::failedWriteLeavesNothing_data() {
    QTest::addColumn<bool>("unnamed");

    QTest::newRow("unnamed") << true;
    QTest::newRow("hidden") << false;
}

void TestFileHandler::failedWriteLeavesNothing() {
    QFETCH(bool, unnamed);
    FileHandler::setUnnamedFilesAllowed(unnamed);

    QString error;
    std::unique_ptr<FileHandler::IncomingFile> file = FileHandler::createIncomingFile(&error);
    QVERIFY2(file, qPrintable(error));
    {
        // Writes past 16 KiB fail, so the upload breaks off part-way.
        const FileSizeLimit limit(rlim_t(16) * 1024);
        // Without an active limit the write below would succeed and the test would prove nothing.
        QVERIFY(limit.active());
        QVERIFY(!file->write(randomBytes(qint64(256) * 1024, 7)));
    }
    // The write failure is kept as the file's error text after the limit's scope ends.
    QCOMPARE(file->error(), u"File too large"_s);
    // Destroying the failed upload leaves nothing in the folder.
    file.reset();
    QCOMPARE(entriesOf(_downloads), QStringList());
}

// Where uploads have hidden names, a leftover of a killed program goes, and
// the file of an upload that is still being written stays.
void TestFileHandler::abandonedIncomingFilesAreRemoved() {
    FileHandler::setUnnamedFilesAllowed(false);
    QString error;
    const std::unique_ptr<FileHandler::IncomingFile> live = FileHandler::createIncomingFile(&error);
    QVERIFY2(live, qPrintable(error));
    QVERIFY(live->write("still arriving"_ba));
    // A name with the part-file prefix that no live upload owns.
    const QString leftover = u".kitewave-part-00000000deadbeef"_s;
    QVERIFY(writeAll(QDir(_downloads).filePath(leftover), "half"_ba));
    // Another hidden file that lacks the prefix must be kept.
    QVERIFY(writeAll(QDir(_downloads).filePath(u".hidden-by-user"_s), "keep"_ba));

    // Collects the log lines written while it lives.
    LogCapture log;
    FileHandler::removeAbandonedIncomingFiles();
    // Exactly one log line, naming the removed leftover.
    QCOMPARE(log.lines(),
             QStringList{u"[FileHandler] Removed an unfinished upload: "_s + leftover});
    QStringList expected{live->hiddenName(), u".hidden-by-user"_s};
    expected.sort();
    QCOMPARE(entriesOf(_downloads), expected);

    // The live upload is still whole after the sweep and can be placed.
    QVERIFY(live->place(u"arrived.txt"_s).has_value());
    QCOMPARE(readAll(QDir(_downloads).filePath(u"arrived.txt"_s)), "still arriving"_ba);
}

// ---------------------------------------------------------------------------
// Display text

void TestFileHandler::formatFileSize_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");

    // Sizes under 1024 stay whole bytes, negative ones included. From KB on there is one decimal,
    // with powers of 1024.
    QTest::newRow("zero") << qint64(0) << u"0 B"_s;
    QTest::newRow("largest byte count") << qint64(1023) << u"1023 B"_s;
    QTest::newRow("negative") << qint64(-5) << u"-5 B"_s;
    QTest::newRow("one KB") << qint64(1024) << u"1.0 KB"_s;
    QTest::newRow("one and a half KB") << qint64(1536) << u"1.5 KB"_s;
    QTest::newRow("rounds down") << qint64(1075) << u"1.0 KB"_s;
    // 1075 / 1024 ≈ 1.0498 rounds to 1.0, and 1126 / 1024 ≈ 1.0996 rounds to 1.1.
    QTest::newRow("rounds up") << qint64(1126) << u"1.1 KB"_s;
    // 1048575 / 1024 ≈ 1023.999, shown as "1024.0 KB". The unit follows the byte count before
    // rounding.
    QTest::newRow("largest KB") << qint64(1048575) << u"1024.0 KB"_s;
    QTest::newRow("one MB") << qint64(1048576) << u"1.0 MB"_s;
    QTest::newRow("largest MB") << qint64(1073741823) << u"1024.0 MB"_s;
    QTest::newRow("one GB") << qint64(1073741824) << u"1.0 GB"_s;
    // GB is the largest unit: 5 × 1024 = 5120 GB.
    QTest::newRow("terabytes stay in GB")
        << qint64(5) * 1024 * 1024 * 1024 * 1024 << u"5120.0 GB"_s;
}

void TestFileHandler::formatFileSize() {
    QFETCH(qint64, bytes);
    QFETCH(QString, text);

    // formatFileSize is fileSizeText wrapped in U+2066 and U+2069.
    QCOMPARE(FileHandler::formatFileSize(bytes), QString(QChar(0x2066) + text + QChar(0x2069)));
    QCOMPARE(FileHandler::fileSizeText(bytes), text);
}

void TestFileHandler::formatFileSizeIgnoresLocale() {
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The default locale is restored before the comparison, so a failing comparison does not leave
    // it German for later tests.
    const QString text = FileHandler::formatFileSize(1536);
    QLocale::setDefault(previous);
    // A point, not the German decimal comma.
    QCOMPARE(text, u"\u20661.5 KB\u2069"_s);
}

void TestFileHandler::isolate_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("isolated");

    // Empty text gets no isolate characters, but a single space does.
    QTest::newRow("empty stays empty") << QString() << QString();
    QTest::newRow("number") << u"12 KB"_s << u"\u206612 KB\u2069"_s;
    QTest::newRow("single space") << u" "_s << u"\u2066 \u2069"_s;
}

void TestFileHandler::isolate() {
    QFETCH(QString, text);
    QFETCH(QString, isolated);

    QCOMPARE(BidiHelper::isolate(text), isolated);
}

void TestFileHandler::sanitizeFileName_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cleaned");

    QTest::newRow("plain") << u"photo.jpg"_s << u"photo.jpg"_s;
    QTest::newRow("empty") << QString() << QString();
    // Marks U+200E and U+200F, embeddings and overrides U+202A to U+202E, and isolates U+2066 to
    // U+2069 are removed.
    QTest::newRow("left-to-right mark") << u"a\u200Eb"_s << u"ab"_s;
    QTest::newRow("right-to-left mark") << u"a\u200Fb"_s << u"ab"_s;
    QTest::newRow("embeddings and overrides")
        << u"\u202Aa\u202Bb\u202Cc\u202Dd\u202Ee"_s << u"abcde"_s;
    QTest::newRow("isolates") << u"\u2066a\u2067b\u2068c\u2069"_s << u"abc"_s;
    QTest::newRow("trims spaces") << u"  name.txt \t\n"_s << u"name.txt"_s;
    // Trimming comes after the marks are removed, so spaces hidden behind them go too.
    QTest::newRow("trims after removing marks") << u"\u202E  name.txt  \u2069"_s << u"name.txt"_s;
    QTest::newRow("inner spaces kept") << u"my  file.txt"_s << u"my  file.txt"_s;
    QTest::newRow("only marks and spaces") << u" \u200E \u202E \u2066 "_s << QString();
    QTest::newRow("right-to-left letters kept")
        << u"\u0645\u0644\u0641.txt"_s << u"\u0645\u0644\u0641.txt"_s;
    // U+061C is not in the removed ranges and is kept, as are the characters just outside each
    // range.
    QTest::newRow("arabic letter mark kept") << u"a\u061Cb"_s << u"a\u061Cb"_s;
    QTest::newRow("neighbours of the ranges kept")
        << u"a\u200Db\u2010c\u2029d\u202Fe\u2065f\u206Ag"_s
        << u"a\u200Db\u2010c\u2029d\u202Fe\u2065f\u206Ag"_s;
    // Separators and ".." are kept, because this cleaning does not deal with paths.
    QTest::newRow("path kept") << u"../a\u202E/b"_s << u"../a/b"_s;
    QTest::newRow("NUL") << QString(u"a"_s + QChar(0) + u"b"_s) << u"ab"_s;
    // C0 controls, DEL and C1 controls are removed, and that includes tab, newline and carriage
    // return.
    QTest::newRow("C0 controls") << u"a\u0001b\u001Bc\u001Fd\ne\rf"_s << u"abcdef"_s;
    QTest::newRow("DEL") << u"a\u007Fb"_s << u"ab"_s;
    QTest::newRow("C1 controls") << u"a\u0080b\u0085c\u009Bd\u009Fe"_s << u"abcde"_s;
    // Only the escape character goes, and the rest of the sequence stays as text.
    QTest::newRow("escape sequence") << u"\u001B[2Jname.txt"_s << u"[2Jname.txt"_s;
    QTest::newRow("spaces inside controls trimmed") << u"\u0007 name \u0090"_s << u"name"_s;
    QTest::newRow("only controls") << u"\t\n\u0000\u007F\u0085"_s << QString();
    // Space, "~", U+00A0, U+00A1 and U+00FF lie just outside the control ranges and are kept.
    QTest::newRow("neighbours of the controls kept")
        << u"a b~c\u00A0d\u00A1e\u00FF"_s << u"a b~c\u00A0d\u00A1e\u00FF"_s;
}

void TestFileHandler::sanitizeFileName() {
    QFETCH(QString, text);
    QFETCH(QString, cleaned);

    QCOMPARE(BidiHelper::sanitizeFileName(text), cleaned);
}

// ---------------------------------------------------------------------------
// Opening

void TestFileHandler::openFolderOpensContainingFolder_data() {
    QTest::addColumn<bool>("hasPath");
    // Relative to the download folder.
    QTest::addColumn<QString>("filePath");
    QTest::addColumn<bool>("folderExists");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("viaChoice");
    // Relative to the download folder. Empty means the download folder itself.
    QTest::addColumn<QString>("opened");

    QTest::newRow("file in existing folder")
        << true << u"sub/x.txt"_s << true << 0 << false << u"sub"_s;
    QTest::newRow("file in vanished folder")
        << true << u"gone/deeper/x.txt"_s << false << 0 << false << u"gone/deeper"_s;
    QTest::newRow("no path") << false << QString() << true << 0 << false << QString();
    QTest::newRow("no path, download folder vanished")
        << false << QString() << false << 0 << false << QString();
    // An empty path is treated like no path.
    QTest::newRow("empty path") << true << QString() << true << 0 << false << QString();
    QTest::newRow("exit status is not examined")
        << true << u"sub/x.txt"_s << true << 1 << false << u"sub"_s;
    QTest::newRow("choice with path") << true << u"sub/x.txt"_s << true << 0 << true << u"sub"_s;
    QTest::newRow("choice without path") << false << QString() << true << 0 << true << QString();
}

void TestFileHandler::openFolderOpensContainingFolder() {
    QFETCH(bool, hasPath);
    QFETCH(QString, filePath);
    QFETCH(bool, folderExists);
    QFETCH(int, exitCode);
    QFETCH(bool, viaChoice);
    QFETCH(QString, opened);

    QDir downloads(_downloads);
    // The folder xdg-open should be given.
    const QString openedPath = opened.isEmpty() ? _downloads : downloads.filePath(opened);
    std::optional<QString> argument;
    if (hasPath) {
        // The optional left empty stands for no path, while an empty string is a path that is
        // given but empty.
        argument = filePath.isEmpty() ? QString() : downloads.filePath(filePath);
    }
    if (folderExists) {
        QVERIFY(QDir().mkpath(openedPath));
    } else {
        // Removes the whole download folder, so neither it nor any folder under it exists.
        QVERIFY(downloads.removeRecursively());
    }
    installFakeXdgOpen(exitCode);

    const bool result = viaChoice ? QCoro::waitFor(FileHandler::openFolderChoice(argument))
                                  : QCoro::waitFor(FileHandler::openFolder(argument));
    // Every case reports success.
    QVERIFY(result);
    QCOMPARE(xdgOpenCalls(), QStringList{openedPath});
    // The opened folder exists afterwards, even where it was missing before.
    QVERIFY(QFileInfo(openedPath).isDir());
}

void TestFileHandler::openFolderWithoutXdgOpenAsksOpener_data() {
    QTest::addColumn<bool>("customOpener");
    QTest::addColumn<bool>("answer");

    // The default opener runs xdg-open too, so it fails the same way.
    QTest::newRow("default opener") << false << false;
    QTest::newRow("opener succeeds") << true << true;
    QTest::newRow("opener declines") << true << false;
}

void TestFileHandler::openFolderWithoutXdgOpenAsksOpener() {
    QFETCH(bool, customOpener);
    QFETCH(bool, answer);

    g_openerCalls.clear();
    if (customOpener) {
        g_openerAnswer = answer;
        FileHandler::setOpener([](const QString& path) -> QCoro::Task<bool> {
            g_openerCalls.append(path);
            co_return g_openerAnswer;
        });
    }
    // Nothing can be found on PATH, so xdg-open fails to start.
    hideXdgOpen();

    LogCapture log;
    QElapsedTimer timer;
    timer.start();
    // The result is the opener's answer. With the default opener it is false.
    QCOMPARE(QCoro::waitFor(FileHandler::openFolder()), answer);
    // A missing program is noticed at once, not after a start timeout.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!log.lines().isEmpty());
    // The first log line reports the xdg-open failure.
    QVERIFY2(log.lines().constFirst().startsWith(u"[FileHandler] Linux xdg-open error: "_s),
             qPrintable(log.lines().constFirst()));
    // Only a custom opener is asked, and it receives the download folder.
    QCOMPARE(g_openerCalls, customOpener ? QStringList{_downloads} : QStringList());
}

void TestFileHandler::openFileReportsOpenerAnswer_data() {
    QTest::addColumn<bool>("xdgOpenPresent");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("opened");

    QTest::newRow("accepted") << true << 0 << true;
    // Any exit code other than 0 means the file was not opened.
    QTest::newRow("refused") << true << 1 << false;
    QTest::newRow("no application") << true << 3 << false;
    QTest::newRow("xdg-open missing") << false << 0 << false;
}

void TestFileHandler::openFileReportsOpenerAnswer() {
    QFETCH(bool, xdgOpenPresent);
    QFETCH(int, exitCode);
    QFETCH(bool, opened);

    const QString path = QDir(_downloads).filePath(u"report.pdf"_s);
    QVERIFY(writeAll(path, "%PDF"_ba));
    if (xdgOpenPresent) {
        installFakeXdgOpen(exitCode);
    } else {
        hideXdgOpen();
    }

    QCOMPARE(QCoro::waitFor(FileHandler::openFile(path)), opened);
    // No custom opener is set, so each opening runs xdg-open with the file's path, and a missing
    // xdg-open records nothing.
    QCOMPARE(xdgOpenCalls(), xdgOpenPresent ? QStringList{path} : QStringList());
}

void TestFileHandler::openFileTurnsOpenerErrorIntoFalse() {
    FileHandler::setOpener([](const QString&) -> QCoro::Task<bool> {
        throw std::runtime_error("no desktop session");
        // co_return makes the lambda a coroutine, so the throw happens inside the task openFile
        // waits on.
        co_return true;
    });

    LogCapture log;
    QVERIFY(!QCoro::waitFor(FileHandler::openFile(QDir(_downloads).filePath(u"x.txt"_s))));
    // The error is logged exactly once, and openFile gives false instead of passing the exception
    // on.
    QCOMPARE(log.lines().size(), 1);
    QVERIFY(log.lines().constFirst().startsWith(u"[FileHandler] "_s));
    QVERIFY(log.lines().constFirst().contains(u"no desktop session"_s));
}

KITEWAVE_TEST_MAIN(TestFileHandler)

#include "test_file_handler.moc"
