/*
 * Hands QML AppCore's LocaleProvider instance, marked C++-owned so the engine never deletes it.
 */
#include "providers/qml/qml_locale_provider.h"

#include "providers/qml/app_core.h"

#include <QJSEngine>

QmlLocaleProvider* QmlLocaleProvider::create(QQmlEngine*, QJSEngine*) {
    QmlLocaleProvider* state = &AppCore::current()._qmlLocale();
    QJSEngine::setObjectOwnership(state, QJSEngine::CppOwnership);
    return state;
}
