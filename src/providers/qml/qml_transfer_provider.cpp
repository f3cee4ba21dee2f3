#include "providers/qml/qml_transfer_provider.h"

#include "providers/qml/app_core.h"

#include <QJSEngine>

QmlTransferProvider* QmlTransferProvider::create(QQmlEngine*, QJSEngine*) {
    QmlTransferProvider* state = &AppCore::current().transfer();
    QJSEngine::setObjectOwnership(state, QJSEngine::CppOwnership);
    return state;
}
