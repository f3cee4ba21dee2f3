/*
 * Starts the real desktop program as child processes, offscreen, with XDG_RUNTIME_DIR set to a
 * fresh temporary folder per test, so each test has its own instance socket. A first start,
 * usually with --autostart, is waited on through its merged log until it reports being up. Later
 * starts are run to their end and must exit 0 after handing their arguments over, while the first
 * start's log shows what it received. Every process is kept in _running and killed in cleanup, and
 * the shared _files folder holds the sample files and is every child's working folder.
 */
#include "test_env.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

// Real starts of the desktop program (offscreen) sharing one user's runtime
// folder: the first runs on, later ones hand their files to it and end.
class TestSingleInstance : public QObject {
    Q_OBJECT

private:
    // Holds one.txt and sub/two words.png, created once in initTestCase for all tests.
    QTemporaryDir _files;
    // Replaced in init before every test, so no socket from an earlier test is found.
    std::unique_ptr<QTemporaryDir> _runtime;
    // Owns each started process; the raw pointers that start returns stay valid until cleanup
    // clears the list.
    std::vector<std::unique_ptr<QProcess>> _running;

    QString file(const QString& name) const { return QDir(_files.path()).filePath(name); }
    QString socketPath() const { return _runtime->filePath(u"kitewave-instance"_s); }

