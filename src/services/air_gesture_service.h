#pragma once

#include "services/air_gesture_classifier.h"
#include "services/hands/frame_source.h"
#include "services/hands/hand_landmark_detector.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>

class WindowsAirGestureBackend;

// Webcam hand tracking for one screen: runs the camera backend, classifies
// every analysed frame and broadcasts the results. After `dispose` nothing is
// emitted any more.
class AirGestureService : public QObject {
    Q_OBJECT

public:
    // The machine's webcams, with the default hand-landmark detector.
    explicit AirGestureService(QObject* parent = nullptr);
    // `createDetector` makes the detector on the first start that needs one; a
    // null `frameSource` means the machine's webcams.
    AirGestureService(HandLandmarkDetectorFactory createDetector,
                      std::shared_ptr<FrameSource> frameSource, QObject* parent = nullptr);
    ~AirGestureService() override;

    // True when the camera is open and frames are being analysed.
    QCoro::Task<bool> start();
    QCoro::Task<> stop();
    // Stops for good and frees the camera backend and its detector.
    QCoro::Task<> dispose();

    // The result of the last start; false after stop. Stays true when the
    // capture loop ends by itself (streamError tells about that).
    bool isRunning() const { return _isRunning; }

Q_SIGNALS:
    void frame(const AirGestureFrame& classified);
    void streamError(const QString& error);

private:
    void _emitClassifiedFrame(bool detected, const QList<HandLandmark>& landmarks,
                              qint64 timestampMs);
    void _emitStreamError(const QString& error);

    HandLandmarkDetectorFactory _createDetector;
    std::shared_ptr<FrameSource> _frameSource;
    AirGestureClassifier _classifier{2, 900};
    std::shared_ptr<WindowsAirGestureBackend> _backend;
    bool _isRunning = false;
    bool _closed = false;
};
