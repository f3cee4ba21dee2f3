/*
 * Tests LaunchOptions::parse on argument lists. Only the exact argument --autostart sets the flag.
 * files keeps only arguments naming an existing file or a link to one, in the given order and with
 * repeats. initTestCase builds the fixture in a temporary folder: two files, a subfolder, a link
 * to the first file and a link to a path never created.
 */
#include "app/launch_options.h"

#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestLaunchOptions : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _dir;
    QString _fileA;
    QString _fileB;
    QString _folder;
    QString _linkToA;
    QString _danglingLink;

    // Only joins a name to the temporary folder's path; nothing is created.
    QString at(const QString& name) const { return QDir(_dir.path()).filePath(name); }

private Q_SLOTS:
    void initTestCase() {
        _fileA = at(u"a.txt"_s);
        _fileB = at(u"b with spaces.bin"_s);
        _folder = at(u"folder"_s);
        _linkToA = at(u"link-to-a"_s);
        _danglingLink = at(u"dangling"_s);
        for (const QString& path : {_fileA, _fileB}) {
            QFile file(path);
            // Opening for writing creates an empty file, which is all the tests need.
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir().mkpath(_folder));
        QVERIFY(QFile::link(_fileA, _linkToA));
        // The target is never created, so this link dangles.
        QVERIFY(QFile::link(at(u"missing"_s), _danglingLink));
    }

    void parse_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("autostart");
        QTest::addColumn<QStringList>("files");

        QTest::newRow("no arguments") << QStringList{} << false << QStringList{};
        // No program name is expected first: a list holding only the flag still sets it.
        QTest::newRow("autostart alone") << QStringList{u"--autostart"_s} << true << QStringList{};
        // The flag may sit between files and is left out of the file list.
        QTest::newRow("autostart with two files")
            << QStringList{_fileA, u"--autostart"_s, _fileB} << true << QStringList{_fileA, _fileB};
        QTest::newRow("other letter case is not the flag")
            << QStringList{u"--Autostart"_s, u"--AUTOSTART"_s} << false << QStringList{};
        QTest::newRow("single dash is not the flag")
            << QStringList{u"-autostart"_s} << false << QStringList{};
        QTest::newRow("flag with a value is not the flag")
            << QStringList{u"--autostart=1"_s} << false << QStringList{};
        // A folder, a path that does not exist and an option are dropped, and the two files keep
        // their given order.
        QTest::newRow("folders, missing paths and options dropped, order kept")
            << QStringList{_fileB, _folder, at(u"nope.txt"_s), u"-x"_s, _fileA} << false
            << QStringList{_fileB, _fileA};
        QTest::newRow("same path twice is listed twice")
            << QStringList{_fileA, _fileA} << false << QStringList{_fileA, _fileA};
        QTest::newRow("a link to a file is kept, a dangling link is not")
            << QStringList{_linkToA, _danglingLink} << false << QStringList{_linkToA};
        QTest::newRow("an existing file whose name begins with a dash is an option")
            << QStringList{u"-"_s + _fileA} << false << QStringList{};
    }

    void parse() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, autostart);
        QFETCH(QStringList, files);
        const LaunchOptions options = LaunchOptions::parse(arguments);
        QCOMPARE(options.autostart, autostart);
        QCOMPARE(options.files, files);
    }
};

KITEWAVE_TEST_MAIN(TestLaunchOptions)
#include "test_launch_options.moc"
