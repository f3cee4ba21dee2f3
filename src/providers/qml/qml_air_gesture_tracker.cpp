#include "providers/qml/qml_air_gesture_tracker.h"

#include "providers/qml/app_core.h"
#include "services/air_gesture_service.h"
#include "services/windows_air_gesture_backend.h"

#include <QCoreApplication>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {

// "open" for HandPosture.open, "grab" for AirGestureAction.grab.
QString bareName(const QString& qualified) {
    return qualified.section(u'.', 1);
}

QCoro::Task<> disposeService(std::shared_ptr<AirGestureService> service) {
    co_await service->dispose();
}

} // namespace

QmlAirGestureTracker::QmlAirGestureTracker(QObject* parent)
    : QObject(parent)
    , _service(std::make_shared<AirGestureService>(
          WindowsAirGestureBackend::defaultDetectorFactory(), AppCore::current().cameraSource())) {
    connect(_service.get(), &AirGestureService::frame, this,
            [this](const AirGestureFrame& classified) { Q_EMIT frame(frameMap(classified)); });
    connect(_service.get(), &AirGestureService::streamError, this,
            &QmlAirGestureTracker::streamError);
}

QmlAirGestureTracker::~QmlAirGestureTracker() {
    // Stops the camera and frees the detector; the disposal runs on after the
    // element and keeps the service until it is done.
    _service->disconnect(this);
    QCoro::connect(disposeService(std::move(_service)), qApp, [] {});
}

QVariantMap QmlAirGestureTracker::frameMap(const AirGestureFrame& classified) {
    return {
        {u"handDetected"_s, classified.handDetected()},
        {u"posture"_s, bareName(toString(classified.posture()))},
        {u"openness"_s, classified.openness()},
        {u"centerX"_s, classified.center().x()},
        {u"centerY"_s, classified.center().y()},
        {u"action"_s, classified.action() ? bareName(toString(*classified.action())) : QString()},
    };
}

bool QmlAirGestureTracker::isRunning() const {
    return _service->isRunning();
}

QCoro::QmlTask QmlAirGestureTracker::start() {
    return _start();
}

QCoro::QmlTask QmlAirGestureTracker::stop() {
    return _stop();
}

QCoro::Task<bool> QmlAirGestureTracker::_start() {
    const QPointer<QmlAirGestureTracker> guard(this);
    const std::shared_ptr<AirGestureService> service = _service;
    // start() marks the service stopped before its first wait.
    QCoro::Task<bool> starting = service->start();
    _announceRunning();
    const bool started = co_await std::move(starting);
    if (guard) {
        _announceRunning();
    }
    co_return started;
}

QCoro::Task<> QmlAirGestureTracker::_stop() {
    const QPointer<QmlAirGestureTracker> guard(this);
    const std::shared_ptr<AirGestureService> service = _service;
    QCoro::Task<> stopping = service->stop();
    _announceRunning();
    co_await std::move(stopping);
    if (guard) {
        _announceRunning();
    }
}

void QmlAirGestureTracker::_announceRunning() {
    if (_service->isRunning() != _announcedRunning) {
        _announcedRunning = _service->isRunning();
        Q_EMIT runningChanged();
    }
}
