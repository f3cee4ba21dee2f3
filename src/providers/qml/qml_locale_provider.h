#pragma once

#include "providers/locale_provider.h"

#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// LocaleProvider as the QML singleton of the same name. Only AppCore makes one
// (Qt 6.4 would build a default-constructible singleton itself instead of
// asking create()); it belongs to AppCore, never to the QML engine.
class QmlLocaleProvider : public LocaleProvider {
    Q_OBJECT
    QML_NAMED_ELEMENT(LocaleProvider)
    QML_SINGLETON

public:
    static QmlLocaleProvider* create(QQmlEngine* engine, QJSEngine* scriptEngine);

private:
    friend class AppCore;
    QmlLocaleProvider() = default;
};
