#pragma once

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
// The camera is open only between a start that finished with true and the
// next stop (or the element's end).
//
// Starts and stops return at once and report their end as signals, never
// through a callback: a signal cannot reach an element (or a QML engine) that
// is gone by the time the camera has opened on its worker thread.
class QmlAirGestureTracker : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AirGestureTracker)
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)

public:
    explicit QmlAirGestureTracker(QObject* parent = nullptr);
    ~QmlAirGestureTracker() override;

    // Opens the camera; startFinished follows (before the call returns when
    // nothing had to be waited for).
    Q_INVOKABLE void start();
    // Releases the camera; stopFinished follows, possibly before the call
    // returns. A start under way that has not opened the camera yet then
    // finishes with false.
    Q_INVOKABLE void stop();

    bool isRunning() const;

    static QVariantMap frameMap(const AirGestureFrame& classified);

Q_SIGNALS:
    void runningChanged();
    void frame(const QVariantMap& frame);
    void streamError(const QString& error);
    // A start has finished: `started` when the camera is open and frames are
    // coming. One per start() call, after `running` is up to date.
    void startFinished(bool started);
    // A stop has finished and the camera is released. One per stop() call.
    void stopFinished();

private:
    void _announceRunning();

    // Shared with the operations under way, which may outlive the element:
    // the service goes once the last of them (its disposal) has finished.
    std::shared_ptr<AirGestureService> _service;
    bool _announcedRunning = false;
};
