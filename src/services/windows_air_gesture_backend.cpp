/*
 * Runs hand tracking on a camera. start creates the detector once, resets its tracking, opens a
 * camera and begins a capture loop; the loop reads, mirrors and detects each frame and reports 21
 * normalised landmarks through onFrame. Blocking camera and image calls run on worker threads
 * through runOffLoop. A generation counter, raised by each start and stop, is checked after every
 * await, so a superseded start or loop returns without touching the current state. stop awaits the
 * loop before it releases the camera, and it chains on earlier stops through OneShotEvent so that
 * releases finish in order.
 */
#include "services/windows_air_gesture_backend.h"

#include "services/hands/tflite_hand_detector.h"

#include "services/hands/video_capture_frame_source.h"
#include "services/logger.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <utility>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr auto kComponent = u"WindowsAirGestureBackend";
// Each loop cycle lasts at least this long, so the loop handles at most about 12 frames a second.
constexpr auto kFramePacing = 80ms;
constexpr auto kOpenRetryDelay = 250ms;
constexpr int kDeviceCount = 3;
// Thirty failed cycles in a row end the loop. Each failed read first waits one pacing step, so a
// camera that stops delivering ends the loop after about 29 x 80 ms = 2.3 s plus the read times.
constexpr int kMaxFailures = 30;
constexpr int kFrameWidth = 320;
constexpr int kFrameHeight = 240;
constexpr int kHandPointCount = 21;

// Rethrows the exception to reach its message: a std::exception gives its what(), anything else
// gives a fixed text.
QString describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return u"Unknown error"_s;
    }
}

// Carries either the value or whatever was thrown on the worker back to the event loop; T must be
// default-constructible.
template <typename T>
struct WorkerResult {
    T value{};
    std::exception_ptr error;
};

// Runs `function` on a worker thread and resumes on the event loop with its
// result, or rethrows what it threw there.
template <typename Function>
QCoro::Task<std::invoke_result_t<Function>> runOffLoop(Function function) {
    using Result = std::invoke_result_t<Function>;
    const auto guarded = [function] {
        WorkerResult<Result> result;
        try {
            result.value = function();
        } catch (...) {
            result.error = std::current_exception();
        }
        return result;
    };
    // Awaiting the future suspends this coroutine without blocking the loop; a failure of any type
    // is rethrown here as it was thrown.
    WorkerResult<Result> result = co_await QtConcurrent::run(guarded);
    if (result.error) {
        std::rethrow_exception(result.error);
    }
    co_return std::move(result.value);
}

// On a worker: one attempt at opening a camera; null unless it is open.
std::shared_ptr<CameraCapture> openDevice(FrameSource& source, int index, int api) {
    std::shared_ptr<CameraCapture> capture = source.open(index, api);
    if (!capture) {
        return nullptr;
    }
    if (capture->isOpened()) {
        return capture;
    }
    // A capture that exists but did not open is released before it is dropped.
    capture->release();
    return nullptr;
}

// Dispose failures are swallowed so that cleanup paths do not throw.
QCoro::Task<> disposeDetectorQuietly(std::shared_ptr<HandLandmarkDetector> detector) {
    try {
        co_await detector->dispose();
    } catch (...) {
    }
}

} // namespace

HandLandmarkDetectorFactory WindowsAirGestureBackend::defaultDetectorFactory() {
    return [] {
        return TfliteHandDetector::create();
    };
}

// A null frame source is replaced by the video-capture one.
WindowsAirGestureBackend::WindowsAirGestureBackend(HandLandmarkDetectorFactory createDetector,
                                                   std::shared_ptr<FrameSource> frameSource)
    : _createDetector(std::move(createDetector))
    , _frameSource(frameSource ? std::move(frameSource)
                               : std::make_shared<VideoCaptureFrameSource>()) {}

