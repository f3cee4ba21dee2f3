/*
 * Starts the real kitewave program from the folder named by KITEWAVE_BIN_DIR on Qt's offscreen
 * platform, with two empty files from a temporary folder as arguments, and checks the lines it
 * logs. runUntil polls the merged output until an expected line appears, the program exits or 20
 * seconds pass, then stops it and returns the whole log. initTestCase must run first so that the
 * files exist. One case expects a shown window; the other expects an autostart that stays hidden;
 * both check the launch files the program reports.
 */
#include "test_env.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Starts the real desktop program on the offscreen platform and reads what it
// logs about its window and the files it was given.
class TestDesktopStart : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so the files made in initTestCase are there for every
    // case.
    QTemporaryDir _dir;

    // Runs kitewave until `expected` appears in its log (or 20 s pass), then
    // stops it. Returns everything it logged.
    static QString runUntil(const QStringList& arguments, const QString& expected) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the program create its window without a display.
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        process.setProcessEnvironment(env);
        // Merged channels put stderr, where Qt's log output usually goes, into the same read as
        // stdout.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(qEnvironmentVariable("KITEWAVE_BIN_DIR") + u"/kitewave", arguments);
        QString log;
        const QDeadlineTimer deadline(20'000);
        // The state check ends the loop as soon as the program exits, instead of waiting out the
        // 20 seconds.
        while (!log.contains(expected) && !deadline.hasExpired() &&
               process.state() != QProcess::NotRunning) {
            process.waitForReadyRead(200);
            log += QString::fromUtf8(process.readAll());
        }
        process.terminate();
        if (!process.waitForFinished(5'000)) {
            process.kill();
            process.waitForFinished(5'000);
        }
        // A last read picks up what was written between the final poll and the exit.
        return log + QString::fromUtf8(process.readAll());
    }

private Q_SLOTS:
    void initTestCase() {
        for (const char* name : {"one.txt", "two.png"}) {
            QFile file(QDir(_dir.path()).filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }

    void showsTheWindowAndKeepsLaunchFiles() {
        const QString one = QDir(_dir.path()).filePath(u"one.txt"_s);
        const QString two = QDir(_dir.path()).filePath(u"two.png"_s);
        const QString log =
            runUntil({one, _dir.path(), u"-x"_s, two, one}, u"[Kitewave] Window shown"_s);
        QVERIFY2(log.contains(
                     u"[Kitewave] Window shown: Kitewave - Fast Nearby File Share (1000x680)"_s),
                 qPrintable(log));
        QVERIFY2(log.contains(u"[Kitewave] Launch files: 3 "_s + one + u", " + two + u", " + one),
                 qPrintable(log));
    }

    void autostartStaysHidden() {
        const QString two = QDir(_dir.path()).filePath(u"two.png"_s);
        const QString log = runUntil({u"--autostart"_s, two}, u"[Kitewave] Started hidden"_s);
        QVERIFY2(log.contains(u"[Kitewave] Started hidden (autostart)"_s), qPrintable(log));
        QVERIFY2(log.contains(u"[Kitewave] Launch files: 1 "_s + two), qPrintable(log));
        QVERIFY(!log.contains(u"Window shown"_s));
    }
};

KITEWAVE_TEST_MAIN(TestDesktopStart)
#include "test_desktop_start.moc"
