#pragma once

#include <QCoroQmlTask>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

class AirGestureFrame;
class AirGestureService;

// The home screen's webcam hand tracker (AirGestureTracker in QML): an
// AirGestureService on AppCore's camera source with the default detector,
// made with the element and disposed with it. Each classified frame reaches
// QML as a map:
//   { handDetected: bool, posture: "open" | "fist" | "transition" | "none",
//     openness: 0..1, centerX: 0..1, centerY: 0..1,
//     action: "grab" | "release" | "" }
// The camera is open only between a start that yielded true and the next
// stop (or the element's end).
class QmlAirGestureTracker : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AirGestureTracker)
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)

public:
    explicit QmlAirGestureTracker(QObject* parent = nullptr);
    ~QmlAirGestureTracker() override;

    // Yields a bool: the camera is open and frames are coming.
    Q_INVOKABLE QCoro::QmlTask start();
    // Yields nothing once the camera is released.
    Q_INVOKABLE QCoro::QmlTask stop();

    bool isRunning() const;

    static QVariantMap frameMap(const AirGestureFrame& classified);

Q_SIGNALS:
    void runningChanged();
    void frame(const QVariantMap& frame);
    void streamError(const QString& error);

private:
    QCoro::Task<bool> _start();
    QCoro::Task<> _stop();
    void _announceRunning();

    // Shared with the operations under way, which may outlive the element:
    // the service goes once the last of them (its disposal) has finished.
    std::shared_ptr<AirGestureService> _service;
    bool _announcedRunning = false;
};
