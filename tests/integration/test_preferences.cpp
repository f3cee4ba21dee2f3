/*
 * Checks the preferences store two ways: across restarts, by running a separate probe program
 * against a throwaway config folder, and within one process, through the store's shared instance.
 * The probe takes a "get" command that prints one line per key with its string, bool and int
 * readings, and a "set" command that takes key, type and value triples and prints nothing on
 * success. The in-process tests run in declared order and share the store's state, so the first of
 * them relies on darkMode not yet being set.
 */
#include "config/preference_keys.h"
#include "services/preferences_store.h"

#include "test_env.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Values written by one run of a program must read back in the next one.
class TestPreferences : public QObject {
    Q_OBJECT

private:
    // Runs the probe as its own process with its own config folder.
    static QString probe(const QString& configHome, const QStringList& arguments) {
        QProcess process;
        // Setting XDG_CONFIG_HOME points the probe's store at the given folder, so each run given
        // the same path sees what the previous run wrote.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_CONFIG_HOME"_s, configHome);
        process.setProcessEnvironment(env);
        process.start(QCoreApplication::applicationDirPath() + u"/prefs_probe", arguments);
        // Allows 20 seconds; a hang or a non-zero exit becomes a string beginning "probe failed:"
        // followed by the probe's stderr, so any comparison against expected output fails and
        // shows why.
        if (!process.waitForFinished(20'000) || process.exitCode() != 0) {
            return u"probe failed: "_s + QString::fromLocal8Bit(process.readAllStandardError());
        }
        return QString::fromUtf8(process.readAllStandardOutput());
    }

private Q_SLOTS:
    void everyKeySurvivesARestart() {
        // A new empty folder for this run, removed when the test ends, so no earlier values leak
        // in.
        QTemporaryDir config;
        const QStringList keys{PreferenceKeys::displayName,
                               PreferenceKeys::selectedLanguage,
                               PreferenceKeys::darkMode,
                               PreferenceKeys::hasUsedEdgePortal,
                               PreferenceKeys::successfulTransfersCount,
                               PreferenceKeys::lastRatePromptTimestamp,
                               PreferenceKeys::hasRatedApp};

        // A fresh store: every key is absent, not an error.
        const QString before = probe(config.path(), QStringList{u"get"_s} + keys);
        // Each absent key prints all three readings as <absent>, so with seven keys the phrase
        // must occur exactly seven times.
        QCOMPARE(before.count(u"string=<absent> bool=<absent> int=<absent>"_s), keys.size());

        // The empty string expected back means the set run printed nothing and exited 0; the
        // display name mixes non-ASCII text, '=' and brackets to check that such a value comes
        // back unchanged.
        QCOMPARE(probe(config.path(), {u"set"_s,
                                       PreferenceKeys::displayName,
                                       u"string"_s,
                                       u"Desk ☂ مكتب = [x]"_s,
                                       PreferenceKeys::selectedLanguage,
                                       u"string"_s,
                                       u"ar"_s,
                                       PreferenceKeys::darkMode,
                                       u"bool"_s,
                                       u"true"_s,
                                       PreferenceKeys::hasUsedEdgePortal,
                                       u"bool"_s,
                                       u"false"_s,
                                       PreferenceKeys::successfulTransfersCount,
                                       u"int"_s,
                                       u"7"_s,
                                       PreferenceKeys::lastRatePromptTimestamp,
                                       u"int"_s,
                                       u"1765900000123"_s,
                                       PreferenceKeys::hasRatedApp,
                                       u"bool"_s,
                                       u"true"_s}),
                 QString());

        // The output has one line per requested key in request order, so the lines are indexed by
        // each key's position in keys.
        const QStringList after =
            probe(config.path(), QStringList{u"get"_s} + keys).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(after.size(), keys.size());
        // Each line is the key followed by its string, bool and int readings; a string key reads
        // as absent as bool and int, so the typed getters do not convert between types.
        QCOMPARE(after[0], QString(PreferenceKeys::displayName +
                                   u" string=Desk ☂ مكتب = [x] bool=<absent> int=<absent>"));
        QCOMPARE(after[1], QString(PreferenceKeys::selectedLanguage +
                                   u" string=ar bool=<absent> int=<absent>"));
        // Only the tail is compared because the string reading of a bool or int key is not pinned
        // down here.
        QVERIFY2(after[2].endsWith(u"bool=true int=<absent>"), qPrintable(after[2]));
        QVERIFY2(after[3].endsWith(u"bool=false int=<absent>"), qPrintable(after[3]));
        QVERIFY2(after[4].endsWith(u"bool=<absent> int=7"), qPrintable(after[4]));
        // The int must keep all thirteen digits, more than a 32-bit int can hold.
        QVERIFY2(after[5].endsWith(u"int=1765900000123"), qPrintable(after[5]));
        QVERIFY2(after[6].endsWith(u"bool=true int=<absent>"), qPrintable(after[6]));
        // The file lands under the config folder the probe was given.
        QVERIFY(QFileInfo::exists(QDir(config.path()).filePath(u"Kitewave/kitewave.ini"_s)));
    }

    void writesAreVisibleAtOnce() {
        PreferencesStore& store = PreferencesStore::instance();
        // Negating the optional tests that it is empty, so darkMode must be unset in this
        // process's store when the test begins.
        QVERIFY(!store.getBool(PreferenceKeys::darkMode));
        QVERIFY(store.setBool(PreferenceKeys::darkMode, true));
        // The value is readable straight after the set, with no reload.
        QCOMPARE(store.getBool(PreferenceKeys::darkMode), std::optional<bool>(true));
        // Leading and trailing spaces are kept, not trimmed.
        QVERIFY(store.setString(PreferenceKeys::displayName, u"  spaced  "_s));
        QCOMPARE(store.getString(PreferenceKeys::displayName),
                 std::optional<QString>(u"  spaced  "_s));
    }

    // A write that fails (here: a folder stands where the file goes) is
    // reported, and the next write once the way is clear succeeds again.
    void aFailedWriteDoesNotSpoilLaterOnes() {
        PreferencesStore& store = PreferencesStore::instance();
        // This write makes sure the file exists, so the remove below can succeed.
        QVERIFY(store.setString(PreferenceKeys::selectedLanguage, u"fr"_s));
        // The store's file, at the same place below XDG_CONFIG_HOME where the probe's file was
        // found.
        const QString file =
            QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(u"Kitewave/kitewave.ini"_s);
        QVERIFY(QFile::remove(file));
        // mkpath turns the file's path into a folder, so the store cannot write its file there.
        QVERIFY(QDir().mkpath(file));
        LogCapture log;
        QVERIFY(!store.setBool(PreferenceKeys::hasRatedApp, true));
        // The failure is logged with the key's stored name.
        QVERIFY(log.contains(u"[Preferences] Could not save kitewave_has_rated_app"_s));
        QVERIFY(QDir(file).removeRecursively());
        // With the folder gone, the store writes again and returns true.
        QVERIFY(store.setBool(PreferenceKeys::hasRatedApp, true));
        QCOMPARE(store.getBool(PreferenceKeys::hasRatedApp), std::optional<bool>(true));
    }
};

KITEWAVE_TEST_MAIN(TestPreferences)
#include "test_preferences.moc"
