#pragma once

#include "providers/device_provider.h"

#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// DeviceProvider as the QML singleton of the same name. Only AppCore makes one
// (Qt 6.4 would build a default-constructible singleton itself instead of
// asking create()); it belongs to AppCore, never to the QML engine.
class QmlDeviceProvider : public DeviceProvider {
    Q_OBJECT
    QML_NAMED_ELEMENT(DeviceProvider)
    QML_SINGLETON

public:
    static QmlDeviceProvider* create(QQmlEngine* engine, QJSEngine* scriptEngine);

private:
    friend class AppCore;
    explicit QmlDeviceProvider(quint16 serverPort)
        : DeviceProvider(serverPort) {}
};
