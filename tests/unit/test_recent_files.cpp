// RecentFiles::merge: the home screen's recent files from the completed
// transfers of the run and the download folder's listing, on real files.

#include "models/local_item.h"
#include "models/transfer.h"
#include "services/recent_files.h"
#include "test_env.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every file made on disk holds these bytes (7): a record of size 0 shows them.
const QByteArray kContent = "content"_ba;

} // namespace

// Each row builds its transfers and listing inside one temporary folder and compares the merged
// result as "NAME:SIZE:DAY" text. Dates are whole-day offsets from _now, so _now.daysTo turns them
// back into the same small integers.
class TestRecentFiles : public QObject {
    Q_OBJECT

private:
    // One folder serves every row and test of the run, so files made by earlier rows stay on disk
    // for later ones.
    QTemporaryDir _dir;
    // Taken once, so day() and the daysTo in merges() use the same base: day(-3) reads back as
    // exactly -3.
    QDateTime _now = QDateTime::currentDateTime();

    QString pathOf(const QString& name) const { return QDir(_dir.path()).filePath(name); }
    QDateTime day(int offset) const { return _now.addDays(offset); }

    // Returns true only when the file opens and all 7 bytes land. Truncate resets a name reused
    // across rows to length 7.
    bool make(const QString& name) {
        QFile file(pathOf(name));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
               file.write(kContent) == kContent.size();
    }

    // "KIND:NAME:SIZE:DAY", KIND one of
    //   c  completed incoming, saved at NAME (made on disk)
    //   o  completed outgoing, sent from NAME (made on disk)
    //   m  completed incoming whose saved file is gone
    //   f  failed incoming, saved at NAME (made on disk)
    FileTransfer transfer(const QString& spec, int index) {
        // For example, "c:a.txt:5:-3" gives kind "c", name "a.txt", size 5 and day -3.
        const QStringList part = spec.split(u':');
        const QString kind = part.at(0);
        const QString& name = part.at(1);
        // For "m" nothing is written, so the record points at a path with no file behind it.
        if (kind != u"m") {
            make(name);
        }
        // Only "o" is outgoing; "m" and "f" are incoming like "c".
        const bool incoming = kind != u"o";
        const TransferStatus status =
            kind == u"f" ? TransferStatus::failed : TransferStatus::completed;
        // The same path becomes the saved path of an incoming record or the source path of an
        // outgoing one, through the last two constructor arguments.
        const std::optional<QString> path = pathOf(name);
        // The id is "t" plus the row index (t0, t1, ...). Transferred bytes are 0 and there is no
        // error message.
        return FileTransfer(u"t"_s + QString::number(index), name, part.at(2).toLongLong(), status,
                            incoming, 0, std::nullopt, day(part.at(3).toInt()),
                            incoming ? path : std::nullopt, incoming ? std::nullopt : path);
    }

