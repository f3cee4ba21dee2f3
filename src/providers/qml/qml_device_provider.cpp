#include "providers/qml/qml_device_provider.h"

#include "providers/qml/app_core.h"

#include <QJSEngine>

QmlDeviceProvider* QmlDeviceProvider::create(QQmlEngine*, QJSEngine*) {
    QmlDeviceProvider* state = &AppCore::current().device();
    QJSEngine::setObjectOwnership(state, QJSEngine::CppOwnership);
    return state;
}
