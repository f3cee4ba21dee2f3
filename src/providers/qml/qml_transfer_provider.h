#pragma once

#include "providers/transfer_provider.h"

#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// TransferProvider as the QML singleton of the same name. Only AppCore makes one
// (Qt 6.4 would build a default-constructible singleton itself instead of
// asking create()); it belongs to AppCore, never to the QML engine.
class QmlTransferProvider : public TransferProvider {
    Q_OBJECT
    QML_NAMED_ELEMENT(TransferProvider)
    QML_SINGLETON

public:
    static QmlTransferProvider* create(QQmlEngine* engine, QJSEngine* scriptEngine);

private:
    friend class AppCore;
    QmlTransferProvider() = default;
};
