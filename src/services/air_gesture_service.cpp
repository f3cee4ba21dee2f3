/*
 * Runs a camera hand-tracking backend and republishes its output as Qt signals. `start` stops any
 * earlier run, creates the backend once, and passes it two callbacks: analysed frames go through
 * the classifier before `frame` is emitted, and errors are logged before `streamError` is emitted.
 * Both callbacks hold a QPointer, so they do nothing once the service object is gone. `dispose`
 * stops the run, disposes and drops the backend, and sets `_closed`; after that, `start` answers
 * false and no signal is emitted.
 */
#include "services/air_gesture_service.h"

#include "services/logger.h"
#include "services/windows_air_gesture_backend.h"

#include <QPointer>

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto kComponent = u"AirGestureService";

} // namespace

AirGestureService::AirGestureService(QObject* parent)
    : AirGestureService(WindowsAirGestureBackend::defaultDetectorFactory(), nullptr, parent) {}

AirGestureService::AirGestureService(HandLandmarkDetectorFactory createDetector,
                                     std::shared_ptr<FrameSource> frameSource, QObject* parent)
    : QObject(parent)
    , _createDetector(std::move(createDetector))
    , _frameSource(std::move(frameSource)) {}

AirGestureService::~AirGestureService() {
    // Normally disposed already. Otherwise the backend winds down on its own:
    // its operations keep it alive, and its callbacks no longer reach us.
    if (_backend) {
        _backend->dispose();
    }
}

QCoro::Task<bool> AirGestureService::start() {
    try {
        // Stopping first means a repeated `start` never leaves two capture runs behind, and it
        // clears `_isRunning` before the new attempt.
        co_await stop();
        _classifier.reset();
        if (_closed) {
            // Disposed: no camera for frames nobody may receive.
            _isRunning = false;
            co_return false;
        }
        // The backend is built once and reused by later starts; only `dispose` drops it.
        if (!_backend) {
            _backend = std::make_shared<WindowsAirGestureBackend>(_createDetector, _frameSource);
        }
        // The local copy keeps the backend alive across the `co_await`, even if `dispose` resets
        // `_backend` in the meantime.
        const std::shared_ptr<WindowsAirGestureBackend> backend = _backend;
        const QPointer<AirGestureService> guard(this);
        const WindowsAirGestureBackend::ErrorCallback onError = [guard](const QString& error) {
            if (guard) {
                guard->_emitStreamError(error);
            }
        };
        const WindowsAirGestureBackend::FrameCallback onFrame =
            [guard](bool detected, const QList<HandLandmark>& landmarks, qint64 timestampMs) {
                if (guard) {
                    guard->_emitClassifiedFrame(detected, landmarks, timestampMs);
                }
            };
        // Whatever the backend answers becomes `isRunning`; a capture loop that ends on its own
        // later does not clear it.
        const bool running = co_await backend->start(onError, onFrame);
        _isRunning = running;
        co_return running;
    } catch (const std::exception& e) {
        Logger::write(kComponent, u"Desktop start error: "_s + QString::fromUtf8(e.what()));
    } catch (...) {
        Logger::write(kComponent, u"Desktop start error: Unknown error"_s);
    }
    _isRunning = false;
    co_return false;
}

QCoro::Task<> AirGestureService::stop() {
    _isRunning = false;
    if (_backend) {
        const std::shared_ptr<WindowsAirGestureBackend> backend = _backend;
        // Failures while stopping are swallowed, so `stop` always reaches the classifier reset.
        try {
            co_await backend->stop();
        } catch (...) {
        }
    }
    _classifier.reset();
}

QCoro::Task<> AirGestureService::dispose() {
    co_await stop();
    if (_backend) {
        const std::shared_ptr<WindowsAirGestureBackend> backend = _backend;
        try {
            co_await backend->dispose();
        } catch (...) {
        }
    }
    _backend.reset();
    // Set last, so a `start` awaiting inside `stop` sees the closed state when it resumes.
    _closed = true;
}

void AirGestureService::_emitClassifiedFrame(bool detected, const QList<HandLandmark>& landmarks,
                                             qint64 timestampMs) {
    // Classification still runs after `dispose`; only the signal is withheld.
    const AirGestureFrame classified = _classifier.classify(detected, landmarks, timestampMs);
    if (!_closed) {
        Q_EMIT frame(classified);
    }
}

void AirGestureService::_emitStreamError(const QString& error) {
    Logger::write(kComponent, u"Stream error: "_s + error);
    if (!_closed) {
        Q_EMIT streamError(error);
    }
}
