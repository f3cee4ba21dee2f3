/*
 * Tests LaunchAtLogin, which after setup() with a name, an executable and arguments builds an XDG
 * autostart desktop entry, places it under the config home, and writes or removes it. Expected
 * texts show how Exec quotes and escapes unusual paths. entryPath is checked with and without
 * XDG_CONFIG_HOME, and enable and disable are checked against the file on disk. A last case runs
 * desktop-file-validate and gio on the written entry and records what the launched script
 * receives.
 */
#include "services/launch_at_login.h"

#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// The XDG autostart entry: its exact text, and that programs which read
// desktop entries run exactly the program it names.
class TestLaunchAtLogin : public QObject {
    Q_OBJECT

private:
    // Holds the recorder scripts and their output for all rows; QTemporaryDir deletes it when the
    // test object goes away.
    QTemporaryDir _dir;

    // An executable script at `path` that writes its own path and arguments,
    // one a line, to `out`.
    static void writeRecorder(const QString& path, const QString& out) {
        // The parent is the row's oddly named folder, so it must be created first.
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile script(path);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // $0 is the path the shell was started with, so the output records the exact program path
        // and then each argument, one a line.
        script.write("#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + QFile::encodeName(out) +
                     "'\n");
        script.close();
        // Owner execute permission lets gio start the script.
        QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));
    }

private Q_SLOTS:
    void entryText_data() {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("exec");

        // Every Exec argument is wrapped in double quotes, even one with nothing to escape.
        QTest::newRow("plain") << u"/usr/bin/kitewave"_s
                               << u"Exec=\"/usr/bin/kitewave\" \"--autostart\""_s;
        QTest::newRow("a blank") << u"/opt/Kite Wave/kitewave"_s
                                 << u"Exec=\"/opt/Kite Wave/kitewave\" \"--autostart\""_s;
        // In the file each escaping backslash is itself escaped: `\\$`.
        QTest::newRow("a dollar") << u"/home/a$b/kitewave"_s
                                  << u"Exec=\"/home/a\\\\$b/kitewave\" \"--autostart\""_s;
        // Each double quote, backquote and backslash gets a backslash, then every backslash in the
        // value is doubled for the file, and % becomes %%. So one backslash in the path ends up as
        // four, and %d as %%d.
        QTest::newRow("quote, backquote, backslash, percent")
            << u"/x/\"q`b\\s%d/kitewave"_s
            << u"Exec=\"/x/\\\\\"q\\\\`b\\\\\\\\s%%d/kitewave\" \"--autostart\""_s;
    }

    void entryText() {
        QFETCH(QString, executable);
        QFETCH(QString, exec);
        LaunchAtLogin login;
        login.setup(u"Kitewave"_s, executable, {u"--autostart"_s});
        QCOMPARE(login.entryText(), u"[Desktop Entry]\n"
                                    u"Type=Application\n"
                                    u"Name=Kitewave\n"
                                    u"Comment=Kitewave startup script\n"_s +
                                        exec +
                                        u"\n"
                                        u"StartupNotify=false\n"
                                        u"Terminal=false\n");
    }

    void entryPathFollowsXdgConfigHome() {
        LaunchAtLogin login;
        login.setup(u"Kitewave"_s, u"/usr/bin/kitewave"_s, {u"--autostart"_s});
        QCOMPARE(login.entryPath(),
                 qEnvironmentVariable("XDG_CONFIG_HOME") + u"/autostart/Kitewave.desktop"_s);
        // The variable is restored before the comparison, so a failing check cannot leave it unset
        // for later tests; the changed result also shows entryPath reads the environment on each
        // call.
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_CONFIG_HOME");
        const QString fallback = login.entryPath();
        qputenv("XDG_CONFIG_HOME", saved);
        QCOMPARE(fallback, QDir::homePath() + u"/.config/autostart/Kitewave.desktop"_s);
    }

    void enableWritesDisableRemoves() {
        LaunchAtLogin login;
        login.setup(u"Kitewave"_s, u"/usr/bin/kitewave"_s, {u"--autostart"_s});
        QString error;
        // Expects no entry file to exist when the test starts.
        QVERIFY(!login.isEnabled());
        QVERIFY(login.disable(error)); // nothing to remove is no failure
        QVERIFY2(login.enable(error), qPrintable(error));
        QVERIFY(login.isEnabled());
        QFile file(login.entryPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file on disk holds entryText as UTF-8.
        QCOMPARE(QString::fromUtf8(file.readAll()), login.entryText());
        QVERIFY2(login.disable(error), qPrintable(error));
        QVERIFY(!login.isEnabled());
    }

    // desktop-file-validate accepts the entry, and gio (GLib's reader of
    // desktop entries) starts the exact program with the exact argument.
    void readersRunTheNamedProgram_data() {
        QTest::addColumn<QString>("folder");
        QTest::newRow("a blank") << u"Kite Wave"_s;
        // "$HOME" in a folder name must reach the program unexpanded.
        QTest::newRow("a dollar") << u"a$HOME"_s;
        // No "%": gio looks for the program before it turns "%%" back into
        // "%", so it cannot find one whose path holds a "%".
        QTest::newRow("quote, backquote, backslash") << u"q\"b`s\\p$(x)"_s;
    }

    void readersRunTheNamedProgram() {
        QFETCH(QString, folder);
        const QString gio = QStandardPaths::findExecutable(u"gio"_s);
        const QString validate = QStandardPaths::findExecutable(u"desktop-file-validate"_s);
        if (gio.isEmpty() || validate.isEmpty()) {
            QSKIP("needs gio (libglib2.0-bin) and desktop-file-validate (desktop-file-utils)");
        }
        const QString program = _dir.filePath(folder + u"/kitewave"_s);
        const QString out = _dir.filePath(u"ran.txt"_s);
        // _dir is shared by all rows, so a previous row's output is removed before this run.
        QFile::remove(out);
        writeRecorder(program, out);

        LaunchAtLogin login;
        login.setup(u"Kitewave"_s, program, {u"--autostart"_s});
        QString error;
        QVERIFY2(login.enable(error), qPrintable(error));

        QProcess check;
        check.setProcessChannelMode(QProcess::MergedChannels);
        check.start(validate, {login.entryPath()});
        QVERIFY(check.waitForFinished(10'000));
        QVERIFY2(check.exitCode() == 0, check.readAll().constData());

        QProcess launch;
        launch.setProcessChannelMode(QProcess::MergedChannels);
        launch.start(gio, {u"launch"_s, login.entryPath()});
        QVERIFY(launch.waitForFinished(10'000));
        QVERIFY2(launch.exitCode() == 0, launch.readAll().constData());
        // gio launch may return before the script has run, so the file is awaited.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 10'000);
        QFile ran(out);
        // The shell creates the file when it sets up the redirection, before printf writes, so a
        // size above zero is awaited too.
        QTRY_VERIFY_WITH_TIMEOUT(ran.size() > 0, 10'000);
        QVERIFY(ran.open(QIODevice::ReadOnly));
        // One line for $0 and one for the argument shows the entry started exactly this path with
        // exactly --autostart, with no expansion or splitting.
        QCOMPARE(QString::fromUtf8(ran.readAll()), program + u"\n--autostart\n"_s);
        QVERIFY(login.disable(error));
    }
};

KITEWAVE_TEST_MAIN(TestLaunchAtLogin)
#include "test_launch_at_login.moc"