QCoro::Task<bool> WindowsAirGestureBackend::start(ErrorCallback onError, FrameCallback onFrame) {
    // The held pointer keeps the backend alive across every await; shared_from_this requires the
    // backend to be owned by a shared_ptr.
    const auto self = shared_from_this();
    if (_disposed) {
        co_return false;
    }
    // Stopping first ends any running loop and waits for its camera to be released before a new
    // one is opened.
    co_await stop();
    // dispose may have run during the awaits of stop.
    if (_disposed) {
        co_return false;
    }
    const quint64 generation = ++_generation;

    std::shared_ptr<CameraCapture> opened;
    std::exception_ptr failure;
    try {
        if (!_detector) {
            // The detector is made once and kept across starts; only resetTracking runs on every
            // start.
            std::shared_ptr<HandLandmarkDetector> created = co_await _createDetector();
            if (!created) {
                throw std::runtime_error("The hand-landmark detector could not be created");
            }
            // If dispose ran while the factory worked, dispose has already passed its own detector
            // cleanup, so the new detector is disposed here.
            if (_disposed) {
                _detector.reset();
                co_await disposeDetectorQuietly(created);
                co_return false;
            }
            if (_detector) {
                // A start that overlapped this one stored its detector first.
                co_await disposeDetectorQuietly(created);
            } else {
                _detector = created;
            }
        }
        // A later start or a stop took over during creation; the detector stays stored for the
        // next start.
        if (_generation != generation) {
            co_return false;
        }
        const std::shared_ptr<HandLandmarkDetector> detector = _detector;
        co_await detector->resetTracking();
        if (_disposed || _generation != generation) {
            co_return false;
        }

        // When no camera opens, one more full round of attempts follows after 250 ms.
        opened = co_await _openCapture();
        if (!opened) {
            co_await QCoro::sleepFor(kOpenRetryDelay);
            if (_disposed || _generation != generation) {
                co_return false;
            }
            opened = co_await _openCapture();
        }

        if (opened && opened->isOpened()) {
            // A stop or a newer start came while the camera was opening, so this camera is
            // released instead of stored.
            if (_generation != generation) {
                _disposeCapture(opened);
                co_return false;
            }
            opened->set(cv::CAP_PROP_FRAME_WIDTH, kFrameWidth);
            opened->set(cv::CAP_PROP_FRAME_HEIGHT, kFrameHeight);
            _capture = opened;
            _running = true;
            _loopTask = _captureLoop(opened, detector, onError, onFrame, generation);
            co_return true;
        }
        // No camera opened: the start yields false without calling onError.
        _disposeCapture(opened);
        co_return false;
    } catch (...) {
        failure = std::current_exception();
    }

    // Exceptions from the factory, from resetTracking or from opening are logged and passed to
    // onError, and any camera this start opened is released.
    const QString error = describe(failure);
    Logger::write(kComponent, u"start error: "_s + error);
    _disposeCapture(opened);
    // _capture is cleared only while it still holds this start's camera.
    if (opened && _capture == opened) {
        _capture.reset();
    }
    // A newer start may own the running loop by now; only this start's own
    // generation may stop it.
    if (_generation == generation) {
        _running = false;
    }
    if (onError) {
        onError(error);
    }
    co_return false;
}

QCoro::Task<> WindowsAirGestureBackend::stop() {
    const auto self = shared_from_this();
    // The new generation makes the loop return at its next check.
    ++_generation;
    _running = false;
    // Both are taken at once, so a stop that overlaps this one cannot close the
    // camera under a read that is still in flight.
    std::optional<QCoro::Task<>> loop = std::exchange(_loopTask, std::nullopt);
    const std::shared_ptr<CameraCapture> capture = std::exchange(_capture, nullptr);
    const auto done = std::make_shared<OneShotEvent>();
    // Each stop links to the one before it, so their releases complete in call order.
    const std::shared_ptr<OneShotEvent> earlier = std::exchange(_stopDone, done);

    if (loop) {
        try {
            // Waiting for the loop means no read is in flight when the camera is released; errors
            // from the loop are ignored.
            co_await *loop;
        } catch (...) {
        }
    }
    _disposeCapture(capture);
    // The camera is closed only once every earlier stop has closed its own.
    if (earlier) {
        co_await OneShotEvent::wait(earlier);
    }
    done->complete();
    // Cleared only when no later stop has replaced it.
    if (_stopDone == done) {
        _stopDone.reset();
    }
}

