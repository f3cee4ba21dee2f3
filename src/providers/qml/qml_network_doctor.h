#pragma once

#include "services/network_doctor.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class AppCore;
class QJSEngine;
class QQmlEngine;

// The network doctor over the desktop program's own running services (its
// discovery and its transfer server), as the QML singleton NetworkDoctor.
// run() reads the services at once and the system (/proc, the firewall
// tools) on a worker thread; the report replaces the last one when it is
// ready. Each check is a map {id, title, verdict, summary, advice, details}.
//
// Only AppCore makes one; it belongs to AppCore, never to the QML engine.
class QmlNetworkDoctor : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(NetworkDoctor)
    QML_SINGLETON
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(QVariantList checks READ checks NOTIFY reportChanged)
    // The report as kitewave-cli doctor prints it.
    Q_PROPERTY(QString reportText READ reportText NOTIFY reportChanged)
    // Invalid before the first report.
    Q_PROPERTY(QDateTime checkedAt READ checkedAt NOTIFY reportChanged)

public:
    static QmlNetworkDoctor* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    // Runs the checks; a call while they run is ignored.
    Q_INVOKABLE void run();

    // Shows `report` as if a run had made it (scenes and tests script one).
    void showReport(const DoctorReport& report);

    bool running() const { return _running; }
    const QVariantList& checks() const { return _checks; }
    const QString& reportText() const { return _reportText; }
    const QDateTime& checkedAt() const { return _checkedAt; }

    // A check as QML sees it.
    static QVariantMap checkMap(const DoctorCheck& check);

Q_SIGNALS:
    void runningChanged();
    void reportChanged();

private:
    friend class AppCore;
    explicit QmlNetworkDoctor(AppCore& core);
    QCoro::Task<> _run();

    AppCore& _core;
    bool _running = false;
    QVariantList _checks;
    QString _reportText;
    QDateTime _checkedAt;
};
