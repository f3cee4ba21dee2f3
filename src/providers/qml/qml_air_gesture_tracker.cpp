#include "providers/qml/qml_air_gesture_tracker.h"

#include "providers/qml/app_core.h"
#include "services/air_gesture_service.h"
#include "services/windows_air_gesture_backend.h"

#include <QCoreApplication>
#include <QCoroTask>

using namespace Qt::Literals::StringLiterals;

namespace {

// "open" for HandPosture.open, "grab" for AirGestureAction.grab.
QString bareName(const QString& qualified) {
    return qualified.section(u'.', 1);
}

// Runs `operation` on the service and holds the service until it has
// finished, however long the element that asked for it lives.
template <typename T>
QCoro::Task<T> holding(std::shared_ptr<AirGestureService> service,
                       QCoro::Task<T> (AirGestureService::*operation)()) {
    co_return co_await ((*service).*operation)();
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
    QCoro::connect(holding(std::move(_service), &AirGestureService::dispose), qApp, [] {});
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

void QmlAirGestureTracker::start() {
    // The service marks itself stopped before its first wait; the outcome
    // reaches only an element that is still there.
    QCoro::Task<bool> starting = holding(_service, &AirGestureService::start);
    _announceRunning();
    QCoro::connect(std::move(starting), this, [this](bool started) {
        _announceRunning();
        Q_EMIT startFinished(started);
    });
}

void QmlAirGestureTracker::stop() {
    QCoro::Task<> stopping = holding(_service, &AirGestureService::stop);
    _announceRunning();
    QCoro::connect(std::move(stopping), this, [this] {
        _announceRunning();
        Q_EMIT stopFinished();
    });
}

void QmlAirGestureTracker::_announceRunning() {
    if (_service->isRunning() != _announcedRunning) {
        _announcedRunning = _service->isRunning();
        Q_EMIT runningChanged();
    }
}
