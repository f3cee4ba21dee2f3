#pragma once

#include <QCoroQmlTask>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The maker's companion document reader, Leafmoor: whether it is installed,
// and its store page.
class EcosystemService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // No default constructor: QML would make its own instance with it instead
    // of asking create() for the shared one.
    explicit EcosystemService(QObject* parent);

    // The one the program uses; needs the application object.
    static EcosystemService& instance();
    static EcosystemService* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    // A task yielding false: a desktop has no way to look for the app.
    Q_INVOKABLE QCoro::QmlTask isLeafmoorInstalled();
    // Opens the store page in the default browser; a failure is logged.
    Q_INVOKABLE void openLeafmoorStore();

    static QUrl leafmoorStorePageUrl();
};