    QProcess* start(const QStringList& arguments) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the program create and show its window with no display.
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"XDG_RUNTIME_DIR"_s, _runtime->path());
        process->setProcessEnvironment(env);
        // Merged, so one readAll sees every log line whichever stream it is written to.
        process->setProcessChannelMode(QProcess::MergedChannels);
        // The working folder is _files, so relative arguments name the sample files.
        process->setWorkingDirectory(_files.path());
        process->start(qEnvironmentVariable("KITEWAVE_BIN_DIR") + u"/kitewave", arguments);
        _running.push_back(std::move(process));
        return _running.back().get();
    }

    // Reads the process's log until it holds `expected` (or 20 s pass).
    static bool waitForLog(QProcess* process, QString& log, const QString& expected) {
        const QDeadlineTimer deadline(20'000);
        // Text is appended to the caller's log, so a later call still sees earlier lines; it polls
        // in 100 ms steps.
        while (!log.contains(expected) && !deadline.hasExpired()) {
            process->waitForReadyRead(100);
            log += QString::fromUtf8(process->readAll());
            // Once the process has ended, a last read takes what is left and the loop stops
            // instead of waiting out the 20 s.
            if (process->state() == QProcess::NotRunning) {
                log += QString::fromUtf8(process->readAll());
                break;
            }
        }
        return log.contains(expected);
    }

    // Runs a later start to its end; its exit code, or -1 when it hangs.
    int runToEnd(const QStringList& arguments, QString& log) {
        QProcess* process = start(arguments);
        if (!process->waitForFinished(20'000)) {
            return -1;
        }
        log = QString::fromUtf8(process->readAll());
        // A crash also yields -1, so only a normal exit reports its code.
        return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    }

    // Gives the first start's loop a moment to handle anything still queued.
    static QString settle(QProcess* process, QString& log) {
        // Waits up to 500 ms for output that may still arrive; used before checking that a line is
        // absent.
        process->waitForReadyRead(500);
        log += QString::fromUtf8(process->readAll());
        return log;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(QDir().mkpath(file(u"sub"_s)));
        for (const QString& name : {u"one.txt"_s, u"sub/two words.png"_s}) {
            // Opened for writing only to create the file, which stays empty.
            QFile f(file(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
    }

    void init() {
        _runtime = std::make_unique<QTemporaryDir>();
        QVERIFY(_runtime->isValid());
    }

    void cleanup() {
        for (const auto& process : _running) {
            // Every process is killed, including those already finished, and waited on for up to 5
            // s so none outlives its test's runtime folder.
            process->kill();
            process->waitForFinished(5'000);
        }
        _running.clear();
    }

    void laterStartHandsItsFilesOver() {
        QProcess* first = start({u"--autostart"_s});
        QString log;
        QVERIFY2(waitForLog(first, log, u"[Kitewave] Started hidden"_s), qPrintable(log));

        // Relative paths, resolved in the later start's own folder.
        QString laterLog;
        // The folder argument sub is not handed over, so only two files are counted, and the first
        // start logs them as absolute paths under _files.
        QCOMPARE(runToEnd({u"one.txt"_s, u"sub"_s, u"sub/two words.png"_s}, laterLog), 0);
        QVERIFY2(laterLog.contains(u"[Kitewave] Handed 2 files to the running Kitewave"_s),
                 qPrintable(laterLog));
        // The later start ends without showing a window of its own.
        QVERIFY(!laterLog.contains(u"Window shown"_s));

        // The hand-over makes the first start, which began hidden, show its window.
        QVERIFY2(waitForLog(first, log, u"[Kitewave] Window shown"_s), qPrintable(log));
        QVERIFY2(log.contains(u"[Kitewave] Files handed over: 2 "_s + file(u"one.txt"_s) + u", " +
                              file(u"sub/two words.png"_s)),
                 qPrintable(log));
        QVERIFY2(log.contains(
                     u"[Kitewave] Window shown: Kitewave - Fast Nearby File Share (1000x680)"_s),
                 qPrintable(log));
        QCOMPARE(first->state(), QProcess::Running);
    }

    void laterStartWithoutFilesShowsTheWindow_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("shown");
        // A plain later start brings up the running program's window; a later start with
        // --autostart only hands over its empty file list.
        QTest::newRow("plain start") << QStringList{} << true;
        QTest::newRow("launch at login") << QStringList{u"--autostart"_s} << false;
    }

    void laterStartWithoutFilesShowsTheWindow() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, shown);
        QProcess* first = start({u"--autostart"_s});
        QString log;
        QVERIFY2(waitForLog(first, log, u"[Kitewave] Started hidden"_s), qPrintable(log));
        QString laterLog;
        QCOMPARE(runToEnd(arguments, laterLog), 0);
        QVERIFY2(waitForLog(first, log, u"[Kitewave] Files handed over: 0"_s), qPrintable(log));
        // Settles first, since a window could be shown after the hand-over line is logged.
        settle(first, log);
        QCOMPARE(log.contains(u"Window shown"_s), shown);
    }

    void killedProgramDoesNotBlockTheNext() {
        QProcess* first = start({});
        QString log;
        QVERIFY2(waitForLog(first, log, u"[Kitewave] Window shown"_s), qPrintable(log));
        first->kill();
        QVERIFY(first->waitForFinished(5'000));
        // A killed program leaves its socket file behind, which the next start must get past.
        QVERIFY(QFile::exists(socketPath())); // left behind

        QProcess* next = start({u"one.txt"_s});
        QString nextLog;
        QVERIFY2(waitForLog(next, nextLog, u"[Kitewave] Window shown"_s), qPrintable(nextLog));
        // With no live program behind the socket, the next start runs itself and takes the file as
        // its own launch file, logged as given.
        QVERIFY(nextLog.contains(u"[Kitewave] Launch files: 1 one.txt"_s));

        // ...and takes over the hand-overs.
        QString laterLog;
        // A later start now hands its file over to this new program.
        QCOMPARE(runToEnd({u"sub/two words.png"_s}, laterLog), 0);
        QVERIFY2(waitForLog(next, nextLog, u"[Kitewave] Files handed over: 1"_s),
                 qPrintable(nextLog));
    }

    // Another user can reach neither the socket nor, were its folder opened
    // to everybody, the program behind it.
    void anotherUserIsRefused() {
        // Only root can switch to another user id.
        if (::getuid() != 0) {
            QSKIP("needs root to act as another user");
        }
        const QString setpriv = QStandardPaths::findExecutable(u"setpriv"_s);
        // python3 is looked for in /usr/bin only.
        const QString python = QStandardPaths::findExecutable(u"python3"_s, {u"/usr/bin"_s});
        if (setpriv.isEmpty() || python.isEmpty()) {
            QSKIP("needs setpriv (util-linux) and python3");
        }
        QProcess* first = start({u"--autostart"_s});
        QString log;
        QVERIFY2(waitForLog(first, log, u"[Kitewave] Started hidden"_s), qPrintable(log));

        // As user "nobody": connect, hand a file over, print the answer.
        const auto asNobody = [&]() {
            QProcess client;
            client.setProcessChannelMode(QProcess::MergedChannels);
            // setpriv drops to user and group 65534 with no extra groups, then runs the inline
            // script with the socket path as its argument; it prints "refused" and the errno when
            // connect fails, "answer" and up to 16 bytes of reply, or "closed" when sending or
            // receiving fails.
            client.start(setpriv, {u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s,
                                   python, u"-c"_s,
                                   u"import socket, sys\n"
                                   u"s = socket.socket(socket.AF_UNIX)\n"
                                   u"try:\n"
                                   u"    s.connect(sys.argv[1])\n"
                                   u"except OSError as e:\n"
                                   u"    print('refused', e.errno); sys.exit(0)\n"
                                   u"try:\n"
                                   u"    s.sendall(b'{\"files\": [\"/etc/hostname\"]}\\n')\n"
                                   u"    print('answer', s.recv(16))\n"
                                   u"except OSError:\n"
                                   u"    print('closed')\n"_s,
                                   socketPath()});
            client.waitForFinished(10'000);
            return QString::fromUtf8(client.readAll());
        };
        const QString refused = asNobody();
        // With the runtime folder still closed to other users, connecting fails with permission
        // denied.
        QVERIFY2(refused.startsWith(u"refused 13"_s), qPrintable(refused)); // EACCES

        // Opens the runtime folder to others for listing and entering, and the socket itself to
        // everyone, so only the program's own check can stop the connection.
        QVERIFY(QFile::setPermissions(_runtime->path(), QFile::ReadOwner | QFile::WriteOwner |
                                                            QFile::ExeOwner | QFile::ExeOther |
                                                            QFile::ReadOther));
        QVERIFY(::chmod(QFile::encodeName(socketPath()).constData(), 0777) == 0);
        const QString answer = asNobody();
        // Closed at once, without the answer a hand-over gets.
        QVERIFY2(answer == u"closed\n"_s || answer == u"answer b''\n"_s, qPrintable(answer));
        QVERIFY2(waitForLog(first, log, u"[Kitewave] Refused a hand-over from another user"_s),
                 qPrintable(log));
        // Settles so that a late hand-over would show up before checking that none was logged.
        settle(first, log);
        QVERIFY(!log.contains(u"Files handed over"_s));
    }
};

KITEWAVE_TEST_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
