/*
 * Drives RatingService and EcosystemService with a fixed clock and a recording URL opener, then
 * checks the prompt decisions, the stored preference values and the addresses opened. Before every
 * test, init() clears the rating and link keys and the list of opened URLs, so each test starts as
 * a first run. The opener is installed once in initTestCase(). It appends each URL to _opened and
 * answers from _openResults in turn, then true, which lets a test make the launcher fail. The
 * data-driven tests preset the transfer count and the last prompt time in PreferencesStore and
 * then make a single call to recordSuccessfulTransfer().
 */
#include "config/constants.h"
#include "config/preference_keys.h"
#include "qml_task.h"
#include "services/ecosystem_service.h"
#include "services/preferences_store.h"
#include "services/rating_service.h"
#include "services/url_launcher.h"
#include "test_env.h"

#include <QSettings>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 kNow = 1'800'000'000'000; // a fixed "now" for the clock
// One hour in the clock's milliseconds; the table rows and the sequence test express the gaps
// between prompts as multiples of it.
constexpr qint64 kHour = 60LL * 60 * 1000;

} // namespace

// When the rating prompt comes, what the answers store, and the addresses
// they open (through a recording opener instead of the desktop's).
class TestRatingService : public QObject {
    Q_OBJECT

private:
    // Every URL handed to the opener, in order, so the tests can check both the addresses and how
    // many tries were made.
    QList<QUrl> _opened;
    QList<bool> _openResults; // what the opener answers, in turn (then true)

    // Removes every rating key, as on a first run.
    static void forgetRating() {
        // The organization and application names select the settings file to clear; sync() writes
        // the removals out before the test body runs.
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, u"Kitewave"_s,
                           u"kitewave"_s);
        for (const QString& key :
             {PreferenceKeys::successfulTransfersCount, PreferenceKeys::lastRatePromptTimestamp,
              PreferenceKeys::hasRatedApp, ProjectLinks::kFeedbackMailKey,
              ProjectLinks::kProjectPageKey, ProjectLinks::kLeafmoorStorePageKey}) {
            settings.remove(key);
        }
        settings.sync();
    }

    // The tests expect std::nullopt here for a key that was never written, as in the "never
    // prompted" rows.
    static std::optional<qint64> stored(const QString& key) {
        return PreferencesStore::instance().getInt(key);
    }

    // The fixed clock makes each stored timestamp exactly kNow. The parent deletes the service
    // when the stack QObject goes out of scope.
    static RatingService* makeRating(QObject* parent) {
        auto* rating = new RatingService(parent);
        rating->setClock([] { return kNow; });
        return rating;
    }

