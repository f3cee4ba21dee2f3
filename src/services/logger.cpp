/*
 * Formats each event as "[component] message" and hands the line to the installed sink, or to
 * qDebug when no sink is set.
 */
#include "services/logger.h"

#include <QDebug>

namespace {

Logger::Sink& currentSink() {
    static Logger::Sink sink;
    return sink;
}

} // namespace

void Logger::write(QStringView component, const QString& message) {
    const QString line = u'[' + component + u"] " + message;
    if (const auto& sink = currentSink()) {
        sink(line);
    } else {
        qDebug().noquote() << line;
    }
}

Logger::Sink Logger::setSink(Sink sink) {
    return std::exchange(currentSink(), std::move(sink));
}
