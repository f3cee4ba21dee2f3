#pragma once

#include <QCoroTask>
#include <QObject>

#include <memory>

// A moment coroutines can wait for: completed once, then dropped by its owner;
// everyone waiting before the completion shares it. Waiters resume from the
// event loop, after whoever completed it has finished its own steps.
//
// Waiting on a fresh object, rather than on a signal of a long-lived one, is
// what makes repeated notifications safe: QCoro delivers a signal to an
// awaiting coroutine through a queued call whose context is the sender, so a
// second emission before the first is delivered would resume a finished wait.
class OneShotEvent : public QObject {
    Q_OBJECT

public:
    bool isCompleted() const { return _completed; }
    // Marks the event completed and wakes its waiters; later calls do nothing.
    void complete();

    // Completes once `event` has (at once when it already has).
    static QCoro::Task<> wait(std::shared_ptr<OneShotEvent> event);

Q_SIGNALS:
    void completed();

private:
    bool _completed = false;
    bool _delivered = false;
};