QCoro::Task<> WindowsAirGestureBackend::dispose() {
    const auto self = shared_from_this();
    // Set before stopping, so a start suspended in an await yields false at its next check.
    _disposed = true;
    co_await stop();
    std::shared_ptr<HandLandmarkDetector> detector = std::exchange(_detector, nullptr);
    if (detector) {
        co_await disposeDetectorQuietly(detector);
    }
}

QCoro::Task<std::shared_ptr<CameraCapture>> WindowsAirGestureBackend::_openCapture() {
    struct Attempt {
        int api;
        QString label;
    };
    // For each of devices 0 to 2, the V4L2 back end is tried first and then any back end: up to
    // six attempts, and the first open capture wins. An attempt that throws is logged and the next
    // one is tried.
    const Attempt attempts[] = {{cv::CAP_V4L2, u"preferred"_s}, {cv::CAP_ANY, u"fallback"_s}};
    const std::shared_ptr<FrameSource> source = _frameSource;

    for (int index = 0; index < kDeviceCount; ++index) {
        for (const Attempt& attempt : attempts) {
            const int api = attempt.api;
            try {
                const auto open = [source, index, api] {
                    return openDevice(*source, index, api);
                };
                std::shared_ptr<CameraCapture> capture = co_await runOffLoop(open);
                if (capture) {
                    co_return capture;
                }
            } catch (...) {
                Logger::write(kComponent, u"Open device "_s + QString::number(index) + u" (" +
                                              attempt.label + u") failed: " +
                                              describe(std::current_exception()));
            }
        }
    }
    co_return std::shared_ptr<CameraCapture>();
}

// Null is ignored, only an open capture is released, and failures are swallowed, so every cleanup
// path can call this.
void WindowsAirGestureBackend::_disposeCapture(const std::shared_ptr<CameraCapture>& capture) {
    if (!capture) {
        return;
    }
    try {
        if (capture->isOpened()) {
            capture->release();
        }
    } catch (...) {
    }
    // Freeing is dropping the last reference, which the callers do.
}

