#pragma once

#include "providers/transfer_provider.h"

#include <QCoroQmlTask>
#include <QtQml/qqmlregistration.h>

class AppCore;
class QJSEngine;
class QQmlEngine;

// TransferProvider as the QML singleton of the same name, with the actions the
// screens call. Only AppCore makes one (Qt 6.4 would build a
// default-constructible singleton itself instead of asking create()); it
// belongs to AppCore, never to the QML engine.
class QmlTransferProvider : public TransferProvider {
    Q_OBJECT
    QML_NAMED_ELEMENT(TransferProvider)
    QML_SINGLETON

public:
    static QmlTransferProvider* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    // Sends local files (paths or file: URLs) to a peer of DeviceProvider.peers
    // through the device state's nearby service. Yields a bool: every file was
    // sent (false at once for an unknown peer or no file).
    Q_INVOKABLE QCoro::QmlTask sendFiles(const QString& peerId, const QStringList& files);
    Q_INVOKABLE void cancelFile(const QString& fileId);
    Q_INVOKABLE void cancelAll();

private:
    friend class AppCore;
    explicit QmlTransferProvider(AppCore& core)
        : _core(core) {}

    AppCore& _core;
};