    // "NAME:SIZE:DAY" a listed file, "D:NAME:DAY" a listed folder.
    LocalItem listed(const QString& spec) const {
        const QStringList part = spec.split(u':');
        // The first field "D" marks a folder, whose spec has no size.
        if (part.at(0) == u"D") {
            return LocalItem::folder(pathOf(part.at(1)), part.at(1), day(part.at(2).toInt()));
        }
        // Listed files are not made on disk. Their size comes from the spec and shows in the
        // expected output unchanged, as with x.txt at 3.
        return LocalItem::file(pathOf(part.at(0)), part.at(0), part.at(1).toLongLong(),
                               day(part.at(2).toInt()));
    }

private Q_SLOTS:
    void merges_data() {
        QTest::addColumn<QStringList>("transfers");
        QTest::addColumn<QStringList>("listing");
        // "NAME:SIZE:DAY" in the order shown.
        QTest::addColumn<QStringList>("expected");

        // The transfer and the listing name the same path. The expected size 5 and day -3 come
        // from the transfer, not from the listing's 7 and -1.
        QTest::newRow("a completed file is listed with the transfer's date")
            << QStringList{u"c:a.txt:5:-3"_s} << QStringList{u"a.txt:7:-1"_s}
            << QStringList{u"a.txt:5:-3"_s};
        // Both records point at a.txt. The one at day -1 is newer than day -4, so its size 5 is
        // kept.
        QTest::newRow("the same path twice keeps the newest transfer")
            << QStringList{u"c:a.txt:5:-1"_s, u"c:a.txt:9:-4"_s} << QStringList{}
            << QStringList{u"a.txt:5:-1"_s};
        QTest::newRow("a transfer whose file is gone is skipped")
            << QStringList{u"m:gone.txt:5:-1"_s, u"c:b.txt:5:-2"_s} << QStringList{}
            << QStringList{u"b.txt:5:-2"_s};
        // The record claims 0 bytes. The expected 7 is the length of kContent written by make().
        QTest::newRow("size 0 falls back to the length on disk")
            << QStringList{u"c:empty.txt:0:-1"_s} << QStringList{}
            << QStringList{u"empty.txt:7:-1"_s};
        QTest::newRow("only completed transfers count")
            << QStringList{u"f:broken.txt:5:-1"_s} << QStringList{} << QStringList{};
        QTest::newRow("a sent file is listed under its source path")
            << QStringList{u"o:sent.pdf:5:-1"_s} << QStringList{}
            << QStringList{u"sent.pdf:5:-1"_s};
        QTest::newRow("folders of the listing are left out")
            << QStringList{} << QStringList{u"D:album:0"_s, u"x.txt:3:-2"_s}
            << QStringList{u"x.txt:3:-2"_s};
        // Both sources are ordered together by date: -1 (listed), -3 (transfer), -4 (listed), -5
        // (transfer).
        QTest::newRow("newest first across both")
            << QStringList{u"c:old.txt:5:-5"_s, u"c:mid.txt:5:-3"_s}
            << QStringList{u"new.txt:3:-1"_s, u"older.txt:3:-4"_s}
            << QStringList{u"new.txt:3:-1"_s, u"mid.txt:5:-3"_s, u"older.txt:3:-4"_s,
                           u"old.txt:5:-5"_s};

        QStringList eleven;
        QStringList newestTen;
        // Row i gets day -i, so f0 is newest and f10, at day -10, is the one the limit of 10
        // drops.
        for (int i = 0; i < 11; ++i) {
            // Transfers come newest first.
            eleven.append(u"c:f%1.txt:5:%2"_s.arg(i).arg(-i));
            if (i < 10) {
                newestTen.append(u"f%1.txt:5:%2"_s.arg(i).arg(-i));
            }
        }
        QTest::newRow("11 candidates keep the 10 newest") << eleven << QStringList{} << newestTen;
        // Transfers f0 to f5 (days 0 to -5) plus listed l6 to l10 (days -6 to -10) make 11. Only
        // l10 falls outside the 10 newest.
        QTest::newRow("11 candidates from both keep the 10 newest")
            << eleven.mid(0, 6)
            << QStringList{u"l6.txt:3:-6"_s, u"l7.txt:3:-7"_s, u"l8.txt:3:-8"_s, u"l9.txt:3:-9"_s,
                           u"l10.txt:3:-10"_s}
            << (newestTen.mid(0, 6) + QStringList{u"l6.txt:3:-6"_s, u"l7.txt:3:-7"_s,
                                                  u"l8.txt:3:-8"_s, u"l9.txt:3:-9"_s});
    }

    void merges() {
        QFETCH(QStringList, transfers);
        QFETCH(QStringList, listing);
        QFETCH(QStringList, expected);
        // Every file and path in the rows depends on the temporary folder having been created.
        QVERIFY(_dir.isValid());
        QList<FileTransfer> records;
        for (qsizetype i = 0; i < transfers.size(); ++i) {
            records.append(transfer(transfers.at(i), static_cast<int>(i)));
        }
        QList<LocalItem> entries;
        for (const QString& spec : std::as_const(listing)) {
            entries.append(listed(spec));
        }

        // The limit of 10 is what the two "11 candidates" rows test against.
        const QList<LocalItem> merged = RecentFiles::merge(records, entries, 10);
        QStringList shown;
        for (const LocalItem& item : merged) {
            // Each result must carry the full path in the test folder, so its name alone
            // identifies the file.
            QCOMPARE(item.path, pathOf(item.name));
            QVERIFY(!item.isDirectory);
            const qint64 days = _now.daysTo(item.modified);
            shown.append(u"%1:%2:%3"_s.arg(item.name).arg(item.size).arg(days));
        }
        QCOMPARE(shown, expected);
    }

    // Reads the extension from a completed record whose file name has capital letters.
    void itemsCarryTheirExtension() {
        QVERIFY(make(u"Holiday.JPG"_s));
        const FileTransfer record(u"t1"_s, u"Holiday.JPG"_s, 7, TransferStatus::completed, true, 7,
                                  std::nullopt, _now, pathOf(u"Holiday.JPG"_s));
        const QList<LocalItem> merged = RecentFiles::merge({record}, {}, 10);
        QCOMPARE(merged.size(), 1);
        // The extension keeps its dot and comes back in lower case, from "Holiday.JPG".
        QCOMPARE(merged.at(0).extension, u".jpg"_s);
        QVERIFY(merged.at(0).isImage());
    }
};

KITEWAVE_TEST_MAIN(TestRecentFiles)
#include "test_recent_files.moc"
