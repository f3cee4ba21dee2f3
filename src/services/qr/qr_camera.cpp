/*
 * Opens a camera through a FrameSource and reads frames in a loop on worker threads. Each frame
 * goes to onFrame and, one at a time, to QR decoding, whose first text goes to onText. start and
 * stop bump a generation counter; every run rechecks _isCurrent(generation) after each await, so a
 * stale run stops. Each start makes a OneShotEvent that its run completes after releasing the
 * camera, and the next run waits on that event before opening, so two runs never hold a device at
 * once. onLive fires on the first frame. onUnavailable fires when no camera opens, no frame comes
 * in time or reads keep failing.
 */
#include "services/qr/qr_camera.h"

#include "config/constants.h"
#include "services/logger.h"
#include "services/one_shot_event.h"
#include "services/qr/qr_codes.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <exception>
#include <type_traits>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto kComponent = u"QrCamera";
// Camera indexes tried, each through V4L2 first and then the automatic choice.
constexpr int kDeviceCount = 3;

// Rethrows the stored exception only to read its message; anything not derived from std::exception
// gives "Unknown error".
QString describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return u"Unknown error"_s;
    }
}

// Runs `function` on a worker thread; resumes on the event loop with its
// result, or what it threw. A failure is logged and gives a default value.
template <typename Function>
QCoro::Task<std::invoke_result_t<Function>> offLoop(Function function, QString what) {
    using Result = std::invoke_result_t<Function>;
    // The value starts default-constructed, so a failure yields a null pointer, a null image or an
    // empty list.
    struct Outcome {
        Result value{};
        std::exception_ptr error;
    };
    // Catches on the worker, so a throw comes back as a stored exception_ptr and never escapes the
    // future.
    const auto guarded = [function] {
        Outcome outcome;
        try {
            outcome.value = function();
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    };
    Outcome outcome = co_await QtConcurrent::run(guarded);
    if (outcome.error) {
        Logger::write(kComponent, what + u" failed: "_s + describe(outcome.error));
    }
    co_return std::move(outcome.value);
}

// On a worker: the first camera that opens, asked for the reading size; null
// when none does.
std::shared_ptr<CameraCapture> openFirstCamera(FrameSource& source) {
    for (int index = 0; index < kDeviceCount; ++index) {
        // Order: index 0 through V4L2, then any backend, then index 1, and so on, for at most six
        // attempts. A capture that exists but is not opened is released before the next attempt. A
        // throw is logged, and the search goes on.
        for (const int api : {int(cv::CAP_V4L2), int(cv::CAP_ANY)}) {
            try {
                const std::shared_ptr<CameraCapture> capture = source.open(index, api);
                if (!capture) {
                    continue;
                }
                if (capture->isOpened()) {
                    capture->set(cv::CAP_PROP_FRAME_WIDTH, QrCodes::kCameraFrameWidth);
                    capture->set(cv::CAP_PROP_FRAME_HEIGHT, QrCodes::kCameraFrameHeight);
                    return capture;
                }
                capture->release();
            } catch (const std::exception& e) {
                Logger::write(kComponent, u"Open device "_s + QString::number(index) +
                                              u" failed: "_s + QString::fromUtf8(e.what()));
            }
        }
    }
    return nullptr;
}

// A frame as the camera gives it (BGR, grey or BGRA), copied into an image;
// null for any other kind.
QImage toImage(const cv::Mat& frame) {
    QImage::Format format = QImage::Format_Invalid;
    switch (frame.type()) {
    case CV_8UC3:
        format = QImage::Format_BGR888;
        break;
    case CV_8UC1:
        format = QImage::Format_Grayscale8;
        break;
    case CV_8UC4:
        format = QImage::Format_RGB32;
        break;
    default:
        return {};
    }
    // The QImage only wraps frame.data, which the Mat frees when the worker lambda ends, so copy()
    // gives the image its own pixels.
    return QImage(frame.data, frame.cols, frame.rows, qsizetype(frame.step), format).copy();
}

} // namespace

QrCamera::QrCamera(std::shared_ptr<FrameSource> source)
    : _source(std::move(source)) {}

void QrCamera::start() {
    // Bumping the generation makes any loop still running see itself as stale at its next check.
    const quint64 generation = ++_generation;
    _live = false;
    _framesRead = 0;
    _readingsStarted = 0;
    auto released = std::make_shared<OneShotEvent>();
    // The previous run's event is passed on as `earlier`, and this run waits for it before opening
    // a camera.
    std::shared_ptr<OneShotEvent> earlier = std::exchange(_released, released);
    _run(generation, std::move(earlier), std::move(released));
}

