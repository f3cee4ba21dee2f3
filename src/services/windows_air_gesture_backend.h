#pragma once

#include "services/air_gesture_classifier.h"
#include "services/hands/frame_source.h"
#include "services/hands/hand_landmark_detector.h"
#include "services/one_shot_event.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Tracks one hand through the webcam: opens a camera, reads a frame at most
// every 80 ms, mirrors it, runs the hand-landmark detector on it and reports
// the first hand as 21 normalised points.
//
// Everything runs on the event loop; opening, reading and mirroring run on
// worker threads and resume on the loop. Every start and stop supersedes the
// earlier ones through a generation counter: a step that resumes to find its
// generation stale gives up and cleans up what it opened.
//
// Always owned by a std::shared_ptr: running operations keep the backend
// alive until they have finished.
class WindowsAirGestureBackend : public std::enable_shared_from_this<WindowsAirGestureBackend> {
public:
    using ErrorCallback = std::function<void(const QString& error)>;
    using FrameCallback = std::function<void(bool detected, const QList<HandLandmark>& landmarks,
                                             qint64 timestampMs)>;

    // The detector on the hand models (TfliteHandDetector).
    static HandLandmarkDetectorFactory defaultDetectorFactory();

    // `createDetector` is called on the first start that gets that far; a null
    // `frameSource` means the machine's webcams.
    explicit WindowsAirGestureBackend(HandLandmarkDetectorFactory createDetector,
                                      std::shared_ptr<FrameSource> frameSource = nullptr);
    WindowsAirGestureBackend(const WindowsAirGestureBackend&) = delete;
    WindowsAirGestureBackend& operator=(const WindowsAirGestureBackend&) = delete;

    // True when a camera is open and the capture loop runs. False without an
    // error when no camera could be opened, or when a later start, a stop or
    // a disposal came in meanwhile. Other failures go to `onError` as well.
    QCoro::Task<bool> start(ErrorCallback onError, FrameCallback onFrame);
    // Ends the capture loop (awaited) and closes the camera.
    QCoro::Task<> stop();
    // Stops and frees the detector; the backend never starts again.
    QCoro::Task<> dispose();

    bool isRunning() const { return _running; }
    bool isDisposed() const { return _disposed; }

    // The 21 points of `hand` scaled to 0..1, or an empty list when there is
    // no hand or it lacks one of the point types. `imageWidth` and
    // `imageHeight` come from the detector; `rows` and `columns` are the
    // analysed matrix's, used when the detector gives no size. Pure, so
    // other tools that run the detector on still images use it too.
    static QList<HandLandmark> _extractNormalizedLandmarks(const DetectedHand* hand, int imageWidth,
                                                           int imageHeight, int rows, int columns);

private:
    QCoro::Task<std::shared_ptr<CameraCapture>> _openCapture();
    static void _disposeCapture(const std::shared_ptr<CameraCapture>& capture);
    QCoro::Task<> _captureLoop(std::shared_ptr<CameraCapture> capture,
                               std::shared_ptr<HandLandmarkDetector> detector,
                               ErrorCallback onError, FrameCallback onFrame, quint64 generation);
    bool _isCurrent(quint64 generation) const { return _running && _generation == generation; }

    HandLandmarkDetectorFactory _createDetector;
    std::shared_ptr<FrameSource> _frameSource;

    std::shared_ptr<HandLandmarkDetector> _detector;
    std::shared_ptr<CameraCapture> _capture;
    std::optional<QCoro::Task<>> _loopTask;
    // Completed when the latest stop has closed its camera.
    std::shared_ptr<OneShotEvent> _stopDone;
    bool _running = false;
    bool _disposed = false;
    quint64 _generation = 0;
};
