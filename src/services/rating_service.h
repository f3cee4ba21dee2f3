#pragma once

#include <QCoroQmlTask>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

// When to ask for a rating after successful transfers, and what the answer
// does: the feedback mail or the project page. Its state lives in the
// preferences store only.
class RatingService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Milliseconds since the Unix epoch.
    using Clock = std::function<qint64()>;

    // No default constructor: QML would make its own instance with it instead
    // of asking create() for the shared one.
    explicit RatingService(QObject* parent);

    // The one the program uses; needs the application object.
    static RatingService& instance();
    static RatingService* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    // Replaces the clock (tests); an empty one restores the system's.
    void setClock(Clock clock);

    // Counts a successful transfer. A task yielding whether to prompt now:
    // after the second transfer, and at every fifth when the last prompt is
    // more than three days old, never once the user chose to rate. Before
    // yielding true it stores the prompt time and waits a moment; the caller
    // then opens the dialog if its screen is still shown.
    Q_INVOKABLE QCoro::QmlTask recordSuccessfulTransfer();
    // "Maybe Later": the prompt time is now.
    Q_INVOKABLE void markPostponed();
    // No more prompts, ever.
    Q_INVOKABLE void markRated();
    // Counts as rated, then opens a mail to the feedback address.
    Q_INVOKABLE void launchFeedbackEmail();
    // Counts as rated, then opens the project page (a second try if the
    // first fails).
    Q_INVOKABLE void launchStoreReview();

    // The feedback mail link: the address with its subject and body, every
    // character outside the unreserved ones percent-encoded (a blank is
    // "%20", a line break "%0A").
    static QUrl feedbackMailUrl();
    static QUrl projectPageUrl();

private:
    QCoro::Task<bool> _recordSuccessfulTransfer();
    qint64 _now() const;

    Clock _clock;
};
