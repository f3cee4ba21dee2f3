#pragma once

#include <QCoreApplication>
#include <QCoroQmlTask>
#include <QDeadlineTimer>
#include <QJSEngine>
#include <QVariant>

#include <optional>

// What a QCoro::QmlTask yields to the `.then(...)` of QML, read on the event
// loop; none when it has not finished within `limitMs` (which fails the test
// instead of hanging it).
inline std::optional<QVariant> qmlTaskResult(QCoro::QmlTask task, int limitMs = 15'000) {
    QJSEngine engine;
    QJSValue box = engine.newObject();
    engine.globalObject().setProperty(QStringLiteral("box"), box);
    task.then(engine.evaluate(
        QStringLiteral("(function (value) { box.done = true; box.value = value; })")));
    const QDeadlineTimer deadline(limitMs);
    while (!box.property(QStringLiteral("done")).toBool() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (!box.property(QStringLiteral("done")).toBool()) {
        return std::nullopt;
    }
    return box.property(QStringLiteral("value")).toVariant();
}
