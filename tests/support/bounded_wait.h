#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>

#include <memory>
#include <optional>

// Runs a task on the event loop until it ends, like QCoro::waitFor but bounded:
// a task still running after the limit yields none (or false), which fails the
// test instead of hanging it.
namespace bounded {

// Upper bound for anything that should end on its own; only hangs trip it.
inline constexpr int kHangLimitMs = 15'000;

template <typename T>
QCoro::Task<> storeResult(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out) {
    *out = co_await task;
}

inline QCoro::Task<> markDone(QCoro::Task<> task, std::shared_ptr<bool> done) {
    co_await task;
    *done = true;
}

template <typename T>
std::optional<T> finish(QCoro::Task<T>&& task, int limitMs = kHangLimitMs) {
    auto out = std::make_shared<std::optional<T>>();
    auto runner = storeResult(std::move(task), out);
    QElapsedTimer clock;
    clock.start();
    while (!out->has_value() && clock.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return *out;
}

inline bool finishVoid(QCoro::Task<>&& task, int limitMs = kHangLimitMs) {
    auto done = std::make_shared<bool>(false);
    auto runner = markDone(std::move(task), done);
    QElapsedTimer clock;
    clock.start();
    while (!*done && clock.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return *done;
}

} // namespace bounded
