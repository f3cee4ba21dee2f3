#include "services/one_shot_event.h"

#include <QCoroSignal>
#include <QMetaObject>

void OneShotEvent::complete() {
    if (_completed) {
        return;
    }
    _completed = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            _delivered = true;
            Q_EMIT completed();
        },
        Qt::QueuedConnection);
}

QCoro::Task<> OneShotEvent::wait(std::shared_ptr<OneShotEvent> event) {
    if (event->_delivered) {
        co_return;
    }
    // The frame holds `event`, so it lives until this wait has resumed.
    co_await qCoro(event.get(), &OneShotEvent::completed);
}
