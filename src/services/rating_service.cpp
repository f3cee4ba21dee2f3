/*
 * Decides from stored counters when a successful transfer should lead to a rating prompt, and
 * builds and opens the feedback mail and project page links. The transfer count, the last prompt
 * time and the rated flag sit in the preferences store and are read and written on each call.
 * markPostponed and markRated write the same keys that the prompt rule reads.
 */
#include "services/rating_service.h"

#include "config/constants.h"
#include "config/preference_keys.h"
#include "services/preferences_store.h"
#include "services/shared_instance.h"
#include "services/url_launcher.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QUrlQuery>

using namespace Qt::Literals::StringLiterals;

namespace {

QString encoded(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

RatingService::RatingService(QObject* parent)
    : QObject(parent) {}

RatingService& RatingService::instance() {
    return sharedInstance<RatingService>();
}

RatingService* RatingService::create(QQmlEngine*, QJSEngine*) {
    return qmlSharedInstance<RatingService>();
}

void RatingService::setClock(Clock clock) {
    _clock = std::move(clock);
}

// An injected clock wins; an empty one falls back to wall-clock time.
qint64 RatingService::_now() const {
    return _clock ? _clock() : QDateTime::currentMSecsSinceEpoch();
}

QCoro::QmlTask RatingService::recordSuccessfulTransfer() {
    return _recordSuccessfulTransfer();
}

QCoro::Task<bool> RatingService::_recordSuccessfulTransfer() {
    PreferencesStore& store = PreferencesStore::instance();
    if (store.getBool(PreferenceKeys::hasRatedApp).value_or(false)) {
        co_return false;
    }
    // The count grows on every call until the app counts as rated, whether or not a prompt
    // follows.
    const qint64 count = store.getInt(PreferenceKeys::successfulTransfersCount).value_or(0) + 1;
    store.setInt(PreferenceKeys::successfulTransfersCount, count);
    const std::optional<qint64> lastPrompt = store.getInt(PreferenceKeys::lastRatePromptTimestamp);
    const qint64 now = _now();
    // Example: the second transfer always prompts and the third and fourth never do; the fifth and
    // the tenth prompt when no prompt time is stored or the stored one is older than
    // kRatePromptIntervalMs.
    const bool prompt =
        count == 2 ||
        (count > 2 && count % 5 == 0 &&
         (!lastPrompt.has_value() || now - *lastPrompt > DesktopShell::kRatePromptIntervalMs));
    if (!prompt) {
        co_return false;
    }
    // Stored before the wait, so the interval runs from now even if the caller then shows nothing.
    store.setInt(PreferenceKeys::lastRatePromptTimestamp, now);
    // A local single-shot timer awaited in place: the task yields true only after kRatePromptDelay
    // has passed.
    QTimer delay;
    delay.setSingleShot(true);
    delay.start(DesktopShell::kRatePromptDelay);
    co_await delay;
    co_return true;
}

void RatingService::markPostponed() {
    PreferencesStore::instance().setInt(PreferenceKeys::lastRatePromptTimestamp, _now());
}

void RatingService::markRated() {
    PreferencesStore::instance().setBool(PreferenceKeys::hasRatedApp, true);
}

QUrl RatingService::feedbackMailUrl() {
    QUrlQuery query;
    query.addQueryItem(u"subject"_s, encoded(u"Kitewave User Feedback"_s));
    query.addQueryItem(u"body"_s,
                       encoded(u"Hi Kitewave team,\n\nHere is how you can improve Kitewave:\n"_s));
    QUrl url;
    url.setScheme(u"mailto"_s);
    url.setPath(UrlLauncher::address(ProjectLinks::kFeedbackMailKey, ProjectLinks::kFeedbackMail));
    url.setQuery(query);
    return url;
}

QUrl RatingService::projectPageUrl() {
    return QUrl(UrlLauncher::address(ProjectLinks::kProjectPageKey, ProjectLinks::kProjectPage));
}

void RatingService::launchFeedbackEmail() {
    markRated();
    UrlLauncher::open(feedbackMailUrl()); // nothing to do when no mail program takes it
}

void RatingService::launchStoreReview() {
    markRated();
    const QUrl page = projectPageUrl();
    if (!UrlLauncher::open(page)) {
        UrlLauncher::open(page);
    }
}