private Q_SLOTS:
    void initTestCase() {
        // The opener is installed once for the whole test case and captures this, so it fills the
        // members of this instance.
        UrlLauncher::setOpener([this](const QUrl& url) {
            _opened.append(url);
            return _openResults.isEmpty() ? true : _openResults.takeFirst();
        });
    }

    // QTest calls init() before every test function and every data row, so no count, timestamp,
    // override or queued answer carries over.
    void init() {
        forgetRating();
        _opened.clear();
        _openResults.clear();
    }

    void prompt_data() {
        QTest::addColumn<bool>("sentFeedback");
        QTest::addColumn<qint64>("countBefore");
        QTest::addColumn<qint64>("lastPromptAgo"); // -1: never prompted
        QTest::addColumn<bool>("prompt");

        // A row named "count N" presets N - 1, so the transfer under test is the N-th. Only counts
        // 2 and 5 prompt when there has been no earlier prompt.
        QTest::newRow("count 1") << false << 0LL << -1LL << false;
        QTest::newRow("count 2") << false << 1LL << -1LL << true;
        QTest::newRow("count 3") << false << 2LL << -1LL << false;
        QTest::newRow("count 4") << false << 3LL << -1LL << false;
        QTest::newRow("count 5") << false << 4LL << -1LL << true;
        QTest::newRow("count 6") << false << 5LL << -1LL << false;
        // At count 10 the last prompt has to be strictly more than 72 hours old: 71 h and exactly
        // 72 h give false, and 73 h gives true.
        QTest::newRow("count 10, last prompt 71 h ago") << false << 9LL << 71 * kHour << false;
        QTest::newRow("count 10, last prompt exactly 72 h ago")
            << false << 9LL << 72 * kHour << false;
        QTest::newRow("count 10, last prompt 73 h ago") << false << 9LL << 73 * kHour << true;
        // At count 2 a prompt one hour earlier does not block, so the time gap is only checked at
        // the later counts.
        QTest::newRow("count 2, last prompt an hour ago") << false << 1LL << kHour << true;
        // A sent feedback mail marks the app as rated, which suppresses the prompts that would
        // come at counts 2 and 5.
        QTest::newRow("count 5 after Send Feedback") << true << 4LL << -1LL << false;
        QTest::newRow("count 2 after Send Feedback") << true << 1LL << -1LL << false;
    }

    void prompt() {
        QFETCH(bool, sentFeedback);
        QFETCH(qint64, countBefore);
        QFETCH(qint64, lastPromptAgo);
        QFETCH(bool, prompt);

        QObject owner;
        RatingService* rating = makeRating(&owner);
        if (sentFeedback) {
            rating->launchFeedbackEmail();
        }
        PreferencesStore& store = PreferencesStore::instance();
        // A count of 0 leaves the key unset, so "count 1" also covers a missing counter.
        if (countBefore > 0) {
            QVERIFY(store.setInt(PreferenceKeys::successfulTransfersCount, countBefore));
        }
        // The gap becomes an absolute time, for example 73 h gives kNow - 73 * kHour; -1 leaves
        // the key unset.
        const std::optional<qint64> lastPrompt =
            lastPromptAgo < 0 ? std::nullopt : std::optional<qint64>(kNow - lastPromptAgo);
        if (lastPrompt.has_value()) {
            QVERIFY(store.setInt(PreferenceKeys::lastRatePromptTimestamp, *lastPrompt));
        }

        // The task result must hold a QVariant bool equal to the expected decision; an empty
        // optional fails the comparison.
        QCOMPARE(qmlTaskResult(rating->recordSuccessfulTransfer()),
                 std::optional<QVariant>(prompt));
        // Counting stops for good once the user chose to rate.
        QCOMPARE(stored(PreferenceKeys::successfulTransfersCount).value_or(0),
                 sentFeedback ? countBefore : countBefore + 1);
        // A prompt stamps kNow. Otherwise the stored time must stay as preset, or stay absent.
        QCOMPARE(stored(PreferenceKeys::lastRatePromptTimestamp),
                 prompt ? std::optional<qint64>(kNow) : lastPrompt);
    }

    // Ten transfers twelve hours apart: the second prompts, the fifth comes
    // too soon after it, the tenth does not.
    void aSequenceOfTransfers() {
        QObject owner;
        auto* rating = new RatingService(&owner);
        // The clock reads this local by reference, so each loop step moves the service's "now" on
        // by twelve hours.
        qint64 now = kNow;
        rating->setClock([&now] { return now; });
        QList<bool> prompts;
        for (int i = 0; i < 10; ++i) {
            now += 12 * kHour;
            prompts.append(qmlTaskResult(rating->recordSuccessfulTransfer()).value_or(-1).toBool());
        }
        QCOMPARE(prompts,
                 (QList<bool>{false, true, false, false, false, false, false, false, false, true}));
        // The tenth transfer prompted, so its time, the final value of now, is the one left
        // stored.
        QCOMPARE(stored(PreferenceKeys::lastRatePromptTimestamp), std::optional<qint64>(now));
    }

    void answersAreStored() {
        QObject owner;
        RatingService* rating = makeRating(&owner);
        // Postponing stamps the prompt time but must not set hasRatedApp.
        rating->markPostponed();
        QCOMPARE(stored(PreferenceKeys::lastRatePromptTimestamp), std::optional<qint64>(kNow));
        QCOMPARE(PreferencesStore::instance().getBool(PreferenceKeys::hasRatedApp), std::nullopt);
        rating->markRated();
        QCOMPARE(PreferencesStore::instance().getBool(PreferenceKeys::hasRatedApp),
                 std::optional<bool>(true));
    }

    // Both encodings are compared with the same bytes: spaces as %20, the comma as %2C, the colon
    // as %3A and newlines as %0A.
    void feedbackMailIsFullyEncoded() {
        QObject owner;
        makeRating(&owner)->launchFeedbackEmail();
        QCOMPARE(_opened.size(), 1);
        const QByteArray expected = "mailto:feedback@kitewave.app"
                                    "?subject=Kitewave%20User%20Feedback"
                                    "&body=Hi%20Kitewave%20team%2C%0A%0AHere%20is%20how%20you%"
                                    "20can%20improve%20Kitewave%3A%0A";
        QCOMPARE(_opened.first().toEncoded(), expected);
        QCOMPARE(_opened.first().toString(QUrl::FullyEncoded).toLatin1(), expected);
        // Sending feedback counts as rated.
        QCOMPARE(PreferencesStore::instance().getBool(PreferenceKeys::hasRatedApp),
                 std::optional<bool>(true));
    }

    // With the opener answering false, the mail is tried exactly once, with no retry, unlike the
    // project page below.
    void feedbackMailIgnoresAFailingLauncher() {
        _openResults = {false};
        QObject owner;
        makeRating(&owner)->launchFeedbackEmail();
        QCOMPARE(_opened.size(), 1);
    }

    // Each row queues opener answers and gives the expected number of tries: a success stops the
    // retries, and two failures stop them too.
    void projectPageIsTriedTwice_data() {
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<int>("tries");
        QTest::newRow("opens at once") << QList<bool>{true} << 1;
        QTest::newRow("fails once") << QList<bool>{false, true} << 2;
        QTest::newRow("fails twice") << QList<bool>{false, false} << 2;
    }

    void projectPageIsTriedTwice() {
        QFETCH(QList<bool>, answers);
        QFETCH(int, tries);
        _openResults = answers;
        QObject owner;
        makeRating(&owner)->launchStoreReview();
        QCOMPARE(_opened, QList<QUrl>(tries, QUrl(u"https://kitewave.app"_s)));
        // hasRatedApp becomes true even when both tries fail.
        QCOMPARE(PreferencesStore::instance().getBool(PreferenceKeys::hasRatedApp),
                 std::optional<bool>(true));
    }

    // The addresses come from overrides stored under the ProjectLinks keys; init() removes them
    // again so the other tests see the built-in addresses.
    void addressesCanBeOverridden() {
        PreferencesStore& store = PreferencesStore::instance();
        QVERIFY(store.setString(ProjectLinks::kFeedbackMailKey, u"team@example.org"_s));
        QVERIFY(store.setString(ProjectLinks::kProjectPageKey, u"https://example.org/kw"_s));
        QVERIFY(store.setString(ProjectLinks::kLeafmoorStorePageKey, u"https://example.org/lm"_s));
        QObject owner;
        makeRating(&owner)->launchFeedbackEmail();
        makeRating(&owner)->launchStoreReview();
        (new EcosystemService(&owner))->openLeafmoorStore();
        QCOMPARE(_opened.size(), 3);
        QVERIFY(_opened[0].toEncoded().startsWith("mailto:team@example.org?subject="));
        QCOMPARE(_opened[1], QUrl(u"https://example.org/kw"_s));
        QCOMPARE(_opened[2], QUrl(u"https://example.org/lm"_s));
    }

    void leafmoor() {
        QObject owner;
        auto* ecosystem = new EcosystemService(&owner);
        // No Leafmoor installation is reported in the test environment.
        QCOMPARE(qmlTaskResult(ecosystem->isLeafmoorInstalled()), std::optional<QVariant>(false));

        // The log capture shows that a successful open logs nothing and a failed one logs exactly
        // one error line naming the URL.
        LogCapture log;
        ecosystem->openLeafmoorStore();
        QCOMPARE(_opened, QList<QUrl>{QUrl(u"https://leafmoor.app"_s)});
        QVERIFY(log.lines().isEmpty());

        _openResults = {false};
        ecosystem->openLeafmoorStore();
        QCOMPARE(log.lines(), QStringList{u"[EcosystemService] Error opening Leafmoor in store: "
                                          u"no application opened https://leafmoor.app"_s});
    }
};

KITEWAVE_TEST_MAIN(TestRatingService)
#include "test_rating_service.moc"
