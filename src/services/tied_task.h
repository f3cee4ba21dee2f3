#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <memory>
#include <type_traits>
#include <utility>

// Coroutines of an object that outlive it. A task started and not awaited is
// tied to its owner: nothing more of it runs as its continuation once the
// owner is gone. An await inside an owner's coroutine that may complete after
// the owner died (network I/O, a plain timer) goes through whileAlive(), which
// then throws OwnerGone into the coroutine instead of resuming its code.
//
// OwnerGone is no std::exception: the failure handlers of the coroutines it
// unwinds ("catch (const std::exception&)") let it pass, and it ends in the
// task nobody awaits.
struct OwnerGone {};

// Starts `task` without awaiting it, tied to `owner`.
template <typename T>
void startTied(QObject* owner, QCoro::Task<T>&& task) {
    if constexpr (std::is_void_v<T>) {
        QCoro::connect(std::move(task), owner, [] {});
    } else {
        QCoro::connect(std::move(task), owner, [](const T&) {});
    }
}

namespace tied_detail {

template <typename T, typename Gone>
QCoro::Task<T> unlessGone(Gone gone, QCoro::Task<T> task) {
    if constexpr (std::is_void_v<T>) {
        co_await task;
        if (gone()) {
            throw OwnerGone{};
        }
    } else {
        T result = co_await task;
        if (gone()) {
            throw OwnerGone{};
        }
        co_return result;
    }
}

} // namespace tied_detail

// The result of `task`, when `owner` still exists once it is ready.
template <typename T>
QCoro::Task<T> whileAlive(QPointer<QObject> owner, QCoro::Task<T> task) {
    return tied_detail::unlessGone([owner] { return owner.isNull(); }, std::move(task));
}

// The same for an owner that is no QObject: it holds a Lifetime and passes
// its watch().
class Lifetime {
public:
    std::weak_ptr<const void> watch() const { return _token; }

private:
    std::shared_ptr<const void> _token = std::make_shared<int>(0);
};

template <typename T>
QCoro::Task<T> whileAlive(std::weak_ptr<const void> owner, QCoro::Task<T> task) {
    return tied_detail::unlessGone([owner] { return owner.expired(); }, std::move(task));
}
