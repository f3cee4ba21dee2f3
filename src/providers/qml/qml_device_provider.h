#pragma once

#include "providers/device_provider.h"

#include <QCoroQmlTask>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// DeviceProvider as the QML singleton of the same name, with the actions the
// screens call. An action with a result returns a task QML can then(); the
// others run on and are told through the properties. A peer is given to QML
// as a map of the peers model's roles (id, name, ip, port, deviceType,
// connectionType); none is undefined.
//
// Only AppCore makes one (Qt 6.4 would build a default-constructible
// singleton itself instead of asking create()); it belongs to AppCore, never
// to the QML engine.
class QmlDeviceProvider : public DeviceProvider {
    Q_OBJECT
    QML_NAMED_ELEMENT(DeviceProvider)
    QML_SINGLETON
    // The connection text a receiver shows as its QR code: this device's
    // addresses (the primary one only while it has a LAN address), its id once
    // a mode has made the local record, its display name, and the port of the
    // running transfer server (the transfer port while none runs).
    Q_PROPERTY(QString receiverQrPayload READ receiverQrPayload NOTIFY receiverQrPayloadChanged)

public:
    static QmlDeviceProvider* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    Q_INVOKABLE void initWarmDiscovery();
    Q_INVOKABLE void startActiveDiscovery();
    Q_INVOKABLE void boostWarmDiscovery();
    Q_INVOKABLE void toggleAdvertising();
    Q_INVOKABLE void stopAll();
    // Qt.ApplicationSuspended pauses background search; Qt.ApplicationActive
    // resumes the mode in force.
    Q_INVOKABLE void onAppLifecycleChanged(int state);
    Q_INVOKABLE void refreshNetworkStatus(bool forceRefresh = false);
    Q_INVOKABLE void updateDisplayName(const QString& name);
    Q_INVOKABLE void cancelAirGrab();

    // Yields a bool: the peer answered.
    Q_INVOKABLE QCoro::QmlTask requestConnectionAndWait(const QString& id);
    // Yields a bool: a device answered at the address.
    Q_INVOKABLE QCoro::QmlTask connectByIp(const QString& address);
    // Yield the peer, or undefined.
    Q_INVOKABLE QCoro::QmlTask connectAndGetDevice(const QString& address);
    Q_INVOKABLE QCoro::QmlTask connectFromQr(const QString& text);
    // Yields the offer's token.
    Q_INVOKABLE QCoro::QmlTask stageAirGrab(int fileCount, const QString& previewName,
                                            qint64 totalBytes);
    // Yields a bool: there was a live offer to claim.
    Q_INVOKABLE QCoro::QmlTask claimIncomingAirSession();

    const QString& receiverQrPayload() const { return _receiverQrPayload; }

Q_SIGNALS:
    void receiverQrPayloadChanged();
    // airGrabClaimed with the claimer as a peer map, for the home screen,
    // which sends the grabbed files to it.
    void airGrabClaimedBy(const QVariantMap& claimer, const QString& token);

private:
    friend class AppCore;
    explicit QmlDeviceProvider(quint16 serverPort);
    // Rebuilds the payload from the state; announces it when it differs.
    void _updateReceiverQrPayload();

    QString _receiverQrPayload;
};