void QrCamera::stop() {
    ++_generation;
    _live = false;
}

void QrCamera::_giveUp(quint64 generation) {
    if (!_isCurrent(generation)) {
        return;
    }
    stop();
    if (onUnavailable) {
        onUnavailable();
    }
}

QCoro::Task<> QrCamera::_run(quint64 generation, std::shared_ptr<OneShotEvent> earlier,
                             std::shared_ptr<OneShotEvent> released) {
    // Keeps the camera alive across every await; the object must already be owned by a
    // std::shared_ptr, or shared_from_this throws.
    const auto self = shared_from_this();
    if (earlier) {
        co_await OneShotEvent::wait(earlier);
    }
    std::shared_ptr<CameraCapture> capture;
    // If stop or start came during the wait, nothing is opened: capture stays null, the loop is
    // skipped, and `released` completes at once, so the chain of runs carries on.
    if (_isCurrent(generation)) {
        const std::shared_ptr<FrameSource> source = _source;
        const auto open = [source] {
            return openFirstCamera(*source);
        };
        capture = co_await offLoop(open, u"Opening a camera"_s);
        if (!capture) {
            Logger::write(kComponent, u"No camera could be opened"_s);
            _giveUp(generation);
        }
    }
    if (capture && _isCurrent(generation)) {
        const std::weak_ptr<QrCamera> weak = self;
        // Weak pointer so the timer does not keep the camera alive. It gives up only if this run
        // is still current and no frame has arrived.
        QTimer::singleShot(QrCodes::kFirstFrameTimeout, Qt::PreciseTimer, [weak, generation] {
            const std::shared_ptr<QrCamera> camera = weak.lock();
            if (camera && camera->_isCurrent(generation) && !camera->_live) {
                Logger::write(kComponent, u"The camera delivered no frame"_s);
                camera->_giveUp(generation);
            }
        });
    }
    int failures = 0;
    while (capture && _isCurrent(generation)) {
        QElapsedTimer cycle;
        cycle.start();
        const auto read = [capture] {
            cv::Mat frame;
            if (!capture->read(frame) || frame.empty()) {
                return QImage();
            }
            return toImage(frame);
        };
        const QImage frame = co_await offLoop(read, u"Reading a frame"_s);
        if (!_isCurrent(generation)) {
            break;
        }
        if (frame.isNull()) {
            // Counts consecutive failed reads; any good frame resets the count.
            if (++failures >= QrCodes::kMaxFailedReads) {
                Logger::write(kComponent, u"The camera stopped delivering frames"_s);
                _giveUp(generation);
                break;
            }
            co_await QCoro::sleepFor(QrCodes::kFailedReadPause);
            continue;
        }
        failures = 0;
        ++_framesRead;
        if (!_live) {
            _live = true;
            if (onLive) {
                onLive();
            }
        }
        if (_isCurrent(generation) && onFrame) {
            onFrame(frame);
        }
        // _reading allows only one decode at a time. Frames that arrive during a decode still
        // reach onFrame but are not decoded.
        if (_isCurrent(generation) && !_reading) {
            _reading = true;
            ++_readingsStarted;
            // Not awaited: decoding runs beside the loop, and _read keeps its own shared pointer.
            _read(frame, generation);
        }
        // Paces frames to the period. Example: with a 100 ms period and a 30 ms cycle, it sleeps
        // 70 ms; a cycle longer than the period does not sleep.
        const auto rest = QrCodes::kCameraFramePeriod - std::chrono::milliseconds(cycle.elapsed());
        if (_isCurrent(generation) && rest.count() > 0) {
            co_await QCoro::sleepFor(rest);
        }
    }
    // Released on a worker even after the run went stale, and only then is `released` completed,
    // so the next run waits for the device to be free.
    if (capture) {
        const auto release = [capture] {
            capture->release();
            return true;
        };
        co_await offLoop(release, u"Releasing the camera"_s);
    }
    released->complete();
}

QCoro::Task<> QrCamera::_read(QImage frame, quint64 generation) {
    const auto self = shared_from_this();
    const auto read = [frame] {
        return QrCodes::readCodes(frame);
    };
    const QStringList texts = co_await offLoop(read, u"Reading QR codes"_s);
    // Cleared before the generation check, so a stale decode cannot block decoding in a newer run.
    _reading = false;
    if (!_isCurrent(generation)) {
        co_return;
    }
    if (const std::optional<QString> text = QrCodes::firstScannedText(texts); text && onText) {
        onText(*text);
    }
}