QCoro::Task<> WindowsAirGestureBackend::_captureLoop(std::shared_ptr<CameraCapture> capture,
                                                     std::shared_ptr<HandLandmarkDetector> detector,
                                                     ErrorCallback onError, FrameCallback onFrame,
                                                     quint64 generation) {
    const auto self = shared_from_this();
    // Counts failed cycles in a row; a frame that reaches detection resets it.
    int failures = 0;
    while (_isCurrent(generation)) {
        QElapsedTimer cycle;
        cycle.start();
        // The workers read and write these through pointers: this frame of
        // the coroutine outlives every await, and nothing else holds a
        // reference, so each release below frees the pixels at once.
        cv::Mat frame;
        cv::Mat mirrored;
        const auto releaseFrames = [&frame, &mirrored] {
            frame.release();
            mirrored.release();
        };

        std::exception_ptr failure;
        try {
            // The worker writes into this coroutine's frame through the pointer; the capture
            // pointer is copied into the lambda.
            const auto read = [capture, target = &frame] {
                return capture->read(*target);
            };
            const bool good = co_await runOffLoop(read);
            // A stop may come during any await, so after each one a stale generation releases the
            // frames and returns without calling back.
            if (!_isCurrent(generation)) {
                releaseFrames();
                co_return;
            }

            if (good && !frame.empty()) {
                const auto mirror = [source = &frame, target = &mirrored] {
                    // Flip code 1 mirrors the frame around its vertical axis, swapping left and
                    // right.
                    cv::flip(*source, *target, 1);
                    return true;
                };
                co_await runOffLoop(mirror);
                // Only the mirrored copy is used from here on.
                frame.release();
                if (!_isCurrent(generation)) {
                    releaseFrames();
                    co_return;
                }

                const HandDetection detection = co_await detector->detect(mirrored);
                if (!_isCurrent(generation)) {
                    releaseFrames();
                    co_return;
                }
                // Only the first reported hand is used.
                const DetectedHand* hand =
                    detection.hands.isEmpty() ? nullptr : &detection.hands.constFirst();
                // The detector's image size is passed along with the mirrored frame's rows and
                // columns, which serve when the detector reports no size.
                const QList<HandLandmark> landmarks =
                    _extractNormalizedLandmarks(hand, detection.imageWidth, detection.imageHeight,
                                                mirrored.rows, mirrored.cols);
                const qint64 timestampMs = QDateTime::currentMSecsSinceEpoch();
                if (onFrame) {
                    // _extractNormalizedLandmarks yields either no points or all 21, so this flag
                    // is true exactly when a full hand was found.
                    onFrame(landmarks.size() > kHandPointCount - 1, landmarks, timestampMs);
                }
                failures = 0;
            } else {
                // A false read or an empty frame counts as a failure.
                ++failures;
                if (failures >= kMaxFailures) {
                    _running = false;
                    if (onError) {
                        onError(u"Webcam stopped delivering frames."_s);
                    }
                    releaseFrames();
                    co_return;
                }
                co_await QCoro::sleepFor(kFramePacing);
                releaseFrames();
                continue;
            }
        } catch (...) {
            failure = std::current_exception();
        }

        // An error thrown on a stale generation is dropped. Otherwise it is logged and counts
        // toward the same limit, and the cycle then waits out its pacing.
        if (failure) {
            if (!_isCurrent(generation)) {
                releaseFrames();
                co_return;
            }
            const QString error = describe(failure);
            Logger::write(kComponent, u"Capture loop error: "_s + error);
            ++failures;
            if (failures >= kMaxFailures) {
                _running = false;
                if (onError) {
                    onError(error);
                }
                releaseFrames();
                co_return;
            }
        }

        releaseFrames();
        if (!_isCurrent(generation)) {
            co_return;
        }
        // Example: a cycle that took 30 ms sleeps 50 ms more; one that took 100 ms goes straight
        // on.
        const auto elapsed = std::chrono::milliseconds(cycle.elapsed());
        if (elapsed < kFramePacing) {
            co_await QCoro::sleepFor(kFramePacing - elapsed);
        }
    }
}

QList<HandLandmark> WindowsAirGestureBackend::_extractNormalizedLandmarks(const DetectedHand* hand,
                                                                          int imageWidth,
                                                                          int imageHeight, int rows,
                                                                          int columns) {
    // Needs at least 21 landmarks with every type from 0 to 20 among them, else the result is
    // empty. When a type repeats, the last landmark of that type wins.
    if (!hand || hand->landmarks.size() < kHandPointCount) {
        return {};
    }
    // The width falls back to the column count when the reported width is below 1, and the height
    // to the row count when it is 0 or less.
    const int width = imageWidth >= 1 ? imageWidth : columns;
    const int height = imageHeight > 0 ? imageHeight : rows;
    if (width <= 0 || height <= 0) {
        return {};
    }

    QHash<int, DetectedLandmark> byType;
    for (const DetectedLandmark& landmark : hand->landmarks) {
        byType.insert(landmark.type, landmark);
    }

    QList<HandLandmark> points;
    points.reserve(kHandPointCount);
    for (int type = 0; type < kHandPointCount; ++type) {
        const auto found = byType.constFind(type);
        if (found == byType.cend()) {
            return {};
        }
        HandLandmark point;
        // Pixel coordinates become fractions of the image size, clamped: x 160 of width 320 gives
        // 0.5, and x -5 gives 0.
        point.x = std::clamp(found->x / width, 0.0, 1.0);
        point.y = std::clamp(found->y / height, 0.0, 1.0);
        points.append(point);
    }
    return points;
}
